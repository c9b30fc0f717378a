#pragma once
// The room protocol between the room engine (libClientModule.so) and the room service of the platform.
//
// Wire: a stream of frames. A frame is a u32 little-endian length, then that many bytes: a u32 command and
// the command's fields, little-endian. Texts are GBK behind a u16 byte count and have a per-field maximum.
// A frame body is 4 bytes (the command alone) to MaxFrame bytes.
//
// Every message is a struct with one `visit` function that lists its fields in wire order; the same list
// writes and reads, so the two directions cannot drift apart. Readers are bounds-checked: a field past the
// end, a text longer than its maximum or bytes left over make the message malformed (std::nullopt), and the
// receiver closes that connection.
#include "HtmlEscape.h"
#include "LengthFrames.h"
#include "RoomProtocolFields.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace roomproto {

// ---- Messages ----------------------------------------------------------------------------------------------

struct Empty
{
    template <class V> void visit(V &) {}
    bool operator==(const Empty &) const = default;
};

struct Value
{
    int32_t value = 0;
    template <class V> void visit(V &v) { v.i32(value); }
    bool operator==(const Value &) const = default;
};

struct Account
{
    int32_t account = 0;
    template <class V> void visit(V &v) { v.i32(account); }
    bool operator==(const Account &) const = default;
};

// Two integers: (kind, account) of InviteToMic, (mode, account) of KickUser, (account, agree) of
// AnswerRequest.
struct Pair
{
    int32_t first = 0;
    int32_t second = 0;
    template <class V> void visit(V &v)
    {
        v.i32(first);
        v.i32(second);
    }
    bool operator==(const Pair &) const = default;
};

struct Text
{
    QString text;
    template <class V> void visit(V &v) { v.text(text, LineMax); }
    bool operator==(const Text &) const = default;
};

struct Html
{
    QString html;
    template <class V> void visit(V &v) { v.text(html, ChatMax); }
    bool operator==(const Html &) const = default;
};

struct EnterRoom
{
    uint32_t protocol = ProtocolVersion;
    int32_t room = 0;
    int32_t account = 0;
    QString roomPassword;
    QString digest;
    uint16_t port = 0;
    uint8_t hidden = 0;
    int32_t roomsEntered = 0;
    uint8_t camera = 0; // the client has a video capture device

    template <class V> void visit(V &v)
    {
        v.u32(protocol);
        v.i32(room);
        v.i32(account);
        v.text(roomPassword, EnterPasswordMax);
        v.text(digest, DigestMax);
        v.u16(port);
        v.u8(hidden);
        v.i32(roomsEntered);
        v.u8(camera);
    }
    bool operator==(const EnterRoom &) const = default;
};

struct SendChat
{
    int32_t target = 0;
    QString targetName;
    uint8_t isPrivate = 0;
    uint8_t autoReply = 0;
    QString html;

    template <class V> void visit(V &v)
    {
        v.i32(target);
        v.text(targetName, NameMax);
        v.u8(isPrivate);
        v.u8(autoReply);
        v.text(html, ChatMax);
    }
    bool operator==(const SendChat &) const = default;
};

struct GiveGift
{
    int32_t recipient = 0;
    int32_t gift = 0;
    int32_t count = 0;
    QString message;
    uint8_t world = 0;

    template <class V> void visit(V &v)
    {
        v.i32(recipient);
        v.i32(gift);
        v.i32(count);
        v.text(message, ChatMax);
        v.u8(world);
    }
    bool operator==(const GiveGift &) const = default;
};

struct GiveCheque
{
    int32_t recipient = 0;
    int32_t gift = 0;
    int32_t amount = 0;
    QString name;

    template <class V> void visit(V &v)
    {
        v.i32(recipient);
        v.i32(gift);
        v.i32(amount);
        v.text(name, NameMax);
    }
    bool operator==(const GiveCheque &) const = default;
};

struct ModifyMyInfo
{
    QString oldDigest;
    QString nickname;
    QString newDigest; // empty = keep the password
    int32_t face = 0;

    template <class V> void visit(V &v)
    {
        v.text(oldDigest, DigestMax);
        v.text(nickname, NameMax);
        v.text(newDigest, DigestMax);
        v.i32(face);
    }
    bool operator==(const ModifyMyInfo &) const = default;
};

struct StampSeal
{
    int32_t account = 0;
    int32_t seal = 0;
    QString name;

    template <class V> void visit(V &v)
    {
        v.i32(account);
        v.i32(seal);
        v.text(name, NameMax);
    }
    bool operator==(const StampSeal &) const = default;
};

struct ClearSeal
{
    int32_t account = 0;
    QString name;

    template <class V> void visit(V &v)
    {
        v.i32(account);
        v.text(name, NameMax);
    }
    bool operator==(const ClearSeal &) const = default;
};

struct SendHorn
{
    QString html;
    uint8_t world = 0;

    template <class V> void visit(V &v)
    {
        v.text(html, ChatMax);
        v.u8(world);
    }
    bool operator==(const SendHorn &) const = default;
};

struct SaveRoomSettings
{
    RoomInfo room;
    uint8_t roomChanged = 0;
    RoomNotices notices;
    uint8_t noticesChanged = 0;

    template <class V> void visit(V &v)
    {
        room.visit(v);
        v.u8(roomChanged);
        notices.visit(v);
        v.u8(noticesChanged);
    }
    bool operator==(const SaveRoomSettings &) const = default;
};

struct BanChat
{
    int32_t account = 0;
    int32_t kind = 0;
    int32_t milliseconds = 0;
    uint8_t ban = 0;

    template <class V> void visit(V &v)
    {
        v.i32(account);
        v.i32(kind);
        v.i32(milliseconds);
        v.u8(ban);
    }
    bool operator==(const BanChat &) const = default;
};

// Service to client.

struct RoomState
{
    RoomInfo room;
    RoomNotices notices;

    template <class V> void visit(V &v)
    {
        room.visit(v);
        notices.visit(v);
    }
    bool operator==(const RoomState &) const = default;
};

// The entering user as the room sees him, with his balances.
struct Entered
{
    UserInfo me;
    int32_t points = 0;
    int32_t coins = 0;
    int16_t priMicState = 0;

    template <class V> void visit(V &v)
    {
        me.visit(v);
        v.i32(points);
        v.i32(coins);
        v.i16(priMicState);
    }
    bool operator==(const Entered &) const = default;
};

struct UserEnter
{
    UserInfo user;
    uint8_t announce = 0; // 1: the user has just come in (0: already present when the receiver entered)

    template <class V> void visit(V &v)
    {
        user.visit(v);
        v.u8(announce);
    }
    bool operator==(const UserEnter &) const = default;
};

struct UserLeave
{
    int32_t account = 0;
    QString name;
    uint8_t announce = 0;

    template <class V> void visit(V &v)
    {
        v.i32(account);
        v.text(name, NameMax);
        v.u8(announce);
    }
    bool operator==(const UserLeave &) const = default;
};

// A chat message as sent, with both parties as the room sees them; the engine builds the line.
struct ChatMessage
{
    int32_t sender = 0;
    QString senderName;
    int16_t senderLevel = 0;
    int16_t senderRank = 0;
    int32_t senderSeal = 0;
    int32_t receiver = 0; // 0 everybody
    QString receiverName;
    int16_t receiverLevel = 0;
    int16_t receiverRank = 0;
    int32_t receiverSeal = 0;
    uint8_t isPrivate = 0;
    uint8_t autoReply = 0;
    QString html;

    template <class V> void visit(V &v)
    {
        v.i32(sender);
        v.text(senderName, NameMax);
        v.i16(senderLevel);
        v.i16(senderRank);
        v.i32(senderSeal);
        v.i32(receiver);
        v.text(receiverName, NameMax);
        v.i16(receiverLevel);
        v.i16(receiverRank);
        v.i32(receiverSeal);
        v.u8(isPrivate);
        v.u8(autoReply);
        v.text(html, ChatMax);
    }
    bool operator==(const ChatMessage &) const = default;
};

// A plain service text shown as a system line.
struct SystemText
{
    QString text;
    uint8_t isPublic = 0;

    template <class V> void visit(V &v)
    {
        v.text(text, LineMax);
        v.u8(isPublic);
    }
    bool operator==(const SystemText &) const = default;
};

// How a user's audio/video engines reach the platform's TURN relay when their direct path to the media server
// fails; sent after the media key and again before the credentials expire. Clients that do not know it leave
// it alone. `uris`: space-separated "turn:" and "turns:" URIs; `username` "<expiry>:<account>", `password`
// the relay's HMAC of it (base64).
struct MediaRelay
{
    QString username;
    QString password;
    QString uris;

    template <class V> void visit(V &v)
    {
        v.text(username, 128);
        v.text(password, 128);
        v.text(uris, 1024);
    }
    bool operator==(const MediaRelay &) const = default;
};

struct Balance
{
    int32_t coins = 0;
    int32_t points = 0;

    template <class V> void visit(V &v)
    {
        v.i32(coins);
        v.i32(points);
    }
    bool operator==(const Balance &) const = default;
};

struct UserLevel
{
    int32_t account = 0;
    int16_t level = 0;

    template <class V> void visit(V &v)
    {
        v.i32(account);
        v.i16(level);
    }
    bool operator==(const UserLevel &) const = default;
};

struct UserRename
{
    int32_t account = 0;
    QString name;
    int16_t face = 0;

    template <class V> void visit(V &v)
    {
        v.i32(account);
        v.text(name, NameMax);
        v.i16(face);
    }
    bool operator==(const UserRename &) const = default;
};

struct UserChatBan
{
    int32_t account = 0;
    uint8_t banned = 0;

    template <class V> void visit(V &v)
    {
        v.i32(account);
        v.u8(banned);
    }
    bool operator==(const UserChatBan &) const = default;
};

struct UserDetail
{
    int32_t account = 0;
    int32_t points = 0;
    int32_t coins = 0;
    uint32_t address = 0; // IPv4, network byte order

    template <class V> void visit(V &v)
    {
        v.i32(account);
        v.i32(points);
        v.i32(coins);
        v.u32(address);
    }
    bool operator==(const UserDetail &) const = default;
};

struct RoomRename
{
    int32_t room = 0;
    QString name;

    template <class V> void visit(V &v)
    {
        v.i32(room);
        v.text(name, RoomNameMax);
    }
    bool operator==(const RoomRename &) const = default;
};

// A horn message, a temporary room notice or a system notice.
struct Broadcast
{
    // WorldGift: a world prop given in some room, told to every room (html is the service's own line).
    enum Kind : uint8_t { Horn = 0, WorldHorn = 1, RoomNotice = 2, SystemNotice = 3, WorldGift = 4 };
    uint8_t kind = Horn;
    int32_t sender = 0;
    QString senderName;
    int32_t room = 0; // the sender's room
    QString html;

    template <class V> void visit(V &v)
    {
        v.u8(kind);
        v.i32(sender);
        v.text(senderName, NameMax);
        v.i32(room);
        v.text(html, ChatMax);
    }
    bool operator==(const Broadcast &) const = default;
};

struct Shake
{
    int32_t sender = 0;
    QString senderName;

    template <class V> void visit(V &v)
    {
        v.i32(sender);
        v.text(senderName, NameMax);
    }
    bool operator==(const Shake &) const = default;
};

struct Dice
{
    int32_t account = 0;
    QString name;
    int32_t points = 0;

    template <class V> void visit(V &v)
    {
        v.i32(account);
        v.text(name, NameMax);
        v.i32(points);
    }
    bool operator==(const Dice &) const = default;
};

// Microphone states: 0 none, 1 public microphone, 2 to 4 the private microphone kinds (2 open to everybody,
// 3 open to VIP users, 4 viewers need the holder's consent), 5 waiting in the public microphone order.
constexpr int16_t MicNone = 0;
constexpr int16_t MicPublic = 1;
constexpr int16_t MicPrivateAll = 2;
constexpr int16_t MicPrivateVip = 3;
constexpr int16_t MicPrivateConsent = 4;
constexpr int16_t MicQueued = 5;
constexpr int PublicMicSlots = 3;
// Slot index of a private microphone in MicTaken and MicLeft.
constexpr uint16_t PrivateMicSlot = 0x8000;

struct UserMicState
{
    int32_t account = 0;
    int16_t state = 0;

    template <class V> void visit(V &v)
    {
        v.i32(account);
        v.i16(state);
    }
    bool operator==(const UserMicState &) const = default;
};

// A user's audio and video can be received: everybody gets it for a public microphone (slot 0 to 2), the
// holder and each connected viewer for a private one (slot PrivateMicSlot). The media relay's address.
struct MicTaken
{
    int32_t account = 0;
    QString name;
    int16_t level = 0;
    int16_t rank = 0;
    int16_t kind = 0;
    uint16_t slot = 0;
    uint32_t server = 0;    // IPv4, network byte order
    uint32_t alternate = 0; // IPv4, network byte order; 0 none
    uint16_t port = 0;

    template <class V> void visit(V &v)
    {
        v.i32(account);
        v.text(name, NameMax);
        v.i16(level);
        v.i16(rank);
        v.i16(kind);
        v.u16(slot);
        v.u32(server);
        v.u32(alternate);
        v.u16(port);
    }
    bool operator==(const MicTaken &) const = default;
};

struct MicLeft
{
    int32_t account = 0;
    uint16_t slot = 0;

    template <class V> void visit(V &v)
    {
        v.i32(account);
        v.u16(slot);
    }
    bool operator==(const MicLeft &) const = default;
};

// A user, as one party of a private microphone: the holder who cut the receiver off (PriMicCut), or one
// who asks the receiver's consent to watch (PriMicRequest).
struct MicPeer
{
    int32_t account = 0;
    QString name;
    int16_t level = 0;
    int16_t rank = 0;

    template <class V> void visit(V &v)
    {
        v.i32(account);
        v.text(name, NameMax);
        v.i16(level);
        v.i16(rank);
    }
    bool operator==(const MicPeer &) const = default;
};

// A viewer connected to (change 1) or left (change 0) the receiver's private microphone.
struct PriMicViewer
{
    int32_t account = 0;
    QString name;
    int16_t rank = 0;
    int16_t level = 0;
    int16_t change = 0;

    template <class V> void visit(V &v)
    {
        v.i32(account);
        v.text(name, NameMax);
        v.i16(rank);
        v.i16(level);
        v.i16(change);
    }
    bool operator==(const PriMicViewer &) const = default;
};

// One gift transaction, told to the room where it happened (and to the parties' other rooms). spent is the
// sender's coins delta (0 or negative), earned what the receiver was credited (coins for the coin-paying
// kinds, gift points otherwise), bonus the coins the service paid the sender for a lucky gift (multiple x
// price x count). world: the gift came from the world catalogue.
struct GiftRecord
{
    int32_t sender = 0;
    QString senderName;
    int32_t receiver = 0;
    QString receiverName;
    int32_t gift = 0;
    int32_t kind = 0;
    int32_t count = 0;
    QString giftName;
    int32_t spent = 0;
    int32_t earned = 0;
    uint8_t earnedCoins = 0; // earned is coins (else gift points)
    int32_t bonusMultiple = 0;
    int32_t bonus = 0;
    uint8_t world = 0;
    QString message;

    template <class V> void visit(V &v)
    {
        v.i32(sender);
        v.text(senderName, NameMax);
        v.i32(receiver);
        v.text(receiverName, NameMax);
        v.i32(gift);
        v.i32(kind);
        v.i32(count);
        v.text(giftName, NameMax);
        v.i32(spent);
        v.i32(earned);
        v.u8(earnedCoins);
        v.i32(bonusMultiple);
        v.i32(bonus);
        v.u8(world);
        v.text(message, NameMax);
    }
    bool operator==(const GiftRecord &) const = default;
};

// A user's seal: its number (type x 1000 + picture number), 0 when cleared.
struct UserSeal
{
    int32_t account = 0;
    int32_t seal = 0;

    template <class V> void visit(V &v)
    {
        v.i32(account);
        v.i32(seal);
    }
    bool operator==(const UserSeal &) const = default;
};

// The service ends the connection: kind 0 for good (the room is not to reconnect).
struct Ended
{
    QString text;
    int32_t kind = 0;

    template <class V> void visit(V &v)
    {
        v.text(text, LineMax);
        v.i32(kind);
    }
    bool operator==(const Ended &) const = default;
};

// The answer to an entry that reached a platform node that does not serve the room: another node does, and
// the client enters there instead (the same entry, at most MaxEntryRedirects times in a row).
struct EnterElsewhere
{
    uint32_t address = 0; // IPv4 of that node's room service, as a number (127.0.0.1 is 0x7F000001)
    uint16_t port = 0;
    QString node;         // its name, for logs

    template <class V> void visit(V &v)
    {
        v.u32(address);
        v.u16(port);
        v.text(node, NameMax);
    }
    bool operator==(const EnterElsewhere &) const = default;
};
constexpr int MaxEntryRedirects = 2;

// ---- Commands ----------------------------------------------------------------------------------------------

// X(name, number, message type). Client to service.
#define QV_ROOM_CLIENT_COMMANDS(X)                                                                             \
    X(Enter, 0x0101, EnterRoom)                                                                                \
    X(Leave, 0x0102, Empty)                                                                                    \
    X(Ping, 0x0103, Empty)                                                                                     \
    X(OpenMic, 0x0104, Value)                                                                                  \
    X(InviteToMic, 0x0105, Pair)                                                                               \
    X(CloseMic, 0x0106, Empty)                                                                                 \
    X(RemoveFromMic, 0x0107, Account)                                                                          \
    X(Reserved12, 0x0108, Empty)                                                                               \
    X(Chat, 0x0109, SendChat)                                                                                  \
    X(Gift, 0x010A, GiveGift)                                                                                  \
    X(Cheque, 0x010B, GiveCheque)                                                                              \
    X(ModifyInfo, 0x010C, ModifyMyInfo)                                                                        \
    X(ExchangePoints, 0x010D, Value)                                                                           \
    X(PlayDice, 0x010E, Value)                                                                                 \
    X(AddFavorite, 0x010F, Empty)                                                                              \
    X(RequestUserDetail, 0x0110, Account)                                                                      \
    X(StampSeal, 0x0111, StampSeal)                                                                            \
    X(ClearSeal, 0x0112, ClearSeal)                                                                            \
    X(QueryUserIP, 0x0113, Account)                                                                            \
    X(SetTempManager, 0x0114, Account)                                                                         \
    X(CancelTempManager, 0x0115, Account)                                                                      \
    X(SetRoomManager, 0x0116, Account)                                                                         \
    X(KickUser, 0x0117, Pair)                                                                                  \
    X(RoomNotice, 0x0118, Html)                                                                                \
    X(SystemNotice, 0x0119, Html)                                                                              \
    X(Horn, 0x011A, SendHorn)                                                                                  \
    X(SaveSettings, 0x011B, SaveRoomSettings)                                                                  \
    X(RequestPriVideo, 0x011C, Account)                                                                        \
    X(StopVideo, 0x011D, Account)                                                                              \
    X(CutPersonMicViewer, 0x011E, Account)                                                                     \
    X(AnswerRequest, 0x011F, Pair)                                                                             \
    X(BanChat, 0x0120, BanChat)                                                                                \
    X(Shake, 0x0121, Account)

// Service to client.
#define QV_ROOM_SERVICE_COMMANDS(X)                                                                            \
    X(EnterRefused, 0x0201, Text)                                                                              \
    X(RoomState, 0x0202, RoomState)                                                                            \
    X(Entered, 0x0203, Entered)                                                                                \
    X(UserEnter, 0x0204, UserEnter)                                                                            \
    X(UserLeave, 0x0205, UserLeave)                                                                            \
    X(Chat, 0x0206, ChatMessage)                                                                               \
    X(SystemText, 0x0207, SystemText)                                                                          \
    X(Balance, 0x0208, Balance)                                                                                \
    X(UserLevel, 0x0209, UserLevel)                                                                            \
    X(UserRename, 0x020A, UserRename)                                                                          \
    X(UserChatBan, 0x020B, UserChatBan)                                                                        \
    X(UserDetail, 0x020C, UserDetail)                                                                          \
    X(RoomRename, 0x020D, RoomRename)                                                                          \
    X(RoomNote, 0x020E, Html)                                                                                  \
    X(Welcome, 0x020F, Html)                                                                                   \
    X(Broadcast, 0x0210, Broadcast)                                                                            \
    X(Shake, 0x0211, Shake)                                                                                    \
    X(Dice, 0x0212, Dice)                                                                                      \
    X(Ended, 0x0213, Ended)                                                                                    \
    X(Pong, 0x0214, Empty)                                                                                     \
    X(UserMicState, 0x0215, UserMicState)                                                                      \
    X(MicTaken, 0x0216, MicTaken)                                                                              \
    X(MicLeft, 0x0217, MicLeft)                                                                                \
    X(PriMicCut, 0x0218, MicPeer)                                                                              \
    X(PriMicRequest, 0x0219, MicPeer)                                                                          \
    X(PriMicViewer, 0x021A, PriMicViewer)                                                                      \
    X(UserSeal, 0x021B, UserSeal)                                                                              \
    X(CityTitleReset, 0x021C, Empty)                                                                           \
    X(MediaKey, 0x021D, Text)                                                                                  \
    X(GiftRecord, 0x021E, GiftRecord)                                                                          \
    X(MediaRelay, 0x021F, MediaRelay)                                                                          \
    X(EnterElsewhere, 0x0220, EnterElsewhere)

#define QV_ROOM_ENUM(name, number, type) name = number,
// Requests, client to service.
namespace req {
enum Command : uint32_t { QV_ROOM_CLIENT_COMMANDS(QV_ROOM_ENUM) };
}
// Events, service to client.
namespace evt {
enum Command : uint32_t { QV_ROOM_SERVICE_COMMANDS(QV_ROOM_ENUM) };
}
#undef QV_ROOM_ENUM

// Whether the payload is a well-formed message of the command (unknown commands are not).
bool ClientPayloadValid(uint32_t command, const QByteArray &payload);
bool ServicePayloadValid(uint32_t command, const QByteArray &payload);
// The command's name for logs ("?" for an unknown one).
const char *ClientCommandName(uint32_t command);
const char *ServiceCommandName(uint32_t command);

// ---- Frames ------------------------------------------------------------------------------------------------

// One frame: length, command, fields.
template <class M> QByteArray Encode(uint32_t command, const M &message)
{
    FieldWriter w;
    w.writer().u32(0).u32(command);
    const_cast<M &>(message).visit(w); // the writer only reads the fields
    QByteArray frame = w.writer().take();
    writeLE32(frame.data(), uint32_t(frame.size() - 4));
    return frame;
}

// The message in a frame's payload (after the command); nothing when it is malformed.
template <class M> std::optional<M> Decode(const QByteArray &payload)
{
    M m;
    FieldReader r(payload);
    m.visit(r);
    if (!r.complete())
        return std::nullopt;
    return m;
}

struct Frame
{
    uint32_t command = 0;
    QByteArray payload;
};

// Incremental decoder: a length below 4 (no room for the command) or above MaxFrame makes the stream
// malformed for good.
class FrameDecoder
{
public:
    enum Result { NeedMore, Got, Malformed };

    // Appends received bytes. False when the stream is (or already was) malformed.
    bool feed(const char *data, qsizetype len) { return m_frames.feed(data, len); }
    bool feed(const QByteArray &data) { return m_frames.feed(data); }
    Result next(Frame &frame);

    bool failed() const { return m_frames.failed(); }
    QString errorString() const { return m_frames.errorString(); }
    qsizetype buffered() const { return m_frames.buffered(); }
    void reset() { m_frames.reset(); }

private:
    LengthFrameDecoder m_frames{4, MaxFrame};
};

// ---- Chat text checks shared by both ends -------------------------------------------------------------------

// A chat, horn or notice text as the client's editor makes it: a run of "<FONT STYLE="style">body</FONT>"
// elements and plain text, where bodies and plain text hold no '<' or '>' and styles no '"', '<' or '>'. Also
// true for plain text without '<' and '>' (a colour word message). Anything else carries markup that did not
// come from the editor.
bool IsEditorChatText(const QString &html);
// Whether a FONT element's style is one the chat uses: the font (weight, style, size up to 36 pt or 48 px,
// family), the colour (#hex or a name) and underlining; nothing else.
bool IsChatStyle(const QString &style);
// The text made safe for a chat view: unchanged when IsEditorChatText, otherwise every '<', '>' and '&'
// escaped (the markup is shown as text) and line breaks removed.
QString SanitizeChatText(const QString &html);
// The notices with the greeting and each notice made safe by SanitizeChatText: what the service stores and
// relays, whatever a client sent.
RoomNotices SanitizeRoomNotices(const RoomNotices &notices);

// True when the text holds a character no name or text may hold: C0 and C1 control characters (NUL, escape,
// bell...), DEL, and the bidirectional marks, embeddings, overrides and isolates that reorder what others see
// (U+202E...). A multi-line text (chat, notices) may hold tabs and line breaks; a name may not.
bool HasForbiddenCharacters(const QString &text, bool multiLine = false);

} // namespace roomproto
