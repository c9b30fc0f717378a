#pragma once
// The program's version resource: "ChatRoom.version" in the program folder, section "StringFileInfo",
// key "FileVersion" ("a.b.c.d"), written by the installation and rewritten by the update program.
inline constexpr const char *VersionFileName = "ChatRoom.version";
inline constexpr const char *VersionSection = "StringFileInfo";
inline constexpr const char *VersionKey = "FileVersion";
