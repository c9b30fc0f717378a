// The main paths of a new user, driven with real input (keys and mouse on the widgets that receive them, the
// browser's own input widget for the hall page) against the bundled platform: signing in by typing and
// clicking 登录, entering rooms from the hall page by mouse and by keyboard, a password room, a chat line
// sent with Enter, 公麦 taken with the microphone button, a gift given from the panel.
#include "E2eSupport.h"
#include "GiftPanel.h"
#include "GiftStatistic.h"
#include "HallForm.h"
#include "HtmlChatEdit.h"
#include "HtmlChatView.h"
#include "LoginForm.h"
#include "AVShowFrame.h"
#include "ChatViewFrame.h"
#include "RoomChat.h"
#include "RoomEnvironment.h"
#include "RoomForm.h"
#include "RoomGifts.h"
#include "RoomMics.h"
#include "RoomPanels.h"
#include "RoomUsers.h"
#include "UserInput.h"
#include "UserListPanel.h"
#include "WebEngineSetup.h"

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QtEndian>

#include <gtest/gtest.h>

using platformtest::RunningPlatform;
using platformtest::waitUntil;

namespace {

// The browser engine set up with the program's own switches, before the application object exists: they
// change how the engine shares its page processes, and with them which links a page may follow.
const bool webEngineConfigured = [] {
    ConfigureWebEngine();
    return true;
}();

// With QV_USER_PATH_SHOTS set to a folder (scripts/user-path.sh), each step leaves a picture there: of the
// whole screen on a real display, of the window otherwise.
void shot(const QString &name, QWidget *window)
{
    const QString folder = qEnvironmentVariable("QV_USER_PATH_SHOTS");
    if (folder.isEmpty() || !window)
        return;
    QTest::qWait(300); // the page and the windows draw what the step changed
    QDir().mkpath(folder);
    const bool display = QGuiApplication::platformName() == QLatin1String("xcb");
    const QPixmap picture = display ? window->screen()->grabWindow(0) : window->grab();
    picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

using e2e::entered;
using e2e::visibleWindow;

// The login dialog and the hall as start-up makes them; the user types his number and password and clicks 登录.
struct TypedSignIn
{
    TfrmHall hall;
    TfrmLogin login{&hall};
    bool ok = false;

    TypedSignIn(const QString &account, const QString &password)
    {
        // The login dialog with its web banner, as the program shows it: its page starts the browser's
        // page process before the hall has a page of its own.
        Q_UNUSED(webEngineConfigured);
        TfrmLogin::WebBannerEnabled = true;
        frmLogin = &login;
        login.show();
        login.activateWindow();
        userinput::typeInto(login.cbbUserID->lineEdit(), account);
        userinput::typeInto(login.edtPassword, password);
        shot(QStringLiteral("1-login-%1").arg(account), &login);
        waitUntil([&] {
            return login.wbLoginBar
                   && userinput::pageValue(login.wbLoginBar, QStringLiteral("document.readyState")).toString() == "complete";
        }, 10000);
        userinput::click(login.btnLogin);
        ok = waitUntil([&] { return login.result() == QDialog::Accepted; }, 10000);
        if (ok)
            hall.show();
    }
    ~TypedSignIn()
    {
        if (frmLogin == &login)
            frmLogin = nullptr;
    }
    bool pageShows(const QString &urlPiece, const QString &selector)
    {
        return waitUntil(
            [&] {
                return hall.wbHall && hall.wbHall->url().toString().contains(urlPiece)
                       && userinput::pageValue(hall.wbHall, QStringLiteral("document.querySelector(\"%1\") !== null").arg(selector))
                              .toBool();
            },
            20000);
    }
};

// The program folder with the audio/video engine too, so that a microphone meets the real library.
void linkEngine(const e2e::ProgramFolder &folder)
{
    QFile::link(QStringLiteral(QV_PROGRAM_DIR "/libAVEngine.so"), folder.path(QStringLiteral("libAVEngine.so")));
}

QString plainText(const QTextBrowser *view) { return view->document()->toPlainText(); }


} // namespace

TEST(UserPaths, SignInEnterByMouseChatTakeTheMicrophoneAndGiveAGift)
{
    RunningPlatform p([](PlatformConfig &c) {
        c.giftCatalogue = QStringLiteral(QV_PROGRAM_DIR "/GiftItem/gift.xml");
        c.worldGiftCatalogue = QStringLiteral(QV_PROGRAM_DIR "/GiftItem/WorldGift.xml");
        c.luckyChancePercent = 0;
    });
    ASSERT_TRUE(p.started) << p.startError.toStdString();
    e2e::ProgramFolder folder(p);
    linkEngine(folder);
    e2e::RoomEnvironment env(folder);
    e2e::BoxWatcher boxes;
    TypedSignIn c("10004", "demo10004");
    ASSERT_TRUE(c.ok) << boxes.seen.join("\n").toStdString();
    const quint16 roomPort = p.platform->roomService()->port();
    const QString link = QStringLiteral("a.enter[href^='room:1001,0,%1,0']").arg(roomPort);
    ASSERT_TRUE(c.pageShows("/mini/hall?uid=10004", link));
    shot(QStringLiteral("2-hall"), &c.hall);

    // The pointer resting on the link opens the room's connection ahead; the click enters over it.
    RoomService *rooms = p.platform->roomService();
    const int before = rooms->connectionCount();
    ASSERT_TRUE(userinput::hoverElement(c.hall.wbHall, link));
    ASSERT_TRUE(waitUntil([&] { return rooms->connectionCount() == before + 1; }, 5000)) << "the hover reached the hall";
    ASSERT_TRUE(userinput::clickElement(c.hall.wbHall, link));
    ASSERT_TRUE(waitUntil([&] { return entered(1001); }, 20000)) << boxes.seen.join("\n").toStdString();
    EXPECT_TRUE(c.hall.wbHall->url().toString().contains("/mini/hall?uid=10004")) << "the page stays";
    TfrmRoom *room = TfrmRoom::FindRoom(1001);
    shot(QStringLiteral("3-room-entered"), room);

    // A second member, for the gift.
    QString error;
    QPointer<TfrmRoom> other = TfrmRoom::Create(TRoomContext::FromProcess(), &error);
    ASSERT_TRUE(other) << error.toStdString();
    other->AddServer(qToBigEndian(QHostAddress(QHostAddress::LocalHost).toIPv4Address()));
    other->Start(1001, 10003, false, roomPort, loginpkt::PasswordDigest(QStringLiteral("demo10003")), QString());
    ASSERT_TRUE(waitUntil([&] { return room->Users().pnlUserList()->FindUser(10003) != nullptr; }, 20000));

    // A chat line typed and sent with Enter reaches the other member.
    THtmlChatEdit *input = room->Chat().frameChatView()->hceChat;
    room->activateWindow();
    userinput::click(input);
    userinput::typeText(input, QStringLiteral("大家好，我是房主"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(input->toPlainText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return plainText(other->Chat().frameChatView()->hcvPublic).contains(QStringLiteral("大家好，我是房主")); }, 10000));
    shot(QStringLiteral("4-chat-sent"), room);

    // 公麦 from the microphone button's menu: the first slot shows the user; without a media server it says
    // so instead of waiting for a picture, and the room tells it once.
    TRoomMicStrip *strip = room->Mics().frameUserCtr();
    userinput::click(strip->btnMic);
    ASSERT_TRUE(waitUntil([&] { return strip->popMic->isVisible(); }));
    QAction *publicMic = nullptr;
    for (QAction *a : strip->popMic->actions())
        if (a->text() == QStringLiteral("公麦"))
            publicMic = a;
    ASSERT_TRUE(publicMic);
    QTest::mouseClick(strip->popMic, Qt::LeftButton, Qt::NoModifier, strip->popMic->actionGeometry(publicMic).center());
    TframeAVShow *slot = room->findChild<TframeAVShow *>(QStringLiteral("frameAV1"));
    ASSERT_TRUE(slot);
    ASSERT_TRUE(waitUntil([&] { return slot->ShownUserID() == 10004; }, 10000));
    EXPECT_EQ(strip->btnMic->text(), QStringLiteral("下麦"));
    ASSERT_TRUE(slot->HasEngine()) << slot->EngineError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return slot->StreamFailure() != 0; }, 10000));
    EXPECT_EQ(slot->StreamFailure(), int(TAVStreamFailure::NoMediaServer));
    EXPECT_EQ(slot->lblSlot->text(), QStringLiteral("视频服务器未连接"));
    EXPECT_TRUE(slot->lblSlot->isVisible());
    EXPECT_FALSE(slot->imgFlash->isVisible());
    shot(QStringLiteral("5-microphone"), room);
    // The slot's own switches on the failed stream reach the engine and are harmless (each clicked twice).
    for (QToolButton *b : {slot->btnAudioSwitch, slot->btnVideoSwitch, slot->btnAudioSwitch, slot->btnVideoSwitch})
        userinput::click(b);
    EXPECT_EQ(slot->StreamFailure(), int(TAVStreamFailure::NoMediaServer));
    const QString publicText = plainText(room->Chat().frameChatView()->hcvPublic)
                               + plainText(room->Chat().frameChatView()->hcvPrivate);
    EXPECT_EQ(publicText.count(QStringLiteral("没有提供音视频服务")), 1) << publicText.toStdString();

    // A double click on the other member in the list makes him the gift's recipient; a click on a gift gives it.
    TUserListPanel *list = room->Users().pnlUserList();
    QModelIndex row;
    for (int r = 0; r < list->Model()->rowCount(); ++r)
        if (list->Model()->EntryAt(r)->UserID == 10003)
            row = list->Model()->index(r, TUserListModel::ColName);
    ASSERT_TRUE(row.isValid());
    QWidget *listPort = list->ListView()->viewport();
    const QPoint at = list->ListView()->visualRect(row).center();
    QTest::mouseDClick(listPort, Qt::LeftButton, Qt::NoModifier, at);
    TGiftPanel *panel = room->Gifts().pnlGift();
    ASSERT_TRUE(waitUntil([&] { return panel->SelectedRecipient() == 10003 && panel->lvGift[0]->count() > 0; }, 10000));
    const qint64 coinsBefore = p.platform->store().findByNumber(10004)->coins;
    QListWidget *gifts = panel->lvGift[0];
    panel->setVisible(true);
    QTest::mouseClick(gifts->viewport(), Qt::LeftButton, Qt::NoModifier, gifts->visualItemRect(gifts->item(0)).center());
    ASSERT_TRUE(waitUntil([&] { return p.platform->store().findByNumber(10004)->coins < coinsBefore; }, 10000))
        << boxes.seen.join("\n").toStdString();
    EXPECT_TRUE(waitUntil([&] { return other->Gifts().Statistic()->EntryCount(TGiftStatistic::Received) == 1; }, 10000));
    shot(QStringLiteral("6-gift-given"), room);

    other->close();
    c.hall.AskExit = [] { return 1; };
    EXPECT_TRUE(c.hall.close());
}

TEST(UserPaths, EnterByKeyboardAndAPasswordRoomAsksForItsPassword)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started) << p.startError.toStdString();
    e2e::ProgramFolder folder(p);
    e2e::RoomEnvironment env(folder);
    e2e::BoxWatcher boxes;
    TypedSignIn c("10004", "demo10004");
    ASSERT_TRUE(c.ok) << boxes.seen.join("\n").toStdString();
    const quint16 roomPort = p.platform->roomService()->port();
    const QString music = QStringLiteral("a.enter[href^='room:1002,0,%1,0']").arg(roomPort);
    ASSERT_TRUE(c.pageShows("/mini/hall?uid=10004", music));

    // Tab to the link, Enter.
    ASSERT_TRUE(userinput::tabTo(c.hall.wbHall, music));
    userinput::pressEnter(c.hall.wbHall);
    ASSERT_TRUE(waitUntil([&] { return entered(1002); }, 20000))
        << boxes.seen.join("\n").toStdString() << " page " << c.hall.wbHall->url().toString().toStdString() << " focus "
        << userinput::pageValue(c.hall.wbHall, "document.activeElement ? document.activeElement.outerHTML : ''").toString().toStdString()
        << " rooms " << c.hall.OpenRoomCount();

    // The password room: the prompt takes the password from the keyboard.
    int asked = 0;
    boxes.onTick = [&] {
        if (auto *ask = visibleWindow<QInputDialog>(); ask && !ask->property("typed").toBool()) {
            ask->setProperty("typed", true);
            ++asked;
            QLineEdit *edit = ask->findChild<QLineEdit *>();
            QTest::keyClicks(edit, QStringLiteral("vip1004"));
            QTest::keyClick(edit, Qt::Key_Return);
        }
    };
    const QString vip = QStringLiteral("a.enter[href^='room:1004,0,%1,1']").arg(roomPort);
    c.hall.activateWindow();
    ASSERT_TRUE(userinput::clickElement(c.hall.wbHall, vip));
    ASSERT_TRUE(waitUntil([&] { return entered(1004); }, 20000)) << boxes.seen.join("\n").toStdString();
    boxes.onTick = nullptr;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(TfrmRoom::FindRoom(1004)->Entry().RoomPassword, QStringLiteral("vip1004"));

    // A room of an area page, reached by a click in the directory.
    QListWidget *areas = c.hall.lstNavigate;
    ASSERT_TRUE(waitUntil([&] { return areas->count() == 4; }, 10000));
    QTest::mouseClick(areas->viewport(), Qt::LeftButton, Qt::NoModifier, areas->visualItemRect(areas->item(1)).center());
    const QString area = QStringLiteral("a[href^='room:1003,']");
    ASSERT_TRUE(c.pageShows("/mini/area?id=2", area));
    ASSERT_TRUE(userinput::clickElement(c.hall.wbHall, area));
    ASSERT_TRUE(waitUntil([&] { return entered(1003); }, 20000)) << boxes.seen.join("\n").toStdString();
    shot(QStringLiteral("7-three-rooms"), TfrmRoom::FindRoom(1003));
    EXPECT_EQ(c.hall.OpenRoomCount(), 3);

    c.hall.AskExit = [] { return 1; };
    EXPECT_TRUE(c.hall.close());
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
}
