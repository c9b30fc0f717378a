// Room links of a second start reach the running client over the user's local socket.
#include "LinkChannel.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs a blocking sender on a thread of its own while the test's thread serves the channel.
bool sendWhileServing(const QString &link, const QString &name)
{
    // result starts at -1, meaning "still running"; the thread stores 1 or 0, so the wait below
    // ends as soon as Send returns, whatever it returned.
    std::atomic<int> result{-1};
    std::thread sender([&] { result = TLinkChannel::Send(link, name, 3000) ? 1 : 0; });
    // The 5000 ms limit is longer than the 3000 ms timeout given to Send, so a sender that gets no
    // answer has given up before the wait ends and join returns promptly.
    testsupport::waitUntil([&] { return result.load() >= 0; }, 5000);
    sender.join();
    return result.load() == 1;
}

} // namespace

TEST(LinkChannel, ALinkOfASecondStartReachesTheListeningClient)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.path() + "/links.sock";
    TLinkChannel channel(name);
    QStringList received;
    channel.OnLink = [&](const QString &link) { received << link; };
    ASSERT_TRUE(channel.Listen());

    EXPECT_TRUE(sendWhileServing(QStringLiteral("room:1001,0,7410,0"), name));
    EXPECT_TRUE(sendWhileServing(QStringLiteral("room:1002,\"欢乐\",7410,1"), name));
    // OnLink appends to received, so this wait ends once both links have been handed over; the
    // list comparison then checks their order and that their text is unchanged, including the
    // quotes and the non-ASCII characters.
    testsupport::waitUntil([&] { return received.size() == 2; }, 2000);
    EXPECT_EQ(received, (QStringList{"room:1001,0,7410,0", "room:1002,\"欢乐\",7410,1"}));

    // Only one client listens; the socket is its owner's alone.
    TLinkChannel second(name);
    // A second channel on a name that is already being served fails to listen.
    EXPECT_FALSE(second.Listen());
    // Group and other read/write bits are masked out and compared with no permissions at all, so
    // neither group nor others may read or write the socket file.
    EXPECT_EQ(QFileInfo(name).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup
                                               | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
}

TEST(LinkChannel, NobodyListeningOrAnUnfitLinkIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.path() + "/links.sock";
    // With nothing listening, Send fails within its 500 ms limit instead of blocking.
    EXPECT_FALSE(TLinkChannel::Send(QStringLiteral("room:1001,0,7410,0"), name, 500));

    TLinkChannel channel(name);
    int received = 0;
    channel.OnLink = [&](const QString &) { ++received; };
    ASSERT_TRUE(channel.Listen());
    // An empty link, a link of MaxLinkBytes + 1 characters, and a link holding a line break are
    // each refused; received stays 0 through all three, as checked further down.
    EXPECT_FALSE(sendWhileServing(QString(), name));
    EXPECT_FALSE(sendWhileServing(QString(TLinkChannel::MaxLinkBytes + 1, QLatin1Char('a')), name));
    EXPECT_FALSE(sendWhileServing(QStringLiteral("room:1\nroom:2"), name));

    // A sender that never ends its line is cut off after the limit; the channel goes on serving.
    std::atomic<bool> closed{false};
    std::thread flooder([&] {
        QLocalSocket s;
        s.connectToServer(name);
        if (!s.waitForConnected(2000))
            return;
        s.write(QByteArray(TLinkChannel::MaxLinkBytes + 100, 'x'));
        s.waitForBytesWritten(2000);
        // closed is true only if no reply arrives within 3000 ms and the socket has left the
        // connected state, that is, the channel hung up on this sender.
        closed = !s.waitForReadyRead(3000) && s.state() != QLocalSocket::ConnectedState;
    });
    testsupport::waitUntil([&] { return closed.load(); }, 5000);
    flooder.join();
    EXPECT_TRUE(closed.load());
    EXPECT_EQ(received, 0);
    // A good link after the flood still arrives, which shows that the cut-off sender did not stop
    // the channel.
    EXPECT_TRUE(sendWhileServing(QStringLiteral("room:1003,0,7410,0"), name));
    testsupport::waitUntil([&] { return received == 1; }, 2000);
    EXPECT_EQ(received, 1);
}

TEST(LinkChannel, ASocketLeftByAnEndedClientIsTakenOver)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.path() + "/links.sock";
    // A bound socket file whose process is gone: nobody accepts on it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(name));

    TLinkChannel channel(name);
    QString received;
    channel.OnLink = [&](const QString &link) { received = link; };
    // Listen has to succeed even though the socket file already exists, so it takes over a file
    // that nobody serves.
    ASSERT_TRUE(channel.Listen());
    EXPECT_TRUE(sendWhileServing(QStringLiteral("room:1001,0,7410,0"), name));
    testsupport::waitUntil([&] { return !received.isEmpty(); }, 2000);
    EXPECT_EQ(received, QStringLiteral("room:1001,0,7410,0"));
}

TEST(LinkChannel, TheLinkAmongTheArguments)
{
    const struct
    {
        QStringList arguments;
        const char *link;
    } cases[] = {
        {{"ChatRoom"}, ""},
        {{"ChatRoom", "room:1001,0,7410,0"}, "room:1001,0,7410,0"},
        {{"ChatRoom", "-style", "fusion", "ROOM:1002,0,7410"}, "ROOM:1002,0,7410"},
        {{"ChatRoom", "http://example.com/room:1"}, ""},
        {{"room:9,0,1,0"}, ""}, // the program's own name is not an argument
    };
    // An empty expected link means none is found. The cases show that the prefix is matched
    // without regard to case, that options such as -style fusion are skipped, that "room:" inside
    // another address does not count, and that the first entry is never looked at.
    for (const auto &c : cases)
        EXPECT_EQ(LinkArgument(c.arguments), QString::fromUtf8(c.link)) << qPrintable(c.arguments.join(' '));
}
