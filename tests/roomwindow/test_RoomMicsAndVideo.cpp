// The room window around a recording engine: the microphone menu and the engine's microphone reports on the
// slots, floating private-microphone slots and their viewers, the links of the private view, the slots'
// video engines and the sound strip with its settings.
#include "RoomWindowFixture.h"
#include "SimpleGiftForm.h"

#include <QHelpEvent>
#include <QIcon>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QToolTip>

// The same window fixture under a suite name of this file's own.
using RoomMicsAndSlots = RoomMenuAndMics;

TEST_F(RoomMicsAndSlots, APublicMicrophoneHolderIsShownInTheSlotOfHisIndex)
{
    values.alternate = 1;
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
    values.alternate = 0;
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

TEST_F(RoomMicsAndSlots, TheOwnMicrophoneButtonGoesOffWhenTheMicrophoneIsTakenAwayOrTheConnectionLost)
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

TEST_F(RoomMicsAndSlots, APrivateMicrophoneOpensAFloatingSlotPlacedByTheManager)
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
    // Sized like the first fixed slot, windows of their own at the first two places, which never cover the
    // public chat.
    const QSize size = room->Mics().frameAV1()->size();
    const QRect area = room->screen()->availableGeometry();
    EXPECT_TRUE(slot->isWindow());
    EXPECT_EQ(slot->geometry(), QRect(room->Mics().PriMicMng().ScreenPlace(0, room->frameGeometry(), area), size));
    EXPECT_EQ(room->Mics().FloatingSlot(700)->geometry(),
              QRect(room->Mics().PriMicMng().ScreenPlace(1, room->frameGeometry(), area), size));
    THtmlChatView *chat = room->Chat().frameChatView()->hcvPublic;
    const QRect chatOnScreen(chat->mapToGlobal(QPoint(0, 0)), chat->size());
    EXPECT_FALSE(slot->geometry().intersects(chatOnScreen)) << "chat " << chatOnScreen.x() << "+" << chatOnScreen.width();
    EXPECT_FALSE(room->Mics().FloatingSlot(700)->geometry().intersects(chatOnScreen));
    const QPoint place0 = slot->pos();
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
    EXPECT_EQ(room->Mics().FloatingSlot(800)->pos(), place0);
}

TEST_F(RoomMicsAndSlots, FloatingSlotsGoWithTheCutTheHolderLeavingAndTheConnection)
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

TEST_F(RoomMicsAndSlots, AnEleventhPrivateMicrophoneIsRefusedAndItsConnectionEnded)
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
    EXPECT_EQ(room->Mics().FloatingSlot(800)->pos(),
              room->Mics().PriMicMng().ScreenPlace(0, room->frameGeometry(), room->screen()->availableGeometry()))
        << "place 0 keeps its slot";
}

TEST_F(RoomMicsAndSlots, ClosingAFloatingSlotEndsTheConnectionOrGivesTheOwnMicrophoneUp)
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

TEST_F(RoomMicsAndSlots, TheOwnPrivateMicrophoneChangingItsKindGetsANewSlotUnderTheSameName)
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

TEST_F(RoomMicsAndSlots, ASlotsNameAndMenuSelectTheUserAndOnlyAPublicHolderCanBeCancelled)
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

TEST_F(RoomMicsAndSlots, AFloatingSlotIsDraggedByItsTitleBarAndStaysOnTheScreen)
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
    // Far beyond the screen's edge it stops at the edge.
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

TEST_F(RoomMicsAndSlots, TheMicrophoneMenuTakesAndLeavesTheOwnMicrophone)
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

TEST_F(RoomMicsAndSlots, PrivateMicrophoneManagementNeedsAPrivateMicrophone)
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

TEST_F(RoomMicsAndSlots, TheViewersOfTheOwnPrivateMicrophoneAreListedAndCut)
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

TEST_F(RoomMicsAndSlots, RequestAndMicrophoneLinksOfThePrivateView)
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

TEST_F(RoomMicsAndSlots, AMissingVideoEngineIsToldOnceAndTheRoomGoesOn)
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
    values.alternate = 1;
    room->OnMicTaken(0, Laowang, g(QStringLiteral("老王")).constData(), 1, 1050, 1, 1, 0x0100007F, 0x04030201, 7420);
    EXPECT_EQ(of(room->Mics().frameAV2())->take(), (QStringList{"SetTuningA(2500)", "SetTuningB(2500)",
                                                       "SetMediaKey(7420:media-key-of-me)",
                                                       "OpenStream(1.2.3.4,7420,100,0)", "EnableAudio(1)"}));
    values.alternate = 0;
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
    // The first gift button gives the catalogue's quick gift (the first quick candidate, one) to the user shown;
    // the second opens the quick-gift chooser.
    engine.take();
    slot->btnGift1->click();
    EXPECT_EQ(engine.calls, QStringList{QStringLiteral("GiveGift(600,1,1,,0)")});
    slot->btnGift2->click();
    ASSERT_TRUE(values.quickGift);
    EXPECT_TRUE(values.quickGift->isVisible());
    EXPECT_GE(values.quickGift->Candidates.size(), 4);
    delete values.quickGift;
    values.quickGift = nullptr;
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

// The slot's tools as the user meets them: every button says what it does when the pointer rests on it; the
// gift button shows the quick gift chosen in the simple gift window; "取消主持" is offered only to those the
// room obeys (level above 29), read when the menu opens.
TEST_F(RoomMicsAndSlots, SlotToolsShowTheirHintTheQuickGiftAndOnlyTheRightsMenu)
{
    room->OnMicTaken(0, Xiaoming, g(QStringLiteral("小明")).constData(), 29, 0, 1, 0, 0x0100007F, 0, 7420);
    TframeAVShow *slot = room->Mics().frameAV1();
    for (QToolButton *b : {slot->btnZoomIn, slot->btnVideoSwitch, slot->btnAudioSwitch, slot->btnCaptureVideo,
                           slot->btnGift1, slot->btnGift2, slot->btnVideoRecvMenu}) {
        SCOPED_TRACE(b->objectName().toStdString());
        b->show();
        QToolTip::hideText();
        const QPoint at = b->rect().center();
        QHelpEvent rest(QEvent::ToolTip, at, b->mapToGlobal(at));
        QApplication::sendEvent(b, &rest);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_FALSE(QToolTip::text().isEmpty());
    }

    // The simple gift window draws its own frame: its × and Escape close it.
    QTest::mouseClick(slot->btnGift2, Qt::LeftButton);
    ASSERT_TRUE(values.quickGift && values.quickGift->isVisible());
    QTest::keyClick(values.quickGift->focusWidget() ? values.quickGift->focusWidget() : values.quickGift, Qt::Key_Escape);
    EXPECT_FALSE(values.quickGift->isVisible());
    QTest::mouseClick(slot->btnGift2, Qt::LeftButton);
    QTest::mouseClick(values.quickGift->btnClose, Qt::LeftButton);
    EXPECT_FALSE(values.quickGift->isVisible());

    // The quick gift: chosen in the simple gift window (its fourth candidate), shown on the button.
    QTest::mouseClick(slot->btnGift2, Qt::LeftButton);
    ASSERT_TRUE(values.quickGift && values.quickGift->isVisible());
    ASSERT_TRUE(values.quickGift->bsSkinCheckRadioBox4->isEnabled());
    QTest::mouseClick(values.quickGift->bsSkinCheckRadioBox4, Qt::LeftButton);
    QTest::mouseClick(values.quickGift->btnOK, Qt::LeftButton);
    const TGiftInfoManager *main = res->giftManager();
    const qint16 chosen = main->GetQuickGift();
    EXPECT_EQ(QString::number(chosen), values.quickGift->Candidates.value(3));
    const QImage shown = slot->btnGift1->icon().pixmap(16, 16).toImage();
    const QImage expected = QIcon(main->pictures.pixmap(main->gifts.indexOf(QString::number(chosen)))).pixmap(16, 16).toImage();
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(slot->btnGift1->toolTip().contains(main->Find(chosen)->name));
    // A private microphone's slot opened later shows it too.
    privateMic(Laowang, QStringLiteral("老王"), 2);
    ASSERT_TRUE(room->Mics().FloatingSlot(Laowang));
    EXPECT_EQ(room->Mics().FloatingSlot(Laowang)->btnGift1->icon().pixmap(16, 16).toImage(), expected);

    // The menu: an ordinary user is not offered "取消主持"; a manager is.
    const struct
    {
        int level;
        bool offered;
    } cases[] = {{1, false}, {29, false}, {30, true}, {50, true}};
    for (const auto &c : cases) {
        engine.me.RoomLevel = uint16_t(c.level);
        QTest::mouseClick(slot->btnVideoRecvMenu, Qt::LeftButton);
        ASSERT_TRUE(slot->popMenu->isVisible()) << c.level;
        EXPECT_EQ(slot->miCancelMic->isVisible(), c.offered) << c.level;
        slot->popMenu->close();
    }
}

// The microphone menu's pictures and the slots' background come from the room's own context: a room
// built with a resource module of its own shows them while no process-wide module exists.
TEST(RoomResources, TheMicrophoneMenuAndTheSlotsTakeTheirPicturesFromTheRoomsContext)
{
    SetProgramDir(QStringLiteral(QV_PROGRAM_DIR "/"));
    FakeAVEngines::installMissing();
    TgResModule res;
    ASSERT_EQ(gResModule, nullptr);
    FakeEngine engine;
    engine.me.UserID = Me;
    engine.me.RoomLevel = 50;
    TRoomContext context = TRoomContext::FromProcess();
    context.Res = &res;
    QPointer<TfrmRoom> room = TfrmRoom::CreateWithEngine(&engine, context);
    ASSERT_TRUE(room);
    auto *menu = room->findChild<QMenu *>(QStringLiteral("popMic"));
    ASSERT_TRUE(menu);
    int withIcon = 0;
    for (QAction *a : menu->actions())
        withIcon += a->icon().isNull() ? 0 : 1;
    EXPECT_EQ(withIcon, 4) << "the public and the three private kinds";
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(room->Mics().FixedSlot(i)->imgVideoBack->pixmap().isNull()) << "slot " << i;
    room->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetProgramDir(QString());
}
