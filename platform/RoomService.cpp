// The room service's connections: accepting and closing them, their frames, one handler per request, and
// the helpers the other parts share. Entering is in RoomServiceEntry.cpp, the members' requests in
// RoomServiceRequests.cpp, microphones and media in RoomServiceMedia.cpp.
#include "RoomService.h"
#include "TcpListen.h"
#include "RoomServiceParts.h"

#include "AccountStore.h"
#include "RoomRights.h"

#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

using namespace roomproto;
namespace rr = roomrights;


using roomservice::userLabel;

// ---- Service ---------------------------------------------------------------------------------------------

RoomService::RoomService(const PlatformConfig &config, AccountStore &accounts, RoomStore &rooms,
                         PasswordChecker &checker, QObject *parent)
    : QObject(parent), m_config(config), m_accounts(accounts), m_store(rooms), m_checker(checker),
      m_roomGuesses(PasswordChecker::settingsFrom(config).guard), m_ledger(accounts)
{
    m_clock.start();
    m_server.setMaxPendingConnections(128);
    m_server.setServiceName(QStringLiteral("room service"));
    loadSeals();
    loadGifts();
    scheduleCityTitleReset();
    connect(&m_server, &QTcpServer::newConnection, this, &RoomService::acceptConnections);
    ResumeAcceptingAfterErrors(m_server);
}

RoomService::~RoomService()
{
    m_server.close();
    for (Connection *c : std::as_const(m_connections))
        c->socket->disconnect(c);
    qDeleteAll(m_rooms);
    // The connections are children and go with this object.
}

bool RoomService::listen(QString *error)
{
    return ListenForService(m_server, "room service", m_config.roomAddress, m_config.roomPort, error);
}

int RoomService::memberCount(qint32 room) const
{
    const Room *r = m_rooms.value(room);
    return r ? int(r->members.size()) : 0;
}

int RoomService::visibleMemberCount(qint32 room) const
{
    const Room *r = m_rooms.value(room);
    if (!r)
        return 0;
    int n = 0;
    for (const Connection *c : r->members)
        if (!c->invisible)
            ++n;
    return n;
}

void RoomService::log(const QString &line) const
{
    if (m_config.verbose)
        QTextStream(stderr) << "room service: " << line << Qt::endl;
}

void RoomService::acceptConnections()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        const QHostAddress peer = s->peerAddress();
        // Full: the newcomer takes the place of the connection of the heaviest address that has waited
        // longest without entering a room (members in rooms are never closed for it).
        const AdmissionLimits limits{m_config.roomMaxConnections, m_config.roomMaxConnectionsPerAddress};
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
    c->idle.stop();
    if (why)
        log(QStringLiteral("connection %1 closed: %2").arg(QString::number(c->serial), QLatin1String(why)));
    if (c->room) {
        Room *room = c->room;
        micMemberGone(c);
        room->members.removeOne(c);
        if (room->byAccount.value(c->number()) == c)
            room->byAccount.remove(c->number());
        announceLeave(c);
        c->room = nullptr;
    }
    if (!c->mediaKey.isEmpty()) {
        m_mediaKeys.remove(c->mediaKey);
        c->mediaKey.clear();
        mediaChanged();
    }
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
            c->idle.start();
        if (!handle(c, f)) {
            closeConnection(c, "malformed message");
            break;
        }
    }
    c->reading = false;
}

void RoomService::checkPassword(Connection *c, quint32 account, const QString &digest,
                                std::function<void(const PasswordChecker::Result &)> then)
{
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
        s.systemText(c, text());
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
        {req::Chat, on<SendChat>([](S &s, C *c, const SendChat &m) { s.chat(c, m); })},
        {req::Shake, on<Account>([](S &s, C *c, const Account &m) { s.shake(c, m.account); })},
        {req::PlayDice, on<Value>([](S &s, C *c, const Value &) { s.dice(c); })},
        {req::AddFavorite, on<Empty>([](S &s, C *c, const Empty &) { s.addFavorite(c); })},
        {req::ExchangePoints, on<Value>([](S &s, C *c, const Value &m) { s.exchangePoints(c, m.value); })},
        {req::ModifyInfo, on<ModifyMyInfo>([](S &s, C *c, const ModifyMyInfo &m) { s.modifyInfo(c, m); })},
        {req::RequestUserDetail, on<Account>([](S &s, C *c, const Account &m) { s.userDetail(c, m.account); })},
        {req::QueryUserIP, on<Account>([](S &s, C *c, const Account &m) { s.queryAddress(c, m.account); })},
        {req::SetTempManager, on<Account>([](S &s, C *c, const Account &m) { s.setTempManager(c, m.account, true); })},
        {req::CancelTempManager,
         on<Account>([](S &s, C *c, const Account &m) { s.setTempManager(c, m.account, false); })},
        {req::SetRoomManager, on<Account>([](S &s, C *c, const Account &m) { s.setRoomManager(c, m.account); })},
        {req::KickUser, on<Pair>([](S &s, C *c, const Pair &m) { s.kick(c, m.first, m.second); })},
        {req::BanChat, on<BanChat>([](S &s, C *c, const BanChat &m) { s.banChat(c, m); })},
        {req::RoomNotice, on<Html>([](S &s, C *c, const Html &m) { s.roomNotice(c, m.html); })},
        {req::SystemNotice, on<Html>([](S &s, C *c, const Html &m) { s.systemNotice(c, m.html); })},
        {req::Horn, on<SendHorn>([](S &s, C *c, const SendHorn &m) { s.horn(c, m); })},
        {req::SaveSettings, on<SaveRoomSettings>([](S &s, C *c, const SaveRoomSettings &m) { s.saveSettings(c, m); })},
        {req::OpenMic, on<Value>([](S &s, C *c, const Value &m) { s.openMic(c, m.value); })},
        {req::InviteToMic, on<Pair>([](S &s, C *c, const Pair &m) { s.inviteToMic(c, m.first, m.second); })},
        {req::CloseMic, on<Empty>([](S &s, C *c, const Empty &) { s.closeMic(c); })},
        {req::RemoveFromMic, on<Account>([](S &s, C *c, const Account &m) { s.removeFromMic(c, m.account); })},
        {req::RequestPriVideo, on<Account>([](S &s, C *c, const Account &m) { s.requestPriVideo(c, m.account); })},
        {req::StopVideo, on<Account>([](S &s, C *c, const Account &m) { s.stopVideo(c, m.account); })},
        {req::CutPersonMicViewer, on<Account>([](S &s, C *c, const Account &m) { s.cutViewer(c, m.account); })},
        {req::AnswerRequest, on<Pair>([](S &s, C *c, const Pair &m) { s.answerRequest(c, m.first, m.second); })},
        {req::Gift, on<GiveGift>([](S &s, C *c, const GiveGift &m) { s.giveGift(c, m); })},
        {req::Cheque, on<GiveCheque>([](S &s, C *c, const GiveCheque &m) { s.giveCheque(c, m); })},
        {req::StampSeal, on<StampSeal>([](S &s, C *c, const StampSeal &m) { s.stampSeal(c, m); })},
        {req::ClearSeal, on<ClearSeal>([](S &s, C *c, const ClearSeal &m) { s.clearSeal(c, m); })},
        {req::Reserved12, refused(&roomtext::unsupported)},
    };
    return table;
}

bool RoomService::handle(Connection *c, const Frame &f)
{
    // The first thing a connection says is its entry; anything else is a protocol error.
    if (!c->inRoom())
        return f.command == req::Enter && withMessage<EnterRoom>(f, [&](const EnterRoom &m) { enter(c, m); });
    const auto &table = requestHandlers();
    const auto it = table.constFind(f.command);
    return it != table.cend() && (*it)(*this, c, f); // anything else is not a command of this protocol
}

void RoomService::addFavorite(Connection *c)
{
    const qint32 number = c->room->record.info.number;
    if (m_store.addFavorite(c->account.number, number))
        systemText(c, QStringLiteral("已将房间 %1 加入收藏夹。").arg(number));
    else
        systemText(c, roomtext::serviceFault());
}


UserInfo RoomService::userInfo(const Connection *c) const { return userInfo(c, c->room); }

UserInfo RoomService::userInfo(const Connection *c, const Room *room) const
{
    UserInfo u;
    u.account = c->number();
    u.name = c->account.nickname;
    u.face = c->account.face;
    u.level = c->level;
    u.rank = qint16(c->account.rank);
    u.star = qint16(c->account.star);
    u.invisible = c->invisible ? 1 : 0;
    u.camera = c->camera ? 1 : 0;
    u.seal = activeSeal(c->account.number);
    if (room) {
        const qint64 until = room->chatBans.value(c->account.number, Never);
        u.chatBanned = until > now() ? 1 : 0;
        u.micState = room->mics.state(c->number());
    }
    return u;
}

RoomState RoomService::roomStateFor(const Room &room, const Connection *c) const
{
    RoomState s{room.record.info, SanitizeRoomNotices(room.record.notices)};
    // The room password goes only to those who may edit the room.
    if (!rr::MayEditRoom(c->level))
        s.room.password.clear();
    return s;
}

void RoomService::systemText(Connection *c, const QString &text, bool isPublic)
{
    c->send(Encode(evt::SystemText, SystemText{text, uint8_t(isPublic ? 1 : 0)}));
}

void RoomService::actionLine(Room &room, const Connection *actor, const Connection *target, const QString &line,
                             const Connection *except)
{
    const QByteArray frame = Encode(evt::SystemText, SystemText{line, 1});
    const bool hidden = actor->invisible || target->invisible;
    sendToRoom(room, frame, except, hidden);
    if (!hidden)
        return;
    for (const Connection *party : {actor, target == actor ? nullptr : target})
        if (party && party != except && !rr::SeesInvisible(party->level))
            const_cast<Connection *>(party)->send(frame);
}

void RoomService::sendToRoom(Room &room, const QByteArray &frame, const Connection *except, bool onlySeers)
{
    const QList<Connection *> members = room.members; // a send may not change the list, but be sure
    for (Connection *m : members)
        if (m != except && !m->closing && (!onlySeers || rr::SeesInvisible(m->level)))
            m->send(frame);
}

RoomService::Connection *RoomService::target(Connection *actor, qint32 account, bool allowSelf)
{
    Connection *t = actor->room->byAccount.value(account);
    if (!t || t->closing || (t->invisible && !rr::SeesInvisible(actor->level))) {
        systemText(actor, roomtext::userGone());
        return nullptr;
    }
    if (t == actor && !allowSelf) {
        systemText(actor, roomtext::notYourself());
        return nullptr;
    }
    return t;
}

RoomService::Connection *RoomService::managedTarget(Connection *actor, bool allowed, qint32 account, bool mustOutrank)
{
    if (!allowed) {
        systemText(actor, roomtext::noRight());
        return nullptr;
    }
    Connection *t = target(actor, account);
    if (t && mustOutrank && !rr::Outranks(actor->level, t->level)) {
        systemText(actor, roomtext::notAboveTarget());
        return nullptr;
    }
    return t;
}

void RoomService::refreshLevel(Connection *c)
{
    const RoomInfo &info = c->room->record.info;
    rr::RoomRoles roles;
    roles.master = c->account.number == info.master;
    roles.viceMaster = !roles.master
                       && std::find(std::begin(info.vice), std::end(info.vice), c->account.number) != std::end(info.vice);
    roles.roomManager = c->room->managers.contains(c->account.number);
    roles.tempManager = c->room->tempManagers.contains(c->account.number);
    const qint16 level = rr::RoomLevel(c->account.level, roles);
    if (level == c->level)
        return;
    const bool couldEdit = rr::MayEditRoom(c->level);
    c->level = level;
    sendToRoom(*c->room, Encode(evt::UserLevel, UserLevel{c->number(), level}), nullptr, c->invisible);
    if (c->invisible)
        c->send(Encode(evt::UserLevel, UserLevel{c->number(), level}));
    // What the room record shows him (the password) follows his level.
    if (couldEdit != rr::MayEditRoom(level))
        c->send(Encode(evt::RoomState, roomStateFor(*c->room, c)));
}
