// Who may publish and receive a stream is the platform's decision: clients that try anyway are refused.
#include "IniFile.h"
#include "JanusServer.h"
#include "LocalWebSocket.h"
#include "MediaTestSupport.h"
#include "PlatformConfig.h"


#include <QDir>
#include <QTemporaryDir>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace mediatest;

namespace {

class MediaAccess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("QV_AV_SYNTHETIC", "1");
        qputenv("QV_AV_AUDIO_SINK", "fakesink sync=true");
        ASSERT_TRUE(p.ready()) << qPrintable(p.problem());
    }
    std::unique_ptr<RoomClient> entered(const Demo &who, int room)
    {
        auto c = std::make_unique<RoomClient>();
        EXPECT_TRUE(c->enterAndWait(p.roomPort(), room, who.number, QString::fromLatin1(who.password))) << who.number;
        EXPECT_TRUE(waitUntil([&] { return !keyOf(*c).isEmpty(); }));
        return c;
    }
    // What the signalling answers a raw client's first request.
    QJsonObject ask(const QString &op, const QString &token, int stream)
    {
        RawSignal s(p.signalPort());
        QJsonObject m{{"op", op}, {"key", token}, {"stream", stream}};
        if (op == QLatin1String("publish"))
            m.insert("sdp", "v=0\r\n");
        s.send(m);
        return s.next();
    }

    MediaPlatform p;
};

} // namespace

TEST_F(MediaAccess, OnlyTheHolderPublishesAndOnlyMembersReceiveAPublicMicrophone)
{
    auto holder = entered(Owner, 1001);
    auto member = entered(Vip, 1001);
    auto outsider = entered(Visitor, 1002);
    holder->engine->OpenMic(1);
    ASSERT_TRUE(member->sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == Owner.number; }));
    const int stream = streamOf(*member, Owner.number);

    struct Case { const char *what; QString op; QString token; int stream; int code; };
    const Case cases[] = {
        {"a member publishing the holder's stream", "publish", tokenOf(*member), stream, 403},
        {"the holder publishing a stream that is not his", "publish", tokenOf(*holder), stream + 1, 403},
        {"a user of another room receiving it", "watch", tokenOf(*outsider), stream, 403},
        {"a key nobody was given", "watch", QStringLiteral("00112233445566778899aabbccddeeff"), stream, 403},
        {"the holder receiving his own stream", "watch", tokenOf(*holder), stream, 403},
        {"a stream number out of range", "watch", tokenOf(*member), 70000, 400},
    };
    for (const Case &c : cases) {
        const QJsonObject a = ask(c.op, c.token, c.stream);
        EXPECT_EQ(a.value("op").toString(), QStringLiteral("error")) << c.what;
        EXPECT_EQ(a.value("code").toInt(), c.code) << c.what;
    }
    // Bad bytes get an error and a closed connection, nothing else.
    for (const QByteArray &junk : {QByteArray("\x05\x00\x00\x00{]]]]", 9), QByteArray("\xff\xff\xff\x7f", 4)}) {
        RawSignal s(p.signalPort());
        s.sendRaw(junk);
        EXPECT_EQ(s.next().value("code").toInt(), 400);
        EXPECT_TRUE(s.closed());
    }

    // The member may: the media server offers him the stream once the holder publishes, on the test
    // address only.
    AV sender;
    ASSERT_EQ(sender.open(keyOf(*holder), stream, true), 0);
    RawSignal watch(p.signalPort());
    watch.send({{"op", "watch"}, {"key", tokenOf(*member)}, {"stream", stream}});
    const QJsonObject offer = watch.next(15000);
    ASSERT_EQ(offer.value("op").toString(), QStringLiteral("offer"));
    const QStringList serverCandidates = candidateAddresses(offer.value("sdp").toString());
    ASSERT_FALSE(serverCandidates.isEmpty());
    for (const QString &a : serverCandidates)
        EXPECT_EQ(a, qEnvironmentVariable("QV_MEDIA_TEST_ADDRESS"));

    // He leaves the room: the stream is taken from him.
    member->engine->LeaveRoom();
    const QJsonObject ended = watch.next();
    EXPECT_EQ(ended.value("op").toString(), QStringLiteral("ended"));
    EXPECT_TRUE(watch.closed());
}

TEST_F(MediaAccess, AConsentMicrophoneIsReceivedOnlyByAcceptedViewersUntilTheHolderCutsThem)
{
    auto holder = entered(Owner, 1001);
    auto viewer = entered(Vip, 1001);
    holder->engine->OpenMic(4);
    ASSERT_TRUE(holder->sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == Owner.number; }));
    const int stream = streamOf(*holder, Owner.number);
    AV sender;
    ASSERT_EQ(sender.open(keyOf(*holder), stream, true), 0);
    ASSERT_TRUE(waitUntil([&] { return sender.sink.videoOut > 0; }, 10000));

    // Not accepted yet (asked, or not even asked): refused.
    EXPECT_EQ(ask("watch", tokenOf(*viewer), stream).value("code").toInt(), 403);
    viewer->engine->RequestPriVideo(Owner.number);
    ASSERT_TRUE(holder->sink.waitForLine(QStringLiteral("rm:agree_%1").arg(Vip.number)));
    EXPECT_EQ(ask("watch", tokenOf(*viewer), stream).value("code").toInt(), 403);

    // Accepted: his engine receives the holder's picture.
    holder->engine->AnswerRequest(Vip.number, 1);
    ASSERT_TRUE(viewer->sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == Owner.number; }));
    EXPECT_EQ(streamOf(*viewer, Owner.number), stream);
    AV receiver;
    ASSERT_EQ(receiver.open(keyOf(*viewer), stream, false), 0);
    ASSERT_TRUE(waitUntil([&] { return receiver.sink.videoOut > 0; }, 15000)) << qPrintable(p.janusLog());

    // Cut off: the media server drops his connection, his picture ends, and asking again is refused.
    holder->engine->CutPersonMicViewer(Vip.number);
    ASSERT_TRUE(viewer->sink.waitFor("OnPriMicCut"));
    QTemporaryDir dir;
    EXPECT_TRUE(waitUntil([&] { return receiver.capture(dir.filePath("cut.bmp")).isNull(); }, 5000));
    EXPECT_EQ(ask("watch", tokenOf(*viewer), stream).value("code").toInt(), 403);
    EXPECT_EQ(p.platform->mediaBroker()->peerCount(), 1) << "only the holder's own stream is left";
}

// Inodes of the TCP sockets a process listens on, from /proc.
static QSet<QString> listeningTcpInodes(qint64 pid)
{
    QSet<QString> listening;
    for (const QStringList &row : socketRowsOf(pid, {"tcp", "tcp6"}))
        if (row[3] == QLatin1String("0A"))
            listening.insert(row[9]);
    return listening;
}

// Whether an unprivileged user (nobody) can connect to a Unix socket: the errno of connect(), 0 for yes.
static int connectErrnoAsNobody(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(250);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        memcpy(a.sun_path, name.constData(), size_t(std::min<qsizetype>(name.size(), sizeof(a.sun_path) - 1)));
        _exit(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 ? 0 : errno);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST_F(MediaAccess, TheMediaServersApiIsTheConfiguredSocketOnlyAndAsksForTheSecret)
{
    JanusServer *janus = p.platform->janusServer();
    // No TCP port at all: the API is a Unix socket in the owner-only folder. (The reading itself works: this
    // process listens with the platform's services.)
    ASSERT_FALSE(listeningTcpInodes(QCoreApplication::applicationPid()).isEmpty());
    EXPECT_TRUE(listeningTcpInodes(janus->processId()).isEmpty()) << "the media server listens on a TCP port";
    const QFileInfo socket(janus->apiSocket());
    ASSERT_TRUE(socket.exists()) << qPrintable(janus->apiSocket());
    EXPECT_EQ(QFileInfo(socket.path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    // Another user of the machine cannot even connect (so he cannot ask what it answers without the secret,
    // its version and settings among it).
    if (geteuid() == 0)
        EXPECT_EQ(connectErrnoAsNobody(janus->apiSocket()), EACCES);

    // The platform's own user, without the secret, is refused a session.
    LocalWebSocket ws;
    QString answer;
    QObject::connect(&ws, &LocalWebSocket::textMessageReceived, [&](const QString &t) { answer = t; });
    ws.open(janus->apiSocket(), "janus-protocol");
    ASSERT_TRUE(waitUntil([&] { return ws.state() == LocalWebSocket::State::Connected; })) << qPrintable(ws.lastError());
    ws.sendTextMessage(QStringLiteral("{\"janus\":\"create\",\"transaction\":\"t1\"}"));
    ASSERT_TRUE(waitUntil([&] { return !answer.isEmpty(); }));
    const QJsonObject a = QJsonDocument::fromJson(answer.toUtf8()).object();
    EXPECT_EQ(a.value("janus").toString(), QStringLiteral("error"));
    EXPECT_EQ(a.value("error").toObject().value("code").toInt(), 403);
    // And the candidates lie on the media address.
    EXPECT_TRUE(janus->mainConfig().contains(QStringLiteral("ice_enforce_list = \"%1\"").arg(qEnvironmentVariable("QV_MEDIA_TEST_ADDRESS"))));
}

// In the namespace the tests run in, as on a machine: [Media] Address=auto is the address of the interface
// that carries the default route, said at start.
TEST(MediaAddressAuto, IsTheAddressOfTheDefaultRoutesInterface)
{
    ASSERT_FALSE(qEnvironmentVariable("QV_MEDIA_TEST_ADDRESS").isEmpty()) << "run through ctest (in-media-netns.sh)";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("platform.ini"));
    IniFile(path).writeString("Media", "Address", "auto");
    PlatformConfig c;
    QString error;
    ASSERT_TRUE(PlatformConfig::load(path, dir.path(), c, &error)) << error.toStdString();
    EXPECT_EQ(c.mediaAddress, QHostAddress(qEnvironmentVariable("QV_MEDIA_TEST_ADDRESS")));
    EXPECT_TRUE(c.mediaAddressChoice.contains(QLatin1String("qvm0"))) << c.mediaAddressChoice.toStdString();
}
