/*
 * The system notice dialog on TNoticeDialog, with the 200-byte limit and the "SystemNotice" font
 * key. It adds a title label and a send button wired to Send. fire puts the red prefix in front of
 * the chat text before handing it on.
 */
#include "SystemNoticeForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSystemNotice::TfrmSystemNotice(TUserFont *fonts, const TUserSettings &settings, QWidget *parent)
    : TNoticeDialog({QStringLiteral("系统公告"), QStringLiteral("SystemNotice"), 200, false, false, true, false}, fonts,
                    settings, parent)
{
    setObjectName(QStringLiteral("frmSystemNotice"));
    lblTitle = new QLabel(QStringLiteral("请输入系统公告的内容："), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    topArea()->addWidget(lblTitle);
    btnSendNotice = new QPushButton(QStringLiteral("发送公告"), this);
    btnSendNotice->setObjectName(QStringLiteral("btnSendNotice"));
    buttonRow()->addStretch(1);
    buttonRow()->addWidget(btnSendNotice);
    connect(btnSendNotice, &QPushButton::clicked, this, &TNoticeDialog::Send);
    resize(460, 230);
}

void TfrmSystemNotice::fire(const QString &chatText)
{
    // The handler gets the prefix HTML followed by the chat text; with no handler set, nothing is
    // sent.
    if (OnSendNotice)
        OnSendNotice(Prefix() + chatText);
}
