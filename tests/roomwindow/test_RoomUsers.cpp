// The engine's user events reach the room window's user list: users entering and leaving through the
// platform, the invisible rule, and the updates of microphone, level, name, ban, seal and city titles.
#include "RoomWindowSupport.h"

#include "Gbk.h"
#include "AVShowFrame.h"
#include "RoomPanels.h"
#include "UserInfoForm.h"

#include "SessionEvents.h"

#include <QSignalSpy>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace roomwin;
using roomtest::Admin;
using roomtest::Manager;
using roomtest::Owner;
using roomtest::Vip;

namespace {

QByteArray g(const char *utf8)
{
    return gbk::encode(QString::fromUtf8(utf8));
}

} // namespace

TEST_F(RoomWindowTest, UsersEnteringAndLeavingTheRoomAreListed)
{
    TfrmRoom *w = enter(Owner, 1003);
    ASSERT_TRUE(w);
    EXPECT_TRUE(waitUntil([&] { return lists(w, 10004); })) << "the user himself";
    auto manager = other(Manager, 1003);
    ASSERT_TRUE(waitUntil([&] { return lists(w, 10003); }));
    const TUserListEntry *e = w->Users().pnlUserList()->FindUser(10003);
    EXPECT_EQ(e->UserName, QStringLiteral("房间管理"));
    EXPECT_EQ(e->RoomLevel, 30);

    // Chosen as chat target, then gone: the target falls back to everybody.
    w->Chat().frameChatView()->SetChatTarget(10003, QStringLiteral("房间管理"));
    EXPECT_EQ(w->Chat().frameChatView()->ChatTargetID, 10003);
    manager->engine->LeaveRoom();
    ASSERT_TRUE(waitUntil([&] { return !lists(w, 10003); }));
    EXPECT_EQ(w->Chat().frameChatView()->ChatTargetID, 0);
    EXPECT_EQ(w->Chat().frameChatView()->cbbNickNameTo->count(), 1);
}

TEST_F(RoomWindowTest, InvisibleUsersAreListedOnlyForPatrolsStaffAndSiteMasters)
{
    TfrmRoom *owner = enter(Owner, 1003);
    TfrmRoom *admin = enter(Admin, 1003);
    ASSERT_TRUE(owner && admin);
    for (TfrmRoom *w : {owner, admin})
        w->OnUserEnter(20001, g("隐身客").constData(), 3, 1, 100, 0, 0, 0, 1, 0, 0);
    EXPECT_FALSE(lists(owner, 20001)) << "level 50";
    EXPECT_TRUE(lists(admin, 20001)) << "level 255";
    EXPECT_EQ(admin->Users().pnlUserList()->FindUser(20001)->Invisible, 1);
}

TEST_F(RoomWindowTest, UserUpdatesReachTheList)
{
    // A seal catalogue with one picture, read by the window when it is created.
    ASSERT_TRUE(QDir().mkpath(folder->path("Seal")));
    IniFile ini(folder->path("Seal/seal.ini"));
    ini.writeInteger("Count", "Count", 1);
    ini.writeInteger("1", "ID", 7);
    ini.writeInteger("1", "Type", 2);
    QImage seal(45, 22, QImage::Format_ARGB32);
    seal.fill(Qt::red);
    ASSERT_TRUE(seal.save(folder->path("Seal/007.png")));

    TfrmRoom *w = enter(Owner, 1003);
    ASSERT_TRUE(w);
    w->OnUserEnter(20002, g("张三").constData(), 3, 1, 1010, 0, 0, 1, 0, 0, 2007);
    TUserListEntry *e = w->Users().pnlUserList()->FindUser(20002);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->SealImage, 0) << "seal 2007 is the first picture of the list";
    EXPECT_EQ(e->HasCamera, 1);
    w->Chat().frameChatView()->SetChatTarget(20002, QStringLiteral("张三"));

    w->OnUserMicState(20002, 0, 0, 0, 1);
    EXPECT_EQ(e->MicState, 1);
    w->OnUserLevel(20002, 100);
    EXPECT_EQ(e->RoomLevel, 100);
    w->OnCityTitleReset();
    EXPECT_EQ(e->RoomLevel, 10) << "a city title gives way to the rank's level";
    QSignalSpy profile(&TSessionEvents::Instance(), &TSessionEvents::OwnProfileChanged);
    const QString caption = w->windowTitle();
    w->OnUserRename(20002, g("张三丰").constData(), 7);
    EXPECT_EQ(w->windowTitle(), caption) << "another user's new name is not the caption's";
    EXPECT_EQ(profile.count(), 0);
    EXPECT_EQ(e->UserName, QStringLiteral("张三丰"));
    EXPECT_EQ(e->FaceIndex, 7);
    EXPECT_EQ(w->Chat().frameChatView()->cbbNickNameTo->currentText(), QStringLiteral("张三丰"));
    EXPECT_EQ(w->Chat().frameChatView()->ChatTargetName, QStringLiteral("张三丰"));
    w->OnUserChatBan(20002, 0, 1);
    EXPECT_EQ(e->ChatBanned, 1);
    w->OnUserSeal(20002, 0);
    EXPECT_EQ(e->SealImage, -1);
    w->OnUserSeal(20002, 2007);
    EXPECT_EQ(e->SealImage, 0);
    EXPECT_EQ(res->PngSeal.count(), 1) << "the picture is loaded once";
    w->OnUserSeal(20002, 3001);
    EXPECT_EQ(e->SealImage, -1) << "a seal the catalogue lacks";

    // The user's own updates: his name in the window, his private microphone button.
    w->OnUserRename(10004, g("小王<b>二</b>").constData(), 4);
    EXPECT_EQ(w->lbName()->text(), QStringLiteral("小王<b>二</b>"));
    // The caption and, through the session, the hall follow the own new name and face.
    EXPECT_EQ(w->windowTitle(), caption.left(caption.indexOf(QLatin1Char('('))) + QStringLiteral("(小王<b>二</b>)"));
    ASSERT_EQ(profile.count(), 1);
    EXPECT_EQ(profile.at(0).at(0).toString(), QStringLiteral("小王<b>二</b>"));
    EXPECT_EQ(profile.at(0).at(1).toInt(), 4);
    // Names and room names are shown as text, never as markup.
    for (QLabel *label : {w->lbName(), w->SettingsPane().lblName(), w->SettingsPane().lblRoomName(), w->SettingsPane().lbID()})
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_FALSE(w->Mics().frameUserCtr()->btnPersonMicmanager->isEnabled());
    w->OnUserMicState(10004, 0, 0, 0, 2);
    EXPECT_TRUE(w->Mics().frameUserCtr()->btnPersonMicmanager->isEnabled());
    w->OnUserMicState(10004, 0, 0, 0, 1);
    EXPECT_TRUE(w->Mics().frameUserCtr()->btnPersonMicmanager->isEnabled()) << "state 1 leaves it";
    w->OnUserMicState(10004, 0, 0, 0, -1);
    EXPECT_FALSE(w->Mics().frameUserCtr()->btnPersonMicmanager->isEnabled());

    // Selecting a user in the list makes him the chat target.
    w->Chat().frameChatView()->cbbNickNameTo->setCurrentIndex(0);
    w->Users().pnlUserList()->LocateUser(20002);
    EXPECT_EQ(w->Chat().frameChatView()->ChatTargetID, 20002);

    w->OnUserLeave(20002);
    EXPECT_FALSE(lists(w, 20002));
    EXPECT_EQ(w->Chat().frameChatView()->ChatTargetID, 0);
    // Updates for users not listed change nothing.
    w->OnUserLevel(20002, 30);
    w->OnUserSeal(20002, 2007);
    EXPECT_FALSE(lists(w, 20002));
}

TEST_F(RoomWindowTest, ALostConnectionClearsTheListAndSlots)
{
    TfrmRoom *w = enter(Owner, 1003);
    ASSERT_TRUE(w);
    w->OnUserEnter(20003, g("李四").constData(), 3, 1, 100, 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(lists(w, 20003));
    w->SetReconnectInterval(60000);
    w->OnConnectionEnded(g("测试断线").constData(), 1);
    EXPECT_EQ(w->Users().pnlUserList()->UserList().Count(), 0);
    for (TframeAVShow *slot : {w->Mics().frameAV1(), w->Mics().frameAV2(), w->Mics().frameAV3()})
        EXPECT_EQ(slot->ShownUserID(), 0);
    EXPECT_TRUE(privatePage(w).contains(QStringLiteral("测试断线")));
    EXPECT_TRUE(w->tmrReConnect()->isActive());
    EXPECT_TRUE(w->isVisible());
    // The engine's text is shown as text.
    w->OnConnectionEnded(g("<b>粗</b>").constData(), 1);
    EXPECT_TRUE(privatePage(w).contains(QStringLiteral("<b>粗</b>")));
}

TEST_F(RoomWindowTest, WhatOthersDoThroughTheServiceKeepsTheListCurrent)
{
    // The installation's seals, as the window finds them beside the program.
    ASSERT_TRUE(QFile::link(QStringLiteral(QV_PROGRAM_DIR "/Seal"), folder->path("Seal")));
    TfrmRoom *w = enter(Owner, 1001); // the room's master; 1001 lets anybody take a microphone
    ASSERT_TRUE(w);
    auto vip = other(Vip, 1001);
    ASSERT_TRUE(waitUntil([&] { return lists(w, 10002); }));
    const TUserListEntry *e = w->Users().pnlUserList()->FindUser(10002);
    QTabWidget *tabs = w->Users().pnlUserList()->Tabs();

    // Another user takes the public microphone: his row, the order tab and the first slot show it.
    vip->engine->OpenMic(1);
    ASSERT_TRUE(waitUntil([&] { return e->MicState == 1 && w->Mics().frameAV1()->ShownUserID() == 10002; }));
    EXPECT_TRUE(waitUntil([&] { return tabs->tabText(2) == QStringLiteral("麦序/1"); })) << qPrintable(tabs->tabText(2));
    EXPECT_EQ(e->MicIcon.Current, 42) << "the public microphone mark";

    // He stamps a seal on the master; everybody's list shows it, the master's own row included.
    vip->engine->StampSeal(10004, 2004, ""); // 鲜花
    const TUserListEntry *me = w->Users().pnlUserList()->FindUser(10004);
    ASSERT_TRUE(me);
    ASSERT_TRUE(waitUntil([&] { return me->SealImage >= 0; }));
    ASSERT_TRUE(vip->sink.waitFor("OnUserSeal", [](const roomtest::Event &ev) { return ev.num(0) == 10004; }));

    // The master takes him off the microphone through the list's menu: the list follows the service.
    w->Users().pnlUserList()->ShowUser(10002);
    w->Users().popUserListPopup();
    QAction *addMic = w->Users().UserMenuAction(usermenu::miAddMic);
    EXPECT_EQ(addMic->text(), QStringLiteral("取消主持节目"));
    addMic->trigger();
    ASSERT_TRUE(waitUntil([&] { return e->MicState == 0 && w->Mics().frameAV1()->ShownUserID() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return tabs->tabText(2) == QStringLiteral("麦序/0"); })) << qPrintable(tabs->tabText(2));
    EXPECT_TRUE(waitUntil([&] { return publicPage(w).contains(QStringLiteral("请下了麦")); }));

    // And clears the seal (the master carries the coins for it).
    w->Users().pnlUserList()->ShowUser(10004);
    w->Users().popUserListPopup();
    ASSERT_TRUE(w->Users().UserMenuAction(usermenu::miClearSeal)->isEnabled());
    w->Engine()->ClearSeal(10004, "");
    ASSERT_TRUE(waitUntil([&] { return me->SealImage < 0; }));
}

TEST_F(RoomWindowTest, ASiteMasterSeesAUsersDetailsFromTheService)
{
    TfrmRoom *w = enter(Admin, 1003);
    ASSERT_TRUE(w);
    auto vip = other(Vip, 1003);
    ASSERT_TRUE(waitUntil([&] { return lists(w, 10002); }));

    // The window is modal: it is read and closed from inside its own loop.
    QStringList seen;
    bool headDrawn = false;
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto *info = qobject_cast<TfrmUserInfo *>(QApplication::activeModalWidget());
        if (!info)
            return;
        for (QLineEdit *e : {info->edtUserID, info->edtNickName, info->edtUserType, info->edtUserLevel,
                             info->edtGiftPoints, info->edtMoney, info->edtLoginIP})
            seen << e->text();
        headDrawn = !info->HeadPicture().isNull();
        EXPECT_EQ(info->windowTitle(), QStringLiteral("查看好友信息"));
        EXPECT_TRUE(info->edtMoney->isReadOnly());
        info->btnClose->click();
    });
    probe.start();
    w->Users().pnlUserList()->ShowUser(10002);
    w->Users().popUserListPopup();
    QAction *detail = w->Users().UserMenuAction(usermenu::miUserInfo);
    ASSERT_TRUE(detail->isVisible() && detail->isEnabled());
    detail->trigger();
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    probe.stop();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("10002"), QStringLiteral("蓝色会员"), LevelName(1), RankName(1010),
                                 QStringLiteral("3000"), QStringLiteral("50000"), QStringLiteral("127.0.0.1")}));
    EXPECT_TRUE(headDrawn);
    EXPECT_FALSE(w->Users().frmUserInfo()->isVisible());
}
