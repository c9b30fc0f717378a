#pragma once
// The invisible-entry prompt of the hall: privileged users choose whether they enter the next room
// invisibly, and may skip the question for the rest of the run. One instance, kept by the hall.
#include <QDialog>

class QCheckBox;
class QPushButton;

class TfrmHideLogon : public QDialog
{
    Q_OBJECT
public:
    // The dialog's results: "是" is Accepted; "否" gives ResultNo.
    static constexpr int ResultNo = 7;

    explicit TfrmHideLogon(QWidget *parent = nullptr);

    QCheckBox *CheckBox1 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};
