#pragma once
// The hall: the application's main window. It carries the sign-in exchange for the login dialog, shows the
// signed-in user, the room directory and the web hall page, and opens the room windows.
#include "ClientSocketInf.h"
#include "HallRules.h"
#include "LoginForm.h"
#include "LoginPackets.h"
#include "SignInExchange.h"

#include <memory>

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QWebEnginePage>

#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class QWebEngineView;
class TfrmExitMsg;
class TfrmHideLogon;
class TfrmNetChoose;
class TfrmPersonBank;
class TGiftStatistic;
class TNavigateManager;

// The web hall page: every navigation is shown to the hall first, which takes the room links.
class THallWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit THallWebPage(QObject *parent = nullptr);
    // True when the hall takes the address (the navigation is cancelled).
    std::function<bool(const QUrl &url)> OnNavigate;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    // Links that ask for a new window: room links go to the hall, web pages to the default browser.
    QWebEnginePage *createWindow(WebWindowType type) override;
};

class TfrmHall : public QMainWindow, public ILoginHost, private IHallRoomHost
{
    Q_OBJECT
public:
    explicit TfrmHall(QWidget *parent = nullptr);
    ~TfrmHall() override;

    // ILoginHost
    void AttachLoginDialog(TfrmLogin *login) override { m_login = login; }
    void StartLogin() override;
    bool ClaimAccount(const QString &account) override;
    void ReleaseAccount() override;

    QLabel *imgHead = nullptr;
    QLabel *lbName = nullptr;
    QLabel *lbLevel = nullptr;
    QLabel *lbGoldScore = nullptr;
    QLabel *lbGiftScore = nullptr;
    QToolButton *btnHomePage = nullptr;
    QToolButton *btnNetChoose = nullptr;
    QToolButton *btnHT = nullptr;
    QToolButton *btnExchange = nullptr;
    QToolButton *btnPersonBank = nullptr;
    QToolButton *btnAddGoldScore = nullptr;
    QToolButton *btnHelp = nullptr;
    QToolButton *btnVIP = nullptr;
    QListWidget *lstNavigate = nullptr;
    QLabel *lbCount = nullptr;
    QLineEdit *edtSearch = nullptr;
    QPushButton *btnSearch = nullptr;
    QWebEngineView *wbHall = nullptr;
    QLineEdit *edtRoomID = nullptr;
    QPushButton *btnInRoom = nullptr;
    QPushButton *btnDebug = nullptr;

    // Values of the accepted login reply.
    quint32 UserNumber() const { return m_userNumber; }
    quint16 UserLevel() const { return m_level; }
    quint16 UserRank() const { return m_rank; }
    bool SignedIn() const { return m_signedIn; }
    const QList<loginpkt::RoomServer> &RoomServers() const { return m_roomServers; }
    // The hall page of the signed-in user (web address entry 3).
    const QString &HallPageUrl() const { return m_hallPageUrl; }
    TSignInExchange &SignIn() { return m_signIn; }
    TNavigateManager *NavigateManager() const { return m_navigate; }
    THallRoomOpener &RoomOpener() { return m_rooms; }
    // The debug entry's room server ([Room] IP of loginRoomIP.ini).
    const QString &DebugRoomAddress() const { return m_debugRoomAddress; }

    // Room windows (TfrmRoom): the hall's opening with its limits, and the open ones.
    void OpenRoom(qint32 roomNumber, quint16 port) { m_rooms.OpenRoom(roomNumber, port); }
    int OpenRoomCount() const override;
    bool RoomIsOpen(qint32 roomNumber) const override;
    QWidget *RoomWindow(qint32 roomNumber) const;
    // Called by every room the hall opened when it closes, with its gift statistics.
    void ShowMyGifts(const TGiftStatistic *statistics);
    // The coins and gift points a room reported: the user panel shows them.
    void ShowBalance(int32_t coins, int32_t points);
    // Replaces the my-gifts window the hall opens for a closed room's gifts (for tests).
    std::function<void(const TGiftStatistic &statistics)> OnShowMyGifts;

    // A room link from outside the program (the desktop started a second client with it): checked like a
    // link of the hall page and opened once the hall is signed in and shown; anything else is ignored.
    void OpenOutsideLink(const QString &address);

    // Handlers, callable from tests.
    void lstNavigateClick(QListWidgetItem *item);
    void btnSearchClick();
    void btnInRoomClick();
    void btnPersonBankClick();
    bool SearchShowsHint() const { return m_searchHint; }
    // The address the web hall page was last sent to by the hall.
    const QString &LastNavigation() const { return m_lastNavigation; }

    // Starts a new instance of the program (change of account). Tests replace it.
    std::function<bool()> StartNewInstance;
    // The exit box's result for a close request while signed in; tests replace it (default: the box).
    std::function<int()> AskExit;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The creation steps: layout, installation files, components, the controls' handlers.
    void FormCreate();
    void buildLayout();
    QWidget *buildUserPanel(QWidget *central);
    QHBoxLayout *buildToolButtons(QWidget *userPanel);
    QWidget *buildNavigateColumn(QWidget *central);
    void readInstallation();
    void loadComponents();
    void wireControls();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void loginAccepted(const loginpkt::LoginReply &reply, const QList<loginpkt::RoomServer> &servers);
    void updateRequired();
    void loginFailed(const QString &message);
    void navigate(const QString &address);
    void roomLinkHovered(const QString &address);
    void showSearchHint(bool on);
    void openTableEntry(int index);
    // Room link navigation of the hall page; true when cancelled.
    bool wbHallBeforeNavigate(const QUrl &url);
    void ensureHallView();
    QWidget *m_webArea = nullptr;

    // IHallRoomHost
    int SignedInLevel() const override { return m_level; }
    int SignedInRank() const override { return m_rank; }
    void BringRoomToFront(qint32 roomNumber) override;
    void ShowRoomLimit(const QString &text) override;
    bool AskInvisible(bool &remember) override;
    std::optional<QString> AskRoomPassword() override;
    void CreateRoomWindow(qint32 roomNumber, quint16 port, bool invisible, const QString &roomPassword) override;
    // Creates, registers and opens one room window; false when the window could not be created.
    bool startRoom(qint32 roomNumber, quint16 port, bool invisible, const QString &roomPassword,
                   const QList<quint32> &servers, bool guarded);

    // The login dialog this hall signs in for.
    QPointer<TfrmLogin> m_login;
    TClientSocketHelper m_socketHelper;
    TSignInExchange m_signIn;
    TAccountClaim m_claim;
    THallRoomOpener m_rooms{*this};
    quint32 m_userNumber = 0;
    quint16 m_level = 0;
    quint16 m_rank = 0;
    bool m_signedIn = false;
    QString m_outsideLink; // an outside room link waiting for the signed-in hall
    QList<loginpkt::RoomServer> m_roomServers;
    QString m_hallPageUrl;
    QString m_digest;
    QString m_debugRoomAddress;
    QString m_lastNavigation;
    bool m_shown = false;
    bool m_searchHint = false;
    bool m_ownHint = false;
    TNavigateManager *m_navigate = nullptr;
    TfrmNetChoose *m_netChoose = nullptr;
    TfrmHideLogon *m_hideLogon = nullptr;
    TfrmExitMsg *m_exitMsg = nullptr;
};

extern TfrmHall *frmHall;
