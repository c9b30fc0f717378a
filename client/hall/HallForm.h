#pragma once
// The hall: the application's main window. It carries the sign-in exchange for the login dialog, shows the
// signed-in user, the room directory and the web hall page, and opens the room windows.
#include "ClientSocketInf.h"
#include "LoginForm.h"
#include "LoginPackets.h"
#include "SignInExchange.h"

#include <memory>

#include <QMainWindow>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TfrmNetChoose;

class TfrmHall : public QMainWindow, public ILoginHost
{
    Q_OBJECT
public:
    explicit TfrmHall(QWidget *parent = nullptr);
    ~TfrmHall() override;

    // ILoginHost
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
    QPushButton *btnVIP = nullptr;
    QListWidget *lstNavigate = nullptr;
    QLabel *lbCount = nullptr;
    QLineEdit *edtSearch = nullptr;
    QPushButton *btnSearch = nullptr;
    QWidget *wbHall = nullptr;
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

private:
    void FormCreate();
    void loginAccepted(const loginpkt::LoginReply &reply, const QList<loginpkt::RoomServer> &servers);
    void updateRequired();
    void loginFailed(const QString &message);

    TClientSocketHelper m_socketHelper;
    TSignInExchange m_signIn;
    TAccountClaim m_claim;
    quint32 m_userNumber = 0;
    quint16 m_level = 0;
    quint16 m_rank = 0;
    bool m_signedIn = false;
    QList<loginpkt::RoomServer> m_roomServers;
    QString m_hallPageUrl;
    TfrmNetChoose *m_netChoose = nullptr;
};

extern TfrmHall *frmHall;
