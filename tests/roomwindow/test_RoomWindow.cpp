// Real room windows against the platform's room service: opening, entering, the creation hint, refusals,
// the end of a connection for good, a lost service and the reconnection, and the single close.
#include "RoomWindowSupport.h"

#include "GiftStatistic.h"
#include "AVShowFrame.h"
#include "RoomPanels.h"

#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QToolButton>

using namespace roomwin;
using roomtest::Admin;
using roomtest::Manager;
using roomtest::Owner;
using roomtest::Visitor;
using State = roomrules::TRoomLifecycle::State;

TEST_F(RoomWindowTest, EntersADemoRoomThatAnotherClientSeesEnter)
{
    auto watcher = other(Manager, 1001);
    ASSERT_TRUE(watcher->engine);

    QPointer<TfrmRoom> w = OpenRoom(&hall, opening(Owner, 1001));
    ASSERT_TRUE(w);
    // While the room is being created and entered, the hint guards it and the hall waits.
    EXPECT_FALSE(hall.isEnabled());
    EXPECT_EQ(values.hint->AttachedRoom(), w.data());
    EXPECT_TRUE(values.hint->tmrTimeOver->isActive());
    EXPECT_EQ(w->tmrReConnect()->interval(), 8000);
    EXPECT_FALSE(w->isVisible()) << "the window shows itself only once it is in the room";

    ASSERT_TRUE(waitUntil([&] { return w && w->isVisible(); })) << boxes.seen.join("\n").toStdString();
    EXPECT_EQ(w->Lifecycle().CurrentState(), State::InRoom);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("1001房间(室主小王)"));
    EXPECT_EQ(w->SettingsPane().lblRoomName()->text(), QStringLiteral("(1001)欢乐大厅"));
    EXPECT_EQ(w->SettingsPane().lbID()->text(), QStringLiteral("10004"));
    EXPECT_EQ(w->lbName()->text(), QStringLiteral("室主小王"));
    EXPECT_EQ(w->SettingsPane().lblName()->text(), QStringLiteral("室主小王"));
    EXPECT_TRUE(w->SettingsPane().btnRoomOwnerSetting()->isVisible()) << "level 50";
    EXPECT_EQ(w->Gifts().pnlGift()->lblCoins->text(), QStringLiteral("100000"));
    EXPECT_EQ(w->Gifts().pnlGift()->lblPoints->text(), QStringLiteral("8000"));
    EXPECT_FALSE(w->Mics().frameUserCtr()->btnPersonMicmanager->isEnabled());
    EXPECT_TRUE(w->Chat().frameChatView()->hcvPublic->HasDocument());
    EXPECT_TRUE(w->Notices().ChatHorn()->HasDocument());
    EXPECT_EQ(w->Users().pnlUserList()->UserID(), 10004);
    EXPECT_EQ(w->Users().pnlUserList()->RoomOwnerID(), 10004);
    // The hint is gone with its guard and the hall has its input back.
    EXPECT_FALSE(values.hint->isVisible());
    EXPECT_TRUE(hall.isEnabled());
    EXPECT_EQ(values.hint->AttachedRoom(), nullptr);
    EXPECT_FALSE(values.hint->tmrTimeOver->isActive());
    // The offscreen screen is narrower than 1025 pixels: the window fills the work area (its width stops at
    // the window's minimum of 800 plus the frame).
    const QRect work = w->screen()->availableGeometry();
    EXPECT_EQ(w->frameGeometry().topLeft(), work.topLeft());
    EXPECT_EQ(w->frameGeometry().height(), work.height());
    EXPECT_GE(w->frameGeometry().width(), work.width());

    // The other client sees the window's user enter; the window lists both.
    EXPECT_TRUE(watcher->sink.waitFor("OnUserEnter", [](const roomtest::Event &e) { return e.num(0) == 10004; }));
    EXPECT_TRUE(waitUntil([&] { return lists(w, 10003) && lists(w, 10004); }));

    // No second window for an open room.
    EXPECT_EQ(OpenRoom(&hall, opening(Owner, 1001)), nullptr);
    EXPECT_EQ(TfrmRoom::OpenRooms().size(), 1);
    EXPECT_EQ(TfrmRoom::FindRoom(1001), w.data());
    EXPECT_EQ(TfrmRoom::FindRoom(1002), nullptr);

    // The room's name and the balance follow the engine.
    w->OnRoomRename(1001, "\xD0\xC2\xC3\xFB\xD7\xD6"); // 新名字
    EXPECT_EQ(w->SettingsPane().lblRoomName()->text(), QStringLiteral("(1001)新名字"));
    w->OnBalance(5, 6);
    EXPECT_EQ(w->Gifts().pnlGift()->lblCoins->text(), QStringLiteral("5"));
    EXPECT_EQ(w->Gifts().pnlGift()->lblPoints->text(), QStringLiteral("6"));

    // One close is carried out, with one call of the hall's callback; the room is left.
    w->close();
    w->close();
    EXPECT_EQ(closeCalls, 1);
    EXPECT_EQ(TfrmRoom::FindRoom(1001), nullptr);
    EXPECT_TRUE(watcher->sink.waitFor("OnUserLeave", [](const roomtest::Event &e) { return e.num(0) == 10004; }));
    flushDeletes();
    EXPECT_FALSE(w);
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
}

TEST_F(RoomWindowTest, TheSettingsButtonFollowsTheLevelInTheRoom)
{
    TfrmRoom *manager = enter(Manager, 1003);
    ASSERT_TRUE(manager);
    EXPECT_FALSE(manager->SettingsPane().btnRoomOwnerSetting()->isVisible()) << "level 30";
    TfrmRoom *admin = enter(roomtest::Admin, 1003);
    ASSERT_TRUE(admin);
    EXPECT_TRUE(admin->SettingsPane().btnRoomOwnerSetting()->isVisible()) << "level 255";
}

TEST_F(RoomWindowTest, AWrongRoomPasswordEndsInTheLoginFailureBox)
{
    bool hallEnabledAtBox = false;
    bool hintVisibleAtBox = true;
    boxes.answer = [&](const QString &, const QString &) {
        hallEnabledAtBox = hall.isEnabled();
        hintVisibleAtBox = values.hint->isVisible();
        return QMessageBox::Ok;
    };
    QPointer<TfrmRoom> w = OpenRoom(&hall, opening(Visitor, 1004, QStringLiteral("wrong")));
    ASSERT_TRUE(w);
    ASSERT_TRUE(waitUntil([&] { return !boxes.seen.isEmpty(); }));
    EXPECT_EQ(boxes.seen, QStringList{QStringLiteral("登录失败|房间密码错误！")});
    EXPECT_TRUE(hallEnabledAtBox) << "the hint is hidden before the box";
    EXPECT_FALSE(hintVisibleAtBox);
    EXPECT_TRUE(waitUntil([&] {
        flushDeletes();
        return !w;
    }));
    EXPECT_EQ(closeCalls, 1);
    EXPECT_TRUE(hall.isEnabled());
    EXPECT_FALSE(values.hint->isVisible());
    EXPECT_TRUE(TfrmRoom::OpenRooms().isEmpty());

    // With the right password the same user enters.
    TfrmRoom *in = enter(Visitor, 1004, QStringLiteral("vip1004"));
    ASSERT_TRUE(in) << boxes.seen.join("\n").toStdString();
    EXPECT_EQ(in->SettingsPane().lblRoomName()->text(), QStringLiteral("(1004)VIP会所"));
    EXPECT_FALSE(in->SettingsPane().btnRoomOwnerSetting()->isVisible());
}

TEST_F(RoomWindowTest, TheConnectionOverForGoodIsToldAndClosesTheWindow)
{
    QPointer<TfrmRoom> w = enter(Visitor, 1003);
    ASSERT_TRUE(w);
    // The box is shown from inside the engine's call; the call has returned by the time it is answered, so
    // the window (and with it the room engine) can be gone while the box is still up.
    bool windowGoneAtBox = false;
    boxes.answer = [&](const QString &, const QString &) {
        flushDeletes();
        windowGoneAtBox = w.isNull();
        return QMessageBox::Ok;
    };
    // The same account entering elsewhere ends this connection for good.
    auto again = other(Visitor, 1003);
    ASSERT_TRUE(waitUntil([&] { return !boxes.seen.isEmpty(); }));
    EXPECT_EQ(boxes.seen, QStringList{QStringLiteral("提示|您的帐号已在别处进入本房间！")});
    EXPECT_TRUE(windowGoneAtBox);
    EXPECT_TRUE(waitUntil([&] {
        flushDeletes();
        return !w;
    }));
    EXPECT_EQ(closeCalls, 1);
}

TEST_F(RoomWindowTest, ALostServiceIsReconnectedOnTheTimer)
{
    TfrmRoom *w = enter(Manager, 1003);
    ASSERT_TRUE(w);
    ASSERT_TRUE(waitUntil([&] { return lists(w, 10003); }));
    IClientEngine *firstEngine = w->Engine();
    w->SetReconnectInterval(100);

    const quint16 port = p.roomPort();
    p.platform.reset(); // the service goes away with its connections
    ASSERT_TRUE(waitUntil([&] { return privatePage(w).contains(QStringLiteral("正在重连服务器....")); }));
    EXPECT_TRUE(privatePage(w).contains(QStringLiteral("与房间服务器的连接已断开！")));
    EXPECT_EQ(w->Lifecycle().CurrentState(), State::Reconnecting);
    EXPECT_TRUE(w->tmrReConnect()->isActive());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Users().pnlUserList()->UserList().Count(), 0) << "the users of the lost connection are gone";
    EXPECT_TRUE(w->Engine() != nullptr);
    EXPECT_NE(w->Engine(), firstEngine) << "a new engine for the new connection";
    // Attempts that find no service are not told: the next tick tries again.
    const int before = int(privatePage(w).count(QStringLiteral("正在重连服务器....")));
    ASSERT_TRUE(waitUntil([&] { return privatePage(w).count(QStringLiteral("正在重连服务器....")) > before + 1; }));
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();

    // The service comes back on its port: the window enters again.
    roomtest::RoomPlatform back([&](PlatformConfig &c) { c.roomPort = port; });
    ASSERT_TRUE(back.started) << back.startError.toStdString();
    ASSERT_TRUE(waitUntil([&] { return w->Lifecycle().CurrentState() == State::InRoom && lists(w, 10003); }, 10000));
    EXPECT_FALSE(w->tmrReConnect()->isActive());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("1003房间(房间管理)"));
    EXPECT_EQ(closeCalls, 0);
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
    w->close();
    EXPECT_EQ(closeCalls, 1);
}

TEST_F(RoomWindowTest, ClosingWhileAReconnectionIsPendingStopsTheAttempts)
{
    QPointer<TfrmRoom> w = enter(Visitor, 1003);
    ASSERT_TRUE(w);
    w->SetReconnectInterval(100);
    p.platform.reset();
    ASSERT_TRUE(waitUntil([&] { return w->tmrReConnect()->isActive(); }));
    QTimer *timer = w->tmrReConnect();
    w->close();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(closeCalls, 1);
    w->close();
    EXPECT_EQ(closeCalls, 1);
    flushDeletes();
    EXPECT_FALSE(w);
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
}

TEST_F(RoomWindowTest, NoAnswerWithinTheHintTimeOutClosesTheRoom)
{
    // A room server that accepts and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = silent.nextPendingConnection())
            held.append(s);
    });
    TRoomOpening o = opening(Visitor, 1003);
    o.Port = silent.serverPort();
    QPointer<TfrmRoom> w = OpenRoom(&hall, o);
    ASSERT_TRUE(w);
    ASSERT_TRUE(values.hint->tmrTimeOver->isActive());
    EXPECT_EQ(values.hint->Text(), QStringLiteral("正在连接房间服务器..."));
    values.hint->tmrTimeOverTimer(); // the guard's 15 seconds are over
    EXPECT_EQ(boxes.seen, QStringList{QStringLiteral("提示|与服务器连接失败！")});
    flushDeletes();
    EXPECT_FALSE(w);
    EXPECT_EQ(closeCalls, 1);
    EXPECT_FALSE(values.hint->isVisible());
    EXPECT_TRUE(hall.isEnabled());
}

TEST_F(RoomWindowTest, AMissingEngineLibraryFailsTheOpening)
{
    ASSERT_TRUE(QFile::remove(folder->path("libClientModule.so")));
    EXPECT_EQ(OpenRoom(&hall, opening(Visitor, 1003)), nullptr);
    EXPECT_EQ(boxes.seen, QStringList{QStringLiteral("错误|重要组件丢失，创建房间失败，请重新安装软件！")});
    EXPECT_FALSE(values.hint->isVisible());
    EXPECT_TRUE(hall.isEnabled());
    flushDeletes();
    EXPECT_TRUE(TfrmRoom::OpenRooms().isEmpty());
    EXPECT_EQ(closeCalls, 0);
}

TEST_F(RoomWindowTest, TheWindowHasItsPanelsInPlace)
{
    QString error;
    std::unique_ptr<TfrmRoom> w(TfrmRoom::Create(values.Context(), &error));
    ASSERT_TRUE(w) << error.toStdString();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("房间"));
    EXPECT_EQ(w->size(), QSize(1008, 720));
    EXPECT_EQ(w->minimumSize(), QSize(800, 480));
    EXPECT_EQ(w->tmrReConnect()->interval(), 15000);
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->parentWidget(), nullptr) << "a top-level window of its own, not the hall's";
    for (const char *name : {"pnlTop", "imgHead", "lblName", "lbID", "lbName", "lblRoomName", "btnLookMe",
                             "btnModifyInfo", "btnAddCards", "btnRoomOwnerSetting", "HTMLRoomNote", "ChatHorn",
                             "frameChatView", "hcvPublic", "hcvPrivate", "hceChat", "btnSendMsg", "pnlUserList",
                             "frameAV1", "frameAV2", "frameAV3", "frameUserCtr", "btnPersonMicmanager",
                             "btnAdvanceSet", "pnlGift", "pnlStatus"})
        EXPECT_TRUE(w->findChild<QWidget *>(QLatin1String(name))) << name;
    // Laid out as the window shows it: the slots top to bottom on the left, the users on the right.
    w->show();
    QCoreApplication::processEvents();
    w->resize(1008, 720); // the designed size (showing it placed it on the narrow offscreen screen)
    QCoreApplication::processEvents();
    const QRect av1 = w->Mics().frameAV1()->geometry(), av2 = w->Mics().frameAV2()->geometry(), av3 = w->Mics().frameAV3()->geometry();
    EXPECT_LT(av1.bottom(), av2.top());
    EXPECT_LT(av2.bottom(), av3.top());
    EXPECT_GE(av1.width(), 240);
    EXPECT_LT(w->Mics().frameAV1()->mapTo(w.get(), QPoint()).x(), w->Chat().frameChatView()->mapTo(w.get(), QPoint()).x());
    EXPECT_LT(w->Chat().frameChatView()->mapTo(w.get(), QPoint()).x(), w->Users().pnlUserList()->mapTo(w.get(), QPoint()).x());
    EXPECT_FALSE(w->SettingsPane().btnRoomOwnerSetting()->isVisible());
    EXPECT_FALSE(w->styleSheet().isEmpty()) << "the frame skin";
    w->hide();
}
