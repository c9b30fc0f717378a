#pragma once
// The room's chat: the chat frame (frameChatView) with its public and private views and the editor, the
// send checks and the room's chat switches before a line goes out, the routing of the engine's chat lines
// (word filter, blocking options, public or private view, taskbar alert) and the links of the views.
// Emotions and colour words live in TRoomEmotions; the quick replies and auto reply are TRoomReplies
// (RoomReplies.h).
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class TframeChatView;
class TRoomEmotions;
class TRoomGifts;
class TRoomReplies;
class TRoomUsers;
struct TRoomContext;

class TRoomChat
{
public:
    // window: the room window (the alert's target and the owner of the "错误" box).
    TRoomChat(TRoomContext &context, QWidget *window, QWidget *parent);
    ~TRoomChat();
    // The features a chat line's links and menu reach.
    void Link(TRoomUsers *users, TRoomGifts *gifts);

    TframeChatView *frameChatView() const { return m_frame; }
    TRoomEmotions &Emotions() const { return *m_emotions; }
    TRoomReplies &Replies() const { return *m_replies; }

    // Relays a text (HTML) as a temporary notice; set by the room's notices ("zb" links).
    std::function<void(const QString &html)> RelayAsNotice;

    // Milliseconds of a monotonic clock (the send limits use it); replaceable.
    std::function<qint64()> Now;
    // Draws the user's attention to the window's taskbar button; replaceable.
    std::function<void(QWidget *window)> Alert;

    // The connection's entry time, from which the send limits count; 0 before the first entry.
    qint64 EnteredTick() const { return m_enterTick; }
    void SetEnteredNow()
    {
        m_enterTick = Now();
        m_connectionLost = false;
    }
    // Until the room is entered again nothing is sent (and nothing echoed as if it had been).
    void SetConnectionLost() { m_connectionLost = true; }

    // When the window first shows: the public view's template and the user's chat font.
    void InitOnFirstShow();

    // The send button and Enter in the input box: the send checks, then the chat frame sends.
    void btnSendMsgClick();
    // The chat frame's OnSendChat: the room's chat switches, then SendChat. True when the text went out.
    bool SendChatHandler(int AUserIDTo, const QString &ANickNameTo, bool AIsStealthily, bool AIsAutoReply,
                         const QString &AHtml);
    // The chat frame's OnChangeFont: kept in the session's fonts and in the user's Config.dat.
    void ChatFontChange(const QString &fontText);
    // The chat-line routine: word filter, blocking switches, public or private view, taskbar alert.
    void ShowChatLine(const QString &html, bool isPublic, int kind);
    // A system line (FormatSystemLine of the HTML) through the chat-line routine, into the private view.
    void ShowSystemLine(const QString &html);
    // A link clicked in either chat view.
    void ChatViewSelect(const QString &address);

    // A user chosen to talk to elsewhere in the window; never oneself.
    void SetChatTarget(int account, const QString &name);
    // The user chosen to talk to (account 0 for everybody).
    void GetChatTarget(int &account, QString &name) const;
    void FocusEditor();
    void UserLeft(int account);
    void UserRenamed(int account, const QString &name);

    void OnChatLine(const char *html, uint8_t isPublic, int16_t kind);
    void OnReplyRequest(int account, const QString &name);
    void OnColorWord(const char *senderName, const char *receiverName, const char *chatText, int32_t sender,
                     int32_t receiver, int16_t senderLevel, int16_t senderRank, int16_t receiverLevel,
                     int16_t receiverRank, int32_t senderSeal, int32_t receiverSeal);

private:
    void wire();

    TRoomContext &m_context;
    QWidget *m_window = nullptr;
    TframeChatView *m_frame = nullptr;
    std::unique_ptr<TRoomEmotions> m_emotions;
    TRoomUsers *m_users = nullptr;
    TRoomGifts *m_gifts = nullptr;
    qint64 m_enterTick = 0;
    bool m_connectionLost = false;
    qint64 m_lastSendTick = 0;
    std::unique_ptr<TRoomReplies> m_replies;
};
