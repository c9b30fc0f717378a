// Sign-in from the login dialog through the hall and the hall socket component to the platform's login
// service, and the update download when the platform requires a newer client.
#include "E2eSupport.h"
#include "LoginClient.h"
#include "HallForm.h"
#include "LoginForm.h"
#include "Session.h"
#include "DowmloadForm.h"
#include "UserData.h"
#include "UserDataFolder.h"
#include "UserInput.h"
#include "UpdateSignature.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QWebEngineView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platformtest::RunningPlatform;
using platformtest::waitUntil;

namespace {

using Client = e2e::LoginClient;
} // namespace

// The web banner only where a test asks for it (starting the browser engine takes a while).
static const bool bannerOff = !(TfrmLogin::WebBannerEnabled = false);

TEST(SignInEndToEnd, WebBannerReplacesThePictureOnlyWhenItsPageLoads)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    TfrmLogin::WebBannerEnabled = true;
    {
        e2e::ProgramFolder folder(p);
        Client c;
        c.login.show();
        ASSERT_TRUE(waitUntil([&] { return c.login.wbLoginBar && c.login.wbLoginBar->isVisible() && !c.login.imgLoginbar->isVisible(); }, 30000));
        EXPECT_EQ(c.login.wbLoginBar->size(), c.login.imgLoginbar->size());
    }
    {
        e2e::ProgramFolder folder(p);
        e2e::ClosedPort closed; // nothing there
        ASSERT_TRUE(closed.ok());
        IniFile(folder.path("WebUrl.ini"))
            .writeString("WebUrl", "Url1", QStringLiteral("http://%1:%2/mini/").arg(closed.address()).arg(closed.port()));
        Client c;
        c.login.show();
        ASSERT_TRUE(c.login.wbLoginBar); // made when the dialog showed; its page loads from the event loop
        int failed = 0;
        QObject::connect(c.login.wbLoginBar, &QWebEngineView::loadFinished, [&](bool ok) { failed += ok ? 0 : 1; });
        // The page's load has failed and the dialog has seen it: only then does the picture staying count.
        ASSERT_TRUE(waitUntil([&] { return failed > 0; }, 30000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.login.imgLoginbar->isVisible());
        EXPECT_FALSE(c.login.wbLoginBar->isVisible());
    }
    TfrmLogin::WebBannerEnabled = false;
}

TEST(SignInEndToEnd, DemoAccountSignsInAndFillsTheHall)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started) << p.startError.toStdString();
    e2e::ProgramFolder folder(p);
    e2e::BoxWatcher boxes;
    Client c;
    c.signIn("10004", "demo10004");
    ASSERT_TRUE(waitUntil([&] { return c.login.result() == QDialog::Accepted; })) << boxes.seen.join("\n").toStdString();
    EXPECT_TRUE(boxes.seen.isEmpty());
    EXPECT_TRUE(c.hall.SignedIn());
    EXPECT_EQ(c.hall.UserNumber(), 10004u);
    // The demo account's nickname as the platform creates it, not a value read back from the same reply.
    const QString nickname = QStringLiteral("室主小王");
    EXPECT_EQ(c.hall.windowTitle(), QStringLiteral("大厅(%1)").arg(nickname));
    EXPECT_EQ(c.hall.lbName->text(), nickname + "(10004)");
    EXPECT_EQ(c.hall.lbLevel->text(), QStringLiteral("室主(鲜花之星)"));
    EXPECT_FALSE(c.hall.RoomServers().isEmpty());
    EXPECT_EQ(UserConfigPath, folder.path("Users/10004/Config.dat"));
    EXPECT_TRUE(QFile::exists(folder.path("Users/10004/Config.dat")));
    EXPECT_EQ(IniFile(folder.path("lastlogin.dat")).readString("lastuser", "userid"), QStringLiteral("10004"));
    EXPECT_TRUE(c.hall.HallPageUrl().contains("10004"));
}

TEST(SignInEndToEnd, RefusalsShowTheServerTextAndUnlock)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    e2e::ProgramFolder folder(p);
    e2e::BoxWatcher boxes;
    Client c;
    c.signIn("10001", "wrong-password");
    ASSERT_TRUE(waitUntil([&] { return boxes.seen.size() == 1 && c.unlocked(); }));
    EXPECT_EQ(boxes.seen[0], QStringLiteral("登录失败|密码错误，请重新输入！"));
    EXPECT_EQ(c.login.PasswordText(), QString());

    c.signIn("nobody", "x");
    ASSERT_TRUE(waitUntil([&] { return boxes.seen.size() == 2 && c.unlocked(); }));
    EXPECT_EQ(boxes.seen[1], QStringLiteral("登录失败|该用户不存在，请检查您输入的帐号！"));
    EXPECT_NE(c.login.result(), int(QDialog::Accepted));
}

TEST(SignInEndToEnd, UnreachableFirstServerFallsBackToTheSecond)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    // Nothing listens on 127.0.0.2 at the platform's port: the connection is refused at once.
    e2e::ProgramFolder folder(p, {"127.0.0.2", "127.0.0.1"});
    e2e::BoxWatcher boxes;
    Client c;
    c.signIn("demo", "demo10001");
    ASSERT_TRUE(waitUntil([&] { return c.login.result() == QDialog::Accepted; }, 15000)) << boxes.seen.join("\n").toStdString();
    EXPECT_EQ(c.hall.UserNumber(), 10001u);
}

TEST(SignInEndToEnd, NoServersAndSecondSignInOfTheSameAccount)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    {
        e2e::ProgramFolder empty(p, {});
        e2e::BoxWatcher boxes;
        Client c;
        c.signIn("10001", "demo10001");
        ASSERT_TRUE(waitUntil([&] { return !boxes.seen.isEmpty() && c.unlocked(); }));
        EXPECT_EQ(boxes.seen[0], QStringLiteral("登录失败|无法获取到登录服务器IP，请检查网络状况！"));
    }
    e2e::ProgramFolder folder(p);
    e2e::BoxWatcher boxes;
    Client first;
    first.signIn("10002", "demo10002");
    ASSERT_TRUE(waitUntil([&] { return first.login.result() == QDialog::Accepted; }));
    Client second; // the same account again on this computer while the first holds it
    second.signIn("10002", "demo10002");
    ASSERT_TRUE(waitUntil([&] { return !boxes.seen.isEmpty() && second.unlocked(); }));
    EXPECT_EQ(boxes.seen[0], QStringLiteral("提示|该用户号已经在本机上登录了！"));
    EXPECT_NE(second.login.result(), int(QDialog::Accepted));
}

TEST(SignInEndToEnd, OutdatedClientDownloadsVerifiesAndRunsTheUpdate)
{
    RunningPlatform p([](PlatformConfig &c) {
        c.requiredVersionText = "2.7.0.1";
        c.requiredVersion = loginpkt::PackVersion(2, 7, 0, 1);
    });
    ASSERT_TRUE(p.started) << p.startError.toStdString();
    e2e::ProgramFolder folder(p, {"127.0.0.1"}, "2.6.1.8");
    e2e::BoxWatcher boxes;
    boxes.answer = [](const QString &, const QString &text) {
        return text.startsWith(QStringLiteral("您的软件需要更新")) ? QMessageBox::Yes : QMessageBox::Ok;
    };
    Client c;
    c.hall.show();
    c.signIn("10001", "demo10001");
    ASSERT_TRUE(waitUntil([&] {
        return IniFile(folder.path("ChatRoom.version")).readString("StringFileInfo", "FileVersion") == "2.7.0.1";
    }, 20000)) << boxes.seen.join("\n").toStdString();
    EXPECT_EQ(boxes.seen.value(0), QStringLiteral("提示|您的软件需要更新才能够正常登录，请选择“是”"));
    EXPECT_EQ(c.login.result(), int(QDialog::Rejected));
    EXPECT_TRUE(waitUntil([&] { return !c.hall.isVisible(); }));
}

TEST(SignInEndToEnd, UpdateWithABadSignatureIsNeverRun)
{
    RunningPlatform p([](PlatformConfig &c) {
        c.requiredVersionText = "2.7.0.1";
        c.requiredVersion = loginpkt::PackVersion(2, 7, 0, 1);
    });
    ASSERT_TRUE(p.started);
    e2e::ProgramFolder folder(p, {"127.0.0.1"}, "2.6.1.8");
    // The installation trusts another key than the one the platform signs with.
    QTemporaryDir other;
    ASSERT_TRUE(updatesig::EnsureKeyPair(other.path(), nullptr));
    QFile::remove(folder.path("update.pub"));
    ASSERT_TRUE(QFile::copy(updatesig::PublicKeyFile(other.path()), folder.path("update.pub")));

    e2e::BoxWatcher boxes;
    bool errorSeen = false;
    boxes.answer = [&](const QString &, const QString &text) {
        if (text == QStringLiteral("下载错误，请稍后再试！"))
            errorSeen = true;
        // Yes to the update and to leaving the download window afterwards.
        return text.startsWith(QStringLiteral("您的软件需要更新")) || text.startsWith(QStringLiteral("正在下载更新程序"))
            ? QMessageBox::Yes
            : QMessageBox::Ok;
    };
    boxes.onTick = [&] {
        if (!errorSeen)
            return;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmDownload" && w->isVisible() && !w->property("closing").toBool()) {
                // Closed from outside this tick: the question it asks needs the watcher's timer again.
                w->setProperty("closing", true);
                QTimer::singleShot(0, w, &QWidget::close);
            }
    };
    Client c;
    c.signIn("10001", "demo10001");
    ASSERT_TRUE(waitUntil([&] { return errorSeen && c.login.result() == QDialog::Rejected; }, 20000))
        << boxes.seen.join("\n").toStdString();
    ASSERT_TRUE(waitUntil([&] { return boxes.seen.contains(QStringLiteral("提示|正在下载更新程序，您确定要退出？")); }));
    EXPECT_FALSE(QFile::exists(folder.path("update.exe")));
    EXPECT_EQ(IniFile(folder.path("ChatRoom.version")).readString("StringFileInfo", "FileVersion"), QStringLiteral("2.6.1.8"));
}

// An installed client (its program folder came from a package) never downloads a program into it: it tells
// the user that a newer version exists and that the package manager updates it.
TEST(SignInEndToEnd, InstalledClientLeavesTheUpdateToThePackageManager)
{
    RunningPlatform p([](PlatformConfig &c) {
        c.requiredVersionText = "2.7.0.1";
        c.requiredVersion = loginpkt::PackVersion(2, 7, 0, 1);
    });
    ASSERT_TRUE(p.started);
    e2e::ProgramFolder folder(p, {"127.0.0.1"}, "2.6.1.8");
    QFile marker(folder.path(userdata::PackagedMarker));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    QTemporaryDir data;
    SetUserDataDir(data.path());
    e2e::BoxWatcher boxes;
    bool downloadShown = false;
    boxes.onTick = [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            downloadShown = downloadShown || (w->objectName() == "frmDownload" && w->isVisible());
    };
    Client c;
    c.hall.show();
    userinput::typeInto(c.login.cbbUserID->lineEdit(), QStringLiteral("10001"));
    userinput::typeInto(c.login.edtPassword, QStringLiteral("demo10001"));
    userinput::click(c.login.btnLogin);
    ASSERT_TRUE(waitUntil([&] { return !boxes.seen.isEmpty(); }, 20000));
    const QString notice = PackagedUpdateText(loginpkt::PackVersion(2, 7, 0, 1));
    EXPECT_TRUE(notice.contains(QStringLiteral("2.7.0.1")) && notice.contains(QStringLiteral("软件包管理器")))
        << notice.toStdString();
    EXPECT_EQ(boxes.seen, QStringList{QStringLiteral("提示|") + notice});
    EXPECT_TRUE(waitUntil([&] { return !c.hall.isVisible(); }));
    EXPECT_FALSE(downloadShown);
    EXPECT_FALSE(QFile::exists(folder.path("update.exe")));
    EXPECT_EQ(IniFile(folder.path("ChatRoom.version")).readString("StringFileInfo", "FileVersion"), QStringLiteral("2.6.1.8"));
    SetUserDataDir(QString());
}
