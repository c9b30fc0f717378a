#pragma once
// The room window's rules without widgets: its connection life (creating, connecting, in the room,
// reconnecting, closed) as a state machine that says what to do at each event, the reconnect interval,
// where the window goes on the screen, who sees the settings button and invisible users, where a chat
// line goes, the checks before sending and the room's chat switches, and the chat links. TfrmRoom asks
// these and applies the answers.
#include <QRect>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace roomrules {

// ---- Connection life -------------------------------------------------------------------------------------

// Each server address the hall knows adds this much to the reconnect interval.
inline constexpr int ReconnectStepMs = 8000;
// The reconnect timer's interval when nobody sets it (the debug entry leaves it so).
inline constexpr int DesignedReconnectMs = 15000;
// The hint window's guard against a room that never answers.
inline constexpr int HintTimeOutMs = 15000;

// Servers x 8000 ms. With no server known the interval stays one step: a timer of interval 0 would spin
// instead of waiting (and never fire on some platforms), so a lost room would either hammer the service or
// never be retried.
int ReconnectInterval(int serverCount);

// What the window does in answer to one event; several actions may come together and are carried out in
// the order of the enumeration.
enum TRoomAction : unsigned {
    NoAction = 0,
    ClearLiveState = 1u << 0,    // private microphone frames, the three video slots, the user list
    LeaveRoom = 1u << 1,         // tell the engine the room is left (only when an engine is held)
    StopReconnect = 1u << 2,     // stop the reconnect timer
    HideHint = 1u << 3,          // hide the room-creation hint (when it is this room's)
    FailureBox = 1u << 4,        // "登录失败" with the engine's text
    EndedBox = 1u << 5,          // "提示" with the engine's text
    LostLine = 1u << 6,          // the engine's text as a system line in the private view
    RecreateEngine = 1u << 7,    // CloseInstance, CreateInstance, SetViewSink
    StartReconnect = 1u << 8,    // start the reconnect timer
    ReconnectLine = 1u << 9,     // "正在重连服务器...." in the private view
    Connect = 1u << 10,          // hint text, BeginConnect, AddServer..., EnterRoom
    ShowEntered = 1u << 11,      // the entered steps: caption, labels, rights, show, entered tick, count
    StopVideo = 1u << 12,        // close request: empty the video slots and private microphone frames
    CloseCallback = 1u << 13,    // close request: hand the gift statistics to the hall
    CloseWindow = 1u << 14,      // close the window (its close request follows)
    RefuseClose = 1u << 15,      // a close request after the first one
    ReenteredLine = 1u << 16,    // "已重新连接服务器，重新进入房间。" in the private view (after a loss)
};
using TRoomActions = unsigned;

class TRoomLifecycle
{
public:
    enum class State { Creating, Connecting, InRoom, Reconnecting, Closed };

    State CurrentState() const { return m_state; }
    // The reconnect timer runs exactly while reconnecting.
    bool ReconnectPending() const { return m_state == State::Reconnecting; }
    bool Closing() const { return m_state == State::Closed; }

    // start (room number, account, ...): the first connection.
    TRoomActions Start();
    // The engine entered the room.
    TRoomActions Entered();
    // The engine could not enter: while a reconnection is pending the next attempt follows on the timer;
    // otherwise the user is told and the window closes.
    TRoomActions LoginFailed();
    // The connection ended: kind 0 for good, 1 lost (reconnect), any other only clears the live state.
    TRoomActions ConnectionEnded(int kind);
    // A tick of the reconnect timer.
    TRoomActions ReconnectTick();
    // The window's close event. Only the first one is carried out.
    TRoomActions CloseRequest();

private:
    State m_state = State::Creating;
};

// ---- Window -----------------------------------------------------------------------------------------------

// The window's outer rectangle: centred in the work area on a screen wider than 1024 pixels, otherwise the
// whole work area.
QRect RoomPlacement(const QRect &workArea, int screenWidth, const QSize &frameSize);

// The room settings button "室主" is for vice masters, masters, service staff and site masters (49, 50,
// 235, 255; the low byte of the level).
bool ShowsOwnerSetting(int level);

// The number of the rank picture ("Dat/<number>.gif") beside a microphone holder's name: his level for the
// vice master, master, service and staff levels (49, 50, 100, 200; the low byte), else his rank when it is a
// VIP or a higher paid rank (the hundreds give 10 or 20), else his level.
int SlotRankPicture(int level, int rank);

// ---- Chat lines -------------------------------------------------------------------------------------------

enum class TLineTarget { Drop, Public, Private };
struct TLineRoute
{
    TLineTarget target = TLineTarget::Drop;
    bool filterWords = false; // the word filter applies (the kind's low byte is not 0)
    bool operator==(const TLineRoute &) const = default;
};
// Where a line of the engine goes. Blocking switches consulted: 0 public chat (kind 1), 1 private chat
// (kind 2), 2 enter and leave lines (kind 3), 3 gift lines (kind 4). A system line (kind 0) is never
// filtered and never dropped.
TLineRoute RouteChatLine(bool isPublic, int kind, const std::function<bool(int)> &masked);

// ---- Sending ----------------------------------------------------------------------------------------------

inline constexpr qint64 VisitorQuietMs = 10000; // levels 1 and below after entering
inline constexpr qint64 SendIntervalMs = 300;   // between two sends of one window

struct TSendCheck
{
    bool inRoom = true;     // false while the connection is lost (nothing can be sent)
    bool chatBanned = false;
    int roomLevel = 0;      // low byte counts
    qint64 now = 0;         // milliseconds of a monotonic clock
    qint64 enteredTick = 0; // 0: not entered
    qint64 lastSendTick = 0; // 0: nothing sent yet
    int textLength = 0;     // GBK bytes of the input
    int maxLength = 700;
};
enum class TSendRefusal { None, NotInRoom, ChatBanned, VisitorQuiet, TooFast, TooLong };
// The send checks in their order; None lets the chat frame send.
TSendRefusal CheckSend(const TSendCheck &c);
// The system line of a refusal (TooLong is a message box with this text).
QString SendRefusalText(TSendRefusal r);

enum class TSendPermit { Send, Nothing, NoPrivateChat, NoPublicChat };
// The room's chat switches: empty HTML sends nothing; the site master (255) is never held back.
TSendPermit PermitSend(const QString &html, bool isPrivate, bool pubChatEnabled, bool priChatEnabled, int roomLevel);
QString SendPermitText(TSendPermit p);

// ---- Chat links -------------------------------------------------------------------------------------------

// "scheme:rest"; the scheme in lower case. False without a colon.
bool SplitLink(const QString &address, QString &scheme, QString &rest);
// The account a "id" link points at: the number before the rest's first ':' (the whole rest without one);
// 0 when it is not a number or the link is of another scheme.
int IdLinkAccount(const QString &address);

// What a click on a link of a chat line asks of the room window:
//   "id:<account>:..."          locate the user in the list;
//   "rm:<verb>_<account>"       answer his request ("agree" 1, "refuse" 0; another verb sends nothing),
//                               and in every case the element "action_<account>" of the private view
//                               keeps only its text, so its links disappear;
//   "mic:<account>_..."         ask for his private microphone's video;
//   "mic1:<account>_<number>"   the same, then the element "need_arrow_<number>" of the private view is
//                               emptied;
//   "zb:enterroom_<account>"    relay "<name>(<account>)<title>进入房间" of that user as a temporary notice;
//   "zb:recvgift_<text>"        relay the text as a temporary notice.
// Nothing goes to the engine or the list for an account of 0 or less or the signed-in user's own.
struct TChatLinkAction
{
    enum Kind { None, LocateUser, AnswerRequest, RequestPriVideo, RelayEnterRoom, RelayText };
    Kind kind = None;
    int account = 0;
    QString relayText;    // RelayText: the text to relay
    int agree = 0;        // AnswerRequest: 1 agree, 0 refuse
    QString textElement;  // id of the private view's element to turn into plain text
    QString emptyElement; // id of the private view's element to empty
    bool operator==(const TChatLinkAction &) const = default;
};
TChatLinkAction ChatLinkAction(const QString &address, int ownAccount);

} // namespace roomrules
