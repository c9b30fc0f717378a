// The room engine: one room connection per instance, a QTcpSocket in the user-interface thread, the room
// protocol of common/RoomProtocol.h, records kept current from what the room service reports, and every
// report delivered to the room window's IClientViewSink on that thread.
#include "ClientEngineInf.h"
#include "EngineLines.h"

#include "Gbk.h"
#include "RoomProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

using namespace roomproto;

namespace {

QPointer<QCoreApplication> g_application;

constexpr int ConnectTimeoutMs = 5000;
constexpr int KeepAliveMs = 30000;
// Nothing heard for this long while in a room: the connection is taken as lost.
constexpr int SilenceLimitMs = 3 * KeepAliveMs + 5000;

// A video capture device is present (what the room shows beside the user's name).
bool hasCamera()
{
    // Capture devices are /dev/video0, /dev/video1, ...; a few stat calls instead of listing /dev.
    for (int i = 0; i < 16; ++i)
        if (QFileInfo::exists(QStringLiteral("/dev/video%1").arg(i)))
            return true;
    return false;
}

void debugLine(const QString &text)
{
    if (QFileInfo::exists(QStringLiteral("Debug.txt"))) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

// The program folder is where this library lies; the pictures of chat lines are taken from there.
QString libraryFolder()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&libraryFolder), &info) && info.dli_fname) {
        const QString dir = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
        return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    }
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString fromGbk(const char *text) { return text ? gbk::decode(QByteArray(text)) : QString(); }

template <class T> void zero(T &record) { std::memset(&record, 0, sizeof record); }

namespace text {
inline QString noServer() { return QStringLiteral("连接房间服务器失败，请稍后再试！"); }
inline QString lost() { return QStringLiteral("与房间服务器的连接已断开！"); }
inline QString broken() { return QStringLiteral("房间服务器发来了无法识别的数据，连接已断开！"); }
inline QString notInRoom() { return QStringLiteral("您还没有进入房间，操作无法完成。"); }
} // namespace text

class TClientEngine final : public QObject, public IClientEngine
{
public:
    TClientEngine()
        : m_folder(libraryFolder())
    {
        zero(m_me);
        zero(m_room);
        zero(m_notices);
        m_connectTimer.setSingleShot(true);
        connect(&m_connectTimer, &QTimer::timeout, this, [this] { serverFailed(); });
        m_keepAlive.setInterval(KeepAliveMs);
        connect(&m_keepAlive, &QTimer::timeout, this, [this] { keepAlive(); });
    }

    ~TClientEngine() override
    {
        m_depth = 0;
        dropSocket(false);
        letGoRetired();
    }

    // ---- IClientEngine ------------------------------------------------------------------------------------

    void Release() override
    {
        m_sink = nullptr;
        ++m_generation;
        dropSocket(false);
        if (m_depth > 0)
            deleteWhenUnwound(); // the caller's stack still runs through this object
        else
            delete this;
    }

    // Deletes the engine once no call into the sink is open any more. Not deleteLater: a modal window of the
    // room runs its own event loop inside a callback, and that loop would carry the deletion out while the
    // engine's frames below the callback still run.
    void deleteWhenUnwound()
    {
        QTimer::singleShot(m_depth > 0 ? 50 : 0, this, [this] {
            if (m_depth > 0)
                deleteWhenUnwound();
            else
                deleteLater();
        });
    }

    int32_t SetViewSink(IClientViewSink *sink) override
    {
        m_sink = sink;
        return 0;
    }

    int32_t AddServer(uint32_t ipAddress) override
    {
        m_servers.append(ipAddress);
        return 0;
    }

    int32_t BeginConnect() override
    {
        ++m_generation;
        dropSocket(false);
        m_servers.clear();
        m_state = State::Idle;
        m_mediaKey.clear();
        clearUsers();
        return 0;
    }

    int32_t EnterRoom(int32_t roomNumber, int32_t account, const char *roomPassword, const char *passwordHash,
                      int32_t port, int32_t hidden, int32_t roomsEntered) override
    {
        ++m_generation;
        dropSocket(false);
        clearUsers();
        m_enter = roomproto::EnterRoom{};
        m_refusal.clear();
        m_enter.room = roomNumber;
        m_enter.account = account;
        m_enter.roomPassword = fromGbk(roomPassword);
        m_enter.digest = fromGbk(passwordHash);
        m_enter.port = uint16_t(port);
        m_enter.hidden = hidden ? 1 : 0;
        m_enter.roomsEntered = roomsEntered;
        m_enter.camera = hasCamera() ? 1 : 0;
        m_serverIndex = -1;
        m_state = State::Connecting;
        if (port <= 0 || port > 0xFFFF || m_servers.isEmpty()) {
            m_state = State::Ended;
            post([this] { loginFailed(text::noServer()); });
            return -1;
        }
        tryNextServer();
        return 0;
    }

    int32_t LeaveRoom() override
    {
        if (m_state == State::Entered)
            sendFrame(Encode(req::Leave, Empty{}));
        ++m_generation;
        dropSocket(true);
        m_state = State::Ended;
        clearUsers();
        return 0;
    }

    int32_t OpenMic(int32_t kind) override { return request(req::OpenMic, Value{kind}); }
    int32_t InviteToMic(int32_t kind, int32_t account) override { return request(req::InviteToMic, Pair{kind, account}); }
    int32_t CloseMic() override { return request(req::CloseMic, Empty{}); }
    int32_t RemoveFromMic(int32_t account) override { return request(req::RemoveFromMic, Account{account}); }
    int32_t Reserved12() override { return request(req::Reserved12, Empty{}); }

    int32_t SendChat(int32_t target, const char *targetName, int32_t isPrivate, int32_t autoReply,
                     const char *html) override
    {
        roomproto::SendChat m;
        m.target = target;
        m.targetName = fromGbk(targetName);
        m.isPrivate = isPrivate ? 1 : 0;
        m.autoReply = autoReply ? 1 : 0;
        m.html = fromGbk(html);
        return request(req::Chat, m);
    }

    int32_t GiveGift(int32_t recipient, int32_t gift, int32_t count, const char *message, int32_t world) override
    {
        return request(req::Gift, roomproto::GiveGift{recipient, gift, count, fromGbk(message), uint8_t(world ? 1 : 0)});
    }

    int32_t GiveCheque(int32_t recipient, int32_t gift, int32_t amount, const char *name) override
    {
        return request(req::Cheque, roomproto::GiveCheque{recipient, gift, amount, fromGbk(name)});
    }

    const TMyUserData *GetMyUser() override { return &m_me; }
    const char *GetMediaKey() override { return m_mediaKey.constData(); }

    const TRoomUserData *FindRoomUser(int32_t account) override
    {
        const auto it = m_users.find(account);
        return it == m_users.end() ? nullptr : it->second.get();
    }

    int32_t ModifyMyInfo(const char *oldHash, const char *nickname, const char *newHash, int32_t face) override
    {
        return request(req::ModifyInfo,
                       roomproto::ModifyMyInfo{fromGbk(oldHash), fromGbk(nickname), fromGbk(newHash), face});
    }

    int32_t ExchangePoints(int32_t points) override { return request(req::ExchangePoints, Value{points}); }
    int32_t PlayDice(int32_t value) override { return request(req::PlayDice, Value{value}); }
    int32_t AddFavorite() override { return request(req::AddFavorite, Empty{}); }
    int32_t RequestUserDetail(int32_t account) override { return request(req::RequestUserDetail, Account{account}); }

    int32_t StampSeal(int32_t account, int32_t sealKey, const char *name) override
    {
        return request(req::StampSeal, roomproto::StampSeal{account, sealKey, fromGbk(name)});
    }

    int32_t ClearSeal(int32_t account, const char *name) override
    {
        return request(req::ClearSeal, roomproto::ClearSeal{account, fromGbk(name)});
    }

    int32_t QueryUserIP(int32_t account) override { return request(req::QueryUserIP, Account{account}); }
    int32_t SetTempManager(int32_t account) override { return request(req::SetTempManager, Account{account}); }
    int32_t CancelTempManager(int32_t account) override { return request(req::CancelTempManager, Account{account}); }
    int32_t SetRoomManager(int32_t account) override { return request(req::SetRoomManager, Account{account}); }
    int32_t KickUser(int32_t mode, int32_t account) override { return request(req::KickUser, Pair{mode, account}); }
    int32_t SendRoomNotice(const char *html) override { return request(req::RoomNotice, Html{fromGbk(html)}); }
    int32_t SendSystemNotice(const char *html) override { return request(req::SystemNotice, Html{fromGbk(html)}); }

    int32_t SendHorn(const char *html, int32_t world) override
    {
        return request(req::Horn, roomproto::SendHorn{fromGbk(html), uint8_t(world ? 1 : 0)});
    }

    const TRoomData *GetRoomData() override { return &m_room; }
    const TRoomNoticeData *GetRoomNotices() override { return &m_notices; }

    int32_t SaveRoomSettings(const TRoomData *room, int32_t roomChanged, const TRoomNoticeData *notices,
                             int32_t noticesChanged) override
    {
        roomproto::SaveRoomSettings m;
        if (room) {
            m.room = roomInfoOf(*room);
            m.roomChanged = roomChanged ? 1 : 0;
        } else {
            m.room = roomInfoOf(m_room);
        }
        if (notices) {
            m.notices = noticesOf(*notices);
            m.noticesChanged = noticesChanged ? 1 : 0;
        } else {
            m.notices = noticesOf(m_notices);
        }
        return request(req::SaveSettings, m);
    }

    int32_t RequestPriVideo(int32_t account) override { return request(req::RequestPriVideo, Account{account}); }
    int32_t StopVideo(int32_t account) override { return request(req::StopVideo, Account{account}); }
    int32_t CutPersonMicViewer(int32_t account) override { return request(req::CutPersonMicViewer, Account{account}); }
    int32_t AnswerRequest(int32_t account, int32_t agree) override { return request(req::AnswerRequest, Pair{account, agree}); }

    int32_t BanChat(int32_t account, int32_t kind, int32_t milliseconds, int32_t ban) override
    {
        return request(req::BanChat, roomproto::BanChat{account, kind, milliseconds, uint8_t(ban ? 1 : 0)});
    }

    int32_t Shutdown() override
    {
        if (m_state == State::Entered)
            sendFrame(Encode(req::Leave, Empty{}));
        m_sink = nullptr;
        ++m_generation;
        dropSocket(true);
        m_state = State::Ended;
        return 0;
    }

    int32_t Shake(int32_t account) override { return request(req::Shake, Account{account}); }

private:
    enum class State { Idle, Connecting, Entering, Entered, Ended };

    // ---- Connection -----------------------------------------------------------------------------------

    void tryNextServer()
    {
        dropSocket(false);
        ++m_serverIndex;
        if (m_serverIndex >= m_servers.size()) {
            m_state = State::Ended;
            loginFailed(m_refusal.isEmpty() ? text::noServer() : m_refusal);
            return;
        }
        m_state = State::Connecting;
        const quint64 generation = ++m_generation;
        auto *s = new QTcpSocket(this);
        m_socket = s;
        m_decoder.reset();
        connect(s, &QTcpSocket::connected, this, [this, s] { socketConnected(s); });
        connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrames(s); });
        connect(s, &QTcpSocket::errorOccurred, this, [this, s] { socketGone(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { socketGone(s); });
        m_connectTimer.start(ConnectTimeoutMs);
        // IPv4 in network byte order: the bytes in memory are the octets in order.
        const uint32_t addr = m_servers.at(m_serverIndex);
        const auto *o = reinterpret_cast<const unsigned char *>(&addr);
        const quint32 hostOrder = (quint32(o[0]) << 24) | (quint32(o[1]) << 16) | (quint32(o[2]) << 8) | o[3];
        debugLine(QStringLiteral("ClientEngine: connecting to %1:%2")
                      .arg(QHostAddress(hostOrder).toString())
                      .arg(m_enter.port));
        // Connecting reports its outcome later, through the socket's signals.
        QMetaObject::invokeMethod(
            this,
            [this, s, generation, hostOrder] {
                if (generation == m_generation && s == m_socket)
                    s->connectToHost(QHostAddress(hostOrder), m_enter.port);
            },
            Qt::QueuedConnection);
    }

    void socketConnected(QTcpSocket *s)
    {
        if (s != m_socket)
            return;
        m_connectTimer.start(ConnectTimeoutMs * 2); // the answer to the entry must come in time too
        m_state = State::Entering;
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        sendFrame(Encode(req::Enter, m_enter));
    }

    // Connect time-out, or no answer to the entry.
    void serverFailed()
    {
        if (m_state == State::Connecting || m_state == State::Entering)
            tryNextServer();
    }

    void socketGone(QTcpSocket *s)
    {
        if (s != m_socket)
            return;
        // What arrived before the end is handled first (a refusal followed by the close, for instance).
        if (s->bytesAvailable() > 0) {
            const quint64 generation = m_generation;
            readFrames(s);
            if (generation != m_generation || s != m_socket)
                return;
        }
        if (m_state == State::Connecting || m_state == State::Entering) {
            tryNextServer();
        } else if (m_state == State::Entered) {
            connectionLost(text::lost());
        }
    }

    void connectionLost(const QString &why)
    {
        ++m_generation;
        dropSocket(false);
        m_state = State::Ended;
        clearUsers();
        QByteArray t = gbk::encode(why);
        toSink([&](IClientViewSink *k) { k->OnConnectionEnded(t.constData(), 1); });
    }

    void dropSocket(bool graceful)
    {
        m_connectTimer.stop();
        m_keepAlive.stop();
        m_decoder.reset();
        QTcpSocket *s = m_socket;
        m_socket = nullptr;
        if (!s)
            return;
        disconnect(s, nullptr, this, nullptr);
        s->setParent(nullptr);
        const bool lingers = graceful && s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() > 0;
        if (lingers)
            s->disconnectFromHost(); // what was written still goes out
        else
            s->abort();
        // The socket may be the one whose signal is running below a call into the sink; while such a call is
        // open (a modal window's event loop may run inside it) it is kept, and let go once they have returned.
        if (m_depth > 0)
            m_retired.append({s, lingers});
        else
            letGo(s, lingers);
    }

    static void letGo(QTcpSocket *s, bool lingers)
    {
        if (lingers && s->state() != QAbstractSocket::UnconnectedState) {
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QTimer::singleShot(3000, s, [s] { s->abort(); s->deleteLater(); });
        } else {
            s->deleteLater();
        }
    }

    void letGoRetired()
    {
        const QList<Retired> retired = std::exchange(m_retired, {});
        for (const Retired &r : retired)
            if (r.socket)
                letGo(r.socket, r.lingers);
    }

    void keepAlive()
    {
        if (m_state != State::Entered || !m_socket)
            return;
        if (m_heard.elapsed() > SilenceLimitMs) {
            connectionLost(text::lost());
            return;
        }
        sendFrame(Encode(req::Ping, Empty{}));
    }

    bool sendFrame(const QByteArray &frame)
    {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        return m_socket->write(frame) == frame.size();
    }

    template <class M> int32_t request(uint32_t command, const M &message)
    {
        if (m_state != State::Entered) {
            post([this] { systemLine(text::notInRoom(), false); });
            return -1;
        }
        return sendFrame(Encode(command, message)) ? 0 : -1;
    }

    // ---- Incoming ---------------------------------------------------------------------------------------

    void readFrames(QTcpSocket *s)
    {
        const quint64 generation = m_generation;
        while (s == m_socket && generation == m_generation && s->bytesAvailable() > 0) {
            m_decoder.feed(s->read(64 * 1024));
            m_heard.start();
            Frame f;
            for (;;) {
                const auto r = m_decoder.next(f);
                if (r == FrameDecoder::NeedMore)
                    break;
                if (r == FrameDecoder::Malformed) {
                    protocolError(m_decoder.errorString());
                    return;
                }
                handleFrame(f);
                if (generation != m_generation || s != m_socket)
                    return;
            }
        }
    }

    void protocolError(const QString &detail)
    {
        debugLine(QStringLiteral("ClientEngine: bad data from the room service: ") + detail);
        if (m_state == State::Entered) {
            connectionLost(text::broken());
        } else {
            m_refusal = text::broken();
            tryNextServer();
        }
    }

    template <class M> bool take(const Frame &f, M &out)
    {
        auto m = Decode<M>(f.payload);
        if (!m) {
            protocolError(QStringLiteral("malformed %1").arg(QLatin1String(ServiceCommandName(f.command))));
            return false;
        }
        out = std::move(*m);
        return true;
    }

    void handleFrame(const Frame &f)
    {
        // Before the room is entered only the entry's answers count.
        if (m_state == State::Entering) {
            switch (f.command) {
            case evt::EnterRefused: {
                Text m;
                if (!take(f, m))
                    return;
                ++m_generation;
                dropSocket(false);
                m_state = State::Ended;
                loginFailed(m.text);
                return;
            }
            case evt::RoomState: {
                RoomState m;
                if (take(f, m))
                    applyRoomState(m);
                return;
            }
            case evt::Entered: {
                Entered m;
                if (take(f, m))
                    entered(m);
                return;
            }
            case evt::Ended: {
                roomproto::Ended m;
                if (take(f, m)) {
                    ++m_generation;
                    dropSocket(false);
                    m_state = State::Ended;
                    loginFailed(m.text);
                }
                return;
            }
            default:
                protocolError(QStringLiteral("%1 before the entry was answered")
                                  .arg(QLatin1String(ServiceCommandName(f.command))));
                return;
            }
        }
        if (m_state != State::Entered)
            return;

        switch (f.command) {
        case evt::RoomState: {
            RoomState m;
            if (take(f, m))
                applyRoomState(m);
            break;
        }
        case evt::UserEnter: {
            UserEnter m;
            if (take(f, m))
                userEnter(m);
            break;
        }
        case evt::UserLeave: {
            UserLeave m;
            if (take(f, m))
                userLeave(m);
            break;
        }
        case evt::Chat: {
            ChatMessage m;
            if (take(f, m))
                chat(m);
            break;
        }
        case evt::SystemText: {
            roomproto::SystemText m;
            if (take(f, m))
                systemLine(m.text, m.isPublic != 0);
            break;
        }
        case evt::Balance: {
            roomproto::Balance m;
            if (!take(f, m))
                break;
            m_me.Money = m.coins;
            m_me.GiftPoints = m.points;
            toSink([&](IClientViewSink *k) { k->OnBalance(m.coins, m.points); });
            break;
        }
        case evt::UserLevel: {
            roomproto::UserLevel m;
            if (!take(f, m))
                break;
            if (TRoomUserData *u = user(m.account))
                u->RoomLevel = uint16_t(m.level);
            if (m.account == int32_t(m_me.UserID))
                m_me.RoomLevel = m.level;
            toSink([&](IClientViewSink *k) { k->OnUserLevel(m.account, m.level); });
            break;
        }
        case evt::UserRename: {
            roomproto::UserRename m;
            if (!take(f, m))
                break;
            if (TRoomUserData *u = user(m.account)) {
                u->SetUserNameText(m.name);
                u->FaceIndex = m.face;
            }
            if (m.account == int32_t(m_me.UserID)) {
                m_me.SetUserNameText(m.name);
                m_me.FaceIndex = m.face;
            }
            const QByteArray name = gbk::encode(m.name);
            toSink([&](IClientViewSink *k) { k->OnUserRename(m.account, name.constData(), m.face); });
            break;
        }
        case evt::UserChatBan: {
            roomproto::UserChatBan m;
            if (!take(f, m))
                break;
            if (TRoomUserData *u = user(m.account))
                u->ChatBanned = m.banned;
            if (m.account == int32_t(m_me.UserID))
                m_me.ChatBanned = m.banned;
            toSink([&](IClientViewSink *k) { k->OnUserChatBan(m.account, 0, m.banned); });
            break;
        }
        case evt::UserDetail: {
            roomproto::UserDetail m;
            if (take(f, m))
                toSink([&](IClientViewSink *k) { k->OnUserDetail(m.account, m.points, m.coins, m.address); });
            break;
        }
        case evt::RoomRename: {
            roomproto::RoomRename m;
            if (!take(f, m))
                break;
            m_room.SetRoomNameText(m.name);
            const QByteArray name = gbk::encode(m.name);
            toSink([&](IClientViewSink *k) { k->OnRoomRename(m.room, name.constData()); });
            break;
        }
        case evt::RoomNote: {
            Html m;
            if (!take(f, m))
                break;
            const QByteArray note = gbk::encode(m.html);
            toSink([&](IClientViewSink *k) { k->OnRoomNote(note.constData()); });
            break;
        }
        case evt::Welcome: {
            Html m;
            if (take(f, m))
                chatLine(enginelines::WelcomeLine(m.html), false, 0);
            break;
        }
        case evt::Broadcast: {
            roomproto::Broadcast m;
            if (take(f, m))
                broadcast(m);
            break;
        }
        case evt::Shake: {
            roomproto::Shake m;
            if (!take(f, m))
                break;
            if (chatLine(enginelines::ShakeLine(m.sender, m.senderName), false, 0))
                toSink([](IClientViewSink *k) { k->OnShake(); });
            break;
        }
        case evt::Dice: {
            roomproto::Dice m;
            if (take(f, m))
                chatLine(enginelines::DiceLine(m.account, m.name, m.points), true, 0);
            break;
        }
        case evt::Ended: {
            roomproto::Ended m;
            if (!take(f, m))
                break;
            ++m_generation;
            dropSocket(false);
            m_state = State::Ended;
            clearUsers();
            const QByteArray t = gbk::encode(m.text);
            toSink([&](IClientViewSink *k) { k->OnConnectionEnded(t.constData(), m.kind); });
            break;
        }
        case evt::UserMicState: {
            roomproto::UserMicState m;
            if (take(f, m))
                userMicState(m);
            break;
        }
        case evt::MicTaken: {
            roomproto::MicTaken m;
            if (!take(f, m))
                break;
            const uint8_t own = m.account == int32_t(m_me.UserID) ? 1 : 0;
            const QByteArray name = gbk::encode(m.name);
            toSink([&](IClientViewSink *k) {
                k->OnMicTaken(own, m.account, name.constData(), m.level, m.rank, m.kind, m.slot, m.server, m.alternate,
                              m.port);
            });
            break;
        }
        case evt::MicLeft: {
            roomproto::MicLeft m;
            if (take(f, m))
                toSink([&](IClientViewSink *k) { k->OnMicLeft(m.account, m.slot); });
            break;
        }
        case evt::PriMicCut: {
            MicPeer m;
            if (!take(f, m))
                break;
            const QByteArray name = gbk::encode(m.name);
            toSink([&](IClientViewSink *k) { k->OnPriMicCut(m.account, name.constData()); });
            break;
        }
        case evt::PriMicRequest: {
            MicPeer m;
            if (take(f, m))
                chatLine(enginelines::PrivateMicRequestLine(m.account, m.name), false, 0);
            break;
        }
        case evt::PriMicViewer: {
            roomproto::PriMicViewer m;
            if (!take(f, m))
                break;
            const QByteArray name = gbk::encode(m.name);
            toSink([&](IClientViewSink *k) { k->OnPriMicViewer(m.account, name.constData(), m.rank, m.level, m.change); });
            break;
        }
        case evt::UserSeal: {
            roomproto::UserSeal m;
            if (!take(f, m))
                break;
            if (TRoomUserData *u = user(m.account))
                u->SealNumber = m.seal;
            toSink([&](IClientViewSink *k) { k->OnUserSeal(m.account, m.seal); });
            break;
        }
        case evt::MediaKey: {
            Text m;
            if (!take(f, m))
                return;
            // "<signalling port>:<hex key>"; anything else is ignored rather than handed to the media engine.
            const QByteArray key = m.text.toLatin1();
            static const QRegularExpression shape(QStringLiteral("^[0-9]{1,5}:[0-9a-f]{16,64}$"));
            if (shape.match(m.text).hasMatch())
                m_mediaKey = key;
            else
                debugLine(QStringLiteral("ClientEngine: malformed media key ignored"));
            break;
        }
        case evt::CityTitleReset: {
            Empty m;
            if (!take(f, m))
                break;
            // The titles end everywhere at once: listed city lords and queens take the level of their rank.
            for (auto &entry : m_users) {
                TRoomUserData &u = *entry.second;
                const int byte = u.RoomLevel & 0xFF;
                if (byte == 100 || byte == 200)
                    u.RoomLevel = uint16_t(u.Rank / 100);
            }
            const int own = m_me.RoomLevel & 0xFF;
            if (own == 100 || own == 200)
                m_me.RoomLevel = int16_t(m_me.Rank / 100);
            toSink([](IClientViewSink *k) { k->OnCityTitleReset(); });
            break;
        }
        case evt::Pong:
            if (!ServicePayloadValid(f.command, f.payload))
                protocolError(QStringLiteral("malformed Pong"));
            break;
        case evt::EnterRefused:
        case evt::Entered:
            protocolError(QStringLiteral("a second answer to the entry"));
            break;
        default:
            // A newer service may send more; what this engine does not know it leaves alone.
            debugLine(QStringLiteral("ClientEngine: command %1 ignored").arg(f.command, 0, 16));
            break;
        }
    }

    void applyRoomState(const RoomState &m)
    {
        const RoomInfo &r = m.room;
        m_room.RoomID = uint32_t(r.number);
        m_room.SetRoomNameText(r.name);
        m_room.MasterID = r.master;
        for (int i = 0; i < 4; ++i)
            m_room.SetViceMaster(i + 1, r.vice[i]);
        engrec::writeLengthPrefixed(m_room.Password, TRoomData::PasswordCapacity, r.password, TRoomData::PasswordCapacity);
        m_room.HasPassword = r.hasPassword ? 1 : 0;
        m_room.GiftSpeed = r.giftSpeed;
        m_room.AllowDice = r.allowDice;
        m_room.FreePubMicQueue = r.freePubMicQueue;
        m_room.FreePriMic = r.freePriMic;
        m_room.RoomClosed = r.roomClosed;
        m_room.AllowColorWord = r.allowColorWord;
        m_room.PubChatEnabled = r.pubChatEnabled;
        m_room.PriChatEnabled = r.priChatEnabled;
        m_room.RoomNoticeEnabled = r.roomNoticeEnabled;
        m_room.EnterInfoEnabled = r.enterInfoEnabled;
        m_notices.SetWelcomeTextText(m.notices.welcome);
        for (int i = 0; i < 3; ++i)
            m_notices.SetNoticeText(i + 1, m.notices.notice[i]);
    }

    static RoomInfo roomInfoOf(const TRoomData &d)
    {
        RoomInfo r;
        r.number = int32_t(d.RoomID);
        r.name = d.RoomNameText();
        r.master = d.MasterID;
        for (int i = 0; i < 4; ++i)
            r.vice[i] = d.ViceMaster(i + 1);
        r.hasPassword = d.HasPassword ? 1 : 0;
        r.password = d.PasswordText();
        r.giftSpeed = d.GiftSpeed;
        r.allowDice = d.AllowDice;
        r.freePubMicQueue = d.FreePubMicQueue;
        r.freePriMic = d.FreePriMic;
        r.roomClosed = d.RoomClosed;
        r.allowColorWord = d.AllowColorWord;
        r.pubChatEnabled = d.PubChatEnabled;
        r.priChatEnabled = d.PriChatEnabled;
        r.roomNoticeEnabled = d.RoomNoticeEnabled;
        r.enterInfoEnabled = d.EnterInfoEnabled;
        return r;
    }

    static RoomNotices noticesOf(const TRoomNoticeData &d)
    {
        RoomNotices n;
        n.welcome = d.WelcomeTextText();
        for (int i = 0; i < 3; ++i)
            n.notice[i] = d.NoticeText(i + 1);
        return n;
    }

    void entered(const Entered &m)
    {
        m_connectTimer.stop();
        m_state = State::Entered;
        m_refusal.clear();
        m_me.UserID = uint32_t(m.me.account);
        m_me.SetUserNameText(m.me.name);
        m_me.FaceIndex = m.me.face;
        m_me.GiftPoints = m.points;
        m_me.Money = m.coins;
        m_me.RoomLevel = m.me.level;
        m_me.Rank = m.me.rank;
        m_me.Star = m.me.star;
        m_me.PriMicState = m.priMicState;
        m_me.ChatBanned = m.me.chatBanned;
        m_heard.start();
        m_keepAlive.start();
        const QByteArray name = gbk::encode(m_room.RoomNameText());
        const int32_t room = int32_t(m_room.RoomID);
        toSink([&](IClientViewSink *k) {
            k->OnRoomEntered(name.constData(), 0, room, m.coins, m.points, m.me.level, 0);
        });
    }

    TRoomUserData *user(int32_t account)
    {
        const auto it = m_users.find(account);
        return it == m_users.end() ? nullptr : it->second.get();
    }

    void clearUsers() { m_users.clear(); }

    void userEnter(const UserEnter &m)
    {
        const UserInfo &u = m.user;
        auto &slot = m_users[u.account];
        if (!slot)
            slot = std::make_unique<TRoomUserData>();
        TRoomUserData &r = *slot;
        zero(r);
        r.UserID = uint32_t(u.account);
        r.SetUserNameText(u.name);
        r.RoomLevel = uint16_t(u.level);
        r.Rank = uint16_t(u.rank);
        r.Star = uint16_t(u.star);
        r.FaceIndex = u.face;
        r.MicState = u.micState;
        r.Camera = u.camera;
        r.Invisible = u.invisible;
        r.ChatBanned = u.chatBanned;
        r.SealNumber = u.seal;
        const QByteArray name = gbk::encode(u.name);
        if (!toSink([&](IClientViewSink *k) {
                k->OnUserEnter(u.account, name.constData(), u.face, u.level, u.rank, u.star, u.micState, u.camera,
                               u.invisible, u.chatBanned, u.seal);
            }))
            return;
        if (m.announce && m_room.EnterInfoEnabled && !u.invisible && u.account != int32_t(m_me.UserID))
            chatLine(enginelines::EnterLine(u.account, u.name, LevelOf(m_me.RoomLevel) >= rlRoomManager), true, 3);
    }

    void userMicState(const roomproto::UserMicState &m)
    {
        TRoomUserData *u = user(m.account);
        const int16_t before = u ? u->MicState : 0;
        if (u)
            u->MicState = m.state;
        const bool own = m.account == int32_t(m_me.UserID);
        if (own)
            m_me.PriMicState = m.state >= MicPrivateAll && m.state <= MicPrivateConsent ? m.state : 0;
        if (!toSink([&](IClientViewSink *k) { k->OnUserMicState(m.account, 0, 0, 0, m.state); }))
            return;
        // Others learn that a private microphone opened, with the link that connects to it.
        if (!own && u && m.state != before && m.state >= MicPrivateAll && m.state <= MicPrivateConsent)
            chatLine(enginelines::PrivateMicLine(m.account, u->UserNameText(), m.state), true, 3);
    }

    void userLeave(const UserLeave &m)
    {
        bool visible = true;
        if (TRoomUserData *u = user(m.account))
            visible = u->Invisible == 0;
        m_users.erase(m.account);
        if (!toSink([&](IClientViewSink *k) { k->OnUserLeave(m.account); }))
            return;
        if (m.announce && visible && m_room.EnterInfoEnabled)
            chatLine(enginelines::LeaveLine(m.account, m.name), true, 3);
    }

    void chat(const ChatMessage &m)
    {
        if (enginelines::IsColorWordMessage(m.html)) {
            const QByteArray sn = gbk::encode(m.senderName), rn = gbk::encode(m.receiverName),
                             text = gbk::encode(m.html);
            toSink([&](IClientViewSink *k) {
                k->OnColorWord(sn.constData(), rn.constData(), text.constData(), m.sender, m.receiver, m.senderLevel,
                               m.senderRank, m.receiverLevel, m.receiverRank, m.senderSeal, m.receiverSeal);
            });
            return;
        }
        const bool isPrivate = m.isPrivate != 0;
        if (!chatLine(enginelines::ChatLine(m, int32_t(m_me.UserID), m_folder), !isPrivate, isPrivate ? 2 : 1))
            return;
        // A private message to me that is not itself an automatic reply may be answered automatically.
        if (isPrivate && m.receiver == int32_t(m_me.UserID) && !m.autoReply) {
            const QByteArray sn = gbk::encode(m.senderName);
            toSink([&](IClientViewSink *k) { k->OnReplyRequest(m.sender, sn.constData(), 0); });
        }
    }

    void broadcast(const roomproto::Broadcast &m)
    {
        switch (m.kind) {
        case roomproto::Broadcast::Horn:
        case roomproto::Broadcast::WorldHorn: {
            const QByteArray line = gbk::encode(enginelines::HornLine(m, m_folder));
            toSink([&](IClientViewSink *k) { k->OnHornLine(line.constData()); });
            break;
        }
        case roomproto::Broadcast::RoomNotice: {
            const QString line = enginelines::RoomNoticeLine(m, m_folder);
            if (!chatLine(line, true, 0))
                return;
            const QByteArray tip = gbk::encode(line);
            toSink([&](IClientViewSink *k) { k->OnRollingTip(tip.constData(), 0); });
            break;
        }
        case roomproto::Broadcast::SystemNotice: {
            const QString line = enginelines::SystemNoticeLine(m, m_folder);
            if (!chatLine(line, true, 0))
                return;
            const QByteArray tip = gbk::encode(line);
            toSink([&](IClientViewSink *k) { k->OnRollingTip(tip.constData(), 500000); });
            break;
        }
        default:
            debugLine(QStringLiteral("ClientEngine: broadcast kind %1 ignored").arg(m.kind));
            break;
        }
    }

    // ---- To the sink ----------------------------------------------------------------------------------

    // Calls the sink. False when the engine must stop what it was doing: the sink shut it down, released it,
    // or started another connection from inside the call.
    template <class F> bool toSink(F &&call)
    {
        if (!m_sink)
            return true;
        const quint64 generation = m_generation;
        QPointer<TClientEngine> self(this);
        ++m_depth;
        call(m_sink);
        if (!self)
            return false;
        if (--m_depth == 0 && !m_retired.isEmpty())
            letGoRetired();
        return generation == m_generation && m_sink;
    }

    bool chatLine(const QString &html, bool isPublic, int16_t kind)
    {
        const QByteArray line = gbk::encode(html);
        return toSink([&](IClientViewSink *k) { k->OnChatLine(line.constData(), isPublic ? 1 : 0, kind); });
    }

    bool systemLine(const QString &text, bool isPublic) { return chatLine(enginelines::SystemTextLine(text), isPublic, 0); }

    void loginFailed(const QString &why)
    {
        clearUsers();
        const QByteArray t = gbk::encode(why);
        toSink([&](IClientViewSink *k) { k->OnLoginFailed(t.constData()); });
    }

    // Runs `fn` from the event loop, unless the connection it belongs to has changed by then.
    void post(std::function<void()> fn)
    {
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            this,
            [this, generation, fn = std::move(fn)] {
                if (generation == m_generation)
                    fn();
            },
            Qt::QueuedConnection);
    }

    IClientViewSink *m_sink = nullptr;
    QList<uint32_t> m_servers;
    int m_serverIndex = -1;
    roomproto::EnterRoom m_enter;
    State m_state = State::Idle;
    QString m_refusal; // why the last server was given up, when it said so
    QTcpSocket *m_socket = nullptr;
    FrameDecoder m_decoder;
    QTimer m_connectTimer;
    QTimer m_keepAlive;
    QElapsedTimer m_heard;
    quint64 m_generation = 0;
    int m_depth = 0;
    struct Retired
    {
        QPointer<QTcpSocket> socket;
        bool lingers = false;
    };
    QList<Retired> m_retired; // dropped while a call into the sink was open
    const QString m_folder;

    TMyUserData m_me;
    QByteArray m_mediaKey; // zero-terminated through constData()
    TRoomData m_room;
    TRoomNoticeData m_notices;
    std::unordered_map<int32_t, std::unique_ptr<TRoomUserData>> m_users;
};

} // namespace

extern "C" Q_DECL_EXPORT IClientEngine *CreateClientEngine()
{
    return new TClientEngine();
}

// The application object of the program; windows the library creates belong to it.
extern "C" Q_DECL_EXPORT void SetApplication(QCoreApplication *app)
{
    g_application = app;
}
