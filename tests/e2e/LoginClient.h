#pragma once
// One hall and its login dialog, as start-up creates them, for the sign-in tests: type an account and a
// password and press "登录", then watch the dialog. Whether the dialog makes its web banner stays each test
// file's choice (TfrmLogin::WebBannerEnabled).
#include "HallForm.h"
#include "LoginForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace e2e {

struct LoginClient
{
    TfrmHall hall;
    TfrmLogin login{&hall};
    LoginClient() { frmLogin = &login; }
    ~LoginClient()
    {
        if (frmLogin == &login)
            frmLogin = nullptr;
    }
    LoginClient(const LoginClient &) = delete;
    LoginClient &operator=(const LoginClient &) = delete;

    void signIn(const QString &account, const QString &password)
    {
        login.cbbUserID->setEditText(account);
        login.edtPassword->setText(password);
        login.btnLogin->click();
    }
    bool unlocked() const { return login.btnLogin->isEnabled(); }
};

} // namespace e2e
