/*
 * Runs the emotion button and the colour word menu of one room's chat frame. The constructor takes
 * the picker from the context and uses the resource module's colour word catalogue, or one of its
 * own. It loads the catalogue and wires the frame's menu and button. A press records the mouse
 * point, and the click opens the shared picker there with this room as its owner; the destructor
 * unhooks the picker only while this room still owns it. Colour words leave as a numeric code
 * through the chat's send handler and arrive as a number looked up in the local catalogue.
 */
#include "RoomEmotions.h"

#include "ChatText.h"
#include "ChatViewFrame.h"
#include "ColorWords.h"
#include "CommonServices.h"
#include "EmotionForm.h"
#include "Gbk.h"
#include "HtmlChatEdit.h"
#include "HtmlChatView.h"
#include "ResModule.h"
#include "RoomChat.h"
#include "RoomContext.h"

#include <QCursor>
#include <QMenu>
#include <QToolButton>
#include <QWindow>

namespace roomemotions {

bool MemberEmotionRefused(const QString &type, int roomLevel, int rank)
{
    // Both limits are joined by "or": room level 2 with rank 100 is refused, and room level 2 with
    // rank 101 is allowed. A type IsMemberEmotion rejects is never refused.
    return IsMemberEmotion(type) && (roomLevel <= 1 || rank <= 100);
}

} // namespace roomemotions

using namespace roomemotions;

namespace {

QString programDir(const TRoomContext &context)
{
    // Without a resource module the process-wide folder is used, so a context built without one
    // still finds the folders.
    return context.Res ? context.Res->programDir() : ProgramDir();
}

} // namespace

TRoomEmotions::TRoomEmotions(TRoomContext &context, TRoomChat &chat) : m_context(context), m_chat(chat)
{
    Picker = m_context.EmotionPicker;
    m_words = m_context.Res ? m_context.Res->colorWordManager() : nullptr;
    // Only m_ownWords is deleted in the destructor; the module's catalogue is left alone.
    if (!m_words)
        m_words = m_ownWords = new TColorWordManager;
    LoadWords(*m_words, programDir(m_context) + QStringLiteral("ColorWord/"));

    TframeChatView *frame = m_chat.frameChatView();
    BuildColorWordMenu(*m_words, frame->popColorWord);
    // The triggered action's data is taken as the item index, counted from 0.
    QObject::connect(frame->popColorWord, &QMenu::triggered, frame,
                     [this](QAction *item) { ColorWordClick(item->data().toInt()); });
    // The press stores the point before the click opens the picker, so the picker appears where
    // the button went down.
    QObject::connect(frame->btnSelectEmotion, &QToolButton::pressed, frame,
                     [this] { btnSelectEmotionPress(QCursor::pos()); });
    QObject::connect(frame->btnSelectEmotion, &QToolButton::clicked, frame, [this] { btnSelectEmotionClick(); });
}

TRoomEmotions::~TRoomEmotions()
{
    // The picker outlives the room: it must not call into a room that is gone.
    if (TfrmEmotion *picker = m_opened.data(); picker && picker->Owner == this) {
        picker->OnPick = nullptr;
        picker->Owner = nullptr;
        picker->Close();
    }
    delete m_ownWords;
}

void TRoomEmotions::btnSelectEmotionPress(const QPoint &globalPos)
{
    m_pressPos = globalPos;
}

void TRoomEmotions::btnSelectEmotionClick()
{
    TfrmEmotion *picker = Picker ? Picker() : nullptr;
    // An empty Picker, or one that returns null, leaves the click without effect.
    if (!picker)
        return;
    picker->Owner = this;
    m_opened = picker;
    // OnPick is replaced on every opening, so picks go to the room that opened the picker last.
    picker->OnPick = [this](const QString &file, const QString &type) { EmotionPicked(file, type); };
    picker->ShowAt(m_pressPos);
}

void TRoomEmotions::OfferPicker(const QPoint &at,
                                const std::function<void(const QString &folder, const QString &file)> &insert,
                                QWidget *over)
{
    TfrmEmotion *picker = Picker ? Picker() : nullptr;
    if (!picker || !insert)
        return;
    picker->Owner = this;
    m_opened = picker;
    const QString folder = programDir(m_context) + QStringLiteral("emotions/");
    // The folder is captured at opening, and the type is ignored: every emotion is accepted here.
    picker->OnPick = [insert, folder](const QString &file, const QString &) { insert(folder, file); };
    // A modal dialog blocks every window but its own and those it carries: the picker goes with it.
    picker->winId();
    if (QWindow *pickerWindow = picker->windowHandle())
        pickerWindow->setTransientParent(over && over->window()->windowHandle() ? over->window()->windowHandle() : nullptr);
    picker->ShowAt(at);
}

void TRoomEmotions::EmotionPicked(const QString &fileName, const QString &type)
{
    IClientEngine *engine = m_context.Engine;
    const TMyUserData *me = engine ? engine->GetMyUser() : nullptr;
    TframeChatView *frame = m_chat.frameChatView();
    // Without an engine or own user, level and rank count as 0, so a member face is refused.
    if (MemberEmotionRefused(type, me ? me->RoomLevel : 0, me ? me->Rank : 0)) {
        frame->ShowSystemMessage(QString::fromUtf8(MemberEmotionRefusal));
        return;
    }
    frame->hceChat->InsertImage(programDir(m_context) + QStringLiteral("emotions/"), fileName);
}

void TRoomEmotions::ColorWordClick(int index)
{
    IClientEngine *engine = m_context.Engine;
    const TRoomData *room = engine ? engine->GetRoomData() : nullptr;
    // Missing room data is treated like a room that blocks colour words.
    if (!room || !room->AllowColorWord) {
        m_chat.ShowSystemLine(QString::fromUtf8(ColorWordsBlocked));
        return;
    }
    // Only the number travels; the room echoes nothing back, so the sender's own view shows the decoration
    // as it shows any line he sent.
    TframeChatView *frame = m_chat.frameChatView();
    const int to = frame->ChatTargetID;
    const QString toName = frame->ChatTargetName;
    // Menu item 0 sends code 1. If the send handler refuses, for example after a lost connection
    // or because of a room switch, nothing is echoed.
    if (!m_chat.SendChatHandler(to, toName, false, false, chatcodes::ColorWordMessage(index + 1)))
        return;
    if (const TColorWord *word = FindColorWord(*m_words, index + 1))
        frame->hcvPrivate->AddLine(FormatOwnEcho(to, toName, false) + word->html.left(3000) + QLatin1String(ChatLineEnd));
}

void TRoomEmotions::OnColorWord(const char *senderName, const char *receiverName, const char *chatText, int32_t sender,
                                int32_t receiver, int16_t senderLevel, int16_t senderRank, int16_t receiverLevel,
                                int16_t receiverRank, int32_t senderSeal, int32_t receiverSeal)
{
    // Only the number comes from the sender; the decoration is this client's own copy.
    const TColorWord *word = FindColorWord(*m_words, ColorWordIndex(gbk::decode(QByteArray(chatText ? chatText : ""))));
    // An unknown number, or a null text decoded as empty, shows nothing.
    if (!word)
        return;
    // The engine's seal number 0 means "no seal" (as in its user records); the line's seal tag wants -1 then.
    auto seal = [](int32_t number) { return number > 0 ? number : -1; };
    const TColorWordParty from{sender, gbk::decode(QByteArray(senderName ? senderName : "")), seal(senderSeal),
                               senderLevel, senderRank};
    const TColorWordParty to{receiver, gbk::decode(QByteArray(receiverName ? receiverName : "")), seal(receiverSeal),
                             receiverLevel, receiverRank};
    // The line goes through the chat-line routine as public with kind 1, so the word filter and
    // the blocking switches apply to it.
    m_chat.ShowChatLine(FormatColorWordLine(from, to, word->html.left(3000), programDir(m_context)), true, 1);
}
