#include "WebEngineSetup.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

void ConfigureWebEngine()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QList<QByteArray> present = flags.split(' ');
    const auto has = [&](const QByteArray &name) {
        for (const QByteArray &f : present)
            if (f == name || f.startsWith(name + '='))
                return true;
        return false;
    };
    const QList<QPair<QByteArray, QByteArray>> wanted{
        {"--renderer-process-limit", "1"},
        {"--disable-features", "SpareRendererForSitePerProcess,BackForwardCache,Translate,MediaRouter,"
                               "DialMediaRouteProvider,OptimizationHints,InterestFeedContentSuggestions"},
        {"--js-flags", "--max-old-space-size=64"},
    };
    for (const auto &[name, value] : wanted) {
        if (has(name))
            continue; // set by the user: his value holds
        if (!flags.isEmpty())
            flags += ' ';
        flags += name + '=' + value;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}
