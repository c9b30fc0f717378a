// Entry point: prepares the process, creates the long-lived objects in their fixed order, runs the login
// dialog and enters the event loop only after a successful sign-in.
#include "AboutForm.h"
#include "Application.h"
#include "BrowserLauncher.h"
#include "ClientEngineHelper.h"
#include "CommonServices.h"
#include "HallForm.h"
#include "LinkChannel.h"
#include "LoginForm.h"
#include "MaskOffSet.h"
#include "ResModule.h"
#include "RoomContext.h"
#include "SimpleGiftForm.h"
#include "UserData.h"
#include "WebEngineSetup.h"

#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    // QV_STARTUP_PROBE=1 makes the process report its start-up phases on standard output and end as soon as
    // the login dialog is up (used by bench/startup_bench).
    const bool probe = qEnvironmentVariableIsSet("QV_STARTUP_PROBE");
    QElapsedTimer clock;
    clock.start();
    // The web pages (hall page, registration) need shared GL contexts set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The embedded browser's sandbox cannot run for the root user; it refuses to start with it on.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    ConfigureWebEngine();
    TApplication app(argc, argv);
    const qint64 appNs = clock.nsecsElapsed();
    // A room link from the desktop goes to the client this user already runs; only without one does this
    // process start a client of its own, which opens the link once signed in.
    const QString outsideLink = LinkArgument(QCoreApplication::arguments());
    if (!outsideLink.isEmpty() && TLinkChannel::Send(outsideLink))
        return 0;
    QApplication::setApplicationName(QStringLiteral("ChatRoom"));
    QApplication::setOrganizationName(QStringLiteral("Quilvane"));
    // The menu entry and icon an installed client comes with (the window manager groups windows by it).
    QGuiApplication::setDesktopFileName(QStringLiteral("quilvane-chatroom"));
    if (QIcon::hasThemeIcon(QStringLiteral("quilvane-chatroom")))
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quilvane-chatroom")));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                                            .arg(QString::number(QV_VERSION_MAJOR), QString::number(QV_VERSION_MINOR),
                                                 QString::number(QV_VERSION_PATCH), QString::number(QV_VERSION_TWEAK)));

    // The user's files: a portable folder is remembered, an installed client's first start finds its files.
    const QString dataNote = PrepareUserDataDir();
    if (!dataNote.isEmpty())
        WriteLog(dataNote);

    // Debug output exists only while "Debug.txt" is in the working directory; DebugLine checks each time.
    DebugLine(QStringLiteral("ChatRoom starting"));

    // The program speaks Chinese: Qt's own texts (message box buttons, editing menus) follow.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    gMaskOffSet = new TMaskOffSet;
    MapChineseFonts();
    // Web pages of the buttons open in the browser; the user is told when none could be started.
    (new TBrowserLauncher(&app))->Install();

    // The room engine library gets the application object; without it the program cannot run.
    QString engineError;
    if (!TClientEngineHelper::HandApplication(&app, &engineError)) {
        const QString text = QStringLiteral("找不到房间引擎组件 %1，程序无法启动。\n%2")
                                 .arg(TClientEngineHelper::LibraryPath(), engineError);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        QMessageBox::critical(nullptr, QStringLiteral("错误"), text);
        delete gMaskOffSet;
        gMaskOffSet = nullptr;
        return 1;
    }

    // The hall is the first window: it is the main window whose closing ends the program.
    const qint64 resStartNs = clock.nsecsElapsed();
    gResModule = new TgResModule;
    gResModule->applySkin1(app);
    const qint64 resNs = clock.nsecsElapsed() - resStartNs;
    const qint64 hallStartNs = clock.nsecsElapsed();
    frmHall = new TfrmHall;
    // The rooms' menu opens the about box (command 99 of the original system menu).
    RoomAboutBox = [] { (new TfrmAbout)->show(); };
    const qint64 loginStartNs = clock.nsecsElapsed();
    frmLogin = new TfrmLogin(frmHall);
    const qint64 loginNs = clock.nsecsElapsed() - loginStartNs;
    frmSimpleGift = new TfrmSimpleGift;
    // Later starts of this user hand their room links to this client.
    TLinkChannel links;
    links.OnLink = [](const QString &link) {
        if (frmHall)
            frmHall->OpenOutsideLink(link);
    };
    if (!links.Listen())
        DebugLine(QStringLiteral("room links of later starts: %1 is taken").arg(links.Name()));
    if (!outsideLink.isEmpty())
        frmHall->OpenOutsideLink(outsideLink);
    const qint64 hallNs = loginStartNs - hallStartNs;

    if (probe) {
        QTimer::singleShot(0, frmLogin, [&] {
            std::printf("probe app_ms=%.3f resmodule_ms=%.3f hall_ms=%.3f login_ms=%.3f login_shown_ms=%.3f visible=%d\n",
                        appNs / 1e6, resNs / 1e6, hallNs / 1e6, loginNs / 1e6, clock.nsecsElapsed() / 1e6,
                        frmLogin->isVisible() ? 1 : 0);
            std::fflush(stdout);
            frmLogin->reject();
        });
    }

    int rc = 0;
    if (frmLogin->exec() == QDialog::Accepted) {
        frmHall->show();
        rc = app.exec();
    }

    // Shutdown: windows first, then the shared resources, then the process-wide options.
    delete frmSimpleGift;
    delete frmLogin;
    delete frmHall;
    delete gResModule;
    gResModule = nullptr;
    delete gMaskOffSet;
    gMaskOffSet = nullptr;
    DebugLine(QStringLiteral("ChatRoom ended"));
    return rc;
}
