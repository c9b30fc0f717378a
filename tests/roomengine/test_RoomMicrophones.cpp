// Microphones, seals and city titles through the room service and real engines: every member learns of each
// change as the event the room window shows.
#include "RoomTestSupport.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace roomtest;

namespace {

class RoomMicrophones : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(p.started) << p.startError.toStdString(); }

    std::unique_ptr<RoomClient> entered(const Demo &who, int room)
    {
        auto c = std::make_unique<RoomClient>();
        EXPECT_NE(c->engine, nullptr);
        if (c->engine)
            EXPECT_TRUE(c->enterAndWait(p.roomPort(), room, who.number, QString::fromLatin1(who.password))) << who.number;
        return c;
    }

    static std::function<bool(const Event &)> is(int account, int value)
    {
        return [=](const Event &e) { return e.num(0) == account && e.num(1) == value; };
    }

    QTemporaryDir sealDir;
    RoomPlatform p{[this](PlatformConfig &c) {
        // A catalogue in the installation's format: seal number = type x 1000 + picture number.
        const QString path = sealDir.filePath(QStringLiteral("seal.ini"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(gbk::encode(QStringLiteral("[Count]\r\nCount=3\r\n"
                                               "[1]\r\nID=7\r\nType=2\r\nName=鲜花\r\nValue=500\r\nTime=50\r\n"
                                               "[2]\r\nID=1\r\nType=1\r\nName=帅哥\r\nValue=800\r\nTime=60\r\n"
                                               "[3]\r\nID=0\r\nType=9\r\nName=坏条目\r\nValue=1\r\nTime=1\r\n")));
        }
        c.sealCatalogue = path;
    }};
};

TEST_F(RoomMicrophones, PublicSlotsAndTheWaitingOrderReachEveryMember)
{
    // Room 1001 lets anybody queue for the public microphone.
    auto a = entered(Visitor, 1001);
    auto b = entered(Vip, 1001);
    auto h = entered(Host, 1001);
    auto o = entered(Owner, 1001);
    ASSERT_TRUE(a->waitPresent(10004) && b->waitPresent(10004));

    a->engine->OpenMic(1);
    ASSERT_TRUE(b->sink.waitFor("OnUserMicState", is(10001, 1)));
    ASSERT_TRUE(b->sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == 10001; }));
    const Event *taken = b->sink.find("OnMicTaken", [](const Event &e) { return e.num(0) == 10001; });
    EXPECT_EQ(taken->num(1), 0) << "not the receiver's own microphone";
    EXPECT_EQ(taken->arg(2), QStringLiteral("演示用户"));
    EXPECT_EQ(taken->num(3), 1);
    EXPECT_EQ(taken->num(4), 0) << "the first slot";
    EXPECT_EQ(taken->arg(5).toUInt(), qToBigEndian(quint32(0x7F000001)));
    const int stream = taken->num(6);
    EXPECT_EQ(stream, p.platform->roomService()->mediaStreamOf(1001, 10001)) << "the holder's own stream number";
    EXPECT_GT(stream, 0);
    ASSERT_TRUE(a->sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == 10001 && e.num(1) == 1; }));
    EXPECT_EQ(a->sink.find("OnMicTaken", [](const Event &e) { return e.num(0) == 10001 && e.num(1) == 1; })->num(6), stream);
    EXPECT_EQ(+b->engine->FindRoomUser(10001)->MicState, 1);

    b->engine->OpenMic(1);
    h->engine->OpenMic(1);
    ASSERT_TRUE(a->sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == 10006 && e.num(4) == 2; }));
    // Each holder has a stream of his own.
    const int streamB = a->sink.find("OnMicTaken", [](const Event &e) { return e.num(0) == 10002; })->num(6);
    const int streamH = a->sink.find("OnMicTaken", [](const Event &e) { return e.num(0) == 10006; })->num(6);
    EXPECT_NE(streamB, stream);
    EXPECT_NE(streamH, stream);
    EXPECT_NE(streamH, streamB);
    // All three slots are held: the next user waits, and everybody sees him in the order.
    o->engine->OpenMic(1);
    ASSERT_TRUE(o->sink.waitForLine(QStringLiteral("排在麦序第1位")));
    ASSERT_TRUE(a->sink.waitFor("OnUserMicState", is(10004, 5)));
    o->engine->OpenMic(1);
    ASSERT_TRUE(o->sink.waitForLine(QStringLiteral("已经在麦序中了")));

    // A newcomer is told the states with the users and the slots on the air.
    auto m = entered(Manager, 1001);
    ASSERT_TRUE(m->waitPresent(10006));
    EXPECT_EQ(+m->engine->FindRoomUser(10001)->MicState, 1);
    EXPECT_EQ(+m->engine->FindRoomUser(10004)->MicState, 5);
    ASSERT_TRUE(m->sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == 10006 && e.num(4) == 2; }));
    EXPECT_EQ(m->sink.count("OnMicTaken"), 3);

    // The first holder steps down: his slot goes to the first waiting user.
    a->engine->CloseMic();
    ASSERT_TRUE(b->sink.waitFor("OnMicLeft", is(10001, 0)));
    ASSERT_TRUE(b->sink.waitFor("OnUserMicState", is(10001, 0)));
    ASSERT_TRUE(b->sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == 10004 && e.num(4) == 0; }));
    ASSERT_TRUE(o->sink.waitForLine(QStringLiteral("轮到您上公麦了")));

    // A holder who leaves the room frees his slot for everybody.
    const int before = int(a->sink.events.size());
    h.reset();
    ASSERT_TRUE(a->sink.waitFor("OnMicLeft", is(10006, 2)));
    EXPECT_TRUE(a->sink.find("OnUserLeave", [](const Event &e) { return e.num(0) == 10006; }, before));
}

TEST_F(RoomMicrophones, RoomsWithoutFreeMicrophonesNeedAManager)
{
    auto a = entered(Visitor, 1003);
    auto m = entered(Admin, 1003);
    ASSERT_TRUE(a->waitPresent(10005));
    a->engine->OpenMic(1);
    ASSERT_TRUE(a->sink.waitForLine(QStringLiteral("本房间不允许自由排麦")));
    a->engine->OpenMic(2);
    ASSERT_TRUE(a->sink.waitForLine(QStringLiteral("本房间不允许自由上私麦")));
    a->engine->InviteToMic(1, 10005);
    ASSERT_TRUE(a->sink.waitForLine(QStringLiteral("没有执行此操作的权限")));
    EXPECT_EQ(a->sink.count("OnUserMicState"), 0);

    // A manager invites, the whole room sees it; a user cannot take off a higher one, the manager can.
    m->engine->InviteToMic(1, 10001);
    ASSERT_TRUE(a->sink.waitFor("OnUserMicState", is(10001, 1)));
    ASSERT_TRUE(a->sink.waitForLine(QStringLiteral("邀请上了公麦")));
    a->engine->RemoveFromMic(10005);
    ASSERT_TRUE(a->sink.waitForLine(QStringLiteral("没有执行此操作的权限")));
    m->engine->InviteToMic(3, 10001); // from the public microphone to a VIP private one
    ASSERT_TRUE(m->sink.waitFor("OnUserMicState", is(10001, 3)));
    ASSERT_TRUE(m->sink.waitFor("OnMicLeft", is(10001, 0)));
    m->engine->RemoveFromMic(10001);
    ASSERT_TRUE(m->sink.waitFor("OnUserMicState", is(10001, 0)));
    ASSERT_TRUE(a->sink.waitFor("OnMicLeft", is(10001, 0x8000)));
    EXPECT_EQ(a->engine->GetMyUser()->PriMicState, 0);
}

TEST_F(RoomMicrophones, PrivateMicrophonesConnectViewersWithConsentAndCutThem)
{
    auto a = entered(Visitor, 1001);
    auto b = entered(Vip, 1001);
    auto h = entered(Host, 1001);
    ASSERT_TRUE(a->waitPresent(10006) && b->waitPresent(10006));

    // Open to everybody: the holder receives himself, the others a line with the link to connect.
    b->engine->OpenMic(2);
    ASSERT_TRUE(b->sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == 10002 && e.num(1) == 1 && e.num(4) == 0x8000; }));
    ASSERT_TRUE(a->sink.waitFor("OnUserMicState", is(10002, 2)));
    ASSERT_TRUE(a->sink.waitForLine(QStringLiteral("mic:10002_2")));
    EXPECT_EQ(a->sink.count("OnMicTaken"), 0) << "nobody receives a private microphone without connecting";
    EXPECT_EQ(b->engine->GetMyUser()->PriMicState, 2);

    a->engine->RequestPriVideo(10002);
    ASSERT_TRUE(a->sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == 10002 && e.num(1) == 0 && e.num(3) == 2; }));
    ASSERT_TRUE(b->sink.waitFor("OnPriMicViewer", is(10001, 1)));
    a->engine->RequestPriVideo(10002);
    ASSERT_TRUE(a->sink.waitForLine(QStringLiteral("您已经连接了")));

    // The holder cuts the viewer off.
    b->engine->CutPersonMicViewer(10001);
    ASSERT_TRUE(a->sink.waitFor("OnPriMicCut", [](const Event &e) { return e.num(0) == 10002; }));
    ASSERT_TRUE(b->sink.waitFor("OnPriMicViewer", is(10001, 0)));

    // VIP only: a visitor is refused, a paid rank gets in.
    b->engine->OpenMic(3);
    ASSERT_TRUE(a->sink.waitFor("OnUserMicState", is(10002, 3)));
    a->engine->RequestPriVideo(10002);
    ASSERT_TRUE(a->sink.waitForLine(QStringLiteral("只允许VIP用户连接")));
    h->engine->RequestPriVideo(10002);
    ASSERT_TRUE(h->sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == 10002; }));

    // With consent: the holder gets agree and refuse links; both answers reach the viewer.
    b->engine->OpenMic(4);
    ASSERT_TRUE(h->sink.waitFor("OnMicLeft", is(10002, 0x8000))) << "a viewer's window closes with the old kind";
    ASSERT_TRUE(a->sink.waitFor("OnUserMicState", is(10002, 4)));
    a->engine->RequestPriVideo(10002);
    ASSERT_TRUE(a->sink.waitForLine(QStringLiteral("请等待对方同意")));
    ASSERT_TRUE(b->sink.waitForLine(QStringLiteral("rm:agree_10001")));
    const Event *ask = b->sink.find("OnChatLine", [](const Event &e) { return e.arg(0).contains("rm:agree_10001"); });
    EXPECT_TRUE(ask->arg(0).contains(QStringLiteral("id=\"action_10001\""))) << ask->arg(0).toStdString();
    EXPECT_TRUE(ask->arg(0).contains(QStringLiteral("rm:refuse_10001")));
    b->engine->AnswerRequest(10001, 0);
    ASSERT_TRUE(a->sink.waitForLine(QStringLiteral("拒绝了您的私麦连接请求")));
    b->engine->AnswerRequest(10001, 1);
    ASSERT_TRUE(b->sink.waitForLine(QStringLiteral("没有需要答复的请求")));
    a->engine->RequestPriVideo(10002);
    ASSERT_TRUE(b->sink.waitFor("OnChatLine", [](const Event &e) { return e.arg(0).contains("rm:agree_10001"); }, 5000));
    b->engine->AnswerRequest(10001, 1);
    ASSERT_TRUE(a->sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == 10002 && e.num(3) == 4; }));

    // The viewer closes his window; then the holder leaves the room and the viewer is told.
    a->engine->StopVideo(10002);
    ASSERT_TRUE(b->sink.waitFor("OnPriMicViewer", [](const Event &e) { return e.num(0) == 10001 && e.num(1) == 0; }));
    b.reset();
    ASSERT_TRUE(a->sink.waitFor("OnUserMicState", is(10002, 0)));
}

// The coins and the seal are one transaction: a seal the store cannot write takes no coins, even when the
// store would not take back a refund either.
TEST_F(RoomMicrophones, ASealThatCannotBeStoredCostsNothing)
{
    auto a = entered(Visitor, 1003);
    auto v = entered(Vip, 1003); // 50000 coins
    ASSERT_TRUE(a->waitPresent(10002));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seal-faults"));
        db.setDatabaseName(Platform::databaseFile(p.dir.path()));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TRIGGER no_seals BEFORE INSERT ON seals BEGIN SELECT RAISE(ABORT, 'full'); END"));
        ASSERT_TRUE(q.exec("CREATE TRIGGER no_refunds BEFORE UPDATE OF coins ON accounts WHEN NEW.coins > OLD.coins "
                           "BEGIN SELECT RAISE(ABORT, 'no refunds'); END"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seal-faults"));

    v->engine->StampSeal(10001, 2007, "");
    ASSERT_TRUE(v->sink.waitForLine(roomtext::serviceFault()));
    EXPECT_EQ(p.platform->store().findByNumber(10002)->coins, 50000);
    EXPECT_FALSE(p.platform->roomStore().seals().contains(10001));
    EXPECT_EQ(a->sink.count("OnUserSeal"), 0);
}

TEST_F(RoomMicrophones, SealsAreChargedShownToEveryMemberAndEnd)
{
    auto a = entered(Visitor, 1003);
    auto v = entered(Vip, 1003); // 50000 coins
    ASSERT_TRUE(a->waitPresent(10002));

    v->engine->StampSeal(10001, 2999, "");
    ASSERT_TRUE(v->sink.waitForLine(QStringLiteral("该印章不存在")));
    v->engine->StampSeal(10001, 9000, "") ; // the catalogue's broken entry was left out
    ASSERT_TRUE(v->sink.waitFor("OnChatLine", [](const Event &e) { return e.arg(0).contains(QStringLiteral("该印章不存在")); }, 5000));

    v->engine->StampSeal(10001, 2007, "");
    ASSERT_TRUE(a->sink.waitFor("OnUserSeal", is(10001, 2007)));
    ASSERT_TRUE(v->sink.waitFor("OnUserSeal", is(10001, 2007)));
    ASSERT_TRUE(v->sink.waitFor("OnBalance", [](const Event &e) { return e.num(0) == 49500; }));
    ASSERT_TRUE(a->sink.waitForLine(QStringLiteral("盖上了“鲜花”印章")));
    EXPECT_EQ(v->engine->FindRoomUser(10001)->SealNumber, 2007);
    v->engine->StampSeal(10001, 1001, "");
    ASSERT_TRUE(v->sink.waitForLine(QStringLiteral("已经有印章了")));

    // A newcomer sees the seal with the user; so does a chat line's sender seal.
    auto m = entered(Manager, 1003);
    ASSERT_TRUE(m->waitPresent(10001));
    const Event *enter = m->sink.find("OnUserEnter", [](const Event &e) { return e.num(0) == 10001; });
    ASSERT_TRUE(enter);
    EXPECT_EQ(enter->num(10), 2007);

    // Clearing costs 10000 coins, which the visitor has not got.
    a->engine->ClearSeal(10001, "");
    ASSERT_TRUE(a->sink.waitForLine(QStringLiteral("您的金币不足")));
    v->engine->ClearSeal(10001, "");
    ASSERT_TRUE(m->sink.waitFor("OnUserSeal", is(10001, 0)));
    ASSERT_TRUE(v->sink.waitFor("OnBalance", [](const Event &e) { return e.num(0) == 39500; }));
    EXPECT_EQ(p.platform->store().findByNumber(10002)->coins, 39500);

    // A seal ends by itself when its time is up (here: looked at an hour later).
    v->engine->StampSeal(10003, 1001, "");
    ASSERT_TRUE(a->sink.waitFor("OnUserSeal", is(10003, 1001)));
    EXPECT_EQ(p.platform->roomStore().seals().value(10003).seal, 1001);
    p.platform->roomService()->expireSeals(QDateTime::currentSecsSinceEpoch() + 30 * 60);
    EXPECT_TRUE(p.platform->roomStore().seals().contains(10003)) << "60 minutes have not passed";
    p.platform->roomService()->expireSeals(QDateTime::currentSecsSinceEpoch() + 3600);
    ASSERT_TRUE(a->sink.waitFor("OnUserSeal", is(10003, 0)));
    EXPECT_FALSE(p.platform->roomStore().seals().contains(10003));
}

TEST_F(RoomMicrophones, InvitationsMoveNoHigherUserAndInvisibleActorsStayUnnamed)
{
    auto owner = entered(Owner, 1001);     // level 50 here, VIP rank 1080
    auto manager = entered(Manager, 1001); // level 30 here
    auto host = entered(Host, 1001);
    auto visitor = entered(Visitor, 1001);
    auto admin = std::make_unique<RoomClient>();
    ASSERT_TRUE(admin->enterAndWait(p.roomPort(), 1001, Admin.number, QString::fromLatin1(Admin.password), {}, true));
    ASSERT_TRUE(owner->waitPresent(10001) && manager->waitPresent(10006));

    // An invitation would take the master off his own microphone: refused, as taking him off is.
    owner->engine->OpenMic(2);
    ASSERT_TRUE(manager->sink.waitFor("OnUserMicState", is(10004, 2)));
    manager->engine->InviteToMic(1, 10004);
    ASSERT_TRUE(manager->sink.waitForLine(QStringLiteral("级别不低于您")));
    EXPECT_EQ(+manager->engine->FindRoomUser(10004)->MicState, 2);
    // A user on no microphone may be invited by a lower level.
    host->engine->OpenMic(1);
    ASSERT_TRUE(owner->sink.waitFor("OnUserMicState", is(10006, 1)));
    owner->engine->InviteToMic(3, 10006); // the master moves the host from the public microphone: he outranks
    ASSERT_TRUE(host->sink.waitFor("OnUserMicState", is(10006, 3)));

    // The invisible site master may not watch (he would be named to the holder).
    admin->engine->RequestPriVideo(10004);
    ASSERT_TRUE(admin->sink.waitForLine(QStringLiteral("隐身状态下不能连接私麦")));
    EXPECT_EQ(owner->sink.count("OnPriMicViewer"), 0);

    // He stamps a seal: everybody sees the seal, but only the target and those who see invisible users read
    // who did it.
    admin->engine->StampSeal(10001, 2007, "");
    ASSERT_TRUE(host->sink.waitFor("OnUserSeal", is(10001, 2007)));
    ASSERT_TRUE(visitor->sink.waitForLine(QStringLiteral("盖上了")));
    ASSERT_TRUE(admin->sink.waitForLine(QStringLiteral("盖上了")));
    host->say(QStringLiteral("<FONT STYLE=\"color:#000000\">收尾</FONT>"));
    ASSERT_TRUE(visitor->sink.waitForLine(QStringLiteral("收尾")));
    EXPECT_FALSE(host->sink.find("OnChatLine", [](const Event &e) { return e.arg(0).contains(QStringLiteral("盖上了")); }));
    EXPECT_FALSE(owner->sink.find("OnChatLine", [](const Event &e) { return e.arg(0).contains(QStringLiteral("盖上了")); }));
}

TEST_F(RoomMicrophones, CityTitlesEndForEveryRoomAtOnce)
{
    {
        // Make the VIP demo account a city lord before anybody enters.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("citytitle"));
        db.setDatabaseName(p.platform->store().databaseFile());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE accounts SET level = 100 WHERE number = 10002")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("citytitle"));

    auto a = entered(Visitor, 1003);
    auto v = entered(Vip, 1003);
    ASSERT_TRUE(a->waitPresent(10002));
    EXPECT_EQ(+a->engine->FindRoomUser(10002)->RoomLevel, 100);

    p.platform->roomService()->resetCityTitles();
    ASSERT_TRUE(a->sink.waitFor("OnCityTitleReset"));
    ASSERT_TRUE(v->sink.waitFor("OnCityTitleReset"));
    EXPECT_EQ(+a->engine->FindRoomUser(10002)->RoomLevel, 10) << "rank 1010 / 100";
    EXPECT_EQ(+v->engine->GetMyUser()->RoomLevel, 10);
    EXPECT_EQ(a->sink.count("OnUserLevel"), 0) << "the reset itself says it";
    EXPECT_EQ(p.platform->store().findByNumber(10002)->level, 10);
}

TEST(RoomMicrophonePace, RequestsForOnePrivateMicrophoneArePaced)
{
    // Each request reaches the holder; asking, giving up and asking again may not flood him.
    RoomPlatform p([](PlatformConfig &c) { c.micRequestIntervalSeconds = 60; });
    ASSERT_TRUE(p.started);
    RoomClient holder, viewer;
    ASSERT_TRUE(holder.enterAndWait(p.roomPort(), 1001, Vip.number, QString::fromLatin1(Vip.password)));
    ASSERT_TRUE(viewer.enterAndWait(p.roomPort(), 1001, Visitor.number, QString::fromLatin1(Visitor.password)));
    holder.engine->OpenMic(4);
    ASSERT_TRUE(viewer.sink.waitFor("OnUserMicState", [](const Event &e) { return e.num(0) == 10002 && e.num(1) == 4; }));
    viewer.engine->RequestPriVideo(10002);
    ASSERT_TRUE(holder.sink.waitForLine(QStringLiteral("rm:agree_10001")));
    viewer.engine->StopVideo(10002); // drops the pending request
    viewer.engine->RequestPriVideo(10002);
    ASSERT_TRUE(viewer.sink.waitForLine(QStringLiteral("请求太频繁")));
    int asked = 0;
    for (const QString &line : holder.sink.lines())
        asked += line.contains(QStringLiteral("rm:agree_10001")) ? 1 : 0;
    EXPECT_EQ(asked, 1);
}

TEST(RoomMicrophonePace, TakingTheMicrophoneAgainAtOnceIsRefused)
{
    // Each change goes to the whole room: a user flips his microphone no faster than he may chat.
    RoomPlatform p([](PlatformConfig &c) { c.chatIntervalMs = 60000; });
    ASSERT_TRUE(p.started);
    RoomClient a;
    ASSERT_TRUE(a.engine);
    ASSERT_TRUE(a.enterAndWait(p.roomPort(), 1001, Visitor.number, QString::fromLatin1(Visitor.password)));
    a.engine->OpenMic(1);
    ASSERT_TRUE(a.sink.waitFor("OnUserMicState", [](const Event &e) { return e.num(0) == 10001 && e.num(1) == 1; }));
    a.engine->CloseMic(); // stepping down is never held back
    ASSERT_TRUE(a.sink.waitFor("OnUserMicState", [](const Event &e) { return e.num(0) == 10001 && e.num(1) == 0; }));
    a.engine->OpenMic(2);
    ASSERT_TRUE(a.sink.waitForLine(QStringLiteral("上下麦太频繁")));
    EXPECT_EQ(a.sink.count("OnUserMicState"), 2);
}

} // namespace
