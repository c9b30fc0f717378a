// The platform without a usable media server: it says why at start and runs on without sound and video.
#include "PlatformTestSupport.h"

#include "IniFile.h"

#include <gtest/gtest.h>

using namespace platformtest;

TEST(MediaServerStart, WithoutAUsableMediaServerThePlatformSaysWhyAndRunsOn)
{
    struct Case
    {
        const char *what;
        std::function<void(PlatformConfig &)> adjust;
        const char *said;
    };
    const Case cases[] = {
        {"no Janus installed",
         [](PlatformConfig &c) {
             c.janusProgram = QStringLiteral("/nonexistent/janus");
         },
         "is not installed"},
        {"a loopback media address", [](PlatformConfig &c) { c.mediaAddress = QHostAddress::LocalHost; }, "loopback"},
        {"media turned off", [](PlatformConfig &c) { c.mediaEnabled = false; }, "Enabled=0"},
    };
    for (const Case &c : cases) {
        RunningPlatform p([&](PlatformConfig &config) {
            config.mediaEnabled = true;
            c.adjust(config);
        });
        ASSERT_TRUE(p.started) << c.what << ": " << qPrintable(p.startError);
        EXPECT_EQ(p.platform->janusServer(), nullptr) << c.what;
        EXPECT_TRUE(p.platform->mediaProblem().contains(QLatin1String(c.said))) << c.what << ": " << qPrintable(p.platform->mediaProblem());
        EXPECT_TRUE(p.platform->startupLines().contains(p.platform->mediaProblem())) << c.what;
        // The signalling still answers, and says that there is nothing to serve.
        ASSERT_NE(p.platform->mediaBroker(), nullptr);
        EXPECT_GT(p.platform->mediaBroker()->port(), 0) << c.what;
        // The rest of the platform is there.
        EXPECT_GT(p.loginPort(), 0);
    }
}

TEST(MediaServerStart, MediaSettingsAreReadAndBadOnesRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("platform.ini");
    {
        IniFile ini(path);
        ini.writeString("Media", "Address", "10.77.0.1");
        ini.writeString("Media", "RtpPorts", "30000-30099");
        ini.writeString("Media", "JanusApiPort", "7521");
        ini.writeString("Media", "IceInterfaces", "qvm0");
    }
    PlatformConfig c;
    QString error;
    ASSERT_TRUE(PlatformConfig::load(path, dir.path(), c, &error)) << qPrintable(error);
    EXPECT_EQ(c.mediaAddress, QHostAddress(QStringLiteral("10.77.0.1")));
    EXPECT_EQ(c.rtpPortMin, 30000);
    EXPECT_EQ(c.rtpPortMax, 30099);
    EXPECT_EQ(c.janusApiPort, 7521);
    EXPECT_EQ(c.iceInterfaces, QStringLiteral("qvm0"));
    for (const char *bad : {"30099-30000", "80-90", "30000", "a-b", "30000-70000"}) {
        IniFile(path).writeString("Media", "RtpPorts", bad);
        EXPECT_FALSE(PlatformConfig::load(path, dir.path(), c, &error)) << bad;
        EXPECT_TRUE(error.contains(QLatin1String("RtpPorts"))) << qPrintable(error);
    }
}
