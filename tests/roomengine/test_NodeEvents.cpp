// Events across platform nodes on one PostgreSQL store: three quilvane-platform processes, room clients
// made of the real engine entering rooms at different nodes. A horn and a system notice from a room on one
// node are heard in rooms on the others (once on the node they came from), balances moved on one node
// reach the account's rooms on another, a nickname change and a site manager's kick reach the user's room
// on another node. A node whose event connection is cut listens again; payloads that are not events are
// dropped without harm. The event payloads themselves are checked by a table of cases.
#include "RoomTestSupport.h"
#include "PostgresTestServer.h"

#include "NodeEvents.h"
#include "PlatformTls.h"
#include "RoomSecret.h"
#include "RoomServiceHub.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace roomtest;

namespace {

// ---- The payloads -------------------------------------------------------------------------------------

TEST(NodeEventPayload, EventsRoundTripAndTheLongestHornFitsANotification)
{
    using nodeevent::Event;
    using nodeevent::Kind;
    Event horn;
    horn.kind = Kind::Broadcast;
    horn.node = "hall-1";
    // The longest horn the service takes, from a sender of the longest name, in the characters that cost the
    // most in JSON.
    horn.broadcast = roomproto::Broadcast{roomproto::Broadcast::WorldHorn, 10002, QString(roomproto::NameMax, QChar('"')),
                                          1001, QString(roomservice::MaxBroadcastBytes, QChar('\\'))};
    const QByteArray payload = nodeevent::encode(horn);
    ASSERT_FALSE(payload.isEmpty());
    EXPECT_LE(payload.size(), nodeevent::MaxPayload);
    const auto back = nodeevent::decode(payload);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->broadcast, horn.broadcast);
    EXPECT_EQ(back->node, "hall-1");

    Event many;
    many.kind = Kind::Balance;
    many.node = "b";
    for (quint32 a = 0; a < nodeevent::MaxAccounts; ++a)
        many.accounts.append(0xFFFFFFF0u - a);
    const QByteArray manyPayload = nodeevent::encode(many);
    ASSERT_FALSE(manyPayload.isEmpty()) << "the most accounts of one event fit";
    EXPECT_EQ(nodeevent::decode(manyPayload)->accounts, many.accounts);

    Event kick;
    kick.kind = Kind::Kick;
    kick.node = "c";
    kick.account = 10001;
    kick.room = 1003;
    kick.mode = 2;
    kick.level = 255;
    kick.by = QStringLiteral("站长(10005)");
    const auto kickBack = nodeevent::decode(nodeevent::encode(kick));
    ASSERT_TRUE(kickBack);
    EXPECT_EQ(kickBack->by, kick.by);
    EXPECT_EQ(kickBack->mode, 2);
    EXPECT_EQ(kickBack->level, 255);

    Event seal;
    seal.kind = Kind::Seal;
    seal.node = "c";
    seal.account = 10001;
    seal.seal = 1001;
    seal.until = 1765700000;
    const auto sealBack = nodeevent::decode(nodeevent::encode(seal));
    ASSERT_TRUE(sealBack);
    EXPECT_EQ(sealBack->seal, 1001);
    EXPECT_EQ(sealBack->until, 1765700000);

    Event notice = horn;
    notice.broadcast.kind = roomproto::Broadcast::RoomNotice;
    EXPECT_FALSE(nodeevent::decode(nodeevent::encode(notice))) << "a room notice stays in its room";
}

TEST(NodeEventPayload, MalformedPayloadsAreRefusedWithAReason)
{
    const QByteArray frame =
        roomproto::Encode(roomproto::evt::Broadcast, roomproto::Broadcast{0, 1, "n", 1001, "x"}).mid(8).toBase64();
    struct Case { const char *what; QByteArray payload; };
    const Case cases[] = {
        {"empty", ""},
        {"not JSON", "garbage"},
        {"an array", "[1,2]"},
        {"truncated", R"({"v":1,"node":"a","kind":"profile","acc)"},
        {"over the notification's size", R"({"v":1,"node":"a","kind":"profile","account":1,"x":")" + QByteArray(8000, 'x') + "\"}"},
        {"no version", R"({"node":"a","kind":"profile","account":1})"},
        {"another version", R"({"v":2,"node":"a","kind":"profile","account":1})"},
        {"version as text", R"({"v":"1","node":"a","kind":"profile","account":1})"},
        {"no node", R"({"v":1,"kind":"profile","account":1})"},
        {"node name with a blank", R"({"v":1,"node":"a b","kind":"profile","account":1})"},
        {"unknown kind", R"({"v":1,"node":"a","kind":"reboot"})"},
        {"account zero", R"({"v":1,"node":"a","kind":"profile","account":0})"},
        {"account too big", R"({"v":1,"node":"a","kind":"profile","account":4294967296})"},
        {"account not whole", R"({"v":1,"node":"a","kind":"profile","account":1.5})"},
        {"account as text", R"({"v":1,"node":"a","kind":"profile","account":"1"})"},
        {"balance without accounts", R"({"v":1,"node":"a","kind":"balance","accounts":[]})"},
        {"balance with text", R"({"v":1,"node":"a","kind":"balance","accounts":[1,"x"]})"},
        {"balance with too many", R"({"v":1,"node":"a","kind":"balance","accounts":[)"
                                      + QByteArray("1,").repeated(nodeevent::MaxAccounts) + "1]}"},
        {"kick mode 5", R"({"v":1,"node":"a","kind":"kick","account":1,"room":1001,"mode":5,"level":255,"by":"x"})"},
        {"kick without manager", R"({"v":1,"node":"a","kind":"kick","account":1,"room":1001,"mode":1,"level":255})"},
        {"kick level over 255", R"({"v":1,"node":"a","kind":"kick","account":1,"room":1001,"mode":1,"level":256,"by":"x"})"},
        {"seal without its end", R"({"v":1,"node":"a","kind":"seal","account":1,"seal":1001})"},
        {"seal negative", R"({"v":1,"node":"a","kind":"seal","account":1,"seal":-1,"until":5})"},
        {"broadcast not base64", R"({"v":1,"node":"a","kind":"broadcast","frame":"%%%"})"},
        {"broadcast cut short", R"({"v":1,"node":"a","kind":"broadcast","frame":")" + frame.left(frame.size() - 8) + "\"}"},
        {"broadcast with bytes after it", R"({"v":1,"node":"a","kind":"broadcast","frame":")"
                                              + (QByteArray::fromBase64(frame) + "zz").toBase64() + "\"}"},
    };
    for (const Case &c : cases) {
        QString why;
        EXPECT_FALSE(nodeevent::decode(c.payload, &why)) << c.what;
        EXPECT_FALSE(why.isEmpty()) << c.what;
    }
    // The same shapes with their faults mended are events.
    EXPECT_TRUE(nodeevent::decode(R"({"v":1,"node":"a","kind":"profile","account":4294967295})"));
    EXPECT_TRUE(nodeevent::decode(R"({"v":1,"node":"a","kind":"broadcast","frame":")" + frame + "\"}"));
    EXPECT_TRUE(nodeevent::decode(R"({"v":1,"node":"a","kind":"kick","account":1,"room":1001,"mode":4,"level":0,"by":""})"));
}

// ---- Three nodes ---------------------------------------------------------------------------------------

// One quilvane-platform process, a node of the platform, with its configuration and data folder.
struct NodeProcess
{
    QString name;
    QTemporaryDir dir;
    QProcess proc;
    QByteArray out;
    quint16 loginPort = 0;
    quint16 roomPort = 0;
    quint16 webPort = 0;

    QString dataDir() const { return dir.filePath("data"); }

    // Starts and waits until the node serves; `shareFrom`: the first node's data folder, whose keys this
    // node copies (as an operator does).
    bool start(const StoreSettings &store, const QString &shareFrom)
    {
        if (!shareFrom.isEmpty()) {
            QDir().mkpath(QFileInfo(platformtls::AuthorityFile(dataDir())).path());
            for (const QString &f : {platformtls::AuthorityFile(shareFrom), platformtls::AuthorityKeyFile(shareFrom),
                                     QDir(shareFrom).filePath(RoomSecret::keyFileName())})
                QFile::copy(f, QDir(dataDir()).filePath(QDir(shareFrom).relativeFilePath(f)));
        }
        const QString ini = dir.filePath("platform.ini");
        const QByteArray text = "[Login]\r\nPort=0\r\n[Web]\r\nPort=0\r\n[Room]\r\nPort=0\r\nGiftCatalogue=" QV_PROGRAM_DIR
                                "/GiftItem/gift.xml\r\nWorldGiftCatalogue=" QV_PROGRAM_DIR "/GiftItem/WorldGift.xml\r\n"
                                "LuckyChancePercent=0\r\nSealCatalogue=" QV_PROGRAM_DIR "/Seal/seal.ini\r\n[Media]\r\nEnabled=0\r\nAddress=127.0.0.1\r\nPort=0\r\n"
                                "[Security]\r\nPasswordIterations=1000\r\n[Store]\r\nDriver=postgresql\r\nHost="
                                + QFile::encodeName(store.host) + "\r\nPort=" + QByteArray::number(store.port)
                                + "\r\nDatabase=" + store.database.toUtf8() + "\r\nUser=" + store.user.toUtf8()
                                + "\r\nPasswordFile=" + QFile::encodeName(store.passwordFile) + "\r\n";
        if (!testsupport::writeAll(ini, text))
            return false;
        proc.setProcessChannelMode(QProcess::SeparateChannels);
        proc.start(QStringLiteral(QV_PROGRAM_DIR "/quilvane-platform"),
                   {"--config", ini, "--data-dir", dataDir(), "--node-name", name});
        if (!waitUntil([&] {
                out += proc.readAllStandardOutput();
                return out.contains("required client version") || proc.state() == QProcess::NotRunning;
            }, 30000))
            return false;
        static const QRegularExpression login(QStringLiteral("login service listening on [0-9.]+:([0-9]+)"));
        static const QRegularExpression room(QStringLiteral("room service listening on [0-9.]+:([0-9]+)"));
        const QString printed = QString::fromUtf8(out);
        static const QRegularExpression web(QStringLiteral("web service listening on https://[0-9.]+:([0-9]+)/"));
        loginPort = quint16(login.match(printed).captured(1).toUInt());
        roomPort = quint16(room.match(printed).captured(1).toUInt());
        webPort = quint16(web.match(printed).captured(1).toUInt());
        return loginPort && roomPort && webPort && printed.contains("events of the platform's other nodes");
    }
    // What the node has written to its standard error so far.
    QString errors()
    {
        err += proc.readAllStandardError();
        return QString::fromUtf8(err);
    }
    QByteArray err;
    ~NodeProcess()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.terminate();
            if (!proc.waitForFinished(5000))
                proc.kill();
            proc.waitForFinished(2000);
        }
    }
};

class NodeEventsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = pgtest::PostgresServer::shared();
        if (!server)
            return;
        store = server->newDatabase();
        for (const char *name : {"node-a", "node-b", "node-c"}) {
            nodes.push_back(std::make_unique<NodeProcess>());
            nodes.back()->name = QLatin1String(name);
        }
        // The first node makes the demo accounts and rooms and the authority; the others copy its keys.
        if (!nodes[0]->start(store, QString())) {
            problem = "node-a did not start: " + nodes[0]->errors();
            return;
        }
        for (int i = 1; i < 3; ++i)
            if (!nodes[i]->start(store, nodes[0]->dataDir())) {
                problem = nodes[i]->name + " did not start: " + nodes[i]->errors();
                return;
            }
        platformtest::trustAuthority(platformtls::AuthorityFile(nodes[0]->dataDir()));
    }
    static void TearDownTestSuite() { nodes.clear(); }

    void SetUp() override
    {
        if (!server)
            GTEST_SKIP() << "PostgreSQL side skipped: " << pgtest::PostgresServer::why().toStdString();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }

    // A client entered into a room at a node. Each room is entered at one node only (A: 1001 and 1004, B: 1002,
    // C: 1003), as leases of rooms to nodes have it.
    std::unique_ptr<RoomClient> entered(int node, const Demo &who, int room, const QString &roomPassword = {})
    {
        auto c = std::make_unique<RoomClient>();
        EXPECT_NE(c->engine, nullptr) << c->helper.ErrorString().toStdString();
        if (c->engine)
            EXPECT_TRUE(c->enterAndWait(nodes[node]->roomPort, room, who.number, QString::fromLatin1(who.password),
                                        roomPassword))
                << "account " << who.number << " into " << room << " at " << nodes[node]->name.toStdString() << ": "
                << (c->sink.find("OnLoginFailed") ? c->sink.find("OnLoginFailed")->arg(0).toStdString() : "");
        return c;
    }

    static QSqlDatabase admin()
    {
        const QString name = QStringLiteral("node-events-admin");
        if (QSqlDatabase::contains(name))
            return QSqlDatabase::database(name);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(store.host);
        db.setPort(store.port);
        db.setDatabaseName(store.database);
        db.setUserName(store.user);
        db.setPassword(server->password());
        db.open();
        return db;
    }
    // The server process of a node's event connection (0: none).
    static qint64 eventBackend(const QString &node)
    {
        QSqlQuery q(admin());
        q.prepare("SELECT pid FROM pg_stat_activity WHERE application_name = ?");
        q.addBindValue("quilvane-platform events " + node);
        return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
    }

    static inline pgtest::PostgresServer *server = nullptr;
    static inline StoreSettings store;
    static inline std::vector<std::unique_ptr<NodeProcess>> nodes;
    static inline QString problem;
};

constexpr Demo Host{10006, "demo10006"};

QString longHorn()
{
    // Near the longest horn a member can send (3,800 of 4,096 bytes; the payload of the longest is checked
    // above), its end marked.
    return QString(1900, QChar(0x5587)) + QStringLiteral("END");
}

TEST_F(NodeEventsTest, HornsAndSystemNoticesReachRoomsOnEveryNodeOnce)
{
    auto vipA = entered(0, Vip, 1001);
    auto hostA = entered(0, Host, 1001);
    auto visitorB = entered(1, Visitor, 1002);
    auto managerC = entered(2, Manager, 1003);

    const QByteArray horn = gbk::encode(QStringLiteral("来自节点A的喇叭"));
    vipA->engine->SendHorn(horn.constData(), 0);
    for (RoomClient *c : {hostA.get(), visitorB.get(), managerC.get()})
        ASSERT_TRUE(c->sink.waitFor("OnHornLine", [](const Event &e) { return e.arg(0).contains("来自节点A的喇叭"); }));

    // The longest horn crosses whole.
    const QByteArray big = gbk::encode(longHorn());
    vipA->engine->SendHorn(big.constData(), 1);
    ASSERT_TRUE(managerC->sink.waitFor("OnHornLine", [](const Event &e) { return e.arg(0).contains(longHorn()); }))
        << vipA->sink.lines().join('\n').toStdString();

    auto adminA = entered(0, {10005, "demo10005"}, 1001);
    const QByteArray notice = gbk::encode(QStringLiteral("【系统通知】：各节点都能看到"));
    adminA->engine->SendSystemNotice(notice.constData());
    ASSERT_TRUE(visitorB->sink.waitFor("OnRollingTip", [](const Event &e) { return e.arg(0).contains("各节点都能看到"); }));
    ASSERT_TRUE(managerC->sink.waitFor("OnRollingTip", [](const Event &e) { return e.arg(0).contains("各节点都能看到"); }));

    // The node the horns came from served its rooms itself and does not serve its own notification again.
    auto notices = [](const RoomClient &c) {
        int n = 0;
        for (const Event &e : c.sink.events)
            n += e.name == "OnRollingTip" && e.arg(0).contains("各节点都能看到");
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return notices(*hostA) == 1; }));
    waitUntil([] { return false; }, 300); // time for anything more to arrive
    EXPECT_EQ(hostA->sink.count("OnHornLine"), 2);
    EXPECT_EQ(notices(*hostA), 1);
    EXPECT_EQ(visitorB->sink.count("OnHornLine"), 2);
}

TEST_F(NodeEventsTest, BalancesMovedOnOneNodeReachTheAccountsRoomsOnAnother)
{
    auto vipA = entered(0, Vip, 1001);
    auto visitorA = entered(0, Visitor, 1001);
    auto vipB = entered(1, Vip, 1002);
    auto visitorC = entered(2, Visitor, 1003);
    ASSERT_TRUE(vipA->waitPresent(Visitor.number));

    // A coin gift (an ingot, 100 coins) given at node A: the receiver's room at node C learns his new coins,
    // the giver's at node B his.
    vipA->engine->GiveGift(Visitor.number, 62, 1, "", 0);
    ASSERT_TRUE(visitorA->sink.waitFor("OnBalance")) << vipA->sink.lines().join('\n').toStdString();
    ASSERT_TRUE(vipA->sink.waitFor("OnBalance"));
    const QString visitorCoins = visitorA->sink.find("OnBalance")->arg(0);
    const QString vipCoins = vipA->sink.find("OnBalance")->arg(0);
    EXPECT_TRUE(visitorC->sink.waitFor("OnBalance", [&](const Event &e) { return e.arg(0) == visitorCoins; }))
        << "visitor's coins at A " << visitorCoins.toStdString();
    EXPECT_TRUE(vipB->sink.waitFor("OnBalance", [&](const Event &e) { return e.arg(0) == vipCoins; }))
        << "vip's coins at A " << vipCoins.toStdString();

    // A seal stamped at node A shows in the user's room at node C, and its price in the giver's at node B.
    vipA->engine->StampSeal(Visitor.number, 1001, "");
    ASSERT_TRUE(visitorA->sink.waitFor("OnUserSeal")) << vipA->sink.lines().join('\n').toStdString();
    EXPECT_TRUE(visitorC->sink.waitFor("OnUserSeal", [](const Event &e) { return e.num(0) == 10001 && e.num(1) == 1001; }));
    EXPECT_TRUE(vipB->sink.waitFor("OnBalance", [&](const Event &e) { return e.num(0) == vipCoins.toInt() - 500; }));
}

TEST_F(NodeEventsTest, ANicknameAndASiteManagersKickReachTheUsersRoomOnAnotherNode)
{
    auto ownerA = entered(0, Owner, 1001);
    auto ownerB = entered(1, Owner, 1002);
    auto hostB = entered(1, Host, 1002);
    auto adminA = entered(0, {10005, "demo10005"}, 1001);
    auto hostA = entered(0, Host, 1001);
    auto hostA2 = entered(0, Host, 1004, QStringLiteral("vip1004"));
    auto visitorC = entered(2, Visitor, 1003);
    auto hostC = entered(2, Host, 1003);
    ASSERT_TRUE(hostB->waitPresent(Owner.number));

    // The owner renames himself at node A; his room at node B shows the new name.
    const QByteArray nick = gbk::encode(QStringLiteral("改名的室主"));
    const QString digest = loginpkt::PasswordDigest("demo10004");
    ownerA->engine->ModifyMyInfo(digest.toLatin1().constData(), nick.constData(), "", 7);
    ASSERT_TRUE(hostB->sink.waitFor("OnUserRename", [](const Event &e) {
        return e.num(0) == 10004 && e.arg(1) == QStringLiteral("改名的室主") && e.num(2) == 7;
    }));

    // The site manager kicks the host out of room 1001 at node A: the host's other room at node A and his
    // rooms at nodes B and C end too.
    ASSERT_TRUE(adminA->waitPresent(Host.number));
    adminA->engine->KickUser(1, Host.number);
    ASSERT_TRUE(hostA->sink.waitFor("OnConnectionEnded"));
    for (RoomClient *c : {hostA2.get(), hostB.get(), hostC.get()})
        ASSERT_TRUE(c->sink.waitFor("OnConnectionEnded", [](const Event &e) { return e.arg(0).contains("踢出"); }));
    EXPECT_TRUE(visitorC->sink.waitForLine(QStringLiteral("踢出了房间")));
    EXPECT_TRUE(visitorC->waitPresent(Host.number, false));
    // A room master's kick stays in its room.
    auto visitorB = entered(1, Visitor, 1002);
    auto visitorA = entered(0, Visitor, 1001);
    ASSERT_TRUE(ownerB->waitPresent(Visitor.number));
    ownerB->engine->KickUser(1, Visitor.number);
    ASSERT_TRUE(visitorB->sink.waitFor("OnConnectionEnded"));
    waitUntil([] { return false; }, 500); // time for anything more to arrive
    EXPECT_EQ(visitorA->sink.count("OnConnectionEnded"), 0) << "the owner is no site manager";
}

TEST_F(NodeEventsTest, ANodeListensAgainAfterItsConnectionIsCutAndDropsPayloadsThatAreNoEvents)
{
    auto vipA = entered(0, Vip, 1001);
    auto managerB = entered(1, Manager, 1002);

    // Node B's event connection is cut (as a restarted server or a network fault does).
    QSqlQuery q(admin());
    const qint64 before = eventBackend("node-b");
    ASSERT_NE(before, 0);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(before)));
    ASSERT_TRUE(waitUntil([&] { const qint64 now = eventBackend("node-b"); return now != 0 && now != before; }, 10000))
        << "node B did not connect again";

    // Payloads no node sent: logged and dropped (they arrive before the horn below).
    for (const char *payload : {"garbage", R"({"v":9,"node":"x","kind":"profile","account":1})",
                                R"({"v":1,"node":"x","kind":"broadcast","frame":"AAAA"})"}) {
        q.prepare("SELECT pg_notify('quilvane_events', ?)");
        q.addBindValue(QString::fromLatin1(payload));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    const QByteArray horn = gbk::encode(QStringLiteral("重连之后的喇叭"));
    vipA->engine->SendHorn(horn.constData(), 0);
    EXPECT_TRUE(managerB->sink.waitFor("OnHornLine", [](const Event &e) { return e.arg(0).contains("重连之后的喇叭"); }));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nodes[i]->proc.state(), QProcess::Running) << nodes[i]->name.toStdString();
    EXPECT_TRUE(waitUntil([&] { return nodes[1]->errors().count("dropped an event of another node") == 3; }))
        << nodes[1]->errors().toStdString();
    EXPECT_TRUE(nodes[1]->errors().contains("listening for the other nodes' events again")) << nodes[1]->errors().toStdString();
}

// The management page of any node lists every node with its rooms and users, and counts the users of a room
// on all live nodes.
TEST_F(NodeEventsTest, TheManagementPageShowsEveryNodesRoomsAndThePlatformsHeadCounts)
{
    auto visitorC = entered(2, Visitor, 1003);
    auto managerC = entered(2, Manager, 1003);
    const QString page = QStringLiteral("/manage/?uid=10005&key=%1").arg(loginpkt::PasswordDigest("demo10005"));
    QString body;
    // Node rows are renewed every 3 s: wait for node C's to tell its two users, and nothing older.
    const bool listed = waitUntil(
        [&] {
            body = QString::fromUtf8(platformtest::http(nodes[0]->webPort, page).body);
            return body.contains(QStringLiteral("<td>1003 情感驿站：2人</td><td>2</td><td>在线"))
                   && body.contains(QStringLiteral("<tr><td>1003</td><td>情感驿站</td><td>无</td><td>2</td></tr>"));
        },
        12000);
    EXPECT_TRUE(listed) << body.toStdString();
    // Every node renews its row, one without users too: all three are live.
    EXPECT_EQ(body.count(QStringLiteral("在线（")), 3) << body.toStdString() << nodes[0]->errors().toStdString();
}

} // namespace
