// Shows the signed-in hall against an in-process platform with a few users present and writes a picture of
// the screen, to look at the result:
//   xvfb-run -s "-screen 0 1280x800x24" hall_screenshot <output.png> [account] [password]
// The program folder is a temporary one linked to the built components, the resource library and the skins.
#include "E2eSupport.h"
#include "ExchangeMoneyForm.h"
#include "ExitMessagebox.h"
#include "HallForm.h"
#include "HideLogon.h"
#include "PersonBankForm.h"
#include "LoginForm.h"
#include "ResModule.h"
#include "RoomProtocol.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSslSocket>
#include <QWebEngineView>

#include <cstdio>
#include <memory>

using platformtest::waitUntil;

namespace {

// A user present in a room, through a raw client of the room service.
std::unique_ptr<QSslSocket> enter(quint16 port, int room, int account, const char *password)
{
    // Opens a TLS connection to the room service and sends one Enter request for the given room,
    // account and password digest. The wait spins the event loop rather than blocking, because the
    // in-process platform must serve the handshake in this same thread. After 5 s without
    // encryption it returns nullptr, and no reply is ever read.
    auto s = std::make_unique<QSslSocket>();
    platformtest::connectSecurely(*s, port);
    if (!waitUntil([&] { return s->isEncrypted(); }, 5000)) // the platform runs in this thread
        return nullptr;
    roomproto::EnterRoom e;
    e.room = room;
    e.account = account;
    e.digest = loginpkt::PasswordDigest(QString::fromLatin1(password));
    // The flush pushes the request out now, since nothing waits for an answer; the caller keeps
    // the socket so the user stays in the room.
    s->write(roomproto::Encode(roomproto::req::Enter, e));
    s->flush();
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt WebEngine needs shared OpenGL contexts, and this attribute only takes effect if set
    // before the QApplication is constructed; the Chromium flags likewise must be in the
    // environment before the engine starts, and a value the caller already set wins.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QApplication app(argc, argv);
    // The arguments are checked only after QApplication has taken out the Qt options it
    // recognises, so argv[1] is the first argument of this program.
    if (argc < 2) {
        std::fprintf(stderr, "usage: hall_screenshot <output.png> [account] [password]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString account = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("10004");
    const QString password = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("demo10004");
    MapChineseFonts();

    // The whole platform runs in this process; if it fails to start, the error is printed and the
    // exit code is 1.
    platformtest::RunningPlatform p;
    if (!p.started) {
        std::fprintf(stderr, "platform: %s\n", qPrintable(p.startError));
        return 1;
    }
    e2e::ProgramFolder folder(p);
    QFile::link(QStringLiteral(QV_PROGRAM_DIR "/SkinRes"), folder.path("SkinRes"));
    gResModule = new TgResModule;
    gResModule->applySkin1(app);

    const quint16 roomPort = p.platform->roomService()->port();
    // The sockets live until main returns, so the three users in room 1001 and the one in room
    // 1002 stay present for both pictures.
    std::vector<std::unique_ptr<QSslSocket>> present;
    present.push_back(enter(roomPort, 1001, 10001, "demo10001"));
    present.push_back(enter(roomPort, 1001, 10002, "demo10002"));
    present.push_back(enter(roomPort, 1001, 10003, "demo10003"));
    present.push_back(enter(roomPort, 1002, 10006, "demo10006"));
    // Only room 1001 is checked; the result of the wait is ignored and the picture is taken
    // anyway.
    waitUntil([&] { return p.platform->roomService()->memberCount(1001) == 3; });

    TfrmLogin::WebBannerEnabled = false;
    auto *hall = new TfrmHall;
    frmHall = hall;
    auto *login = new TfrmLogin(hall);
    frmLogin = login;
    login->cbbUserID->setEditText(account);
    login->edtPassword->setText(password);
    // A real click drives the login dialog; Accepted within 10 s is taken as a successful sign-in.
    login->btnLogin->click();
    if (!waitUntil([&] { return login->result() == QDialog::Accepted; }, 10000)) {
        std::fprintf(stderr, "sign-in did not succeed\n");
        return 1;
    }
    // Without a window manager nothing maximises the hall: give it the screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        hall->setGeometry(screen->availableGeometry());
    hall->show();
    waitUntil([&] { return hall->lstNavigate->count() > 0; }, 10000);
    bool loaded = false;
    // loaded becomes true only for a successful load, so a failed page falls through after the 15
    // s timeout.
    QObject::connect(hall->wbHall, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    waitUntil([&] { return loaded; }, 15000);
    hall->lstNavigate->setCurrentRow(1);
    // A predicate that is never true turns waitUntil into a plain 1500 ms run of the event loop.
    waitUntil([] { return false; }, 1500); // let the page paint

    QScreen *screen = QGuiApplication::primaryScreen();
    // Window 0 grabs the whole screen. When that yields nothing, or the platform is offscreen (no
    // real screen to grab), the hall renders itself instead.
    QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
    if (shot.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        shot = hall->grab();
    if (!shot.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", qPrintable(out), shot.width(), shot.height());

    // The small windows side by side: the bank after a query, the exit box and the invisible-entry prompt.
    auto *bank = new TfrmPersonBank(hall);
    bank->edtPassword->setText(password);
    bank->show();
    bank->SetConnection(hall->UserNumber(), QStringLiteral("127.0.0.1"), p.loginPort());
    bank->btnRefreshClick();
    waitUntil([&] { return bank->lblCarryScore->text() != QLatin1String("0"); }, 5000);
    TfrmExitMsg exitBox;
    exitBox.show();
    TfrmHideLogon hide;
    hide.show();
    TfrmExchangeMoney exchange;
    exchange.show();
    waitUntil([] { return false; }, 300);
    const QList<QWidget *> windows{bank, &exitBox, &hide, &exchange};
    // The strip is laid out left to right with a 16 px gap. For example, widths 400, 300, 350 and
    // 250 give 1380, so the picture is 1396 wide; the height is the tallest window plus 32: a 20
    // px title bar at y 4 and the content from y 24.
    int width = 0, height = 0;
    for (QWidget *w : windows) {
        width += w->width() + 16;
        height = qMax(height, w->height());
    }
    QPixmap small(width + 16, height + 32);
    small.fill(QColor(0x8A, 0x9A, 0xAC));
    QPainter painter(&small);
    int x = 16;
    for (QWidget *w : windows) {
        painter.fillRect(x, 4, w->width(), 20, QColor(0x2A, 0x7E, 0xE0));
        painter.setPen(Qt::white);
        painter.drawText(QRect(x + 6, 4, w->width() - 6, 20), Qt::AlignVCenter, w->windowTitle());
        painter.drawPixmap(x, 24, w->grab());
        x += w->width() + 16;
    }
    painter.end();
    // For "/tmp/shot.png" this gives "/tmp/shot-windows.png"; completeBaseName drops only the last
    // suffix.
    const QString smallOut = QFileInfo(out).path() + QStringLiteral("/") + QFileInfo(out).completeBaseName()
                             + QStringLiteral("-windows.png");
    small.save(smallOut);
    std::printf("wrote %s\n", qPrintable(smallOut));
    // The login dialog is a child of the hall and is deleted first so that deleting the hall does
    // not free it a second time; the bank window, also a child, goes with the hall.
    delete login;
    frmLogin = nullptr;
    delete hall;
    delete gResModule;
    gResModule = nullptr;
    return 0;
}
