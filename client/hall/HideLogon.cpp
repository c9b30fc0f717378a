/*
 * Builds the hall's invisible-entry prompt in code: a text label, the "skip next time" checkbox
 * and two buttons in a vertical layout. "是" accepts the dialog and "否" ends it with ResultNo, so a
 * caller tells the answers apart by the value exec() returns. Each time it is shown, the dialog is
 * centred on the primary screen.
 */
#include "HideLogon.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmHideLogon::TfrmHideLogon(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmHideLogon"));
    setWindowTitle(QStringLiteral("提示"));
    auto *text = new QLabel(QStringLiteral("您有隐身登录到房间的权限，你是否隐身登录到房间？"), this);
    text->setObjectName(QStringLiteral("Label1"));
    CheckBox1 = new QCheckBox(QStringLiteral("下次不提示，直接隐身进入房间"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    btnOK = new QPushButton(QStringLiteral("是"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("否"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 14);
    root->setSpacing(12);
    root->addWidget(text);
    root->addWidget(CheckBox1);
    root->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // "否" finishes with ResultNo (7) instead of Rejected. Closing the window by its title-bar
    // button still gives Rejected (0), so that case stays distinct from an explicit no.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(ResultNo); });
}

void TfrmHideLogon::showEvent(QShowEvent *event)
{
    // The size is settled from the layout before centring, so rect().center() uses the final size
    // and not the size from an earlier showing.
    adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
