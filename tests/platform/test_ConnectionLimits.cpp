// Limits of the platform's services against one client that hogs them: connections per address, and
// connections kept open by frames the service ignores.
#include "ConnectionShare.h"
#include "PlatformTestSupport.h"
#include "RoomService.h"
#include "WebGate.h"
#include "WebService.h"

#include <QSignalSpy>

#include <QtEndian>

#include <gtest/gtest.h>

#include <limits>
#include <list>
#include <optional>
#include <vector>

using namespace platformtest;

namespace {

// A raw client (inside TLS): what it sends goes out as given, what it gets is collected.
struct RawClient
{
    QSslSocket socket;
    QByteArray received;

    void start(quint16 port) { connectSecurely(socket, port); }
    bool connectTo(quint16 port)
    {
        start(port);
        return waitUntil([&] { return socket.isEncrypted(); });
    }
    // From its own source address (127.0.0.x), so that a test can act as several peers.
    bool connectFrom(const char *source, quint16 port)
    {
        if (!socket.bind(QHostAddress(QString::fromLatin1(source)), 0))
            return false;
        return connectTo(port);
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // True when the service ends the connection within `ms`.
    bool waitClosed(int ms = 5000)
    {
        return waitUntil([&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, ms);
    }
};

} // namespace

TEST(LoginLimits, OneAddressCannotTakeEveryConnection)
{
    RunningPlatform p([](PlatformConfig &c) { c.maxConnectionsPerAddress = 3; });
    ASSERT_TRUE(p.started);
    std::list<LoginClient> held(3);
    for (LoginClient &c : held)
        ASSERT_TRUE(c.connectTo(p.loginPort()));
    RawClient extra; // may be cut before it sees the connection made
    extra.start(p.loginPort());
    EXPECT_TRUE(extra.waitClosed());
    EXPECT_TRUE(held.back().request(loginRequest("10001", "demo10001")).has_value());

    held.pop_front();
    ASSERT_TRUE(waitUntil([&] { return p.platform->loginService()->connectionCount() == 2; }))
        << p.platform->loginService()->connectionCount();
    LoginClient again;
    ASSERT_TRUE(again.connectTo(p.loginPort()));
    auto r = again.request(loginRequest("10001", "demo10001"));
    ASSERT_TRUE(r);
    EXPECT_TRUE(loginpkt::ParseLoginReply(*r)->error.isEmpty());
}

TEST(LoginLimits, OnlyRequestsKeepAConnectionAlive)
{
    RunningPlatform p([](PlatformConfig &c) { c.idleSeconds = 1; });
    ASSERT_TRUE(p.started);
    LoginClient ignored, asking;
    ASSERT_TRUE(ignored.connectTo(p.loginPort()));
    ASSERT_TRUE(asking.connectTo(p.loginPort()));
    QByteArray other = loginpkt::BuildVersionRequest({0, 1, 0});
    qToLittleEndian<quint32>(0x2099, other.data() + 4); // a command the login service does not serve
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1800) {
        ignored.send(other);
        EXPECT_TRUE(asking.request(loginpkt::BuildVersionRequest({0, 1, 0})).has_value());
        QThread::msleep(200);
    }
    EXPECT_FALSE(ignored.isConnected());
    EXPECT_TRUE(asking.isConnected());
}

TEST(RoomLimits, OneAddressCannotTakeEveryConnection)
{
    RunningPlatform p([](PlatformConfig &c) { c.roomMaxConnectionsPerAddress = 3; });
    ASSERT_TRUE(p.started);
    const quint16 port = p.platform->roomService()->port();
    std::list<RawClient> held(3);
    for (RawClient &c : held)
        ASSERT_TRUE(c.connectTo(port));
    RawClient extra; // may be cut before it sees the connection made
    extra.start(port);
    EXPECT_TRUE(extra.waitClosed());
    for (RawClient &c : held)
        EXPECT_EQ(c.socket.state(), QAbstractSocket::ConnectedState);

    held.front().socket.abort();
    held.pop_front();
    ASSERT_TRUE(waitUntil([&] { return p.platform->roomService()->connectionCount() == 2; }));
    RawClient again;
    ASSERT_TRUE(again.connectTo(port));
    EXPECT_FALSE(again.waitClosed(500));
}

namespace {

// A raw HTTP client on its own source address (127.0.0.x), so that tests can act as several peers.
struct WebClient : RawClient
{
    // The status of the next complete reply (headers and the body its length announces); 0 when none came.
    int reply(int ms = 5000)
    {
        int status = 0;
        waitUntil([&] {
            received += socket.readAll();
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end < 0)
                return socket.state() == QAbstractSocket::UnconnectedState;
            const QByteArray head = received.left(end);
            const qsizetype at = head.toLower().indexOf("content-length:");
            const qint64 length = at < 0 ? 0 : head.mid(at + 15).split('\r').first().trimmed().toLongLong();
            if (received.size() < end + 4 + length)
                return socket.state() == QAbstractSocket::UnconnectedState;
            status = received.mid(9, 3).toInt();
            received.remove(0, end + 4 + length);
            return true;
        }, ms);
        return status;
    }
    int get(const QByteArray &path, const QByteArray &extraHeaders = {})
    {
        send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n");
        return reply();
    }
};

} // namespace

// Oversized requests are refused when their header block says so, or cut while an unannounced body
// streams; the service goes on serving others.
TEST(WebLimits, RequestsAreBoundedBeforeTheyAreKept)
{
    RunningPlatform p([](PlatformConfig &c) {
        c.webLimits.maxBodyBytes = 64 * 1024;
        c.webLimits.maxHeaderBytes = 8 * 1024;
    });
    ASSERT_TRUE(p.started);
    WebGate *gate = p.platform->webService()->gate();
    ASSERT_NE(gate, nullptr);

    struct Case
    {
        const char *name;
        QByteArray head;
        int status;
    };
    const Case cases[] = {
        {"a body of 1 GiB announced",
         "POST /mini/register HTTP/1.1\r\nHost: x\r\nContent-Length: 1073741824\r\n\r\n", 413},
        {"a length past 64 bits", "POST /mini/register HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
        {"a header block that never ends", "GET / HTTP/1.1\r\nX-Fill: " + QByteArray(9 * 1024, 'a'), 431},
        {"two lengths", "POST /mini/register HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
        {"a length and chunks", "POST /mini/register HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n", 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WebClient client;
        ASSERT_TRUE(client.connectTo(p.webPort()));
        client.send(c.head);
        EXPECT_EQ(client.reply(), c.status);
        EXPECT_TRUE(client.waitClosed());
    }

    // A chunked body that never says its size is cut once it passes the limit.
    QSignalSpy refused(gate, &WebGate::refused);
    WebClient streaming;
    ASSERT_TRUE(streaming.connectTo(p.webPort()));
    streaming.send("POST /mini/register HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
    const QByteArray chunk = "4000\r\n" + QByteArray(0x4000, 'b') + "\r\n";
    qint64 sent = 0;
    waitUntil([&] {
        if (streaming.socket.state() != QAbstractSocket::ConnectedState)
            return true;
        if (streaming.socket.bytesToWrite() < 256 * 1024 && sent < 64LL * 1024 * 1024) {
            streaming.socket.write(chunk);
            sent += chunk.size();
        }
        return !refused.isEmpty();
    }, 10000);
    ASSERT_FALSE(refused.isEmpty());
    EXPECT_EQ(refused.first().at(0).toInt(), 413);
    EXPECT_TRUE(streaming.waitClosed());
    EXPECT_LT(sent, 32LL * 1024 * 1024) << "the body was read far past its limit";
    EXPECT_TRUE(waitUntil([&] { return gate->bufferedBytes() == 0; }));

    WebClient after;
    ASSERT_TRUE(after.connectTo(p.webPort()));
    EXPECT_EQ(after.get("/help"), 200);
}

// Header blocks, requests and idle keep-alive connections have time limits; a trickle of bytes does not
// extend them. A connection that keeps asking is served as long as it likes.
TEST(WebLimits, SlowAndIdleConnectionsAreClosed)
{
    RunningPlatform p([](PlatformConfig &c) {
        c.webLimits.headerSeconds = 1;
        c.webLimits.requestSeconds = 2;
        c.webLimits.idleSeconds = 1;
        c.webLimits.maxHeaderBytes = 1024;
        c.webLimits.maxBodyBytes = 1024;
    });
    ASSERT_TRUE(p.started);

    WebClient unfinished, trickle, halfBody, idle, busy;
    for (WebClient *c : {&unfinished, &trickle, &halfBody, &idle, &busy})
        ASSERT_TRUE(c->connectTo(p.webPort()));
    unfinished.send("GET / HTTP/1.1\r\nHost: x\r\n");
    halfBody.send("POST /mini/register HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabcde");
    ASSERT_EQ(idle.get("/help"), 200);

    QElapsedTimer t;
    t.start();
    const QByteArray slow = "GET /help HTTP/1.1\r\nHost: x\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    int trickled = 0;
    int served = 0;
    while (t.elapsed() < 4000) {
        if (trickle.socket.state() == QAbstractSocket::ConnectedState && trickled < slow.size())
            trickle.send(slow.mid(trickled++, 1));
        // Requests one after another on one keep-alive connection; each starts its limits afresh (together
        // they are far over the limits of one request).
        if (busy.get("/help", "X-Pad: " + QByteArray(300, 'p') + "\r\n") == 200)
            ++served;
        QThread::msleep(100);
    }
    EXPECT_TRUE(unfinished.waitClosed(100)) << "an unfinished header block stayed open";
    EXPECT_TRUE(trickle.waitClosed(100)) << "a header block sent a byte at a time stayed open";
    EXPECT_TRUE(halfBody.waitClosed(100)) << "a body that stopped short stayed open";
    EXPECT_TRUE(idle.waitClosed(100)) << "an idle keep-alive connection stayed open";
    EXPECT_TRUE(unfinished.received.startsWith("HTTP/1.1 408")) << unfinished.received.left(40).constData();
    EXPECT_EQ(busy.socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_GE(served, 20);
}

// One address cannot hold every web connection, and the service as a whole holds a bounded number: when it
// is full, a newcomer from an address lighter by two takes the place of the heaviest address's idle
// connection; others are turned away.
TEST(WebLimits, ConnectionsAreCappedPerAddressAndOverall)
{
    RunningPlatform p([](PlatformConfig &c) {
        c.webLimits.maxConnectionsPerAddress = 3;
        c.webLimits.maxConnections = 5;
    });
    ASSERT_TRUE(p.started);
    WebGate *gate = p.platform->webService()->gate();

    std::list<WebClient> first(3);
    for (WebClient &c : first)
        ASSERT_TRUE(c.connectFrom("127.0.0.1", p.webPort()));
    ASSERT_TRUE(waitUntil([&] { return gate->connectionCount() == 3; }));
    WebClient fourth;
    ASSERT_TRUE(fourth.socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    fourth.start(p.webPort());
    EXPECT_EQ(fourth.reply(), 503);
    EXPECT_TRUE(fourth.waitClosed());

    std::list<WebClient> second(2);
    for (WebClient &c : second)
        ASSERT_TRUE(c.connectFrom("127.0.0.2", p.webPort()));
    ASSERT_TRUE(waitUntil([&] { return gate->connectionCount() == 5; }));
    // Full. 127.0.0.2 holds two, 127.0.0.1 three: not two more, so another of 127.0.0.2 is turned away.
    WebClient more;
    ASSERT_TRUE(more.socket.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    more.start(p.webPort());
    EXPECT_EQ(more.reply(), 503);
    // A third address holds none: 127.0.0.1's longest idle connection makes room for it.
    WebClient third;
    ASSERT_TRUE(third.connectFrom("127.0.0.3", p.webPort()));
    EXPECT_EQ(third.get("/help"), 200);
    EXPECT_TRUE(first.front().waitClosed()) << "the longest idle connection of the heaviest address";
    ASSERT_TRUE(waitUntil([&] { return gate->connectionCount() == 5; }));

    for (WebClient &c : second)
        EXPECT_EQ(c.get("/help"), 200);
    first.pop_front();
    first.pop_front();
    ASSERT_TRUE(waitUntil([&] { return gate->connectionCount() == 4; }));
    WebClient again;
    ASSERT_TRUE(again.connectFrom("127.0.0.1", p.webPort()));
    EXPECT_EQ(again.get("/help"), 200);
}

TEST(WebLimits, AnnouncedBodySize)
{
    const struct
    {
        QByteArray head;
        qint64 size;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: x", -1},
        {"POST / HTTP/1.1\r\ncontent-LENGTH:  42 ", 42},
        {"POST / HTTP/1.1\r\nContent-Length: 7\r\nContent-Length: 7", 7},
        {"POST / HTTP/1.1\r\nContent-Length: 7\r\nContent-Length: 8", -2},
        {"POST / HTTP/1.1\r\nContent-Length: -1", -2},
        {"POST / HTTP/1.1\r\nContent-Length: 0x10", -2},
        {"POST / HTTP/1.1\r\nContent-Length:", -2},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked", -1},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3", -2},
        {"POST / HTTP/1.1\r\nContent-Length: 999999999999999999999", std::numeric_limits<qint64>::max()},
        {"POST /Content-Length:5 HTTP/1.1", -1}, // the request line is not a header
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebGate::announcedBodySize(c.head), c.size) << c.head.constData();
}

// The caps of the three services together stay within the descriptors the process may open.
TEST(ConnectionCaps, FitTheOpenFileLimit)
{
    for (const qint64 files : {65536LL, 4096LL, 1024LL, 200LL}) {
        SCOPED_TRACE(files);
        PlatformConfig c;
        const int before = c.maxConnections + c.webLimits.maxConnections + c.roomMaxConnections;
        const QString line = c.fitToFileLimit(files);
        const int after = c.maxConnections + c.webLimits.maxConnections + c.roomMaxConnections;
        const qint64 budget = std::max<qint64>(files - PlatformConfig::ReservedFiles, 48);
        if (before <= budget) {
            EXPECT_TRUE(line.isEmpty());
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_FALSE(line.isEmpty());
        EXPECT_LE(after, budget);
        for (int cap : {c.maxConnections, c.webLimits.maxConnections, c.roomMaxConnections})
            EXPECT_GE(cap, 16);
        EXPECT_LE(c.maxConnectionsPerAddress, c.maxConnections);
        EXPECT_LE(c.webLimits.maxConnectionsPerAddress, c.webLimits.maxConnections);
        EXPECT_LE(c.roomMaxConnectionsPerAddress, c.roomMaxConnections);
    }
}

// A connection holds a slot only to use it: after its handshake its first complete request must come soon,
// or it is closed; one that asked stays.
TEST(ConnectionShare, ASilentConnectionIsClosedSoonAfterItsHandshake)
{
    RunningPlatform p([](PlatformConfig &c) { c.tlsFirstRequestSeconds = 1; });
    ASSERT_TRUE(p.started);
    struct Case
    {
        const char *service;
        quint16 port;
        QByteArray request;
    };
    const Case cases[] = {
        {"login", p.loginPort(), loginpkt::EncodeFrame(loginpkt::BuildVersionRequest({0, 1, 0}))},
        {"web", p.webPort(), "GET /mini/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
    };
    for (const Case &c : cases) {
        RawClient silent, asking;
        ASSERT_TRUE(silent.connectTo(c.port)) << c.service;
        ASSERT_TRUE(asking.connectTo(c.port)) << c.service;
        asking.send(c.request);
        EXPECT_TRUE(silent.waitClosed(4000)) << c.service;
        EXPECT_TRUE(waitUntil([&] {
            asking.received += asking.socket.readAll();
            return !asking.received.isEmpty();
        })) << c.service;
        EXPECT_EQ(asking.socket.state(), QAbstractSocket::ConnectedState) << c.service;
    }
}

// Two addresses that hold every slot of a service do not keep a third out: the newcomer takes the place of
// the longest idle connection of the heaviest address. To keep a newcomer out, every slot must be held by
// an address of its own.
TEST(ConnectionShare, AFullServiceMakesRoomForALightAddress)
{
    RunningPlatform p([](PlatformConfig &c) {
        c.maxConnections = c.webLimits.maxConnections = c.roomMaxConnections = 6;
        c.maxConnectionsPerAddress = c.webLimits.maxConnectionsPerAddress = c.roomMaxConnectionsPerAddress = 3;
    });
    ASSERT_TRUE(p.started);
    struct Case
    {
        const char *service;
        quint16 port;
        QByteArray request; // empty: the service is not asked anything
    };
    const Case cases[] = {
        {"login", p.loginPort(), loginpkt::EncodeFrame(loginpkt::BuildVersionRequest({0, 1, 0}))},
        {"web", p.webPort(), "GET /mini/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
        {"room", p.platform->roomService()->port(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.service);
        std::list<RawClient> heavy;
        for (const char *from : {"127.0.0.2", "127.0.0.3"})
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(heavy.emplace_back().connectFrom(from, c.port));
        // Four light addresses come in one after the other, each served.
        std::list<RawClient> light;
        for (const char *from : {"127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"}) {
            RawClient &n = light.emplace_back();
            ASSERT_TRUE(n.connectFrom(from, c.port)) << from;
            if (!c.request.isEmpty()) {
                n.send(c.request);
                EXPECT_TRUE(waitUntil([&] {
                    n.received += n.socket.readAll();
                    return !n.received.isEmpty();
                })) << from;
                EXPECT_FALSE(n.received.startsWith("HTTP/1.1 503")) << from;
            }
            EXPECT_FALSE(n.waitClosed(300)) << from;
        }
        int closed = 0;
        for (RawClient &h : heavy)
            closed += h.waitClosed(100);
        EXPECT_EQ(closed, 4) << "each newcomer took one heavy connection's place";
        // Now every address holds one: the next one is turned away, and nobody loses his place for it.
        RawClient late;
        late.connectFrom("127.0.0.8", c.port);
        if (!c.request.isEmpty())
            late.send(c.request);
        EXPECT_TRUE(late.waitClosed());
        for (RawClient &n : light)
            EXPECT_EQ(n.socket.state(), QAbstractSocket::ConnectedState);
    }
}

// Registration is limited per address; the ceiling over all addresses is more than one address may use, so
// that one address cannot keep everybody else from registering.
TEST(WebLimits, OneAddressCannotUseUpRegistration)
{
    RunningPlatform p([](PlatformConfig &c) {
        c.registrationsPerMinute = 4;
        c.registrationsPerAddress = 2;
    });
    ASSERT_TRUE(p.started);
    const auto registerFrom = [&](const char *from) {
        WebClient w;
        return w.connectFrom(from, p.webPort()) ? w.get("/mini/register?kind=2&promo=0") : -1;
    };
    const struct
    {
        const char *from;
        int status;
    } cases[] = {
        {"127.0.0.2", 200}, {"127.0.0.2", 200}, {"127.0.0.2", 429}, // its own limit
        {"127.0.0.3", 200}, {"127.0.0.3", 200},                     // another address is not held back
        {"127.0.0.4", 429},                                         // the ceiling over all of them
    };
    const int before = p.platform->store().accountCount();
    for (const auto &c : cases)
        EXPECT_EQ(registerFrom(c.from), c.status) << c.from;
    EXPECT_EQ(p.platform->store().accountCount(), before + 4);
}

// A request that asks for the connection to close gets its answer and then the close, also when the answer
// comes after a password check; one that does not ask keeps the connection.
TEST(WebLimits, ConnectionCloseIsHonoured)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    const QByteArray hall = "/mini/hall?uid=10001&key=" + loginpkt::PasswordDigest(QStringLiteral("demo10001")).toLatin1();
    const struct
    {
        QByteArray path;
        QByteArray headers;
        bool closes;
    } cases[] = {
        {"/mini/", "Connection: close\r\n", true},
        {"/mini/", "connection: keep-alive, CLOSE\r\n", true},
        {"/mini/", "", false},
        {"/mini/", "Connection: keep-alive\r\n", false},
        {hall, "Connection: close\r\n", true},
    };
    for (const auto &c : cases) {
        WebClient w;
        ASSERT_TRUE(w.connectTo(p.webPort()));
        EXPECT_EQ(w.get(c.path, c.headers), 200) << c.path.constData() << " " << c.headers.constData();
        EXPECT_EQ(w.waitClosed(c.closes ? 3000 : 1000), c.closes) << c.path.constData() << " " << c.headers.constData();
    }
}

// The admission rule every service shares, without sockets: each row is the open connections (address,
// idle since or busy), the limits and the newcomer's address, and what the gate decides.
TEST(ConnectionShare, AdmissionTable)
{
    struct Open
    {
        const char *peer;
        std::optional<qint64> idleSince;
    };
    struct Row
    {
        const char *what;
        std::vector<Open> open;
        AdmissionLimits limits;
        const char *newcomer;
        Admission verdict;
        int evicted; // index into open, or -1
    };
    const std::optional<qint64> busy;
    const std::vector<Row> rows = {
        {"room left", {{"10.0.0.1", 5}}, {3, 2}, "10.0.0.2", Admission::Admit, -1},
        {"its address at the cap", {{"10.0.0.1", 5}, {"10.0.0.1", 6}}, {9, 2}, "10.0.0.1", Admission::AddressFull, -1},
        {"one below the cap", {{"10.0.0.1", 5}}, {9, 2}, "10.0.0.1", Admission::Admit, -1},
        {"full: the heaviest address gives up its longest idle",
         {{"10.0.0.1", 7}, {"10.0.0.1", 3}, {"10.0.0.1", 9}, {"10.0.0.3", 1}}, {4, 9}, "10.0.0.2", Admission::Evict, 1},
        {"full: an address only one heavier keeps its connections",
         {{"10.0.0.1", 1}, {"10.0.0.2", 2}}, {2, 9}, "10.0.0.2", Admission::ServiceFull, -1},
        {"full: busy connections are never closed",
         {{"10.0.0.1", busy}, {"10.0.0.1", busy}, {"10.0.0.1", busy}}, {3, 9}, "10.0.0.2", Admission::ServiceFull, -1},
        {"full: the cap of the address counts before the total",
         {{"10.0.0.1", 1}, {"10.0.0.1", 2}}, {2, 2}, "10.0.0.1", Admission::AddressFull, -1},
        {"an IPv4 address on a dual-stack socket counts as itself",
         {{"::ffff:10.0.0.1", 5}}, {9, 1}, "10.0.0.1", Admission::AddressFull, -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<int> open;
        AddressCounts counts;
        for (int i = 0; i < int(row.open.size()); ++i) {
            open.push_back(i);
            counts.add(QHostAddress(QString::fromLatin1(row.open[size_t(i)].peer)));
        }
        const auto decision = AdmitConnection(open, counts, QHostAddress(QString::fromLatin1(row.newcomer)), row.limits,
                                              [&](int i) {
                                                  const Open &o = row.open[size_t(i)];
                                                  return ConnectionSlot{QHostAddress(QString::fromLatin1(o.peer)), o.idleSince};
                                              });
        EXPECT_EQ(decision.verdict, row.verdict);
        EXPECT_EQ(decision.evicted.value_or(-1), row.evicted);
        EXPECT_EQ(decision.refused(), row.verdict == Admission::AddressFull || row.verdict == Admission::ServiceFull);
    }
}
