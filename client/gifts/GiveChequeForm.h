#pragma once
// "支票": a cheque of 50 to 5000 (ten thousand coins each) to one user, confirmed by typing his number.
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmGiveCheque : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGiveCheque(QWidget *parent = nullptr);

    // Stores the values; "(%d)%s" in lbUser; amount "50"; confirmation and hint cleared; shown.
    void ShowCheque(int userId, int giftId, const QString &nickName);
    // Called with (recipient, gift, nickname, amount) when the checks pass.
    std::function<void(int userId, int giftId, const QString &nickName, int amount)> OnGiveCheque;

    void btnOKClick();

    QLineEdit *edtGiveValue = nullptr;
    QLabel *lbUser = nullptr;
    QLineEdit *edtUserID = nullptr;
    QLabel *lbHint = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    int m_user = 0;
    int m_gift = 0;
    QString m_nick;
};
