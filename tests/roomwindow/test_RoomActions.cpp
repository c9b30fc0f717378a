// The room window's own actions around a recording engine: "室主" and "个人设置", the shake with its right,
// rate and movement, dice, favourites, the icon legend, the about command and the top bar; the personal
// settings' checks and the face picker.
#include "FakeAVEngine.h"
#include "FakeEngine.h"
#include "TestRoomContext.h"

#include "ChatViewFrame.h"
#include "CommonServices.h"
#include "HtmlChatView.h"
#include "ImageList.h"
#include "LoginPackets.h"
#include "MyInfoSetForm.h"
#include "ResModule.h"
#include "RoomActions.h"
#include "RoomChat.h"
#include "RoomForm.h"
#include "RoomGifts.h"
#include "GiftPanel.h"
#include "RoomInfoForm.h"
#include "RoomSettingsPane.h"
#include "SelectFace.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace roomactions;

namespace {

// The own account. SetUp logs in as it, makes it the room's master and enters it first.
constexpr int Me = 100;
// This is the digest handed to Start. The personal-settings test compares the room's stored entry
// digest with it to see whether a password change was kept.
const QString Digest = loginpkt::PasswordDigest(QStringLiteral("old-password"));

// The room's callbacks take GBK-encoded C strings, so names and titles are encoded before they are
// passed in.
QByteArray g(const QString &s) { return gbk::encode(s); }

// Message boxes appear as top-level widgets, so the current one is found by scanning them. It
// returns null when none is visible, and the callers treat that as an ASSERT failure.
QMessageBox *visibleBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
            return b;
    return nullptr;
}

template <class T> T *visibleWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// processEvents alone does not run deleteLater deletions, so they are sent explicitly. Three
// rounds are used because a deletion or a closing dialog can post more events. Tests that watch a
// dialog through QPointer or a null getter rely on this.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Closes every message box and dialog a failed test left open. Without this, later scans of the
// top-level widgets would find stale ones.
void closeBoxes()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(w) || qobject_cast<QDialog *>(w))
            w->close();
    settle();
}

// The fixture runs a real room window on a FakeEngine. The tests read the engine calls the room
// made through take(), and they change the engine's own user and room data to steer the room's
// checks.
class RoomActionsTest : public ::testing::Test
{
protected:
    // The program folder and resource module are set first because the room loads pictures from
    // them. The room is then started, entered, and given the own user and account 500, so 500 can
    // serve as a chat and shake target.
    void SetUp() override
    {
        SetProgramDir(QStringLiteral(QV_PROGRAM_DIR "/"));
        values.res = std::make_unique<TgResModule>();
        FakeAVEngines::installMissing();
        engine.me.UserID = Me;
        engine.me.SetUserNameText(QStringLiteral("我自己"));
        engine.me.FaceIndex = 3;
        engine.me.RoomLevel = 50;
        engine.me.Rank = 100;
        engine.room.RoomID = 1001;
        engine.room.SetRoomNameText(QStringLiteral("欢乐大厅"));
        engine.room.MasterID = Me;
        engine.room.GiftSpeed = 66;
        // The about command goes to this hook, so the test counts it instead of a modal box
        // blocking the run.
        RoomAboutBox = [this] { ++aboutBoxes; };
        // The room is held by a QPointer, which becomes null if the window deletes itself.
        // TearDown checks it before closing.
        room = TfrmRoom::CreateWithEngine(&engine, values.Context());
        ASSERT_TRUE(room);
        room->Start(1001, Me, false, 7410, Digest, QString());
        room->OnRoomEntered(g(QStringLiteral("欢乐大厅")).constData(), 0, 1001, 1000, 20, 50, 0);
        room->OnUserEnter(Me, g(QStringLiteral("我自己")).constData(), 3, 50, 100, 0, 0, 0, 0, 0, 0);
        room->OnUserEnter(500, g(QStringLiteral("小明")).constData(), 1, 1, 100, 0, 0, 0, 0, 0, 0);
        // This drops the calls made while entering, so each test sees only the engine calls its
        // own actions cause.
        engine.take();
    }
    // Leftover boxes are closed first so no modal outlives the test. The about hook and the
    // program folder are cleared so later tests do not inherit them.
    void TearDown() override
    {
        closeBoxes();
        if (room)
            room->close();
        settle();
        RoomAboutBox = nullptr;
        SetProgramDir(QString());
    }

    // Refusals and confirmations of the room's actions land in the private chat pane. Earlier
    // lines stay, so the tests look for text with contains.
    QString privateText() const { return room->Chat().frameChatView()->hcvPrivate->document()->toPlainText(); }

    TestRoomValues values;
    FakeEngine engine;
    QPointer<TfrmRoom> room;
    int aboutBoxes = 0;
};

} // namespace

// The level counts by its low byte: 9 is refused and 10 is allowed, and 0x109 reads as 9. A target
// of 0 or below is refused. Shakes must be at least 10000 ms apart: with the last at 10000, now
// 19999 is 9999 ms later and refused, while 20000 passes. NeverShaken lets even a shake at time 0
// through. Level 255 is still rate-limited.
TEST(RoomActionRules, ShakeChecksInOrder)
{
    struct Case
    {
        int level, target;
        qint64 now, last;
        TShakeRefusal expected;
    };
    const Case cases[] = {
        {9, 500, 50000, NeverShaken, TShakeRefusal::NoRight},
        {0x109, 500, 50000, NeverShaken, TShakeRefusal::NoRight}, // the low byte counts
        {10, 0, 50000, NeverShaken, TShakeRefusal::NoTarget},
        {10, -1, 50000, NeverShaken, TShakeRefusal::NoTarget},
        {10, 500, 0, NeverShaken, TShakeRefusal::None},           // the first shake, whenever
        {10, 500, 19999, 10000, TShakeRefusal::TooOften},        // 9999 ms later
        {10, 500, 20000, 10000, TShakeRefusal::None},            // 10000 ms later
        {255, 500, 10001, 10000, TShakeRefusal::TooOften},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckShake(c.level, c.target, c.now, c.last), c.expected) << c.level << " " << c.now;
    EXPECT_EQ(ShakeRefusalText(TShakeRefusal::TooOften), QStringLiteral("您发送窗口抖动过于频繁，请稍候再发。"));
}

// With directions {1, 1}, the offsets repeat every four steps: right 3, then right and up 3, then
// up 3, then back at the origin, so step 4 equals step 0. A direction of -1 mirrors its axis.
TEST(RoomActionRules, ShakeMovesRightUpLeftDownAndStaysOnTheScreen)
{
    const TShakeDirections free{1, 1};
    const QPoint expected[] = {{3, 0}, {3, -3}, {0, -3}, {0, 0}, {3, 0}};
    for (int step = 0; step < 5; ++step)
        EXPECT_EQ(ShakeOffset(step, free), expected[step]) << step;
    // At the screen's right and top edges the moves go the other way.
    const QRect screen(0, 0, 1280, 1024);
    // A direction flips where the window touches that screen edge. The window (480, 0, 800, 600)
    // ends at x 1280, the screen's right, and starts at the top, giving {-1, -1}. A window as wide
    // as the screen gets 0 on x. The window (0, 500, 1280, 524) reaches the bottom but not the
    // top, so y stays 1.
    EXPECT_EQ(ShakeDirections(QRect(100, 100, 800, 600), screen), free);
    EXPECT_EQ(ShakeDirections(QRect(480, 0, 800, 600), screen), (TShakeDirections{-1, -1}));
    EXPECT_EQ(ShakeOffset(1, TShakeDirections{-1, -1}), QPoint(-3, 3));
    EXPECT_EQ(ShakeDirections(QRect(0, 0, 1280, 1024), screen), (TShakeDirections{0, 0}));
    EXPECT_EQ(ShakeDirections(QRect(0, 500, 1280, 524), screen), (TShakeDirections{0, 1}));
    // 17 steps at most, and none after two seconds.
    EXPECT_TRUE(ShakeGoesOn(16, 2000));
    EXPECT_FALSE(ShakeGoesOn(17, 100));
    EXPECT_FALSE(ShakeGoesOn(3, 2001));
}

TEST_F(RoomActionsTest, ShakeNeedsARightATargetAndTime)
{
    qint64 now = 100000;
    // The room's clock is replaced by a value the test advances. The first shake is at 100000, a
    // click at 109999 is refused, and a click at 110000 is accepted, all without waiting.
    room->Actions().Now = [&] { return now; };
    TframeChatView *frame = room->Chat().frameChatView();

    // Everybody is no target for a shake.
    engine.me.RoomLevel = 10;
    // Index 0 of the target box is the everybody entry. The level is changed on engine.me between
    // clicks without re-entering, so the room reads it at each click.
    frame->cbbNickNameTo->setCurrentIndex(0);
    frame->btnShakeSomeBody->click();
    EXPECT_TRUE(privateText().contains(QStringLiteral("请选择一个有效用户。")));
    engine.me.RoomLevel = 9;
    frame->SetChatTarget(500, QStringLiteral("小明"));
    frame->btnShakeSomeBody->click();
    EXPECT_TRUE(privateText().contains(QStringLiteral("您没有发送窗口抖动的权限。")));
    // Neither refusal sends anything to the engine.
    EXPECT_TRUE(engine.take().isEmpty());

    engine.me.RoomLevel = 10;
    frame->btnShakeSomeBody->click();
    EXPECT_EQ(engine.take(), QStringList{QStringLiteral("Shake(500)")});
    EXPECT_TRUE(privateText().contains(QStringLiteral("您向小明(500)发送了一个窗口抖动。")));
    // Sending a shake also starts the shake of the own window, as Shaking() reports.
    EXPECT_TRUE(room->Actions().Shaking());
    now += 9999;
    frame->btnShakeSomeBody->click();
    EXPECT_TRUE(privateText().contains(QStringLiteral("您发送窗口抖动过于频繁，请稍候再发。")));
    EXPECT_TRUE(engine.take().isEmpty());
    now += 1;
    frame->btnShakeSomeBody->click();
    EXPECT_EQ(engine.take(), QStringList{QStringLiteral("Shake(500)")});
}

// A Move filter records each position the window takes. The second case puts the frame flush
// against the work area's top right corner, so both directions flip and the offsets come out
// mirrored.
TEST_F(RoomActionsTest, AReceivedShakeMovesTheWindowAndPutsItBack)
{
    room->showNormal();
    room->setMinimumSize(300, 200);
    room->resize(400, 300);
    const QRect work = room->screen()->availableGeometry();
    struct Watch : QObject
    {
        QList<QPoint> seen;
        QWidget *w = nullptr;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Move)
                seen.append(w->pos());
            return false;
        }
    };
    // In the open, and pushed into the screen's top right corner.
    const struct
    {
        QPoint place;
        QPoint first, second, third;
    } cases[] = {
        {work.topLeft() + QPoint(50, 50), {3, 0}, {3, -3}, {0, -3}},
        {QPoint(work.right() - room->frameGeometry().width() + 1, work.top()), {-3, 0}, {-3, 3}, {0, 3}},
    };
    for (const auto &c : cases) {
        room->move(c.place);
        settle();
        const QPoint origin = room->pos();
        Watch watch;
        watch.w = room;
        room->installEventFilter(&watch);
        room->OnShake();
        ASSERT_TRUE(room->Actions().Shaking());
        EXPECT_EQ(room->Actions().tmrShake()->interval(), 40);
        // qWaitFor runs the event loop so the 40 ms timer can fire. The 5000 ms bound lies well
        // past the two-second limit of ShakeGoesOn.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !room->Actions().Shaking(); }, 5000));
        room->removeEventFilter(&watch);
        EXPECT_EQ(room->pos(), origin);
        ASSERT_GE(watch.seen.size(), 4);
        EXPECT_EQ(watch.seen[0], origin + c.first);
        EXPECT_EQ(watch.seen[1], origin + c.second);
        EXPECT_EQ(watch.seen[2], origin + c.third);
        EXPECT_LE(watch.seen.size(), 18); // 17 steps and the way back at most
        // Every recorded place keeps the whole frame inside the work area, which is why the
        // directions flip at the edges.
        for (const QPoint &p : watch.seen)
            EXPECT_TRUE(work.contains(QRect(p, room->frameGeometry().size()))) << p.x() << "," << p.y();
    }
}

// The dice need a paid rank. At rank 100, the VIP-only line appears and nothing is sent. At 1010,
// the dice and favourites clicks reach the engine in click order.
TEST_F(RoomActionsTest, DiceFavouritesLegendAndAbout)
{
    TframeChatView *frame = room->Chat().frameChatView();
    frame->btnBet->click();
    EXPECT_TRUE(privateText().contains(QStringLiteral("注册用户暂时无法使用此功能，请升级成VIP用户！")));
    EXPECT_TRUE(engine.take().isEmpty());
    engine.me.Rank = 1010;
    frame->btnBet->click();
    frame->btnFavorites->click();
    EXPECT_EQ(engine.take(), (QStringList{QStringLiteral("PlayDice(1)"), QStringLiteral("AddFavorite()")}));

    // The window's menu holds the legend and the about command.
    QMenu *menu = room->Actions().popRoomMenu();
    ASSERT_TRUE(room->Actions().btnRoomMenu()->isVisibleTo(room));
    EXPECT_TRUE(menu->actions().contains(frame->MenuItem1));
    EXPECT_EQ(room->Actions().miAbout()->text(), QStringLiteral("关于 Quilvane科技 (&A)  "));
    EXPECT_EQ(room->Actions().miAbout()->data().toInt(), 99);
    // Triggering the about item calls the RoomAboutBox hook once and opens no box of its own.
    room->Actions().miAbout()->trigger();
    EXPECT_EQ(aboutBoxes, 1);

    // The legend is found by its object name among the top-level widgets. Either dialog modality
    // or application modality is accepted. Its picture is a movie from the resource library.
    frame->MenuItem1->trigger();
    QDialog *legend = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmIconInfo") && w->isVisible())
            legend = qobject_cast<QDialog *>(w);
    ASSERT_TRUE(legend);
    EXPECT_EQ(legend->windowTitle(), QStringLiteral("图标说明"));
    EXPECT_TRUE(legend->isModal() || legend->windowModality() == Qt::ApplicationModal);
    auto *picture = legend->findChild<QLabel *>(QStringLiteral("imgIconInfo"));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->movie()) << "the legend picture comes from the resource library";
    legend->close();
}

TEST_F(RoomActionsTest, TopBarDragsAndDoubleClickMaximises)
{
    room->showNormal();
    room->resize(800, 480);
    room->move(room->screen()->availableGeometry().topLeft() + QPoint(40, 40));
    settle();
    QWidget *bar = room->SettingsPane().pnlTop();
    const QPoint before = room->pos();
    const QPoint inBar(300, 20);
    const QPoint global = bar->mapToGlobal(inBar);
    // Press, move and release carry global positions 25 and 15 apart. The release's local point is
    // back at inBar, yet the window ends moved by (25, 15), so the drag follows the global
    // pointer.
    QMouseEvent press(QEvent::MouseButtonPress, inBar, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QMouseEvent move(QEvent::MouseMove, inBar + QPoint(25, 15), global + QPoint(25, 15), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, inBar, global + QPoint(25, 15), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
    settle();
    EXPECT_EQ(room->pos(), before + QPoint(25, 15));

    // The same double-click is sent twice: the first maximises and the second restores.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, inBar, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &dbl);
    settle();
    EXPECT_TRUE(room->isMaximized());
    QApplication::sendEvent(bar, &dbl);
    settle();
    EXPECT_FALSE(room->isMaximized());
}

// At level 30, a critical box refuses and no dialog is created. At 50, the level SetUp gives the
// master, the dialog opens parented to the room. The speed box is filled from the GiftSpeed set in
// SetUp.
TEST_F(RoomActionsTest, OwnerSettingChecksTheLevelAndSavesThroughTheEngine)
{
    TRoomSettingsPane &pane = room->SettingsPane();
    engine.me.RoomLevel = 30;
    pane.btnRoomOwnerSettingClick();
    QMessageBox *box = visibleBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("您不是本房间房主，不能查看房间信息！"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_FALSE(pane.frmRoomInfo());
    box->close();
    settle();

    engine.me.RoomLevel = 50;
    pane.btnRoomOwnerSetting()->show();
    pane.btnRoomOwnerSetting()->click();
    TfrmRoomInfo *dialog = pane.frmRoomInfo();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->parentWidget(), room.data());
    EXPECT_EQ(dialog->cbbSpeed->currentText(), QStringLiteral("快速"));
    dialog->editRoomName->setText(QStringLiteral("新的大厅"));
    dialog->btnSetRoomName->click();
    // The save sends the edited copy, seen in engine.savedRoom, and leaves engine.room unchanged.
    // That is why reopening the dialog shows the old name again.
    EXPECT_EQ(engine.take(), QStringList{QStringLiteral("SaveRoomSettings(1,0)")});
    EXPECT_EQ(engine.savedRoom.RoomNameText(), QStringLiteral("新的大厅"));
    dialog->btnOK->click();
    EXPECT_FALSE(dialog->isVisible());
    // The same dialog is refilled from the engine on the next opening.
    pane.btnRoomOwnerSetting()->click();
    EXPECT_EQ(pane.frmRoomInfo(), dialog);
    EXPECT_EQ(dialog->editRoomName->text(), QStringLiteral("欢乐大厅"));
}

// A nickname-only change escapes markup and sends an empty new digest, keeping the stored one, and
// the dialog deletes itself. A new password is trimmed before hashing, so " new-password " matches
// its confirmation. The stored digest changes only when OnUserRename arrives for the own account;
// a rename of 500 leaves it as it was.
TEST_F(RoomActionsTest, PersonalSettingsReachTheEngineAndKeepTheDigestUntilConfirmed)
{
    TRoomSettingsPane &pane = room->SettingsPane();
    pane.btnModifyInfo()->click();
    TfrmMyInfoSet *dialog = pane.frmMyInfoSet();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("个人设置"));
    EXPECT_EQ(dialog->edtUserID->text(), QStringLiteral("100"));
    EXPECT_TRUE(dialog->edtUserID->isReadOnly());
    EXPECT_EQ(dialog->edtNickName->text(), QStringLiteral("我自己"));
    EXPECT_EQ(dialog->FaceIndex(), 3);
    EXPECT_FALSE(dialog->edtOldPwd->isEnabled());

    // Only the nickname: an empty new digest, the stored digest stays.
    dialog->edtNickName->setText(QStringLiteral("新<名>字"));
    dialog->btnOK->click();
    settle();
    // The call carries the old digest, the escaped nickname, the new digest (empty here) and the
    // face index.
    EXPECT_EQ(engine.take(), QStringList{QStringLiteral("ModifyMyInfo(%1,新&lt;名&gt;字,,3)").arg(Digest)});
    EXPECT_EQ(room->Entry().PasswordDigest, Digest);
    EXPECT_FALSE(pane.frmMyInfoSet()) << "the dialog frees itself";

    // With a new password: sent, but kept only once the service's rename of the own user confirms it.
    pane.btnModifyInfo()->click();
    dialog = pane.frmMyInfoSet();
    ASSERT_TRUE(dialog);
    dialog->ChkModifyPwd->click();
    dialog->edtOldPwd->setText(QStringLiteral("old-password"));
    dialog->edtNewPwd->setText(QStringLiteral(" new-password "));
    dialog->edtAffirmPwd->setText(QStringLiteral("new-password"));
    dialog->SetFace(12);
    dialog->btnOK->click();
    settle();
    const QString newDigest = loginpkt::PasswordDigest(QStringLiteral("new-password"));
    EXPECT_EQ(engine.take(), QStringList{QStringLiteral("ModifyMyInfo(%1,我自己,%2,12)").arg(Digest, newDigest)});
    EXPECT_EQ(room->Entry().PasswordDigest, Digest);
    room->OnUserRename(500, g(QStringLiteral("小明")).constData(), 1);
    EXPECT_EQ(room->Entry().PasswordDigest, Digest);
    room->OnUserRename(Me, g(QStringLiteral("我自己")).constData(), 12);
    EXPECT_EQ(room->Entry().PasswordDigest, newDigest);
    EXPECT_FALSE(room->SettingsPane().lblName()->text().isEmpty());
}

// The cases show the rules. A nickname of only spaces is refused, while one with spaces around
// text is kept whole and escaped. The old password is ignored when the box is unticked. A ticked
// box with an empty new password is accepted and hashes the empty string. The fourth outcome field
// is set only for the two password errors.
TEST(MyInfoSetRules, ChecksAndTheirMessages)
{
    const QString stored = loginpkt::PasswordDigest(QStringLiteral("abc"));
    struct Case
    {
        const char *what;
        myinfo::TInput in;
        myinfo::TOutcome expected;
    };
    const Case cases[] = {
        {"spaces only", {stored, QStringLiteral("   "), false, {}, {}, {}},
         {false, QStringLiteral("错误"), QStringLiteral("昵称不能为空"), false, {}, {}}},
        {"wrong old password", {stored, QStringLiteral("小明"), true, QStringLiteral("abd"), QStringLiteral("x"), QStringLiteral("x")},
         {false, QStringLiteral("密码修改错误"), QStringLiteral("您输入的旧密码不正确，请重新输入"), true, {}, {}}},
        {"confirmation differs", {stored, QStringLiteral("小明"), true, QStringLiteral("abc"), QStringLiteral("x1"), QStringLiteral("x2")},
         {false, QStringLiteral("密码修改错误"), QStringLiteral("您两次输入的密码不一致，请重新输入。"), true, {}, {}}},
        {"nickname only", {stored, QStringLiteral(" <小明> "), false, QStringLiteral("ignored"), {}, {}},
         {true, {}, {}, false, QStringLiteral(" &lt;小明&gt; "), {}}},
        {"new password trimmed", {stored, QStringLiteral("小明"), true, QStringLiteral("abc"), QStringLiteral(" n1 "), QStringLiteral("n1")},
         {true, {}, {}, false, QStringLiteral("小明"), loginpkt::PasswordDigest(QStringLiteral("n1"))}},
        {"empty new password", {stored, QStringLiteral("小明"), true, QStringLiteral("abc"), {}, {}},
         {true, {}, {}, false, QStringLiteral("小明"), loginpkt::PasswordDigest(QString())}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(myinfo::Check(c.in), c.expected) << c.what;
}

// The dialog is created with the resource module's 39 faces and the shared picker, and its result
// is caught by OnResult.
TEST(MyInfoSetDialog, WrongOldPasswordEmptiesTheBoxesAndAPickedFaceIsHandedOver)
{
    // The resource module's 39 head pictures.
    SetProgramDir(QStringLiteral(QV_PROGRAM_DIR "/"));
    auto res = std::make_unique<TgResModule>();
    ASSERT_EQ(res->FaceList.count(), 39);
    TfrmSelectFace *picker = TfrmSelectFace::Instance();

    auto *dialog = new TfrmMyInfoSet(nullptr, &res->FaceList, picker);
    QPointer<TfrmMyInfoSet> alive(dialog);
    dialog->Fill(100, 3, loginpkt::PasswordDigest(QStringLiteral("abc")), QStringLiteral("小明"));
    QStringList results;
    dialog->OnResult = [&](const QString &o, const QString &n, const QString &d, int f) {
        results << QStringLiteral("%1|%2|%3|%4").arg(o.left(4), n, d.left(4)).arg(f);
    };
    dialog->show();
    // The password boxes open with the box and empty when it is unticked.
    dialog->ChkModifyPwd->click();
    EXPECT_TRUE(dialog->edtOldPwd->isEnabled());
    EXPECT_EQ(dialog->edtOldPwd->property("skin").toString(), QStringLiteral("edit"));
    EXPECT_EQ(dialog->edtNewPwd->maxLength(), 20);
    dialog->edtOldPwd->setText(QStringLiteral("wrong"));
    dialog->edtNewPwd->setText(QStringLiteral("n"));
    dialog->edtAffirmPwd->setText(QStringLiteral("n"));
    dialog->btnOK->click();
    QMessageBox *box = visibleBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("密码修改错误"));
    EXPECT_EQ(box->text(), QStringLiteral("您输入的旧密码不正确，请重新输入"));
    box->close();
    // A wrong old password empties all three password boxes and keeps the dialog open. Unticking
    // the box disables them and empties them again.
    for (QLineEdit *e : {dialog->edtOldPwd, dialog->edtNewPwd, dialog->edtAffirmPwd})
        EXPECT_TRUE(e->text().isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    dialog->edtNewPwd->setText(QStringLiteral("n"));
    dialog->ChkModifyPwd->click();
    EXPECT_FALSE(dialog->edtNewPwd->isEnabled());
    EXPECT_TRUE(dialog->edtNewPwd->text().isEmpty());

    // Picture 12 from the picker.
    dialog->Image1Click();
    ASSERT_TRUE(picker->isVisible());
    // Cells are 41 px apart and 10 to a row, so the point (2·41+5, 41+5) lies in column 2, row 1,
    // which is cell 1·10+2 = 12. With 39 faces there is one page.
    picker->GridClick(QPoint(2 * 41 + 5, 1 * 41 + 5));
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(dialog->FaceIndex(), 12);
    EXPECT_EQ(picker->lblPage->text(), QStringLiteral("1/1"));
    EXPECT_TRUE(dialog->Image1->pixmap().toImage() == res->FaceList.pixmap(12).toImage());
    dialog->btnOK->click();
    settle();
    // The result carries the first four characters of the stored digest, the unchanged name, an
    // empty new digest because the box was unticked, and face 12. The dialog has then deleted
    // itself.
    EXPECT_EQ(results, QStringList{QStringLiteral("%1|小明||12").arg(loginpkt::PasswordDigest(QStringLiteral("abc")).left(4))});
    EXPECT_FALSE(alive);
    // The picker is shared across tests, so its face list is detached before the resource module
    // that owns that list is destroyed.
    picker->SetFaces(nullptr);
    res.reset();
    SetProgramDir(QString());
}

TEST(SelectFace, GridPagingHoverAndPick)
{
    using namespace selectface;
    // A page holds 50 pictures, five rows of ten: 50 fits on one page and 51 needs two.
    // CellAt(410, 5) falls past the tenth column, and y 205 falls past the fifth row. PictureAt(2,
    // 5, 120) is 2·50+5 = 105. On page 0 with 39 pictures, cell 39 has none.
    EXPECT_EQ(PageCount(39), 1);
    EXPECT_EQ(PageCount(50), 1);
    EXPECT_EQ(PageCount(51), 2);
    EXPECT_EQ(CellAt(0, 0), 0);
    EXPECT_EQ(CellAt(2 * 41 + 40, 1 * 41), 12);
    EXPECT_EQ(CellAt(410, 5), -1);
    EXPECT_EQ(CellAt(5, 205), -1);
    EXPECT_EQ(PictureAt(0, 38, 39), 38);
    EXPECT_EQ(PictureAt(0, 39, 39), -1);
    EXPECT_EQ(PictureAt(2, 5, 120), 105);

    TImageList faces(40, 40);
    for (int i = 0; i < 120; ++i) {
        QImage img(40, 40, QImage::Format_ARGB32);
        img.fill(Qt::green);
        faces.add(img);
    }
    TfrmSelectFace *picker = TfrmSelectFace::Instance();
    picker->SetFaces(&faces);
    int picks = 0;
    picker->OnPicked = [&] { ++picks; };
    picker->ShowAt(10, 10);
    EXPECT_EQ(picker->lblPage->text(), QStringLiteral("1/3"));
    EXPECT_FALSE(picker->btnPrior->isEnabled());
    picker->btnNext->click();
    picker->btnNext->click();
    EXPECT_EQ(picker->lblPage->text(), QStringLiteral("3/3"));
    EXPECT_FALSE(picker->btnNext->isEnabled());
    EXPECT_TRUE(picker->btnPrior->isEnabled());

    // Hover frames the cell under the pointer; outside the grid nothing is framed.
    QWidget *grid = picker->Grid();
    // The point (3·41+2, 2·41+2) is column 3, row 2, which is cell 23. At x 415 the pointer is
    // past the grid, so the hover clears to -1.
    QMouseEvent over(QEvent::MouseMove, QPointF(3 * 41 + 2, 2 * 41 + 2), grid->mapToGlobal(QPointF(3 * 41 + 2, 2 * 41 + 2)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &over);
    EXPECT_EQ(picker->HoverCell(), 23);
    QMouseEvent outside(QEvent::MouseMove, QPointF(415, 3), grid->mapToGlobal(QPointF(415, 3)), Qt::NoButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &outside);
    EXPECT_EQ(picker->HoverCell(), -1);

    // Page 3 holds pictures 100 to 119: a click past them picks nothing and keeps the picker.
    picker->GridClick(QPoint(5, 3 * 41 + 5));
    EXPECT_EQ(picks, 0);
    EXPECT_TRUE(picker->isVisible());
    picker->GridClick(QPoint(4 * 41 + 5, 1 * 41 + 5));
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(picker->SelectedFace(), 114);
    EXPECT_FALSE(picker->isVisible());

    // "关闭" closes without a pick; the picker is on top and has no taskbar button.
    picker->ShowAt(10, 10);
    picker->btnClose->click();
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(picks, 1);
    EXPECT_TRUE(picker->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(picker->windowFlags() & Qt::Tool);
    // The shared picker is left with no faces and no handler for the next test.
    picker->SetFaces(nullptr);
    picker->OnPicked = nullptr;
}

// Every dialog the room opens closes with Escape; the two without buttons of their own ("我的礼物" and
// "图标说明") carry a "关闭" button, their way out where the desktop draws no frame.
TEST_F(RoomActionsTest, DialogsCloseWithEscapeAndTheBareOnesHaveACloseButton)
{
    room->OnGiftRecord(Me, 500, g(QStringLiteral("我自己")).constData(), g(QStringLiteral("小明")).constData(), 1, 0, 2,
                       g(QStringLiteral("玫瑰")).constData(), 20, 20);
    TframeChatView *frame = room->Chat().frameChatView();
    const auto topLevel = [](const char *name) -> QDialog * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible())
                return qobject_cast<QDialog *>(w);
        return nullptr;
    };
    // Escape goes to the focus widget when there is one, as a real key press would.
    const auto escape = [](QDialog *d) {
        d->activateWindow();
        QWidget *target = d->focusWidget() ? d->focusWidget() : d;
        QTest::keyClick(target, Qt::Key_Escape);
        return !d->isVisible();
    };
    const struct
    {
        const char *name;
        std::function<void()> open;
        bool closeButton;
    } dialogs[] = {
        {"frmIconInfo", [&] { frame->MenuItem1->trigger(); }, true},
        {"frmMyGift", [&] { QTest::mouseClick(room->Gifts().pnlGift()->btnMyGift, Qt::LeftButton); }, true},
        {"frmRoomInfo", [&] { QTest::mouseClick(room->SettingsPane().btnRoomOwnerSetting(), Qt::LeftButton); }, false},
        {"frmGiveGroupGift", [&] { room->Gifts().ShowGroupGift(); }, false},
        {"frmMyInfoSet", [&] { QTest::mouseClick(room->SettingsPane().btnModifyInfo(), Qt::LeftButton); }, false},
    };
    // Each dialog must close on Escape. The two with a close button are reopened and closed
    // through that button too.
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.name);
        d.open();
        settle();
        QDialog *dialog = topLevel(d.name);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(escape(dialog));
        if (!d.closeButton)
            continue;
        d.open();
        settle();
        dialog = topLevel(d.name);
        ASSERT_TRUE(dialog);
        auto *close = dialog->findChild<QPushButton *>(QStringLiteral("btnClose"));
        ASSERT_TRUE(close);
        EXPECT_EQ(close->text(), QStringLiteral("关闭"));
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
    }
}

// At the room window's minimum size the gift panel's two links ("积分兑换", "消费明细") show whole, inside the
// panel's band, and a click on each reaches its window.
TEST_F(RoomActionsTest, TheGiftPanelsLinksShowWholeAtTheMinimumSize)
{
    room->showNormal();
    room->resize(room->minimumSize());
    settle();
    // The room's minimum size is 800 × 480.
    ASSERT_EQ(room->size(), QSize(800, 480));
    TGiftPanel *panel = room->Gifts().pnlGift();
    for (QPushButton *b : {panel->btnExchange, panel->btnMyGift}) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_TRUE(b->isVisible());
        // Each link must be at least as wide as its text, lie inside the pnlGiftValue band and the
        // window, and the two must not overlap.
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()));
        const QRect inBand(b->mapTo(panel->pnlGiftValue, QPoint(0, 0)), b->size());
        EXPECT_TRUE(panel->pnlGiftValue->rect().contains(inBand));
        const QRect onWindow(b->mapTo(room, QPoint(0, 0)), b->size());
        EXPECT_TRUE(room->rect().contains(onWindow));
    }
    EXPECT_FALSE(QRect(panel->btnExchange->geometry()).intersects(panel->btnMyGift->geometry()));
    // "消费明细" with nothing given or received says so.
    QTest::mouseClick(panel->btnMyGift, Qt::LeftButton);
    EXPECT_TRUE(privateText().contains(QStringLiteral("您没有发送过礼物，也没有收到过礼物。")));
}
