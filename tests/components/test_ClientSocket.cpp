// The hall socket component against a local server on 127.0.0.1.
#include "BytePack.h"
#include "ClientSocketInf.h"
#include "LoginPackets.h"
#include "SecureServer.h"
#include "TestSupport.h"
#include "TlsTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace {

using testsupport::waitUntil;

struct Event
{
    enum Kind { Connect, Data, Close } kind;
    int value = 0;     // status or reason
    QByteArray packet; // for Data
};

class RecordingSink : public IClientSocketSink
{
public:
    int32_t OnConnect(int32_t status, int32_t, IClientSocket *) override
    {
        events.append({Event::Connect, status, {}});
        insideCall = inCall;
        return -1;
    }
    int32_t OnData(const char *packet, int32_t length, IClientSocket *socket) override
    {
        events.append({Event::Data, length, QByteArray(packet, length)});
        if (onData)
            onData(socket);
        return -1;
    }
    int32_t OnClose(int32_t reason, IClientSocket *) override
    {
        events.append({Event::Close, reason, {}});
        return 0;
    }

    int count(Event::Kind k) const
    {
        int n = 0;
        for (const Event &e : events)
            n += e.kind == k;
        return n;
    }
    QList<QByteArray> packets() const
    {
        QList<QByteArray> out;
        for (const Event &e : events)
            if (e.kind == Event::Data)
                out.append(e.packet);
        return out;
    }

    QList<Event> events;
    std::function<void(IClientSocket *)> onData;
    bool inCall = false;     // set by the test around its own calls into the component
    bool insideCall = false; // an OnConnect arrived while the test was inside such a call
};

class ClientSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(helper.CreateInstance()) << helper.ErrorString().toStdString();
        socket = helper.Socket();
        socket->SetSink(&sink);
        ASSERT_TRUE(authority.ok) << authority.error.toStdString();
        authority.trust();
        server.setSecurity({authority.server});
        ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    }

    // Connects the component and returns the server's side of the connection.
    QTcpSocket *connectToServer()
    {
        sink.inCall = true;
        socket->Connect("127.0.0.1", server.serverPort());
        sink.inCall = false;
        if (!waitUntil([&] { return sink.count(Event::Connect) > 0 && server.hasPendingConnections(); }))
            return nullptr;
        if (sink.events.first().value != IClientSocket::Connected)
            return nullptr;
        return server.nextPendingConnection();
    }

    TClientSocketHelper helper{QStringLiteral(QV_PROGRAM_DIR)};
    IClientSocket *socket = nullptr;
    RecordingSink sink;
    tlstest::TestAuthority authority;
    SecureServer server; // a login service's side: TLS with a certificate of the trusted authority
};

} // namespace

TEST_F(ClientSocketTest, ConnectsSendsFramedAndDeliversWholePacketsAcrossSplitReads)
{
    QTcpSocket *peer = connectToServer();
    ASSERT_NE(peer, nullptr);
    EXPECT_FALSE(sink.insideCall);

    // Send frames the packet behind its little-endian length.
    const QByteArray request = loginpkt::BuildVersionRequest({0x0100007F, 7400, 5});
    EXPECT_EQ(socket->Send(request.constData(), int32_t(request.size())), int32_t(request.size()));
    ASSERT_TRUE(waitUntil([&] { return peer->bytesAvailable() >= 4 + request.size(); }));
    EXPECT_EQ(peer->readAll(), loginpkt::EncodeFrame(request));

    // Two packets written a few bytes at a time arrive as two whole packets, in order.
    const QByteArray a(loginpkt::LoginReplySize, 'a');
    const QByteArray b("\x30\x20\x00\x00\x32\x20\x00\x00", 8);
    const QByteArray stream = loginpkt::EncodeFrame(a) + loginpkt::EncodeFrame(b);
    for (int pos = 0; pos < stream.size(); pos += 7) {
        peer->write(stream.mid(pos, 7));
        peer->flush();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return sink.count(Event::Data) == 2; }));
    EXPECT_EQ(sink.packets(), (QList<QByteArray>{a, b}));

    // The peer going away is reported once.
    peer->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return sink.count(Event::Close) == 1; }));
    EXPECT_EQ(sink.events.last().value, IClientSocket::ClosedByPeer);
    EXPECT_EQ(socket->Send(b.constData(), 8), -1);
}

// The component trusts only the authority it is given: a server with a certificate of another authority,
// a server that does not speak TLS, or no usable authority at all, and nothing is connected (the server
// never sees a byte inside the connection), with the reason in the status.
TEST_F(ClientSocketTest, ServersNotProvenByTheTrustedAuthorityAreRefused)
{
    tlstest::TestAuthority other;
    ASSERT_TRUE(other.ok);
    QTemporaryDir dir;
    const QString garbage = dir.filePath("garbage.pem");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("-----BEGIN CERTIFICATE-----\nnot one\n-----END CERTIFICATE-----\n");
    }
    QTcpServer plain; // answers in clear, as an old login service would
    ASSERT_TRUE(plain.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QObject::connect(&plain, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = plain.nextPendingConnection())
            s->write(loginpkt::EncodeFrame(QByteArray(8, 'x')));
    });
    struct Case { const char *name; QString trust; quint16 port; int status; };
    const Case cases[] = {
        {"another authority's certificate", other.caFile(), server.serverPort(), IClientSocket::ConnectUntrusted},
        {"a server in clear", authority.caFile(), plain.serverPort(), IClientSocket::ConnectUntrusted},
        {"no authority file", dir.filePath("missing.pem"), server.serverPort(), IClientSocket::ConnectNoTrust},
        {"an unreadable authority file", garbage, server.serverPort(), IClientSocket::ConnectNoTrust},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("QV_PLATFORM_CA", c.trust.toLocal8Bit());
        sink.events.clear();
        socket->Connect("127.0.0.1", c.port);
        ASSERT_TRUE(waitUntil([&] { return !sink.events.isEmpty(); }));
        EXPECT_EQ(sink.events[0].kind, Event::Connect);
        EXPECT_EQ(sink.events[0].value, c.status);
        EXPECT_EQ(socket->Send("x", 1), -1);
    }
    EXPECT_FALSE(server.hasPendingConnections()) << "a refused handshake reached the service";
    authority.trust();
}

TEST_F(ClientSocketTest, FailedConnectsAreReportedLaterAsFailedOnConnect)
{
    // A port nobody listens on: take one from the server, then stop listening.
    const quint16 port = server.serverPort();
    server.close();
    struct Case { const char *address; quint16 port; int status; };
    const Case cases[] = {
        {"127.0.0.1", port, IClientSocket::ConnectFailed},
        {"localhost", port, IClientSocket::ConnectBadAddress}, // dotted IPv4 only
        {"127.0.0.1.5", port, IClientSocket::ConnectBadAddress},
        {"::1", port, IClientSocket::ConnectBadAddress},
        {"", port, IClientSocket::ConnectBadAddress},
        {nullptr, port, IClientSocket::ConnectBadAddress},
        {"127.0.0.1", 0, IClientSocket::ConnectBadAddress},
    };
    for (const Case &c : cases) {
        sink.events.clear();
        sink.inCall = true;
        EXPECT_EQ(socket->Connect(c.address, c.port), 0);
        sink.inCall = false;
        EXPECT_TRUE(sink.events.isEmpty()) << "reported inside Connect: " << (c.address ? c.address : "null");
        ASSERT_TRUE(waitUntil([&] { return !sink.events.isEmpty(); })) << (c.address ? c.address : "null");
        ASSERT_EQ(sink.events.size(), 1);
        EXPECT_EQ(sink.events[0].kind, Event::Connect);
        EXPECT_EQ(sink.events[0].value, c.status) << (c.address ? c.address : "null");
    }
    EXPECT_EQ(socket->Send("x", 1), -1);
}

TEST_F(ClientSocketTest, ConnectTimeOutIsAFailedOnConnect)
{
    // A listener whose accept queue is full drops further connection attempts, so they hang.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    const quint16 port = ntohs(addr.sin_port);

    QList<QTcpSocket *> fillers;
    bool hangs = false;
    for (int i = 0; i < 8 && !hangs; ++i) {
        auto *f = new QTcpSocket;
        fillers.append(f);
        f->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
        hangs = !f->waitForConnected(300);
    }
    if (hangs) {
        socket->SetConnectTimeout(200);
        socket->Connect("127.0.0.1", port);
        EXPECT_TRUE(waitUntil([&] { return sink.count(Event::Connect) == 1; }));
        ASSERT_EQ(sink.events.size(), 1);
        EXPECT_EQ(sink.events[0].value, IClientSocket::ConnectTimedOut);
        // Nothing more arrives for the abandoned attempt.
        waitUntil([] { return false; }, 300);
        EXPECT_EQ(sink.events.size(), 1);
    }
    qDeleteAll(fillers);
    ::close(fd);
    if (!hangs)
        GTEST_SKIP() << "this system completes every loopback connect; the time-out cannot be provoked";
}

TEST_F(ClientSocketTest, MalformedOrOversizedFrameClosesTheConnection)
{
    struct Case { const char *name; QByteArray bytes; };
    QByteArray zero(4, '\0');
    QByteArray huge(4, '\0');
    writeLE32(huge.data(), loginpkt::MaxFrameSize + 1);
    const Case cases[] = {
        {"zero length", zero},
        {"oversized after a good packet", loginpkt::EncodeFrame("ok", 2) + huge},
    };
    for (const Case &c : cases) {
        sink.events.clear();
        QTcpSocket *peer = connectToServer();
        ASSERT_NE(peer, nullptr) << c.name;
        peer->write(c.bytes);
        peer->flush();
        ASSERT_TRUE(waitUntil([&] { return sink.count(Event::Close) == 1; })) << c.name;
        EXPECT_EQ(sink.events.last().value, IClientSocket::ClosedMalformed) << c.name;
        // The good packet before the bad header was still delivered.
        EXPECT_EQ(sink.count(Event::Data), c.bytes.startsWith(loginpkt::EncodeFrame("ok", 2)) ? 1 : 0) << c.name;
        // The server sees the connection end.
        EXPECT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; })) << c.name;
        delete peer;
    }
}

TEST_F(ClientSocketTest, SinkMayCloseOrReleaseFromInsideAnEvent)
{
    QTcpSocket *peer = connectToServer();
    ASSERT_NE(peer, nullptr);
    // Close in the first OnData: the second packet of the same read is not delivered, nor is OnClose.
    sink.onData = [](IClientSocket *s) { s->Close(0); };
    peer->write(loginpkt::EncodeFrame("one", 3) + loginpkt::EncodeFrame("two", 3));
    peer->flush();
    ASSERT_TRUE(waitUntil([&] { return sink.count(Event::Data) >= 1; }));
    waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; });
    EXPECT_EQ(sink.packets(), (QList<QByteArray>{"one"}));
    EXPECT_EQ(sink.count(Event::Close), 0);
    delete peer;

    // Reconnect on the same object, then let the owner drop it from inside OnData (a window closing on a
    // reply): the helper releases the socket while its event is running.
    sink.events.clear();
    sink.onData = nullptr;
    peer = connectToServer();
    ASSERT_NE(peer, nullptr);
    sink.onData = [&](IClientSocket *) { helper.CloseInstance(); };
    peer->write(loginpkt::EncodeFrame("one", 3) + loginpkt::EncodeFrame("two", 3));
    peer->flush();
    ASSERT_TRUE(waitUntil([&] { return !helper.IsLoaded(); }));
    EXPECT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(sink.packets(), (QList<QByteArray>{"one"}));
    // The deferred deletion runs without touching the sink again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.events.size(), 2); // OnConnect and one OnData
    delete peer;
}

TEST_F(ClientSocketTest, SendRefusesWhatCannotBeFramed)
{
    QTcpSocket *peer = connectToServer();
    ASSERT_NE(peer, nullptr);
    const QByteArray big(loginpkt::MaxFrameSize + 1, 'x');
    EXPECT_EQ(socket->Send(big.constData(), int32_t(big.size())), -1);
    EXPECT_EQ(socket->Send("x", 0), -1);
    EXPECT_EQ(socket->Send(nullptr, 5), -1);
    EXPECT_EQ(socket->Send("x", 1), 1);
    ASSERT_TRUE(waitUntil([&] { return peer->bytesAvailable() >= 5; }));
    EXPECT_EQ(peer->readAll(), loginpkt::EncodeFrame("x", 1));
}

TEST(ClientSocketHelper, MissingLibraryIsAFailureTheCallerSees)
{
    QTemporaryDir empty;
    TClientSocketHelper missing(empty.path());
    EXPECT_FALSE(missing.CreateInstance());
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.Socket(), nullptr);
    EXPECT_FALSE(missing.ErrorString().isEmpty());
    missing.CloseInstance(); // harmless

    TClientSocketHelper present(QStringLiteral(QV_PROGRAM_DIR));
    ASSERT_TRUE(present.CreateInstance());
    IClientSocket *first = present.Socket();
    EXPECT_TRUE(present.CreateInstance());
    EXPECT_EQ(present.Socket(), first);
    present.CloseInstance();
    EXPECT_EQ(present.Socket(), nullptr);
    EXPECT_EQ(TClientSocketHelper::LibraryPath(QStringLiteral("/x")), QStringLiteral("/x/libClientSocket.so"));
}
