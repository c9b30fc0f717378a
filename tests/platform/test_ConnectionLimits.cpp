// Limits of the platform's services against one client that hogs them: connections per address, and
// connections kept open by frames the service ignores.
#include "PlatformTestSupport.h"
#include "RoomService.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <list>

using namespace platformtest;

namespace {

// A raw TCP client: what it sends goes out as given, what it gets is collected.
struct RawClient
{
    QTcpSocket socket;
    QByteArray received;

    bool connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
        return waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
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
    extra.socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), p.loginPort());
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
    extra.socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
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
