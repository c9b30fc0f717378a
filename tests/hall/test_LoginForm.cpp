/*
 * Drives the login dialog against a fresh temporary program directory for each test. The fixture
 * writes Users/<account>/Config.dat and lastlogin.dat files before the dialog is built, because
 * the dialog reads them when it is constructed to fill the account list, the remembered password
 * and the fonts. The login path runs in order: btnLoginClick locks the inputs and calls StartLogin
 * on the host. Then FinishLogin or LoginFailed settles the attempt; FinishLogin asks ClaimAccount
 * and either stores the settings or releases the account. Modal message boxes along the way are
 * closed by a timer that is armed just before the call that shows them.
 */
#include "CommonServices.h"
#include "IniFile.h"
#include "LoginForm.h"
#include "MaskOffSet.h"
#include "Session.h"
#include "StoredPassword.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QMessageBox>
#include <QApplication>
#include <QClipboard>
#include <gtest/gtest.h>

namespace {

// Counts StartLogin and ReleaseAccount calls; claim sets what ClaimAccount answers, so a test can
// refuse the account.
struct FakeHost : ILoginHost
{
    int starts = 0;
    bool claim = true;
    int releases = 0;
    void StartLogin() override { ++starts; }
    bool ClaimAccount(const QString &) override { return claim; }
    void ReleaseAccount() override { ++releases; }
};

// Accepts the next message box that a modal exec() shows and records its caption and text.
struct BoxCloser
{
    QString seen;
    void arm()
    {
        // A zero timeout fires only once the modal exec() runs its event loop, so arm() must come
        // before the call that shows the box. It fires a single time, and if no box is visible
        // then, seen stays empty.
        QTimer::singleShot(0, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                    seen = box->windowTitle() + "|" + box->text();
                    box->accept();
                }
        });
    }
};

class LoginFormTest : public ::testing::Test
{
protected:
    // Every test starts from an empty program directory and default fonts, so nothing in UserFonts
    // carries over from an earlier test.
    void SetUp() override
    {
        SetProgramDir(dir.path() + "/");
        ResetUserFonts();
        TfrmLogin::WebBannerEnabled = false;
    }
    void TearDown() override { SetProgramDir(QString()); }

    // type "guest" keeps the account out of the list. path holds the encrypted password, and isp
    // "1" makes the dialog load it and tick the remember box.
    void makeAccount(const QString &account, const QString &type, const QString &storedPassword, const QString &isp)
    {
        IniFile ini(dir.filePath("Users/" + account + "/Config.dat"));
        ini.writeString("user", "type", type);
        ini.writeString("user", "path", storedPassword);
        ini.writeString("user", "isp", isp);
    }

    QTemporaryDir dir;
    FakeHost host;
};

} // namespace

TEST_F(LoginFormTest, ListsAccountsWithoutGuestsAndSelectsTheLastOne)
{
    // Of these, only 10001 and alice are listed: 10002 is a guest, and emptyfolder has no
    // Config.dat.
    makeAccount("10001", "0", "", "0");
    makeAccount("10002", "guest", EncryptStoredPassword("gpass", StoredPasswordKey()), "1");
    makeAccount("alice", "0", EncryptStoredPassword(" pw1 ", StoredPasswordKey()), "1");
    QDir().mkpath(dir.filePath("Users/emptyfolder"));
    IniFile(dir.filePath("lastlogin.dat")).writeString("lastuser", "userid", "alice");
    IniFile(dir.filePath("Users/alice/Config.dat")).writeString("Font", "Chat", "黑体,12,255,1,0,0");

    TfrmLogin dlg(&host);
    ASSERT_EQ(dlg.cbbUserID->count(), 2);
    EXPECT_EQ(dlg.cbbUserID->itemText(0), QStringLiteral("10001"));
    EXPECT_EQ(dlg.cbbUserID->itemText(1), QStringLiteral("alice"));
    EXPECT_EQ(dlg.AccountText(), QStringLiteral("alice"));
    EXPECT_EQ(dlg.PasswordText(), QStringLiteral("pw1")); // remembered password comes back trimmed
    EXPECT_TRUE(dlg.ckNotepwd->isChecked());
    EXPECT_EQ(UserFonts.Chat, QStringLiteral("黑体,12,255,1,0,0"));
    // Only the Chat font is set in alice's Config.dat, so Laba stays at the default.
    EXPECT_EQ(UserFonts.Laba, QStringLiteral("宋体,9,0,0,0,0"));

    // The guest account is not listed, but typing it by hand loads its remembered password.
    dlg.cbbUserID->setEditText("10002");
    EXPECT_EQ(dlg.PasswordText(), QStringLiteral("gpass"));
    // An account without Config.dat loads nothing; the fonts keep their values.
    dlg.cbbUserID->setEditText("99999");
    // Chat is back at the default rather than alice's 黑体, so her font did not survive switching to
    // other accounts.
    EXPECT_EQ(UserFonts.Chat, QStringLiteral("宋体,9,0,0,0,0"));
}

TEST_F(LoginFormTest, LastLoginNotListedSelectsFirstAndBadStoredPasswordIsNone)
{
    // NOT-HEX cannot be decrypted, so the account comes up with no password and an unticked box
    // even though isp is "1". It is selected because the last login, "gone", is not in the list.
    makeAccount("20001", "0", "NOT-HEX", "1");
    makeAccount("20002", "0", EncryptStoredPassword("x", StoredPasswordKey()), "0");
    IniFile(dir.filePath("lastlogin.dat")).writeString("lastuser", "userid", "gone");
    TfrmLogin dlg(&host);
    EXPECT_EQ(dlg.AccountText(), QStringLiteral("20001"));
    EXPECT_EQ(dlg.PasswordText(), QString());
    EXPECT_FALSE(dlg.ckNotepwd->isChecked());
    dlg.cbbUserID->setCurrentIndex(1); // isp 0: the stored value is ignored
    EXPECT_EQ(dlg.PasswordText(), QString());
}

TEST_F(LoginFormTest, AccountKeysFilterCharactersAndClearTheRememberedPassword)
{
    makeAccount("30001", "0", EncryptStoredPassword("pw", StoredPasswordKey()), "1");
    TfrmLogin dlg(&host);
    dlg.show();
    ASSERT_EQ(dlg.PasswordText(), QStringLiteral("pw"));
    QLineEdit *edit = dlg.cbbUserID->lineEdit();
    edit->setFocus();
    edit->end(false);
    // These refused characters, and the Chinese one below, leave the text as it was, so the
    // remembered password stays.
    QTest::keyClicks(edit, "!#");
    QKeyEvent chinese(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("中"));
    QApplication::sendEvent(edit, &chinese);
    EXPECT_EQ(dlg.AccountText(), QStringLiteral("30001")); // discarded, password untouched
    EXPECT_EQ(dlg.PasswordText(), QStringLiteral("pw"));
    QTest::keyClicks(edit, "2");
    EXPECT_EQ(dlg.AccountText(), QStringLiteral("300012"));
    // An accepted keystroke changes the account, so the remembered password is cleared and the box
    // unticked.
    EXPECT_EQ(dlg.PasswordText(), QString());
    EXPECT_FALSE(dlg.ckNotepwd->isChecked());
    // Tab still moves the focus, and a paste cannot bring in refused characters.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(dlg.AccountText(), QStringLiteral("300012"));
    EXPECT_FALSE(edit->hasFocus());
    QApplication::clipboard()->setText("中文!");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(dlg.AccountText(), QStringLiteral("300012"));
    // Backspace and return must pass the filter, or editing and confirming would break.
    for (QChar c : QStringLiteral("-._ aZ9\b\r"))
        EXPECT_TRUE(TfrmLogin::AccountCharAccepted(c));
    for (QChar c : QStringLiteral("@/\\中,"))
        EXPECT_FALSE(TfrmLogin::AccountCharAccepted(c));
}

TEST_F(LoginFormTest, LoginLocksInputsAndFinishStoresSettings)
{
    TfrmLogin dlg(&host);
    dlg.cbbUserID->setEditText("40001");
    dlg.edtPassword->setText("secret");
    dlg.ckNotepwd->setChecked(true);
    // Starts the attempt through the host and disables the inputs until it ends.
    dlg.btnLoginClick();
    EXPECT_EQ(host.starts, 1);
    EXPECT_FALSE(dlg.btnLogin->isEnabled());
    EXPECT_FALSE(dlg.edtPassword->isEnabled());

    TMaskOffSet mask;
    // FinishLogin writes one MaskOff key per TMaskOffSet entry from this global. It is reset right
    // after, so no pointer to the stack object outlives it.
    gMaskOffSet = &mask;
    dlg.FinishLogin(0);
    gMaskOffSet = nullptr;
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(SignedInAccount, QStringLiteral("40001"));
    IniFile cfg(dir.filePath("Users/40001/Config.dat"));
    // "1" because the remember box was ticked.
    EXPECT_EQ(cfg.readString("user", "isp"), QStringLiteral("1"));
    EXPECT_EQ(DecryptStoredPassword(cfg.readString("user", "path"), StoredPasswordKey()), QStringLiteral("secret"));
    EXPECT_EQ(cfg.readString("font", "roomfont"), QStringLiteral("宋体,9,0,0,0,0"));
    EXPECT_EQ(cfg.keys("MaskOff").size(), TMaskOffSet::Count);
    EXPECT_EQ(IniFile(dir.filePath("lastlogin.dat")).readString("lastuser", "userid"), QStringLiteral("40001"));
    // The password never lands in the file in clear.
    QFile raw(dir.filePath("Users/40001/Config.dat"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("secret"));
}

TEST_F(LoginFormTest, RefusedClaimReleasesAndUnlocks)
{
    host.claim = false;
    TfrmLogin dlg(&host);
    dlg.cbbUserID->setEditText("50001");
    dlg.edtPassword->setText("pw");
    dlg.btnLoginClick();
    BoxCloser closer;
    // Armed first, since FinishLogin blocks in the modal box until the timer accepts it.
    closer.arm();
    dlg.FinishLogin(0);
    EXPECT_EQ(closer.seen, QStringLiteral("提示|该用户号已经在本机上登录了！"));
    EXPECT_EQ(host.releases, 1);
    EXPECT_NE(dlg.result(), int(QDialog::Accepted));
    EXPECT_TRUE(dlg.btnLogin->isEnabled());
    // A refused claim writes no settings at all.
    EXPECT_FALSE(QFile::exists(dir.filePath("Users/50001/Config.dat")));
}

TEST_F(LoginFormTest, FailedLoginClearsPasswordAndUnlocks)
{
    TfrmLogin dlg(&host);
    dlg.cbbUserID->setEditText("60001");
    dlg.edtPassword->setText("wrong");
    dlg.btnLoginClick();
    BoxCloser closer;
    closer.arm();
    dlg.LoginFailed(QStringLiteral("密码错误"));
    EXPECT_EQ(closer.seen, QStringLiteral("登录失败|密码错误"));
    EXPECT_EQ(dlg.LoginKind(), 3);
    EXPECT_EQ(dlg.PasswordText(), QString());
    EXPECT_TRUE(dlg.cbbUserID->isEnabled());
    EXPECT_TRUE(dlg.btnLogin->isEnabled());
}

TEST_F(LoginFormTest, GarbageConfigLoadsNothingAndSignInStillStoresTheSettings)
{
    QDir().mkpath(dir.filePath("Users/70001"));
    QByteArray garbage;
    // A fixed byte pattern, so every run parses the same garbage.
    for (int i = 0; i < 2048; ++i)
        garbage.append(char((i * 131 + 7) & 0xFF));
    garbage.replace('[', 'x'); // no accidental section headers
    ASSERT_TRUE(testsupport::writeAll(dir.filePath("Users/70001/Config.dat"), garbage));
    TfrmLogin dlg(&host);
    EXPECT_EQ(dlg.AccountText(), QStringLiteral("70001"));
    EXPECT_EQ(dlg.PasswordText(), QString());
    EXPECT_EQ(UserFonts.Chat, QStringLiteral("宋体,9,0,0,0,0"));

    dlg.edtPassword->setText("pw");
    dlg.ckNotepwd->setChecked(true);
    // No btnLoginClick first, yet FinishLogin still replaces the unreadable file with proper
    // settings.
    dlg.FinishLogin(0);
    IniFile cfg(dir.filePath("Users/70001/Config.dat"));
    EXPECT_EQ(DecryptStoredPassword(cfg.readString("user", "path"), StoredPasswordKey()), QStringLiteral("pw"));
    EXPECT_EQ(cfg.readString("user", "isp"), QStringLiteral("1"));
}
