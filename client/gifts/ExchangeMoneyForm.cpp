/*
 * CheckExchange turns the typed text and the available points into a verdict. The dialog's OK
 * button runs it against the points stored by OpenExchange. It then either shows the verdict's
 * caption and message in a box, with an error or information icon, or hands the accepted points to
 * OnExchange and accepts.
 */
#include "ExchangeMoneyForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

TExchangeCheck CheckExchange(const QString &text, qint32 availablePoints)
{
    bool ok = false;
    // Text that does not parse as a 32-bit integer counts as 0. Ten nines exceed the range, so
    // they become 0 and end in the below-minimum notice.
    qint32 value = text.trimmed().toInt(&ok);
    if (!ok)
        value = 0;
    TExchangeCheck c;
    if (value < 0) {
        c.Message = QStringLiteral("兑换的礼品价值不能小于0！");
        c.Caption = QStringLiteral("兑换错误");
        c.ErrorIcon = true;
    } else if (value > availablePoints) {
        c.Message = QStringLiteral("兑换的积分不能超过现有礼品积分！");
        c.Caption = QStringLiteral("兑换错误");
        c.ErrorIcon = true;
    } else if (value >= LeastExchangePoints) {
        c.Accepted = true;
        c.Points = value;
    } else {
        c.Message = QStringLiteral("积分大于1000才能兑换！");
        c.Caption = QStringLiteral("注意");
    }
    return c;
}

TfrmExchangeMoney::TfrmExchangeMoney(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmExchangeMoney"));
    setWindowTitle(QStringLiteral("积分兑换"));
    // The window deletes itself once closed, so the owner must not reuse a pointer to it after
    // OpenExchange returns.
    setAttribute(Qt::WA_DeleteOnClose);

    edtGiftExchange = new QLineEdit(this);
    edtGiftExchange->setObjectName(QStringLiteral("edtGiftExchange"));
    edtGiftExchange->setMaxLength(10);
    auto *rate = new QLabel(QStringLiteral("兑换率为80%"), this);
    auto *note = new QLabel(QStringLiteral("注意：积分大于1000才能兑换。"), this);
    note->setObjectName(QStringLiteral("lbNote"));
    note->setStyleSheet(QStringLiteral("color:red;font-weight:bold;"));
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("积分："), this));
    line->addWidget(edtGiftExchange, 1);
    line->addWidget(rate);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 14);
    root->setSpacing(10);
    root->addLayout(line);
    root->addWidget(note);
    root->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TfrmExchangeMoney::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TfrmExchangeMoney::OpenExchange(qint32 giftPoints)
{
    // The points are stored before the modal loop so btnOKClick compares against this call's
    // balance.
    m_points = giftPoints;
    edtGiftExchange->clear();
    return exec();
}

void TfrmExchangeMoney::btnOKClick()
{
    const TExchangeCheck c = CheckExchange(edtGiftExchange->text(), m_points);
    if (!c.Accepted) {
        QMessageBox box(c.ErrorIcon ? QMessageBox::Critical : QMessageBox::Information, c.Caption, c.Message,
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    // The callback is optional; the dialog is accepted whether or not one is set.
    if (OnExchange)
        OnExchange(c.Points);
    accept();
}
