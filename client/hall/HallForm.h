#pragma once
// The hall: the application's main window. It carries the sign-in exchange for the login dialog, shows the
// signed-in user, the room directory and the web hall page, and opens the room windows.
#include "LoginForm.h"

#include <QMainWindow>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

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

private:
    void FormCreate();
};

extern TfrmHall *frmHall;
