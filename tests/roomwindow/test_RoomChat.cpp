// Chat through real room windows and the platform: public and private lines between two windows, the
// blocking switches, the send checks in their order, the room's chat switches, the chat font in the
// user's configuration and the "id" link.
#include "RoomWindowSupport.h"

#include "FontFrame.h"
#include "HtmlChatEdit.h"
#include "IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

using namespace roomwin;
using roomtest::Admin;
using roomtest::Manager;
using roomtest::Owner;
using roomtest::Visitor;

namespace {

// Types into a window's input box and presses its send button.
void say(TfrmRoom *w, const QString &text)
{
    w->Chat().frameChatView()->hceChat->SetText(text);
    w->Chat().frameChatView()->btnSendMsg->click();
}

// A clock the test moves by hand, starting well after the window entered.
struct Clock
{
    qint64 now = 0;
    void attach(TfrmRoom *w)
    {
        now = w->EnteredTick() + 60000;
        w->Chat().Now = [this] { return now; };
    }
};

} // namespace

TEST_F(RoomWindowTest, TwoWindowsChatPubliclyAndPrivately)
{
    TfrmRoom *a = enter(Owner, 1003);
    TfrmRoom *b = enter(Admin, 1003);
    ASSERT_TRUE(a && b) << boxes.seen.join("\n").toStdString();
    auto third = other(Manager, 1003);
    ASSERT_TRUE(waitUntil([&] { return lists(a, 10005) && lists(b, 10004) && lists(a, 10003); }));
    Clock clockA;
    clockA.attach(a);
    int alertsA = 0, alertsB = 0;
    a->Chat().Alert = [&](QWidget *) { ++alertsA; };
    b->Chat().Alert = [&](QWidget *) { ++alertsB; };
    QApplication::setActiveWindow(a);

    // Public: everybody sees it in the public view; the sender has his echo in the private view.
    say(a, QStringLiteral("大家好，我是小王"));
    ASSERT_TRUE(waitUntil([&] { return publicPage(b).contains(QStringLiteral("大家好，我是小王")); }));
    EXPECT_TRUE(privatePage(a).contains(QStringLiteral("大家好，我是小王")));
    EXPECT_FALSE(publicPage(a).contains(QStringLiteral("大家好，我是小王"))) << "no copy back to the sender";
    EXPECT_TRUE(third->sink.waitForLine(QStringLiteral("大家好，我是小王")));
    EXPECT_TRUE(a->Chat().frameChatView()->hceChat->document()->toPlainText().isEmpty());

    // Private: only B sees it, in his private view; B's window is not the active one, so it flashes.
    a->Chat().frameChatView()->SetChatTarget(10005, QStringLiteral("老站长"));
    a->Chat().frameChatView()->ckStealthily->setChecked(true);
    clockA.now += 1000;
    say(a, QStringLiteral("只告诉你一个人"));
    ASSERT_TRUE(waitUntil([&] { return privatePage(b).contains(QStringLiteral("只告诉你一个人")); }));
    EXPECT_FALSE(publicPage(b).contains(QStringLiteral("只告诉你一个人")));
    EXPECT_GE(alertsB, 1);
    // The third client gets A's next public line but never saw the whisper.
    a->Chat().frameChatView()->cbbNickNameTo->setCurrentIndex(0); // back to everybody
    clockA.now += 1000;
    say(a, QStringLiteral("再来一句公聊"));
    ASSERT_TRUE(third->sink.waitForLine(QStringLiteral("再来一句公聊")));
    EXPECT_FALSE(third->sink.find("OnChatLine", [](const roomtest::Event &e) {
        return e.arg(0).contains(QStringLiteral("只告诉你一个人"));
    }));
    // A system line into the active window's private view does not flash it.
    const int before = alertsA;
    a->Chat().ShowSystemLine(QStringLiteral("测试系统消息"));
    EXPECT_TRUE(privatePage(a).contains(QStringLiteral("测试系统消息")));
    EXPECT_EQ(alertsA, before);

    // B blocks public chat: A's public lines stop reaching B's view; private ones still come.
    mask.SetMasked(0, true);
    EXPECT_TRUE(b->QueryMaskSwitch(0));
    EXPECT_FALSE(b->QueryMaskSwitch(1));
    clockA.now += 1000;
    say(a, QStringLiteral("被屏蔽的公聊"));
    a->Chat().frameChatView()->SetChatTarget(10005, QStringLiteral("老站长"));
    a->Chat().frameChatView()->ckStealthily->setChecked(true);
    clockA.now += 1000;
    say(a, QStringLiteral("私聊照常"));
    ASSERT_TRUE(waitUntil([&] { return privatePage(b).contains(QStringLiteral("私聊照常")); }));
    ASSERT_TRUE(third->sink.waitForLine(QStringLiteral("被屏蔽的公聊"))) << "the line was sent";
    EXPECT_FALSE(publicPage(b).contains(QStringLiteral("被屏蔽的公聊")));
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
}

TEST_F(RoomWindowTest, SendChecksComeInTheirOrderAndKeepTheText)
{
    TfrmRoom *v = enter(Visitor, 1003); // level 1
    ASSERT_TRUE(v);
    auto listener = other(Manager, 1003);
    ASSERT_TRUE(listener->engine);
    qint64 now = v->EnteredTick() + 5000;
    v->Chat().Now = [&] { return now; };
    auto input = [&] { return v->Chat().frameChatView()->hceChat->document()->toPlainText(); };

    // Five seconds after entering a visitor is held back, and keeps what he typed.
    say(v, QStringLiteral("我想说话"));
    EXPECT_TRUE(privatePage(v).contains(QStringLiteral("游客进房间十秒后才能发言!")));
    EXPECT_EQ(input(), QStringLiteral("我想说话"));
    // At eleven seconds the text goes.
    now = v->EnteredTick() + 11000;
    v->Chat().frameChatView()->btnSendMsg->click();
    EXPECT_TRUE(listener->sink.waitForLine(QStringLiteral("我想说话")));
    EXPECT_TRUE(input().isEmpty());

    // 200 ms later: too fast.
    now += 200;
    say(v, QStringLiteral("太快了"));
    EXPECT_TRUE(privatePage(v).contains(QStringLiteral("对不起，您说话太快了，请坐下来休息会！")));
    EXPECT_EQ(input(), QStringLiteral("太快了"));

    // More than 700 bytes: the "错误" box, the text stays.
    now += 1000;
    say(v, QString(351, QChar(0x4E2D))); // 702 bytes
    EXPECT_EQ(boxes.seen, QStringList{QStringLiteral("错误|您输入的字数超过最大字符限制！")});
    EXPECT_EQ(input().size(), 351);

    // Banned from chat: that refusal comes before every other.
    listener->engine->BanChat(10001, 2, 600000, 1);
    ASSERT_TRUE(waitUntil([&] { return v->Engine()->GetMyUser()->ChatBanned != 0; }));
    now += 1000;
    say(v, QString(351, QChar(0x4E2D)));
    EXPECT_TRUE(privatePage(v).contains(QStringLiteral("您在本房间被禁止发言，请联系房主或巡管申请解禁。")));
    EXPECT_EQ(boxes.seen.size(), 1) << "no second length box";
}

TEST_F(RoomWindowTest, TheRoomsPublicSwitchHoldsBackAllButTheSiteMaster)
{
    std::optional<RoomRecord> room = p.platform->roomStore().find(1003);
    ASSERT_TRUE(room);
    room->info.pubChatEnabled = 0;
    ASSERT_TRUE(p.platform->roomStore().save(*room));

    TfrmRoom *owner = enter(Owner, 1003);
    TfrmRoom *admin = enter(Admin, 1003);
    ASSERT_TRUE(owner && admin);
    Clock clock;
    clock.attach(owner);
    say(owner, QStringLiteral("房主想公聊"));
    // The echo is written first, then the room refuses.
    EXPECT_TRUE(privatePage(owner).contains(QStringLiteral("房主想公聊")));
    EXPECT_TRUE(privatePage(owner).contains(QStringLiteral("本房间不允许公聊！")));

    Clock adminClock;
    adminClock.attach(admin);
    say(admin, QStringLiteral("站长照样公聊"));
    ASSERT_TRUE(waitUntil([&] { return publicPage(owner).contains(QStringLiteral("站长照样公聊")); }));
    EXPECT_FALSE(privatePage(admin).contains(QStringLiteral("本房间不允许公聊！")));
    EXPECT_FALSE(publicPage(admin).contains(QStringLiteral("房主想公聊")));
}

TEST_F(RoomWindowTest, TheChatFontIsStoredInTheUsersConfiguration)
{
    TfrmRoom *w = enter(Owner, 1003);
    ASSERT_TRUE(w);
    const QString config = folder->path("Users/10004/Config.dat");
    const QString font1 = QStringLiteral("黑体,12,255,1,0,0");

    // Without the user's configuration file the font is kept for the run only.
    w->Chat().ChatFontChange(font1);
    EXPECT_EQ(values.fonts.Chat, font1);
    EXPECT_FALSE(QFile::exists(config));

    ASSERT_TRUE(QDir().mkpath(folder->path("Users/10004")));
    IniFile(config).writeString("MaskOff", "PubChat", "0");
    // Through the font bar: the frame applies the font and the room stores it.
    TChatFont font;
    ASSERT_TRUE(ChatFontFromText(QStringLiteral("宋体,14,0,0,1,0"), font));
    w->Chat().frameChatView()->ChatFontChanged(font, QStringLiteral("宋体,14,0,0,1,0"));
    EXPECT_EQ(values.fonts.Chat, QStringLiteral("宋体,14,0,0,1,0"));
    EXPECT_EQ(IniFile(config).readString("Font", "Chat"), QStringLiteral("宋体,14,0,0,1,0"));
    EXPECT_EQ(IniFile(config).readString("MaskOff", "PubChat"), QStringLiteral("0")) << "other values stay";
    // An unchanged font writes nothing.
    IniFile(config).writeString("Font", "Chat", "marker");
    w->Chat().ChatFontChange(QStringLiteral("宋体,14,0,0,1,0"));
    EXPECT_EQ(IniFile(config).readString("Font", "Chat"), QStringLiteral("marker"));
}

TEST_F(RoomWindowTest, AnIdLinkLocatesTheUserAndMakesHimTheChatTarget)
{
    TfrmRoom *w = enter(Owner, 1003);
    ASSERT_TRUE(w);
    auto manager = other(Manager, 1003);
    ASSERT_TRUE(waitUntil([&] { return lists(w, 10003); }));

    w->Chat().frameChatView()->hcvPublic->OnSelect(QStringLiteral("ID:10003:房间管理"));
    ASSERT_TRUE(w->Users().pnlUserList()->SelectedUser());
    EXPECT_EQ(w->Users().pnlUserList()->SelectedUser()->UserID, 10003);
    EXPECT_EQ(w->Chat().frameChatView()->ChatTargetID, 10003);
    EXPECT_EQ(w->Chat().frameChatView()->ChatTargetName, QStringLiteral("房间管理"));
    EXPECT_TRUE(w->Chat().frameChatView()->ckStealthily->isEnabled());

    // The user's own link and links to nobody change nothing.
    w->Chat().frameChatView()->hcvPrivate->OnSelect(QStringLiteral("id:10004:室主小王"));
    w->Chat().frameChatView()->hcvPrivate->OnSelect(QStringLiteral("id:0:"));
    w->Chat().frameChatView()->hcvPrivate->OnSelect(QStringLiteral("id:99999:nobody"));
    EXPECT_EQ(w->Chat().frameChatView()->ChatTargetID, 10003);
    EXPECT_EQ(w->Users().pnlUserList()->SelectedUser()->UserID, 10003);

    // The views' "选中聊天对象" sets the target, never to oneself; "用户定位" shows the user.
    w->Chat().frameChatView()->hcvPublic->OnSelectToChat(10004, QStringLiteral("室主小王"));
    EXPECT_EQ(w->Chat().frameChatView()->ChatTargetID, 10003);
    w->Chat().frameChatView()->hcvPublic->OnSelectToChat(0, QStringLiteral("大家"));
    EXPECT_EQ(w->Chat().frameChatView()->ChatTargetID, 10003) << "account 0 does nothing";
    w->Chat().frameChatView()->hcvPublic->OnFindinUserList(10004, QString());
    EXPECT_EQ(w->Users().pnlUserList()->SelectedUser()->UserID, 10004);
}

TEST_F(RoomWindowTest, ChatLinesAreFilteredBlockedAndShownByKind)
{
    QString error;
    std::unique_ptr<TfrmRoom> w(TfrmRoom::Create(values.Context(), &error));
    ASSERT_TRUE(w) << error.toStdString();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->Chat().frameChatView()->hcvPublic->Init();
    ASSERT_FALSE(res->filterList().isEmpty()) << "the installation's word filter";
    const QString blocked = res->filterList().first();
    int alerts = 0;
    w->Chat().Alert = [&](QWidget *) { ++alerts; };
    auto shownPublic = [&] { return w->Chat().frameChatView()->hcvPublic->ShownLines(); };
    auto shownPrivate = [&] { return w->Chat().frameChatView()->hcvPrivate->ShownLines(); };

    const QByteArray withWord = gbk::encode(QStringLiteral("公聊") + blocked);
    w->OnChatLine(withWord.constData(), 1, 1);
    ASSERT_EQ(shownPublic().size(), 1);
    EXPECT_EQ(shownPublic().last(), QStringLiteral("公聊***<BR>"));
    w->OnChatLine(withWord.constData(), 1, 0); // a system line is shown as it came
    EXPECT_EQ(shownPublic().last(), QStringLiteral("公聊") + blocked + QStringLiteral("<BR>"));

    mask.SetMasked(2, true); // enter and leave lines
    w->OnChatLine(gbk::encode(QStringLiteral("进入房间")).constData(), 1, 3);
    EXPECT_EQ(shownPublic().size(), 2);
    w->OnChatLine(gbk::encode(QStringLiteral("送礼物")).constData(), 1, 4);
    EXPECT_EQ(shownPublic().size(), 3);
    mask.SetMasked(3, true);
    w->OnChatLine(gbk::encode(QStringLiteral("又送礼物")).constData(), 1, 4);
    EXPECT_EQ(shownPublic().size(), 3);

    mask.SetMasked(1, true);
    const int privateBefore = int(shownPrivate().size());
    w->OnChatLine(gbk::encode(QStringLiteral("悄悄话")).constData(), 0, 2);
    EXPECT_EQ(shownPrivate().size(), privateBefore);
    EXPECT_EQ(alerts, 0);
    w->OnChatLine(gbk::encode(QStringLiteral("系统说")).constData(), 0, 0);
    EXPECT_EQ(shownPrivate().size(), privateBefore + 1);
    EXPECT_EQ(alerts, 1) << "a private line to an inactive window flashes it";
}
