// ClearSealFrom, not ClearSealForm: the unit keeps the name the program's module list gives it,
// misspelling and all; this line lets a search for either spelling find it.
#include "ClearSealFrom.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the fixed 300 x 130 confirmation. OK accepts and Cancel rejects, so the caller reads the
// choice from the dialog's result.
TfrmClearSeal::TfrmClearSeal(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmClearSeal"));
    setWindowTitle(QStringLiteral("清除印章"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    lblHint = new QLabel(QStringLiteral("清除印章，您将付出10000金币！"), this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setAlignment(Qt::AlignCenter);
    lblHint->setStyleSheet(QStringLiteral("color: #C82020; font-size: 13px;"));
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Enter presses OK.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The stretches on both sides centre the two buttons, with a 12-pixel gap between them.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 18, 16, 14);
    column->setSpacing(16);
    // Stretch factor 1 gives the hint all the spare height of the fixed-size dialog.
    column->addWidget(lblHint, 1);
    column->addLayout(buttons);
    setFixedSize(300, 130);
}
