/*
 * The sink turns each engine callback into an Event holding a name and string arguments, decoding
 * GBK text on the way. It appends the event to its list, then hands it to the optional react hook.
 * Tests read that list back with count, find and the polling waitFor helpers. RoomClient owns one
 * helper, one sink and the engine; it registers the sink when the engine is created and turns
 * enter and say into engine calls aimed at the loopback server. RawRoomClient skips the engine: it
 * writes encoded request frames over TLS and keeps every frame it decodes. RoomPlatform starts a
 * platform with its throttling intervals set to zero.
 */
#pragma once
// Fixtures for the room tests: a sink that records every engine callback, a room client made of a real
// engine loaded from libClientModule.so of the program folder, and a raw framed client of the room service.
// Every wait is bounded.
#include "ClientEngineHelper.h"
#include "Gbk.h"
#include "LoginPackets.h"
#include "PlatformTestSupport.h"
#include "RoomProtocol.h"

#include <QHostAddress>
#include <QStringList>
#include <QSslSocket>
#include <QTcpSocket>
#include <QtEndian>

#include <functional>
#include <memory>

namespace roomtest {

using platformtest::waitUntil;

// One recorded callback. args keeps the order that the recording method chose, which need not
// match the callback's parameter order. A missing index gives an empty string from arg and 0 from
// num, because QStringList::value returns a default for it.
struct Event
{
    QString name;
    QStringList args;
    QString arg(int i) const { return args.value(i); }
    int num(int i) const { return args.value(i).toInt(); }
};

// Every char* that the engine hands over is GBK text, so each string argument passes through here
// before it is stored.
inline QString t(const char *gbkText) { return gbk::decode(QByteArray(gbkText)); }

class RecordingSink : public IClientViewSink
{
public:
    // Events are kept in callback order. A pointer returned by find points into this list, so a
    // later append may leave it dangling; use it only while no further callback can run.
    QList<Event> events;
    // Called after an event is recorded (a test may react, e.g. leave or shut down).
    std::function<void(const Event &)> react;

    int count(const QString &name) const
    {
        int n = 0;
        // A bool adds as 0 or 1, so this counts the events whose name matches.
        for (const Event &e : events)
            n += e.name == name;
        return n;
    }
    // The first recorded event of that name (from `from` on) that matches, or nullptr.
    const Event *find(const QString &name, const std::function<bool(const Event &)> &pred = {}, int from = 0) const
    {
        // Scanning starts at from, so a test can skip events it has already seen. An empty pred
        // accepts every event with the right name.
        for (int i = from; i < events.size(); ++i)
            if (events.at(i).name == name && (!pred || pred(events.at(i))))
                return &events.at(i);
        return nullptr;
    }
    bool waitFor(const QString &name, const std::function<bool(const Event &)> &pred = {}, int ms = 5000) const
    {
        // The search always starts at index 0, so an event recorded before this call already
        // satisfies the wait. The result is false if nothing matches within ms.
        return waitUntil([&] { return find(name, pred) != nullptr; }, ms);
    }
    // Waits for a chat line containing the text.
    bool waitForLine(const QString &piece, int ms = 5000) const
    {
        // Only the decoded HTML of the line, argument 0, is searched, not isPublic or kind.
        return waitFor("OnChatLine", [&](const Event &e) { return e.arg(0).contains(piece); }, ms);
    }
    QStringList lines() const
    {
        QStringList out;
        for (const Event &e : events)
            if (e.name == "OnChatLine")
                out << e.arg(0);
        return out;
    }

    void OnChatLine(const char *html, uint8_t isPublic, int16_t kind) override
    {
        add("OnChatLine", {t(html), QString::number(isPublic), QString::number(kind)});
    }
    void OnRoomEntered(const char *roomName, int32_t, int32_t roomNumber, int32_t coins, int32_t points,
                       int16_t level, int32_t) override
    {
        // The unnamed int32_t and trailing parameters are dropped. The stored arguments are name,
        // number, coins, points and level.
        add("OnRoomEntered", {t(roomName), QString::number(roomNumber), QString::number(coins),
                              QString::number(points), QString::number(level)});
    }
    void OnBalance(int32_t coins, int32_t points) override
    {
        add("OnBalance", {QString::number(coins), QString::number(points)});
    }
    void OnLoginFailed(const char *text) override { add("OnLoginFailed", {t(text)}); }
    void OnRollingTip(const char *text, int32_t number) override
    {
        add("OnRollingTip", {t(text), QString::number(number)});
    }
    void OnRoomNote(const char *text) override { add("OnRoomNote", {t(text)}); }
    void OnHornLine(const char *html) override { add("OnHornLine", {t(html)}); }
    void OnUserEnter(int32_t account, const char *name, int16_t face, int16_t level, int16_t rank, int16_t star,
                     int16_t micState, uint8_t camera, uint8_t invisible, uint8_t chatBanned, int32_t seal) override
    {
        add("OnUserEnter", {QString::number(account), t(name), QString::number(face), QString::number(level),
                            QString::number(rank), QString::number(star), QString::number(micState),
                            QString::number(camera), QString::number(invisible), QString::number(chatBanned),
                            QString::number(seal)});
    }
    void OnUserLeave(int32_t account) override { add("OnUserLeave", {QString::number(account)}); }
    void OnUserMicState(int32_t account, int32_t, int32_t, int32_t, int16_t state) override
    {
        add("OnUserMicState", {QString::number(account), QString::number(state)});
    }
    void OnUserLevel(int32_t account, int16_t level) override
    {
        add("OnUserLevel", {QString::number(account), QString::number(level)});
    }
    void OnUserRename(int32_t account, const char *name, int16_t face) override
    {
        add("OnUserRename", {QString::number(account), t(name), QString::number(face)});
    }
    void OnUserDetail(int32_t account, int32_t points, int32_t coins, uint32_t ip) override
    {
        add("OnUserDetail", {QString::number(account), QString::number(points), QString::number(coins),
                             QString::number(ip)});
    }
    void OnRoomRename(int32_t room, const char *name) override
    {
        add("OnRoomRename", {QString::number(room), t(name)});
    }
    // own, account, name, kind, slot, server (network order), port
    void OnMicTaken(uint8_t own, int32_t account, const char *name, int16_t, int16_t, int16_t kind, uint16_t slot,
                    uint32_t server, uint32_t, uint16_t port) override
    {
        // The stored order is account, own, name, kind, slot, server, port, so arg(0) is the
        // account and num(1) is own. The unnamed int16_t and uint32_t parameters are not kept.
        add("OnMicTaken", {QString::number(account), QString::number(own), t(name), QString::number(kind),
                           QString::number(slot), QString::number(server), QString::number(port)});
    }
    void OnMicLeft(int32_t account, uint16_t slot) override
    {
        add("OnMicLeft", {QString::number(account), QString::number(slot)});
    }
    void OnPriMicCut(int32_t account, const char *name) override
    {
        add("OnPriMicCut", {QString::number(account), t(name)});
    }
    void OnConnectionEnded(const char *text, int32_t kind) override
    {
        add("OnConnectionEnded", {t(text), QString::number(kind)});
    }
    void OnReplyRequest(int32_t account, const char *name, int32_t) override
    {
        add("OnReplyRequest", {QString::number(account), t(name)});
    }
    void OnColorWord(const char *senderName, const char *receiverName, const char *chatText, int32_t sender,
                     int32_t receiver, int16_t, int16_t, int16_t, int16_t, int32_t, int32_t) override
    {
        add("OnColorWord", {t(senderName), t(receiverName), t(chatText), QString::number(sender),
                            QString::number(receiver)});
    }
    void OnUserChatBan(int32_t account, int32_t, uint8_t banned) override
    {
        add("OnUserChatBan", {QString::number(account), QString::number(banned)});
    }
    // Arguments: sender, receiver, gift, kind, count, amount 1, amount 2, sender name, receiver name, gift name.
    void OnGiftRecord(int32_t sender, int32_t receiver, const char *senderName, const char *receiverName, int32_t gift,
                      int32_t kind, int32_t count, const char *giftName, int32_t amount1, int32_t amount2) override
    {
        add("OnGiftRecord", {QString::number(sender), QString::number(receiver), QString::number(gift),
                             QString::number(kind), QString::number(count), QString::number(amount1),
                             QString::number(amount2), t(senderName), t(receiverName), t(giftName)});
    }
    void OnPriMicViewer(int32_t account, const char *name, int16_t, int16_t, int16_t change) override
    {
        // Stored as account, change, name; the two unnamed int16_t parameters are dropped.
        add("OnPriMicViewer", {QString::number(account), QString::number(change), t(name)});
    }
    void OnUserSeal(int32_t account, int32_t seal) override
    {
        add("OnUserSeal", {QString::number(account), QString::number(seal)});
    }
    void OnShake() override { add("OnShake", {}); }
    // The Query callbacks answer with fixed values and record nothing, so they never show up in
    // events or count.
    bool QueryTopGift(int32_t) override { return false; }
    const char *QueryGiftUnit(int32_t) override { return "\xB8\xF6"; } // 个
    void OnCityTitleReset() override { add("OnCityTitleReset", {}); }
    bool QueryMaskSwitch(int32_t) override { return false; }

private:
    void add(const char *name, const QStringList &args)
    {
        // The event is appended before react runs, so a react hook can already find it. react runs
        // inside the engine's own callback, which lets a test shut the engine down from there.
        events.append({QString::fromLatin1(name), args});
        if (react)
            react(events.last());
    }
};

inline uint32_t loopback() { return qToBigEndian(QHostAddress(QHostAddress::LocalHost).toIPv4Address()); }

// One room window's worth of engine: helper, engine and recording sink.
struct RoomClient
{
    // The engine library is loaded from the program folder named by QV_PROGRAM_DIR.
    TClientEngineHelper helper{QStringLiteral(QV_PROGRAM_DIR)};
    RecordingSink sink;
    // Stays null if CreateInstance fails. enter, say and waitPresent dereference it without a
    // check, so callers must test it first.
    IClientEngine *engine = nullptr;

    RoomClient()
    {
        if (helper.CreateInstance()) {
            engine = helper.Engine();
            // The sink is registered before any other engine call, so no callback is lost.
            engine->SetViewSink(&sink);
        }
    }

    // Starts entering; the outcome is an event.
    void enter(quint16 port, int room, int account, const QString &password, const QString &roomPassword = {},
               bool hidden = false)
    {
        TRoomEntry e;
        e.RoomNumber = room;
        e.Account = account;
        e.RoomPassword = roomPassword;
        // Only the digest of the account password is sent; the room password goes as given.
        e.PasswordDigest = loginpkt::PasswordDigest(password);
        e.Port = port;
        e.Hidden = hidden;
        // The only candidate server is the loopback one, so every room test connects to 127.0.0.1.
        e.Servers = {loopback()};
        ConnectRoomEngine(engine, e, 0);
    }
    // Enters and waits for the outcome; true when entered.
    bool enterAndWait(quint16 port, int room, int account, const QString &password,
                      const QString &roomPassword = {}, bool hidden = false)
    {
        enter(port, room, account, password, roomPassword, hidden);
        // Either outcome ends the wait. On a timeout neither event exists and the next line
        // returns false.
        waitUntil([&] { return sink.count("OnRoomEntered") + sink.count("OnLoginFailed") > 0; });
        // Exactly one entry counts as success; a duplicate OnRoomEntered also returns false.
        return sink.count("OnRoomEntered") == 1;
    }
    // Waits until this client's user list holds (or no longer holds) an account.
    bool waitPresent(int account, bool present = true)
    {
        // Presence is compared with the wanted value, so the same wait serves for an arrival and,
        // with present false, for a departure.
        return waitUntil([&] { return (engine->FindRoomUser(account) != nullptr) == present; });
    }
    void say(const QString &html, int target = 0, const QString &targetName = {}, bool isPrivate = false)
    {
        // The encoded arrays stay alive in locals until SendChat returns, so the constData
        // pointers stay valid during the call.
        const QByteArray h = gbk::encode(html), n = gbk::encode(targetName);
        engine->SendChat(target, n.constData(), isPrivate ? 1 : 0, 0, h.constData());
    }
};

// Demo accounts of the platform and their passwords (from the platform's defaults).
struct Demo
{
    int number;
    const char *password;
};
inline constexpr Demo Visitor{10001, "demo10001"};  // level 1, rank 100
inline constexpr Demo Vip{10002, "demo10002"};      // level 1, rank 1010, 50000 coins, 3000 points
inline constexpr Demo Manager{10003, "demo10003"};  // level 30
inline constexpr Demo Owner{10004, "demo10004"};    // level 50, rank 1080, master of 1001, 1002 and 1004
inline constexpr Demo Admin{10005, "demo10005"};    // level 255
inline constexpr Demo Host{10006, "demo10006"};     // level 1, rank 2010

// A raw client of the room service: frames in and out.
class RawRoomClient
{
public:
    bool connectTo(quint16 port)
    {
        platformtest::connectSecurely(m_socket, port);
        // Connected alone is not enough: the wait ends only once the TLS handshake has finished,
        // and false means it did not finish in time.
        return waitUntil([&] { return m_socket.isEncrypted(); });
    }
    void sendRaw(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        // flush pushes the bytes out now instead of waiting for the event loop.
        m_socket.flush();
    }
    void enter(int room, const Demo &who, const QString &roomPassword = {})
    {
        roomproto::EnterRoom e;
        e.room = room;
        e.account = who.number;
        // The account password is hashed the same way RoomClient::enter does it. Nothing waits for
        // the answer; use waitForCommand for that.
        e.digest = loginpkt::PasswordDigest(QString::fromLatin1(who.password));
        e.roomPassword = roomPassword;
        sendRaw(roomproto::Encode(roomproto::req::Enter, e));
    }
    // Frames received so far (reads what is there).
    QList<roomproto::Frame> frames()
    {
        // Bytes that do not yet form a whole frame stay in the decoder until a later call
        // completes them.
        m_decoder.feed(m_socket.readAll());
        roomproto::Frame f;
        while (m_decoder.next(f) == roomproto::FrameDecoder::Got)
            m_frames.append(f);
        // The whole history comes back, not only the new frames. That is why waitForCommand also
        // matches a frame received before it was called.
        return m_frames;
    }
    bool waitForCommand(uint32_t command, int ms = 5000)
    {
        return waitUntil([&] {
            for (const auto &f : frames())
                if (f.command == command)
                    return true;
            return false;
        }, ms);
    }
    bool waitClosed(int ms = 5000)
    {
        return waitUntil([&] {
            // Frames that arrived just before the close are still drained and kept, for later
            // inspection.
            frames();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        }, ms);
    }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // QSslSocket derives from QTcpSocket; this exposes it for direct reads, writes or aborts.
    QTcpSocket &socket() { return m_socket; }

private:
    QSslSocket m_socket;
    roomproto::FrameDecoder m_decoder;
    QList<roomproto::Frame> m_frames;
};

// A platform whose room service does not slow the tests down (no quiet time after entering, no minimum
// interval between messages or shakes).
struct RoomPlatform : platformtest::RunningPlatform
{
    explicit RoomPlatform(const std::function<void(PlatformConfig &)> &adjust = {})
        : platformtest::RunningPlatform([&](PlatformConfig &c) {
              c.newcomerQuietSeconds = 0;
              c.chatIntervalMs = 0;
              c.shakeIntervalSeconds = 0;
              c.micRequestIntervalSeconds = 0;
              // adjust runs after the zeroing, so a test can put back any interval or change other
              // settings.
              if (adjust)
                  adjust(c);
          })
    {
    }
    quint16 roomPort() const { return platform->roomService()->port(); }
};

} // namespace roomtest
