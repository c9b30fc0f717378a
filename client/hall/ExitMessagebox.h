#pragma once
// The exit box the signed-in hall shows when it is closed: exit, or change the account (a new instance of
// the program starts and this one ends).
#include <QDialog>

class QPushButton;

class TfrmExitMsg : public QDialog
{
    Q_OBJECT
public:
    // The dialog's results.
    static constexpr int ResultExit = 1;          // btnExit
    static constexpr int ResultChangeAccount = 6; // btnChangeAccount

    explicit TfrmExitMsg(QWidget *parent = nullptr);

    QPushButton *btnChangeAccount = nullptr;
    QPushButton *btnExit = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};
