// Sound and picture across NAT and firewalls, in the namespaces of in-nat-topology.sh: the platform (with
// its TURN relay where a case needs it) runs in this process; each client's engines run in a media_peer
// process in the client's own namespace (a home behind a masquerading router, a street address). A user at
// home and one on the street each hold a public microphone and receive the other's.
#include "MediaTestSupport.h"
#include "CommonServices.h"
#include "MediaPeerProcess.h"

#include <QDateTime>
#include <QDir>
#include <QThread>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mediatest;

namespace {

using Peer = PeerProcess;

bool isRelay(const QString &path) { return path.startsWith(QLatin1String("relay")); }

void setFirewall(const QString &rules)
{
    QString error;
    ASSERT_TRUE(mediatest::setRouterFirewall(rules, &error)) << qPrintable(error);
}

class MediaNat : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("QV_NS_HOME").isEmpty())
            GTEST_SKIP() << "runs through ctest (tests/avengine/in-nat-topology.sh)";
        if (qEnvironmentVariable("QV_MEDIA_PUBLIC_ADDRESS").isEmpty() != publicTopology())
            GTEST_SKIP() << "for the other topology of in-nat-topology.sh";
        qputenv("QV_AV_SYNTHETIC", "1");
        qputenv("QV_AV_AUDIO_SINK", "fakesink sync=true");
    }
    virtual bool publicTopology() const { return true; }
    void TearDown() override
    {
        if (!qEnvironmentVariable("QV_NS_ROUTER").isEmpty())
            setFirewall(QString());
    }

    // The home user (Owner) and the street user (Host) each take a public microphone and receive the other's
    // stream from their own namespace; both must see the synthetic picture and hear its tone. Returns the
    // path (candidate kind) of each side's received stream through `homePath` and `streetPath`.
    void seeAndHearEachOther(MediaPlatform &p, QString *homePath, QString *streetPath)
    {
        ASSERT_TRUE(p.ready()) << qPrintable(p.problem());
        RoomClient home, street;
        ASSERT_TRUE(home.enterAndWait(p.roomPort(), 1001, Owner.number, QString::fromLatin1(Owner.password)));
        ASSERT_TRUE(street.enterAndWait(p.roomPort(), 1001, Host.number, QString::fromLatin1(Host.password)));
        ASSERT_TRUE(waitUntil([&] { return !keyOf(home).isEmpty() && !keyOf(street).isEmpty(); }));
        for (auto [c, who] : {std::pair{&home, Owner}, std::pair{&street, Host}}) {
            c->engine->OpenMic(1);
            ASSERT_TRUE(home.sink.waitFor("OnMicTaken", [&](const Event &e) { return e.num(0) == who.number; }));
        }
        const int homeStream = streamOf(home, Owner.number), streetStream = streamOf(home, Host.number);
        ASSERT_GT(homeStream, 0);
        ASSERT_GT(streetStream, 0);
        // The microphones announce the address clients reach the media server at.
        const QString announced = qEnvironmentVariable("QV_MEDIA_PUBLIC_ADDRESS").isEmpty()
                                      ? qEnvironmentVariable("QV_MEDIA_TEST_ADDRESS")
                                      : qEnvironmentVariable("QV_MEDIA_PUBLIC_ADDRESS");
        const Event *taken = street.sink.find("OnMicTaken", [](const Event &e) { return e.num(0) == Owner.number; });
        ASSERT_TRUE(taken);
        ASSERT_EQ(IpToText(taken->arg(5).toUInt()), announced);

        QTemporaryDir homeShots, streetShots;
        Peer homePeer(qEnvironmentVariable("QV_NS_HOME"), announced, keyOf(home),
                      {QStringLiteral("publish:%1").arg(homeStream), QStringLiteral("watch:%1").arg(streetStream),
                       QStringLiteral("--seconds"), QStringLiteral("90")},
                      homeShots.path());
        Peer streetPeer(qEnvironmentVariable("QV_NS_STREET"), announced, keyOf(street),
                        {QStringLiteral("publish:%1").arg(streetStream), QStringLiteral("watch:%1").arg(homeStream),
                         QStringLiteral("--seconds"), QStringLiteral("90")},
                        streetShots.path());
        // Picture and tone: the first picture, a peak near 440 Hz, and a captured picture with the bars.
        const auto arrived = [](const Peer &peer, int stream, const QString &shots) {
            const double peak = peer.field(stream, QStringLiteral("peak")).toDouble();
            return peer.field(stream, QStringLiteral("pictures")).toInt() > 0 && std::abs(peak - 440.0) < 93.75
                   && showsTheBars(QImage(QDir(shots).filePath(QStringLiteral("stream-%1.bmp").arg(stream))));
        };
        const bool both = waitUntil([&] {
            return arrived(homePeer, streetStream, homeShots.path()) && arrived(streetPeer, homeStream, streetShots.path());
        }, 30000);
        EXPECT_TRUE(both) << "home: " << qPrintable(homePeer.report(streetStream)) << "\nstreet: "
                          << qPrintable(streetPeer.report(homeStream)) << "\n" << qPrintable(p.janusLog().right(1500));
        // The paths are settled once media flows; the sending sides report theirs too.
        *homePath = homePeer.field(streetStream, QStringLiteral("path"));
        *streetPath = streetPeer.field(homeStream, QStringLiteral("path"));
        EXPECT_EQ(isRelay(homePeer.field(homeStream, QStringLiteral("path"))), isRelay(*homePath)) << qPrintable(homePeer.report(homeStream));
        EXPECT_FALSE(isRelay(streetPeer.field(streetStream, QStringLiteral("path")))) << qPrintable(streetPeer.report(streetStream));
    }
};

class MediaOneToOne : public MediaNat
{
protected:
    bool publicTopology() const override { return false; }
};

std::function<void(PlatformConfig &)> withRelay()
{
    return [](PlatformConfig &c) {
        c.turnEnabled = true;
        c.turnTlsPort = 5349;
    };
}

} // namespace

// Behind a masquerading router the home user reaches the media server directly: the relay is offered but
// not taken, on either side.
TEST_F(MediaNat, AHomeBehindNatAndAStreetClientSeeAndHearEachOtherWithoutTheRelay)
{
    MediaPlatform p(withRelay());
    ASSERT_TRUE(p.platform->turnServer()) << qPrintable(p.platform->turnProblem());
    QString home, street;
    seeAndHearEachOther(p, &home, &street);
    EXPECT_FALSE(home.isEmpty());
    EXPECT_FALSE(isRelay(home)) << qPrintable(home);
    EXPECT_EQ(street.toStdString(), "host");
}

// The home router drops UDP except to the relay's port, then all UDP, then all UDP and plain TCP to the relay:
// media comes through the relay (over whichever of its transports ICE settles on first where several work),
// over TCP or TLS once UDP is gone, and over TLS alone at last; the street client still goes direct.
TEST_F(MediaNat, WhenTheHomeRouterDropsUdpMediaFlowsThroughTheRelay)
{
    struct Case
    {
        const char *name;
        const char *rules;
        const char *expected; // the home's path, one of these
    };
    const Case cases[] = {
        {"UDP only to the relay",
         "table inet qvfilter { chain forward { type filter hook forward priority 0; policy accept; "
         "ct state established,related accept; ip daddr 203.0.113.10 udp dport 3478 accept; meta l4proto udp drop; }; }",
         "relay-udp relay-tcp relay-tls"},
        {"no UDP at all",
         "table inet qvfilter { chain forward { type filter hook forward priority 0; policy accept; meta l4proto udp drop; }; }",
         "relay-tcp relay-tls"},
        {"TLS to the relay only, no UDP",
         "table inet qvfilter { chain forward { type filter hook forward priority 0; policy accept; meta l4proto udp drop; "
         "tcp dport 3478 drop; }; }",
         "relay-tls"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setFirewall(QString::fromLatin1(c.rules));
        MediaPlatform p(withRelay());
        ASSERT_TRUE(p.platform->turnServer()) << qPrintable(p.platform->turnProblem());
        QString home, street;
        seeAndHearEachOther(p, &home, &street);
        EXPECT_TRUE(QString::fromLatin1(c.expected).split(QLatin1Char(' ')).contains(home)) << qPrintable(home);
        EXPECT_EQ(street.toStdString(), "host");
    }
}

// The relay accepts only the credentials a client was given while they are valid, and forwards only to the
// media server: another client's address, a private address and loopback are refused (coturn's own test
// client sends through it from the home namespace to peers listening at each address).
TEST_F(MediaNat, TheRelayTakesOnlyCurrentCredentialsAndRelaysOnlyToTheMediaServer)
{
    MediaPlatform p(withRelay());
    ASSERT_TRUE(p.ready()) << qPrintable(p.problem());
    ASSERT_TRUE(p.platform->turnServer()) << qPrintable(p.platform->turnProblem());
    RoomClient home;
    ASSERT_TRUE(home.enterAndWait(p.roomPort(), 1001, Owner.number, QString::fromLatin1(Owner.password)));
    ASSERT_TRUE(waitUntil([&] { return keyOf(home).contains(' '); }));
    // What the client was given: "<port>:<key> <user> <password> <uri>...".
    const QStringList key = QString::fromLatin1(keyOf(home)).split(QLatin1Char(' '));
    ASSERT_GE(key.size(), 4);
    const qint64 expiry = key[1].section(QLatin1Char(':'), 0, 0).toLongLong();
    EXPECT_NEAR(double(expiry - QDateTime::currentSecsSinceEpoch()), 3600.0, 60.0);
    EXPECT_EQ(key[1].section(QLatin1Char(':'), 1), QString::number(Owner.number));
    const QString server = qEnvironmentVariable("QV_MEDIA_TEST_ADDRESS");
    EXPECT_TRUE(key.contains(QStringLiteral("turn:%1:3478?transport=udp").arg(server)));
    EXPECT_TRUE(key.contains(QStringLiteral("turns:%1:5349?transport=tcp").arg(server)));

    // Peers of coturn's test tools at the media server's address, at a private address of the same machine
    // (added for the test), on loopback and on the street.
    QProcess addAddress;
    addAddress.start(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("replace"), QStringLiteral("10.1.2.3/32"),
                                            QStringLiteral("dev"), QStringLiteral("lo")});
    ASSERT_TRUE(addAddress.waitForFinished(5000) && addAddress.exitCode() == 0);
    QProcess local, privateOne, loopback, street;
    privateOne.start(QStringLiteral("turnutils_peer"), {QStringLiteral("-L"), QStringLiteral("10.1.2.3"), QStringLiteral("-p"), QStringLiteral("3480")});
    local.start(QStringLiteral("turnutils_peer"), {QStringLiteral("-L"), server, QStringLiteral("-p"), QStringLiteral("3480")});
    loopback.start(QStringLiteral("turnutils_peer"), {QStringLiteral("-L"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QStringLiteral("3480")});
    street.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), qEnvironmentVariable("QV_NS_STREET"),
                                        QStringLiteral("turnutils_peer"), QStringLiteral("-L"), QStringLiteral("203.0.113.20"),
                                        QStringLiteral("-p"), QStringLiteral("3480")});
    ASSERT_TRUE(local.waitForStarted() && privateOne.waitForStarted() && loopback.waitForStarted() && street.waitForStarted());
    QThread::msleep(300);
    QString said; // the test client's last lines, for failure messages
    const auto relays = [&](const QString &user, const QString &password, const QString &peer, bool tcp = false) {
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral("netns"), QStringLiteral("exec"), qEnvironmentVariable("QV_NS_HOME"),
                         QStringLiteral("turnutils_uclient"), QStringLiteral("-u"), user, QStringLiteral("-w"), password,
                         QStringLiteral("-e"), peer, QStringLiteral("-r"), QStringLiteral("3480"), QStringLiteral("-n"),
                         QStringLiteral("3"), QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-c")};
        if (tcp)
            args << QStringLiteral("-t");
        client.start(QStringLiteral("ip"), args << server);
        const bool ok = client.waitForFinished(20000) && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
        said = QString::fromUtf8(client.readAll().right(300));
        return ok;
    };
    EXPECT_TRUE(relays(key[1], key[2], server)) << qPrintable(said);
    EXPECT_TRUE(relays(key[1], key[2], server, true)) << qPrintable(said);
    EXPECT_FALSE(relays(key[1], key[2], QStringLiteral("203.0.113.20"))) << "another client" << qPrintable(said);
    EXPECT_FALSE(relays(key[1], key[2], QStringLiteral("10.1.2.3"))) << "a private address" << qPrintable(said);
    EXPECT_FALSE(relays(key[1], key[2], QStringLiteral("127.0.0.1"))) << "loopback" << qPrintable(said);
    // Expired, or not made with the platform's secret.
    const TurnServer::Credentials old = p.platform->turnServer()->issue(Owner.number, QDateTime::currentSecsSinceEpoch() - 7200);
    EXPECT_FALSE(relays(old.username, old.password, server)) << "expired" << qPrintable(said);
    EXPECT_FALSE(relays(key[1], TurnServer::password("guess", key[1]), server)) << "another secret" << qPrintable(said);
    for (QProcess *peer : {&local, &privateOne, &loopback, &street}) {
        peer->kill();
        peer->waitForFinished(2000);
    }
}

// Without a relay the blocked home gets no media and is told why (the media path did not connect).
TEST_F(MediaNat, WithoutTheRelayABlockedHomeIsToldTheNetworkIsBlocked)
{
    setFirewall(QString::fromLatin1(NoUdpRules));
    MediaPlatform p;
    ASSERT_TRUE(p.ready()) << qPrintable(p.problem());
    RoomClient home;
    ASSERT_TRUE(home.enterAndWait(p.roomPort(), 1001, Owner.number, QString::fromLatin1(Owner.password)));
    ASSERT_TRUE(waitUntil([&] { return !keyOf(home).isEmpty(); }));
    EXPECT_FALSE(keyOf(home).contains(' ')) << "no relay offered";
    home.engine->OpenMic(1);
    ASSERT_TRUE(home.sink.waitFor("OnMicTaken", [&](const Event &e) { return e.num(0) == Owner.number; }));
    QTemporaryDir shots;
    Peer peer(qEnvironmentVariable("QV_NS_HOME"), qEnvironmentVariable("QV_MEDIA_TEST_ADDRESS"), keyOf(home),
              {QStringLiteral("publish:%1").arg(streamOf(home, Owner.number)), QStringLiteral("--seconds"), QStringLiteral("90")},
              shots.path());
    EXPECT_TRUE(waitUntil([&] { return peer.field(streamOf(home, Owner.number), QStringLiteral("failed")) == QLatin1String("4"); }, 40000))
        << qPrintable(peer.report(streamOf(home, Owner.number)));
}

// The platform on a cloud machine behind a 1:1 NAT: with PublicAddress the microphones announce the public
// address and Janus offers it beside the private one; both clients reach it directly, no relay runs.
TEST_F(MediaOneToOne, ThePublicAddressIsAnnouncedAndReachedWithoutARelay)
{
    MediaPlatform p([](PlatformConfig &c) { c.mediaPublicAddress = QHostAddress(qEnvironmentVariable("QV_MEDIA_PUBLIC_ADDRESS")); });
    ASSERT_TRUE(p.ready()) << qPrintable(p.problem());
    EXPECT_EQ(p.platform->turnServer(), nullptr);
    QFile config(QDir(p.platform->janusServer()->configFolder()).filePath(QStringLiteral("janus.jcfg")));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(config.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("nat_1_1_mapping = \"%1\"").arg(qEnvironmentVariable("QV_MEDIA_PUBLIC_ADDRESS"))));
    EXPECT_TRUE(text.contains(QStringLiteral("keep_private_host = true")));

    QString home, street;
    seeAndHearEachOther(p, &home, &street);
    EXPECT_FALSE(home.isEmpty());
    EXPECT_FALSE(isRelay(home)) << qPrintable(home);
    EXPECT_FALSE(isRelay(street)) << qPrintable(street);
}
