/*
 * The temporary notice dialog on TNoticeDialog: the base gets the title, the font key, the
 * 800-byte limit and its flags. This class adds the title label, the font and emotion buttons, and
 * a send button wired to the base's Send, which ends in fire.
 */
#include "RoomNoticeForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmRoomNotice::TfrmRoomNotice(TUserFont *fonts, const TUserSettings &settings, QWidget *parent)
    : TNoticeDialog({QStringLiteral("临时公告"), QStringLiteral("RoomNotice"), 800, true, false, false, true}, fonts,
                    settings, parent)
{
    setObjectName(QStringLiteral("frmRoomNotice"));
    lblTitle = new QLabel(QStringLiteral("发送临时公告："), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    topArea()->addWidget(lblTitle);
    addFontAndEmotionButtons();
    btnOK = new QPushButton(QStringLiteral("发送公告"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    buttonRow()->addStretch(1);
    buttonRow()->addWidget(btnOK);
    connect(btnOK, &QPushButton::clicked, this, &TNoticeDialog::Send);
    resize(460, 230);
}

void TfrmRoomNotice::fire(const QString &chatText)
{
    // With no handler set, the notice is dropped.
    if (OnSendNotice)
        OnSendNotice(chatText);
}
