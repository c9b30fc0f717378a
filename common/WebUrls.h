#pragma once
// The web address table: entries 0 to 15, empty text for any other index. Entries 0 to 2 are the main,
// mini and management site bases (ending in '/'); 3 to 15 are a base followed by a path. A deployment gives
// its values in "WebUrl.ini" of the program folder (section "WebUrl", keys "Url0".."Url2" for the bases and
// "Path3".."Path15" for the paths); missing values fall back to the bundled platform on loopback. The
// client reads the table (GetWebUrl); the installation generator writes WebUrl.ini from it.
#include <QString>

class IniFile;

constexpr int WebUrlCount = 16;
constexpr int WebUrlBaseCount = 3;
constexpr const char *WebUrlFileName = "WebUrl.ini";
constexpr const char *WebUrlSection = "WebUrl";

// The built-in value of an entry (what a missing WebUrl.ini gives).
QString DefaultWebUrl(int index);
// Base entry (0 to 2) an entry is built on; a base is its own; -1 for any other index.
int WebUrlBaseIndex(int index);
// Built-in path of an entry 3 to 15 (relative to its base); empty for the bases and other indices.
QString DefaultWebPath(int index);
// Key of an entry in WebUrl.ini: "Url0".."Url2", "Path3".."Path15"; empty for other indices.
QString WebUrlIniKey(int index);
// An entry as a WebUrl.ini gives it (an empty or missing file gives the built-in values).
QString WebUrlFrom(const IniFile &ini, int index);
