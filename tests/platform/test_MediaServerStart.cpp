// The platform without a usable media server: it says why at start and runs on without sound and video.
#include "PlatformTestSupport.h"

#include "IniFile.h"
#include "MediaAddress.h"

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
        // Media is switched on first so each case's adjustment applies on top of it. This is how
        // the "media turned off" case can still turn it off.
        RunningPlatform p([&](PlatformConfig &config) {
            config.mediaEnabled = true;
            c.adjust(config);
        });
        ASSERT_TRUE(p.started) << c.what << ": " << qPrintable(p.startError);
        EXPECT_EQ(p.platform->janusServer(), nullptr) << c.what;
        // c.said is a fragment expected in the reason, such as "loopback" for a loopback media
        // address.
        EXPECT_TRUE(p.platform->mediaProblem().contains(QLatin1String(c.said))) << c.what << ": " << qPrintable(p.platform->mediaProblem());
        // The same reason must appear among the lines the platform reports at start.
        EXPECT_TRUE(p.platform->startupLines().contains(p.platform->mediaProblem())) << c.what;
        // The signalling still answers, and says that there is nothing to serve.
        ASSERT_NE(p.platform->mediaBroker(), nullptr);
        // The signalling broker is still created and listening even with no media server.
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
        ini.writeString("Media", "IceInterfaces", "qvm0");
    }
    PlatformConfig c;
    QString error;
    ASSERT_TRUE(PlatformConfig::load(path, dir.path(), c, &error)) << qPrintable(error);
    EXPECT_EQ(c.mediaAddress, QHostAddress(QStringLiteral("10.77.0.1")));
    EXPECT_EQ(c.rtpPortMin, 30000);
    EXPECT_EQ(c.rtpPortMax, 30099);
    EXPECT_EQ(c.iceInterfaces, QStringLiteral("qvm0"));
    // Refused ranges are: reversed, 80-90, a single number, non-numbers, and an upper end beyond
    // 65535. Each refusal must name RtpPorts.
    for (const char *bad : {"30099-30000", "80-90", "30000", "a-b", "30000-70000"}) {
        IniFile(path).writeString("Media", "RtpPorts", bad);
        EXPECT_FALSE(PlatformConfig::load(path, dir.path(), c, &error)) << bad;
        EXPECT_TRUE(error.contains(QLatin1String("RtpPorts"))) << qPrintable(error);
    }
    // The good range is restored so that later loads fail only because of the setting under test.
    IniFile(path).writeString("Media", "RtpPorts", "30000-30099");

    // The public address of a 1:1 NAT and the TURN relay: off and empty by default, read when given.
    ASSERT_TRUE(PlatformConfig::load(path, dir.path(), c, &error)) << qPrintable(error);
    // Without PublicAddress or a [Turn] section, the public address is null, the relay is off and
    // credentials last 3600 seconds.
    EXPECT_TRUE(c.mediaPublicAddress.isNull());
    EXPECT_FALSE(c.turnEnabled);
    EXPECT_EQ(c.turnCredentialSeconds, 3600);
    {
        IniFile ini(path);
        ini.writeString("Media", "PublicAddress", "203.0.113.10");
        ini.writeString("Turn", "Enabled", "1");
        ini.writeString("Turn", "Port", "3479");
        ini.writeString("Turn", "TlsPort", "443");
        ini.writeString("Turn", "Realm", "chat.example.org");
        ini.writeString("Turn", "RelayPorts", "40000-40999");
        ini.writeString("Turn", "CredentialSeconds", "600");
    }
    ASSERT_TRUE(PlatformConfig::load(path, dir.path(), c, &error)) << qPrintable(error);
    EXPECT_EQ(c.mediaPublicAddress, QHostAddress(QStringLiteral("203.0.113.10")));
    EXPECT_TRUE(c.turnEnabled);
    EXPECT_EQ(c.turnPort, 3479);
    EXPECT_EQ(c.turnTlsPort, 443);
    EXPECT_EQ(c.turnRealm, QStringLiteral("chat.example.org"));
    EXPECT_EQ(c.turnRelayPortMin, 40000);
    EXPECT_EQ(c.turnRelayPortMax, 40999);
    EXPECT_EQ(c.turnCredentialSeconds, 600);
    const struct
    {
        const char *section, *key, *value, *named;
    } bad[] = {
        {"Media", "PublicAddress", "cloud", "PublicAddress"},
        {"Media", "PublicAddress", "2001:db8::1", "PublicAddress"},
        {"Turn", "Port", "0", "Port"},
        {"Turn", "TlsPort", "3479", "TlsPort"},
        {"Turn", "RelayPorts", "50000-40000", "RelayPorts"},
        {"Turn", "Realm", "a realm; with=stuff", "Realm"},
    };
    for (const auto &b : bad) {
        // The current value is saved and restored around each row, so every load has exactly one
        // bad setting.
        const QString before = IniFile(path).readString(b.section, b.key, QString());
        IniFile(path).writeString(b.section, b.key, b.value);
        EXPECT_FALSE(PlatformConfig::load(path, dir.path(), c, &error)) << b.key << "=" << b.value;
        EXPECT_TRUE(error.contains(QLatin1String(b.named))) << qPrintable(error);
        IniFile(path).writeString(b.section, b.key, before);
    }
}

// A relay that cannot run is said at start; the platform runs on and offers clients none.
TEST(MediaServerStart, WithoutCoturnThePlatformSaysSoAndOffersNoRelay)
{
    RunningPlatform p([](PlatformConfig &c) {
        c.turnEnabled = true;
        c.turnProgram = QStringLiteral("/nonexistent/turnserver");
    });
    ASSERT_TRUE(p.started) << qPrintable(p.startError);
    EXPECT_EQ(p.platform->turnServer(), nullptr);
    EXPECT_TRUE(p.platform->turnProblem().contains(QLatin1String("coturn"))) << qPrintable(p.platform->turnProblem());
    EXPECT_TRUE(p.platform->startupLines().contains(p.platform->turnProblem()));
}

// The TURN REST scheme's credentials: "<expiry>:<account>" and base64(HMAC-SHA1(secret, user name)), as
// coturn computes them (the value below is openssl's for the same secret and name).
TEST(MediaServerStart, RelayCredentialsAreTheTurnRestSchemes)
{
    // The user name is the expiry time, a colon and the account number.
    EXPECT_EQ(TurnServer::username(1700000000, 10004), QStringLiteral("1700000000:10004"));
    EXPECT_EQ(TurnServer::password("north-wind", QStringLiteral("1700000000:10004")), QStringLiteral("bUDRBv1aAzYzR8Y1KazdRzuvSL5="));
}

// [Media] Address=auto: the default route's interface, else the first interface with an address; never
// loopback, never a link-local address, never an interface that is down.
TEST(MediaServerStart, TheAutomaticMediaAddressFollowsTheDefaultRoute)
{
    using mediaaddress::Interface;
    // The header follows the column layout of Linux's /proc/net/route. The route lambda fills
    // Iface, Destination, Flags (written in hex), Metric and Mask, with a fixed gateway.
    const QString header = QStringLiteral("Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n");
    const auto route = [](const char *iface, const char *dest, int flags, int metric, const char *mask) {
        return QStringLiteral("%1\t%2\t0100A8C0\t%3\t0\t0\t%4\t%5\t0\t0\t0\n")
            .arg(QLatin1String(iface), QLatin1String(dest), QString::number(flags, 16), QString::number(metric), QLatin1String(mask));
    };
    // Each Interface gives a name, two flags and its addresses. lo has both flags set, and eth1
    // has the first cleared, standing for an interface that is down.
    const Interface lo{QStringLiteral("lo"), true, true, {QHostAddress(QStringLiteral("127.0.0.1"))}};
    // eth0 lists a link-local IPv6 address before its IPv4 one, so picking it must skip fe80::1
    // and yield 192.168.1.20.
    const Interface eth{QStringLiteral("eth0"), true, false, {QHostAddress(QStringLiteral("fe80::1")), QHostAddress(QStringLiteral("192.168.1.20"))}};
    const Interface wlan{QStringLiteral("wlan0"), true, false, {QHostAddress(QStringLiteral("10.0.0.7"))}};
    const Interface down{QStringLiteral("eth1"), false, false, {QHostAddress(QStringLiteral("172.16.0.9"))}};
    const Interface linkLocal{QStringLiteral("usb0"), true, false, {QHostAddress(QStringLiteral("169.254.3.4"))}};
    const struct
    {
        const char *what;
        QString routes;
        QList<Interface> interfaces;
        const char *expected; // "" = none
    } cases[] = {
        {"the default route's interface, not the first one", header + route("eth0", "0000A8C0", 1, 0, "00FFFFFF") + route("wlan0", "00000000", 3, 600, "00000000"),
         {lo, eth, wlan}, "10.0.0.7"},
        {"the default route of the lowest metric", header + route("wlan0", "00000000", 3, 600, "00000000") + route("eth0", "00000000", 3, 100, "00000000"),
         {lo, wlan, eth}, "192.168.1.20"},
        {"a route that is not up does not count", header + route("wlan0", "00000000", 2, 0, "00000000"), {lo, eth, wlan}, "192.168.1.20"},
        {"no default route: the first interface with an address", header, {lo, down, linkLocal, wlan, eth}, "10.0.0.7"},
        {"a default route through an interface without an address", header + route("tun0", "00000000", 3, 0, "00000000"), {lo, eth}, "192.168.1.20"},
        {"an unreadable route table", QStringLiteral("garbage\n\x01\x02 zz"), {lo, eth}, "192.168.1.20"},
        {"loopback only", header + route("lo", "00000000", 3, 0, "00000000"), {lo}, ""},
        {"nothing at all", QString(), {}, ""},
    };
    for (const auto &c : cases) {
        QString how;
        // Pick returns the chosen address and writes into how an account of the choice. That
        // account begins with the address when one was found and is non-empty even when none was.
        const QHostAddress got = mediaaddress::Pick(c.routes, c.interfaces, &how);
        // An empty expected string stands for a null QHostAddress, meaning no address could be
        // chosen.
        EXPECT_EQ(got, *c.expected ? QHostAddress(QLatin1String(c.expected)) : QHostAddress()) << c.what << ": " << how.toStdString();
        EXPECT_FALSE(how.isEmpty()) << c.what;
        if (*c.expected)
            EXPECT_TRUE(how.startsWith(QLatin1String(c.expected))) << how.toStdString();
    }
}

TEST(MediaServerStart, AnAutomaticMediaAddressIsLookedForOnlyWhileMediaIsOn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("platform.ini");
    // With Enabled=0, "auto", "AUTO" and an empty value all fall back to LocalHost and leave no
    // choice text, so no interface lookup happens.
    for (const char *text : {"auto", "AUTO", ""}) {
        IniFile ini(path);
        ini.writeString("Media", "Address", text);
        ini.writeString("Media", "Enabled", "0");
        PlatformConfig c;
        QString error;
        ASSERT_TRUE(PlatformConfig::load(path, dir.path(), c, &error)) << qPrintable(error);
        EXPECT_EQ(c.mediaAddress, QHostAddress(QHostAddress::LocalHost)) << text;
        EXPECT_TRUE(c.mediaAddressChoice.isEmpty());
    }
    // Enabled=0 is still in the file from the loop, so a value that is neither automatic nor an
    // address is refused even while media is off.
    IniFile(path).writeString("Media", "Address", "somewhere");
    PlatformConfig c;
    QString error;
    EXPECT_FALSE(PlatformConfig::load(path, dir.path(), c, &error));
    EXPECT_TRUE(error.contains(QLatin1String("[Media] Address"))) << qPrintable(error);
}
