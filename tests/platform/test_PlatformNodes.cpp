// Platform nodes on one PostgreSQL store: each keeps a row that it renews; a node that stops renewing (killed)
// is no longer live once its row expires and its name is free again; the login reply lists the room servers
// of the live nodes; the management page lists the nodes with their rooms and users.
#include "PlatformTestSupport.h"
#include "PostgresTestServer.h"

#include "NodeRegistry.h"
#include "RoomLeases.h"
#include "StoreDatabase.h"

#include <QThread>

#include <atomic>
#include <iostream>

#include <gtest/gtest.h>

using namespace platformtest;

namespace {

pgtest::PostgresServer *serverOrSkip()
{
    return pgtest::PostgresServer::shared();
}

#define SKIP_WITHOUT_POSTGRESQL()                                                                              \
    if (!serverOrSkip())                                                                                       \
    GTEST_SKIP() << "PostgreSQL side skipped: " << pgtest::PostgresServer::why().toStdString()

TEST(PlatformNodes, RowsAreRenewedExpireAndFreeTheirName)
{
    SKIP_WITHOUT_POSTGRESQL();
    const StoreSettings store = serverOrSkip()->newDatabase();
    NodeRegistry a(store, "a", {"127.0.0.2,0"}, "127.0.0.2:7400");
    auto b = std::make_unique<NodeRegistry>(store, "b", QStringList{"127.0.0.3,0", "127.0.0.3,1"}, "127.0.0.3:7400");
    b->setTiming(2, 60000); // renewed by hand below only
    b->setLoad([] { return QStringLiteral("1001:2"); }, [] { return qint64(2); });
    QString error;
    ASSERT_TRUE(a.start(&error)) << error.toStdString();
    ASSERT_TRUE(b->start(&error)) << error.toStdString();

    NodeRegistry twin(store, "a", {"127.0.0.9,0"}, "x");
    EXPECT_FALSE(twin.start(&error)) << "a live node's name is not taken";
    EXPECT_TRUE(error.contains("held by another node")) << error.toStdString();

    ASSERT_TRUE(b->renew());
    const QList<NodeRegistry::Node> nodes = a.nodes();
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[1].name, "b");
    EXPECT_EQ(nodes[1].rooms, "1001:2");
    EXPECT_EQ(nodes[1].users, 2);
    EXPECT_TRUE(nodes[1].live());
    EXPECT_EQ(a.liveRoomServers(20), (QStringList{"127.0.0.2,0", "127.0.0.3,0", "127.0.0.3,1"}));
    EXPECT_EQ(a.liveRoomServers(2), (QStringList{"127.0.0.2,0", "127.0.0.3,0"}));

    // b stops renewing, as a killed node does: its row expires, its servers leave the list, its name is free.
    ASSERT_TRUE(waitUntil([&] { return !a.nodes().value(1).live(); }, 5000));
    EXPECT_EQ(a.liveRoomServers(20), QStringList{"127.0.0.2,0"});
    NodeRegistry again(store, "b", {"127.0.0.4,0"}, "127.0.0.4:7400");
    ASSERT_TRUE(again.start(&error)) << error.toStdString();
    EXPECT_FALSE(b->renew()) << "the old instance lost its name";
    EXPECT_EQ(a.liveRoomServers(20), (QStringList{"127.0.0.2,0", "127.0.0.4,0"}));
    b.reset();
    EXPECT_EQ(a.nodes().size(), 2) << "the old instance does not take the new one's row away";
}

// The rooms' leases on both engines: an SQLite file (nodes of one machine) and the PostgreSQL server.
struct LeaseEngine
{
    const char *name;
    bool postgresql;
};
const LeaseEngine LeaseEngines[] = {{"SQLite", false}, {"PostgreSQL", true}};

StoreSettings leaseStore(const LeaseEngine &e, const QTemporaryDir &dir)
{
    if (e.postgresql)
        return serverOrSkip()->newDatabase();
    StoreSettings s;
    s.file = dir.filePath("leases.sqlite");
    return s;
}

// Two nodes race for the same rooms from two threads, each on its own connection: every room goes to exactly
// one of them, and the store names that one as its holder.
TEST(PlatformNodes, TwoNodesRacingForRoomsEachRoomGoesToExactlyOne)
{
    for (const LeaseEngine &engine : LeaseEngines) {
        if (engine.postgresql && !serverOrSkip()) {
            std::cout << "PostgreSQL side skipped: " << pgtest::PostgresServer::why().toStdString() << std::endl;
            continue;
        }
        QTemporaryDir dir;
        const StoreSettings store = leaseStore(engine, dir);
        constexpr int Rooms = 300;
        std::atomic<int> ready{0};
        QList<qint32> won[2];
        QString errors[2];
        auto racer = [&](int i) {
            return QThread::create([&, i] {
                RoomLeases leases(store, QStringLiteral("node-%1").arg(i), QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 2)), 7410);
                if (!leases.start(&errors[i]))
                    return;
                ++ready;
                while (ready.load() < 2)
                    QThread::yieldCurrentThread();
                // One node from the first room up, the other from the last room down: they meet in the middle.
                for (int k = 0; k < Rooms; ++k) {
                    const qint32 room = i == 0 ? 5000 + k : 5000 + Rooms - 1 - k;
                    if (leases.take(room, nullptr))
                        won[i].append(room);
                }
                ready += 10; // and the rooms are kept until the test has read their holders
                while (ready.load() < 24)
                    QThread::yieldCurrentThread();
            });
        };
        std::unique_ptr<QThread> threads[2] = {std::unique_ptr<QThread>(racer(0)), std::unique_ptr<QThread>(racer(1))};
        for (auto &t : threads)
            t->start();
        // The holders as the store has them, read while both still hold their rooms.
        RoomLeases reader(store, "reader", QHostAddress("127.0.0.9"), 7410);
        QString error;
        ASSERT_TRUE(reader.start(&error)) << engine.name << ": " << error.toStdString();
        ASSERT_TRUE(waitUntil([&] { return ready.load() >= 22 || !errors[0].isEmpty() || !errors[1].isEmpty(); }, 60000))
            << engine.name;
        ASSERT_TRUE(errors[0].isEmpty() && errors[1].isEmpty()) << errors[0].toStdString() << errors[1].toStdString();
        // Each node tries every room, so each room is contested whoever wins it. How the rooms split depends on
        // the scheduler: on a busy machine one thread may take all of them before the other gets to any.
        for (int k = 0; k < Rooms; ++k) {
            const qint32 room = 5000 + k;
            const bool a = won[0].contains(room), b = won[1].contains(room);
            ASSERT_NE(a, b) << engine.name << ": room " << room << (a ? " went to both" : " went to neither");
            const auto holder = reader.holder(room);
            ASSERT_TRUE(holder) << engine.name << " " << room;
            EXPECT_EQ(holder->node, a ? "node-0" : "node-1") << engine.name << " " << room;
            EXPECT_EQ(holder->address, QHostAddress(a ? "127.0.0.2" : "127.0.0.3"));
        }
        ready += 2;
        for (auto &t : threads)
            ASSERT_TRUE(t->wait(30000));
        EXPECT_FALSE(reader.holder(5000)) << engine.name << ": a node that stops lets its rooms go";
    }
}

// A lease that is not renewed runs out: another node takes the room over, and the old holder learns at its
// next renewal that it lost the room. An empty room's lease is let go at the renewal.
TEST(PlatformNodes, AnExpiredLeaseIsTakenOverAndAnEmptyRoomLetGo)
{
    for (const LeaseEngine &engine : LeaseEngines) {
        if (engine.postgresql && !serverOrSkip()) {
            std::cout << "PostgreSQL side skipped: " << pgtest::PostgresServer::why().toStdString() << std::endl;
            continue;
        }
        QTemporaryDir dir;
        const StoreSettings store = leaseStore(engine, dir);
        RoomLeases a(store, "a", QHostAddress("127.0.0.2"), 7411), b(store, "b", QHostAddress("127.0.0.3"), 7412);
        a.setTiming(2, 60000); // renewed by hand below only
        b.setTiming(2, 60000);
        bool aOccupied = true, bOccupied = true;
        a.setOccupied([&](qint32) { return aOccupied; });
        b.setOccupied([&](qint32) { return bOccupied; });
        QList<qint32> aLost, bReleased;
        QObject::connect(&a, &RoomLeases::roomLost, [&](qint32 room) { aLost << room; });
        QObject::connect(&b, &RoomLeases::roomReleased, [&](qint32 room) { bReleased << room; });
        QString error;
        ASSERT_TRUE(a.start(&error) && b.start(&error)) << error.toStdString();

        ASSERT_TRUE(a.take(1001, nullptr)) << engine.name;
        EXPECT_TRUE(a.holds(1001));
        RoomLeases::Holder other;
        EXPECT_FALSE(b.take(1001, &other)) << engine.name << ": a live lease is not taken";
        EXPECT_EQ(other.node, "a");
        EXPECT_TRUE(other.live());
        EXPECT_EQ(other.address, QHostAddress("127.0.0.2"));
        EXPECT_EQ(other.port, 7411);
        ASSERT_TRUE(b.elsewhere(1001)) << engine.name;
        EXPECT_EQ(b.elsewhere(1001)->node, "a");
        EXPECT_FALSE(a.elsewhere(1001)) << "a node is never sent to itself";
        ASSERT_TRUE(a.renew());
        EXPECT_TRUE(aLost.isEmpty()) << "renewed in time, the room stays";

        // a stops renewing, as a killed node does.
        ASSERT_TRUE(waitUntil([&] { return b.take(1001, nullptr); }, 6000)) << engine.name << ": taken over";
        EXPECT_FALSE(a.holds(1001));
        EXPECT_EQ(a.elsewhere(1001).value_or(RoomLeases::Holder{}).node, "b");
        a.renew();
        EXPECT_EQ(aLost, QList<qint32>{1001}) << engine.name << ": the old holder learns it lost the room";
        EXPECT_FALSE(a.take(1001, nullptr));

        ASSERT_TRUE(b.renew());
        EXPECT_TRUE(bReleased.isEmpty()) << "occupied rooms are kept";
        bOccupied = false;
        ASSERT_TRUE(b.renew());
        EXPECT_EQ(bReleased, QList<qint32>{1001}) << engine.name;
        EXPECT_FALSE(b.holder(1001)) << engine.name << ": the empty room's lease is gone";
        EXPECT_TRUE(a.take(1001, nullptr)) << engine.name << ": and the next entry anywhere takes it";
    }
}

// Copies what nodes of one platform share from the first node's data folder.
void shareKeys(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(platformtls::AuthorityFile(to)).path());
    for (const QString &f : {platformtls::AuthorityFile(from), platformtls::AuthorityKeyFile(from),
                             QDir(from).filePath(RoomSecret::keyFileName())})
        QFile::copy(f, QDir(to).filePath(QDir(from).relativeFilePath(f)));
}

TEST(PlatformNodes, SignInListsTheLiveNodesAndTheManagementPageShowsThem)
{
    SKIP_WITHOUT_POSTGRESQL();
    const StoreSettings store = serverOrSkip()->newDatabase();
    RunningPlatform first([&](PlatformConfig &c) {
        c.store = store;
        c.nodeName = "node-a";
        c.roomServers = {"127.0.0.2,0"};
        c.nodeRenewMs = 200;
    });
    ASSERT_TRUE(first.started) << first.startError.toStdString();
    QTemporaryDir secondDir;
    shareKeys(first.dir.path(), secondDir.path());
    PlatformConfig c = testConfig(secondDir.path());
    c.store = store;
    c.nodeName = "node-b";
    c.roomServers = {"127.0.0.3,0", "127.0.0.3,1"};
    auto second = std::make_unique<Platform>(c);
    QString error;
    ASSERT_TRUE(second->start(&error)) << error.toStdString();

    auto roomServersAt = [](quint16 port) {
        LoginClient client;
        if (!client.connectTo(port))
            return QStringList{"no connection"};
        const auto reply = loginpkt::ParseLoginReply(*client.request(loginRequest("admin", "demo10005")));
        if (!reply)
            return QStringList{"no reply"};
        QStringList listed = reply->roomServers; // the reply's fixed table, its unused entries empty
        listed.removeAll(QString());
        return listed;
    };
    EXPECT_EQ(roomServersAt(first.loginPort()), (QStringList{"127.0.0.2,0", "127.0.0.3,0", "127.0.0.3,1"}));
    EXPECT_EQ(roomServersAt(second->loginService()->port()), (QStringList{"127.0.0.3,0", "127.0.0.3,1", "127.0.0.2,0"}));

    const QString key = QStringLiteral("/manage/?uid=10005&key=%1").arg(loginpkt::PasswordDigest("demo10005"));
    const HttpResult page = http(first.webPort(), key);
    ASSERT_EQ(page.status, 200) << page.body.toStdString();
    const QString body = QString::fromUtf8(page.body);
    EXPECT_TRUE(body.contains("id=\"nodes\"")) << body.toStdString();
    EXPECT_TRUE(body.contains("<td>node-a</td>")) << body.toStdString();
    EXPECT_TRUE(body.contains("<td>node-b</td><td>127.0.0.3,0 127.0.0.3,1</td>")) << body.toStdString();
    EXPECT_EQ(body.count(QStringLiteral("在线（")), 2) << body.toStdString();

    // A node that stops leaves the list at once.
    second.reset();
    EXPECT_EQ(roomServersAt(first.loginPort()), QStringList{"127.0.0.2,0"});
    EXPECT_FALSE(QString::fromUtf8(http(first.webPort(), key).body).contains("node-b"));
}

} // namespace
