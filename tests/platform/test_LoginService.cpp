// The login service in-process, over real loopback connections.
#include "PlatformTestSupport.h"

#include "BytePack.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace platformtest;

TEST(LoginService, VersionCheckThenSignInWithTheUserData)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started) << p.startError.toStdString();
    LoginClient c;
    ASSERT_TRUE(c.connectTo(p.loginPort()));

    // A version request goes out first on a new connection and is answered on that same connection
    // before the login request.
    auto v = c.request(loginpkt::BuildVersionRequest({qToBigEndian<quint32>(0x7F000001), p.loginPort(), 10004}));
    ASSERT_TRUE(v);
    auto version = loginpkt::ParseVersionReply(*v);
    ASSERT_TRUE(version);
    // A fresh installation signs in: the default required version is the client's own.
    EXPECT_EQ(version->requiredVersion,
              loginpkt::PackVersion(QV_VERSION_MAJOR, QV_VERSION_MINOR, QV_VERSION_PATCH, QV_VERSION_TWEAK));

    // Here the account is given by its number and the password is the demo one set up for that
    // account.
    auto r = c.request(loginRequest("10004", "demo10004"));
    ASSERT_TRUE(r);
    auto reply = loginpkt::ParseLoginReply(*r);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->error.isEmpty()) << reply->error.toStdString();
    EXPECT_EQ(reply->userNumber, 10004u);
    EXPECT_EQ(reply->nickname, QStringLiteral("室主小王"));
    EXPECT_EQ(reply->level, 50);
    EXPECT_EQ(reply->rank, 1080);
    EXPECT_EQ(reply->star, 2016);
    EXPECT_EQ(reply->coins, 100000);
    EXPECT_EQ(reply->points, 8000);
    EXPECT_EQ(reply->face, 4);
    // Only the first three room-server entries are compared. The third is expected to be an empty
    // string.
    EXPECT_EQ(reply->roomServers.mid(0, 3), (QStringList{"127.0.0.1,0", "127.0.0.1,1", ""}));

    // The same connection serves another sign-in, by name and without regard to case.
    auto byName = loginpkt::ParseLoginReply(*c.request(loginRequest("HOST", "demo10006")));
    ASSERT_TRUE(byName);
    EXPECT_TRUE(byName->error.isEmpty());
    EXPECT_EQ(byName->userNumber, 10006u);
    EXPECT_EQ(byName->netKind, 1);
}

TEST(LoginService, RefusalsCarryTheServerTexts)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started) << p.startError.toStdString();
    struct Case { const char *account; const char *password; QString error; };
    // Three kinds of wrong password (a bad one, another account's, an empty one) all give the same
    // text. An unknown number and an unknown name both give unknownAccount. The last row must
    // succeed with an empty error.
    const Case cases[] = {
        {"10001", "wrong", logintext::wrongPassword()},
        {"demo", "demo10002", logintext::wrongPassword()}, // another account's password
        {"10001", "", logintext::wrongPassword()},
        {"99999", "demo10001", logintext::unknownAccount()},
        {"nobody", "demo10001", logintext::unknownAccount()},
        {"10001", "demo10001", QString()},
    };
    for (const Case &k : cases) {
        LoginClient c; // a fresh connection each, so that the failure limit does not interfere
        ASSERT_TRUE(c.connectTo(p.loginPort()));
        auto r = c.request(loginRequest(k.account, k.password));
        ASSERT_TRUE(r) << k.account;
        auto reply = loginpkt::ParseLoginReply(*r);
        ASSERT_TRUE(reply) << k.account;
        EXPECT_EQ(reply->error, k.error) << k.account << " / " << k.password;
        // A refusal carries no user data: the nickname is empty and coins are zero.
        if (!k.error.isEmpty()) {
            EXPECT_TRUE(reply->nickname.isEmpty());
            EXPECT_EQ(reply->coins, 0);
        }
    }
}

TEST(LoginService, RequiredVersionComesFromTheConfiguration)
{
    RunningPlatform p([](PlatformConfig &c) {
        c.requiredVersionText = "4.0.0.4";
        c.requiredVersion = *loginpkt::PackVersionText("4.0.0.4");
    });
    ASSERT_TRUE(p.started);
    LoginClient c;
    ASSERT_TRUE(c.connectTo(p.loginPort()));
    auto v = loginpkt::ParseVersionReply(*c.request(loginpkt::BuildVersionRequest({0, 1, 0})));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->requiredVersion, 67108868u);
}

TEST(LoginService, MalformedInputClosesOnlyThatConnection)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);

    // Builds a bare 4-byte little-endian length prefix, so a frame can announce any length, true
    // or not.
    auto header = [](quint32 n) {
        QByteArray h(4, '\0');
        writeLE32(h.data(), n);
        return h;
    };
    QByteArray truncatedLogin = loginRequest("10001", "demo10001").left(100);
    QByteArray wrongFamily = loginpkt::BuildVersionRequest({0, 1, 0});
    // The first four bytes of the packet are overwritten with 0x1234, replacing the family value
    // the builder wrote.
    writeLE32(wrongFamily.data(), 0x1234);
    struct Case { const char *name; QByteArray bytes; };
    const Case cases[] = {
        {"oversized frame", header(0x7FFFFFFF) + QByteArray(16, 'x')},
        {"empty frame", header(0)},
        {"truncated login request", loginpkt::EncodeFrame(truncatedLogin)},
        {"packet shorter than a command", loginpkt::EncodeFrame("abc", 3)},
        {"request without the family", loginpkt::EncodeFrame(wrongFamily)},
    };

    // A slow client that has sent half a frame and a healthy one stay connected throughout.
    LoginClient slow;
    ASSERT_TRUE(slow.connectTo(p.loginPort()));
    const QByteArray slowFrame = loginpkt::EncodeFrame(loginRequest("10002", "demo10002"));
    // Only the first 30 bytes are sent, so this connection holds a partial frame the whole time
    // the bad clients come and go.
    slow.sendRaw(slowFrame.left(30));
    LoginClient healthy;
    ASSERT_TRUE(healthy.connectTo(p.loginPort()));

    for (const Case &k : cases) {
        LoginClient bad;
        ASSERT_TRUE(bad.connectTo(p.loginPort())) << k.name;
        bad.sendRaw(k.bytes);
        // Each bad client must see its connection closed, with no reply arriving within 50 ms.
        EXPECT_TRUE(bad.waitClosed()) << k.name;
        EXPECT_FALSE(bad.reply(50)) << k.name;

        // After each bad client, the healthy connection must still get a full reply, which shows
        // the failure was limited to one connection.
        auto r = healthy.request(loginRequest("10001", "demo10001"));
        ASSERT_TRUE(r) << "healthy client not served after " << k.name;
        EXPECT_TRUE(loginpkt::ParseLoginReply(*r)->error.isEmpty());
    }

    // Unknown commands are ignored, not fatal.
    QByteArray other = loginpkt::BuildVersionRequest({0, 1, 0});
    // Offset 4 is the command field. It is changed to 0x2099 while the family stays valid.
    writeLE32(other.data() + 4, 0x2099);
    healthy.send(other);
    // A reply to the next request proves the unknown command left the connection open and the
    // stream still aligned.
    EXPECT_TRUE(healthy.request(loginpkt::BuildVersionRequest({0, 1, 0})).has_value());

    // The slow client finishes its frame and is served too.
    slow.sendRaw(slowFrame.mid(30));
    auto r = slow.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(loginpkt::ParseLoginReply(*r)->userNumber, 10002u);
}

TEST(LoginService, RepeatedFailuresEndTheConnectionAfterTheLastRefusal)
{
    RunningPlatform p([](PlatformConfig &c) { c.maxFailedLogins = 3; });
    ASSERT_TRUE(p.started);
    LoginClient c;
    ASSERT_TRUE(c.connectTo(p.loginPort()));
    // With the limit at 3, each of the three wrong guesses still receives its refusal. Only after
    // the third is the connection closed.
    for (int i = 1; i <= 3; ++i) {
        auto r = c.request(loginRequest("10001", "guess" + QString::number(i)));
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(loginpkt::ParseLoginReply(*r)->error, logintext::wrongPassword()) << i;
    }
    EXPECT_TRUE(c.waitClosed());
}

TEST(LoginService, IdleConnectionsAreClosed)
{
    RunningPlatform p([](PlatformConfig &c) { c.idleSeconds = 1; });
    ASSERT_TRUE(p.started);
    LoginClient c;
    ASSERT_TRUE(c.connectTo(p.loginPort()));
    // idleSeconds is 1 and the wait allows up to 5000 ms. A count of zero then shows the service
    // also dropped its record of the connection.
    EXPECT_TRUE(c.waitClosed(5000));
    EXPECT_TRUE(waitUntil([&] { return p.platform->loginService()->connectionCount() == 0; }));
}

TEST(LoginService, BankMovesCoinsAfterCheckingThePassword)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    LoginClient c;
    ASSERT_TRUE(c.connectTo(p.loginPort()));
    const QString digest = loginpkt::PasswordDigest("demo10001"); // 1000 carried, 0 banked

    struct Step { quint16 op; quint32 coins; QString digest; QString error; qint32 carried; qint32 banked; };
    // Traced from 1000 carried and 0 banked: depositing 400 gives 600/400. Depositing 601 (more
    // than 600) and withdrawing 401 (more than 400) are refused and change nothing. 0 and
    // 0x80000000 (2^31, above qint32's maximum) are bad amounts, and op 7 is a bad operation.
    // Withdrawing 150 gives 750/250. A wrong digest is refused with 0/0 in the reply.
    const Step steps[] = {
        {loginpkt::BankQuery, 0, digest, QString(), 1000, 0},
        {loginpkt::BankDeposit, 400, digest, QString(), 600, 400},
        {loginpkt::BankDeposit, 601, digest, logintext::bankNotEnoughCarried(), 600, 400},
        {loginpkt::BankWithdraw, 401, digest, logintext::bankNotEnoughBanked(), 600, 400},
        {loginpkt::BankWithdraw, 0, digest, logintext::bankBadAmount(), 600, 400},
        {loginpkt::BankDeposit, 0x80000000u, digest, logintext::bankBadAmount(), 600, 400},
        {7, 1, digest, logintext::bankBadOperation(), 600, 400},
        {loginpkt::BankWithdraw, 150, digest, QString(), 750, 250},
        {loginpkt::BankQuery, 0, loginpkt::PasswordDigest("wrong"), logintext::wrongPassword(), 0, 0},
    };
    for (const Step &s : steps) {
        auto r = c.request(loginpkt::BuildBankRequest({10001, s.digest, s.op, s.coins}));
        ASSERT_TRUE(r);
        auto reply = loginpkt::ParseBankReply(*r);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->error, s.error) << s.op << " " << s.coins;
        EXPECT_EQ(reply->carried, s.carried) << s.op << " " << s.coins;
        EXPECT_EQ(reply->banked, s.banked) << s.op << " " << s.coins;
    }
    // The store agrees with the last accepted move.
    auto a = p.platform->store().findByNumber(10001);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->coins, 750);
    EXPECT_EQ(a->bank, 250);
}
