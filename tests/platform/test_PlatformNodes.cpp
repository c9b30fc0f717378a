// Platform nodes on one PostgreSQL store: each keeps a row that it renews; a node that stops renewing (killed)
// is no longer live once its row expires and its name is free again; the login reply lists the room servers
// of the live nodes; the management page lists the nodes with their rooms and users.
#include "PlatformTestSupport.h"
#include "PostgresTestServer.h"

#include "NodeRegistry.h"
#include "StoreDatabase.h"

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
