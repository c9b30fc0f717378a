#include "WebUrls.h"

#include "IniFile.h"

namespace {

struct WebEntry
{
    int base;         // index of the base entry (0 main, 1 mini, 2 management); an entry 0..2 is its own base
    const char *path; // appended to the base; empty for the bases themselves
};

// Bases point at the bundled platform's web service on loopback; WebUrl.ini overrides them per deployment.
const char *const kDefaultBases[3] = {
    "https://127.0.0.1:7480/",
    "https://127.0.0.1:7480/mini/",
    "https://127.0.0.1:7480/manage/",
};

const WebEntry kWebTable[WebUrlCount] = {
    {0, ""},                                // 0 main site
    {1, ""},                                // 1 mini site
    {2, ""},                                // 2 management site
    {1, "hall?uid=%s&key=%s"},              // 3 hall page after sign-in
    {0, "pay"},                             // 4 money top-up
    {0, "news"},                            // 5
    {1, "register?kind=%d&promo=%d"},       // 6 web registration
    {1, "notice"},                          // 7
    {1, "loginbanner"},                     // 8 login dialog banner
    {1, "ad"},                              // 9
    {1, "rooms"},                           // 10 room directory
    {1, "search?q=%s&uid=%s&key=%s"},       // 11 hall search
    {1, "update/ChatRoomSetup.bin"},        // 12 update download
    {0, "getpass"},                         // 13 password recovery
    {2, "exchange"},                        // 14 exchange
    {0, "help"},                            // 15 help
};

bool validWebIndex(int index) { return index >= 0 && index < WebUrlCount; }

} // namespace

int WebUrlBaseIndex(int index)
{
    return validWebIndex(index) ? kWebTable[index].base : -1;
}

QString DefaultWebPath(int index)
{
    return validWebIndex(index) ? QString::fromLatin1(kWebTable[index].path) : QString();
}

QString WebUrlIniKey(int index)
{
    if (!validWebIndex(index))
        return {};
    return (index < WebUrlBaseCount ? QStringLiteral("Url%1") : QStringLiteral("Path%1")).arg(index);
}

QString DefaultWebUrl(int index)
{
    if (!validWebIndex(index))
        return {};
    return QString::fromLatin1(kDefaultBases[kWebTable[index].base]) + DefaultWebPath(index);
}

QString WebUrlFrom(const IniFile &ini, int index)
{
    if (!validWebIndex(index))
        return {};
    const int baseIndex = kWebTable[index].base;
    QString base = ini.readString(QLatin1String(WebUrlSection), WebUrlIniKey(baseIndex)).trimmed();
    if (base.isEmpty())
        base = QString::fromLatin1(kDefaultBases[baseIndex]);
    else if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/'); // every base ends in '/', the paths are relative to it
    if (index < WebUrlBaseCount)
        return base;
    const QString key = WebUrlIniKey(index);
    const QString path = ini.valueExists(QLatin1String(WebUrlSection), key)
                             ? ini.readString(QLatin1String(WebUrlSection), key).trimmed()
                             : DefaultWebPath(index);
    return base + path;
}
