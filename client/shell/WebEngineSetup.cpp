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
        // The engine keeps a second, unsandboxed zygote for the GPU and utility processes; without it those
        // (if any start) are launched directly and apply their own sandbox, and the renderer still comes
        // from the sandboxed zygote.
        {"--no-unsandboxed-zygote", ""},
    };
    for (const auto &[name, value] : wanted) {
        if (has(name))
            continue; // set by the user: his value holds
        if (!flags.isEmpty())
            flags += ' ';
        flags += value.isEmpty() ? name : name + '=' + value;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // With the engine's GPU use off the pages are drawn in software anyway; handing them to the window
    // through OpenGL would only load a software OpenGL driver and keep its buffers for every web view.
    if (has("--disable-gpu") && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
}
