// The room window around a recording engine: the user menu opened from the list and its commands, the
// seal dialog and the clear box, boxes from engine callbacks, the room's context values and the user's files.
#include "RoomWindowFixture.h"
#include "UserData.h"

#include <QTest>
#include <QTextCursor>
#include <QWindow>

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
    EXPECT_TRUE(item(miGiveWorldGiftProp)->isVisible());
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
        QPointer<TfrmRoom> w = TfrmRoom::CreateWithEngine(&engine, values.Context());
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

// The chat target chosen with the mouse: a left press on a row of the user list, or "选中聊天对象" in the
// menu of a name in a chat line. Choosing oneself either way leaves the target as it was.
TEST_F(RoomMenuAndMics, AUserChosenWithTheMouseBecomesTheChatTargetButNeverOneself)
{
    room->OnChatLine(g(QStringLiteral("<a href=\"id:100:我自己\">我自己</a> 说：早<BR>")).constData(), 1, 0);
    room->OnChatLine(g(QStringLiteral("<a href=\"id:600:老王\">老王</a> 说：好<BR>")).constData(), 1, 0);
    QWindow *window = room->windowHandle();
    ASSERT_TRUE(window);
    TUserListView *list = room->Users().pnlUserList()->ListView();
    THtmlChatView *view = room->Chat().frameChatView()->hcvPublic;
    QCoreApplication::processEvents();

    const auto click = [&](QWidget *on, const QPoint &at, Qt::MouseButton button) {
        const QPoint inWindow = on->mapTo(room, at);
        QTest::mousePress(window, button, Qt::NoModifier, inWindow);
        QTest::mouseRelease(window, button, Qt::NoModifier, inWindow);
        QCoreApplication::processEvents();
    };
    const auto pressRow = [&](int account) {
        QAbstractItemModel *model = list->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, TUserListModel::ColID).data().toString().toInt() == account) {
                list->scrollTo(model->index(row, TUserListModel::ColName));
                click(list->viewport(), list->visualRect(model->index(row, TUserListModel::ColName)).center(),
                      Qt::LeftButton);
                return true;
            }
        return false;
    };
    const auto chooseNameInChat = [&](const QString &name) {
        QTextCursor found = view->document()->find(name);
        if (found.isNull())
            return false;
        QTextCursor inside(view->document());
        inside.setPosition(found.selectionStart() + 1);
        click(view->viewport(), view->cursorRect(inside).center(), Qt::RightButton);
        auto *menu = view->findChild<QMenu *>(QStringLiteral("UserMenu"));
        if (!menu || !menu->isVisible())
            return false;
        QAction *choose = menu->findChild<QAction *>(QStringLiteral("MISelectToChat"));
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(choose).center());
        QCoreApplication::processEvents();
        return !menu->isVisible();
    };

    enum Way { ListRow, ChatName };
    const struct
    {
        Way way;
        int account;
        const char *name;
        int target; // the chat target afterwards (0: everybody)
    } steps[] = {{ListRow, Me, "我自己", 0},        {ListRow, Xiaoming, "小明", Xiaoming}, {ChatName, Me, "我自己", Xiaoming},
                 {ChatName, Laowang, "老王", Laowang}, {ListRow, Me, "我自己", Laowang}};
    TframeChatView *frame = room->Chat().frameChatView();
    for (const auto &s : steps) {
        SCOPED_TRACE(testing::Message() << (s.way == ListRow ? "list row " : "chat name ") << s.account);
        ASSERT_TRUE(s.way == ListRow ? pressRow(s.account) : chooseNameInChat(QString::fromUtf8(s.name)));
        int account = -1;
        QString name;
        room->Chat().GetChatTarget(account, name);
        EXPECT_EQ(account, s.target);
        for (int i = 0; i < frame->cbbNickNameTo->count(); ++i)
            EXPECT_NE(frame->cbbNickNameTo->itemText(i), QStringLiteral("我自己")) << "offered as a target";
    }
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
    c.Res = res;
    c.Mask = &mask;
    c.RoomsEntered = &entered;
    c.AlternateAddressSwitch = &alternate;
    c.Fonts = &fonts;
    c.Settings = TUserSettings(program, QStringLiteral("4242"));
    c.SignInName = QStringLiteral("name4242");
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
    // Snapshots go to the folder of the account as typed at sign-in, not of the number.
    EXPECT_EQ(w->Mics().frameAV1()->CaptureFolder, UserDataDir() + QStringLiteral("Users/name4242/capture"));

    w->Chat().ChatFontChange(QStringLiteral("宋体,12,0,0,0,0"));
    EXPECT_EQ(fonts.Chat, QStringLiteral("宋体,12,0,0,0,0"));
    EXPECT_EQ(c.Settings.ReadFonts().Chat, QStringLiteral("宋体,12,0,0,0,0"));
    EXPECT_EQ(c.Settings.ReadFonts().Laba, QString::fromUtf8(DefaultFontText)) << "a missing key is the default";

    // The blocking switch the engine asks about is the context's.
    mask.SetMasked(3, true);
    EXPECT_TRUE(w->QueryMaskSwitch(3));
    EXPECT_FALSE(room->QueryMaskSwitch(3)) << "the fixture's room has options of its own";
    // The chat frame's blocking button offers the context's switches, ticked as they stand.
    TframeChatView *frame = w->Chat().frameChatView();
    QTest::mouseClick(frame->btnMaskOffSet, Qt::LeftButton);
    ASSERT_EQ(frame->popMaskOffType->actions().size(), TMaskOffSet::Count);
    EXPECT_TRUE(frame->popMaskOffType->actions().at(3)->isChecked());
    EXPECT_FALSE(frame->popMaskOffType->actions().at(2)->isChecked());
    frame->popMaskOffType->close();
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

