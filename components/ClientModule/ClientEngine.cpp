// The operations of the room engine and its connection's life: servers tried in turn, the entry, keep-alive,
// loss and the sockets let go. See ClientEngine.h.
#include "ClientEngine.h"

#include "EngineLines.h"
#include "Gbk.h"
#include "PlatformTls.h"
#include "WarmConnections.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <utility>

using namespace roomproto;

extern "C" Q_DECL_EXPORT IClientEngine *CreateClientEngine();

namespace clientengine {

namespace {

QPointer<QCoreApplication> g_application;

constexpr int ConnectTimeoutMs = 5000;
constexpr int KeepAliveMs = 30000;
// Nothing heard for this long while in a room: the connection is taken as lost.
constexpr int SilenceLimitMs = 3 * KeepAliveMs + 5000;

// A video capture device is present (what the room shows beside the user's name).
bool hasCamera()
{
    // Capture devices are /dev/video0, /dev/video1, ...; a few stat calls instead of listing /dev. The answer
    // is kept a few seconds: entering several rooms at once (or again) looks once, a camera plugged in is
    // seen on the next entry after that.
    static QElapsedTimer checked;
    static bool present = false;
    if (checked.isValid() && checked.elapsed() < 5000)
        return present;
    present = false;
    for (int i = 0; i < 16 && !present; ++i)
        present = ::access(("/dev/video" + std::to_string(i)).c_str(), F_OK) == 0;
    checked.start();
    return present;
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

template <class T> void zero(T &record) { std::memset(&record, 0, sizeof record); }

} // namespace

void debugLine(const QString &text)
{
    // The switch file is looked for at most every two seconds: a file check on every line cost each room
    // entry a few system calls.
    static QElapsedTimer checked;
    static bool on = false;
    if (!checked.isValid() || checked.elapsed() >= 2000) {
        on = QFileInfo::exists(QStringLiteral("Debug.txt"));
        checked.start();
    }
    if (on) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

QString fromGbk(const char *text) { return text ? gbk::decode(QByteArray(text)) : QString(); }

TClientEngine::TClientEngine()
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

TClientEngine::~TClientEngine()
{
    dropSocket(false);
}

// ---- IClientEngine ----------------------------------------------------------------------------------------

void TClientEngine::Release()
{
    m_sink = nullptr;
    ++m_generation;
    dropSocket(false);
    if (m_inSinkCall)
        deleteLater(); // the caller is a callback, with the engine's frames below it
    else
        delete this;
}

int32_t TClientEngine::SetViewSink(IClientViewSink *sink)
{
    m_sink = sink;
    return 0;
}

int32_t TClientEngine::AddServer(uint32_t ipAddress)
{
    m_servers.append(ipAddress);
    return 0;
}

int32_t TClientEngine::BeginConnect()
{
    ++m_generation;
    dropSocket(false);
    m_servers.clear();
    m_state = State::Idle;
    m_mediaKey.clear();
    m_mediaRelay.clear();
    m_mediaKeyText.clear();
    clearUsers();
    return 0;
}

int32_t TClientEngine::EnterRoom(int32_t roomNumber, int32_t account, const char *roomPassword,
                                 const char *passwordHash, int32_t port, int32_t hidden, int32_t roomsEntered)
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

int32_t TClientEngine::LeaveRoom()
{
    if (m_state == State::Entered)
        sendFrame(Encode(req::Leave, Empty{}));
    ++m_generation;
    dropSocket(true);
    m_state = State::Ended;
    clearUsers();
    return 0;
}

int32_t TClientEngine::OpenMic(int32_t kind) { return request(req::OpenMic, Value{kind}); }
int32_t TClientEngine::InviteToMic(int32_t kind, int32_t account) { return request(req::InviteToMic, Pair{kind, account}); }
int32_t TClientEngine::CloseMic() { return request(req::CloseMic, Empty{}); }
int32_t TClientEngine::RemoveFromMic(int32_t account) { return request(req::RemoveFromMic, Account{account}); }
int32_t TClientEngine::Reserved12() { return request(req::Reserved12, Empty{}); }

int32_t TClientEngine::SendChat(int32_t target, const char *targetName, int32_t isPrivate, int32_t autoReply,
                                const char *html)
{
    roomproto::SendChat m;
    m.target = target;
    m.targetName = fromGbk(targetName);
    m.isPrivate = isPrivate ? 1 : 0;
    m.autoReply = autoReply ? 1 : 0;
    m.html = fromGbk(html);
    return request(req::Chat, m);
}

int32_t TClientEngine::GiveGift(int32_t recipient, int32_t gift, int32_t count, const char *message, int32_t world)
{
    return request(req::Gift, roomproto::GiveGift{recipient, gift, count, fromGbk(message), uint8_t(world ? 1 : 0)});
}

int32_t TClientEngine::GiveCheque(int32_t recipient, int32_t gift, int32_t amount, const char *name)
{
    return request(req::Cheque, roomproto::GiveCheque{recipient, gift, amount, fromGbk(name)});
}

int32_t TClientEngine::ModifyMyInfo(const char *oldHash, const char *nickname, const char *newHash, int32_t face)
{
    return request(req::ModifyInfo, roomproto::ModifyMyInfo{fromGbk(oldHash), fromGbk(nickname), fromGbk(newHash), face});
}

int32_t TClientEngine::ExchangePoints(int32_t points) { return request(req::ExchangePoints, Value{points}); }
int32_t TClientEngine::PlayDice(int32_t value) { return request(req::PlayDice, Value{value}); }
int32_t TClientEngine::AddFavorite() { return request(req::AddFavorite, Empty{}); }
int32_t TClientEngine::RequestUserDetail(int32_t account) { return request(req::RequestUserDetail, Account{account}); }

int32_t TClientEngine::StampSeal(int32_t account, int32_t sealKey, const char *name)
{
    return request(req::StampSeal, roomproto::StampSeal{account, sealKey, fromGbk(name)});
}

int32_t TClientEngine::ClearSeal(int32_t account, const char *name)
{
    return request(req::ClearSeal, roomproto::ClearSeal{account, fromGbk(name)});
}

int32_t TClientEngine::QueryUserIP(int32_t account) { return request(req::QueryUserIP, Account{account}); }
int32_t TClientEngine::SetTempManager(int32_t account) { return request(req::SetTempManager, Account{account}); }
int32_t TClientEngine::CancelTempManager(int32_t account) { return request(req::CancelTempManager, Account{account}); }
int32_t TClientEngine::SetRoomManager(int32_t account) { return request(req::SetRoomManager, Account{account}); }
int32_t TClientEngine::KickUser(int32_t mode, int32_t account) { return request(req::KickUser, Pair{mode, account}); }
int32_t TClientEngine::SendRoomNotice(const char *html) { return request(req::RoomNotice, Html{fromGbk(html)}); }
int32_t TClientEngine::SendSystemNotice(const char *html) { return request(req::SystemNotice, Html{fromGbk(html)}); }

int32_t TClientEngine::SendHorn(const char *html, int32_t world)
{
    return request(req::Horn, roomproto::SendHorn{fromGbk(html), uint8_t(world ? 1 : 0)});
}

int32_t TClientEngine::SaveRoomSettings(const TRoomData *room, int32_t roomChanged, const TRoomNoticeData *notices,
                                        int32_t noticesChanged)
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

int32_t TClientEngine::RequestPriVideo(int32_t account) { return request(req::RequestPriVideo, Account{account}); }
int32_t TClientEngine::StopVideo(int32_t account) { return request(req::StopVideo, Account{account}); }
int32_t TClientEngine::CutPersonMicViewer(int32_t account) { return request(req::CutPersonMicViewer, Account{account}); }
int32_t TClientEngine::AnswerRequest(int32_t account, int32_t agree) { return request(req::AnswerRequest, Pair{account, agree}); }

int32_t TClientEngine::BanChat(int32_t account, int32_t kind, int32_t milliseconds, int32_t ban)
{
    return request(req::BanChat, roomproto::BanChat{account, kind, milliseconds, uint8_t(ban ? 1 : 0)});
}

int32_t TClientEngine::Shutdown()
{
    if (m_state == State::Entered)
        sendFrame(Encode(req::Leave, Empty{}));
    m_sink = nullptr;
    ++m_generation;
    dropSocket(true);
    m_state = State::Ended;
    return 0;
}

int32_t TClientEngine::Shake(int32_t account) { return request(req::Shake, Account{account}); }

// The configuration of every room connection: the authority beside this library is the only one trusted.
bool roomTls(QSslConfiguration *tls, QString *error)
{
    return platformtls::ClientConfiguration(
        platformtls::TrustFileBeside(reinterpret_cast<const void *>(&CreateClientEngine)), tls, error);
}

// ---- Connection -------------------------------------------------------------------------------------------

void TClientEngine::tryNextServer()
{
    // A connection opened ahead that had finished its handshake and died before anything came back says
    // nothing about the server (the service closes those it kept idle): the same server is tried again, with
    // a connection of its own.
    const bool again = m_onWarm && m_serverIndex >= 0;
    m_onWarm = false;
    dropSocket(false);
    if (!again)
        ++m_serverIndex;
    m_redirects = 0;
    if (m_serverIndex >= m_servers.size()) {
        m_state = State::Ended;
        loginFailed(m_refusal.isEmpty() ? text::noServer() : m_refusal);
        return;
    }
    // IPv4 in network byte order: the bytes in memory are the octets in order.
    openConnection(qFromBigEndian(m_servers.at(m_serverIndex)), m_enter.port, !again);
}

void TClientEngine::openConnection(quint32 hostOrder, quint16 port, bool mayTakeWarm)
{
    // The room connection is TLS, with the platform's authority as the only one trusted.
    QSslConfiguration tls;
    QString noTrust;
    if (!roomTls(&tls, &noTrust)) {
        debugLine(QStringLiteral("ClientEngine: ") + noTrust);
        m_state = State::Ended;
        post([this, noTrust] { loginFailed(noTrust); }); // reported later, as every outcome of connecting is
        return;
    }
    m_state = State::Connecting;
    const quint64 generation = ++m_generation;
    const QString host = QHostAddress(hostOrder).toString();
    QSslSocket *s = mayTakeWarm ? TWarmConnections::instance().Take(hostOrder, port, tls) : nullptr;
    const bool warm = s != nullptr;
    // One still connecting when taken has proved nothing: if it fails, the next server is tried as usual.
    m_onWarm = warm && s->isEncrypted();
    if (s)
        s->setParent(this);
    else
        s = new QSslSocket(this);
    m_socket = s;
    m_decoder.reset();
    connect(s, &QSslSocket::encrypted, this, [this, s] { socketConnected(s); });
    connect(s, &QSslSocket::sslErrors, this, [this, s](const QList<QSslError> &errors) {
        if (s != m_socket)
            return;
        m_refusal = platformtls::RefusalText(errors);
        debugLine(QStringLiteral("ClientEngine: ") + m_refusal);
    });
    connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrames(s); });
    connect(s, &QTcpSocket::errorOccurred, this, [this, s] { socketGone(s); });
    connect(s, &QTcpSocket::disconnected, this, [this, s] { socketGone(s); });
    m_connectTimer.start(ConnectTimeoutMs);
    if (warm) {
        debugLine(QStringLiteral("ClientEngine: entering over the connection opened ahead to %1:%2")
                      .arg(host, QString::number(port)));
        if (s->isEncrypted())
            socketConnected(s); // otherwise its handshake is still running and ends in encrypted()
        return;
    }
    // The last session ticket this service gave is offered, and the ones it gives are kept.
    platformtls::PrepareConnection(s, tls, host, port);
    debugLine(QStringLiteral("ClientEngine: connecting to %1:%2").arg(host, QString::number(port)));
    // Connecting reports its outcome later, through the socket's signals.
    QMetaObject::invokeMethod(
        this,
        [this, s, generation, host, port] {
            if (generation == m_generation && s == m_socket)
                s->connectToHostEncrypted(host, port);
        },
        Qt::QueuedConnection);
}

void TClientEngine::socketConnected(QTcpSocket *s)
{
    if (s != m_socket)
        return;
    m_connectTimer.start(ConnectTimeoutMs * 2); // the answer to the entry must come in time too
    m_state = State::Entering;
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    sendFrame(Encode(req::Enter, m_enter));
}

// The server does not serve the room: the node that does is named, and the same entry goes there, a bounded
// number of times (nodes that disagree about a room cannot keep the client going round).
void TClientEngine::enterElsewhere(const roomproto::EnterElsewhere &m)
{
    if (m_redirects >= MaxEntryRedirects || m.address == 0 || m.port == 0) {
        debugLine(QStringLiteral("ClientEngine: sent on to %1:%2 once too often; trying the next server")
                      .arg(QHostAddress(m.address).toString(), QString::number(m.port)));
        tryNextServer();
        return;
    }
    ++m_redirects;
    debugLine(QStringLiteral("ClientEngine: the room is served by node %1 at %2:%3")
                  .arg(m.node, QHostAddress(m.address).toString(), QString::number(m.port)));
    m_onWarm = false;
    dropSocket(false);
    openConnection(m.address, m.port, false);
}

// Connect time-out, or no answer to the entry.
void TClientEngine::serverFailed()
{
    if (m_state == State::Connecting || m_state == State::Entering)
        tryNextServer();
}

void TClientEngine::socketGone(QTcpSocket *s)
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
    if (m_state == State::Connecting || m_state == State::Entering)
        tryNextServer();
    else if (m_state == State::Entered)
        connectionLost(text::lost());
}

void TClientEngine::endConnection()
{
    ++m_generation;
    dropSocket(false);
    m_state = State::Ended;
}

void TClientEngine::connectionLost(const QString &why)
{
    endConnection();
    clearUsers();
    QByteArray t = gbk::encode(why);
    toSink([&](IClientViewSink *k) { k->OnConnectionEnded(t.constData(), 1); });
}

void TClientEngine::dropSocket(bool graceful)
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
    // The socket may be the one whose signal is running below a call into the sink: let go from the event loop.
    letGo(s, lingers);
}

void TClientEngine::letGo(QTcpSocket *s, bool lingers)
{
    if (lingers && s->state() != QAbstractSocket::UnconnectedState) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QTimer::singleShot(3000, s, [s] {
            s->abort();
            s->deleteLater();
        });
    } else {
        s->deleteLater();
    }
}

void TClientEngine::keepAlive()
{
    if (m_state != State::Entered || !m_socket)
        return;
    if (m_heard.elapsed() > SilenceLimitMs) {
        connectionLost(text::lost());
        return;
    }
    sendFrame(Encode(req::Ping, Empty{}));
}

bool TClientEngine::sendFrame(const QByteArray &frame)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    return m_socket->write(frame) == frame.size();
}

template <class M> int32_t TClientEngine::request(uint32_t command, const M &message)
{
    if (m_state != State::Entered) {
        post([this] { systemLine(text::notInRoom(), false); });
        return -1;
    }
    return sendFrame(Encode(command, message)) ? 0 : -1;
}

// ---- To the sink ------------------------------------------------------------------------------------------

bool TClientEngine::chatLine(const QString &html, bool isPublic, int16_t kind)
{
    const QByteArray line = gbk::encode(html);
    return toSink([&](IClientViewSink *k) { k->OnChatLine(line.constData(), isPublic ? 1 : 0, kind); });
}

bool TClientEngine::systemLine(const QString &text, bool isPublic)
{
    return chatLine(enginelines::SystemTextLine(text), isPublic, 0);
}

void TClientEngine::loginFailed(const QString &why)
{
    clearUsers();
    const QByteArray t = gbk::encode(why);
    toSink([&](IClientViewSink *k) { k->OnLoginFailed(t.constData()); });
}

void TClientEngine::post(std::function<void()> fn)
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

} // namespace clientengine

extern "C" Q_DECL_EXPORT IClientEngine *CreateClientEngine()
{
    return new clientengine::TClientEngine();
}

// The application object of the program; windows the library creates belong to it.
extern "C" Q_DECL_EXPORT void SetApplication(QCoreApplication *app)
{
    clientengine::g_application = app;
}

// A room connection opened ahead of an entry to that server (IPv4 in network byte order) and port, used by the
// next engine that enters there. Nothing happens without the trusted authority: the entry then reports it.
extern "C" Q_DECL_EXPORT void PrepareRoomConnection(uint32_t ipAddress, int32_t port)
{
    QSslConfiguration tls;
    if (port <= 0 || port > 0xFFFF || !QCoreApplication::instance() || !clientengine::roomTls(&tls, nullptr))
        return;
    clientengine::TWarmConnections::instance().Prepare(qFromBigEndian(ipAddress), quint16(port), tls);
    // The entry that follows reports whether a camera is present: looked for now, the answer is kept for it.
    clientengine::hasCamera();
}

// Forgets the session tickets the room services gave: the next entries make full handshakes.
extern "C" Q_DECL_EXPORT void ForgetRoomSessions()
{
    platformtls::ForgetSessions();
}
