// The hall against the bundled platform: the directory filled from the web service, the hall page in the
// embedded browser with its room links taken by the hall, directory clicks and the search page, the personal
// bank over its own hall socket connection, and the close query.
#include "E2eSupport.h"
#include "GiftStatistic.h"
#include "HallForm.h"
#include "HideLogon.h"
#include "LinkChannel.h"
#include "LoginForm.h"
#include "MaskOffSet.h"
#include "NavigateManager.h"
#include "PersonBankForm.h"
#include "RoomEnvironment.h"
#include "ResModule.h"
#include "RoomForm.h"
#include "Session.h"
#include "UserInput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include "EmotionForm.h"
#include "RoomChat.h"
#include "RoomEmotions.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platformtest::RunningPlatform;
using platformtest::waitUntil;

namespace {

// A signed-in hall, as start-up leaves it after the login dialog ends with OK.
struct SignedInHall
{
    TfrmHall hall;
    TfrmLogin login{&hall};
    bool ok = false;

    SignedInHall(const QString &account, const QString &password)
    {
        TfrmLogin::WebBannerEnabled = false;
        frmLogin = &login;
        login.show();
        userinput::typeInto(login.cbbUserID->lineEdit(), account);
        userinput::typeInto(login.edtPassword, password);
        userinput::click(login.btnLogin);
        ok = waitUntil([&] { return login.result() == QDialog::Accepted; }, 10000);
        if (ok)
            hall.show();
    }
    ~SignedInHall()
    {
        if (frmLogin == &login)
            frmLogin = nullptr;
    }

    // Runs a script in the hall page and waits for its result.
    QVariant js(const QString &script)
    {
        QVariant out;
        bool done = false;
        hall.wbHall->page()->runJavaScript(script, [&](const QVariant &v) {
            out = v;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }, 10000)) << "no result from the page for " << script.toStdString();
        return out;
    }
    // Waits until the page at `urlPiece` has loaded and holds an element matching `selector`.
    bool pageShows(const QString &urlPiece, const QString &selector)
    {
        return waitUntil(
            [&] {
                if (!hall.wbHall->url().toString().contains(urlPiece))
                    return false;
                return js(QStringLiteral("document.querySelector(\"%1\") !== null").arg(selector)).toBool();
            },
            20000);
    }
};


using e2e::entered;
using e2e::visibleWindow;

} // namespace

TEST(HallEndToEnd, DirectoryHallPageRoomLinksAndSearch)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started) << p.startError.toStdString();
    e2e::ProgramFolder folder(p);
    e2e::BoxWatcher boxes;
    SignedInHall c("10001", "demo10001"); // level 1, rank 100
    ASSERT_TRUE(c.ok) << boxes.seen.join("\n").toStdString();

    // The directory is fetched when the hall is shown.
    ASSERT_TRUE(waitUntil([&] { return c.hall.lstNavigate->count() == 4; }, 10000));
    EXPECT_EQ(c.hall.lbCount->text(), "0");
    EXPECT_EQ(c.hall.lstNavigate->item(0)->text(), QStringLiteral("热门房间"));
    EXPECT_EQ(c.hall.lstNavigate->item(0)->data(TNavigateManager::CaptionRole).toString(), QStringLiteral("当前在线人数:0"));
    EXPECT_TRUE(c.hall.SearchShowsHint());
    EXPECT_EQ(c.hall.edtSearch->text(), QStringLiteral("房间号 / 名称"));

    // The hall page of the signed-in user, with its room links.
    const QString port = QString::number(p.platform->roomService()->port());
    const bool shown = c.pageShows("/mini/hall?uid=10001", "a[href='room:1004,0," + port + ",1']");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(c.js("document.body.innerText.indexOf('演示用户(10001)') >= 0").toBool());

    // A click on the password room's link: the hall takes it and asks for the room password; Cancel opens
    // nothing and the page stays. (The prompt is modal: it is answered from the watcher's tick.)
    QStringList asked;
    boxes.onTick = [&] {
        if (auto *ask = visibleWindow<QInputDialog>()) {
            asked << ask->windowTitle() + "|" + ask->labelText() + "|" + QString::number(int(ask->textEchoMode()));
            ask->reject();
        }
    };
    ASSERT_TRUE(userinput::clickElement(c.hall.wbHall, "a[href^='room:1004,']"));
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }, 10000));
    boxes.onTick = nullptr;
    EXPECT_EQ(asked, QStringList({QStringLiteral("请输入房间密码|密码|%1").arg(int(QLineEdit::Password))}));
    EXPECT_EQ(c.hall.OpenRoomCount(), 0);
    EXPECT_TRUE(c.hall.wbHall->url().toString().contains("/mini/hall?uid=10001"));

    // A directory click opens the area page with the user's number and digest appended.
    c.hall.lstNavigateClick(c.hall.lstNavigate->item(2));
    EXPECT_EQ(c.hall.LastNavigation(),
              QStringLiteral("https://127.0.0.1:%1/mini/area?id=3&UserID=10001&UserPass=%2")
                  .arg(p.webPort())
                  .arg(loginpkt::PasswordDigest("demo10001")));
    ASSERT_TRUE(c.pageShows("/mini/area?id=3", "a[href^='room:1002,']"));

    // The search box: the hint goes on entering, Enter searches the typed text, the hint comes back when
    // the box is left empty.
    c.hall.activateWindow();
    c.hall.edtSearch->setFocus();
    ASSERT_TRUE(waitUntil([&] { return !c.hall.SearchShowsHint(); }));
    EXPECT_TRUE(c.hall.edtSearch->text().isEmpty());
    c.hall.edtSearch->insert(QStringLiteral("音乐 &x"));
    QTest::keyClick(c.hall.edtSearch, Qt::Key_Return);
    EXPECT_EQ(c.hall.edtSearch->text(), QStringLiteral("音乐 &x")); // Enter never reaches the box
    EXPECT_TRUE(c.hall.LastNavigation().contains("search?q=%E9%9F%B3%E4%B9%90%20%26x&uid=10001&key="));
    ASSERT_TRUE(c.pageShows("/mini/search", "div.box"));
    c.hall.edtSearch->clear();
    c.hall.lstNavigate->setFocus();
    ASSERT_TRUE(waitUntil([&] { return c.hall.SearchShowsHint(); }));
    const QString before = c.hall.LastNavigation();
    c.hall.btnSearch->click(); // the hint is never searched for
    EXPECT_EQ(c.hall.LastNavigation(), before);
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
}

// The room cards of the hall page take the head counts of each directory reply.
TEST(HallEndToEnd, RoomCardsFollowTheDirectory)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    e2e::ProgramFolder folder(p);
    SignedInHall c("10001", "demo10001");
    ASSERT_TRUE(c.ok);
    ASSERT_TRUE(c.pageShows("/mini/hall?uid=10001", "div.room"));
    const QString count = QStringLiteral("document.querySelector('div.room[data-room=\"1001\"] .count').textContent");
    EXPECT_EQ(c.js(count).toString(), "0");

    // What the directory says of the rooms (two users in 1001) reaches the page the hall shows.
    const QByteArray body = p.platform->webService()->directoryReply(QStringLiteral("http://127.0.0.1/"));
    const auto reply = ParseDirectoryReply(body);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->RoomCounts.value(1001, -1), 0);
    QMap<qint32, qint32> counts = reply->RoomCounts;
    counts[1001] = 2;
    c.hall.wbHall->page()->runJavaScript(RoomCountScript(counts));
    EXPECT_TRUE(waitUntil([&] { return c.js(count).toString() == "2"; }));
}

// Room links wherever the hall shows them, clicked by the user: in the search results and in a page that
// opens its links in a new window (which the hall never shows, it takes the room).
TEST(HallEndToEnd, RoomLinksOfSearchResultsAndPopupLinksOpenRooms)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    e2e::ProgramFolder folder(p);
    e2e::RoomEnvironment env(folder);
    e2e::BoxWatcher boxes;
    SignedInHall c("10004", "demo10004");
    ASSERT_TRUE(c.ok);
    ASSERT_TRUE(c.pageShows("/mini/hall?uid=10004", "div.room"));

    // Typed into the search box, Enter; the result's link clicked.
    c.hall.activateWindow();
    userinput::typeInto(c.hall.edtSearch, QStringLiteral("音乐"));
    QTest::keyClick(c.hall.edtSearch, Qt::Key_Return);
    ASSERT_TRUE(c.pageShows("/mini/search", "a[href^='room:1002,']"));
    ASSERT_TRUE(userinput::clickElement(c.hall.wbHall, "a[href^='room:1002,']"));
    ASSERT_TRUE(waitUntil([&] { return entered(1002); }, 20000)) << boxes.seen.join("\n").toStdString();

    // A link with a target of its own.
    const quint16 roomPort = p.platform->roomService()->port();
    c.hall.wbHall->setHtml(QStringLiteral("<a id=\"popup\" target=\"_blank\" href=\"room:1003,0,%1,0\" "
                                          "style=\"font-size:40px\">情感驿站</a>").arg(roomPort),
                           QUrl(QStringLiteral("https://127.0.0.1:%1/mini/").arg(p.webPort())));
    ASSERT_TRUE(waitUntil([&] { return userinput::pageValue(c.hall.wbHall, "document.getElementById('popup') !== null").toBool(); }, 10000));
    ASSERT_TRUE(userinput::clickElement(c.hall.wbHall, "#popup"));
    ASSERT_TRUE(waitUntil([&] { return entered(1003); }, 20000)) << boxes.seen.join("\n").toStdString();
    EXPECT_EQ(c.hall.OpenRoomCount(), 2);
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
    c.hall.AskExit = [] { return 1; };
    EXPECT_TRUE(c.hall.close());
}

TEST(HallEndToEnd, RoomLinksNeverReachTheBrowser)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    e2e::ProgramFolder folder(p);
    e2e::BoxWatcher boxes;
    SignedInHall c("10001", "demo10001");
    ASSERT_TRUE(c.ok);
    ASSERT_TRUE(c.pageShows("/mini/hall?uid=10001", "div.room"));
    // A room link sent to the page by other means than a click is taken by the hall as well: the page stays.
    int loads = 0;
    QObject::connect(c.hall.wbHall, &QWebEngineView::loadFinished, [&](bool) { ++loads; });
    c.hall.wbHall->page()->setUrl(QUrl(QStringLiteral("room:-3,0,7410,0")));
    // The browser reports the navigation it dropped; only after that does the page staying count.
    ASSERT_TRUE(waitUntil([&] { return loads > 0; }, 10000));
    EXPECT_TRUE(c.js("location.href").toString().contains("/mini/hall?uid=10001"));
    EXPECT_TRUE(c.js("document.querySelector('div.room') !== null").toBool());
    EXPECT_EQ(c.hall.OpenRoomCount(), 0);
    EXPECT_TRUE(boxes.seen.isEmpty());
}

TEST(HallEndToEnd, PersonalBankAgainstTheLoginService)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    auto *bank = new TfrmPersonBank(nullptr, QStringLiteral(QV_PROGRAM_DIR));
    QPointer<TfrmPersonBank> guard(bank);
    bank->show();
    QSignalSpy balances(bank, &TfrmPersonBank::BalanceChanged);
    // 1000 carried, 0 banked; the balances are asked with the session's digest, nothing typed yet.
    bank->SetConnection(10001, "127.0.0.1", p.loginPort(), loginpkt::PasswordDigest(QStringLiteral("demo10001")));
    bank->btnRefreshClick();
    EXPECT_FALSE(bank->edtPassword->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return bank->lblCarryScore->text() == "1000"; }));
    EXPECT_EQ(bank->lblBankScore->text(), "0");
    EXPECT_EQ(bank->lblTip5->text(), QStringLiteral("恭喜你，与服务器连接成功"));
    EXPECT_TRUE(bank->edtPassword->isEnabled());
    ASSERT_EQ(balances.size(), 1);
    EXPECT_EQ(balances.first().at(0).toInt(), 1000);

    // Moving coins still needs the password typed in the window.
    bank->edtModifyScore->setText("10");
    bank->btnConfirm->click();
    ASSERT_TRUE(waitUntil([&] { return bank->lblTip5->text() == QStringLiteral("密码错误，请重新输入！"); }));
    EXPECT_EQ(bank->lblCarryScore->text(), "1000");
    bank->edtPassword->setText("demo10001");

    struct Step { int operation; const char *amount; const char *carried; const char *banked; const char *tip; };
    const Step steps[] = {
        {0, "400", "600", "400", "您请求的操作已经成功完成！"},
        {1, "401", "600", "400", "您银行里的金币不足！"},  // refused: the amounts stay
        {1, "150", "750", "250", "您请求的操作已经成功完成！"},
        {0, "5000", "750", "250", "您携带的金币不足！"},
    };
    for (const Step &s : steps) {
        const int sent = bank->RequestsSent();
        bank->lblTip5->clear();
        bank->cbbOperationType->setCurrentIndex(s.operation);
        bank->edtModifyScore->setText(QString::fromLatin1(s.amount));
        bank->btnConfirm->click();
        EXPECT_EQ(bank->RequestsSent(), sent + 1);
        ASSERT_TRUE(waitUntil([&] { return !bank->lblTip5->text().isEmpty(); })) << s.amount;
        EXPECT_EQ(bank->lblTip5->text(), QString::fromUtf8(s.tip)) << s.amount;
        EXPECT_EQ(bank->lblCarryScore->text(), QString::fromLatin1(s.carried)) << s.amount;
        EXPECT_EQ(bank->lblBankScore->text(), QString::fromLatin1(s.banked)) << s.amount;
    }
    const auto record = p.platform->store().findByNumber(10001);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->coins, 750);
    EXPECT_EQ(record->bank, 250);

    // A wrong password in the box: the service's text, nothing moves.
    bank->edtPassword->setText("not-it");
    bank->edtModifyScore->setText("10");
    bank->btnConfirm->click();
    ASSERT_TRUE(waitUntil([&] { return bank->lblTip5->text() == QStringLiteral("密码错误，请重新输入！"); }));
    EXPECT_EQ(p.platform->store().findByNumber(10001)->coins, 750);

    // A second bank window has its own connection.
    auto *second = new TfrmPersonBank(nullptr, QStringLiteral(QV_PROGRAM_DIR));
    QPointer<TfrmPersonBank> secondGuard(second);
    second->edtPassword->setText("demo10001");
    second->SetConnection(10001, "127.0.0.1", p.loginPort());
    second->btnRefreshClick();
    ASSERT_TRUE(waitUntil([&] { return second->lblCarryScore->text() == "750"; }));
    EXPECT_EQ(p.platform->loginService()->connectionCount(), 2);
    second->close();
    bank->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull() && secondGuard.isNull());
    EXPECT_TRUE(waitUntil([&] { return p.platform->loginService()->connectionCount() == 0; }));

    // Nobody listening: the connect failure is reported.
    auto *lost = new TfrmPersonBank(nullptr, QStringLiteral(QV_PROGRAM_DIR));
    lost->SetConnection(10001, "127.0.0.2", p.loginPort());
    lost->btnRefreshClick();
    EXPECT_TRUE(waitUntil([&] { return lost->lblTip5->text() == QStringLiteral("与服务器连接超时！请检查网络状况！"); }, 15000));
    delete lost;
}

TEST(HallEndToEnd, BankButtonUsesTheFirstLoginServer)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    e2e::ProgramFolder folder(p);
    e2e::BoxWatcher boxes;
    SignedInHall c("10002", "demo10002");
    ASSERT_TRUE(c.ok);
    c.hall.btnPersonBank->click();
    TfrmPersonBank *bank = c.hall.findChild<TfrmPersonBank *>();
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(bank->isVisible());
    bank->edtPassword->setText("demo10002");
    bank->btnRefreshClick();
    EXPECT_TRUE(waitUntil([&] { return bank->lblCarryScore->text() == "50000"; }));
}

TEST(HallEndToEnd, CloseQueryExitsOrChangesTheAccount)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    e2e::ProgramFolder folder(p);
    e2e::BoxWatcher boxes;
    SignedInHall c("10004", "demo10004");
    ASSERT_TRUE(c.ok);
    QStringList events;
    c.hall.StartNewInstance = [&] {
        events << QStringLiteral("new instance while the hall is %1").arg(c.hall.isVisible() ? "open" : "closed");
        return true;
    };
    // Anything but the two buttons keeps the hall open.
    c.hall.AskExit = [&] { events << "asked"; return int(QDialog::Rejected); };
    EXPECT_FALSE(c.hall.close());
    EXPECT_TRUE(c.hall.isVisible());
    c.hall.AskExit = [&] { events << "asked"; return 6; }; // the change-account button
    EXPECT_TRUE(c.hall.close());
    EXPECT_EQ(events, QStringList({"asked", "asked", "new instance while the hall is open"}));
    EXPECT_FALSE(c.hall.isVisible());
}

TEST(HallEndToEnd, ExitBoxIsShownForTheSignedInHallOnly)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    e2e::ProgramFolder folder(p);
    e2e::BoxWatcher boxes;
    SignedInHall c("10004", "demo10004");
    ASSERT_TRUE(c.ok);
    bool started = false;
    c.hall.StartNewInstance = [&] { return started = true; };
    boxes.onTick = [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmExitMsg" && w->isVisible()) {
                EXPECT_EQ(w->windowTitle(), QStringLiteral("系统提示"));
                w->findChild<QPushButton *>("btnExit")->click();
            }
    };
    EXPECT_TRUE(c.hall.close());
    EXPECT_FALSE(started);
}

TEST(HallEndToEnd, RoomLinkOpensAndEntersTheRoom)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    e2e::ProgramFolder folder(p);
    e2e::RoomEnvironment env(folder);
    e2e::BoxWatcher boxes;
    {
        SignedInHall c("10004", "demo10004"); // level 50, rank 1060: any number of rooms, not privileged
        ASSERT_TRUE(c.ok);
        const quint16 roomPort = p.platform->roomService()->port();
        ASSERT_TRUE(c.pageShows("/mini/hall?uid=10004", QStringLiteral("a[href^='room:1001,0,%1,0']").arg(roomPort)));

        // The pointer resting on the link opens the room's connection; the click enters over it.
        RoomService *rooms = p.platform->roomService();
        const int before = rooms->connectionCount();
        ASSERT_TRUE(userinput::hoverElement(c.hall.wbHall, "a.enter[href^='room:1001,']"));
        ASSERT_TRUE(waitUntil([&] { return rooms->connectionCount() == before + 1; }));
        ASSERT_TRUE(userinput::clickElement(c.hall.wbHall, "a.enter[href^='room:1001,']"));
        ASSERT_TRUE(waitUntil([&] { return entered(1001); }, 20000)) << boxes.seen.join("\n").toStdString();
        EXPECT_EQ(rooms->connectionCount(), before + 1) << "entered over the connection opened ahead";
        // Resting on the link of a room already open opens nothing; resting on another one afterwards does, so
        // the first hover has been seen by then.
        ASSERT_TRUE(userinput::hoverElement(c.hall.wbHall, "a.name[href^='room:1001,']"));
        ASSERT_TRUE(userinput::hoverElement(c.hall.wbHall, "a.enter[href^='room:1002,']"));
        ASSERT_TRUE(waitUntil([&] { return rooms->connectionCount() == before + 2; }));
        waitUntil([&] { return rooms->connectionCount() > before + 2; }, 200);
        EXPECT_EQ(rooms->connectionCount(), before + 2);
        const TRoomEntry &entry = TfrmRoom::FindRoom(1001)->Entry();
        EXPECT_EQ(entry.Account, 10004);
        EXPECT_EQ(entry.Port, roomPort);
        EXPECT_FALSE(entry.Hidden);
        EXPECT_EQ(entry.PasswordDigest, loginpkt::PasswordDigest("demo10004"));
        EXPECT_TRUE(entry.RoomPassword.isEmpty());
        QList<uint32_t> servers;
        for (const loginpkt::RoomServer &s : c.hall.RoomServers())
            servers << s.addr;
        EXPECT_EQ(entry.Servers, servers);
        EXPECT_TRUE(c.hall.isEnabled()); // the creation hint let go of the hall
        // The hall built the process's emotion picker; the room's "表情" opens that one.
        TfrmEmotion *picker = TfrmEmotion::Existing();
        ASSERT_TRUE(picker);
        TRoomEmotions &emotions = TfrmRoom::FindRoom(1001)->Chat().Emotions();
        emotions.btnSelectEmotionClick();
        EXPECT_TRUE(picker->isVisible());
        EXPECT_EQ(picker->Owner, &emotions);
        picker->Close();

        // The same link again only brings the open window forward: minimized first, it is shown again.
        QWidget *first = TfrmRoom::FindRoom(1001);
        first->showMinimized();
        ASSERT_TRUE(first->isMinimized());
        ASSERT_TRUE(userinput::clickElement(c.hall.wbHall, "a.enter[href^='room:1001,']"));
        ASSERT_TRUE(waitUntil([&] { return !first->isMinimized(); }, 10000));
        EXPECT_EQ(c.hall.OpenRoomCount(), 1);
        EXPECT_EQ(TfrmRoom::FindRoom(1001), first);

        // The directory's next refresh counts the user in.
        c.hall.NavigateManager()->StartRefresh();
        ASSERT_TRUE(waitUntil([&] { return c.hall.lbCount->text() == "1"; }, 10000));
        EXPECT_EQ(c.hall.lstNavigate->item(0)->data(TNavigateManager::CaptionRole).toString(), QStringLiteral("当前在线人数:1"));

        // The password room: asked, then entered with the password typed.
        boxes.onTick = [&] {
            if (auto *ask = visibleWindow<QInputDialog>()) {
                ask->setTextValue(QStringLiteral("vip1004"));
                ask->accept();
            }
        };
        ASSERT_TRUE(userinput::clickElement(c.hall.wbHall, "a.enter[href^='room:1004,']"));
        ASSERT_TRUE(waitUntil([&] { return entered(1004); }, 20000)) << boxes.seen.join("\n").toStdString();
        boxes.onTick = nullptr;
        EXPECT_EQ(TfrmRoom::FindRoom(1004)->Entry().RoomPassword, QStringLiteral("vip1004"));
        EXPECT_EQ(c.hall.OpenRoomCount(), 2);

        // Closing the hall closes every room.
        c.hall.AskExit = [] { return 1; };
        EXPECT_TRUE(c.hall.close());
        EXPECT_EQ(c.hall.OpenRoomCount(), 0);
        EXPECT_TRUE(waitUntil([&] { return p.platform->roomService()->memberCount(1001) == 0; }));
    }
    EXPECT_EQ(TfrmEmotion::Existing(), nullptr) << "the picker goes with the hall";
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
}

TEST(HallEndToEnd, PrivilegedUserEntersInvisiblyAndOrdinaryUserKeepsOneRoom)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    e2e::ProgramFolder folder(p);
    e2e::RoomEnvironment env(folder);
    e2e::BoxWatcher boxes;
    {
        SignedInHall admin("10005", "demo10005"); // level 255
        ASSERT_TRUE(admin.ok);
        ASSERT_TRUE(admin.pageShows("/mini/hall?uid=10005", "a.enter[href^='room:1004,']"));
        int prompts = 0;
        boxes.onTick = [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *hide = qobject_cast<TfrmHideLogon *>(w); hide && hide->isVisible()) {
                    ++prompts;
                    hide->CheckBox1->setChecked(true);
                    hide->btnOK->click();
                }
            if (visibleWindow<QInputDialog>())
                ADD_FAILURE() << "a privileged user is never asked for a room password";
        };
        ASSERT_TRUE(userinput::clickElement(admin.hall.wbHall, "a.enter[href^='room:1004,']"));
        ASSERT_TRUE(waitUntil([&] { return entered(1004); }, 20000)) << boxes.seen.join("\n").toStdString();
        EXPECT_TRUE(TfrmRoom::FindRoom(1004)->Entry().Hidden);
        ASSERT_TRUE(userinput::clickElement(admin.hall.wbHall, "a.enter[href^='room:1001,']")); // remembered: not asked again
        ASSERT_TRUE(waitUntil([&] { return entered(1001); }, 20000));
        EXPECT_TRUE(TfrmRoom::FindRoom(1001)->Entry().Hidden);
        EXPECT_EQ(prompts, 1);
        boxes.onTick = nullptr;
        // Invisible users are not counted by the directory.
        EXPECT_EQ(p.platform->roomService()->memberCount(1001), 1);
        EXPECT_EQ(p.platform->roomService()->visibleMemberCount(1001), 0);
        for (TfrmRoom *room : TfrmRoom::OpenRooms())
            room->close();
    }
    {
        SignedInHall visitor("10001", "demo10001"); // level 1, rank 100: one room
        ASSERT_TRUE(visitor.ok);
        ASSERT_TRUE(visitor.pageShows("/mini/hall?uid=10001", "a.enter[href^='room:1002,']"));
        ASSERT_TRUE(userinput::clickElement(visitor.hall.wbHall, "a.enter[href^='room:1001,']"));
        ASSERT_TRUE(waitUntil([&] { return entered(1001); }, 20000)) << boxes.seen.join("\n").toStdString();
        ASSERT_TRUE(userinput::clickElement(visitor.hall.wbHall, "a.enter[href^='room:1002,']"));
        ASSERT_TRUE(waitUntil([&] { return !boxes.seen.isEmpty(); }, 10000));
        EXPECT_EQ(boxes.seen, QStringList({QStringLiteral("提示|不能进入更多的房间了！\n\r如需进入更多房间，请购买会员.")}));
        EXPECT_EQ(visitor.hall.OpenRoomCount(), 1);
    }
}

namespace {

// Takes the addresses the desktop would open in the browser.
class BrowserStandIn : public QObject
{
    Q_OBJECT
public:
    QStringList opened;
    BrowserStandIn() { QDesktopServices::setUrlHandler("https", this, "open"); }
    ~BrowserStandIn() override { QDesktopServices::unsetUrlHandler("https"); }
public slots:
    void open(const QUrl &url) { opened << url.toString(); }
};

} // namespace

TEST(HallEndToEnd, ToolButtonsOpenTheirPagesInTheBrowser)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    e2e::ProgramFolder folder(p);
    e2e::BoxWatcher boxes;
    SignedInHall c("10001", "demo10001");
    ASSERT_TRUE(c.ok);
    BrowserStandIn browser;
    for (QToolButton *b : {c.hall.btnHomePage, c.hall.btnHT, c.hall.btnExchange, c.hall.btnAddGoldScore, c.hall.btnHelp, c.hall.btnVIP})
        b->click();
    const QString base = QStringLiteral("https://127.0.0.1:%1/").arg(p.webPort());
    EXPECT_EQ(browser.opened, QStringList({base, base + "manage/", base + "manage/exchange", base + "pay", base + "help"}));
    // Each of them is a page of the platform.
    for (const QString &url : browser.opened)
        EXPECT_EQ(platformtest::http(p.webPort(), QUrl(url).path()).status, 200) << url.toStdString();
}

TEST(HallEndToEnd, DebugEntryFromLoginRoomIp)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    e2e::ProgramFolder folder(p);
    {
        TfrmHall plain; // no loginRoomIP.ini: no debug entry
        EXPECT_TRUE(plain.edtRoomID->isHidden());
        EXPECT_TRUE(plain.btnInRoom->isHidden());
        EXPECT_TRUE(plain.btnDebug->isHidden());
    }
    // The debug entry's port is fixed: a loopback address where it is known to be closed is the server.
    e2e::ClosedPort closed(58105);
    ASSERT_TRUE(closed.ok());
    IniFile(folder.path("loginRoomIP.ini")).writeString("Room", "IP", closed.address());
    e2e::RoomEnvironment env(folder);
    e2e::BoxWatcher boxes;
    SignedInHall c("10001", "demo10001");
    ASSERT_TRUE(c.ok);
    EXPECT_FALSE(c.hall.edtRoomID->isHidden());
    EXPECT_FALSE(c.hall.btnInRoom->isHidden());
    EXPECT_FALSE(c.hall.btnDebug->isHidden());
    EXPECT_EQ(c.hall.edtRoomID->text(), "1002"); // RoomID's default
    EXPECT_EQ(c.hall.DebugRoomAddress(), closed.address());

    // The debug entry goes to its own server on port 58105, where nothing listens: the room says so.
    c.hall.edtRoomID->setText("1003");
    c.hall.btnInRoom->click();
    TfrmRoom *room = TfrmRoom::FindRoom(1003);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->Entry().Port, 58105);
    EXPECT_EQ(room->Entry().Servers, QList<uint32_t>({HostToIp(closed.address())}));
    EXPECT_EQ(room->Entry().Account, 10001);
    EXPECT_TRUE(waitUntil([&] { return !boxes.seen.isEmpty(); }, 20000));
    EXPECT_TRUE(boxes.seen.value(0).startsWith(QStringLiteral("登录失败|"))) << boxes.seen.join("\n").toStdString();
}

TEST(HallEndToEnd, GiftSummaryOnlyForAVisitWithGifts)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    e2e::ProgramFolder folder(p);
    TfrmHall hall;
    int shown = 0;
    hall.OnShowMyGifts = [&](const TGiftStatistic &) { ++shown; };
    TGiftStatistic visit;
    hall.ShowMyGifts(nullptr);
    hall.ShowMyGifts(&visit);
    EXPECT_EQ(shown, 0);
    TGiftStatisticEntry e;
    e.OtherUser = 10002;
    e.GiftID = 1;
    e.Count = 1;
    visit.AddTransaction(e, TGiftStatistic::Received);
    hall.ShowMyGifts(&visit);
    EXPECT_EQ(shown, 1);
}

// A room link a later start of the program hands over (the desktop opened a room: address of an outside page)
// takes the path of a click in the hall page, with its rules; anything else opens nothing.
TEST(HallEndToEnd, RoomLinksOfLaterStartsFollowTheHallsRules)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    e2e::ProgramFolder folder(p);
    e2e::RoomEnvironment env(folder);
    e2e::BoxWatcher boxes;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SignedInHall c("10001", "demo10001"); // level 1, rank 100: one room at a time
    ASSERT_TRUE(c.ok);
    // What start-up wires: the channel of this user's later starts into the hall.
    const QString name = dir.path() + QStringLiteral("/links.sock");
    TLinkChannel links(name);
    links.OnLink = [&](const QString &link) { c.hall.OpenOutsideLink(link); };
    ASSERT_TRUE(links.Listen());
    const auto handOver = [&](const QString &link) {
        std::atomic<int> result{-1};
        std::thread later([&] { result = TLinkChannel::Send(link, name, 3000) ? 1 : 0; });
        waitUntil([&] { return result.load() >= 0; }, 5000);
        later.join();
        return result.load() == 1;
    };
    const QString port = QString::number(p.platform->roomService()->port());

    for (const QString &link : {QStringLiteral("https://127.0.0.1/room:1001"), QStringLiteral("room:-3,0,%1,0").arg(port),
                                QStringLiteral("room:"), QStringLiteral("file:///etc/passwd")})
        ASSERT_TRUE(handOver(link)) << qPrintable(link);
    waitUntil([&] { return c.hall.OpenRoomCount() > 0 || !boxes.seen.isEmpty(); }, 1000);
    EXPECT_EQ(c.hall.OpenRoomCount(), 0);
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();

    ASSERT_TRUE(handOver(QStringLiteral("room:1001,0,%1,0").arg(port)));
    ASSERT_TRUE(waitUntil([&] { return entered(1001); }, 20000)) << boxes.seen.join("\n").toStdString();
    // The user's room allowance holds for outside links too.
    ASSERT_TRUE(handOver(QStringLiteral("room:1002,0,%1,0").arg(port)));
    ASSERT_TRUE(waitUntil([&] { return !boxes.seen.isEmpty(); }, 10000));
    EXPECT_EQ(boxes.seen, QStringList({QStringLiteral("提示|不能进入更多的房间了！\n\r如需进入更多房间，请购买会员.")}));
    EXPECT_EQ(c.hall.OpenRoomCount(), 1);
    for (TfrmRoom *room : TfrmRoom::OpenRooms())
        room->close();
}

#include "test_HallEndToEnd.moc"
