// The room service's network side: accepting and closing connections, reading their frames, and handing
// each request to the part that serves it.
#include "RoomService.h"

#include "RoomLeases.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

using namespace roomproto;
using roomservice::Member;

// A member's connection: its socket, frames and timers.
class RoomService::Connection : public QObject, public Member
{
public:
    Connection(RoomService *service, QTcpSocket *socket, quint32 serial)
        : QObject(service), Member(*service, serial, socket->peerAddress()), m_service(service), socket(socket)
    {
        socket->setParent(this);
        heardAt = service->m_hub.now();
        quietLimit = qint64(service->m_hub.config.roomEnterSeconds) * 1000;
        connect(socket, &QTcpSocket::readyRead, this, [this] { m_service->readFrames(this); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { m_service->closeConnection(this, nullptr); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this] { m_service->closeConnection(this, nullptr); });
        opened = QDeadlineTimer::current().deadline();
    }

    // Queues a frame. A client that does not read is dropped (later: never in the middle of a broadcast).
    void write(const QByteArray &frame)
    {
        if (closing || overflowed)
            return;
        socket->write(frame);
        if (PendingOutput(socket) > qint64(m_service->m_hub.config.roomMaxPendingKiB) * 1024) {
            overflowed = true;
            QMetaObject::invokeMethod(
                this, [this] { m_service->closeConnection(this, "does not read what it is sent"); },
                Qt::QueuedConnection);
        }
    }

    RoomService *m_service;
    QTcpSocket *socket;
    FrameDecoder decoder;
    // Closed once quiet this long (the service's clock, ms): before the entry counted from the connection's
    // start whatever it sends, inside the room from its last message.
    qint64 heardAt = 0;
    qint64 quietLimit = 0;
    qint64 opened = 0; // ms, monotonic
    bool overflowed = false;
    bool checking = false; // a password check of this connection is under way: its frames wait
    bool reading = false;  // in readFrames
};

// ---- Service ---------------------------------------------------------------------------------------------

RoomService::RoomService(const PlatformConfig &config, AccountStore &accounts, RoomStore &rooms,
                         PasswordChecker &checker, QObject *parent)
    : QObject(parent), m_checker(checker), m_hub(config, accounts, rooms), m_mics(m_hub), m_entry(m_hub, m_mics),
      m_chat(m_hub), m_money(m_hub), m_settings(m_hub, checker)
{
    m_server.setMaxPendingConnections(128);
    m_server.setServiceName(QStringLiteral("room service"));
    connect(&m_server, &QTcpServer::newConnection, this, &RoomService::acceptConnections);
    ResumeAcceptingAfterErrors(m_server);
    // One timer looks for quiet connections a few times per limit, instead of a timer per connection restarted
    // at every message: each restart looks the timer up in the thread's list of all its timers, so with
    // thousands of members every message cost time in proportion to their number.
    const int shortest = std::min(config.roomEnterSeconds, config.roomIdleSeconds) * 1000;
    m_quietSweep.setInterval(std::clamp(shortest / 4, 50, 1000));
    connect(&m_quietSweep, &QTimer::timeout, this, &RoomService::closeQuietConnections);
    m_quietSweep.start();
}

RoomService::~RoomService()
{
    m_server.close();
    for (Connection *c : std::as_const(m_connections))
        c->socket->disconnect(c);
    // The connections are children and go with this object.
}

bool RoomService::listen(QString *error)
{
    return ListenForService(m_server, "room service", m_hub.config.roomAddress, m_hub.config.roomPort, error);
}

void RoomService::deliverFromOtherNode(const nodeevent::Event &e)
{
    switch (e.kind) {
    case nodeevent::Kind::Broadcast:
        m_hub.sendToAll(Encode(evt::Broadcast, e.broadcast));
        break;
    case nodeevent::Kind::Balance:
        for (quint32 account : e.accounts)
            m_money.showStoredBalance(account);
        break;
    case nodeevent::Kind::Profile:
        m_settings.showStoredProfile(e.account);
        break;
    case nodeevent::Kind::Kick:
        m_settings.kickElsewhere(e);
        break;
    case nodeevent::Kind::Seal:
        m_money.showSeal(e.account, e.seal, e.until);
        break;
    }
}

void RoomService::setRoomLeases(RoomLeases *leases)
{
    m_hub.leases = leases;
    if (!leases)
        return;
    leases->setOccupied([this](qint32 room) { return memberCount(room) > 0; });
    connect(leases, &RoomLeases::roomReleased, this, [this](qint32 room) { m_hub.unloadRoom(room); });
    connect(leases, &RoomLeases::roomLost, this, [this](qint32 room) {
        roomservice::Room *r = m_hub.room(room);
        if (!r)
            return;
        log(QStringLiteral("room %1 is served by another node now; its %2 members here enter again")
                .arg(QString::number(room), QString::number(r->members.size())));
        // Kind 1: the clients enter again at once, and are sent to the node that serves the room.
        const QByteArray ended = Encode(evt::Ended, Ended{roomtext::roomMoved(), 1});
        for (Member *m : QList<Member *>(r->members)) {
            m->send(ended);
            m->link.close(*m, "the room moved to another node", true);
        }
        m_hub.unloadRoom(room);
    });
}

int RoomService::memberCount(qint32 room) const
{
    const roomservice::Room *r = m_hub.room(room);
    return r ? int(r->members.size()) : 0;
}

int RoomService::visibleMemberCount(qint32 room) const
{
    const roomservice::Room *r = m_hub.room(room);
    if (!r)
        return 0;
    int n = 0;
    for (const Member *m : r->members)
        if (!m->invisible)
            ++n;
    return n;
}

void RoomService::acceptConnections()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        const QHostAddress peer = s->peerAddress();
        // Full: the newcomer takes the place of the connection of the heaviest address that has waited
        // longest without entering a room (members in rooms are never closed for it).
        const AdmissionLimits limits{m_hub.config.roomMaxConnections, m_hub.config.roomMaxConnectionsPerAddress};
        const auto admission = AdmitConnection(m_connections, m_perAddress, peer, limits,
                                               [](Connection *c) {
                                                   const bool idle = !c->inRoom() && !c->checking && !c->closing;
                                                   return ConnectionSlot{c->peer, idle ? std::optional<qint64>(c->opened)
                                                                                       : std::nullopt};
                                               });
        if (admission.refused()) {
            RefuseConnection(s, admission.verdict, peer, limits, m_connections.size(), m_refusals);
            continue;
        }
        if (admission.evicted) {
            Connection *evicted = *admission.evicted;
            m_refusals.note(QStringLiteral("closed a connection of %1 that entered no room, for one of %2")
                                .arg(evicted->peer.toString(), peer.toString()));
            closeConnection(evicted, "its place went to a connection of a lighter address");
        }
        auto *c = new Connection(this, s, ++m_serial);
        m_connections.insert(c);
        m_perAddress.add(c->peer);
    }
}

void RoomService::closeConnection(Connection *c, const char *why, bool graceful)
{
    if (c->closing)
        return;
    c->closing = true;
    if (why)
        log(QStringLiteral("connection %1 closed: %2").arg(QString::number(c->serial), QLatin1String(why)));
    m_entry.leave(c);
    m_mics.withdrawMediaKey(c);
    QTcpSocket *s = c->socket;
    s->disconnect(c);
    if (graceful && s->state() == QAbstractSocket::ConnectedState) {
        CloseAfterWrites(s); // what was written still goes out, within a bound
    } else {
        s->abort();
    }
    if (m_connections.remove(c)) {
        m_perAddress.remove(c->peer);
        c->deleteLater();
        emit connectionClosed();
    }
}

void RoomService::readFrames(Connection *c)
{
    c->reading = true;
    while (!c->closing && !c->checking) {
        Frame f;
        const auto r = c->decoder.next(f);
        if (r == FrameDecoder::NeedMore) {
            if (c->socket->bytesAvailable() <= 0)
                break;
            c->decoder.feed(ReadAvailable(*c->socket, 64 * 1024));
            continue;
        }
        if (r == FrameDecoder::Malformed) {
            closeConnection(c, "malformed frame");
            break;
        }
        // Before entering, the time to enter runs whatever is sent; inside, any message keeps it alive.
        SecureServer::requestArrived(c->socket);
        if (c->inRoom())
            c->heardAt = m_hub.now();
        if (!handle(c, f)) {
            closeConnection(c, "malformed message");
            break;
        }
    }
    c->reading = false;
}

void RoomService::checkPassword(Member &m, quint32 account, const QString &digest,
                                std::function<void(const PasswordChecker::Result &)> then)
{
    auto *c = static_cast<Connection *>(&m);
    c->checking = true;
    // What the client sends meanwhile waits, in a bounded buffer (then TCP holds it back).
    c->socket->setReadBufferSize(256 * 1024);
    m_checker.check(c->peer, account, digest, c, [this, c, then = std::move(then)](const PasswordChecker::Result &r) {
        c->checking = false;
        if (c->closing)
            return;
        c->socket->setReadBufferSize(0);
        then(r);
        if (!c->reading)
            readFrames(c); // answered after the check: go on with what arrived meanwhile
    });
}

void RoomService::send(Member &m, const QByteArray &frame) { static_cast<Connection &>(m).write(frame); }

void RoomService::close(Member &m, const char *why, bool graceful)
{
    closeConnection(static_cast<Connection *>(&m), why, graceful);
}

void RoomService::entered(Member &m)
{
    auto &c = static_cast<Connection &>(m);
    c.quietLimit = qint64(m_hub.config.roomIdleSeconds) * 1000;
    c.heardAt = m_hub.now();
}

void RoomService::closeQuietConnections()
{
    const qint64 now = m_hub.now();
    QList<Connection *> quiet;
    for (Connection *c : std::as_const(m_connections))
        if (!c->closing && now - c->heardAt >= c->quietLimit)
            quiet.append(c);
    for (Connection *c : std::as_const(quiet))
        closeConnection(c, "idle");
}

// ---- Dispatch ----------------------------------------------------------------------------------------------

namespace {

// Decodes the frame as M and runs `act` on it; false (the connection closes) when it is no M.
template <class M, class F> bool withMessage(const Frame &f, F &&act)
{
    const auto m = Decode<M>(f.payload);
    if (!m)
        return false;
    act(*m);
    return true;
}

} // namespace

template <class M> RoomService::RequestHandler RoomService::on(void (*act)(RoomService &, Connection *, const M &))
{
    return [act](RoomService &s, Connection *c, const Frame &f) {
        return withMessage<M>(f, [&](const M &m) { act(s, c, m); });
    };
}

// An operation whose feature the service does not offer yet: a well-formed request gets a system line saying
// so; a malformed one closes the connection like any other.
RoomService::RequestHandler RoomService::refused(QString (*text)())
{
    return [text](RoomService &s, Connection *c, const Frame &f) {
        if (!ClientPayloadValid(f.command, f.payload))
            return false;
        s.m_hub.systemText(c, text());
        return true;
    };
}

// The requests of a member of a room, by command. The entry is not among them: one per connection.
const QHash<uint32_t, RoomService::RequestHandler> &RoomService::requestHandlers()
{
    using S = RoomService;
    using C = Connection;
    static const QHash<uint32_t, RequestHandler> table = {
        {req::Leave, on<Empty>([](S &s, C *c, const Empty &) { s.closeConnection(c, nullptr, true); })},
        {req::Ping, on<Empty>([](S &, C *c, const Empty &) { c->send(Encode(evt::Pong, Empty{})); })},
        {req::Chat, on<SendChat>([](S &s, C *c, const SendChat &m) { s.m_chat.chat(c, m); })},
        {req::Shake, on<Account>([](S &s, C *c, const Account &m) { s.m_chat.shake(c, m.account); })},
        {req::PlayDice, on<Value>([](S &s, C *c, const Value &) { s.m_chat.dice(c); })},
        {req::AddFavorite, on<Empty>([](S &s, C *c, const Empty &) { s.m_settings.addFavorite(c); })},
        {req::ExchangePoints, on<Value>([](S &s, C *c, const Value &m) { s.m_money.exchangePoints(c, m.value); })},
        {req::ModifyInfo, on<ModifyMyInfo>([](S &s, C *c, const ModifyMyInfo &m) { s.m_settings.modifyInfo(c, m); })},
        {req::RequestUserDetail, on<Account>([](S &s, C *c, const Account &m) { s.m_settings.userDetail(c, m.account); })},
        {req::QueryUserIP, on<Account>([](S &s, C *c, const Account &m) { s.m_settings.queryAddress(c, m.account); })},
        {req::SetTempManager, on<Account>([](S &s, C *c, const Account &m) { s.m_settings.setTempManager(c, m.account, true); })},
        {req::CancelTempManager,
         on<Account>([](S &s, C *c, const Account &m) { s.m_settings.setTempManager(c, m.account, false); })},
        {req::SetRoomManager, on<Account>([](S &s, C *c, const Account &m) { s.m_settings.setRoomManager(c, m.account); })},
        {req::KickUser, on<Pair>([](S &s, C *c, const Pair &m) { s.m_settings.kick(c, m.first, m.second); })},
        {req::BanChat, on<BanChat>([](S &s, C *c, const BanChat &m) { s.m_chat.banChat(c, m); })},
        {req::RoomNotice, on<Html>([](S &s, C *c, const Html &m) { s.m_chat.roomNotice(c, m.html); })},
        {req::SystemNotice, on<Html>([](S &s, C *c, const Html &m) { s.m_chat.systemNotice(c, m.html); })},
        {req::Horn, on<SendHorn>([](S &s, C *c, const SendHorn &m) { s.m_money.horn(c, m); })},
        {req::SaveSettings, on<SaveRoomSettings>([](S &s, C *c, const SaveRoomSettings &m) { s.m_settings.saveSettings(c, m); })},
        {req::OpenMic, on<Value>([](S &s, C *c, const Value &m) { s.m_mics.openMic(c, m.value); })},
        {req::InviteToMic, on<Pair>([](S &s, C *c, const Pair &m) { s.m_mics.inviteToMic(c, m.first, m.second); })},
        {req::CloseMic, on<Empty>([](S &s, C *c, const Empty &) { s.m_mics.closeMic(c); })},
        {req::RemoveFromMic, on<Account>([](S &s, C *c, const Account &m) { s.m_mics.removeFromMic(c, m.account); })},
        {req::RequestPriVideo, on<Account>([](S &s, C *c, const Account &m) { s.m_mics.requestPriVideo(c, m.account); })},
        {req::StopVideo, on<Account>([](S &s, C *c, const Account &m) { s.m_mics.stopVideo(c, m.account); })},
        {req::CutPersonMicViewer, on<Account>([](S &s, C *c, const Account &m) { s.m_mics.cutViewer(c, m.account); })},
        {req::AnswerRequest, on<Pair>([](S &s, C *c, const Pair &m) { s.m_mics.answerRequest(c, m.first, m.second); })},
        {req::Gift, on<GiveGift>([](S &s, C *c, const GiveGift &m) { s.m_money.giveGift(c, m); })},
        {req::Cheque, on<GiveCheque>([](S &s, C *c, const GiveCheque &m) { s.m_money.giveCheque(c, m); })},
        {req::StampSeal, on<StampSeal>([](S &s, C *c, const StampSeal &m) { s.m_money.stampSeal(c, m); })},
        {req::ClearSeal, on<ClearSeal>([](S &s, C *c, const ClearSeal &m) { s.m_money.clearSeal(c, m); })},
        {req::Reserved12, refused(&roomtext::unsupported)},
    };
    return table;
}

bool RoomService::handle(Connection *c, const Frame &f)
{
    // The first thing a connection says is its entry; anything else is a protocol error.
    if (!c->inRoom())
        return f.command == req::Enter && withMessage<EnterRoom>(f, [&](const EnterRoom &m) { m_entry.enter(c, m); });
    const auto &table = requestHandlers();
    const auto it = table.constFind(f.command);
    return it != table.cend() && (*it)(*this, c, f); // anything else is not a command of this protocol
}
