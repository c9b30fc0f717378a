#pragma once
// The room engine: one room connection per instance, a QTcpSocket in the user-interface thread, the room
// protocol of common/RoomProtocol.h, records kept current from what the room service reports, and every
// report delivered to the room window's IClientViewSink on that thread.
//
// ClientEngine.cpp holds the operations of IClientEngine and the connection's life; EngineEvents.cpp the
// incoming frames, one handler per command; EngineState.cpp the records the events keep current.
#include "ClientEngineInf.h"

#include "RoomProtocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <unordered_map>

class QSslConfiguration;
class QTcpSocket;

namespace clientengine {

QString fromGbk(const char *text);
void debugLine(const QString &text);
// The TLS configuration of every room connection; false, with `error` set, without the trusted authority.
bool roomTls(QSslConfiguration *tls, QString *error);

namespace text {
inline QString noServer() { return QStringLiteral("连接房间服务器失败，请稍后再试！"); }
inline QString lost() { return QStringLiteral("与房间服务器的连接已断开！"); }
inline QString broken() { return QStringLiteral("房间服务器发来了无法识别的数据，连接已断开！"); }
inline QString notInRoom() { return QStringLiteral("您还没有进入房间，操作无法完成。"); }
} // namespace text

class TClientEngine final : public QObject, public IClientEngine
{
public:
    TClientEngine();
    ~TClientEngine() override;

    // ---- IClientEngine ------------------------------------------------------------------------------------

    void Release() override;
    int32_t SetViewSink(IClientViewSink *sink) override;
    int32_t AddServer(uint32_t ipAddress) override;
    int32_t BeginConnect() override;
    int32_t EnterRoom(int32_t roomNumber, int32_t account, const char *roomPassword, const char *passwordHash,
                      int32_t port, int32_t hidden, int32_t roomsEntered) override;
    int32_t LeaveRoom() override;
    int32_t OpenMic(int32_t kind) override;
    int32_t InviteToMic(int32_t kind, int32_t account) override;
    int32_t CloseMic() override;
    int32_t RemoveFromMic(int32_t account) override;
    int32_t Reserved12() override;
    int32_t SendChat(int32_t target, const char *targetName, int32_t isPrivate, int32_t autoReply,
                     const char *html) override;
    int32_t GiveGift(int32_t recipient, int32_t gift, int32_t count, const char *message, int32_t world) override;
    int32_t GiveCheque(int32_t recipient, int32_t gift, int32_t amount, const char *name) override;
    const TMyUserData *GetMyUser() override { return &m_me; }
    // "<signalling port>:<hex key>", followed, when the room service offered its TURN relay, by
    // " <user name> <password> <uri>..." (the audio/video engine reads both; see MediaRelay in RoomProtocol.h).
    const char *GetMediaKey() override { return m_mediaKeyText.constData(); }
    const TRoomUserData *FindRoomUser(int32_t account) override { return user(account); }
    int32_t ModifyMyInfo(const char *oldHash, const char *nickname, const char *newHash, int32_t face) override;
    int32_t ExchangePoints(int32_t points) override;
    int32_t PlayDice(int32_t value) override;
    int32_t AddFavorite() override;
    int32_t RequestUserDetail(int32_t account) override;
    int32_t StampSeal(int32_t account, int32_t sealKey, const char *name) override;
    int32_t ClearSeal(int32_t account, const char *name) override;
    int32_t QueryUserIP(int32_t account) override;
    int32_t SetTempManager(int32_t account) override;
    int32_t CancelTempManager(int32_t account) override;
    int32_t SetRoomManager(int32_t account) override;
    int32_t KickUser(int32_t mode, int32_t account) override;
    int32_t SendRoomNotice(const char *html) override;
    int32_t SendSystemNotice(const char *html) override;
    int32_t SendHorn(const char *html, int32_t world) override;
    const TRoomData *GetRoomData() override { return &m_room; }
    const TRoomNoticeData *GetRoomNotices() override { return &m_notices; }
    int32_t SaveRoomSettings(const TRoomData *room, int32_t roomChanged, const TRoomNoticeData *notices,
                             int32_t noticesChanged) override;
    int32_t RequestPriVideo(int32_t account) override;
    int32_t StopVideo(int32_t account) override;
    int32_t CutPersonMicViewer(int32_t account) override;
    int32_t AnswerRequest(int32_t account, int32_t agree) override;
    int32_t BanChat(int32_t account, int32_t kind, int32_t milliseconds, int32_t ban) override;
    int32_t Shutdown() override;
    int32_t Shake(int32_t account) override;

private:
    enum class State { Idle, Connecting, Entering, Entered, Ended };
    // The handler of one command: decodes the frame and acts on it.
    using Handler = void (TClientEngine::*)(const roomproto::Frame &);
    using HandlerTable = std::unordered_map<uint32_t, Handler>;

    // ---- Connection (ClientEngine.cpp) ----------------------------------------------------------------
    void tryNextServer();
    // Connects to a room service and enters there; mayTakeWarm: a connection opened ahead may serve.
    void openConnection(quint32 hostOrder, quint16 port, bool mayTakeWarm);
    void enterElsewhere(const roomproto::EnterElsewhere &m);
    void socketConnected(QTcpSocket *s);
    void serverFailed();
    void socketGone(QTcpSocket *s);
    void connectionLost(const QString &why);
    // The connection is over: a new generation, no socket, the state Ended.
    void endConnection();
    void dropSocket(bool graceful);
    static void letGo(QTcpSocket *s, bool lingers);
    void keepAlive();
    bool sendFrame(const QByteArray &frame);
    template <class M> int32_t request(uint32_t command, const M &message);

    // ---- Incoming frames (EngineEvents.cpp) ------------------------------------------------------------
    static const HandlerTable &enteringHandlers();
    static const HandlerTable &roomHandlers();
    template <class M, void (TClientEngine::*On)(const M &)> void decoded(const roomproto::Frame &f);
    template <class M> bool take(const roomproto::Frame &f, M &out);
    void readFrames(QTcpSocket *s);
    void handleFrame(const roomproto::Frame &f);
    void protocolError(const QString &detail);
    void unexpectedBeforeEntry(const roomproto::Frame &f);
    void secondEntryAnswer(const roomproto::Frame &f);
    void pong(const roomproto::Frame &f);

    void onEnterRefused(const roomproto::Text &m);
    void onEndedWhileEntering(const roomproto::Ended &m);
    void onEnded(const roomproto::Ended &m);
    void onSystemText(const roomproto::SystemText &m);
    void onBalance(const roomproto::Balance &m);
    void onUserLevel(const roomproto::UserLevel &m);
    void onUserRename(const roomproto::UserRename &m);
    void onUserChatBan(const roomproto::UserChatBan &m);
    void onUserDetail(const roomproto::UserDetail &m);
    void onRoomRename(const roomproto::RoomRename &m);
    void onRoomNote(const roomproto::Html &m);
    void onWelcome(const roomproto::Html &m);
    void onShake(const roomproto::Shake &m);
    void onDice(const roomproto::Dice &m);
    void onMicTaken(const roomproto::MicTaken &m);
    void onMicLeft(const roomproto::MicLeft &m);
    void onPriMicCut(const roomproto::MicPeer &m);
    void onPriMicRequest(const roomproto::MicPeer &m);
    void onPriMicViewer(const roomproto::PriMicViewer &m);
    void onUserSeal(const roomproto::UserSeal &m);
    void onMediaKey(const roomproto::Text &m);
    void onMediaRelay(const roomproto::MediaRelay &m);
    void onCityTitleReset(const roomproto::Empty &m);
    void userEnter(const roomproto::UserEnter &m);
    void userMicState(const roomproto::UserMicState &m);
    void userLeave(const roomproto::UserLeave &m);
    void chat(const roomproto::ChatMessage &m);
    void broadcast(const roomproto::Broadcast &m);
    void onGiftRecord(const roomproto::GiftRecord &m);

    // ---- Records (EngineState.cpp) ----------------------------------------------------------------------
    void applyRoomState(const roomproto::RoomState &m);
    static roomproto::RoomInfo roomInfoOf(const TRoomData &d);
    static roomproto::RoomNotices noticesOf(const TRoomNoticeData &d);
    void entered(const roomproto::Entered &m);
    void storeUser(const roomproto::UserInfo &u);
    TRoomUserData *user(int32_t account);
    void clearUsers() { m_users.clear(); }

    // ---- To the sink (ClientEngine.cpp) ----------------------------------------------------------------
    // Calls the sink. False when the engine must stop what it was doing: the sink shut it down, released it,
    // or started another connection from inside the call. A sink never runs an event loop of its own inside a
    // call, so an engine released there is deleted from the event loop, once the call has returned.
    template <class F> bool toSink(F &&call);
    bool chatLine(const QString &html, bool isPublic, int16_t kind);
    bool systemLine(const QString &text, bool isPublic);
    void loginFailed(const QString &why);
    // Runs `fn` from the event loop, unless the connection it belongs to has changed by then.
    void post(std::function<void()> fn);

    IClientViewSink *m_sink = nullptr;
    QList<uint32_t> m_servers;
    int m_serverIndex = -1;
    int m_redirects = 0; // entries sent on to another node since the last server of the list was tried
    roomproto::EnterRoom m_enter;
    State m_state = State::Idle;
    QString m_refusal; // why the last server was given up, when it said so
    QTcpSocket *m_socket = nullptr;
    // m_socket was opened ahead (TWarmConnections), was encrypted when taken, and nothing came back on it yet.
    bool m_onWarm = false;
    roomproto::FrameDecoder m_decoder;
    QTimer m_connectTimer;
    QTimer m_keepAlive;
    QElapsedTimer m_heard;
    quint64 m_generation = 0;
    bool m_inSinkCall = false; // a call into the sink is running: a release waits for the event loop
    const QString m_folder;

    TMyUserData m_me;
    QByteArray m_mediaKey;
    QByteArray m_mediaRelay;   // " <user> <password> <uri>...", empty = no relay offered
    QByteArray m_mediaKeyText; // the two together, zero-terminated through constData()
    TRoomData m_room;
    TRoomNoticeData m_notices;
    std::unordered_map<int32_t, std::unique_ptr<TRoomUserData>> m_users;
};

template <class F> bool TClientEngine::toSink(F &&call)
{
    if (!m_sink)
        return true;
    const quint64 generation = m_generation;
    const bool outer = !m_inSinkCall;
    m_inSinkCall = true;
    call(m_sink);
    if (outer)
        m_inSinkCall = false;
    return generation == m_generation && m_sink;
}

} // namespace clientengine
