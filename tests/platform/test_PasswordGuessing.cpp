// Password checks through the platform's real services over loopback: the services' thread keeps serving
// while checks run, guessing from one address is refused unchecked whichever service it goes through, and
// the account's owner still gets in from another address.
#include "PlatformTestSupport.h"
#include "RoomProtocol.h"
#include "RoomService.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <list>

using namespace platformtest;

namespace {

const QString TooManyFailures1s = QStringLiteral("密码错误次数过多，请1秒后再试！");

QHostAddress local(int n)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(n));
}

// A TLS client from a given local address: what it sends goes out as given, what it gets is collected.
struct RawClient
{
    QSslSocket socket;
    QByteArray received;

    bool connectTo(quint16 port, const QHostAddress &from)
    {
        if (!socket.bind(from))
            return false;
        connectSecurely(socket, port);
        return waitUntil([&] { return socket.isEncrypted(); });
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    const QByteArray &read()
    {
        received += socket.readAll();
        return received;
    }
};

// A client of the room service that decodes what it is sent.
struct RoomClient : RawClient
{
    roomproto::FrameDecoder decoder;
    QList<roomproto::Frame> frames;

    void enter(qint32 room, qint32 account, const QString &password)
    {
        roomproto::EnterRoom e;
        e.room = room;
        e.account = account;
        e.digest = loginpkt::PasswordDigest(password);
        send(roomproto::Encode(roomproto::req::Enter, e));
    }
    const QList<roomproto::Frame> &poll()
    {
        decoder.feed(socket.readAll());
        roomproto::Frame f;
        while (decoder.next(f) == roomproto::FrameDecoder::Got)
            frames.append(f);
        return frames;
    }
    // The first frame of a command among those received (waiting for it); nothing when none comes.
    std::optional<roomproto::Frame> waitFor(uint32_t command, int ms = 5000)
    {
        std::optional<roomproto::Frame> found;
        waitUntil([&] {
            for (const roomproto::Frame &f : poll())
                if (f.command == command) {
                    found = f;
                    return true;
                }
            return false;
        }, ms);
        return found;
    }
    // The text of the entry's refusal; empty when it entered.
    QString entryOutcome()
    {
        std::optional<roomproto::Frame> f;
        waitUntil([&] {
            for (const roomproto::Frame &x : poll())
                if (x.command == roomproto::evt::Entered || x.command == roomproto::evt::EnterRefused) {
                    f = x;
                    return true;
                }
            return false;
        });
        if (!f)
            return QStringLiteral("<no answer>");
        if (f->command == roomproto::evt::Entered)
            return QString();
        const auto t = roomproto::Decode<roomproto::Text>(f->payload);
        return t ? t->text : QStringLiteral("<malformed refusal>");
    }
};

QString loginError(LoginClient &c, const QString &account, const QString &password)
{
    const auto r = c.request(loginRequest(account, password));
    if (!r)
        return QStringLiteral("<no reply>");
    const auto reply = loginpkt::ParseLoginReply(*r);
    return reply ? reply->error : QStringLiteral("<malformed reply>");
}

QString signInFrom(const RunningPlatform &p, const QHostAddress &from, const QString &account, const QString &password)
{
    LoginClient c;
    if (!c.connectTo(p.loginPort(), from))
        return QStringLiteral("<not connected>");
    return loginError(c, account, password);
}

} // namespace

// While many password checks are under way the services' thread still runs its timers and serves: the
// checks do not run on it.
TEST(PasswordGuessing, ChecksInFlightDoNotHoldTheServiceThread)
{
    constexpr int Checks = 32;
    struct Flood
    {
        const char *what;
        std::function<quint16(const RunningPlatform &)> port;
        std::function<QByteArray(int i)> request;
        // Whether the reply to one request has arrived (in what the client received), and whether it is the
        // refusal of a wrong password.
        std::function<bool(const QByteArray &)> answered;
        std::function<bool(const QByteArray &)> refusedAsWrong;
    };
    const Flood floods[] = {
        {"sign-ins with wrong passwords", [](const RunningPlatform &p) { return p.loginPort(); },
         [](int i) { return loginpkt::EncodeFrame(loginRequest("10001", QStringLiteral("guess%1").arg(i))); },
         [](const QByteArray &in) {
             loginpkt::FrameDecoder d;
             QByteArray packet;
             d.feed(in);
             return d.next(packet) == loginpkt::FrameDecoder::Packet;
         },
         [](const QByteArray &in) {
             loginpkt::FrameDecoder d;
             QByteArray packet;
             d.feed(in);
             if (d.next(packet) != loginpkt::FrameDecoder::Packet)
                 return false;
             const auto reply = loginpkt::ParseLoginReply(packet);
             return reply && reply->error == logintext::wrongPassword();
         }},
        {"hall pages with wrong keys", [](const RunningPlatform &p) { return p.webPort(); },
         [](int i) {
             return QStringLiteral("GET /mini/hall?uid=10001&key=%1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                 .arg(loginpkt::PasswordDigest(QStringLiteral("guess%1").arg(i)))
                 .toLatin1();
         },
         [](const QByteArray &in) { return in.contains("\r\n\r\n"); },
         [](const QByteArray &in) { return in.startsWith("HTTP/1.1 403"); }},
    };
    for (const Flood &flood : floods) {
        RunningPlatform p([](PlatformConfig &c) {
            c.passwordIterations = 120000; // the real cost of a check
            c.maxConnectionsPerAddress = 64;
            c.addressFreeFailures = 1000;  // every guess is checked
            c.accountFreeFailures = 1000;
            c.checkBurst = 1000;
        });
        ASSERT_TRUE(p.started) << p.startError.toStdString();
        std::list<RawClient> clients(Checks);
        int i = 0;
        for (RawClient &c : clients)
            ASSERT_TRUE(c.connectTo(flood.port(p), local(1 + i++ % 4))) << flood.what;
        const auto answeredCount = [&] {
            int n = 0;
            for (RawClient &c : clients)
                n += flood.answered(c.read()) ? 1 : 0;
            return n;
        };

        i = 0;
        for (RawClient &c : clients)
            c.send(flood.request(i++));
        QElapsedTimer t;
        t.start();
        qint64 firedAt = -1;
        int answeredWhenFired = -1;
        QTimer::singleShot(10, [&] {
            firedAt = t.elapsed();
            answeredWhenFired = answeredCount();
        });
        ASSERT_TRUE(waitUntil([&] { return firedAt >= 0; }, 30000)) << flood.what;
        // 32 checks of about 27 ms each hold a thread for most of a second (431-567 ms measured with the
        // checks on the service thread); the bound leaves room for a loaded machine and sanitizer builds.
        EXPECT_LT(firedAt, 10 + 250) << flood.what;
        EXPECT_LT(answeredWhenFired, Checks) << flood.what << ": the checks were done before the timer ran";

        ASSERT_TRUE(waitUntil([&] { return answeredCount() == Checks; }, 30000))
            << flood.what << ": " << answeredCount() << " answered";
        for (RawClient &c : clients)
            EXPECT_TRUE(flood.refusedAsWrong(c.read())) << flood.what << ": " << c.received.left(200).toStdString();
        EXPECT_EQ(p.platform->passwordChecker()->stretched(), Checks) << flood.what;
    }
}

// Wrong passwords from one address, reconnecting whenever the service ends the connection: after the free
// failures that address is refused without a check, while the owner signs in from another address.
TEST(PasswordGuessing, GuessesFromOneAddressAreRefusedUncheckedOverReconnects)
{
    RunningPlatform p; // 10 free failures per address, 5 per connection
    ASSERT_TRUE(p.started) << p.startError.toStdString();
    PasswordChecker &checker = *p.platform->passwordChecker();
    const qint64 before = checker.stretched();

    QStringList errors;
    int connections = 0;
    while (errors.size() < 14 && connections < 10) {
        LoginClient c;
        ASSERT_TRUE(c.connectTo(p.loginPort(), local(1)));
        ++connections;
        while (errors.size() < 14 && c.isConnected()) {
            const auto r = c.request(loginRequest("10001", QStringLiteral("guess%1").arg(errors.size())));
            if (!r)
                break;
            errors << loginpkt::ParseLoginReply(*r)->error;
        }
    }
    ASSERT_EQ(errors.size(), 14);
    EXPECT_EQ(connections, 3); // the service ends a connection after 5 failed sign-ins
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(errors.at(k), logintext::wrongPassword()) << k;
    for (int k = 10; k < 14; ++k)
        EXPECT_EQ(errors.at(k), TooManyFailures1s) << k;
    EXPECT_EQ(checker.stretched() - before, 10) << "refused attempts were checked";

    // The right password from the same address waits too; from another address it signs in at once.
    EXPECT_EQ(signInFrom(p, local(1), "10001", "demo10001"), TooManyFailures1s);
    EXPECT_EQ(signInFrom(p, local(2), "10001", "demo10001"), QString());
    EXPECT_EQ(checker.stretched() - before, 11);

    // After the wait the address is checked again; signing in forgets its failures on the account.
    QThread::msleep(1100);
    EXPECT_EQ(signInFrom(p, local(1), "10001", "demo10001"), QString());
    EXPECT_EQ(signInFrom(p, local(1), "10001", "guess-again"), logintext::wrongPassword());
    EXPECT_EQ(signInFrom(p, local(1), "10001", "guess-again2"), logintext::wrongPassword());
}

// One attempt with the right password at each service that checks one, from one address: the hall page,
// sign-in, bank and room entry. Connected first, then sent at once, so that the attempts are timely.
struct Attempts
{
    RawClient web;
    LoginClient signIn, bank;
    RoomClient room;

    bool connect(const RunningPlatform &p, const QHostAddress &from)
    {
        return web.connectTo(p.webPort(), from) && signIn.connectTo(p.loginPort(), from)
               && bank.connectTo(p.loginPort(), from) && room.connectTo(p.platform->roomService()->port(), from);
    }
    void send(quint32 account, const QString &password)
    {
        const QString digest = loginpkt::PasswordDigest(password);
        web.send(QStringLiteral("GET /mini/hall?uid=%1&key=%2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                     .arg(QString::number(account), digest)
                     .toLatin1());
        signIn.send(loginRequest(QString::number(account), password));
        bank.send(loginpkt::BuildBankRequest({account, digest, loginpkt::BankQuery, 0}));
        room.enter(1003, qint32(account), password);
    }
    // Per service: empty when let in, otherwise the refusal (or what went wrong).
    QStringList outcomes()
    {
        QStringList out;
        if (!waitUntil([&] { return web.read().contains("</html>"); }))
            out << QStringLiteral("page: <no answer>");
        else if (web.received.startsWith("HTTP/1.1 200"))
            out << QString();
        else
            out << (QString::fromUtf8(web.received).contains(TooManyFailures1s) ? TooManyFailures1s
                                                                               : QString::fromUtf8(web.received.left(12)));
        const auto s = signIn.reply();
        out << (s ? loginpkt::ParseLoginReply(*s)->error : QStringLiteral("sign-in: <no reply>"));
        const auto b = bank.reply();
        out << (b ? loginpkt::ParseBankReply(*b)->error : QStringLiteral("bank: <no reply>"));
        out << room.entryOutcome();
        return out;
    }
};

// The sign-in of the hall's pages, the login service (sign-in and bank) and room entry count failures
// together: guesses through one are refused in all of them, and only from the guessing address.
TEST(PasswordGuessing, EveryServiceGoesThroughTheSameGuard)
{
    RunningPlatform p([](PlatformConfig &c) { c.addressFreeFailures = 4; });
    ASSERT_TRUE(p.started) << p.startError.toStdString();
    Attempts guesser, owner;
    ASSERT_TRUE(guesser.connect(p, local(1)));
    ASSERT_TRUE(owner.connect(p, local(3)));
    for (int k = 0; k < 4; ++k) {
        const auto r = http(p.webPort(), "/mini/hall?uid=10004&key=" + loginpkt::PasswordDigest(QStringLiteral("w%1").arg(k)));
        ASSERT_EQ(r.status, 403) << k;
    }
    guesser.send(10004, "demo10004");
    owner.send(10004, "demo10004");
    EXPECT_EQ(guesser.outcomes(), QStringList(4, TooManyFailures1s));
    EXPECT_EQ(owner.outcomes(), QStringList(4, QString()));
}

// A member's password change: the old password must be given (a wrong one is refused, in order with what
// he sent after it), and the digest proven before the change no longer enters.
TEST(PasswordGuessing, PasswordChangeIsCheckedAndEndsTheOldDigest)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started) << p.startError.toStdString();
    const quint16 port = p.platform->roomService()->port();
    RoomClient member;
    ASSERT_TRUE(member.connectTo(port, local(1)));
    member.enter(1003, 10001, "demo10001");
    ASSERT_EQ(member.entryOutcome(), QString());

    const auto systemLines = [&] {
        QStringList out;
        for (const roomproto::Frame &f : member.poll())
            if (f.command == roomproto::evt::SystemText)
                if (const auto t = roomproto::Decode<roomproto::SystemText>(f.payload))
                    out << t->text;
        return out;
    };
    const auto modify = [&](const QString &oldPassword, const QString &newPassword) {
        roomproto::ModifyMyInfo m;
        m.oldDigest = loginpkt::PasswordDigest(oldPassword);
        m.nickname = QStringLiteral("新名字");
        m.newDigest = newPassword.isEmpty() ? QString() : loginpkt::PasswordDigest(newPassword);
        m.face = 3;
        return roomproto::Encode(roomproto::req::ModifyInfo, m);
    };

    // A wrong old password and a ping in one write: the refusal comes first.
    member.send(modify("not-it", QString()) + roomproto::Encode(roomproto::req::Ping, roomproto::Empty{}));
    ASSERT_TRUE(member.waitFor(roomproto::evt::Pong));
    int refusalAt = -1, pongAt = -1;
    for (int k = 0; k < member.frames.size(); ++k) {
        const roomproto::Frame &f = member.frames.at(k);
        if (f.command == roomproto::evt::Pong && pongAt < 0)
            pongAt = k;
        if (f.command == roomproto::evt::SystemText && refusalAt < 0)
            if (const auto t = roomproto::Decode<roomproto::SystemText>(f.payload); t && t->text == roomtext::oldPasswordWrong())
                refusalAt = k;
    }
    EXPECT_GE(refusalAt, 0);
    EXPECT_LT(refusalAt, pongAt);

    member.send(modify("demo10001", "fresh-password"));
    ASSERT_TRUE(waitUntil([&] { return systemLines().contains(roomtext::profileSaved()); }));

    RoomClient old, fresh;
    ASSERT_TRUE(old.connectTo(port, local(2)));
    old.enter(1001, 10001, "demo10001");
    EXPECT_EQ(old.entryOutcome(), roomtext::wrongPassword());
    ASSERT_TRUE(fresh.connectTo(port, local(2)));
    fresh.enter(1001, 10001, "fresh-password");
    EXPECT_EQ(fresh.entryOutcome(), QString());
}

// Wrong room passwords from many addresses, each far below its own limit, slow the room as a whole: after
// the room's free failures an address that has not entered with the password lately waits, whatever it
// types, while one that entered with it gets in.
TEST(PasswordGuessing, RoomPasswordsAreGuardedPerRoom)
{
    RunningPlatform p([](PlatformConfig &c) {
        c.accountFreeFailures = 1;
        c.accountMinAddresses = 3;
    });
    ASSERT_TRUE(p.started);
    const auto enterFrom = [&](int n, const QString &roomPassword) {
        RoomClient c;
        if (!c.connectTo(p.platform->roomService()->port(), local(n)))
            return QStringLiteral("<not connected>");
        roomproto::EnterRoom e;
        e.room = 1004;
        e.account = 10001;
        e.digest = loginpkt::PasswordDigest(QStringLiteral("demo10001"));
        e.roomPassword = roomPassword;
        c.send(roomproto::Encode(roomproto::req::Enter, e));
        return c.entryOutcome();
    };
    EXPECT_EQ(enterFrom(2, QStringLiteral("vip1004")), QString());
    for (int n = 10; n < 13; ++n)
        EXPECT_EQ(enterFrom(n, QStringLiteral("guess%1").arg(n)), roomtext::wrongRoomPassword()) << n;
    // Three failures from three addresses, one of them free: the room makes newcomers wait (4 s), even with
    // the right password.
    EXPECT_EQ(enterFrom(20, QStringLiteral("guess20")), roomtext::tooManyFailures());
    EXPECT_EQ(enterFrom(21, QStringLiteral("vip1004")), roomtext::tooManyFailures());
    EXPECT_EQ(enterFrom(2, QStringLiteral("vip1004")), QString());
    // Another room is not slowed.
    RoomClient other;
    ASSERT_TRUE(other.connectTo(p.platform->roomService()->port(), local(22)));
    other.enter(1003, 10001, QStringLiteral("demo10001"));
    EXPECT_EQ(other.entryOutcome(), QString());
}
