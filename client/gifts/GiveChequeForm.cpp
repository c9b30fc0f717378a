/*
 * A dialog for one cheque. ShowCheque stores the recipient, gift and nickname and resets the
 * boxes. The confirm button runs the cheque rules on the typed amount and confirmation. Only when
 * both pass does it call OnGiveCheque with the stored values and close; otherwise it shows a red
 * hint and focuses the box at fault.
 */
#include "GiveChequeForm.h"

#include "GiftRules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmGiveCheque::TfrmGiveCheque(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmGiveCheque"));
    setWindowTitle(QStringLiteral("支票"));
    edtGiveValue = new QLineEdit(this);
    edtGiveValue->setObjectName(QStringLiteral("edtGiveValue"));
    // Only digits and spaces can be typed into the amount, which is counted in units of ten
    // thousand, as the "万" label beside the box shows.
    giftrules::AcceptDigitsOnly(edtGiveValue);
    lbUser = new QLabel(this);
    lbUser->setObjectName(QStringLiteral("lbUser"));
    lbUser->setStyleSheet(QStringLiteral("color: #E00000;"));
    edtUserID = new QLineEdit(this);
    edtUserID->setObjectName(QStringLiteral("edtUserID"));
    lbHint = new QLabel(this);
    lbHint->setObjectName(QStringLiteral("lbHint"));
    lbHint->setStyleSheet(QStringLiteral("color: #E00000;"));
    btnOK = new QPushButton(QStringLiteral("确认"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TfrmGiveCheque::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("请输入支票金额：（50-5000万）"), this), 0, 0, 1, 3);
    grid->addWidget(edtGiveValue, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("万"), this), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("接收支票用户："), this), 2, 0);
    grid->addWidget(lbUser, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("请输入用户ID确认："), this), 3, 0, 1, 3);
    grid->addWidget(edtUserID, 4, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addWidget(lbHint);
    root->addLayout(buttons);
    setMinimumWidth(280);
}

void TfrmGiveCheque::ShowCheque(int userId, int giftId, const QString &nickName)
{
    m_user = userId;
    m_gift = giftId;
    m_nick = nickName;
    // Each call overwrites the previous recipient, so a reopened dialog keeps no old confirmation
    // or hint. Example: user 123 named A shows "(123)A".
    lbUser->setText(QStringLiteral("(%1)%2").arg(userId).arg(nickName));
    edtGiveValue->setText(QStringLiteral("50"));
    edtUserID->clear();
    lbHint->clear();
    // The dialog is centred on the parent's top-level window only when there is a parent.
    // adjustSize runs first so that rect() has the final size.
    if (parentWidget()) {
        adjustSize();
        move(parentWidget()->window()->geometry().center() - rect().center());
    }
    show();
    raise();
}

void TfrmGiveCheque::btnOKClick()
{
    qint32 amount = 0;
    const giftrules::ChequeCheck check = giftrules::CheckCheque(edtGiveValue->text(), edtUserID->text(), m_user, &amount);
    // The hint is set on every click. On Accept it is empty, which clears an earlier warning.
    lbHint->setText(giftrules::ChequeHint(check));
    if (check == giftrules::ChequeCheck::BadAmount) {
        edtGiveValue->setFocus();
        return;
    }
    if (check == giftrules::ChequeCheck::BadConfirmation) {
        edtUserID->setFocus();
        return;
    }
    // With no handler set, the dialog still closes as accepted and sends nothing.
    if (OnGiveCheque)
        OnGiveCheque(m_user, m_gift, m_nick, amount);
    accept();
}
