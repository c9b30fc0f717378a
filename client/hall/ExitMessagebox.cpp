/*
 * Builds a fixed-size, always-on-top box with two buttons whose clicks end exec with
 * ResultChangeAccount or ResultExit. Closing it with the title bar's button gives the dialog's
 * reject result of 0, which matches neither constant. Each showing re-applies the buttons' skin,
 * sizes the box to its contents and centres it on the primary screen.
 */
#include "ExitMessagebox.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

TfrmExitMsg::TfrmExitMsg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmExitMsg"));
    setWindowTitle(QStringLiteral("系统提示"));

    btnChangeAccount = new QPushButton(QStringLiteral("切换帐号"), this);
    btnChangeAccount->setObjectName(QStringLiteral("btnChangeAccount"));
    btnChangeAccount->setProperty("skin", QStringLiteral("button_changeaccount"));
    btnExit = new QPushButton(QStringLiteral("退出系统"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnExit->setProperty("skin", QStringLiteral("button_exit"));
    // With auto-default off, neither button becomes the default that Enter presses when it has
    // focus.
    for (QPushButton *b : {btnChangeAccount, btnExit}) {
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnChangeAccount);
    buttons->addSpacing(24);
    buttons->addWidget(btnExit);
    buttons->addStretch();
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(28, 22, 28, 22);
    root->addLayout(buttons);

    connect(btnChangeAccount, &QPushButton::clicked, this, [this] { done(ResultChangeAccount); });
    connect(btnExit, &QPushButton::clicked, this, [this] { done(ResultExit); });
}

void TfrmExitMsg::showEvent(QShowEvent *event)
{
    // The buttons take their skin again on every showing (the skin may have been applied since).
    for (QPushButton *b : {btnChangeAccount, btnExit}) {
        // Unpolishing and then polishing makes the style read the button's "skin" property and any
        // style sheet again.
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
    // The size is fixed first so that the centring below uses the current rect.
    adjustSize();
    // For example, a screen centre of (960,520) and a 300x100 box, whose rect centre is (149,49),
    // give a top-left of (811,471).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
