// Three platform nodes as processes on one PostgreSQL store, with room engines loaded from libClientModule.so
// as members: members of one room who enter through different nodes meet on the node that serves it; gifts
// charged to one account by two nodes at once keep every coin; a node killed with SIGKILL gives its rooms up
// when their leases run out, and its members, entering again along their room servers, meet on another node
// with nothing lost. The leases are shortened (3 s, renewed every 500 ms) to keep the tests short.
#include "PostgresTestServer.h"
#include "RoomTestSupport.h"

#include "RoomSecret.h"
#include "Sqlite.h"
#include "StoreDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>

using namespace roomtest;

namespace {

constexpr int LeaseSeconds = 3;

#define SKIP_WITHOUT_POSTGRESQL()                                                                              \
    if (!pgtest::PostgresServer::shared())                                                                     \
    GTEST_SKIP() << "PostgreSQL side skipped: " << pgtest::PostgresServer::why().toStdString()

// A port free on every one of the addresses (the nodes' room services share it, as the client's room
// servers do: one port, several addresses).
quint16 portFreeOn(const QList<QHostAddress> &addresses)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer first;
        if (!first.listen(addresses.first(), 0))
            return 0;
        const quint16 port = first.serverPort();
        bool free = true;
        std::vector<std::unique_ptr<QTcpServer>> others;
        for (const QHostAddress &a : addresses.mid(1)) {
            others.push_back(std::make_unique<QTcpServer>());
            free = free && others.back()->listen(a, port);
        }
        if (free)
            return port;
    }
    return 0;
}

// One node: quilvane-platform with its own configuration and data folder, its room service on its own
// loopback address.
class Node
{
public:
    Node(const QString &name, const QString &address, quint16 roomPort, const StoreSettings &store)
        : name(name), address(address)
    {
        QFile ini(m_dir.filePath("platform.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return;
        ini.write(QStringLiteral("[Store]\nDriver=postgresql\nHost=%1\nPort=%2\nDatabase=%3\nUser=%4\nPasswordFile=%5\n"
                                 "[Node]\nLeaseSeconds=%6\nRenewMs=500\n"
                                 "[Login]\nPort=0\n[Web]\nPort=0\n"
                                 "[Room]\nAddress=%7\nPort=%8\nCityTitleResetWeekday=0\nNewcomerQuietSeconds=0\nChatIntervalMs=0\n"
                                 "GiftCatalogue=%9/GiftItem/gift.xml\nWorldGiftCatalogue=%9/GiftItem/WorldGift.xml\n"
                                 "LuckyChancePercent=30\nGiftEarnPercent=80\n"
                                 "[RoomServers]\nCount=1\nServer1=%7,0\n"
                                 "[Media]\nEnabled=0\nPort=0\n[Security]\nPasswordIterations=1000\n")
                      .arg(store.host, QString::number(store.port), store.database, store.user, store.passwordFile)
                      .arg(LeaseSeconds)
                      .arg(address, QString::number(roomPort), QStringLiteral(QV_PROGRAM_DIR))
                      .toUtf8());
    }
    ~Node()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString dataDir() const { return m_dir.filePath("data"); }

    // What the nodes of one platform share: the authority and the key of room passwords.
    void shareKeysOf(const Node &first) const
    {
        QDir().mkpath(QFileInfo(platformtls::AuthorityFile(dataDir())).path());
        for (const QString &f : {platformtls::AuthorityFile(first.dataDir()), platformtls::AuthorityKeyFile(first.dataDir()),
                                 QDir(first.dataDir()).filePath(RoomSecret::keyFileName())})
            QFile::copy(f, QDir(dataDir()).filePath(QDir(first.dataDir()).relativeFilePath(f)));
    }

    bool start(QString *error)
    {
        m_process.setStandardOutputFile(m_dir.filePath("out"));
        m_process.setStandardErrorFile(m_dir.filePath("err"));
        m_process.start(QStringLiteral(QV_PROGRAM_DIR "/quilvane-platform"),
                        {"--config", m_dir.filePath("platform.ini"), "--data-dir", dataDir(), "--node-name", name});
        return m_process.waitForStarted(10000) || (*error = m_process.errorString(), false);
    }
    // Waits until the node says where its room service listens.
    bool waitListening(QString *error)
    {
        const QRegularExpression room(QStringLiteral("room service listening on ") + QRegularExpression::escape(address));
        if (waitUntil([&] {
                return room.match(QString::fromUtf8(testsupport::readAll(m_dir.filePath("out")))).hasMatch()
                       || m_process.state() == QProcess::NotRunning;
            }, 30000)
            && m_process.state() == QProcess::Running)
            return true;
        *error = QStringLiteral("node %1 did not start:\n%2\n%3")
                     .arg(name, QString::fromUtf8(testsupport::readAll(m_dir.filePath("out"))),
                          QString::fromUtf8(testsupport::readAll(m_dir.filePath("err"))));
        return false;
    }
    void kill()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(10000);
    }
    uint32_t server() const { return qToBigEndian(QHostAddress(address).toIPv4Address()); }

    const QString name;
    const QString address;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

// Three nodes on a new database, their room services on 127.0.0.2 to .4 at one port.
struct Cluster
{
    StoreSettings store;
    quint16 roomPort = 0;
    std::vector<std::unique_ptr<Node>> nodes;
    QString error;
    QString connection = sqlite::NewConnectionName(QStringLiteral("cluster-test"));

    Cluster()
    {
        store = pgtest::PostgresServer::shared()->newDatabase();
        const QStringList addresses{"127.0.0.2", "127.0.0.3", "127.0.0.4"};
        roomPort = portFreeOn({QHostAddress(addresses[0]), QHostAddress(addresses[1]), QHostAddress(addresses[2])});
        if (!roomPort) {
            error = "no free room port";
            return;
        }
        for (int i = 0; i < 3; ++i)
            nodes.push_back(std::make_unique<Node>(QStringLiteral("n%1").arg(i + 1), addresses[i], roomPort, store));
        // The first node makes the store and the keys; the others start with copies of its keys.
        if (!nodes[0]->start(&error) || !nodes[0]->waitListening(&error))
            return;
        for (int i = 1; i < 3; ++i)
            if (nodes[size_t(i)]->shareKeysOf(*nodes[0]), !nodes[size_t(i)]->start(&error))
                return;
        for (int i = 1; i < 3; ++i)
            if (!nodes[size_t(i)]->waitListening(&error))
                return;
        platformtest::trustAuthority(platformtls::AuthorityFile(nodes[0]->dataDir()));
        QString why;
        if (!storedb::open(connection, store, &why).isOpen())
            error = why;
    }
    ~Cluster() { sqlite::Drop(connection); }
    bool ok() const { return error.isEmpty(); }

    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }
    // The node whose lease the room has, as the store says.
    QString holderOf(qint32 room) const
    {
        QSqlQuery q(db());
        q.prepare("SELECT node FROM room_leases WHERE room = ?");
        q.addBindValue(room);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }
    qint64 scalar(const QString &sql) const
    {
        QSqlQuery q(db());
        return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
    }
    // Every coin and point of every account.
    qint64 moneyOfAll() const { return scalar("SELECT SUM(coins + bank + points) FROM accounts"); }
    // What the gift ledger's rows after `row` add to that sum.
    qint64 ledgerChange(qint64 row) const
    {
        return scalar(QStringLiteral("SELECT COALESCE(SUM(receiver_coins + receiver_points + bonus_coins - sender_coins), 0)"
                                     " FROM gift_ledger WHERE id > %1").arg(row));
    }
};

// A member entering with the room servers the sign-in gave.
void enter(RoomClient &c, const Cluster &cluster, const QList<int> &nodes, int room, const Demo &who)
{
    TRoomEntry e;
    e.RoomNumber = room;
    e.Account = who.number;
    e.PasswordDigest = loginpkt::PasswordDigest(QString::fromLatin1(who.password));
    e.Port = cluster.roomPort;
    for (int n : nodes)
        e.Servers << cluster.nodes[size_t(n)]->server();
    ConnectRoomEngine(c.engine, e, 0);
}

bool entered(const RoomClient &c, int times = 1) { return c.sink.count("OnRoomEntered") >= times; }

std::string refusals(const std::vector<std::unique_ptr<RoomClient>> &clients)
{
    std::string out;
    for (const auto &c : clients)
        if (const Event *e = c->sink.find("OnLoginFailed"))
            out += e->arg(0).toStdString() + "; ";
    return out;
}

TEST(RoomNodes, MembersEnteringThroughDifferentNodesMeetOnTheNodeThatServesTheRoom)
{
    SKIP_WITHOUT_POSTGRESQL();
    Cluster cluster;
    ASSERT_TRUE(cluster.ok()) << cluster.error.toStdString();
    const Demo who[] = {Owner, Visitor, Manager};
    std::vector<std::unique_ptr<RoomClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<RoomClient>());
        ASSERT_TRUE(clients.back()->engine);
        // Each through its own node only: the second and third are sent on to the first.
        enter(*clients.back(), cluster, {i}, 1001, who[i]);
        ASSERT_TRUE(waitUntil([&] { return entered(*clients.back()) || clients.back()->sink.count("OnLoginFailed"); }, 15000));
        ASSERT_TRUE(entered(*clients.back())) << refusals(clients);
    }
    EXPECT_EQ(cluster.holderOf(1001), "n1");
    for (const auto &c : clients)
        for (const Demo &d : who)
            EXPECT_TRUE(c->waitPresent(d.number)) << "every member sees " << d.number;
    // What one says, the others read (the sender's own line is not sent back to him).
    const struct
    {
        size_t from;
        QString text;
    } lines[] = {{2, QStringLiteral("来自三号节点的问候")}, {1, QStringLiteral("二号节点也在")}};
    for (const auto &line : lines) {
        clients[line.from]->say(line.text);
        for (size_t i = 0; i < clients.size(); ++i)
            if (i != line.from)
                EXPECT_TRUE(clients[i]->sink.waitForLine(line.text)) << clients[i]->sink.lines().join("\n").toStdString();
    }
}

TEST(RoomNodes, GiftsChargedToOneAccountByTwoNodesAtOnceKeepEveryCoin)
{
    SKIP_WITHOUT_POSTGRESQL();
    Cluster cluster;
    ASSERT_TRUE(cluster.ok()) << cluster.error.toStdString();
    // Room 1001 on the first node, room 1003 on the second; the sender and the receiver are in both.
    struct Seat
    {
        int node;
        int room;
        Demo who;
    };
    const Seat seats[] = {{0, 1001, Vip}, {0, 1001, Owner}, {1, 1003, Vip}, {1, 1003, Owner}};
    std::vector<std::unique_ptr<RoomClient>> clients;
    for (const Seat &s : seats) {
        clients.push_back(std::make_unique<RoomClient>());
        ASSERT_TRUE(clients.back()->engine);
        enter(*clients.back(), cluster, {s.node}, s.room, s.who);
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto &c) { return entered(*c); });
    }, 20000)) << refusals(clients);
    ASSERT_EQ(cluster.holderOf(1001), "n1");
    ASSERT_EQ(cluster.holderOf(1003), "n2");
    ASSERT_TRUE(clients[0]->waitPresent(Owner.number) && clients[2]->waitPresent(Owner.number));

    const qint64 before = cluster.moneyOfAll();
    const qint64 firstRow = cluster.scalar("SELECT COALESCE(MAX(id), 0) FROM gift_ledger");
    // Ordinary, lucky and coin gifts from both of the sender's connections, without waiting for answers: the
    // two nodes charge his account at the same moments.
    const int giftsOnOffer[] = {1, 2, 3, 21, 41, 62, 121, 122, 123, 5};
    constexpr int GiftsPerNode = 150;
    for (int g = 0; g < GiftsPerNode; ++g)
        for (int sender : {0, 2})
            clients[size_t(sender)]->engine->GiveGift(Owner.number, giftsOnOffer[g % std::size(giftsOnOffer)], 1 + g % 7, "", 0);
    auto answered = [&](int i) {
        int n = 0;
        for (const Event &e : clients[size_t(i)]->sink.events)
            n += (e.name == "OnGiftRecord" && e.num(0) == Vip.number)
                 || (e.name == "OnChatLine" && e.arg(0).contains(QStringLiteral("赠送失败")));
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return answered(0) >= GiftsPerNode && answered(2) >= GiftsPerNode; }, 90000))
        << answered(0) << " and " << answered(2) << " of " << GiftsPerNode << " answered";
    const qint64 rows = cluster.scalar(QStringLiteral("SELECT COUNT(*) FROM gift_ledger WHERE id > %1").arg(firstRow));
    EXPECT_GT(rows, GiftsPerNode / 2) << "most gifts went through";
    EXPECT_EQ(cluster.scalar(QStringLiteral("SELECT COUNT(DISTINCT room) FROM gift_ledger WHERE id > %1").arg(firstRow)), 2)
        << "both nodes moved money";
    EXPECT_EQ(cluster.moneyOfAll() - before, cluster.ledgerChange(firstRow))
        << "the sum of all balances changed by exactly what the ledger says";
    EXPECT_EQ(cluster.scalar("SELECT COUNT(*) FROM accounts WHERE coins < 0 OR points < 0"), 0);
}

TEST(RoomNodes, AKilledNodesRoomsComeBackOnOtherNodesWithNothingLost)
{
    SKIP_WITHOUT_POSTGRESQL();
    Cluster cluster;
    ASSERT_TRUE(cluster.ok()) << cluster.error.toStdString();
    struct Seat
    {
        int room;
        Demo who;
    };
    const Seat seats[] = {{1001, Owner}, {1001, Visitor}, {1003, Manager}, {1003, Vip}};
    std::vector<std::unique_ptr<RoomClient>> clients;
    // Every member has all three nodes as room servers, the first node first: it serves both rooms.
    for (const Seat &s : seats) {
        clients.push_back(std::make_unique<RoomClient>());
        ASSERT_TRUE(clients.back()->engine);
        enter(*clients.back(), cluster, {0, 1, 2}, s.room, s.who);
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto &c) { return entered(*c); });
    }, 20000)) << refusals(clients);
    ASSERT_EQ(cluster.holderOf(1001), "n1");
    ASSERT_EQ(cluster.holderOf(1003), "n1");
    // A gift just before the kill: it is in the store, once.
    clients[3]->engine->GiveGift(Manager.number, 1, 3, "", 0);
    ASSERT_TRUE(clients[3]->sink.waitFor("OnGiftRecord"));
    const qint64 money = cluster.moneyOfAll();
    const qint64 ledgerRows = cluster.scalar("SELECT COUNT(*) FROM gift_ledger");

    cluster.nodes[0]->kill();
    QElapsedTimer sinceKill;
    sinceKill.start();
    for (const auto &c : clients)
        ASSERT_TRUE(c->sink.waitFor("OnConnectionEnded")) << "the members see the connection go";
    // What the room window's reconnect timer does: enter again, once a second, until entered.
    std::vector<qint64> lastTry(clients.size(), -1000000);
    ASSERT_TRUE(waitUntil([&] {
        bool all = true;
        for (size_t i = 0; i < clients.size(); ++i) {
            if (entered(*clients[i], 2))
                continue;
            all = false;
            const Event *last = clients[i]->sink.events.isEmpty() ? nullptr : &clients[i]->sink.events.last();
            const bool idle = last && (last->name == "OnConnectionEnded" || last->name == "OnLoginFailed");
            if (idle && sinceKill.elapsed() - lastTry[i] >= 1000) {
                lastTry[i] = sinceKill.elapsed();
                enter(*clients[i], cluster, {0, 1, 2}, seats[i].room, seats[i].who);
            }
        }
        return all;
    }, (LeaseSeconds + 8) * 1000)) << refusals(clients);
    const qint64 backAfterMs = sinceKill.elapsed();
    ::testing::Test::RecordProperty("members_back_ms", int(backAfterMs));
    // The lease had between LeaseSeconds - 1.5 and LeaseSeconds left at the kill (whole seconds of the store's
    // clock, renewed every 500 ms); members taken in at once would be back within a few hundred ms.
    EXPECT_GE(backAfterMs, (LeaseSeconds - 2) * 1000) << "no other node took a room while its lease was live";

    for (qint32 room : {1001, 1003}) {
        const QString holder = cluster.holderOf(room);
        EXPECT_TRUE(holder == "n2" || holder == "n3") << room << " is served by " << holder.toStdString();
    }
    // Each room's members are together again, and hear each other.
    EXPECT_TRUE(clients[0]->waitPresent(Visitor.number));
    EXPECT_TRUE(clients[1]->waitPresent(Owner.number));
    EXPECT_TRUE(clients[2]->waitPresent(Vip.number));
    EXPECT_TRUE(clients[3]->waitPresent(Manager.number));
    clients[1]->say(QStringLiteral("又回来了"));
    EXPECT_TRUE(clients[0]->sink.waitForLine(QStringLiteral("又回来了")));
    clients[2]->say(QStringLiteral("一零零三也回来了"));
    EXPECT_TRUE(clients[3]->sink.waitForLine(QStringLiteral("一零零三也回来了")));
    EXPECT_EQ(cluster.moneyOfAll(), money) << "no coin lost or made";
    EXPECT_EQ(cluster.scalar("SELECT COUNT(*) FROM gift_ledger"), ledgerRows) << "no ledger row lost or doubled";
}

} // namespace
