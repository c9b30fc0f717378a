#include "HallForm.h"
#include "DowmloadForm.h"
#include "UserData.h"
#include "UserDataFolder.h"

#include "ClientEngineHelper.h"
#include "WebTrust.h"

#include "EmotionForm.h"

#include "CommonServices.h"
#include "ExitMessagebox.h"
#include "GiftStatistic.h"
#include "MyGiftForm.h"
#include "HideLogon.h"
#include "IniFile.h"
#include "NavigateManager.h"
#include "NetChooseForm.h"
#include "LoginHintForm.h"
#include "PersonBankForm.h"
#include "ResModule.h"
#include "RoomForm.h"
#include "Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <utility>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

TfrmHall *frmHall = nullptr;

namespace {

constexpr quint16 DebugRoomPort = 58105;
constexpr const char *DefaultDebugRoomAddress = "127.0.0.1";

QString searchHintText() { return QStringLiteral("房间号 / 名称"); }

// Whether the hall page may be sent to an address: web pages and room links only.
bool navigableAddress(const QString &address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("room");
}

// A page asked for by a link that opens a new window: it takes the first address and never shows.
class THallPopupPage : public QWebEnginePage
{
public:
    THallPopupPage(QWebEngineProfile *profile, std::function<bool(const QUrl &)> onNavigate, QObject *parent)
        : QWebEnginePage(profile, parent), m_onNavigate(std::move(onNavigate))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (!m_done) {
            m_done = true;
            if (!(m_onNavigate && m_onNavigate(url))) {
                const QString scheme = url.scheme().toLower();
                if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
                    OpenUrl(url.toString());
            }
            deleteLater();
        }
        return false;
    }

private:
    std::function<bool(const QUrl &)> m_onNavigate;
    bool m_done = false;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------

namespace {

// Room links are a scheme of the browser's own, so that following one is an ordinary navigation the hall
// sees first. A scheme must be known before the application object exists: this runs while the program is
// being loaded.
const bool roomSchemeRegistered = [] {
    QWebEngineUrlScheme scheme("room");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
}();

// Room links are never loaded: the hall takes them before the browser asks for them. Should one get
// through (a frame the hall does not see), the request is refused.
class TRoomSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

// With a handler for the scheme, a room link is an ordinary navigation that passes acceptNavigationRequest;
// without one the browser hands it to the desktop as an outside program's link. The browser lets a page
// process follow the profile's own schemes only if they were known when that process started, and the
// engine shares one page process between every page (the login banner's included): the handler must be in
// the profile before the first page of the program loads, or a user's click on a room link is blocked.
void InstallRoomLinkScheme()
{
    Q_UNUSED(roomSchemeRegistered);
    QWebEngineProfile *p = QWebEngineProfile::defaultProfile();
    if (!p->urlSchemeHandler("room"))
        p->installUrlSchemeHandler("room", new TRoomSchemeHandler(p));
}

} // namespace

THallWebPage::THallWebPage(QObject *parent)
    : QWebEnginePage(parent)
{
    InstallRoomLinkScheme();
}

bool THallWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (OnNavigate && OnNavigate(url))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage *THallWebPage::createWindow(WebWindowType)
{
    return new THallPopupPage(profile(), OnNavigate, this);
}

// ---------------------------------------------------------------------------------------------------------

TfrmHall::TfrmHall(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmHall"));
    setProperty("skin", QStringLiteral("HallForm"));
    setWindowTitle(QStringLiteral("大厅"));
    setMinimumSize(720, 480);
    FormCreate();
}

TfrmHall::~TfrmHall()
{
    // The directory stops fetching before anything it fills goes.
    delete m_navigate;
    m_navigate = nullptr;
    if (m_ownHint && frmLoginHint)
        delete frmLoginHint;
    m_claim.Release();
    if (m_socketHelper.Socket())
        m_socketHelper.Socket()->Close(0);
    TfrmEmotion::DestroyInstance();
    if (frmHall == this)
        frmHall = nullptr;
}

void TfrmHall::FormCreate()
{
    // Before the login dialog's banner starts the browser's page process.
    InstallRoomLinkScheme();
    // The gift catalogues load while the user signs in; a room waits for them before its gift panel fills.
    if (gResModule)
        gResModule->startGiftLoading();
    buildLayout();
    readInstallation();
    loadComponents();
    wireControls();
    // The process's emotion picker, built now so that its pictures are ready when a room first opens it.
    if (gResModule)
        TfrmEmotion::CreateInstance(gResModule->emotionManager(), gResModule->programDir() + QStringLiteral("emotions/"));
    StartNewInstance = [] { return QProcess::startDetached(QCoreApplication::applicationFilePath(), {}); };

    move(0, 0);
}

// The installation's files: the login servers and, where installed, the debug entry's room.
void TfrmHall::readInstallation()
{
    // Sign-in: the login servers of the installation and the hall socket component.
    m_signIn.SetLoginServersFile(ProgramDir() + QStringLiteral("loginsl.dat"));
    if (!m_signIn.ReloadServers()) {
        // Told once the event loop runs: no box while the window is being constructed.
        QTimer::singleShot(0, this, [this] {
            ShowBoxWithoutLoop(QMessageBox::Critical, QStringLiteral("错误"),
                               QStringLiteral("安装文件被损坏，请重新下载安装！"), this);
        });
    }

    // The debug entry exists only where loginRoomIP.ini is installed.
    const QString debugIni = ProgramDir() + QStringLiteral("loginRoomIP.ini");
    const bool debugEntry = QFileInfo::exists(debugIni);
    if (debugEntry) {
        const IniFile ini(debugIni);
        m_debugRoomAddress = ini.readString(QStringLiteral("Room"), QStringLiteral("IP"),
                                            QString::fromLatin1(DefaultDebugRoomAddress)).trimmed();
        edtRoomID->setText(ini.readString(QStringLiteral("Room"), QStringLiteral("RoomID"), QStringLiteral("1002")));
    }
    edtRoomID->setVisible(debugEntry);
    btnInRoom->setVisible(debugEntry);
    btnDebug->setVisible(debugEntry);
}

// The directory of the hall page and the hall socket component, with the sign-in's callbacks.
void TfrmHall::loadComponents()
{
    m_navigate = new TNavigateManager(lstNavigate, lbCount, this);
    // The room cards of the page shown follow every refresh of the directory.
    connect(m_navigate, &TNavigateManager::RoomCountsReceived, this, [this](const QMap<qint32, qint32> &counts) {
        if (wbHall && wbHall->page())
            wbHall->page()->runJavaScript(RoomCountScript(counts));
    });

    if (m_socketHelper.CreateInstance())
        m_signIn.SetSocket(m_socketHelper.Socket());
    else
        WriteLog(m_socketHelper.ErrorString());
    m_signIn.AccountText = [this] { return m_login ? m_login->AccountText() : QString(); };
    m_signIn.PasswordText = [this] { return m_login ? m_login->PasswordText() : QString(); };
    m_signIn.OnLoginFailed = [this](const QString &m) { loginFailed(m); };
    m_signIn.OnUpdateRequired = [this] { updateRequired(); };
    m_signIn.OnAccepted = [this](const loginpkt::LoginReply &r, const QList<loginpkt::RoomServer> &s) {
        loginAccepted(r, s);
    };
}

void TfrmHall::wireControls()
{
    connect(btnNetChoose, &QToolButton::clicked, this, [this] {
        if (!m_netChoose)
            m_netChoose = new TfrmNetChoose(this);
        m_netChoose->exec();
    });
    connect(btnHomePage, &QToolButton::clicked, this, [this] { openTableEntry(0); });
    connect(btnHT, &QToolButton::clicked, this, [this] { openTableEntry(2); });
    connect(btnExchange, &QToolButton::clicked, this, [this] { openTableEntry(14); });
    connect(btnAddGoldScore, &QToolButton::clicked, this, [this] { openTableEntry(4); });
    connect(btnHelp, &QToolButton::clicked, this, [this] { openTableEntry(15); });
    connect(btnPersonBank, &QToolButton::clicked, this, &TfrmHall::btnPersonBankClick);
    connect(lstNavigate, &QListWidget::itemClicked, this, &TfrmHall::lstNavigateClick);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmHall::btnSearchClick);
    connect(btnInRoom, &QPushButton::clicked, this, &TfrmHall::btnInRoomClick);
}

// ---------------------------------------------------------------------------------------------------------
// Sign-in

void TfrmHall::StartLogin()
{
    if (!m_socketHelper.IsLoaded())
        WriteLog(QStringLiteral("hall socket component missing: ") + m_socketHelper.ErrorString());
    m_signIn.StartLogin(1);
}

bool TfrmHall::ClaimAccount(const QString &account)
{
    return m_claim.Claim(GetWebUrl(0), account);
}

void TfrmHall::ReleaseAccount()
{
    m_claim.Release();
}

void TfrmHall::loginFailed(const QString &message)
{
    if (m_login)
        m_login->LoginFailed(message);
}

void TfrmHall::updateRequired()
{
    if (m_login)
        m_login->FinishLogin(1);
    if (userdata::PackagedProgramFolder(ProgramDir())) {
        // An installed program is never replaced from here: the package manager does it.
        QMessageBox notice(QMessageBox::Information, QStringLiteral("提示"), PackagedUpdateText(m_signIn.RequiredVersion()),
                           QMessageBox::Ok, this);
        notice.exec();
        close();
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"),
                    QStringLiteral("您的软件需要更新才能够正常登录，请选择“是”"), QMessageBox::Yes | QMessageBox::No, this);
    if (box.exec() == QMessageBox::Yes && m_login) {
        m_login->hide();
        if (m_login->RunUpdate)
            m_login->RunUpdate(m_signIn.ClientVersion(), m_signIn.RequiredVersion());
    }
    close();
}

void TfrmHall::loginAccepted(const loginpkt::LoginReply &reply, const QList<loginpkt::RoomServer> &servers)
{
    // The digest is taken while the dialog still holds the password.
    const QString digest = loginpkt::PasswordDigest(m_login ? m_login->PasswordText() : QString());
    if (m_login)
        m_login->FinishLogin(0);
    // Whatever the claim's outcome, the reply's values are kept (the dialog decides whether the hall opens).
    m_userNumber = reply.userNumber;
    m_level = reply.level;
    m_rank = reply.rank;
    m_digest = digest;
    m_hallPageUrl = FillWebUrl(GetWebUrl(3), {QString::number(reply.userNumber), digest});
    navigate(m_hallPageUrl);
    setWindowTitle(QStringLiteral("大厅(%1)").arg(reply.nickname));
    m_signedIn = true;
    UserNetKind = reply.netKind;
    m_roomServers = servers;
    UserConfigPath = TUserSettings::ConfigPathOf(UserDataDir(), QString::number(reply.userNumber));

    if (gResModule) {
        const int face = reply.face >= 0 && reply.face < gResModule->FaceList.count() ? reply.face : 0;
        imgHead->setPixmap(gResModule->FaceList.pixmap(face));
    }
    lbGoldScore->setText(QString::number(reply.coins));
    lbGiftScore->setText(QString::number(reply.points));
    lbName->setText(hallrules::HeaderName(reply.nickname, reply.userNumber));
    lbLevel->setText(hallrules::HeaderTitle(quint8(reply.level), reply.rank, reply.star));
}

void TfrmHall::ShowBalance(int32_t coins, int32_t points)
{
    lbGoldScore->setText(QString::number(coins));
    lbGiftScore->setText(QString::number(points));
}

// ---------------------------------------------------------------------------------------------------------
// Showing, activation, closing

void TfrmHall::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmHall::FormShow()
{
    m_navigate->StartRefresh();
    // The room-creation hint, one for the process, kept disabling the hall while a room is being created.
    if (!frmLoginHint) {
        frmLoginHint = new TfrmLoginHint(this, gResModule ? gResModule->resDll() : nullptr);
        m_ownHint = true;
    }
    showSearchHint(true);
    if (!m_outsideLink.isEmpty())
        OpenOutsideLink(std::exchange(m_outsideLink, QString()));
}

void TfrmHall::OpenOutsideLink(const QString &address)
{
    if (hallrules::ParseRoomLink(address) != hallrules::LinkKind::Room) {
        DebugLine(QStringLiteral("outside link ignored: not a room link"));
        return;
    }
    if (!m_signedIn || !m_shown) {
        m_outsideLink = address; // the latest one wins; it opens when the hall is there
        return;
    }
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // Same path as a click on the hall page's link: limits, password prompt, invisible entry. Queued, as its
    // prompts run event loops of their own.
    QPointer<TfrmHall> self(this);
    QTimer::singleShot(0, this, [self, address] {
        if (self)
            self->m_rooms.HandleNavigation(address);
    });
}

void TfrmHall::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The hall fills the screen whenever it becomes the active window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_signedIn
        && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        QTimer::singleShot(0, this, [this] {
            if (isActiveWindow() && !(windowState() & Qt::WindowMinimized))
                setWindowState(windowState() | Qt::WindowMaximized);
        });
}

void TfrmHall::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    QMainWindow::closeEvent(event);
}

bool TfrmHall::FormCloseQuery()
{
    if (!m_signedIn)
        return true;
    int result = 0;
    if (AskExit) {
        result = AskExit();
    } else {
        if (!m_exitMsg)
            m_exitMsg = new TfrmExitMsg(this);
        result = m_exitMsg->exec();
    }
    if (result == TfrmExitMsg::ResultExit)
        return true;
    if (result == TfrmExitMsg::ResultChangeAccount) {
        if (!StartNewInstance || !StartNewInstance())
            WriteLog(QStringLiteral("change of account: the new instance could not be started"));
        return true;
    }
    return false;
}

void TfrmHall::FormClose()
{
    for (TfrmRoom *room : TfrmRoom::OpenRooms())
        room->close();
}

// ---------------------------------------------------------------------------------------------------------
// Web hall page, directory, search and tool buttons

void TfrmHall::ensureHallView()
{
    if (wbHall)
        return;
    wbHall = new QWebEngineView(m_webArea);
    wbHall->setObjectName(QStringLiteral("wbHall"));
    auto *page = new THallWebPage(wbHall);
    page->OnNavigate = [this](const QUrl &url) { return wbHallBeforeNavigate(url); };
    connect(page, &QWebEnginePage::linkHovered, this, &TfrmHall::roomLinkHovered);
    wbHall->setPage(page);
    TrustPlatformCertificate(page);
    wbHall->setContextMenuPolicy(Qt::NoContextMenu);
    m_webArea->layout()->addWidget(wbHall);
}

void TfrmHall::navigate(const QString &address)
{
    m_lastNavigation = address;
    ensureHallView();
    wbHall->load(QUrl(address));
}

// The pointer rests on a room link: the room's connection is opened now, while the user has yet to click, so
// that the room window finds the connect and the TLS handshake done and its entry takes one round trip.
void TfrmHall::roomLinkHovered(const QString &address)
{
    hallrules::TRoomLink link;
    if (!m_signedIn || m_roomServers.isEmpty() || hallrules::ParseRoomLink(address, &link) != hallrules::LinkKind::Room
        || RoomIsOpen(link.RoomNumber))
        return;
    QList<uint32_t> servers;
    for (const loginpkt::RoomServer &s : m_roomServers)
        servers.append(s.addr);
    TClientEngineHelper::PrepareRoomConnection(servers, link.Port);
}

bool TfrmHall::wbHallBeforeNavigate(const QUrl &url)
{
    m_rooms.RoomPassword.clear();
    const QString address = url.toString(QUrl::FullyEncoded);
    if (hallrules::ParseRoomLink(address) == hallrules::LinkKind::NotRoom)
        return false;
    // The link is acted on once the browser has been told to drop it: the prompts it may raise run their
    // own event loops, which must not start inside the browser's callback.
    QPointer<TfrmHall> self(this);
    QTimer::singleShot(0, this, [self, address] {
        if (self)
            self->m_rooms.HandleNavigation(address);
    });
    return true;
}

void TfrmHall::lstNavigateClick(QListWidgetItem *item)
{
    const TNavigateEntry *entry = m_navigate->EntryOf(item);
    if (!entry)
        return;
    const QString address = hallrules::DirectoryPageUrl(entry->Url, m_userNumber, m_digest);
    if (!navigableAddress(address)) {
        DebugLine(QStringLiteral("room directory: entry %1 has no web address").arg(entry->ItemId));
        return;
    }
    navigate(address);
}

void TfrmHall::showSearchHint(bool on)
{
    m_searchHint = on;
    if (on) {
        edtSearch->setText(searchHintText());
        edtSearch->setStyleSheet(QStringLiteral("#edtSearch{color:rgb(153,153,153);}"));
    } else {
        edtSearch->clear();
        edtSearch->setStyleSheet(QStringLiteral("#edtSearch{color:black;}"));
    }
}

bool TfrmHall::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtSearch) {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (m_searchHint)
                showSearchHint(false);
            break;
        case QEvent::FocusOut:
            if (m_shown && edtSearch->text().isEmpty())
                showSearchHint(true);
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                btnSearchClick();
                return true; // Enter never reaches the box
            }
            break;
        }
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmHall::btnSearchClick()
{
    if (m_searchHint)
        return;
    navigate(hallrules::SearchPageUrl(GetWebUrl(11), edtSearch->text(), m_userNumber, m_digest));
}

void TfrmHall::openTableEntry(int index)
{
    OpenUrl(GetWebUrl(index));
}

void TfrmHall::btnPersonBankClick()
{
    auto *bank = new TfrmPersonBank(this);
    // Coins moved at the bank: the hall shows what is carried now (the rooms hear it from the room service).
    connect(bank, &TfrmPersonBank::BalanceChanged, this, [this](int32_t carried, int32_t) {
        lbGoldScore->setText(QString::number(carried));
    });
    bank->show();
    bank->SetConnection(m_userNumber, m_signIn.LoginServers().value(0), m_signIn.ServerPort(), m_digest);
    bank->btnRefreshClick();
}

// ---------------------------------------------------------------------------------------------------------
// Rooms

int TfrmHall::OpenRoomCount() const
{
    return int(TfrmRoom::OpenRooms().size());
}

QWidget *TfrmHall::RoomWindow(qint32 roomNumber) const
{
    return TfrmRoom::FindRoom(roomNumber);
}

bool TfrmHall::RoomIsOpen(qint32 roomNumber) const
{
    return RoomWindow(roomNumber) != nullptr;
}

void TfrmHall::BringRoomToFront(qint32 roomNumber)
{
    QWidget *w = RoomWindow(roomNumber);
    if (!w)
        return;
    if (w->isMinimized())
        w->showNormal();
    w->raise();
    w->activateWindow();
}

void TfrmHall::ShowRoomLimit(const QString &text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, this);
    box.exec();
}

bool TfrmHall::AskInvisible(bool &remember)
{
    if (!m_hideLogon)
        m_hideLogon = new TfrmHideLogon(this);
    const bool yes = m_hideLogon->exec() == QDialog::Accepted;
    remember = m_hideLogon->CheckBox1->isChecked();
    return yes;
}

std::optional<QString> TfrmHall::AskRoomPassword()
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgRoomPassword"));
    dialog.setWindowTitle(QStringLiteral("请输入房间密码"));
    dialog.setLabelText(QStringLiteral("密码"));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setTextValue(QString());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

void TfrmHall::CreateRoomWindow(qint32 roomNumber, quint16 port, bool invisible, const QString &roomPassword)
{
    QList<quint32> servers;
    for (const loginpkt::RoomServer &s : m_roomServers)
        servers.append(s.addr);
    startRoom(roomNumber, port, invisible, roomPassword, servers, true);
}

void TfrmHall::btnInRoomClick()
{
    const qint32 room = edtRoomID->text().trimmed().toInt();
    startRoom(room, DebugRoomPort, m_rooms.InvisibleChoice, m_rooms.RoomPassword, {HostToIp(m_debugRoomAddress)}, false);
}

bool TfrmHall::startRoom(qint32 roomNumber, quint16 port, bool invisible, const QString &roomPassword,
                         const QList<quint32> &servers, bool guarded)
{
    QPointer<TfrmHall> self(this);
    TRoomCloseCallback onClose = [self](TGiftStatistic *statistics) {
        ReturnFreedMemorySoon(); // what the closing window frees
        if (self)
            self->ShowMyGifts(statistics);
    };
    if (guarded) {
        TRoomOpening opening;
        opening.RoomNumber = roomNumber;
        opening.Account = int(m_userNumber);
        opening.Hidden = invisible;
        opening.Port = port;
        opening.PasswordDigest = m_digest;
        opening.RoomPassword = roomPassword;
        opening.Servers = servers;
        opening.OnClose = std::move(onClose);
        opening.Context.Settings = TUserSettings(UserDataDir(), QString::number(m_userNumber));
        opening.Context.BalanceChanged = [self](int32_t coins, int32_t points) {
            if (self)
                self->ShowBalance(coins, points);
        };
        // A password changed in a room: the hall's pages and the rooms opened later use the new digest.
        opening.Context.PasswordDigestChanged = [self](const QString &digest) {
            if (self)
                self->m_digest = digest;
        };
        return ::OpenRoom(this, opening) != nullptr;
    }
    // The debug entry: no hint, no reconnect interval of its own, no limit or duplicate check.
    QString error;
    TfrmRoom *room = TfrmRoom::Create(TRoomContext::FromProcess(), &error);
    if (!room) {
        WriteLog(QStringLiteral("debug room %1 cannot be created: %2").arg(QString::number(roomNumber), error));
        QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"),
                        QStringLiteral("重要组件丢失，创建房间失败，请重新安装软件！"), QMessageBox::Ok, this);
        box.exec();
        return false;
    }
    room->SetOwnerWindow(this);
    room->SetCloseCallback(std::move(onClose));
    for (quint32 server : servers)
        room->AddServer(server);
    room->Start(roomNumber, int(m_userNumber), invisible, port, m_digest, roomPassword);
    return true;
}

void TfrmHall::ShowMyGifts(const TGiftStatistic *statistics)
{
    // Only a visit with gifts sent or received has a summary to show. The window is filled now, while the
    // closing room's statistics still exist, and frees itself when it is closed.
    if (!statistics || statistics->IsEmpty())
        return;
    if (OnShowMyGifts) {
        OnShowMyGifts(*statistics);
        return;
    }
    auto *window = new TfrmMyGift(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->Fill(*statistics);
    window->ShowMyGift();
}
