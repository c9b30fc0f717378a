/*
 * Connects the room's chat view frame to the room. TRoomChat creates the frame and takes over its
 * send button and Enter key so the room's checks run first. It routes incoming lines to the public
 * or private view and turns clicks on chat links into engine calls or user-list actions. Nothing
 * is connected until Link, which stores the user list and gifts that the view handlers use. Text
 * to send is checked twice: CheckSend tests the editor state before the frame builds the message,
 * then PermitSend tests the built HTML before it is encoded to GBK and sent.
 */
#include "RoomChat.h"
#include "UserData.h"

#include "ChatText.h"
#include "ChatViewFrame.h"
#include "CommonServices.h"
#include "Gbk.h"
#include "HtmlChatEdit.h"
#include "HtmlChatView.h"
#include "RoomContext.h"
#include "RoomEmotions.h"
#include "RoomGifts.h"
#include "RoomReplies.h"
#include "NoticeRules.h"
#include "RoomRules.h"
#include "RoomUsers.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <chrono>

using namespace roomrules;

TRoomChat::TRoomChat(TRoomContext &context, QWidget *window, QWidget *parent)
    : m_context(context)
    , m_window(window)
{
    // A steady millisecond clock for the send timing. Alert draws attention to an inactive window.
    // Both can be replaced by assigning another function.
    Now = [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
    Alert = [](QWidget *w) { QApplication::alert(w); };
    m_frame = new TframeChatView(parent);
    // A lambda, so the frame reads the context's current filter list each time rather than a copy
    // taken now.
    m_frame->WordFilter = [this] { return m_context.FilterList(); };
    m_frame->MaskOptions = m_context.Mask;
    m_emotions = std::make_unique<TRoomEmotions>(m_context, *this);
    // The reply store keeps its data in Reply.dat under the user data directory.
    m_replies = std::make_unique<TRoomReplies>(m_context, window, this, UserDataDir() + QStringLiteral("Reply.dat"));
}

TRoomChat::~TRoomChat() = default;

void TRoomChat::Link(TRoomUsers *users, TRoomGifts *gifts)
{
    m_users = users;
    m_gifts = gifts;
    wire();
}

void TRoomChat::wire()
{
    // The room applies its rules before the frame sends.
    m_frame->OnSendChat = [this](int to, const QString &name, bool isPrivate, bool autoReply, const QString &html) {
        SendChatHandler(to, name, isPrivate, autoReply, html);
    };
    m_frame->OnChangeFont = [this](const QString &text) { ChatFontChange(text); };
    // Removes every connection from the send button to the frame, including those from an earlier
    // wire. A click then runs only btnSendMsgClick, which checks before it calls the frame's own
    // send.
    QObject::disconnect(m_frame->btnSendMsg, nullptr, m_frame, nullptr);
    QObject::connect(m_frame->btnSendMsg, &QPushButton::clicked, m_frame, [this] { btnSendMsgClick(); });
    QObject::connect(m_frame->btnSendMsg, &QPushButton::customContextMenuRequested, m_frame,
                     [this](const QPoint &pos) {
                         m_frame->popShortCutReply->popup(m_frame->btnSendMsg->mapToGlobal(pos));
                     });
    // Enter in the editor goes through the same checks as the button.
    m_frame->hceChat->OnEnterChat = [this](THtmlChatEdit *) { btnSendMsgClick(); };
    // Both views get the same handlers, so a link clicked in either one acts alike.
    for (THtmlChatView *view : {m_frame->hcvPublic, m_frame->hcvPrivate}) {
        view->OnSelect = [this](const QString &address) { ChatViewSelect(address); };
        view->OnSelectToChat = [this](int account, const QString &name) { SetChatTarget(account, name); };
        view->OnFindinUserList = [this](int account, const QString &) { m_users->ShowUser(account); };
        view->OnSelectToGift = [this](int account, const QString &name) { m_gifts->AddRecipient(account, name); };
    }
}

void TRoomChat::InitOnFirstShow()
{
    m_frame->hcvPublic->Init();
    if (m_context.Fonts)
        m_frame->LoadChatFont(m_context.Fonts->Chat);
}

void TRoomChat::ShowChatLine(const QString &html, bool isPublic, int kind)
{
    // RouteChatLine picks the view from publicity and kind, asking the context whether that kind's
    // index is masked; a masked line is dropped.
    const TLineRoute route = RouteChatLine(isPublic, kind, [this](int index) { return m_context.Masked(index); });
    if (route.target == TLineTarget::Drop)
        return;
    // Words are filtered only when the route asks for it, and every line ends with ChatLineEnd
    // before it is added.
    const QString line = (route.filterWords ? FilterWords(html, m_context.FilterList()) : html)
                         + QLatin1String(ChatLineEnd);
    if (route.target == TLineTarget::Public) {
        m_frame->hcvPublic->AddLine(line);
    } else {
        m_frame->hcvPrivate->AddLine(line);
        // Only private lines call for attention, and only while the room window is not active.
        if (!m_window->isActiveWindow() && Alert)
            Alert(m_window);
    }
    DebugLine(line);
}

void TRoomChat::ShowSystemLine(const QString &html)
{
    // System lines take the private route with kind 0.
    ShowChatLine(FormatSystemLine(html), false, 0);
}

void TRoomChat::btnSendMsgClick()
{
    IClientEngine *engine = m_context.Engine;
    const TMyUserData *me = engine ? engine->GetMyUser() : nullptr;
    TSendCheck check;
    // A lost connection and a missing engine both count as being outside the room.
    check.inRoom = !m_connectionLost && engine;
    check.chatBanned = me && me->ChatBanned != 0;
    check.roomLevel = me ? me->RoomLevel : 0;
    check.now = Now();
    check.enteredTick = m_enterTick;
    check.lastSendTick = m_lastSendTick;
    check.textLength = m_frame->hceChat->TextLength();
    check.maxLength = m_frame->hceChat->MaxLength;
    const TSendRefusal refusal = CheckSend(check);
    switch (refusal) {
    case TSendRefusal::None:
        // Only an accepted send updates the last send time, and it does so before the frame sends.
        m_lastSendTick = check.now;
        m_frame->btnSendMsgClick();
        break;
    // A too-long text gets a modal error box; every other refusal is shown as a system message in
    // the frame.
    case TSendRefusal::TooLong: {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), SendRefusalText(refusal), QMessageBox::Ok,
                        m_window);
        box.exec();
        break;
    }
    default:
        m_frame->ShowSystemMessage(SendRefusalText(refusal));
        break;
    }
}

bool TRoomChat::SendChatHandler(int AUserIDTo, const QString &ANickNameTo, bool AIsStealthily, bool AIsAutoReply,
                                const QString &AHtml)
{
    IClientEngine *engine = m_context.Engine;
    if (!engine)
        return false;
    const TRoomData *room = engine->GetRoomData();
    // The room data and own user are used without a null check, so this relies on the engine
    // having both whenever it exists.
    const TSendPermit permit = PermitSend(AHtml, AIsStealthily, room->PubChatEnabled != 0, room->PriChatEnabled != 0,
                                          engine->GetMyUser()->RoomLevel);
    switch (permit) {
    case TSendPermit::Send: {
        // Name and HTML are encoded to GBK into local arrays, which stay alive until SendChat
        // returns.
        const QByteArray name = gbk::encode(ANickNameTo);
        const QByteArray html = gbk::encode(AHtml);
        engine->SendChat(AUserIDTo, name.constData(), AIsStealthily ? 1 : 0, AIsAutoReply ? 1 : 0, html.constData());
        return true;
    }
    // Nothing refuses silently, with no line in the chat.
    case TSendPermit::Nothing:
        break;
    default:
        ShowSystemLine(SendPermitText(permit));
        break;
    }
    return false;
}

void TRoomChat::ChatFontChange(const QString &fontText)
{
    // Without font settings, or when the text is unchanged, nothing is stored or written.
    if (!m_context.Fonts || fontText == m_context.Fonts->Chat)
        return;
    m_context.Fonts->Chat = fontText;
    m_context.Settings.WriteChatFont(fontText);
}

void TRoomChat::ChatViewSelect(const QString &address)
{
    IClientEngine *engine = m_context.Engine;
    // ChatLinkAction turns the clicked address into an action, using the user's own account to
    // tell links about himself apart.
    const TChatLinkAction a = ChatLinkAction(address, m_context.Account);
    switch (a.kind) {
    case TChatLinkAction::LocateUser:
        m_users->LocateUser(a.account);
        break;
    case TChatLinkAction::AnswerRequest:
        if (engine)
            engine->AnswerRequest(a.account, a.agree);
        break;
    case TChatLinkAction::RequestPriVideo:
        if (engine)
            engine->RequestPriVideo(a.account);
        break;
    case TChatLinkAction::RelayEnterRoom:
        // The relay is made only for a user the engine still finds in the room; otherwise the
        // click does nothing.
        if (const TRoomUserData *u = engine ? engine->FindRoomUser(a.account) : nullptr) {
            if (RelayAsNotice)
                RelayAsNotice(EnterRoomRelayText(u->UserNameText(), a.account,
                                                 UserTitle(quint8(u->RoomLevel & 0xFF), u->Rank, u->Star)));
        }
        break;
    case TChatLinkAction::RelayText:
        if (RelayAsNotice)
            RelayAsNotice(EscapeHtml(a.relayText));
        break;
    case TChatLinkAction::None:
        break;
    }
    // The answered request loses its links; the arrow that pointed at a private microphone goes.
    if (!a.textElement.isEmpty())
        m_frame->hcvPrivate->ElementToText(a.textElement);
    if (!a.emptyElement.isEmpty())
        m_frame->hcvPrivate->EmptyElement(a.emptyElement);
}

void TRoomChat::SetChatTarget(int account, const QString &name)
{
    // The user's own account is ignored, so nobody can make himself the chat target.
    if (account != m_context.Account)
        m_frame->SetChatTarget(account, name);
}

void TRoomChat::GetChatTarget(int &account, QString &name) const
{
    m_frame->GetChatTarget(account, name);
}

void TRoomChat::FocusEditor()
{
    m_frame->hceChat->setFocus();
}

void TRoomChat::UserLeft(int account)
{
    m_frame->RemoveChatTarget(account);
}

void TRoomChat::UserRenamed(int account, const QString &name)
{
    m_frame->RenameChatTarget(account, name);
}

void TRoomChat::OnChatLine(const char *html, uint8_t isPublic, int16_t kind)
{
    // A null text shows as an empty line. Any non-zero isPublic counts as public.
    ShowChatLine(html ? gbk::decode(QByteArray(html)) : QString(), isPublic != 0, kind);
}

void TRoomChat::OnReplyRequest(int account, const QString &name)
{
    m_replies->OnReplyRequest(account, name);
}

void TRoomChat::OnColorWord(const char *senderName, const char *receiverName, const char *chatText, int32_t sender,
                            int32_t receiver, int16_t senderLevel, int16_t senderRank, int16_t receiverLevel,
                            int16_t receiverRank, int32_t senderSeal, int32_t receiverSeal)
{
    // Coloured words are handled entirely by the emotions part, with the raw engine values.
    m_emotions->OnColorWord(senderName, receiverName, chatText, sender, receiver, senderLevel, senderRank,
                            receiverLevel, receiverRank, senderSeal, receiverSeal);
}
