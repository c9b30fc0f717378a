/*
 * Runs the login dialog. It lists the saved accounts, fills a remembered password from the chosen
 * account's config, filters the keys typed into the account and password boxes, and passes a
 * complete account and password to the host through StartLogin. The host answers with FinishLogin
 * or LoginFailed. On success the account is claimed, lastlogin.dat and the account config are
 * written, the web banner is dropped and the dialog closes accepted. Registration and visitor
 * login go through the replaceable StartRegistration callback, whose result returns through
 * OnRegistered and starts a login.
 */
#include "LoginForm.h"
#include "UserData.h"

#include "CommonServices.h"
#include "IniFile.h"
#include "MaskOffSet.h"
#include "ResModule.h"
#include "Session.h"
#include "StoredPassword.h"
#include "UserSettings.h"
#include "WbRegistForm.h"
#include "WebTrust.h"
#include "DowmloadForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWebEnginePage>

// The destructor clears this pointer only when it points at the dialog being destroyed, so it
// never keeps pointing at that dialog once it is gone.
TfrmLogin *frmLogin = nullptr;
// Read in showEvent: when false, no web view is ever created and the GIF picture stays as the
// banner.
bool TfrmLogin::WebBannerEnabled = true;

namespace {
// Section name of the per-account config, and the type value that hides an account from the list.
const QString kUser = QStringLiteral("user");
const QString kGuest = QStringLiteral("guest");
} // namespace

namespace loginfiles {

QString ConfigPath(const QString &programDir, const QString &account)
{
    return TUserSettings::ConfigPathOf(programDir, account);
}

QStringList ListAccounts(const QString &programDir)
{
    // programDir is joined without a separator, so it must end with one: "C:/app/" gives
    // "C:/app/Users".
    QDir users(programDir + QStringLiteral("Users"));
    QStringList out;
    // Both folders and files are listed, sorted by name. An entry counts only if its config exists
    // and its user/type is not "guest", so a visitor account saved with that type is never
    // offered.
    const QStringList entries = users.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : entries) {
        const QString cfg = ConfigPath(programDir, name);
        if (!QFileInfo::exists(cfg))
            continue;
        if (IniFile(cfg).readString(kUser, QStringLiteral("type"), QStringLiteral("0")) == kGuest)
            continue;
        out.append(name);
    }
    return out;
}

QString LastAccount(const QString &programDir)
{
    // Returns the stored last user, or an empty string; LoadAccounts falls back to the first
    // account when this name is not in the list.
    return IniFile(programDir + QStringLiteral("lastlogin.dat")).readString(QStringLiteral("lastuser"), QStringLiteral("userid"));
}

} // namespace loginfiles

TfrmLogin::TfrmLogin(ILoginHost *host, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_host(host)
{
    setObjectName(QStringLiteral("frmLogin"));
    setProperty("skin", QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("用户登录"));
    // Default registration. A QPointer guard makes a callback that arrives after the login dialog
    // is gone do nothing. Kind 2 (visitor) registers without showing the window; other kinds run
    // it modally.
    StartRegistration = [](TfrmLogin *login, int kind, int promotion) {
        auto *w = new TfrmWbRegist(login);
        w->SetKind(kind);
        w->SetPromotion(promotion);
        QPointer<TfrmLogin> guard(login);
        w->SetCallback([guard](const QString &account, const QString &password) {
            if (guard)
                guard->OnRegistered(account, password);
        });
        if (kind == 2)
            w->RegisterSilently();
        else
            w->exec();
    };
    // Returns true only when the update window is accepted. The static QPointer becomes null if
    // the window is deleted, so the next call creates a fresh one.
    RunUpdate = [](quint32 ownVersion, quint32 offeredVersion) {
        // One update window for the process, created on first use.
        static QPointer<TfrmDownload> window;
        if (!window)
            window = new TfrmDownload(nullptr);
        window->SetVersions(ownVersion, offeredVersion);
        return window->exec() == QDialog::Accepted;
    };
    // The dialog is fully built and its accounts are loaded before the host sees it through
    // AttachLoginDialog.
    FormCreate();
    if (m_host)
        m_host->AttachLoginDialog(this);
}

void TfrmLogin::setHost(ILoginHost *host)
{
    m_host = host;
    if (m_host)
        m_host->AttachLoginDialog(this);
}

TfrmLogin::~TfrmLogin()
{
    if (frmLogin == this)
        frmLogin = nullptr;
}

void TfrmLogin::FormCreate()
{
    setAttribute(Qt::WA_StaticContents);
    buildBanner();
    buildFields();
    buildButtons();
    layOut();
    LoadAccounts();
}

// The banner of the resource library, and the address of "密码找回".
void TfrmLogin::buildBanner()
{
    imgLoginbar = new QLabel(this);
    imgLoginbar->setObjectName(QStringLiteral("imgLoginbar"));
    imgLoginbar->setAlignment(Qt::AlignCenter);
    imgLoginbar->setMinimumHeight(90);
    QByteArray gif;
    // When the resource module or the GIF is missing, the label stays empty at its 90-pixel
    // minimum height. Otherwise its height is fixed to the first frame's height.
    if (gResModule && gResModule->resDll()->loadGif(gif, QStringLiteral("imageLoginBar"), QStringLiteral("GIF"))) {
        m_banner = TResDLL::createMovie(gif, this);
        if (m_banner && m_banner->isValid()) {
            imgLoginbar->setMovie(m_banner);
            m_banner->start();
            imgLoginbar->setFixedHeight(m_banner->currentImage().height());
        }
    }

    // Web address 13 is read once here; the "密码找回" link always opens the value held at
    // construction.
    m_findPwdUrl = GetWebUrl(13);
}

// The login point, the account, the password, the two switches and "密码找回".
void TfrmLogin::buildFields()
{
    cbbServers = new QComboBox(this);
    cbbServers->setObjectName(QStringLiteral("cbbServers"));
    cbbServers->addItem(QStringLiteral("Quilvane-电信登录点"));
    cbbServers->addItem(QStringLiteral("Quilvane-网通登录点"));
    const int net = ReadNetType();
    // A stored login point outside the two entries leaves none selected (index -1).
    cbbServers->setCurrentIndex(net >= 0 && net < cbbServers->count() ? net : -1);

    cbbUserID = new QComboBox(this);
    cbbUserID->setObjectName(QStringLiteral("cbbUserID"));
    cbbUserID->setEditable(true);
    cbbUserID->setMaxVisibleItems(5);
    // Typed accounts are never added to the list. The event filter sends every key press in the
    // edit field to cbbUserIDKeyPress.
    cbbUserID->setInsertPolicy(QComboBox::NoInsert);
    cbbUserID->lineEdit()->installEventFilter(this);
    // Each text change reloads that account's stored settings unless m_loading is set.
    connect(cbbUserID, &QComboBox::editTextChanged, this, [this] { cbbUserIDChange(); });

    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->installEventFilter(this);

    ckNotepwd = new QCheckBox(QStringLiteral("记住密码"), this);
    ckNotepwd->setObjectName(QStringLiteral("ckNotepwd"));
    ckAutoLogin = new QCheckBox(QStringLiteral("自动登录"), this);
    ckAutoLogin->setObjectName(QStringLiteral("ckAutoLogin"));

    lbFindPwd = new QLabel(QStringLiteral("<a href=\"find\">密码找回</a>"), this);
    lbFindPwd->setObjectName(QStringLiteral("lbFindPwd"));
    lbFindPwd->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    lbFindPwd->setCursor(Qt::PointingHandCursor);
    // The link's own href is ignored; the address read in buildBanner is opened.
    connect(lbFindPwd, &QLabel::linkActivated, this, [this] { OpenUrl(m_findPwdUrl); });
}

void TfrmLogin::buildButtons()
{
    btnVisitorLogin = new QPushButton(QStringLiteral("游客登录"), this);
    btnVisitorLogin->setObjectName(QStringLiteral("btnVisitorLogin"));
    btnRegist = new QPushButton(QStringLiteral("注册新帐号"), this);
    btnRegist->setObjectName(QStringLiteral("btnRegist"));
    btnLogin = new QPushButton(QStringLiteral("登      录"), this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnLogin->setProperty("skin", QStringLiteral("DefaultButton"));
    // A key press on the focused login button is caught by eventFilter.
    btnLogin->installEventFilter(this);
    // Auto-default is off for all three buttons. Enter is then handled only by the key filters,
    // not by an implicit default-button click.
    btnLogin->setAutoDefault(false);
    btnVisitorLogin->setAutoDefault(false);
    btnRegist->setAutoDefault(false);
    connect(btnLogin, &QPushButton::clicked, this, &TfrmLogin::btnLoginClick);
    connect(btnRegist, &QPushButton::clicked, this, [this] { OpenRegistration(0); });
    connect(btnVisitorLogin, &QPushButton::clicked, this, [this] {
        OpenRegistration(2);
        // The remember box is ticked only after OpenRegistration returns; SaveLoginSettings reads
        // it when the login finishes.
        ckNotepwd->setChecked(true);
    });
}

void TfrmLogin::layOut()
{
    auto label = [this](const QString &text) {
        auto *l = new QLabel(text, this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(9);
    grid->addWidget(label(QStringLiteral("选择区域：")), 0, 0);
    grid->addWidget(cbbServers, 0, 1);
    grid->addWidget(label(QStringLiteral("用户名：")), 1, 0);
    grid->addWidget(cbbUserID, 1, 1);
    grid->addWidget(btnRegist, 1, 2);
    grid->addWidget(label(QStringLiteral("登录密码：")), 2, 0);
    grid->addWidget(edtPassword, 2, 1);
    grid->addWidget(lbFindPwd, 2, 2);
    auto *checks = new QHBoxLayout;
    checks->addWidget(ckNotepwd);
    checks->addSpacing(12);
    checks->addWidget(ckAutoLogin);
    checks->addStretch();
    grid->addLayout(checks, 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnVisitorLogin);
    buttons->addStretch();
    buttons->addWidget(btnLogin);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 14, 24, 16);
    body->setSpacing(12);
    body->addLayout(grid);
    body->addLayout(buttons);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(imgLoginbar);
    root->addLayout(body);

    // The width is at least 380 pixels, or the banner's width when that is wider.
    setFixedWidth(qMax(380, imgLoginbar->sizeHint().width()));
}

void TfrmLogin::wbLoginBarNavigateComplete2(bool ok)
{
    // ok is false for a failed load; the view is then left hidden and the picture stays.
    if (!ok || !wbLoginBar)
        return;
    // Only a page that really is the banner (it carries the element "successed") replaces the picture;
    // an error page or an unreachable site leaves the picture in place.
    QPointer<TfrmLogin> self(this);
    // The check runs asynchronously. The QPointer lets the callback do nothing if the dialog was
    // destroyed in the meantime.
    wbLoginBar->page()->runJavaScript(
        QStringLiteral("!!(document.getElementById('successed') || document.getElementsByName('successed').length)"),
        [self](const QVariant &found) {
            if (!self || !self->wbLoginBar || !found.toBool())
                return;
            // The view takes the picture's current size, so swapping them does not change the
            // dialog's size.
            const QSize size = self->imgLoginbar->size();
            self->wbLoginBar->setFixedSize(size);
            // The swap needs the QVBoxLayout set in layOut; without it the picture is not hidden.
            if (auto *root = qobject_cast<QVBoxLayout *>(self->layout())) {
                root->replaceWidget(self->imgLoginbar, self->wbLoginBar);
                self->imgLoginbar->hide();
            }
            self->wbLoginBar->setVisible(true);
        });
}

QString TfrmLogin::AccountText() const { return cbbUserID->currentText(); }
QString TfrmLogin::PasswordText() const { return edtPassword->text(); }

void TfrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    LockInputs(false);
    // The web banner is made once the dialog is up: starting the browser engine takes a while, and the
    // picture stands in its place until the page has loaded.
    if (WebBannerEnabled && !wbLoginBar) {
        wbLoginBar = new QWebEngineView(this);
        wbLoginBar->setObjectName(QStringLiteral("wbLoginBar"));
        // While the page loads, the view is a hidden 1×1 widget outside any layout.
        wbLoginBar->setFixedSize(1, 1);
        wbLoginBar->setVisible(false);
        wbLoginBar->setContextMenuPolicy(Qt::NoContextMenu);
        TrustPlatformCertificate(wbLoginBar->page());
        connect(wbLoginBar, &QWebEngineView::loadFinished, this, &TfrmLogin::wbLoginBarNavigateComplete2);
        // Loading is deferred until after the show event returns, so the dialog appears before the
        // engine starts. With the view as context, the call is dropped if the view is deleted
        // first.
        QTimer::singleShot(0, wbLoginBar, [this] { wbLoginBar->load(QUrl(GetWebUrl(8))); });
    }
    // Typing starts in the account box, or in the password box when an account is already chosen.
    (AccountText().isEmpty() || !PasswordText().isEmpty() ? static_cast<QWidget *>(cbbUserID)
                                                          : static_cast<QWidget *>(edtPassword))
        ->setFocus();
}

void TfrmLogin::LoadAccounts()
{
    // m_loading stops editTextChanged from loading settings for each intermediate item while the
    // list is rebuilt; settings are loaded once, at the end.
    m_loading = true;
    cbbUserID->clear();
    cbbUserID->setEditText(QString());
    edtPassword->clear();
    ckNotepwd->setChecked(false);
    ckAutoLogin->setChecked(false);
    ckAutoLogin->setVisible(true);
    const QString dir = UserDataDir();
    QDir().mkpath(dir + QStringLiteral("Users"));
    const QStringList accounts = loginfiles::ListAccounts(dir);
    cbbUserID->addItems(accounts);
    if (!accounts.isEmpty()) {
        // If the last user is missing from the list, the first account is chosen.
        int idx = int(accounts.indexOf(loginfiles::LastAccount(dir)));
        cbbUserID->setCurrentIndex(idx >= 0 ? idx : 0);
    }
    m_loading = false;
    LoadAccountSettings();
}

void TfrmLogin::LoadAccountSettings()
{
    const QString cfg = loginfiles::ConfigPath(UserDataDir(), AccountText().trimmed());
    // An empty account or a missing config leaves the password, the remember box and UserFonts as
    // they are.
    if (AccountText().trimmed().isEmpty() || !QFileInfo::exists(cfg))
        return;
    IniFile ini(cfg);
    // "isp" = "1" means a password is remembered; the encrypted value sits under "path".
    if (ini.readString(kUser, QStringLiteral("isp"), QStringLiteral("0")) == QLatin1String("1")) {
        ckNotepwd->setChecked(true);
        const QString stored = ini.readString(kUser, QStringLiteral("path"));
        const QString pwd = stored.isEmpty() ? QString() : DecryptStoredPassword(stored, StoredPasswordKey());
        if (pwd.isEmpty()) {
            // Nothing stored, or a value that does not decrypt: treated as no remembered password.
            edtPassword->clear();
            ckNotepwd->setChecked(false);
        } else {
            edtPassword->setText(pwd);
        }
    } else {
        edtPassword->clear();
        ckNotepwd->setChecked(false);
    }
    // Fonts are read only when the config exists; otherwise the earlier return keeps the previous
    // UserFonts.
    UserFonts = TUserSettings(UserDataDir(), AccountText().trimmed()).ReadFonts();
}

void TfrmLogin::cbbUserIDChange()
{
    if (!m_loading)
        LoadAccountSettings();
}

// Backspace, Enter, space, '-', '.', '_', ASCII digits and ASCII letters are accepted; anything
// else, including non-ASCII text, is refused.
bool TfrmLogin::AccountCharAccepted(QChar c)
{
    const ushort u = c.unicode();
    return u == '\b' || u == '\r' || u == ' ' || u == '-' || u == '.' || u == '_' || (u >= '0' && u <= '9')
        || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

void TfrmLogin::showError(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, this);
    box.exec();
}

bool TfrmLogin::cbbUserIDKeyPress(QKeyEvent *e)
{
    // Focus moves and editing shortcuts are not typed characters; a paste would bring in characters that
    // typing refuses, so it is discarded like them.
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)
        return false;
    if (e->matches(QKeySequence::Paste))
        return true;
    // Other Ctrl or Meta combinations, such as copy or undo, reach the box unfiltered.
    if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    QChar c;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        c = QLatin1Char('\r');
    else if (e->key() == Qt::Key_Backspace)
        c = QLatin1Char('\b');
    else if (!e->text().isEmpty())
        c = e->text().at(0);
    else
        return false; // navigation and modifier keys are not characters
    // Returning true consumes the key, so the refused character never reaches the box.
    if (!AccountCharAccepted(c))
        return true; // discarded
    // Enter with an empty account shows an error. With a filled password, focus moves to the
    // password box. With an empty password, the login button is clicked, and btnLoginClick then
    // reports the empty field.
    if (c == QLatin1Char('\r')) {
        if (AccountText().isEmpty())
            showError(QStringLiteral("请输入帐号或用户号！"), QStringLiteral("LoginError"));
        else if (!edtPassword->text().isEmpty())
            edtPassword->setFocus();
        else
            btnLogin->click();
    }
    // A remembered password belongs to the previous account.
    edtPassword->clear();
    // This clearing runs for every accepted key, Enter and Backspace included.
    ckNotepwd->setChecked(false);
    return c == QLatin1Char('\r'); // Enter is consumed; other accepted characters go on to the box
}

bool TfrmLogin::edtPasswordKeyPress(QKeyEvent *e)
{
    // Keys other than Enter pass through to the password box untouched.
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        return false;
    if (AccountText().isEmpty())
        showError(QStringLiteral("请输入帐号或用户号！"), QStringLiteral("LoginError"));
    else if (edtPassword->text().isEmpty())
        showError(QStringLiteral("请输入用户密码！"), QStringLiteral("LoginError"));
    else
        btnLogin->click();
    // Enter is always consumed, whichever branch ran.
    return true;
}

bool TfrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (watched == cbbUserID->lineEdit())
            return cbbUserIDKeyPress(ke);
        if (watched == edtPassword)
            return edtPasswordKeyPress(ke);
        // Any key with text, Space included, starts the login directly and is consumed, so the
        // button's own key handling never runs.
        if (watched == btnLogin && !ke->text().isEmpty()) {
            btnLoginClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLogin::LockInputs(bool locked)
{
    // Only the account box, password box and login button are locked; the other controls stay
    // usable while a login is pending.
    cbbUserID->setEnabled(!locked);
    edtPassword->setEnabled(!locked);
    btnLogin->setEnabled(!locked);
}

void TfrmLogin::btnLoginClick()
{
    // The untrimmed texts are checked, so a single space counts as filled. Inputs stay locked
    // until FinishLogin or LoginFailed unlocks them, and without a host they stay locked.
    if (!AccountText().isEmpty() && !PasswordText().isEmpty()) {
        LockInputs(true);
        if (m_host)
            m_host->StartLogin();
        return;
    }
    showError(QStringLiteral("帐号和密码不能为空！"), QStringLiteral("登录错误"));
    edtPassword->setFocus();
}

void TfrmLogin::FinishLogin(int code)
{
    // Code 1 closes the dialog rejected and code 0 is success. Any other code returns at once and
    // leaves the inputs locked.
    if (code == 1) {
        done(QDialog::Rejected);
        return;
    }
    if (code != 0)
        return;
    // When the account cannot be claimed, the host releases it, the message is shown and input is
    // unlocked for another try.
    if (m_host && !m_host->ClaimAccount(AccountText())) {
        m_host->ReleaseAccount();
        QMessageBox box(QMessageBox::Critical, QStringLiteral("提示"), QStringLiteral("该用户号已经在本机上登录了！"),
                        QMessageBox::Ok, this);
        box.exec();
        LockInputs(false);
        return;
    }
    // The settings are saved while the dialog still holds this account's text and switches, before
    // the dialog closes.
    SignedInAccount = AccountText();
    SaveLoginSettings();
    ReleaseBanner();
    ReturnFreedMemorySoon();
    done(QDialog::Accepted);
}

// The banner's page (and the renderer memory behind it) is not kept for the session: the picture takes its
// place again, and a dialog shown again loads a new banner.
void TfrmLogin::ReleaseBanner()
{
    if (!wbLoginBar)
        return;
    // The picture is put back only when the web view had actually replaced it in the layout.
    if (auto *root = qobject_cast<QVBoxLayout *>(layout()); root && root->indexOf(wbLoginBar) >= 0) {
        root->replaceWidget(wbLoginBar, imgLoginbar);
        imgLoginbar->show();
    }
    wbLoginBar->hide();
    wbLoginBar->deleteLater();
    // With the pointer cleared, the next showEvent creates and loads a new view.
    wbLoginBar = nullptr;
}

void TfrmLogin::SaveLoginSettings()
{
    const QString account = AccountText().trimmed();
    const QString dir = UserDataDir();
    QDir().mkpath(dir + QStringLiteral("Users"));
    // The Users folder is created even for an empty account, and then nothing is written.
    if (account.isEmpty())
        return;
    IniFile(dir + QStringLiteral("lastlogin.dat")).writeString(QStringLiteral("lastuser"), QStringLiteral("userid"), account);
    const QString folder = dir + QStringLiteral("Users/") + account;
    const QString cfgPath = loginfiles::ConfigPath(dir, account);
    // Only a new account folder gets a config, with an empty password entry and the default text
    // for all three font keys.
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
        IniFile cfg(cfgPath);
        cfg.writeString(kUser, QStringLiteral("path"), QString());
        const QString d = QString::fromUtf8(DefaultFontText);
        cfg.writeString(QStringLiteral("font"), QStringLiteral("roomfont"), d);
        cfg.writeString(QStringLiteral("font"), QStringLiteral("labafont"), d);
        cfg.writeString(QStringLiteral("font"), QStringLiteral("notifyfont"), d);
    }
    if (QFileInfo::exists(cfgPath)) {
        IniFile cfg(cfgPath);
        // A visitor (kind 2) is marked "guest", so ListAccounts hides it next time.
        if (m_loginKind == 2)
            cfg.writeString(kUser, QStringLiteral("type"), kGuest);
        if (ckNotepwd->isChecked()) {
            // LoadAccountSettings decrypts this value with the same StoredPasswordKey.
            cfg.writeString(kUser, QStringLiteral("path"), EncryptStoredPassword(PasswordText(), StoredPasswordKey()));
            cfg.writeString(kUser, QStringLiteral("isp"), QStringLiteral("1"));
        } else {
            cfg.writeString(kUser, QStringLiteral("path"), QString());
            cfg.writeString(kUser, QStringLiteral("isp"), QStringLiteral("0"));
        }
    }
    if (gMaskOffSet) {
        // The global options object is pointed at this account's config and reloads from it.
        gMaskOffSet->SetFileName(cfgPath);
        gMaskOffSet->LoadOptions();
    }
}

void TfrmLogin::LoginFailed(const QString &message)
{
    // After a failure the kind is no longer 2, so a later successful save does not mark the
    // account as a guest.
    m_loginKind = 3;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("登录失败"), message, QMessageBox::Ok, this);
    box.exec();
    edtPassword->clear();
    LockInputs(false);
    edtPassword->setFocus();
}

void TfrmLogin::OpenRegistration(int kind)
{
    m_loginKind = kind;
    // PromotionID is read from the program folder, not the user data folder, and defaults to 0.
    const int promotion = IniFile(ProgramDir() + QStringLiteral("loginsl.dat")).readInteger(QStringLiteral("Other"),
                                                                                            QStringLiteral("PromotionID"), 0);
    // For a visitor the inputs stay disabled until OnRegistered enables them again.
    if (kind == 2) {
        for (QWidget *w : {static_cast<QWidget *>(cbbUserID), static_cast<QWidget *>(edtPassword),
                           static_cast<QWidget *>(lbFindPwd), static_cast<QWidget *>(ckNotepwd),
                           static_cast<QWidget *>(btnVisitorLogin), static_cast<QWidget *>(btnLogin),
                           static_cast<QWidget *>(btnRegist)})
            w->setEnabled(false);
    }
    if (StartRegistration)
        StartRegistration(this, kind, promotion);
    else
        OnRegistered(QString(), QString());
}

void TfrmLogin::OnRegistered(const QString &account, const QString &password)
{
    // The seven controls are enabled again for every kind of registration, including the ones that
    // never disabled them.
    for (QWidget *w : {static_cast<QWidget *>(cbbUserID), static_cast<QWidget *>(edtPassword),
                       static_cast<QWidget *>(lbFindPwd), static_cast<QWidget *>(ckNotepwd),
                       static_cast<QWidget *>(btnVisitorLogin), static_cast<QWidget *>(btnLogin),
                       static_cast<QWidget *>(btnRegist)})
        w->setEnabled(true);
    // An empty account or password, such as a cancelled registration, stops here without logging
    // in.
    if (account.isEmpty() || password.isEmpty())
        return;
    // m_loading keeps the account's stored settings from loading, so they cannot replace the
    // password set on the next line.
    m_loading = true;
    cbbUserID->setEditText(account);
    m_loading = false;
    edtPassword->setText(password);
    // The login starts at once with the registered credentials, through the same checks and lock
    // as a click.
    btnLoginClick();
}
