#include "CommonServices.h"
#include "IniFile.h"
#include "LoginPackets.h"
#include "SignInExchange.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Records what the exchange asks of the hall socket; the test plays the server through the sink.
struct FakeSocket : IClientSocket
{
    // Null until the exchange calls SetSink; the tests dereference it only after build() and
    // StartLogin.
    IClientSocketSink *sink = nullptr;
    QStringList connects;
    QList<QByteArray> sent;
    int closes = 0;
    void SetSink(IClientSocketSink *s) override { sink = s; }
    // Records "address:port" and returns 0. The outcome reaches the exchange only when the test
    // calls OnConnect itself.
    int32_t Connect(const char *address, uint16_t port) override
    {
        connects.append(QString::fromLatin1(address) + ":" + QString::number(port));
        return 0;
    }
    // Records each packet whole and reports every byte as sent, so the exchange never sees a
    // partial send.
    int32_t Send(const char *data, int32_t length) override
    {
        sent.append(QByteArray(data, length));
        return length;
    }
    void Close(int32_t) override { ++closes; }
    void SetConnectTimeout(int32_t) override {}
    void Release() override {}
};

quint32 fakeResolve(const QString &host)
{
    // Dotted texts resolve to themselves; names of the table below resolve; everything else does not.
    static const QMap<QString, QString> names{{"login-a", "127.0.0.11"}, {"login-b", "127.0.0.12"}};
    const QString dotted = names.value(host, host);
    const QStringList parts = dotted.split('.');
    if (parts.size() != 4)
        return 0;
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(parts[i].toUInt()) << (8 * i); // network byte order in memory on a little-endian host
    return v;
}

class SignInTest : public ::testing::Test
{
protected:
    // Writes the count, the shared port and Server1..ServerN, numbered from 1, into section
    // "server".
    void writeServers(const QStringList &servers, int port = 7400)
    {
        IniFile ini(dir.filePath("loginsl.dat"));
        ini.writeInteger("server", "ServerCount", int(servers.size()));
        ini.writeInteger("server", "ServerPort", port);
        for (int i = 0; i < servers.size(); ++i)
            ini.writeString("server", QString("Server%1").arg(i + 1), servers[i]);
    }
    // ReloadServers reads the file here, so writeServers must come first in each test.
    void build()
    {
        ex.SetLoginServersFile(dir.filePath("loginsl.dat"));
        ex.SetResolver(fakeResolve);
        ex.SetClientVersion(loginpkt::PackVersion(4, 0, 0, 4));
        ex.SetSocket(&sock);
        ex.ReloadServers();
        // Reads the member on each call, so a test may change `account` after wiring.
        ex.AccountText = [this] { return account; };
        ex.PasswordText = [] { return QStringLiteral("pw"); };
        ex.MacAddress = [] { return QStringLiteral("00-11-22-33-44-55"); };
        ex.OnLoginFailed = [this](const QString &m) { failures.append(m); };
        ex.OnUpdateRequired = [this] { ++updates; };
        ex.OnAccepted = [this](const loginpkt::LoginReply &r, const QList<loginpkt::RoomServer> &s) {
            accepted.append(r);
            rooms = s;
        };
    }
    // Feeds a complete version reply with session value 77 and the given required version in one
    // OnData call.
    void versionReply(quint32 required)
    {
        loginpkt::VersionReply r;
        r.sessionValue = 77;
        r.requiredVersion = required;
        const QByteArray p = loginpkt::BuildVersionReply(r);
        sock.sink->OnData(p.constData(), int32_t(p.size()), &sock);
    }

    QTemporaryDir dir;
    FakeSocket sock;
    TSignInExchange ex;
    QString account = QStringLiteral("12345");
    QStringList failures;
    int updates = 0;
    QList<loginpkt::LoginReply> accepted;
    QList<loginpkt::RoomServer> rooms;
};

} // namespace

TEST_F(SignInTest, NoServersFailsWithoutConnecting)
{
    writeServers({});
    build();
    ex.StartLogin();
    EXPECT_TRUE(sock.connects.isEmpty());
    EXPECT_EQ(failures, QStringList{TSignInExchange::NoServerText()});

    // Names that do not resolve are left out as well.
    failures.clear();
    // Both entries resolve to 0, so the list is again empty and no connect is tried.
    writeServers({"no-such-host", ""});
    ex.StartLogin();
    EXPECT_TRUE(sock.connects.isEmpty());
    EXPECT_EQ(failures, QStringList{TSignInExchange::NoServerText()});
}

TEST_F(SignInTest, FailsOverInFileOrderAndSendsTheVersionRequestForTheConnectedServer)
{
    writeServers({"login-a", "bogus", "login-b"}, 7411);
    build();
    // Only resolved servers are kept, in file order and as dotted text; "bogus" is dropped.
    EXPECT_EQ(ex.LoginServers(), (QStringList{"127.0.0.11", "127.0.0.12"}));
    ex.StartLogin();
    // Only one connect is made; the next server is tried only after this one fails.
    ASSERT_EQ(sock.connects, QStringList{"127.0.0.11:7411"});
    sock.sink->OnConnect(IClientSocket::ConnectFailed, 0, &sock);
    ASSERT_EQ(sock.connects.last(), QStringLiteral("127.0.0.12:7411"));
    sock.sink->OnConnect(0, 0, &sock);
    ASSERT_EQ(sock.sent.size(), 1);
    const auto req = loginpkt::ParseVersionRequest(sock.sent[0]);
    ASSERT_TRUE(req.has_value());
    // The request names the server actually connected (the second), with the file's port and the
    // account parsed as the number 12345.
    EXPECT_EQ(req->serverAddr, fakeResolve("127.0.0.12"));
    EXPECT_EQ(req->serverPort, 7411);
    EXPECT_EQ(req->account, 12345);

    // The last server failing too ends the attempt with the time-out text.
    sock.sink->OnConnect(IClientSocket::ConnectTimedOut, 0, &sock);
    EXPECT_EQ(failures, QStringList{TSignInExchange::TimeoutText()});
}

TEST_F(SignInTest, MatchingVersionSendsLoginRequestByNumberOrName)
{
    struct Case { QString account; bool byName; quint32 number; QString name; };
    // Digits are sent as a number. Other text is trimmed and sent as a name, as " abc " becomes
    // "abc". "-1" also goes as a name, not as a negative number.
    const Case cases[] = {{"12345", false, 12345, ""}, {" abc ", true, 0, "abc"}, {"-1", true, 0, "-1"}};
    for (const Case &c : cases) {
        sock.sent.clear();
        account = c.account;
        writeServers({"127.0.0.1"});
        build();
        ex.StartLogin();
        sock.sink->OnConnect(0, 0, &sock);
        // A reply requiring exactly the client's version lets the login request follow as the
        // second packet.
        versionReply(loginpkt::PackVersion(4, 0, 0, 4));
        ASSERT_EQ(sock.sent.size(), 2);
        const auto req = loginpkt::ParseLoginRequest(sock.sent[1]);
        ASSERT_TRUE(req.has_value());
        EXPECT_EQ(req->byName, c.byName) << c.account.toStdString();
        EXPECT_EQ(req->number, c.number);
        EXPECT_EQ(req->name, c.name);
        // The password is sent only as its digest.
        EXPECT_EQ(req->digest, loginpkt::PasswordDigest("pw"));
        EXPECT_EQ(req->mac, QStringLiteral("00-11-22-33-44-55"));
    }
    // The session value from the version reply is kept after the exchange.
    EXPECT_EQ(ex.SessionValue(), 77u);
    EXPECT_EQ(updates, 0);
}

TEST_F(SignInTest, OtherVersionAsksForTheUpdateAndSendsNothingMore)
{
    writeServers({"127.0.0.1"});
    build();
    ex.StartLogin();
    sock.sink->OnConnect(0, 0, &sock);
    versionReply(loginpkt::PackVersion(4, 0, 0, 5));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(sock.sent.size(), 1);
}

TEST_F(SignInTest, RepliesRefusedShortOrAccepted)
{
    writeServers({"127.0.0.1"});
    build();
    ex.StartLogin();
    sock.sink->OnConnect(0, 0, &sock);
    versionReply(loginpkt::PackVersion(4, 0, 0, 4));

    loginpkt::LoginReply bad;
    bad.error = QStringLiteral("密码错误");
    QByteArray p = loginpkt::BuildLoginReply(bad);
    // A truncated reply is ignored entirely.
    sock.sink->OnData(p.constData(), 100, &sock);
    EXPECT_TRUE(failures.isEmpty());
    sock.sink->OnData(p.constData(), int32_t(p.size()), &sock);
    // A refused login passes the server's error text unchanged to OnLoginFailed.
    EXPECT_EQ(failures, QStringList{QStringLiteral("密码错误")});

    loginpkt::LoginReply ok;
    ok.userNumber = 10001;
    ok.nickname = QStringLiteral("小明");
    ok.netKind = 1;
    ok.roomServers = {"127.0.0.1,0", "127.0.0.2,1", " ", "127.0.0.3,1"};
    p = loginpkt::BuildLoginReply(ok);
    sock.sink->OnData(p.constData(), int32_t(p.size()), &sock);
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(accepted[0].nickname, QStringLiteral("小明"));
    ASSERT_EQ(rooms.size(), 3);
    EXPECT_EQ(rooms[0].addr, fakeResolve("127.0.0.3"));
    EXPECT_EQ(rooms[1].addr, fakeResolve("127.0.0.2"));
    EXPECT_EQ(rooms[2].addr, fakeResolve("127.0.0.1"));

    // Packets of other commands and runts change nothing.
    const char runt[3] = {1, 2, 3};
    sock.sink->OnData(runt, 3, &sock);
    EXPECT_EQ(accepted.size(), 1);
}

TEST_F(SignInTest, ConnectionLostWhileWaitingUnlocksWithTheTimeoutText)
{
    writeServers({"127.0.0.1"});
    build();
    ex.StartLogin();
    sock.sink->OnConnect(0, 0, &sock);
    // The peer closing before the version reply reports the same text as a connect time-out.
    sock.sink->OnClose(IClientSocket::ClosedByPeer, &sock);
    EXPECT_EQ(failures, QStringList{TSignInExchange::TimeoutText()});
}

TEST(AccountClaim, OneClaimPerAccountUntilReleased)
{
    QTemporaryDir dir;
    // Both claims use the same directory, so they see each other's locks.
    TAccountClaim first(dir.path()), second(dir.path());
    EXPECT_TRUE(first.Claim("http://127.0.0.1:7480/", "10001"));
    // The same url and account cannot be claimed twice while the first claim holds; another
    // account is unaffected.
    EXPECT_FALSE(second.Claim("http://127.0.0.1:7480/", "10001"));
    EXPECT_TRUE(second.Claim("http://127.0.0.1:7480/", "10002"));
    first.Release();
    // After Release, a new claim on the same account succeeds.
    TAccountClaim third(dir.path());
    EXPECT_TRUE(third.Claim("http://127.0.0.1:7480/", "10001"));
    // The lock name never carries the account's characters into the path.
    EXPECT_FALSE(TAccountClaim::LockName("x", "../../etc").contains('/'));
}

TEST(ClientVersion, PacksFourNumbersOrGivesZero)
{
    EXPECT_EQ(ClientVersionNumber("4.0.0.4"), 67108868u);
    EXPECT_EQ(ClientVersionNumber("4.0.0"), 0u);

    // The version comes from the program's version resource; a missing resource gives 0.
    QTemporaryDir dir;
    // The trailing slash is part of the directory text, and the empty text afterwards undoes the
    // setting for later tests.
    SetProgramDir(dir.path() + "/");
    EXPECT_EQ(ClientVersionNumber(ClientVersionText()), 0u);
    // The version is read from key FileVersion in section StringFileInfo of ChatRoom.version in
    // the program directory.
    IniFile(dir.filePath("ChatRoom.version")).writeString("StringFileInfo", "FileVersion", "4.0.0.4");
    EXPECT_EQ(ClientVersionNumber(ClientVersionText()), 67108868u);
    SetProgramDir(QString());
}
