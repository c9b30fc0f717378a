/*
 * Builds the horn dialog on top of TNoticeDialog: two horn kinds and a price label go above the
 * input box, and the shared "字体" and "表情" buttons plus a send button go in the row below. Choosing
 * a kind only rewrites the label. The send button runs TNoticeDialog::Send, which checks the byte
 * limit and, for a non-empty text, calls fire here, which passes the text and the world kind's
 * check state to OnSendHorn.
 */
#include "LabaForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The setup fields, in order: caption "小喇叭", font key "Laba", a 200 byte limit, the too-long box
// as a warning, size fixed at 10, the font bar hidden until "字体", and Enter sends.
TfrmLaba::TfrmLaba(TUserFont *fonts, const TUserSettings &settings, QWidget *parent)
    : TNoticeDialog({QStringLiteral("小喇叭"), QStringLiteral("Laba"), 200, false, true, false, true}, fonts, settings,
                    parent)
{
    setObjectName(QStringLiteral("frmLaba"));
    CheckBoxLaba = new QRadioButton(QStringLiteral("小喇叭"), this);
    CheckBoxLaba->setObjectName(QStringLiteral("CheckBoxLaba"));
    CheckBoxLaba->setChecked(true);
    CheckBoxWorldLaba = new QRadioButton(QStringLiteral("世界喇叭"), this);
    CheckBoxWorldLaba->setObjectName(QStringLiteral("CheckBoxWorldLaba"));
    CheckBoxWorldLaba->hide();
    lblaba = new QLabel(this);
    lblaba->setObjectName(QStringLiteral("lblaba"));
    lblaba->setStyleSheet(QStringLiteral("color: #C0392B;"));
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(CheckBoxLaba);
    kinds->addWidget(CheckBoxWorldLaba);
    kinds->addSpacing(12);
    kinds->addWidget(lblaba);
    kinds->addStretch(1);
    topArea()->addLayout(kinds);

    addFontAndEmotionButtons();
    btnOK = new QPushButton(QStringLiteral("发送喇叭"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    buttonRow()->addStretch(1);
    buttonRow()->addWidget(btnOK);

    connect(CheckBoxLaba, &QRadioButton::clicked, this, &TfrmLaba::CheckBoxLabaClick);
    connect(CheckBoxWorldLaba, &QRadioButton::clicked, this, &TfrmLaba::CheckBoxWorldLabaClick);
    connect(btnOK, &QPushButton::clicked, this, &TNoticeDialog::Send);
    // Makes the label match the kind checked at start, the small horn.
    CheckBoxLabaClick();
    resize(460, 230);
}

void TfrmLaba::CheckBoxLabaClick()
{
    lblaba->setText(QStringLiteral("发送小喇叭，每条将扣除2000金币"));
}

void TfrmLaba::CheckBoxWorldLabaClick()
{
    lblaba->setText(QStringLiteral("发送世界喇叭，每条将扣除30000金币"));
}

void TfrmLaba::fire(const QString &chatText)
{
    // With OnSendHorn unset, the text is lost, because Send has already emptied the box while
    // reading it.
    if (OnSendHorn)
        OnSendHorn(chatText, CheckBoxWorldLaba->isChecked());
}
