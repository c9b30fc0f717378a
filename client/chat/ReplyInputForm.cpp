/*
 * A one-text input dialog: a chat editor capped at MaxLength, an emotion button handed to the room
 * through OnSelectEmotion, and OK/Cancel. SetReplyText stores a decoded copy as pending and shows
 * the raw text at once. Each show starts a 100 ms timer that focuses the editor and loads the
 * pending HTML. Execute runs the dialog modally and, on OK, passes the editor's text through
 * ResultText's length check.
 */
#include "ReplyInputForm.h"

#include "ChatText.h"
#include "HtmlChatEdit.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TfrmReplyInput::TfrmReplyInput(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReplyInput"));
    setWindowTitle(QStringLiteral("输入"));
    lblHint = new QLabel(QStringLiteral("您最多可以输入 200 字符。"), this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    hceInput = new THtmlChatEdit(this);
    hceInput->setObjectName(QStringLiteral("hceInput"));
    // The editor's own limit is the same 200 as the hint label and ResultText's check.
    hceInput->MaxLength = MaxLength;
    hceInput->LoadEditorPage();
    hceInput->setMinimumSize(360, 90);
    btnEmotion = new QPushButton(QStringLiteral("表情"), this);
    btnEmotion->setObjectName(QStringLiteral("btnEmotion"));
    btnConfirm = new QPushButton(QStringLiteral("确定"), this);
    btnConfirm->setObjectName(QStringLiteral("btnConfirm"));
    btnConfirm->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The timer repeats, but Timer1Timer stops it first, so it fires once per show.
    Timer1->setInterval(100);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnEmotion);
    buttons->addStretch(1);
    buttons->addWidget(btnConfirm);
    buttons->addWidget(btnCancel);
    auto *column = new QVBoxLayout(this);
    column->addWidget(lblHint);
    column->addWidget(hceInput, 1);
    column->addLayout(buttons);

    connect(Timer1, &QTimer::timeout, this, &TfrmReplyInput::Timer1Timer);
    connect(btnConfirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The position is taken on press, before the click on release, so the picker opens where the
    // mouse went down even if it moved afterwards.
    connect(btnEmotion, &QPushButton::pressed, this, [this] { m_emotionAt = QCursor::pos(); });
    connect(btnEmotion, &QPushButton::clicked, this, [this] {
        if (OnSelectEmotion)
            OnSelectEmotion(m_emotionAt);
    });
    // Enter in the editor clicks OK, so it takes the same accept path as the button.
    hceInput->OnEnterChat = [this](THtmlChatEdit *) { btnConfirm->click(); };
}

void TfrmReplyInput::SetReplyText(const QString &text)
{
    // The decoded copy is applied only when the dialog shows; until then the editor holds the text
    // as given.
    m_pending = DecodeEmotions(text);
    hceInput->SetHtml(text);
}

void TfrmReplyInput::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Every show restarts the timer, so the pending HTML is reloaded each time the dialog opens.
    Timer1->start();
}

void TfrmReplyInput::Timer1Timer()
{
    Timer1->stop();
    hceInput->FocusEditor();
    hceInput->SetHtml(m_pending);
}

void TfrmReplyInput::InsertEmotion(const QString &folder, const QString &file)
{
    hceInput->InsertImage(folder, file);
}

QString TfrmReplyInput::ResultText()
{
    // An overlong text is warned about and returned empty, which the caller treats the same as
    // cancel.
    if (hceInput->TextLength() > MaxLength) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("提示"), QString::fromUtf8(ReplyTooLongText),
                        QMessageBox::Ok, this);
        box.exec();
        return QString();
    }
    return hceInput->ReadChatText();
}

void TfrmReplyInput::Execute(QString &text)
{
    // Cleared first, so every path except accepted-and-within-the-limit leaves it empty.
    text.clear();
    if (exec() != QDialog::Accepted)
        return;
    text = ResultText();
}
