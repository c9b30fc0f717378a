// The room window around a recording engine: the user menu opened from the list and its commands, the
// seal dialog and the clear box, the microphone menu and the engine's microphone reports on the slots,
// and the links of the private view. The engine's callbacks are played on the window; what the window
// asks of the engine is read back from the recording.
#include "ExpertSettingsForm.h"
#include "FakeAVEngine.h"
#include "MemoryMixer.h"
#include "VideoWizzardForm.h"
#include "FakeEngine.h"

#include "ChatViewFrame.h"
#include "ClearSealFrom.h"
#include "CommonServices.h"
#include "HintWindow.h"
#include "HtmlChatEdit.h"
#include "HtmlChatView.h"
#include "PersonMicForm.h"
#include "ResModule.h"
#include "Session.h"
#include "UserSettings.h"
#include "MaskOffSet.h"
#include "IniFile.h"
#include "RoomChat.h"
#include "RoomForm.h"
#include "RoomGifts.h"
#include "RoomMics.h"
#include "RoomNotices.h"
#include "RoomSettingsPane.h"
#include "RoomUsers.h"
#include "AVShowFrame.h"
#include "RoomPanels.h"

#include <QLabel>
#include <QSlider>
#include "SealForm.h"
#include "UserListPanel.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QFile>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace usermenu;

namespace {

constexpr int Me = 100;
constexpr int Xiaoming = 500;
constexpr int Laowang = 600;

QByteArray g(const QString &s) { return gbk::encode(s); }

class RoomMenuAndMics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetProgramDir(QStringLiteral(QV_PROGRAM_DIR "/"));
        res = std::make_unique<TgResModule>();
        gResModule = res.get();
        gAlternateAddressSwitch = 0;
        engine.me.UserID = Me;
        engine.me.SetUserNameText(QStringLiteral("我自己"));
        engine.me.RoomLevel = 50;
        engine.me.Rank = 100;
        // The slots' audio/video engines: none here, as without the library (the slots show their holders
        // without a picture); RoomVideoEngines puts in recording ones.
        installVideoEngines();
        room = TfrmRoom::CreateWithEngine(&engine, TRoomContext::FromProcess());
        ASSERT_TRUE(room);
        room->Start(1001, Me, false, 7410, QStringLiteral("0123456789abcdef0123456789abcdef"), QString());
        room->OnRoomEntered(g(QStringLiteral("欢乐大厅")).constData(), 0, 1001, 1000, 20, 50, 0);
        ASSERT_TRUE(room->isVisible());
        enter(Me, QStringLiteral("我自己"), 50, 0, -1, false, 0);
        enter(Xiaoming, QStringLiteral("小明"), 29, 0, 0, true, 0);
        enter(Laowang, QStringLiteral("老王"), 1, 1050, 0, false, 0);
        engine.take();
    }

    void TearDown() override
    {
        if (room)
            room->close();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        gResModule = nullptr;
        res.reset();
        SetProgramDir(QString());
        FakeAVEngines::installMissing();
    }

    virtual void installVideoEngines() { FakeAVEngines::installMissing(); }

    void enter(int account, const QString &name, int level, int rank, int mic, bool banned, int seal)
    {
        room->OnUserEnter(account, g(name).constData(), 1, int16_t(level), int16_t(rank), 0, int16_t(mic), 0, 0,
                          banned ? 1 : 0, seal);
    }

    // Right-clicks the user's row: the list opens its menu, which prepares itself.
    QMenu *openMenuOn(int account)
    {
        room->Users().pnlUserList()->ShowUser(account);
        emit room->Users().pnlUserList()->ListView()->customContextMenuRequested(QPoint(5, 5));
        return room->Users().popUserList();
    }

    QAction *item(TUserMenuItem i) const { return room->Users().UserMenuAction(i); }

    static void press(QWidget *w, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, button,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static void moveTo(QWidget *w, const QPoint &pos, Qt::MouseButtons held = Qt::NoButton)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::NoButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    static void flushDeletes()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The engine reports that a user took a private microphone (the viewer's or the holder's own report).
    void privateMic(int account, const QString &name, int kind, bool own = false)
    {
        room->OnMicTaken(own ? 1 : 0, account, g(name).constData(), 1, 0, int16_t(kind), 0x8000, 0x0100007F, 0, 7420);
    }
    // The room's floating slots, by their names.
    QStringList floatingNames() const
    {
        QStringList names;
        for (TframeAVShow *s : room->findChildren<TframeAVShow *>(QString(), Qt::FindDirectChildrenOnly))
            if (s->IsFloating() && !s->isHidden())
                names.append(s->objectName());
        names.sort();
        return names;
    }
    QString privatePage() const { return room->Chat().frameChatView()->hcvPrivate->document()->toPlainText(); }

    std::unique_ptr<TgResModule> res;
    FakeEngine engine;
    QPointer<TfrmRoom> room;
};

} // namespace

TEST_F(RoomMenuAndMics, TheListsMenuIsPreparedForTheSelectedUserWithRightsReadAtThatMoment)
{
    ASSERT_EQ(room->Users().pnlUserList()->PopupMenu(), room->Users().popUserList());
    QMenu *menu = openMenuOn(Xiaoming);
    ASSERT_TRUE(menu->isVisible());
    // A room master on a chat-banned temporary manager.
    EXPECT_EQ(item(miAddTmpManager)->text(), QStringLiteral("取消临时管理员"));
    EXPECT_TRUE(item(miAddTmpManager)->isEnabled());
    EXPECT_EQ(item(miBanChat)->text(), QStringLiteral("取消房间禁言"));
    EXPECT_TRUE(item(miAddRoomManager)->isEnabled());
    EXPECT_TRUE(item(miDropAndBlackIP)->isVisible());
    EXPECT_FALSE(item(miUserInfo)->isVisible());
    EXPECT_FALSE(item(miReqMic)->isEnabled());
    EXPECT_FALSE(item(miGiveWorldGiftProp)->isVisible());
    menu->close();

    // The engine now says the signed-in user is a plain member: the next opening hides the management group.
    engine.me.RoomLevel = 1;
    menu = openMenuOn(Laowang);
    ASSERT_TRUE(menu->isVisible());
    for (int i = 0; i < ItemCount; ++i)
        if (IsManagement(TUserMenuItem(i)))
            EXPECT_FALSE(item(TUserMenuItem(i))->isVisible()) << ItemName(TUserMenuItem(i)).toStdString();
    EXPECT_EQ(item(miAddTmpManager)->text(), QStringLiteral("任命临时管理员"));
    EXPECT_EQ(item(miBanChat)->text(), QStringLiteral("添加房间禁言"));
    EXPECT_TRUE(item(miSelectToChat)->isEnabled());
    menu->close();
}

TEST_F(RoomMenuAndMics, WithoutASelectedUserTheMenuStaysShutAndItsItemsDoNothing)
{
    room->Users().pnlUserList()->ListView()->clearSelection();
    ASSERT_EQ(room->Users().pnlUserList()->SelectedUser(), nullptr);
    emit room->Users().pnlUserList()->ListView()->customContextMenuRequested(QPoint(5, 5));
    EXPECT_FALSE(room->Users().popUserList()->isVisible());
    for (int i = 0; i < ItemCount; ++i)
        if (TUserMenuItem(i) != miClearSeal) // the one item that would ask first
            room->Users().UserMenuClick(TUserMenuItem(i));
    EXPECT_EQ(engine.calls, QStringList());
    EXPECT_EQ(room->Users().frmSeal(), nullptr);
}

TEST_F(RoomMenuAndMics, CommandsGoToTheEngineAndTheListWaitsForItsReports)
{
    openMenuOn(Xiaoming)->close();
    item(miAddTmpManager)->trigger();
    item(miBanChat)->trigger();
    item(miAddMic)->trigger();
    item(miDropAndBlackIP)->trigger();
    EXPECT_EQ(engine.take(), (QStringList{"CancelTempManager(500)", "BanChat(500,2,86400000,0)",
                                          "InviteToMic(1,500)", "KickUser(3,500)"}));
    // Nothing changed locally: the temporary manager is still one, still banned.
    const TUserListEntry *e = room->Users().pnlUserList()->FindUser(Xiaoming);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->RoomLevel, 29);
    EXPECT_EQ(e->ChatBanned, 1);

    // The social items fill the panels.
    item(miSelectToChat)->trigger();
    int account = 0;
    QString name;
    room->Chat().frameChatView()->GetChatTarget(account, name);
    EXPECT_EQ(account, Xiaoming);
    EXPECT_EQ(name, QStringLiteral("小明"));
    item(miSelectGiveUser)->trigger();
    EXPECT_EQ(room->Gifts().pnlGift()->SelectedRecipient(), Xiaoming);
    EXPECT_EQ(room->Gifts().pnlGift()->cbbRecipient->currentText(), QStringLiteral("小明"));
    // The same user again is not listed twice; leaving the room takes him out of the box.
    item(miSelectGiveUser)->trigger();
    EXPECT_EQ(room->Gifts().pnlGift()->cbbRecipient->count(), 1);
    room->OnUserLeave(Xiaoming);
    EXPECT_EQ(room->Gifts().pnlGift()->cbbRecipient->count(), 0);
    EXPECT_EQ(room->Gifts().pnlGift()->SelectedRecipient(), 0);

    // Oneself is never a chat partner or a gift recipient.
    openMenuOn(Me)->close();
    item(miSelectGiveUser)->trigger();
    item(miSelectToChat)->trigger();
    EXPECT_EQ(room->Gifts().pnlGift()->cbbRecipient->count(), 0);
    room->Chat().frameChatView()->GetChatTarget(account, name);
    EXPECT_NE(account, Me);
    EXPECT_EQ(engine.calls, QStringList());
}

TEST_F(RoomMenuAndMics, TheSealDialogStampsOnEveryLeftPressAndHintsPriceAndTime)
{
    openMenuOn(Laowang)->close();
    ASSERT_TRUE(item(miSeal)->isEnabled());
    ASSERT_FALSE(item(miClearSeal)->isEnabled());
    item(miSeal)->trigger();
    TfrmSeal *dlg = room->Users().frmSeal();
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->isModal());
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("盖章"));
    EXPECT_EQ(dlg->parentWidget(), room.data());
    const QStringList tabs{"鉴定", "称赞", "整蛊", "贵族", "专家鉴定"};
    ASSERT_EQ(dlg->pcSeal->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dlg->pcSeal->tabText(i), tabs[i]);
        EXPECT_EQ(dlg->lvSeal[i]->count(), 3); // the installed catalogue has three seals of each type
    }
    EXPECT_EQ(dlg->lvSeal[3]->item(0)->text(), QStringLiteral("贵族"));

    dlg->pcSeal->setCurrentIndex(3);
    QListWidget *list = dlg->lvSeal[3];
    QCoreApplication::processEvents();
    const QPoint onNoble = list->visualItemRect(list->item(0)).center();
    press(list->viewport(), onNoble);
    press(list->viewport(), onNoble);
    press(list->viewport(), onNoble, Qt::RightButton);
    EXPECT_EQ(engine.take(), (QStringList{"StampSeal(600,4010,老王)", "StampSeal(600,4010,老王)"}));
    EXPECT_TRUE(dlg->isVisible()) << "the dialog stays open for further stamps";

    // Hovering a seal shows its hint below the pointer; pointing at no seal hides it.
    moveTo(list->viewport(), onNoble);
    THintWindow *hint = dlg->HintWindow();
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->HintText(), QStringLiteral("贵族(全区),价格:3000金币,时效: 1440分钟"));
    EXPECT_EQ(hint->pos(), list->viewport()->mapToGlobal(onNoble) + QPoint(0, CursorHeight()));
    moveTo(list->viewport(), QPoint(list->viewport()->width() - 2, list->viewport()->height() - 2));
    EXPECT_FALSE(hint->isVisible());

    // Another user: the same dialog, now for him.
    openMenuOn(Xiaoming)->close();
    item(miSeal)->trigger();
    EXPECT_EQ(room->Users().frmSeal(), dlg);
    press(list->viewport(), onNoble);
    EXPECT_EQ(engine.take(), QStringList{"StampSeal(500,4010,小明)"});
}

TEST_F(RoomMenuAndMics, ClearingASealAsksFirstAndClearsTheUserChosenThen)
{
    room->OnUserSeal(Laowang, 2004);
    ASSERT_GE(room->Users().pnlUserList()->FindUser(Laowang)->SealImage, 0);
    openMenuOn(Laowang)->close();
    EXPECT_FALSE(item(miSeal)->isEnabled());
    ASSERT_TRUE(item(miClearSeal)->isEnabled());

    // The box opens modal without a loop of its own and is answered "确定" after the list has moved on to
    // another user.
    item(miClearSeal)->trigger();
    TfrmClearSeal *box = room->Users().frmClearSeal();
    ASSERT_TRUE(box && box->isVisible());
    EXPECT_TRUE(box->isModal());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("清除印章"));
    EXPECT_EQ(box->lblHint->text(), QStringLiteral("清除印章，您将付出10000金币！"));
    EXPECT_EQ(engine.calls, QStringList());
    room->Users().pnlUserList()->ShowUser(Xiaoming);
    box->btnOK->click();
    EXPECT_EQ(engine.take(), QStringList{"ClearSeal(600,老王)"});

    openMenuOn(Laowang)->close();
    item(miClearSeal)->trigger();
    EXPECT_EQ(room->Users().frmClearSeal(), box) << "the box is made once";
    ASSERT_TRUE(box->isVisible());
    box->btnCancel->click();
    EXPECT_EQ(engine.calls, QStringList()) << "an earlier answer's user is not cleared again";
}

// The boxes of a failed login and of a connection over for good come from inside the engine's call: the call
// returns with the box up, and the window closes and lets go of its engine while the box still shows.
TEST_F(RoomMenuAndMics, ABoxFromAnEngineCallbackLetsTheCallReturnAndTheEngineGo)
{
    struct Case
    {
        const char *name;
        std::function<void(TfrmRoom *)> call;
        QString caption, text;
    };
    const QList<Case> cases{
        {"login failed", [](TfrmRoom *w) { w->OnLoginFailed(g(QStringLiteral("房间密码错误！")).constData()); },
         QStringLiteral("登录失败"), QStringLiteral("房间密码错误！")},
        {"ended", [](TfrmRoom *w) { w->OnConnectionEnded(g(QStringLiteral("您已被踢出房间！")).constData(), 0); },
         QStringLiteral("提示"), QStringLiteral("您已被踢出房间！")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<TfrmRoom> w = TfrmRoom::CreateWithEngine(&engine, TRoomContext::FromProcess());
        w->Start(1002, Me, false, 7410, QStringLiteral("0123456789abcdef0123456789abcdef"), QString());
        engine.take();
        // A nested loop would keep the call below from returning: this closes such a box and says so.
        bool answeredInsideTheCall = false;
        QTimer::singleShot(3000, [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible()) {
                    answeredInsideTheCall = true;
                    box->done(0);
                }
        });
        c.call(w);
        ASSERT_FALSE(answeredInsideTheCall);
        QMessageBox *box = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<QMessageBox *>(top); b && b->isVisible())
                box = b;
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle(), c.caption);
        EXPECT_EQ(box->text(), c.text);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);

        // The window closes behind the box and hands its engine back.
        for (int i = 0; i < 3 && w; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(w.isNull());
        EXPECT_EQ(engine.sink, nullptr);
        ASSERT_TRUE(box->isVisible());
        QPointer<QMessageBox> gone(box);
        box->button(QMessageBox::Ok)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(gone.isNull()) << "the box deletes itself";
        engine.sink = room; // the fixture's window is still the engine's
    }
}

// The engine's events that no feature answers yet: each says so (a debug line, remembered by name) instead of
// passing silently for finished, and changes nothing in the window.
TEST_F(RoomMenuAndMics, TheEventsNotHandledYetSaySo)
{
    const QString publicBefore = room->Chat().frameChatView()->hcvPublic->document()->toPlainText();
    const QString privateBefore = room->Chat().frameChatView()->hcvPrivate->document()->toPlainText();
    room->OnRollingTip(g(QStringLiteral("滚动提示")).constData(), 1);
    room->OnReplyRequest(Xiaoming, g(QStringLiteral("小明")).constData(), 0);
    room->OnColorWord(g(QStringLiteral("小明")).constData(), g(QStringLiteral("老王")).constData(),
                      g(QStringLiteral("你好")).constData(), Xiaoming, Laowang, 29, 0, 1, 1050, 0, 0);
    room->OnGiftRecord(Xiaoming, Laowang, g(QStringLiteral("小明")).constData(), g(QStringLiteral("老王")).constData(),
                       5, 1, 10, g(QStringLiteral("玫瑰")).constData(), 100, 0);
    room->OnShake();
    EXPECT_FALSE(room->QueryTopGift(5));
    const QStringList expected{"OnRollingTip", "OnReplyRequest", "OnColorWord", "OnGiftRecord", "OnShake",
                               "QueryTopGift"};
    for (const QString &name : expected)
        EXPECT_TRUE(NotHandledYetSeen().contains(name)) << name.toStdString();
    EXPECT_EQ(NotHandledYetSeen().size(), expected.size()) << NotHandledYetSeen().join(",").toStdString();
    EXPECT_EQ(room->Chat().frameChatView()->hcvPublic->document()->toPlainText(), publicBefore);
    EXPECT_EQ(room->Chat().frameChatView()->hcvPrivate->document()->toPlainText(), privateBefore);
    EXPECT_EQ(engine.calls, QStringList());
}

// A room works with the context it is given, not with the process's values: its own entry counter, address
// switch, fonts, blocking options and user folder.
TEST_F(RoomMenuAndMics, ARoomUsesTheValuesOfItsContext)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("Users/4242")));
    {
        QFile f(program + QStringLiteral("Users/4242/Config.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Font]\r\nChat=a\r\n");
    }
    qint32 entered = 7;
    const qint16 alternate = 1;
    TUserFont fonts{QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3"), QStringLiteral("f4")};
    TMaskOffSet mask;
    TRoomContext c;
    c.Res = res.get();
    c.Mask = &mask;
    c.RoomsEntered = &entered;
    c.AlternateAddressSwitch = &alternate;
    c.Fonts = &fonts;
    c.Settings = TUserSettings(program, QStringLiteral("4242"));
    const qint32 processCount = gRoomsEnteredCount;

    FakeEngine other;
    other.me.UserID = 4242;
    other.me.RoomLevel = 1;
    QPointer<TfrmRoom> w = TfrmRoom::CreateWithEngine(&other, c);
    w->Start(1003, 4242, false, 7410, QStringLiteral("0123456789abcdef0123456789abcdef"), QString());
    EXPECT_EQ(w->Context().Settings.ConfigPath(), program + QStringLiteral("Users/4242/Config.dat"))
        << "the hall's settings are kept";
    w->OnRoomEntered(g(QStringLiteral("情感驿站")).constData(), 0, 1003, 0, 0, 1, 0);
    EXPECT_EQ(entered, 8);
    EXPECT_EQ(gRoomsEnteredCount, processCount);
    EXPECT_TRUE(other.take().contains(QStringLiteral("EnterRoom(1003,4242)")));

    w->OnMicTaken(0, Laowang, g(QStringLiteral("老王")).constData(), 1, 0, 1, 0, 0x0100007F, 0x04030201, 7420);
    EXPECT_EQ(w->Mics().frameAV1()->StreamAddress(), QStringLiteral("1.2.3.4"));

    w->Chat().ChatFontChange(QStringLiteral("宋体,12,0,0,0,0"));
    EXPECT_EQ(fonts.Chat, QStringLiteral("宋体,12,0,0,0,0"));
    EXPECT_EQ(c.Settings.ReadFonts().Chat, QStringLiteral("宋体,12,0,0,0,0"));
    EXPECT_EQ(c.Settings.ReadFonts().Laba, QString::fromUtf8(DefaultFontText)) << "a missing key is the default";

    // The blocking switch the engine asks about is the context's.
    mask.SetMasked(3, true);
    EXPECT_TRUE(w->QueryMaskSwitch(3));
    EXPECT_FALSE(room->QueryMaskSwitch(3)) << "the fixture's room has the process's (no options)";
    w->close();
    for (int i = 0; i < 3 && w; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The user's files: one place builds the paths; a font is written only into a Config.dat that exists.
TEST(UserSettings, PathsFontsAndAMissingFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.path() + QLatin1Char('/');
    const TUserSettings none;
    EXPECT_FALSE(none.IsSet());
    EXPECT_EQ(none.ConfigPath(), QString());
    EXPECT_EQ(TUserSettings::ConfigPathOf(program, QStringLiteral("小明")), program + QStringLiteral("Users/小明/Config.dat"));

    const TUserSettings s(program, QStringLiteral("10001"));
    EXPECT_FALSE(s.ConfigExists());
    s.WriteChatFont(QStringLiteral("宋体,10,0,0,0,0"));
    EXPECT_FALSE(QFileInfo::exists(s.ConfigPath())) << "no settings file is made for a user without one";
    EXPECT_EQ(s.ReadFonts().Chat, QString::fromUtf8(DefaultFontText));

    ASSERT_TRUE(QDir().mkpath(s.Folder()));
    QFile f(s.ConfigPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[user]\r\nisp=1\r\n[font]\r\nlaba=x\r\n");
    f.close();
    s.WriteChatFont(QStringLiteral("宋体,10,0,0,0,0"));
    const TUserFont fonts = s.ReadFonts();
    EXPECT_EQ(fonts.Chat, QStringLiteral("宋体,10,0,0,0,0"));
    EXPECT_EQ(fonts.Laba, QStringLiteral("x")) << "sections and keys regardless of case";
    EXPECT_TRUE(IniFile(s.ConfigPath()).readString(QStringLiteral("user"), QStringLiteral("isp")) == QStringLiteral("1"));
}

TEST_F(RoomMenuAndMics, APublicMicrophoneHolderIsShownInTheSlotOfHisIndex)
{
    gAlternateAddressSwitch = 1;
    room->OnMicTaken(0, Laowang, g(QStringLiteral("老王")).constData(), 1, 1050, 1, 1, 0x0100007F, 0x04030201, 7420);
    TframeAVShow *slot = room->Mics().frameAV2();
    EXPECT_EQ(slot->ShownUserID(), Laowang);
    EXPECT_EQ(slot->ShownUserName(), QStringLiteral("老王"));
    EXPECT_EQ(slot->MicKind(), 1);
    EXPECT_EQ(slot->lblName->text(), QStringLiteral("老王"));
    EXPECT_EQ(slot->StreamAddress(), QStringLiteral("1.2.3.4")) << "the alternate address while the switch is on";
    EXPECT_EQ(slot->StreamPort(), 7420);
    EXPECT_EQ(slot->RankPicture(), 1050);
    EXPECT_FALSE(slot->pnlOnMic->isHidden());
    EXPECT_TRUE(slot->imgVideoBack->isHidden());
    EXPECT_TRUE(slot->btnGift1->isEnabled());
    EXPECT_EQ(room->Mics().frameAV1()->ShownUserID(), 0);
    EXPECT_EQ(room->Mics().frameUserCtr()->MicState(), 0) << "somebody else's microphone leaves the own button alone";

    // Without the switch, or without an alternate address, the server address.
    gAlternateAddressSwitch = 0;
    room->OnMicTaken(0, Xiaoming, g(QStringLiteral("小明")).constData(), 29, 0, 1, 0, 0x0100007F, 0x04030201, 7420);
    EXPECT_EQ(room->Mics().frameAV1()->StreamAddress(), QStringLiteral("127.0.0.1"));
    // An index beyond the three slots is ignored, for taking and for leaving.
    room->OnMicTaken(0, 700, "x", 1, 0, 1, 3, 0x0100007F, 0, 7420);
    room->OnMicLeft(Laowang, 3);
    EXPECT_EQ(room->Mics().frameAV3()->ShownUserID(), 0);
    EXPECT_EQ(room->Mics().frameAV2()->ShownUserID(), Laowang);

    // A rename reaches the slot; leaving the microphone empties it.
    room->OnUserRename(Laowang, g(QStringLiteral("王老板")).constData(), 2);
    EXPECT_EQ(slot->lblName->text(), QStringLiteral("王老板"));
    room->OnMicLeft(Laowang, 1);
    EXPECT_EQ(slot->ShownUserID(), 0);
    EXPECT_EQ(slot->MicKind(), -1);
    EXPECT_TRUE(slot->pnlOnMic->isHidden());
    EXPECT_FALSE(slot->imgVideoBack->isHidden());
    EXPECT_FALSE(slot->btnGift1->isEnabled());
    // Leaving the room empties his slot too.
    room->OnUserLeave(Xiaoming);
    EXPECT_EQ(room->Mics().frameAV1()->ShownUserID(), 0);
}

TEST_F(RoomMenuAndMics, TheOwnMicrophoneButtonGoesOffWhenTheMicrophoneIsTakenAwayOrTheConnectionLost)
{
    room->OnMicTaken(1, Me, g(QStringLiteral("我自己")).constData(), 50, 0, 1, 0, 0x0100007F, 0, 7420);
    ASSERT_EQ(room->Mics().frameUserCtr()->MicState(), 1);
    room->OnUserMicState(Xiaoming, 0, 0, 0, 0);
    EXPECT_EQ(room->Mics().frameUserCtr()->MicState(), 1) << "another user's state leaves it";
    // A manager took him off.
    room->OnUserMicState(Me, 0, 0, 0, 0);
    EXPECT_EQ(room->Mics().frameUserCtr()->MicState(), 0);
    room->OnMicTaken(1, Me, g(QStringLiteral("我自己")).constData(), 50, 0, 1, 0, 0x0100007F, 0, 7420);
    room->OnConnectionEnded(g(QStringLiteral("连接断开")).constData(), 1);
    room->tmrReConnect()->stop();
    EXPECT_EQ(room->Mics().frameUserCtr()->MicState(), 0);
}

TEST_F(RoomMenuAndMics, APrivateMicrophoneOpensAFloatingSlotPlacedByTheManager)
{
    room->OnMicTaken(0, Laowang, g(QStringLiteral("老王")).constData(), 1, 1050, 1, 0, 0x0100007F, 0, 7420);
    privateMic(Xiaoming, QStringLiteral("小明"), 3);
    privateMic(700, QStringLiteral("小红"), 2);
    EXPECT_EQ(floatingNames(), (QStringList{"f500", "f700"}));
    TframeAVShow *slot = room->Mics().FloatingSlot(Xiaoming);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->parentWidget(), room.data());
    EXPECT_TRUE(slot->isVisible());
    EXPECT_EQ(slot->ShownUserID(), Xiaoming);
    EXPECT_EQ(slot->MicKind(), 3);
    EXPECT_EQ(slot->lblName->text(), QStringLiteral("小明"));
    EXPECT_FALSE(slot->ShowsOwnUser());
    EXPECT_EQ(slot->StreamAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(slot->btnCloseVideo->isVisible());
    EXPECT_FALSE(room->Mics().frameAV1()->btnCloseVideo->isVisible()) << "fixed slots have no close button";
    // Sized like the first fixed slot, at the first two places.
    const QSize size = room->Mics().frameAV1()->size();
    EXPECT_EQ(slot->geometry(), QRect(QPoint(248, 105), size));
    EXPECT_EQ(room->Mics().FloatingSlot(700)->geometry(), QRect(QPoint(248 + size.width(), 105), size));
    EXPECT_EQ(room->Mics().frameAV1()->ShownUserID(), Laowang) << "the fixed slots are left alone";
    EXPECT_EQ(room->Mics().frameUserCtr()->MicState(), 0);

    // The same holder reported again keeps his one slot.
    privateMic(Xiaoming, QStringLiteral("小明"), 3);
    flushDeletes();
    EXPECT_EQ(room->findChildren<TframeAVShow *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
    EXPECT_EQ(room->Mics().FloatingSlot(Xiaoming), slot);

    // A rename reaches the slot.
    room->OnUserRename(Xiaoming, g(QStringLiteral("明明")).constData(), 1);
    EXPECT_EQ(slot->lblName->text(), QStringLiteral("明明"));
    EXPECT_EQ(slot->ShownUserName(), QStringLiteral("明明"));

    // The private flag removes the floating slot and leaves the fixed slots alone, even slot 0.
    QPointer<TframeAVShow> gone(slot);
    room->OnMicLeft(Xiaoming, 0x8000);
    EXPECT_EQ(room->Mics().FloatingSlot(Xiaoming), nullptr);
    EXPECT_FALSE(gone && gone->isVisible());
    flushDeletes();
    EXPECT_FALSE(gone) << "the slot is destroyed";
    EXPECT_EQ(room->Mics().frameAV1()->ShownUserID(), Laowang);
    room->OnMicLeft(Laowang, 0x8000);
    EXPECT_EQ(room->Mics().frameAV1()->ShownUserID(), Laowang);

    // The freed place is the next one taken.
    privateMic(800, QStringLiteral("阿明"), 2);
    EXPECT_EQ(room->Mics().FloatingSlot(800)->pos(), QPoint(248, 105));
}

TEST_F(RoomMenuAndMics, FloatingSlotsGoWithTheCutTheHolderLeavingAndTheConnection)
{
    privateMic(Xiaoming, QStringLiteral("小明"), 2);
    privateMic(Laowang, QStringLiteral("老王"), 4);
    privateMic(700, QStringLiteral("小红"), 2);

    // The holder who cuts the signed-in user's connection takes his slot away and a system line says so.
    room->OnPriMicCut(Xiaoming, g(QStringLiteral("小<明>")).constData());
    EXPECT_EQ(room->Mics().FloatingSlot(Xiaoming), nullptr);
    EXPECT_TRUE(privatePage().contains(QStringLiteral("小<明>(500) 主动断开了您的私麦连接。")));
    // A holder leaving the room goes with his slot.
    room->OnUserLeave(Laowang);
    EXPECT_EQ(room->Mics().FloatingSlot(Laowang), nullptr);
    flushDeletes();
    EXPECT_EQ(floatingNames(), QStringList{"f700"});

    // A lost connection removes every floating slot.
    room->OnConnectionEnded(g(QStringLiteral("连接断开")).constData(), 1);
    room->tmrReConnect()->stop();
    EXPECT_EQ(room->Mics().PriMicMng().FrameCount(), 0);
    flushDeletes();
    EXPECT_EQ(floatingNames(), QStringList());
    EXPECT_TRUE(engine.take().filter(QStringLiteral("StopVideo")).isEmpty()) << "only a closed window says so";
}

TEST_F(RoomMenuAndMics, AnEleventhPrivateMicrophoneIsRefusedAndItsConnectionEnded)
{
    for (int i = 0; i < TPriMicMng::PlaceCount; ++i)
        privateMic(800 + i, QStringLiteral("主播%1").arg(i), 2);
    EXPECT_EQ(room->Mics().PriMicMng().FrameCount(), TPriMicMng::PlaceCount);
    engine.take();
    privateMic(900, QStringLiteral("第十一"), 2);
    EXPECT_EQ(room->Mics().FloatingSlot(900), nullptr);
    EXPECT_EQ(engine.take(), QStringList{"StopVideo(900)"});
    EXPECT_TRUE(privatePage().contains(QStringLiteral("最多同时观看10个私麦，请先关闭一个私麦窗口。")));
    flushDeletes();
    EXPECT_EQ(floatingNames().size(), TPriMicMng::PlaceCount) << "no slot is left behind unmanaged";
    EXPECT_EQ(room->Mics().FloatingSlot(800)->pos(), QPoint(248, 105)) << "place 0 keeps its slot";
}

TEST_F(RoomMenuAndMics, ClosingAFloatingSlotEndsTheConnectionOrGivesTheOwnMicrophoneUp)
{
    privateMic(Xiaoming, QStringLiteral("小明"), 2);
    QPointer<TframeAVShow> slot = room->Mics().FloatingSlot(Xiaoming);
    ASSERT_TRUE(slot);
    slot->btnCloseVideo->click();
    EXPECT_EQ(engine.take(), QStringList{"StopVideo(500)"});
    EXPECT_EQ(room->Mics().FloatingSlot(Xiaoming), nullptr);
    flushDeletes();
    EXPECT_FALSE(slot);

    // The own private microphone's slot: closing it is "下麦".
    privateMic(Me, QStringLiteral("我自己"), 4, true);
    EXPECT_EQ(room->Mics().frameUserCtr()->MicState(), 4);
    slot = room->Mics().FloatingSlot(Me);
    ASSERT_TRUE(slot);
    EXPECT_EQ(room->Mics().OwnVideoSlot(), slot.data());
    EXPECT_TRUE(slot->ShowsOwnUser());
    slot->btnCloseVideo->click();
    EXPECT_EQ(engine.take(), QStringList{"CloseMic()"});
    EXPECT_EQ(room->Mics().FloatingSlot(Me), nullptr);
    EXPECT_EQ(room->Mics().OwnVideoSlot(), nullptr);
    EXPECT_EQ(room->Mics().frameUserCtr()->MicState(), 0);
    flushDeletes();
    EXPECT_FALSE(slot);
}

TEST_F(RoomMenuAndMics, TheOwnPrivateMicrophoneChangingItsKindGetsANewSlotUnderTheSameName)
{
    // The service ends the old microphone and reports the new one at once, before the old slot is gone.
    privateMic(Me, QStringLiteral("我自己"), 2, true);
    room->OnMicLeft(Me, 0x8000);
    privateMic(Me, QStringLiteral("我自己"), 3, true);
    TframeAVShow *slot = room->Mics().FloatingSlot(Me);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->objectName(), QStringLiteral("f100"));
    EXPECT_EQ(slot->MicKind(), 3);
    EXPECT_EQ(room->Mics().OwnVideoSlot(), slot);
    flushDeletes();
    EXPECT_EQ(floatingNames(), QStringList{"f100"});
}

TEST_F(RoomMenuAndMics, ASlotsNameAndMenuSelectTheUserAndOnlyAPublicHolderCanBeCancelled)
{
    privateMic(Laowang, QStringLiteral("老王"), 2);
    TframeAVShow *floating = room->Mics().FloatingSlot(Laowang);
    ASSERT_TRUE(floating);
    // A click on the name: chat partner, gift recipient and the user list's row, in one go.
    const QPoint onName = floating->lblName->rect().center();
    press(floating->lblName, onName);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(onName), QPointF(floating->lblName->mapToGlobal(onName)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(floating->lblName, &release);
    int account = 0;
    QString name;
    room->Chat().frameChatView()->GetChatTarget(account, name);
    EXPECT_EQ(account, Laowang);
    EXPECT_EQ(name, QStringLiteral("老王"));
    EXPECT_EQ(room->Gifts().pnlGift()->SelectedRecipient(), Laowang);
    ASSERT_TRUE(room->Users().pnlUserList()->SelectedUser());
    EXPECT_EQ(room->Users().pnlUserList()->SelectedUser()->UserID, Laowang);

    // The menu of a floating slot has no "取消主持"; a public slot's has it.
    floating->btnVideoRecvMenu->click();
    EXPECT_TRUE(floating->popMenu->isVisible());
    EXPECT_FALSE(floating->miCancelMic->isVisible());
    floating->popMenu->close();
    room->OnMicTaken(0, Xiaoming, g(QStringLiteral("小明")).constData(), 29, 0, 1, 1, 0x0100007F, 0, 7420);
    room->Mics().frameAV2()->btnVideoRecvMenu->click();
    EXPECT_TRUE(room->Mics().frameAV2()->popMenu->isVisible());
    EXPECT_TRUE(room->Mics().frameAV2()->miCancelMic->isVisible());
    room->Mics().frameAV2()->popMenu->close();
    // An empty slot opens no menu.
    room->Mics().frameAV3()->btnVideoRecvMenu->click();
    EXPECT_FALSE(room->Mics().frameAV3()->popMenu->isVisible());

    room->Mics().frameAV2()->miSelectGift->trigger();
    EXPECT_EQ(room->Gifts().pnlGift()->SelectedRecipient(), Xiaoming);
    room->Mics().frameAV2()->miFindUser->trigger();
    EXPECT_EQ(room->Users().pnlUserList()->SelectedUser()->UserID, Xiaoming);
    // Cancelling a host needs a level above 29, read when it is chosen.
    room->Mics().frameAV2()->miCancelMic->trigger();
    EXPECT_EQ(engine.take(), QStringList{"RemoveFromMic(500)"});
    engine.me.RoomLevel = 29;
    room->Mics().frameAV2()->miCancelMic->trigger();
    EXPECT_EQ(engine.calls, QStringList());

    // Selecting oneself, or an empty slot, changes nothing.
    room->OnMicTaken(1, Me, g(QStringLiteral("我自己")).constData(), 50, 100, 1, 2, 0x0100007F, 0, 7420);
    room->Mics().frameAV3()->miSelectChat->trigger();
    room->Mics().frameAV3()->miSelectGift->trigger();
    room->OnMicLeft(Me, 2);
    room->Mics().frameAV3()->miSelectChat->trigger();
    room->Chat().frameChatView()->GetChatTarget(account, name);
    EXPECT_EQ(account, Laowang);
    EXPECT_EQ(room->Gifts().pnlGift()->SelectedRecipient(), Xiaoming);
}

TEST_F(RoomMenuAndMics, AFloatingSlotIsDraggedByItsTitleBarAndStaysOnTheWindow)
{
    privateMic(Laowang, QStringLiteral("老王"), 2);
    TframeAVShow *slot = room->Mics().FloatingSlot(Laowang);
    ASSERT_TRUE(slot);
    QCoreApplication::processEvents();
    const QPoint start = slot->pos();
    // Pressed in the title bar and moved by (-100, +40).
    const QPoint grab(60, 10);
    press(slot->pnlVideoTop, grab);
    moveTo(slot->pnlVideoTop, grab + QPoint(-100, 40), Qt::LeftButton);
    EXPECT_EQ(slot->pos(), start + QPoint(-100, 40));
    // Far beyond the window's edge it stops at the edge.
    moveTo(slot->pnlVideoTop, grab + QPoint(-100, 40) + QPoint(-5000, -5000), Qt::LeftButton);
    EXPECT_EQ(slot->pos(), QPoint(0, 0));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(grab), QPointF(slot->pnlVideoTop->mapToGlobal(grab)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(slot->pnlVideoTop, &release);
    moveTo(slot->pnlVideoTop, grab + QPoint(50, 50), Qt::LeftButton);
    EXPECT_EQ(slot->pos(), QPoint(0, 0)) << "the drag ended with the release";

    // Which presses drag: the first 20 pixels from the top, the video of a private microphone; never a fixed slot.
    EXPECT_TRUE(slot->StartsDrag(slot->pnlVideoBottom, QPoint(10, 5)));
    EXPECT_FALSE(slot->StartsDrag(slot->pnlVideoBottom, QPoint(0, 5)));
    EXPECT_FALSE(slot->StartsDrag(slot, QPoint(10, 20)));
    EXPECT_TRUE(slot->StartsDrag(slot->pnlOnMic, QPoint(100, 100)));
    room->OnMicTaken(0, Xiaoming, g(QStringLiteral("小明")).constData(), 29, 0, 1, 0, 0x0100007F, 0, 7420);
    EXPECT_FALSE(room->Mics().frameAV1()->StartsDrag(room->Mics().frameAV1()->pnlVideoBottom, QPoint(10, 5)));
    const QPoint fixedAt = room->Mics().frameAV1()->pos();
    press(room->Mics().frameAV1()->pnlVideoBottom, QPoint(10, 5));
    moveTo(room->Mics().frameAV1()->pnlVideoBottom, QPoint(200, 200), Qt::LeftButton);
    EXPECT_EQ(room->Mics().frameAV1()->pos(), fixedAt);
}

TEST_F(RoomMenuAndMics, TheMicrophoneMenuTakesAndLeavesTheOwnMicrophone)
{
    const QList<QAction *> actions = room->Mics().frameUserCtr()->MicActions();
    ASSERT_EQ(actions.size(), 5);
    const QStringList captions{"公麦", "私麦(所有人可连)", "私麦(VIP可连)", "私麦(需我同意可连)", "下麦"};
    const int kinds[] = {1, 2, 3, 4, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(actions[i]->text(), captions[i]);
        EXPECT_EQ(actions[i]->data().toInt(), kinds[i]);
        EXPECT_EQ(actions[i]->icon().isNull(), i == 4) << "the kinds' pictures of imgLstMicro";
    }
    room->Mics().frameUserCtr()->btnMic->click();
    EXPECT_TRUE(room->Mics().frameUserCtr()->popMic->isVisible());
    room->Mics().frameUserCtr()->popMic->close();

    actions[0]->trigger();
    actions[2]->trigger();
    EXPECT_EQ(engine.take(), (QStringList{"OpenMic(1)", "OpenMic(3)"}));

    // The engine puts the signed-in user on public slot 0.
    room->OnMicTaken(1, Me, g(QStringLiteral("我自己")).constData(), 50, 100, 1, 0, 0x0100007F, 0, 7420);
    EXPECT_EQ(room->Mics().frameUserCtr()->MicState(), 1);
    EXPECT_EQ(room->Mics().OwnVideoSlot(), room->Mics().frameAV1());
    EXPECT_TRUE(room->Mics().frameAV1()->ShowsOwnUser());
    actions[4]->trigger();
    EXPECT_EQ(engine.take(), QStringList{"CloseMic()"});
    EXPECT_EQ(room->Mics().frameAV1()->ShownUserID(), 0);
    EXPECT_EQ(room->Mics().OwnVideoSlot(), nullptr);
    EXPECT_EQ(room->Mics().frameUserCtr()->MicState(), 0);

    // The own slot taken over by somebody else after the engine moved the user off is not emptied later.
    room->OnMicTaken(1, Me, g(QStringLiteral("我自己")).constData(), 50, 100, 1, 0, 0x0100007F, 0, 7420);
    room->OnMicLeft(Me, 0);
    room->OnMicTaken(0, Laowang, g(QStringLiteral("老王")).constData(), 1, 1050, 1, 0, 0x0100007F, 0, 7420);
    actions[4]->trigger();
    EXPECT_EQ(room->Mics().frameAV1()->ShownUserID(), Laowang);

    // An own private microphone is given up the same way: its floating slot goes, a watched one stays.
    privateMic(Laowang, QStringLiteral("老王"), 2);
    room->OnMicTaken(1, Me, g(QStringLiteral("我自己")).constData(), 50, 100, 4, 0x8000, 0x0100007F, 0, 7420);
    EXPECT_EQ(room->Mics().frameUserCtr()->MicState(), 4);
    ASSERT_TRUE(room->Mics().FloatingSlot(Me));
    EXPECT_EQ(room->Mics().OwnVideoSlot(), room->Mics().FloatingSlot(Me));
    engine.take();
    actions[4]->trigger();
    EXPECT_EQ(engine.take(), QStringList{"CloseMic()"});
    EXPECT_EQ(room->Mics().FloatingSlot(Me), nullptr);
    EXPECT_NE(room->Mics().FloatingSlot(Laowang), nullptr);
    EXPECT_EQ(room->Mics().frameAV1()->ShownUserID(), Laowang) << "the public slot is not the own one";
    EXPECT_EQ(room->Mics().frameUserCtr()->MicState(), 0);
}

TEST_F(RoomMenuAndMics, PrivateMicrophoneManagementNeedsAPrivateMicrophone)
{
    room->OnUserMicState(Me, 0, 0, 0, 2);
    ASSERT_TRUE(room->Mics().frameUserCtr()->btnPersonMicmanager->isEnabled());
    engine.me.PriMicState = 1;
    room->Mics().frameUserCtr()->btnPersonMicmanager->click();
    EXPECT_EQ(room->Chat().frameChatView()->hcvPrivate->document()->toPlainText().count(
                  QStringLiteral("您没有上私麦，不能查看私麦管理。")),
              1);
    EXPECT_EQ(room->Mics().frmPersonMic(), nullptr);
    EXPECT_EQ(engine.calls, QStringList());
}

TEST_F(RoomMenuAndMics, TheViewersOfTheOwnPrivateMicrophoneAreListedAndCut)
{
    QTime clock(21, 30, 5);
    room->Mics().LocalTime = [&clock] { return QDateTime(QDate(2024, 5, 1), clock); };
    room->OnPriMicViewer(Xiaoming, g(QStringLiteral("小明")).constData(), 1010, 29, 1);
    clock = QTime(21, 31, 0);
    room->OnPriMicViewer(Laowang, g(QString(40, QChar(0x738B))).constData(), 1050, 1, 1);
    room->OnPriMicViewer(Xiaoming, g(QStringLiteral("小明")).constData(), 1010, 29, 1); // listed already
    const TPersonMicManage &viewers = room->Mics().PersonMicManage();
    ASSERT_EQ(viewers.ViewerCount(), 2);
    EXPECT_EQ(viewers.Viewer(0)->UserID, Xiaoming);
    EXPECT_EQ(viewers.Viewer(0)->ConnectTime.time(), QTime(21, 30, 5));
    EXPECT_EQ(viewers.Viewer(0)->Value2, 29);
    EXPECT_EQ(viewers.Viewer(1)->UserName, QString(31, QChar(0x738B)));

    // "私麦管理" on a private microphone: "我的私麦", the room's, made once.
    room->OnUserMicState(Me, 0, 0, 0, 2);
    engine.me.PriMicState = 2;
    room->Mics().frameUserCtr()->btnPersonMicmanager->click();
    TfrmPersonMic *dlg = room->Mics().frmPersonMic();
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->parentWidget(), room.data());
    ASSERT_EQ(dlg->lvViewers->rowCount(), 2);
    EXPECT_EQ(dlg->lvViewers->item(0, TfrmPersonMic::ColTime)->text(), QStringLiteral("21:30:05"));
    room->Mics().frameUserCtr()->btnPersonMicmanager->click();
    EXPECT_EQ(room->Mics().frmPersonMic(), dlg);

    // Each report refills the open dialog.
    room->OnPriMicViewer(700, g(QStringLiteral("小红")).constData(), 0, 1, 1);
    ASSERT_EQ(dlg->lvViewers->rowCount(), 3);
    room->OnPriMicViewer(Laowang, "", 0, 0, 0);
    ASSERT_EQ(dlg->lvViewers->rowCount(), 2);
    EXPECT_EQ(dlg->lvViewers->item(1, TfrmPersonMic::ColAccount)->text(), QStringLiteral("700"));
    room->OnPriMicViewer(999, "x", 0, 0, 7); // a change the room does not know
    EXPECT_EQ(viewers.ViewerCount(), 2);

    // "断开" asks the engine; the list waits for its report.
    dlg->lvViewers->item(0, TfrmPersonMic::ColAccount)->setCheckState(Qt::Checked);
    dlg->lvViewers->item(1, TfrmPersonMic::ColAccount)->setCheckState(Qt::Checked);
    dlg->btnCut->click();
    EXPECT_EQ(engine.take(), (QStringList{"CutPersonMicViewer(700)", "CutPersonMicViewer(500)"}));
    EXPECT_EQ(viewers.ViewerCount(), 2);
    EXPECT_EQ(dlg->lvViewers->rowCount(), 0);

    // A viewer leaving the room leaves the list; the end of the own private microphone empties it.
    room->OnUserLeave(Xiaoming);
    ASSERT_EQ(viewers.ViewerCount(), 1);
    EXPECT_EQ(dlg->lvViewers->rowCount(), 1);
    room->OnMicLeft(Laowang, 0x8000);
    EXPECT_EQ(viewers.ViewerCount(), 1) << "somebody else's private microphone";
    room->OnMicLeft(Me, 0x8000);
    EXPECT_EQ(viewers.ViewerCount(), 0);
    EXPECT_EQ(dlg->lvViewers->rowCount(), 0);
}

TEST_F(RoomMenuAndMics, RequestAndMicrophoneLinksOfThePrivateView)
{
    THtmlChatView *view = room->Chat().frameChatView()->hcvPrivate;
    view->AddLine(QStringLiteral("小明请求连接您的私麦 <span id=\"action_123\"><a href=\"rm:agree_123\">同意</a> "
                                 "<a href=\"rm:refuse_123\">拒绝</a></span><BR>"));
    view->AddLine(QStringLiteral("老王开了私麦 <span id=\"need_arrow_7\"><a href=\"mic1:456_7\">点击观看</a></span><BR>"));
    ASSERT_TRUE(view->OnSelect);
    view->OnSelect(QStringLiteral("rm:agree_123"));
    EXPECT_EQ(engine.take(), QStringList{"AnswerRequest(123,1)"});
    QStringList lines = view->ShownLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_FALSE(lines[lines.size() - 2].contains(QLatin1String("rm:agree_123")));
    EXPECT_TRUE(view->document()->toPlainText().contains(QStringLiteral("同意 拒绝")));

    view->OnSelect(QStringLiteral("mic1:456_7"));
    EXPECT_EQ(engine.take(), QStringList{"RequestPriVideo(456)"});
    lines = view->ShownLines();
    EXPECT_FALSE(lines.last().contains(QLatin1String("mic1:")));
    EXPECT_FALSE(view->document()->toPlainText().contains(QStringLiteral("点击观看")));

    // Links to oneself send nothing.
    room->Chat().frameChatView()->hcvPublic->OnSelect(QStringLiteral("mic:100_1"));
    room->Chat().frameChatView()->hcvPublic->OnSelect(QStringLiteral("rm:refuse_100"));
    EXPECT_EQ(engine.calls, QStringList());
}

TEST_F(RoomMenuAndMics, AMissingVideoEngineIsToldOnceAndTheRoomGoesOn)
{
    const QString missing = QStringLiteral("音视频组件加载失败，无法显示视频");
    EXPECT_FALSE(privatePage().contains(missing)) << "nothing is said before a holder is shown";
    room->OnMicTaken(0, Laowang, g(QStringLiteral("老王")).constData(), 1, 0, 1, 0, 0x0100007F, 0, 7420);
    privateMic(Xiaoming, QStringLiteral("小明"), 2);
    room->OnMicTaken(1, Me, g(QStringLiteral("我自己")).constData(), 50, 0, 1, 2, 0x0100007F, 0, 7420);
    EXPECT_EQ(privatePage().count(missing), 1);
    // Every slot shows its holder without a picture, and without the picture's tools.
    for (TframeAVShow *slot : {room->Mics().frameAV1(), room->Mics().FloatingSlot(Xiaoming), room->Mics().frameAV3()}) {
        ASSERT_TRUE(slot);
        EXPECT_FALSE(slot->HasEngine());
        EXPECT_FALSE(slot->pnlOnMic->isHidden());
        EXPECT_TRUE(slot->btnCaptureVideo->isHidden());
        EXPECT_TRUE(slot->btnGift1->isEnabled());
    }
    // The rest of the room works: chat lines, the microphone leaving, the slot's menu.
    room->OnChatLine(g(QStringLiteral("大家好")).constData(), 1, 0);
    EXPECT_TRUE(room->Chat().frameChatView()->hcvPublic->document()->toPlainText().contains(QStringLiteral("大家好")));
    room->OnMicLeft(Laowang, 0);
    EXPECT_EQ(room->Mics().frameAV1()->ShownUserID(), 0);
    room->OnMicTaken(0, Laowang, g(QStringLiteral("老王")).constData(), 1, 0, 1, 0, 0x0100007F, 0, 7420);
    EXPECT_EQ(privatePage().count(missing), 1) << "once per room";
}

namespace {

// The room window with a recording audio/video engine in every slot.
class RoomVideoEngines : public RoomMenuAndMics
{
protected:
    void installVideoEngines() override { videoEngines.install(); }
    FakeAVEngine *of(const TframeAVShow *slot) const { return videoEngines.of(slot); }

    FakeAVEngines videoEngines;
};

} // namespace

TEST_F(RoomVideoEngines, EachSlotOpensItsStreamWithTheRoomsMediaKey)
{
    engine.MediaKey = "7420:media-key-of-me";
    for (TframeAVShow *slot : {room->Mics().frameAV1(), room->Mics().frameAV2(), room->Mics().frameAV3()}) {
        ASSERT_TRUE(of(slot)) << qPrintable(slot->objectName());
        EXPECT_EQ(of(slot)->VideoWidget()->parentWidget(), slot->pnlVideoClient);
    }
    gAlternateAddressSwitch = 1;
    room->OnMicTaken(0, Laowang, g(QStringLiteral("老王")).constData(), 1, 1050, 1, 1, 0x0100007F, 0x04030201, 7420);
    EXPECT_EQ(of(room->Mics().frameAV2())->take(), (QStringList{"SetTuningA(2500)", "SetTuningB(2500)",
                                                       "SetMediaKey(7420:media-key-of-me)",
                                                       "OpenStream(1.2.3.4,7420,100,0)", "EnableAudio(1)"}));
    gAlternateAddressSwitch = 0;
    privateMic(Me, QStringLiteral("我自己"), 3, true);
    TframeAVShow *own = room->Mics().FloatingSlot(Me);
    ASSERT_TRUE(of(own));
    EXPECT_EQ(of(own)->take(), (QStringList{"SetTuningA(2500)", "SetTuningB(2500)", "SetMediaKey(7420:media-key-of-me)",
                                            "OpenStream(127.0.0.1,7420,100,1)", "EnableAudio(0)"}));
    EXPECT_TRUE(own->btnAudioSwitch->isChecked());

    // Leaving the microphone closes the stream; the floating slot's engine goes with its slot.
    room->OnMicLeft(Laowang, 1);
    EXPECT_EQ(of(room->Mics().frameAV2())->take(), QStringList{"CloseStream()"});
    room->OnMicLeft(Me, 0x8000);
    flushDeletes();
    ASSERT_FALSE(videoEngines.released.isEmpty());
    EXPECT_EQ(videoEngines.released.last().mid(videoEngines.released.last().size() - 2),
              (QStringList{"CloseStream()", "Release()"}));
    EXPECT_FALSE(privatePage().contains(QStringLiteral("音视频组件加载失败"))) << "the engines are there";
}

TEST_F(RoomVideoEngines, ASnapshotIsToldWithItsPathInThePrivateView)
{
    room->OnMicTaken(0, Laowang, g(QStringLiteral("老王")).constData(), 1, 0, 1, 0, 0x0100007F, 0, 7420);
    TframeAVShow *slot = room->Mics().frameAV1();
    ASSERT_TRUE(slot->OnCaptureVideo);
    const QString path = QStringLiteral("/home/u/程序/Users/demo/capture/600001.bmp");
    slot->OnCaptureVideo(path);
    EXPECT_TRUE(privatePage().contains(QStringLiteral("您拍的照片路径是: ") + path));
    // The gift buttons reach the room, which does not answer them yet: nothing goes to the room engine.
    engine.take();
    slot->btnGift1->click();
    slot->btnGift2->click();
    EXPECT_EQ(engine.calls, QStringList());
}

namespace {

// The room window on a mixer described in code (or an empty one, as without a sound card), with recording
// audio/video engines in its slots.
class RoomSoundSettings : public RoomVideoEngines
{
protected:
    void installVideoEngines() override
    {
        RoomVideoEngines::installVideoEngines();
        TRoomMicStrip::AudioFactory = [this] {
            using namespace mixer;
            const auto ctl = [](quint32 type) { return Control{-1, type, 2, {}}; };
            QList<QList<Line>> devices;
            if (withCard)
                devices = {{Line{DstSpeakers, "Master", {ctl(Volume), ctl(Mute)},
                                 {Line{SrcMicrophone, "Mic", {ctl(Volume), ctl(Mute)}, {}}}},
                            Line{DstWaveIn, "Capture", {ctl(Volume)}, {Line{SrcMicrophone, "Mic", {ctl(Volume), ctl(Mute)}, {}}}}}};
            auto *m = new TMemoryMixer(devices);
            if (withCard) {
                m->SetValues(m->ControlId("Master", "", Volume), {30000, 20000});
                m->SetValues(m->ControlId("Master", "Mic", Volume), {40000, 0});
                m->SetValues(m->ControlId("Capture", "Mic", Volume), {10000, 10000});
            }
            mixers << m;
            return std::make_unique<TAudioSet>(std::unique_ptr<IMixer>(m));
        };
    }
    void TearDown() override
    {
        RoomVideoEngines::TearDown();
        TRoomMicStrip::AudioFactory = [] { return std::make_unique<TAudioSet>(); };
    }
    TMemoryMixer *stripMixer() const { return mixers.first(); }

    static inline bool withCard = true;
    QList<TMemoryMixer *> mixers; // the strip's first, then the settings dialog's
};

class RoomSoundWithoutCard : public RoomSoundSettings
{
protected:
    void SetUp() override
    {
        withCard = false;
        RoomSoundSettings::SetUp();
    }
    void TearDown() override
    {
        RoomSoundSettings::TearDown();
        withCard = true;
    }
};

} // namespace

TEST_F(RoomSoundSettings, TheStripReadsTheMixerAndItsControlsWriteIt)
{
    using namespace mixer;
    TRoomMicStrip *strip = room->Mics().frameUserCtr();
    TMemoryMixer *m = stripMixer();
    // Read at creation and written back to every channel: the master's largest channel, and the larger of
    // the two microphone volumes to both.
    EXPECT_EQ(strip->tbRecvVolume->value(), 30000);
    EXPECT_EQ(strip->tbSendVolume->value(), 40000);
    EXPECT_EQ(m->ValuesOf("Master", "", Volume), QVector<quint32>({30000, 30000}));
    EXPECT_EQ(m->ValuesOf("Master", "Mic", Volume), QVector<quint32>({40000, 40000}));
    EXPECT_EQ(m->ValuesOf("Capture", "Mic", Volume), QVector<quint32>({40000, 40000}));

    strip->tbSendVolume->setValue(5000);
    EXPECT_EQ(m->ValuesOf("Master", "Mic", Volume), QVector<quint32>({5000, 5000}));
    EXPECT_EQ(m->ValuesOf("Capture", "Mic", Volume), QVector<quint32>({5000, 5000}));
    strip->tbRecvVolume->setValue(65535);
    EXPECT_EQ(m->ValuesOf("Master", "", Volume), QVector<quint32>({65535, 65535}));

    // The send mute silences the microphone on both paths and in every engine's own stream too; the
    // receive mute mutes the master, and with a playback line the engines' levels are left alone.
    room->OnMicTaken(1, Me, g(QStringLiteral("我自己")).constData(), 50, 0, 1, 0, 0x0100007F, 0, 7420);
    FakeAVEngine *own = of(room->Mics().frameAV1());
    own->take();
    strip->btnVolumeSend->click();
    EXPECT_EQ(m->ValuesOf("Capture", "Mic", Mute), QVector<quint32>({1, 1}));
    EXPECT_EQ(m->ValuesOf("Master", "Mic", Mute), QVector<quint32>({1, 1}));
    EXPECT_EQ(own->take(), QStringList{"SetSendMute(1)"});
    strip->btnVolumeSend->click();
    EXPECT_EQ(m->ValuesOf("Capture", "Mic", Mute), QVector<quint32>({0, 0}));
    EXPECT_EQ(own->take(), QStringList{"SetSendMute(0)"});
    strip->btnVolumeRece->click();
    EXPECT_EQ(m->ValuesOf("Master", "", Mute), QVector<quint32>({1, 1}));
    EXPECT_TRUE(own->take().isEmpty());
}

TEST_F(RoomSoundWithoutCard, WithoutASoundCardTheEnginesTakeTheMutesAndTheLevel)
{
    TRoomMicStrip *strip = room->Mics().frameUserCtr();
    // Nothing to read: the sliders show the full level the engines play and send at, and nothing fails.
    EXPECT_EQ(strip->tbRecvVolume->value(), 65535);
    EXPECT_EQ(strip->tbSendVolume->value(), 65535);
    room->OnMicTaken(0, Laowang, g(QStringLiteral("老王")).constData(), 1, 0, 1, 1, 0x0100007F, 0, 7420);
    FakeAVEngine *other = of(room->Mics().frameAV2());
    other->take();
    strip->tbRecvVolume->setValue(20000);
    EXPECT_EQ(other->take(), QStringList{"SetPlaybackVolume(20000)"});
    strip->btnVolumeRece->click();
    EXPECT_EQ(other->take(), QStringList{"SetPlaybackVolume(0)"});
    strip->btnVolumeRece->click();
    EXPECT_EQ(other->take(), QStringList{"SetPlaybackVolume(20000)"});
    strip->btnVolumeSend->click();
    EXPECT_EQ(other->take(), QStringList{"SetSendMute(1)"});
    // A slot made later gets both at once.
    privateMic(Xiaoming, QStringLiteral("小明"), 2, false);
    TframeAVShow *floating = room->Mics().FloatingSlot(Xiaoming);
    ASSERT_TRUE(floating && of(floating));
    const QStringList calls = of(floating)->take();
    EXPECT_TRUE(calls.contains("SetSendMute(1)")) << qPrintable(calls.join(' '));
    EXPECT_TRUE(calls.contains("SetPlaybackVolume(20000)")) << qPrintable(calls.join(' '));
}

TEST_F(RoomSoundSettings, AdvancedSettingsOpenOnceWithoutBlockingAndLeadToTheCameraDialog)
{
    TRoomMicStrip *strip = room->Mics().frameUserCtr();
    EXPECT_EQ(room->Mics().frmExpertSettings(), nullptr);
    strip->btnAdvanceSet->click(); // returns: no loop of its own
    TfrmExpertSettings *dlg = room->Mics().frmExpertSettings();
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->isModal());
    dlg->close();
    strip->btnAdvanceSet->click();
    EXPECT_EQ(room->Mics().frmExpertSettings(), dlg) << "made once";
    EXPECT_TRUE(dlg->isVisible());
    // The dialog works on the mixer too: its sliders show what the strip wrote.
    EXPECT_EQ(dlg->tbMasterVolume->value(), 30000);
    emit dlg->lblOpenVideo->linkActivated(QStringLiteral("#"));
    TfrmVideoWizzard *camera = room->Mics().frmVideoWizzard();
    ASSERT_TRUE(camera);
    EXPECT_TRUE(camera->isVisible());
    emit dlg->lblOpenVideo->linkActivated(QStringLiteral("#"));
    EXPECT_EQ(room->Mics().frmVideoWizzard(), camera);
    camera->close();
    dlg->close();
}
