#pragma once
// The sign-in dialog: account and password, remembered accounts and passwords, the user's fonts, and the
// hand-over to the hall, which performs the exchange with the login service and reports back through
// FinishLogin or LoginFailed.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMovie;
class QPushButton;
class QWebEngineView;

// What the login dialog needs of the hall's sign-in exchange.
class TfrmLogin;

class ILoginHost
{
public:
    virtual ~ILoginHost() = default;
    // The dialog that signs in for this host, told when the dialog is made with (or given) the host.
    virtual void AttachLoginDialog(TfrmLogin *) {}
    virtual void StartLogin() = 0;
    // True when no other instance on this computer has the account signed in.
    virtual bool ClaimAccount(const QString &account) = 0;
    virtual void ReleaseAccount() = 0;
};

// Account files of the program folder, as plain functions over a folder so that tests can use their own.
namespace loginfiles {
// Accounts of "Users/" that hold a Config.dat whose [user] type is not "guest", in directory order.
QStringList ListAccounts(const QString &programDir);
QString LastAccount(const QString &programDir);
QString ConfigPath(const QString &programDir, const QString &account);
} // namespace loginfiles

class TfrmLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLogin(ILoginHost *host, QWidget *parent = nullptr);
    ~TfrmLogin() override;

    void setHost(ILoginHost *host);

    // 0: sign-in accepted (claims the account, stores the settings, ends the dialog with OK);
    // 1: cancel (ends the dialog with Cancel).
    void FinishLogin(int code);
    void LoginFailed(const QString &message);
    // Shows the update window modally; true when it closed with OK. Set by the update download.
    std::function<bool(quint32 ownVersion, quint32 offeredVersion)> RunUpdate;

    QString AccountText() const;
    QString PasswordText() const;
    int LoginKind() const { return m_loginKind; }

    void LoadAccounts();
    void LoadAccountSettings();
    void SaveLoginSettings();
    void ReleaseBanner();
    void OpenRegistration(int kind);
    void OnRegistered(const QString &account, const QString &password);
    // Creates the registration window of a kind; set by the web registration window's module.
    std::function<void(TfrmLogin *login, int kind, int promotion)> StartRegistration;

    void btnLoginClick();
    void LockInputs(bool locked);

    // Key rules of the account box: returns false when the character is discarded.
    static bool AccountCharAccepted(QChar c);

    // The controls, named as the dialog's components.
    QLabel *imgLoginbar = nullptr;
    // The web banner; it takes the picture's place once its page has loaded correctly.
    QWebEngineView *wbLoginBar = nullptr;
    // Whether new dialogs load the web banner (tests without a browser process switch it off).
    static bool WebBannerEnabled;
    QComboBox *cbbServers = nullptr;
    QComboBox *cbbUserID = nullptr;
    QLineEdit *edtPassword = nullptr;
    QCheckBox *ckNotepwd = nullptr;
    QCheckBox *ckAutoLogin = nullptr;
    QLabel *lbFindPwd = nullptr;
    QPushButton *btnVisitorLogin = nullptr;
    QPushButton *btnRegist = nullptr;
    QPushButton *btnLogin = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void buildBanner();
    void buildFields();
    void buildButtons();
    void layOut();
    bool cbbUserIDKeyPress(QKeyEvent *e);
    bool edtPasswordKeyPress(QKeyEvent *e);
    void cbbUserIDChange();
    void showError(const QString &text, const QString &caption);
    void wbLoginBarNavigateComplete2(bool ok);

    ILoginHost *m_host = nullptr;
    int m_loginKind = 0;
    QMovie *m_banner = nullptr;
    QString m_findPwdUrl;
    bool m_loading = false;
};

extern TfrmLogin *frmLogin;
