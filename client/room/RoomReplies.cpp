#include "RoomReplies.h"

#include "ChatText.h"
#include "ChatViewFrame.h"
#include "HtmlChatEdit.h"
#include "NoticeRules.h"
#include "ReplyEditForm.h"
#include "ReplyInputForm.h"
#include "RoomEmotions.h"
#include "RoomChat.h"
#include "RoomContext.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

using namespace roomrules;

TRoomReplies::TRoomReplies(TRoomContext &context, QWidget *window, TRoomChat *chat, const QString &fileName)
    : m_context(context)
    , m_window(window)
    , m_chat(chat)
    , m_frame(chat->frameChatView())
    , m_shortCut(TReply::ShortCut, fileName)
    , m_auto(TReply::Auto, fileName)
{
    m_shortCut.BuildMenu(m_frame->popShortCutReply);
    m_auto.BuildMenu(m_frame->popAutoReply);
    ExecEditor = [](TfrmReplyEdit *editor) { return editor->exec() == QDialog::Accepted; };

    // The room answers the items of both menus and the auto reply button itself.
    QObject::disconnect(m_frame->popShortCutReply, nullptr, m_frame, nullptr);
    QObject::connect(m_frame->popShortCutReply, &QMenu::triggered, m_frame,
                     [this](QAction *item) { ShortCutReplyClick(item); });
    QObject::connect(m_frame->popAutoReply, &QMenu::triggered, m_frame, [this](QAction *item) { AutoReplyClick(item); });
    QObject::disconnect(m_frame->btnAutoReply, nullptr, m_frame, nullptr);
    QObject::connect(m_frame->btnAutoReply, &QPushButton::clicked, m_frame, [this] { btnAutoReplyClick(); });
}

TfrmReplyEdit *TRoomReplies::ReplyEditForm()
{
    if (!m_editor) {
        m_editor = new TfrmReplyEdit(m_window);
        // "表情" of the input dialog opens the room's emotion picker; a pick goes into the dialog's box.
        TfrmReplyInput *input = m_editor->InputForm();
        QPointer<TfrmReplyInput> target(input);
        input->OnSelectEmotion = [this, target](const QPoint &at) {
            m_chat->Emotions().OfferPicker(
                at,
                [target](const QString &folder, const QString &file) {
                    if (target)
                        target->InsertEmotion(folder, file);
                },
                target);
        };
    }
    return m_editor;
}

void TRoomReplies::editList(TReply &list, QMenu *menu)
{
    TfrmReplyEdit *editor = ReplyEditForm();
    editor->SetReplies(&list);
    if (ExecEditor(editor))
        list.BuildMenu(menu);
}

void TRoomReplies::ShortCutReplyClick(QAction *item)
{
    if (!item || item->isSeparator())
        return;
    const int i = item->data().toInt();
    if (i < 0) {
        editList(m_shortCut, m_frame->popShortCutReply);
        return;
    }
    item->setChecked(false); // the quick replies are commands, nothing stays ticked
    m_frame->hceChat->SetHtml(DecodeEmotions(m_shortCut.GetReply(i)));
    m_chat->btnSendMsgClick();
}

void TRoomReplies::setAutoReply(bool on, const QString &text)
{
    m_frame->AutoReplyOn = on;
    if (on)
        m_frame->AutoReplyText = text;
    m_frame->btnAutoReply->setText(on ? QStringLiteral("取消回复") : QStringLiteral("自动回复"));
    m_frame->btnAutoReply->setProperty("tag", on ? 0 : 1);
}

void TRoomReplies::btnAutoReplyClick()
{
    const TMyUserData *me = m_context.Engine ? m_context.Engine->GetMyUser() : nullptr;
    if (!AutoReplyAllowed(me ? me->Rank : 0)) {
        m_chat->ShowSystemLine(VipOnlyLine());
        return;
    }
    const bool on = m_frame->btnAutoReply->property("tag").toInt() == 0;
    if (on) {
        for (QAction *a : m_frame->popAutoReply->actions())
            a->setChecked(false);
        setAutoReply(false, QString());
        return;
    }
    m_frame->PopupMenu(m_frame->popAutoReply);
}

void TRoomReplies::AutoReplyClick(QAction *item)
{
    if (!item || item->isSeparator())
        return;
    const int i = item->data().toInt();
    if (i < 0) {
        editList(m_auto, m_frame->popAutoReply);
        return;
    }
    // The item's tick has already toggled (radio items, at most one ticked).
    setAutoReply(item->isChecked(), m_auto.GetReply(i));
}

void TRoomReplies::OnReplyRequest(int account, const QString &name)
{
    if (!m_frame->AutoReplyOn || m_frame->AutoReplyText.isEmpty())
        return;
    // The engine asks only about whispers to this user; the answer is a whisper back to that sender alone,
    // so nobody else learns that a private line came in.
    const QString html = WrapChatText(m_frame->hceChat->FontStyle, m_frame->AutoReplyText);
    m_chat->SendChatHandler(account, name, true, true, html);
}
