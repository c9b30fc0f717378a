#pragma once
// The points exchange: turns gift points into coins. The room opens it with the user's current points and
// sets the callback that hands the accepted number of points to its engine. A closed window frees itself.
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The checks of the exchange window, in their order.
struct TExchangeCheck
{
    bool Accepted = false;
    qint32 Points = 0;   // the number of points to exchange when accepted
    QString Message;     // the refusal's text
    QString Caption;     // the refusal's caption
    bool ErrorIcon = false; // error icon, otherwise information
};
TExchangeCheck CheckExchange(const QString &text, qint32 availablePoints);
constexpr qint32 LeastExchangePoints = 1000;

class TfrmExchangeMoney : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmExchangeMoney(QWidget *parent = nullptr);

    // Stores the points, clears the box and shows the window modally; the dialog's result.
    int OpenExchange(qint32 giftPoints);
    // Called with the number of points when the exchange is accepted.
    std::function<void(qint32 points)> OnExchange;

    void btnOKClick();

    QLineEdit *edtGiftExchange = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    qint32 GiftPoints() const { return m_points; }

private:
    qint32 m_points = 0;
};
