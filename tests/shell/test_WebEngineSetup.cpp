#include "WebEngineSetup.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace {

// The variable as the engine will read it, split into switches.
QList<QByteArray> ConfiguredFrom(const QByteArray &before)
{
    const QByteArray saved = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", before);
    ConfigureWebEngine();
    const QByteArray after = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", saved);
    QList<QByteArray> out = after.split(' ');
    out.removeAll(QByteArray());
    return out;
}

} // namespace

TEST(WebEngineSetup, AddsTheSwitchesAndKeepsTheUsersOwn)
{
    struct Case
    {
        QByteArray before;
        QList<QByteArray> expectedPresent;
        QList<QByteArray> expectedAbsent;
    };
    const QList<Case> cases{
        // Nothing set: every switch is added; one without a value stands alone.
        {"",
         {"--renderer-process-limit=1", "--js-flags=--max-old-space-size=64", "--no-unsandboxed-zygote"},
         {"--no-unsandboxed-zygote="}},
        // The user's values hold and come first; the switches he did not set are still added.
        {"--no-sandbox --renderer-process-limit=3 --js-flags=--jitless",
         {"--no-sandbox", "--renderer-process-limit=3", "--js-flags=--jitless", "--no-unsandboxed-zygote"},
         {"--renderer-process-limit=1", "--js-flags=--max-old-space-size=64"}},
        // A switch already present is not added twice.
        {"--no-unsandboxed-zygote", {"--no-unsandboxed-zygote", "--renderer-process-limit=1"}, {}},
    };
    for (const Case &c : cases) {
        const QList<QByteArray> flags = ConfiguredFrom(c.before);
        for (const QByteArray &f : c.expectedPresent)
            EXPECT_EQ(flags.count(f), 1) << c.before.constData() << " -> " << flags.join(' ').constData() << ": " << f.constData();
        for (const QByteArray &f : c.expectedAbsent)
            EXPECT_FALSE(flags.contains(f)) << c.before.constData() << ": " << f.constData();
        if (!c.before.isEmpty())
            EXPECT_EQ(flags.mid(0, c.before.split(' ').size()), c.before.split(' ')) << "the user's switches come first";
    }
}

TEST(WebEngineSetup, SoftwareComposingOnlyWhenTheEngineDrawsInSoftware)
{
    struct Case
    {
        QByteArray flags;
        QByteArray backendBefore; // empty: not set
        QByteArray backendAfter;
    };
    const QList<Case> cases{
        {"", "", ""},                                  // the GPU may be used: Qt Quick chooses as always
        {"--no-sandbox --disable-gpu", "", "software"}, // pages drawn in software: no OpenGL composing
        {"--disable-gpu-compositing", "", ""},         // another switch, not the GPU off
        {"--disable-gpu", "opengl", "opengl"},         // the user's choice holds
    };
    const QByteArray savedFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray savedBackend = qgetenv("QT_QUICK_BACKEND");
    const bool backendWasSet = qEnvironmentVariableIsSet("QT_QUICK_BACKEND");
    for (const Case &c : cases) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", c.flags);
        if (c.backendBefore.isEmpty())
            qunsetenv("QT_QUICK_BACKEND");
        else
            qputenv("QT_QUICK_BACKEND", c.backendBefore);
        ConfigureWebEngine();
        EXPECT_EQ(qgetenv("QT_QUICK_BACKEND"), c.backendAfter) << c.flags.constData();
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", savedFlags);
    if (backendWasSet)
        qputenv("QT_QUICK_BACKEND", savedBackend);
    else
        qunsetenv("QT_QUICK_BACKEND");
}
