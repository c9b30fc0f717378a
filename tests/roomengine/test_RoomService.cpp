// The room service in-process on an ephemeral loopback port, driven by real engines loaded from
// libClientModule.so: entering, seeing each other, chat, refusals, rights decided by the service, malformed
// frames, lost connections.
#include "RoomTestSupport.h"

#include <gtest/gtest.h>

using namespace roomtest;

namespace {

// The line an editor would send: font markup around the text and a backslash code, which the first
// test expects to come back to the other members as an Emotions/5.gif image.
const QString Hello = QStringLiteral("<FONT STYLE=\"font:10pt 宋体; color:#000000\">大家好 \\e105</FONT>");

// Each test gets its own fixture object, so each starts with a new in-process platform `p` and its
// own store; members, bans, managers and renames from one test never reach another.
class RoomServiceTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test talks to a platform
    // that did not start; the message carries the platform's own start error.
    void SetUp() override { ASSERT_TRUE(p.started) << p.startError.toStdString(); }

    // Builds a client for `who` and enters `room`, optionally with a room password and asking to
    // hide. Failures are reported without stopping, and the client goes back in any case, so every
    // caller checks `engine` itself before using it.
    std::unique_ptr<RoomClient> entered(const Demo &who, int room, const QString &roomPassword = {},
                                        bool hidden = false)
    {
        auto c = std::make_unique<RoomClient>();
        // EXPECT rather than ASSERT: gtest's ASSERT macros return from the function and so only
        // work in functions returning void, which this one does not.
        EXPECT_NE(c->engine, nullptr) << c->helper.ErrorString().toStdString();
        // With no engine loaded there is nothing to enter with; the client goes back as it is and
        // the caller's own ASSERT on `engine` stops the test.
        if (!c->engine)
            return c;
        // On a failed entry the message names the account and, if the service refused it, the
        // refusal text from OnLoginFailed, or nothing when the entry only timed out.
        EXPECT_TRUE(c->enterAndWait(p.roomPort(), room, who.number, QString::fromLatin1(who.password), roomPassword,
                                    hidden))
            << who.number << " " << (c->sink.find("OnLoginFailed") ? c->sink.find("OnLoginFailed")->arg(0).toStdString() : "");
        return c;
    }

    // Owns the in-process platform; the tests reach its room service, room store and account store
    // through `p.platform`, and ask it for the room and login ports.
    RoomPlatform p;
};

TEST_F(RoomServiceTest, UsersEnterSeeEachOtherChatAndLeave)
{
    auto a = entered(Visitor, 1003);
    ASSERT_TRUE(a->engine);
    // OnRoomEntered carries the room's name as argument 0 and the room number, coins and two more
    // counts as numbers 1 to 4.
    const Event *e = a->sink.find("OnRoomEntered");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->arg(0), QStringLiteral("情感驿站"));
    EXPECT_EQ(e->num(1), 1003);
    EXPECT_EQ(e->num(2), 1000); // coins of the demo account
    EXPECT_EQ(e->num(3), 200);
    EXPECT_EQ(e->num(4), 1);
    // The records were current when the callback came.
    EXPECT_EQ(+a->engine->GetMyUser()->UserID, 10001u);
    EXPECT_EQ(a->engine->GetMyUser()->UserNameText(), QStringLiteral("演示用户"));
    // The unary plus turns each record field into a plain value, promoted to int if narrower, so
    // gtest compares and prints a number instead of taking a reference to the field.
    EXPECT_EQ(+a->engine->GetMyUser()->Money, 1000);
    EXPECT_EQ(+a->engine->GetRoomData()->RoomID, 1003u);
    EXPECT_EQ(a->engine->GetRoomData()->RoomNameText(), QStringLiteral("情感驿站"));
    ASSERT_TRUE(a->waitPresent(10001)); // the user list holds the user himself

    // B enters second: he is told of A without an announcement, while A is sent an enter event and
    // an enter line for B.
    auto b = entered(Owner, 1003);
    ASSERT_TRUE(b->engine);
    // B is told who was there (without an announcement); A sees B arrive, with an enter line.
    ASSERT_TRUE(b->waitPresent(10001));
    // The predicate picks B (10004), because A's own entry also produced an OnUserEnter event for
    // 10001.
    ASSERT_TRUE(a->sink.waitFor("OnUserEnter", [](const Event &e) { return e.num(0) == 10004; }));
    const Event *enter = a->sink.find("OnUserEnter", [](const Event &e) { return e.num(0) == 10004; });
    EXPECT_EQ(enter->arg(1), QStringLiteral("室主小王"));
    EXPECT_EQ(enter->num(3), 50);   // level
    EXPECT_EQ(enter->num(4), 1080); // rank
    EXPECT_EQ(enter->num(5), 2016); // star
    ASSERT_TRUE(a->sink.waitForLine(QStringLiteral("进入房间")));
    // The engine's user list is updated along with the callback: the record found for B holds the
    // same name, level and star the event gave.
    const TRoomUserData *seen = a->engine->FindRoomUser(10004);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->UserNameText(), QStringLiteral("室主小王"));
    EXPECT_EQ(+seen->RoomLevel, 50);
    EXPECT_EQ(+seen->Star, 2016);
    EXPECT_EQ(b->sink.count("OnChatLine"), 0) << "nobody announces the users already present";

    // Public chat reaches the others as a public line of kind 1; the sender gets no copy.
    b->say(Hello);
    // The line is matched by a piece of its text, not the whole markup, because the service
    // rewrites it: sender tag in front, image for the backslash code.
    ASSERT_TRUE(a->sink.waitForLine(QStringLiteral("大家好")));
    const Event *line = a->sink.find("OnChatLine", [](const Event &e) { return e.arg(0).contains("大家好"); });
    EXPECT_EQ(line->num(1), 1);
    EXPECT_EQ(line->num(2), 1);
    // The relayed line names its sender as id, number and name, so the receiver can tell who
    // spoke.
    EXPECT_TRUE(line->arg(0).contains(QStringLiteral("id:10004:室主小王")));
    EXPECT_TRUE(line->arg(0).contains(QStringLiteral("Emotions/5.gif"))) << line->arg(0).toStdString();
    // Private chat: a private line of kind 2 to the receiver only, who may answer automatically.
    a->say(QStringLiteral("<FONT STYLE=\"font:10pt 宋体\">悄悄话</FONT>"), 10004, QStringLiteral("室主小王"), true);
    // The private line goes to B only, and the last argument of say() asks for an automatic
    // answer, which shows up at B as OnReplyRequest naming A (10001).
    ASSERT_TRUE(b->sink.waitForLine(QStringLiteral("悄悄话")));
    const Event *priv = b->sink.find("OnChatLine", [](const Event &e) { return e.arg(0).contains("悄悄话"); });
    EXPECT_EQ(priv->num(1), 0);
    EXPECT_EQ(priv->num(2), 2);
    ASSERT_TRUE(b->sink.waitFor("OnReplyRequest"));
    EXPECT_EQ(b->sink.find("OnReplyRequest")->num(0), 10001);
    // B's own public line never came back to him: senders get no copy of what they say.
    EXPECT_FALSE(b->sink.find("OnChatLine", [](const Event &e) { return e.arg(0).contains("大家好"); }));

    // B leaves: A sees him go; B gets no end of connection for a leave he asked for.
    b->engine->LeaveRoom();
    // A learns of B's leave as an event and as a line, and B's record is gone from A's user list.
    ASSERT_TRUE(a->sink.waitFor("OnUserLeave", [](const Event &e) { return e.num(0) == 10004; }));
    EXPECT_EQ(a->engine->FindRoomUser(10004), nullptr);
    ASSERT_TRUE(a->sink.waitForLine(QStringLiteral("离开了房间")));
    EXPECT_EQ(b->sink.count("OnConnectionEnded"), 0);
    // The member count is polled because the service handles the leave asynchronously; 1 means
    // only A is still in room 1003.
    EXPECT_TRUE(waitUntil([&] { return p.platform->roomService()->memberCount(1003) == 1; }));
}

TEST_F(RoomServiceTest, EntriesAreRefusedWithTheServiceText)
{
    // One refusal case: the account, both passwords, the room, and the exact text the refusal must
    // carry.
    struct Case
    {
        const char *what;
        int room;
        Demo who;
        QString password; // account password
        QString roomPassword;
        QString expected; // empty = entered
    };
    // Room 1004 has a room password; the cases cover wrong, missing and right passwords, and
    // accounts that need none.
    const Case cases[] = {
        {"wrong room password", 1004, Visitor, "demo10001", "nope", QStringLiteral("房间密码错误！")},
        {"no room password", 1004, Visitor, "demo10001", "", QStringLiteral("房间密码错误！")},
        // Of the right length (7 bytes like vip1004): the bytes are compared, not only the length.
        {"wrong last character", 1004, Visitor, "demo10001", "vip1005", QStringLiteral("房间密码错误！")},
        {"wrong first character", 1004, Visitor, "demo10001", "Vip1004", QStringLiteral("房间密码错误！")},
        {"right room password", 1004, Host, "demo10006", "vip1004", QString()},
        {"site master needs none", 1004, Admin, "demo10005", "", QString()},
        {"the room's master needs none", 1004, Owner, "demo10004", "", QString()},
        {"wrong account password", 1003, Visitor, "wrong", "", QStringLiteral("密码错误，无法进入房间！")},
        {"no such room", 4242, Visitor, "demo10001", "", QStringLiteral("房间不存在！")},
        {"no such account", 1003, {999, ""}, "x", "", QStringLiteral("用户不存在！")},
    };
    // Each case uses a new client on the same platform, so the events of one case never count for
    // the next.
    for (const Case &c : cases) {
        RoomClient client;
        ASSERT_TRUE(client.engine);
        // enterAndWait is true only if the entry went through; a refusal or a timeout both give
        // false.
        const bool in = client.enterAndWait(p.roomPort(), c.room, c.who.number, c.password, c.roomPassword);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(in) << c.what;
        } else {
            EXPECT_FALSE(in) << c.what;
            // A refusal must come as OnLoginFailed with the service's text, compared exactly
            // rather than as a piece.
            const Event *f = client.sink.find("OnLoginFailed");
            ASSERT_TRUE(f) << c.what;
            EXPECT_EQ(f->arg(0), c.expected) << c.what;
            // After a refusal no operation reaches the service; the engine says so.
            EXPECT_EQ(client.engine->AddFavorite(), -1);
        }
        // Every case leaves, entered or not, so no member from an earlier case is still in the
        // room when the next one enters.
        client.engine->LeaveRoom();
    }
}

// Both members are in the room with a password, but only the site master's record holds its text;
// the host only learns that one exists.
TEST_F(RoomServiceTest, ThePasswordOfARoomReachesOnlyItsEditors)
{
    auto host = entered(Host, 1004, QStringLiteral("vip1004"));
    auto admin = entered(Admin, 1004);
    ASSERT_TRUE(host->engine && admin->engine);
    // HasPassword is 1 while the text is empty: the flag alone tells the host the room is locked.
    EXPECT_EQ(+host->engine->GetRoomData()->HasPassword, 1);
    EXPECT_TRUE(host->engine->GetRoomData()->PasswordText().isEmpty());
    EXPECT_EQ(admin->engine->GetRoomData()->PasswordText(), QStringLiteral("vip1004"));
}

TEST_F(RoomServiceTest, InvisibleEntryIsGrantedByLevelAndHiddenFromThoseWhoMayNotSee)
{
    auto visitor = entered(Visitor, 1003);
    // The site master asks to hide and is allowed to; the host makes the same request at 542 and
    // is refused.
    auto admin = entered(Admin, 1003, {}, true);
    // A visitor asking to hide enters visibly and is told why.
    auto host = entered(Host, 1003, {}, true);
    ASSERT_TRUE(visitor->engine && admin->engine && host->engine);
    // The host's refusal comes as a line to him alone, and he then appears to the others like any
    // member.
    ASSERT_TRUE(host->sink.waitForLine(QStringLiteral("您没有隐身进入房间的权限")));
    ASSERT_TRUE(visitor->waitPresent(10006));
    ASSERT_TRUE(admin->waitPresent(10006));
    // The site master sees everybody; the others never hear of him.
    EXPECT_TRUE(admin->waitPresent(10001));
    // Neither of the members without the right has a record of the hidden master, and the visitor
    // never got an enter event for him.
    EXPECT_EQ(visitor->engine->FindRoomUser(10005), nullptr);
    EXPECT_EQ(host->engine->FindRoomUser(10005), nullptr);
    EXPECT_FALSE(visitor->sink.find("OnUserEnter", [](const Event &e) { return e.num(0) == 10005; }));
    // The master's own entry reaches himself, marked invisible in number 8 of the event.
    const Event *self = admin->sink.find("OnUserEnter", [](const Event &e) { return e.num(0) == 10005; });
    ASSERT_TRUE(self);
    EXPECT_EQ(self->num(8), 1); // invisible flag
    // Nor of his leaving.
    admin->engine->LeaveRoom();
    // Waiting for the count of 2 makes sure the service has dealt with the leave before the test
    // looks for any leave notice.
    ASSERT_TRUE(waitUntil([&] { return p.platform->roomService()->memberCount(1003) == 2; }));
    // The visitor's chat reaching the host serves as a marker: only after it has arrived is the
    // visitor's event list checked for a leave of 10005.
    visitor->say(Hello);
    ASSERT_TRUE(host->sink.waitForLine(QStringLiteral("大家好")));
    EXPECT_FALSE(visitor->sink.find("OnUserLeave", [](const Event &e) { return e.num(0) == 10005; }));
}

TEST_F(RoomServiceTest, RightsAreDecidedByTheService)
{
    // Visitor, room manager and the room's master enter 1001 in this order, giving three levels
    // for the checks that follow.
    auto visitor = entered(Visitor, 1001);
    auto manager = entered(Manager, 1001);
    auto owner = entered(Owner, 1001);
    ASSERT_TRUE(visitor->engine && manager->engine && owner->engine);
    ASSERT_TRUE(visitor->waitPresent(10004));

    // A registered user's engine asks for a kick anyway: refused with a system line, nobody leaves.
    visitor->engine->KickUser(1, 10003);
    // The service refuses the kick itself, so the visitor's engine hears of it as a system line.
    ASSERT_TRUE(visitor->sink.waitForLine(QStringLiteral("您没有执行此操作的权限。")));
    // A room manager may not act on the master.
    manager->engine->BanChat(10004, 2, 86400000, 1);
    ASSERT_TRUE(manager->sink.waitForLine(QStringLiteral("您不能对级别不低于您的用户执行此操作。")));
    // Still 3 members: neither refused action removed anyone.
    EXPECT_EQ(p.platform->roomService()->memberCount(1001), 3);

    // The manager bans the visitor from chat: everybody sees the ban, the visitor's record shows it and his
    // messages are refused by the service.
    manager->engine->BanChat(10001, 2, 86400000, 1);
    // The ban is announced as OnUserChatBan with the target and the new state; the visitor's own
    // record follows it.
    ASSERT_TRUE(visitor->sink.waitFor("OnUserChatBan", [](const Event &e) { return e.num(0) == 10001 && e.num(1) == 1; }));
    EXPECT_EQ(+visitor->engine->GetMyUser()->ChatBanned, 1);
    ASSERT_TRUE(owner->sink.waitFor("OnUserChatBan"));
    // The master's copy of the visitor's record shows the ban too, so every member's list is
    // updated, not only the target's.
    EXPECT_EQ(+owner->engine->FindRoomUser(10001)->ChatBanned, 1);
    visitor->say(Hello);
    // The banned visitor's chat is refused by the service with a line to him, instead of being
    // relayed.
    ASSERT_TRUE(visitor->sink.waitForLine(QStringLiteral("您在本房间被禁止发言")));
    manager->engine->BanChat(10001, 2, 86400000, 0);
    ASSERT_TRUE(visitor->sink.waitFor("OnUserChatBan", [](const Event &e) { return e.num(1) == 0; }));
    EXPECT_EQ(+visitor->engine->GetMyUser()->ChatBanned, 0);

    // The master makes the visitor a temporary manager: his level changes everywhere.
    owner->engine->SetTempManager(10001);
    ASSERT_TRUE(visitor->sink.waitFor("OnUserLevel", [](const Event &e) { return e.num(0) == 10001 && e.num(1) == 29; }));
    EXPECT_EQ(+visitor->engine->GetMyUser()->RoomLevel, 29);
    ASSERT_TRUE(manager->sink.waitFor("OnUserLevel"));
    EXPECT_EQ(+manager->engine->FindRoomUser(10001)->RoomLevel, 29);

    // Equal levels: one temporary manager may neither kick nor ban another. The refusal line comes after
    // the service has decided, so the count checked then is final.
    auto vip = entered(Vip, 1001);
    ASSERT_TRUE(vip->engine);
    owner->engine->SetTempManager(10002);
    ASSERT_TRUE(visitor->sink.waitFor("OnUserLevel", [](const Event &e) { return e.num(0) == 10002 && e.num(1) == 29; }));
    visitor->engine->KickUser(1, 10002);
    ASSERT_TRUE(visitor->sink.waitForLine(QStringLiteral("您不能对级别不低于您的用户执行此操作。")));
    // 4 members: visitor, manager, master and VIP; the refused kick removed no one.
    EXPECT_EQ(p.platform->roomService()->memberCount(1001), 4);
    // The kick refusal above has the same text as the ban refusal awaited next; clearing the
    // events makes the next wait see only the new line.
    visitor->sink.events.clear();
    visitor->engine->BanChat(10002, 2, 86400000, 1);
    ASSERT_TRUE(visitor->sink.waitForLine(QStringLiteral("您不能对级别不低于您的用户执行此操作。")));
    // No ban event reached the VIP, and his own record stays unbanned.
    EXPECT_FALSE(vip->sink.find("OnUserChatBan"));
    EXPECT_EQ(+vip->engine->GetMyUser()->ChatBanned, 0);
    vip->engine->LeaveRoom();
    // The VIP leaves, back to the 3 members from the start.
    ASSERT_TRUE(waitUntil([&] { return p.platform->roomService()->memberCount(1001) == 3; }));

    owner->engine->CancelTempManager(10001);
    // The predicate looks only at the level: the visitor, who had 29, goes back to level 1; the
    // VIP has already left.
    ASSERT_TRUE(visitor->sink.waitFor("OnUserLevel", [](const Event &e) { return e.num(1) == 1; }));

    // The master kicks the visitor: the connection is over for good (kind 0) and the others see him leave.
    owner->engine->KickUser(1, 10001);
    // Kind 0 in number 1 marks a connection ended for good, with the kick text as argument 0.
    ASSERT_TRUE(visitor->sink.waitFor("OnConnectionEnded"));
    const Event *end = visitor->sink.find("OnConnectionEnded");
    EXPECT_EQ(end->num(1), 0);
    EXPECT_TRUE(end->arg(0).contains(QStringLiteral("踢出了房间"))) << end->arg(0).toStdString();
    ASSERT_TRUE(manager->sink.waitFor("OnUserLeave", [](const Event &e) { return e.num(0) == 10001; }));
}

TEST_F(RoomServiceTest, BlacklistAndRenameArePersisted)
{
    auto owner = entered(Owner, 1002);
    auto visitor = entered(Visitor, 1002);
    auto admin = entered(Admin, 1002);
    ASSERT_TRUE(owner->engine && visitor->engine && admin->engine);
    ASSERT_TRUE(owner->waitPresent(10001));

    // Kind 2 of a kick also puts the visitor on the room's blacklist, as the refused entry below
    // shows.
    owner->engine->KickUser(2, 10001);
    ASSERT_TRUE(visitor->sink.waitFor("OnConnectionEnded"));
    // A new client for the same account: the blacklist holds the account, so any new connection to
    // the room is refused.
    RoomClient again;
    EXPECT_FALSE(again.enterAndWait(p.roomPort(), 1002, 10001, "demo10001"));
    ASSERT_TRUE(again.sink.find("OnLoginFailed"));
    EXPECT_EQ(again.sink.find("OnLoginFailed")->arg(0), QStringLiteral("您已被列入本房间的黑名单，不能进入！"));

    // The settings dialog's copy: the site master renames the room and turns the enter lines off.
    TRoomData room = *admin->engine->GetRoomData();
    // Copies of the engine's records, edited as the settings dialog would edit them, then sent
    // whole.
    TRoomNoticeData notices = *admin->engine->GetRoomNotices();
    room.SetRoomNameText(QStringLiteral("新的音乐之声"));
    room.EnterInfoEnabled = 0;
    notices.SetNoticeText(2, QStringLiteral("第二条公告"));
    // The last argument 1 sends the notices along; the calls in this file that pass 0 give
    // unchanged or null notices.
    admin->engine->SaveRoomSettings(&room, 1, &notices, 1);
    // The master sees the rename with the room number and the new name, then the new note, and the
    // site master gets a saved line.
    ASSERT_TRUE(owner->sink.waitFor("OnRoomRename"));
    EXPECT_EQ(owner->sink.find("OnRoomRename")->arg(1), QStringLiteral("新的音乐之声"));
    EXPECT_EQ(owner->sink.find("OnRoomRename")->num(0), 1002);
    ASSERT_TRUE(owner->sink.waitFor("OnRoomNote", [](const Event &e) { return e.arg(0).contains("第二条公告"); }));
    ASSERT_TRUE(admin->sink.waitForLine(QStringLiteral("房间设置已保存。")));
    // The engine's own records follow the change: name, enter-line switch and the second notice.
    EXPECT_EQ(owner->engine->GetRoomData()->RoomNameText(), QStringLiteral("新的音乐之声"));
    EXPECT_EQ(+owner->engine->GetRoomData()->EnterInfoEnabled, 0);
    EXPECT_EQ(owner->engine->GetRoomNotices()->NoticeText(2), QStringLiteral("第二条公告"));
    // The room store holds the new settings, so they last beyond the members' connections.
    const auto stored = p.platform->roomStore().find(1002);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->info.name, QStringLiteral("新的音乐之声"));
    EXPECT_EQ(stored->info.enterInfoEnabled, 0);

    // The demo master renames his own room.
    room = *owner->engine->GetRoomData();
    room.SetRoomNameText(QStringLiteral("室主的音乐之声"));
    // The master's save passes 0 and his unchanged notices, so only the room record changes.
    owner->engine->SaveRoomSettings(&room, 1, owner->engine->GetRoomNotices(), 0);
    ASSERT_TRUE(admin->sink.waitFor("OnRoomRename", [](const Event &e) { return e.arg(1) == QStringLiteral("室主的音乐之声"); }));
    EXPECT_EQ(p.platform->roomStore().find(1002)->info.name, QStringLiteral("室主的音乐之声"));
    // A plain user may not save settings at all.
    auto host = entered(Host, 1002);
    ASSERT_TRUE(host->engine);
    // A plain member sends his unchanged records, and the save is still refused with a line to
    // him.
    host->engine->SaveRoomSettings(host->engine->GetRoomData(), 1, host->engine->GetRoomNotices(), 1);
    ASSERT_TRUE(host->sink.waitForLine(QStringLiteral("您不是本房间房主，不能修改房间信息！")));
}

TEST_F(RoomServiceTest, BalancesFollowHornsAndExchanges)
{
    auto vip = entered(Vip, 1003);
    auto visitor = entered(Visitor, 1003);
    ASSERT_TRUE(vip->engine && visitor->engine);
    ASSERT_TRUE(vip->waitPresent(10001));

    // The horn text goes to the engine as GBK bytes, not as a QString.
    const QByteArray horn = gbk::encode(QStringLiteral("<FONT STYLE=\"font:10pt 宋体\">喇叭来了</FONT>"));
    vip->engine->SendHorn(horn.constData(), 0);
    ASSERT_TRUE(visitor->sink.waitFor("OnHornLine"));
    EXPECT_TRUE(visitor->sink.find("OnHornLine")->arg(0).contains(QStringLiteral("喇叭来了")));
    ASSERT_TRUE(vip->sink.waitFor("OnBalance"));
    // The horn's price is taken from the VIP, leaving 48000 coins, reported as OnBalance and in
    // his own record.
    EXPECT_EQ(vip->sink.find("OnBalance")->num(0), 48000);
    EXPECT_EQ(+vip->engine->GetMyUser()->Money, 48000);

    // Exchanges: below 1000 and above the points held are refused; 1000 points give 800 coins.
    vip->engine->ExchangePoints(999);
    ASSERT_TRUE(vip->sink.waitForLine(QStringLiteral("积分大于1000才能兑换！")));
    vip->engine->ExchangePoints(5000);
    ASSERT_TRUE(vip->sink.waitForLine(QStringLiteral("兑换的积分不能超过现有礼品积分！")));
    vip->engine->ExchangePoints(1000);
    // 1000 points become 800 coins: 48000 + 800 = 48800, and points drop from 3000 to 2000, which
    // is also why 5000 above was more than he held.
    ASSERT_TRUE(vip->sink.waitFor("OnBalance", [](const Event &e) { return e.num(1) == 2000; }));
    EXPECT_EQ(+vip->engine->GetMyUser()->Money, 48800);
    EXPECT_EQ(+vip->engine->GetMyUser()->GiftPoints, 2000);
    // The account store holds the new coins, so the exchange was saved, not only reported.
    EXPECT_EQ(p.platform->store().findByNumber(10002)->coins, 48800);

    // A registered user may neither blow the horn nor exchange; his coins stay.
    visitor->engine->SendHorn(horn.constData(), 0);
    ASSERT_TRUE(visitor->sink.waitForLine(QStringLiteral("注册用户暂时无法使用此功能")));
    // The refused horn took nothing: the visitor still has the demo account's 1000 coins.
    EXPECT_EQ(p.platform->store().findByNumber(10001)->coins, 1000);
}

// A user in two rooms hears every change of his coins in both, the bank's included.
TEST_F(RoomServiceTest, BalancesReachEveryRoomOfTheUser)
{
    // One account in two rooms at once: each room has its own connection, and neither entry ends
    // the other.
    auto first = entered(Vip, 1003);
    auto second = entered(Vip, 1001);
    ASSERT_TRUE(first->engine && second->engine);

    const QByteArray horn = gbk::encode(QStringLiteral("<FONT STYLE=\"font:10pt 宋体\">喇叭</FONT>"));
    // The horn is paid in the first room, and both rooms hear the new balance of 48000.
    first->engine->SendHorn(horn.constData(), 0);
    for (RoomClient *c : {first.get(), second.get()})
        EXPECT_TRUE(c->sink.waitFor("OnBalance", [](const Event &e) { return e.num(0) == 48000; }));

    // The deposit goes through the login service, a separate protocol and port, to show balance
    // changes outside the rooms reach them too.
    platformtest::LoginClient bank;
    ASSERT_TRUE(bank.connectTo(p.loginPort()));
    loginpkt::BankRequest deposit;
    deposit.userNumber = Vip.number;
    deposit.digest = loginpkt::PasswordDigest(QString::fromLatin1(Vip.password));
    deposit.operation = loginpkt::BankDeposit;
    // 1500 coins go to the bank: 48000 - 1500 = 46500 in hand, reported in both rooms.
    deposit.coins = 1500;
    const auto reply = bank.request(loginpkt::BuildBankRequest(deposit));
    ASSERT_TRUE(reply);
    // An empty error in the parsed reply means the bank took the deposit.
    ASSERT_TRUE(loginpkt::ParseBankReply(*reply)->error.isEmpty());
    for (RoomClient *c : {first.get(), second.get()}) {
        EXPECT_TRUE(c->sink.waitFor("OnBalance", [](const Event &e) { return e.num(0) == 46500; }));
        EXPECT_EQ(+c->engine->GetMyUser()->Money, 46500);
    }
}

TEST_F(RoomServiceTest, EveryOperationIsAnswered)
{
    auto a = entered(Owner, 1003);
    auto b = entered(Visitor, 1003);
    ASSERT_TRUE(a->engine && b->engine);
    ASSERT_TRUE(a->waitPresent(10001));
    // The master's engine; each case below calls one operation on it, with the visitor (10001) as
    // the target where one is needed.
    IClientEngine *e = a->engine;
    struct Case
    {
        const char *what;
        std::function<void()> call;
        QString answer; // a piece of the system line that must come back
    };
    // Calls that take a user name are given it as GBK bytes, like the horn.
    const QByteArray name = gbk::encode(QStringLiteral("演示用户"));
    const QByteArray empty;
    // An empty answer means no line is expected; the events those operations do cause are checked
    // after the loop.
    const Case cases[] = {
        {"OpenMic", [&] { e->OpenMic(1); }, QString()},
        {"InviteToMic", [&] { e->InviteToMic(1, 10001); }, QStringLiteral("邀请上了公麦")},
        {"CloseMic", [&] { e->CloseMic(); }, QString()},
        {"RemoveFromMic", [&] { e->RemoveFromMic(10001); }, QStringLiteral("请下了麦")},
        {"Reserved12", [&] { e->Reserved12(); }, QStringLiteral("不支持的操作")},
        {"GiveGift", [&] { e->GiveGift(10001, 1, 1, "", 0); }, QStringLiteral("礼物")},
        {"GiveCheque", [&] { e->GiveCheque(10001, 1, 50, name.constData()); }, QStringLiteral("礼物")},
        {"StampSeal (no catalogue)", [&] { e->StampSeal(10001, 2007, name.constData()); }, QStringLiteral("该印章不存在")},
        {"ClearSeal", [&] { e->ClearSeal(10001, name.constData()); }, QStringLiteral("没有印章")},
        {"RequestPriVideo", [&] { e->RequestPriVideo(10001); }, QStringLiteral("没有上私麦")},
        {"StopVideo", [&] { e->StopVideo(10001); }, QString()},
        {"CutPersonMicViewer", [&] { e->CutPersonMicViewer(10001); }, QString()},
        {"AnswerRequest", [&] { e->AnswerRequest(10001, 1); }, QStringLiteral("没有需要答复的请求")},
        {"AddFavorite", [&] { e->AddFavorite(); }, QStringLiteral("加入收藏夹")},
        {"PlayDice (room without dice)", [&] { e->PlayDice(1); }, QStringLiteral("不允许玩骰子")},
        {"QueryUserIP", [&] { e->QueryUserIP(10001); }, QStringLiteral("127.0.0.1")},
        {"RequestUserDetail (rank 1080)", [&] { e->RequestUserDetail(10001); }, QString()},
        {"SetRoomManager", [&] { e->SetRoomManager(10001); }, QStringLiteral("任命为房间管理员")},
        {"SendRoomNotice", [&] { e->SendRoomNotice("<FONT STYLE=\"color:#000000\">notice</FONT>"); }, QStringLiteral("notice")},
        {"SendSystemNotice (level 50)", [&] { e->SendSystemNotice("x"); }, QStringLiteral("没有执行此操作的权限")},
        {"Shake", [&] { e->Shake(10001); }, QString()},
    };
    // The operations run one after another; each waits for its own answer before the next is sent.
    for (const Case &c : cases) {
        // The events before the call are skipped in the search, so an answer from an earlier case
        // never counts for this one.
        const int before = int(a->sink.events.size());
        c.call();
        if (!c.answer.isEmpty()) {
            EXPECT_TRUE(waitUntil([&] {
                return a->sink.find("OnChatLine", [&](const Event &ev) { return ev.arg(0).contains(c.answer); }, before);
            })) << c.what;
        }
    }
    // Operations answered by silence (nothing to stop, nobody to cut) left the connection as it was.
    EXPECT_EQ(a->sink.count("OnConnectionEnded"), 0);
    // No private mic events came: stopping and cutting with nothing to stop or cut sent nothing
    // back.
    EXPECT_EQ(a->sink.count("OnPriMicViewer") + a->sink.count("OnPriMicCut"), 0);
    // The answers that are not lines.
    ASSERT_TRUE(b->sink.waitFor("OnUserMicState", [](const Event &ev) { return ev.num(0) == 10004 && ev.num(1) == 1; }));
    ASSERT_TRUE(b->sink.waitFor("OnUserMicState", [](const Event &ev) { return ev.num(0) == 10004 && ev.num(1) == 0; }));
    ASSERT_TRUE(a->sink.waitFor("OnUserDetail"));
    EXPECT_EQ(a->sink.find("OnUserDetail")->num(0), 10001);
    // The detail of the visitor carries his 1000 coins in number 2.
    EXPECT_EQ(a->sink.find("OnUserDetail")->num(2), 1000);
    ASSERT_TRUE(b->sink.waitFor("OnShake"));
    ASSERT_TRUE(b->sink.waitFor("OnRollingTip", [](const Event &ev) { return ev.arg(0).contains("notice"); }));
    // SetRoomManager gave the visitor level 30, seen by himself, and the store now lists him as
    // the room's only manager.
    ASSERT_TRUE(b->sink.waitFor("OnUserLevel", [](const Event &ev) { return ev.num(0) == 10001 && ev.num(1) == 30; }));
    EXPECT_EQ(p.platform->roomStore().managers(1003), QSet<quint32>{10001});
    // AddFavorite was saved for the master's account, with room 1003 as his only favourite.
    EXPECT_EQ(p.platform->roomStore().favorites(10004), QList<qint32>{1003});
}

TEST_F(RoomServiceTest, MalformedInputClosesOnlyItsConnection)
{
    auto a = entered(Visitor, 1003);
    auto b = entered(Owner, 1003);
    ASSERT_TRUE(a->engine && b->engine);
    ASSERT_TRUE(a->waitPresent(10004));

    struct Case
    {
        const char *what;
        bool enterFirst;
        QByteArray bytes;
    };
    // Frames here are a four-byte length that counts the command and the body but not itself, then
    // a four-byte command.
    ByteWriter truncatedChat;
    // Length 6 = 4 for the command + 2 for the text count; the count asks for 5 bytes of text that
    // never come.
    truncatedChat.u32(6).u32(roomproto::req::Chat).u16(5); // a text count with no text
    ByteWriter hugeFrame;
    // One byte more than the frame limit; the service closes before waiting for a body that large.
    hugeFrame.u32(roomproto::MaxFrame + 1).u32(roomproto::req::Ping);
    ByteWriter unknown;
    // Length 4: a command alone, with a number that is no known command.
    unknown.u32(4).u32(0xABCD);
    ByteWriter pingWithTail;
    // Length 5 = a Ping command with one extra byte the Ping message does not read.
    pingWithTail.u32(5).u32(roomproto::req::Ping).u8(0);
    // The first frame's four-byte length field holds a number smaller than the four bytes a
    // command takes.
    const Case cases[] = {
        {"length without room for the command", true, QByteArray("\x03\0\0\0abc", 7)},
        {"frame above the limit", true, hugeFrame.data()},
        {"truncated message", true, truncatedChat.data()},
        {"unknown command", true, unknown.data()},
        {"bytes after the message", true, pingWithTail.data()},
        {"chat before entering", false, roomproto::Encode(roomproto::req::Chat, roomproto::SendChat{})},
        {"entering twice", true, roomproto::Encode(roomproto::req::Enter, roomproto::EnterRoom{})},
    };
    // Each case uses a new raw connection, so one bad frame never affects the next case.
    for (const Case &c : cases) {
        RawRoomClient raw;
        ASSERT_TRUE(raw.connectTo(p.roomPort())) << c.what;
        // Cases that enter first wait until A sees the host, so his later absence shows the bad
        // frame removed him.
        if (c.enterFirst) {
            raw.enter(1003, Host);
            ASSERT_TRUE(raw.waitForCommand(roomproto::evt::Entered)) << c.what;
            ASSERT_TRUE(a->waitPresent(10006)) << c.what;
        }
        raw.sendRaw(c.bytes);
        // The service must close the connection that sent the bad frame.
        EXPECT_TRUE(raw.waitClosed()) << c.what;
        if (c.enterFirst)
            EXPECT_TRUE(a->waitPresent(10006, false)) << c.what;
    }
    // The others carry on.
    const int lines = int(a->sink.lines().size());
    // A line from B reaching A shows the room still works after every bad frame.
    b->say(Hello);
    EXPECT_TRUE(waitUntil([&] { return a->sink.lines().size() > lines; }));
    EXPECT_EQ(a->sink.count("OnConnectionEnded") + b->sink.count("OnConnectionEnded"), 0);
    // Only A and B remain: each raw connection was closed and removed.
    EXPECT_EQ(p.platform->roomService()->memberCount(1003), 2);
}

TEST_F(RoomServiceTest, ALostServiceEndsTheConnectionForReconnecting)
{
    auto a = entered(Visitor, 1003);
    ASSERT_TRUE(a->engine);
    ASSERT_TRUE(a->waitPresent(10001));
    // The port is read before the platform goes, since it comes from the platform.
    const quint16 port = p.roomPort();
    p.platform.reset(); // the service goes away with its connections
    ASSERT_TRUE(a->sink.waitFor("OnConnectionEnded"));
    // Kind 1 in number 1, where a kick or a replaced entry gives 0: the client may enter again.
    EXPECT_EQ(a->sink.find("OnConnectionEnded")->num(1), 1);
    // The engine drops its user list with the connection.
    EXPECT_EQ(a->engine->FindRoomUser(10001), nullptr);
    // Entering again with no service: a login failure, not a hang.
    a->sink.events.clear();
    EXPECT_FALSE(a->enterAndWait(port, 1003, 10001, "demo10001"));
    ASSERT_TRUE(a->sink.find("OnLoginFailed"));
}

TEST_F(RoomServiceTest, AnAccountEnteringAgainReplacesItsEarlierConnection)
{
    auto first = entered(Visitor, 1003);
    auto other = entered(Owner, 1003);
    ASSERT_TRUE(first->engine && other->engine);
    // The same account enters the same room again from a new client: the earlier connection is
    // ended, not the new entry refused.
    auto second = entered(Visitor, 1003);
    ASSERT_TRUE(second->engine);
    ASSERT_TRUE(first->sink.waitFor("OnConnectionEnded"));
    // The earlier connection ends for good (kind 0) with the text saying the account entered the
    // room elsewhere.
    EXPECT_EQ(first->sink.find("OnConnectionEnded")->num(1), 0);
    EXPECT_EQ(first->sink.find("OnConnectionEnded")->arg(0), QStringLiteral("您的帐号已在别处进入本房间！"));
    // The count stays at 2, the second connection and the other member, and the other still sees
    // 10001.
    EXPECT_TRUE(waitUntil([&] { return p.platform->roomService()->memberCount(1003) == 2; }));
    EXPECT_TRUE(other->waitPresent(10001));
}

TEST_F(RoomServiceTest, ForeignMarkupInChatIsShownAsText)
{
    auto a = entered(Visitor, 1003);
    auto b = entered(Owner, 1003);
    ASSERT_TRUE(a->engine && b->engine);
    ASSERT_TRUE(a->waitPresent(10004));
    // A link in a form the editor never produces, sent as chat.
    b->say(QStringLiteral("<a href=\"rm:agree_10004\">click</a>"));
    ASSERT_TRUE(a->sink.waitForLine(QStringLiteral("click")));
    const QString line = a->sink.find("OnChatLine", [](const Event &e) { return e.arg(0).contains("click"); })->arg(0);
    EXPECT_FALSE(line.contains(QStringLiteral("<a href=\"rm:"))) << line.toStdString();
    // The markup arrives escaped, so the chat view shows it as text and no link is made.
    EXPECT_TRUE(line.contains(QStringLiteral("&lt;a href=\"rm:agree_10004\"&gt;click"))) << line.toStdString();
}

// The room's notes and greeting are stored and relayed only as text a chat view may show: markup that did
// not come from the editor is shown as text, also for a note stored before.
TEST_F(RoomServiceTest, NotesAndGreetingsAreSanitisedLikeChat)
{
    // The note is written to the store directly, past the service's checks, so it is a note stored
    // before any cleaning.
    std::optional<RoomRecord> old = p.platform->roomStore().find(1003);
    ASSERT_TRUE(old);
    old->notices.notice[0] = QStringLiteral("<img src=\"/dev/zero\">旧公告");
    ASSERT_TRUE(p.platform->roomStore().save(*old));
    auto early = entered(Visitor, 1003);
    ASSERT_TRUE(early->engine);
    // A member entering gets the stored note, which the service cleans before relaying it.
    ASSERT_TRUE(early->sink.waitFor("OnRoomNote", [](const Event &e) { return e.arg(0).contains("旧公告"); }));
    const QString oldNote = early->sink.find("OnRoomNote", [](const Event &e) { return e.arg(0).contains("旧公告"); })->arg(0);
    EXPECT_FALSE(oldNote.contains(QStringLiteral("<img"))) << oldNote.toStdString();

    auto owner = entered(Owner, 1002);
    auto visitor = entered(Visitor, 1002);
    ASSERT_TRUE(owner->engine && visitor->engine);
    ASSERT_TRUE(owner->waitPresent(10001));
    TRoomNoticeData notices = *owner->engine->GetRoomNotices();
    const QString editorText = QStringLiteral("<FONT STYLE=\"color:#ff0000\">欢迎</FONT>");
    // Notice 1 has an image and a link, notice 2 has only editor markup, and the greeting has an
    // image.
    notices.SetNoticeText(1, QStringLiteral("<img src=\"/dev/zero\">注意<a href=\"file:///etc/passwd\">看</a>"));
    notices.SetNoticeText(2, editorText);
    notices.SetWelcomeTextText(QStringLiteral("<img src=\"file:///dev/zero\">你好"));
    owner->engine->SaveRoomSettings(owner->engine->GetRoomData(), 1, &notices, 1);
    ASSERT_TRUE(visitor->sink.waitFor("OnRoomNote", [](const Event &e) { return e.arg(0).contains("注意"); }));
    const QString note = visitor->sink.find("OnRoomNote", [](const Event &e) { return e.arg(0).contains("注意"); })->arg(0);
    EXPECT_FALSE(note.contains(QStringLiteral("<img"))) << note.toStdString();
    EXPECT_FALSE(note.contains(QStringLiteral("<a "))) << note.toStdString();
    // Foreign markup is escaped, not removed: its text stays visible.
    EXPECT_TRUE(note.contains(QStringLiteral("&lt;img src=\"/dev/zero\"&gt;注意"))) << note.toStdString();
    EXPECT_TRUE(note.contains(editorText)) << note.toStdString(); // the editor's own markup stays

    const auto stored = p.platform->roomStore().find(1002);
    ASSERT_TRUE(stored);
    // Notice 1 is stored at index 0 and notice 2 at index 1; the store keeps the cleaned text, not
    // what the member sent.
    EXPECT_FALSE(stored->notices.notice[0].contains(QStringLiteral("<img")));
    EXPECT_EQ(stored->notices.notice[1], editorText);
    EXPECT_FALSE(stored->notices.welcome.contains(QStringLiteral("<img")));
    // The greeting loses its image but keeps its text.
    EXPECT_TRUE(stored->notices.welcome.contains(QStringLiteral("你好")));
}

// Control characters are refused in room names, notes, notices, horns and chat; nothing is stored or relayed.
TEST_F(RoomServiceTest, ControlCharactersAreRefused)
{
    auto owner = entered(Owner, 1002);
    auto visitor = entered(Visitor, 1002);
    ASSERT_TRUE(owner->engine && visitor->engine);
    ASSERT_TRUE(owner->waitPresent(10001));
    // A piece of the refusal line, common to all the refused kinds of text.
    const QString refused = QStringLiteral("含有不允许的字符");
    // Counts every refusal line the master got so far; it only grows, so the waits below look for
    // totals of 2 and then 4.
    const auto refusals = [&] {
        int n = 0;
        for (const Event &e : owner->sink.events)
            n += e.name == QLatin1String("OnChatLine") && e.arg(0).contains(refused);
        return n;
    };

    TRoomData room = *owner->engine->GetRoomData();
    const QString name = room.RoomNameText();
    // A bell character in the room name makes the whole save fail, and the stored name stays.
    room.SetRoomNameText(QStringLiteral("音乐\x07之声"));
    // Null notices with 0: only the room record is sent.
    owner->engine->SaveRoomSettings(&room, 1, nullptr, 0);
    ASSERT_TRUE(owner->sink.waitForLine(refused));
    EXPECT_EQ(p.platform->roomStore().find(1002)->info.name, name);

    TRoomNoticeData notices = *owner->engine->GetRoomNotices();
    // An escape character in notice 1: the second refusal, and the stored notice keeps nothing of
    // the text.
    notices.SetNoticeText(1, QStringLiteral("坏\x1b[2J公告"));
    owner->engine->SaveRoomSettings(owner->engine->GetRoomData(), 1, &notices, 1);
    ASSERT_TRUE(waitUntil([&] { return refusals() == 2; }));
    EXPECT_FALSE(p.platform->roomStore().find(1002)->notices.notice[0].contains(QStringLiteral("坏")));

    // A chat line and a rolling notice, each with a control character: refusals 3 and 4.
    owner->say(QStringLiteral("叮\x07叮"));
    owner->engine->SendRoomNotice("notice\x08");
    ASSERT_TRUE(waitUntil([&] { return refusals() == 4; }));
    // A clean line reaching the visitor is the marker before checking that neither refused text
    // was relayed.
    owner->say(QStringLiteral("好了"));
    ASSERT_TRUE(visitor->sink.waitForLine(QStringLiteral("好了")));
    EXPECT_FALSE(visitor->sink.find("OnChatLine", [](const Event &e) { return e.arg(0).contains("叮"); }));
    EXPECT_FALSE(visitor->sink.find("OnRollingTip"));
}

// A colour word message reaches the others as a colour word until the room's switch is turned off, then the
// service refuses it; a text that only looks like one is ordinary chat.
TEST_F(RoomServiceTest, ColourWordsFollowTheRoomsSwitch)
{
    auto a = entered(Visitor, 1001);
    auto b = entered(Owner, 1001); // the room's master
    ASSERT_TRUE(a->engine && b->engine);
    ASSERT_TRUE(a->waitPresent(10004));
    // An exact colour word goes to the others as OnColorWord, with the text as argument 2, not as
    // a chat line.
    b->say(QStringLiteral("\\ColorWord3"));
    ASSERT_TRUE(a->sink.waitFor("OnColorWord"));
    EXPECT_EQ(a->sink.find("OnColorWord")->arg(2), QStringLiteral("\\ColorWord3"));

    TRoomData off = *b->engine->GetRoomData();
    // The room's switch is turned off and saved with null notices and 0.
    off.AllowColorWord = 0;
    b->engine->SaveRoomSettings(&off, 1, nullptr, 0);
    // Waiting for the saved line makes sure the switch is stored before the next colour word is
    // sent.
    ASSERT_TRUE(b->sink.waitForLine(QStringLiteral("房间设置已保存")));
    b->say(QStringLiteral("\\ColorWord4"));
    // The service refuses the colour word with a line to the master.
    ASSERT_TRUE(b->sink.waitForLine(QStringLiteral("本房间屏蔽了彩字功能")));
    // Texts that are not exactly a colour word, one with a space, one with letters, go through as
    // plain chat lines.
    for (const QString &lookalike : {QStringLiteral("\\ColorWord 3"), QStringLiteral("\\ColorWordab")}) {
        b->say(lookalike);
        ASSERT_TRUE(a->sink.waitForLine(lookalike)) << lookalike.toStdString();
    }
    // The refused one, sent before them, would have arrived first.
    EXPECT_EQ(a->sink.count("OnColorWord"), 1);
    EXPECT_FALSE(a->sink.find("OnChatLine", [](const Event &e) { return e.arg(0).contains("\\ColorWord4"); }));
}

} // namespace

namespace {

// Passes one connection on to 127.0.0.1:target in both directions until stopReading(): from then on it
// takes nothing more from the target (a TLS client in this process would decrypt and keep everything).
class StallingRelay
{
public:
    // Listens on a free loopback port and, for each connection that comes, opens one to the target
    // and copies the bytes between them.
    explicit StallingRelay(quint16 target)
    {
        // Port 0 takes any free port; port() gives the one chosen.
        m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this, target] {
            QTcpSocket *in = m_server.nextPendingConnection();
            if (!in)
                return;
            // The upstream socket is a child of the incoming one, so it is deleted with it; only
            // the last connection's upstream is kept in `m_up`.
            m_up = new QTcpSocket(in);
            m_up->connectToHost(QHostAddress(QHostAddress::LocalHost), target);
            // Bytes from the client always go on to the target, also after stopReading().
            QObject::connect(in, &QTcpSocket::readyRead, [this, in] { m_up->write(in->readAll()); });
            // Bytes from the target go on only until stopReading(); after that they stay unread in
            // `m_up`.
            QObject::connect(m_up, &QTcpSocket::readyRead, [this, in] {
                if (!m_stalled)
                    in->write(m_up->readAll());
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // Must come after a connection has arrived, as `m_up` is null until then.
    void stopReading()
    {
        m_stalled = true;
        // With a small kernel buffer and a 1024-byte read buffer the socket stops reading from the
        // network once 1024 bytes wait, so TCP stops taking more from the service.
        m_up->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        m_up->setReadBufferSize(1024);
    }

private:
    QTcpServer m_server;
    QTcpSocket *m_up = nullptr;
    bool m_stalled = false;
};

// A master of VIP rank 1060 may not rename his room (the dialog disables it; the service refuses it too, and
// the switch sent with it is not stored either).
TEST(RoomServiceRights, AMasterOfRank1060MayNotRename)
{
    // Changes the configuration before the platform starts: the owner's account gets rank 1060.
    RoomPlatform p([](PlatformConfig &c) {
        for (DemoAccount &a : c.demoAccounts)
            if (a.number == Owner.number)
                a.rank = 1060;
    });
    ASSERT_TRUE(p.started);
    RoomClient owner;
    // Room 1002 is the owner's room, which his rank normally lets him rename.
    ASSERT_TRUE(owner.enterAndWait(p.roomPort(), 1002, Owner.number, Owner.password));
    ASSERT_EQ(owner.engine->GetMyUser()->Rank, 1060);
    TRoomData room = *owner.engine->GetRoomData();
    const QString name = room.RoomNameText();
    room.SetRoomNameText(QStringLiteral("改不了"));
    // The switch is flipped from whatever it was, so the saved value differs from the stored one
    // either way.
    room.AllowDice = room.AllowDice ? 0 : 1;
    owner.engine->SaveRoomSettings(&room, 1, owner.engine->GetRoomNotices(), 0);
    // The whole save is refused, not only the name.
    ASSERT_TRUE(owner.sink.waitForLine(QStringLiteral("您无权修改其中的部分房间设置，房间设置没有保存。")));
    EXPECT_EQ(p.platform->roomStore().find(1002)->info.name, name);
    // The stored switch is still the old value, not the one sent with the refused rename.
    EXPECT_NE(p.platform->roomStore().find(1002)->info.allowDice, room.AllowDice);
}

TEST(RoomServiceLimits, AClientThatDoesNotReadIsDroppedAndTheOthersGoOn)
{
    // Each member may have at most 64 KiB waiting to be sent before the service drops him.
    RoomPlatform p([](PlatformConfig &c) { c.roomMaxPendingKiB = 64; });
    ASSERT_TRUE(p.started);
    StallingRelay relay(p.roomPort());
    // The slow member connects through the relay; the talker and the listener connect directly.
    RawRoomClient slow;
    // The client stops reading after its entry (at the relay, below TLS), with small buffers.
    ASSERT_TRUE(slow.connectTo(relay.port()));
    slow.enter(1003, Host);
    ASSERT_TRUE(slow.waitForCommand(roomproto::evt::Entered));
    relay.stopReading();

    RoomClient talker, listener;
    ASSERT_TRUE(talker.enterAndWait(p.roomPort(), 1003, Owner.number, Owner.password));
    ASSERT_TRUE(listener.enterAndWait(p.roomPort(), 1003, Visitor.number, Visitor.password));
    ASSERT_TRUE(listener.waitPresent(Owner.number));
    // 8000 characters a message, so about 8 messages exceed the 64 KiB the slow member may have
    // waiting.
    const QString big(8000, QLatin1Char('x'));
    int sent = 0;
    // Stops once the slow member is dropped (3 members become 2), or after 3000 messages.
    for (; sent < 3000 && p.platform->roomService()->memberCount(1003) == 3; ++sent) {
        talker.say(QStringLiteral("<FONT STYLE=\"color:#000000\">%1#%2</FONT>").arg(big).arg(sent));
        // The relay and all sockets run in this process, so events are processed between messages.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_TRUE(waitUntil([&] { return p.platform->roomService()->memberCount(1003) == 2; }))
        << "still present after " << sent << " messages";
    // The listener sees the dropped member leave.
    EXPECT_TRUE(listener.waitPresent(Host.number, false));
    // The reader got everything that was said.
    EXPECT_TRUE(listener.sink.waitForLine(QStringLiteral("x#%1</FONT>").arg(sent - 1), 20000));
    // `sent` messages plus the slow member's leave line; the listener entered last, so no enter
    // lines reached him.
    EXPECT_EQ(listener.sink.count("OnChatLine"), sent + 1); // every message and the leave line
    EXPECT_EQ(listener.sink.count("OnConnectionEnded"), 0);
}

TEST(RoomServiceLimits, SilentConnectionsAreClosed)
{
    RoomPlatform p([](PlatformConfig &c) {
        // One second to enter after connecting, and one second of silence once entered.
        c.roomEnterSeconds = 1;
        c.roomIdleSeconds = 1;
    });
    ASSERT_TRUE(p.started);
    RawRoomClient mute;
    ASSERT_TRUE(mute.connectTo(p.roomPort()));
    // A connection that never enters is closed after the enter limit.
    EXPECT_TRUE(mute.waitClosed());

    RoomClient watcher;
    ASSERT_TRUE(watcher.enterAndWait(p.roomPort(), 1003, Owner.number, Owner.password));
    RawRoomClient quiet;
    ASSERT_TRUE(quiet.connectTo(p.roomPort()));
    quiet.enter(1003, Host);
    ASSERT_TRUE(quiet.waitForCommand(roomproto::evt::Entered));
    quiet.sendRaw(roomproto::Encode(roomproto::req::Ping, roomproto::Empty{}));
    // A Ping is answered with a Pong, yet the connection is closed a second later when nothing
    // more comes.
    EXPECT_TRUE(quiet.waitForCommand(roomproto::evt::Pong));
    EXPECT_TRUE(quiet.waitClosed());
    EXPECT_TRUE(watcher.waitPresent(Host.number, false));

    // A member who keeps sending stays well past the limit: every message counts as a sign of life.
    RawRoomClient talker;
    ASSERT_TRUE(talker.connectTo(p.roomPort()));
    talker.enter(1003, Vip);
    ASSERT_TRUE(talker.waitForCommand(roomproto::evt::Entered));
    // 8 pings 300 ms apart keep the member 2.4 s, more than twice the 1 s limit.
    for (int i = 1; i <= 8; ++i) {
        talker.sendRaw(roomproto::Encode(roomproto::req::Ping, roomproto::Empty{}));
        // Used as a 300 ms wait: the connection must not close during it.
        talker.waitClosed(300);
        ASSERT_TRUE(talker.isConnected()) << "closed after " << i * 300 << " ms of a ping every 300 ms";
    }
    // Once the pings stop, the silence limit closes the connection.
    EXPECT_TRUE(talker.waitClosed());
}

} // namespace

namespace {

TEST(RoomServiceLimits, RepeatedFailuresFromOneAddressMustWait)
{
    // At most 2 failed entries a minute from one address; all clients here connect from the same
    // loopback address.
    RoomPlatform p([](PlatformConfig &c) { c.roomFailedEntriesPerMinute = 2; });
    ASSERT_TRUE(p.started);
    const struct
    {
        const char *roomPassword;
        const char *expected;
    } attempts[] = {
        {"guess1", "房间密码错误！"},
        {"guess2", "房间密码错误！"},
        {"vip1004", "进入房间失败的次数太多，请稍后再试！"}, // even the right one, without a password check
    };
    // Each attempt uses a new client, so the count is kept by address, not by connection.
    for (const auto &a : attempts) {
        RoomClient c;
        ASSERT_TRUE(c.engine);
        // The host's account password is right; only the room password varies, so the failures are
        // room password failures.
        EXPECT_FALSE(c.enterAndWait(p.roomPort(), 1004, Host.number, Host.password, QString::fromLatin1(a.roomPassword)));
        ASSERT_TRUE(c.sink.find("OnLoginFailed"));
        EXPECT_EQ(c.sink.find("OnLoginFailed")->arg(0), QString::fromUtf8(a.expected));
    }
}

} // namespace
