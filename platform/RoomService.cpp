#include "RoomService.h"
#include "TcpListen.h"
#include "RoomServiceParts.h"

#include "AccountStore.h"
#include "Gbk.h"
#include "PasswordHash.h"
#include "RoomRules.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QtEndian>

#include <chrono>
#include <limits>

using namespace roomproto;
namespace rr = roomrules;

namespace {

constexpr int MaxNicknameBytes = 31;
constexpr int MaxFace = 9999;
constexpr int MaxBroadcastBytes = 4096;
constexpr qint64 MaxBanMs = 7LL * 24 * 3600 * 1000;

QByteArray digestKey(const QString &digest)
{
    return QCryptographicHash::hash(digest.trimmed().toLower().toLatin1(), QCryptographicHash::Sha256);
}

} // namespace

using roomservice::userLabel;

// ---- Service ---------------------------------------------------------------------------------------------

RoomService::RoomService(const PlatformConfig &config, AccountStore &accounts, RoomStore &rooms, QObject *parent)
    : QObject(parent), m_config(config), m_accounts(accounts), m_store(rooms)
{
    m_clock.start();
    m_server.setMaxPendingConnections(128);
    loadSeals();
    scheduleCityTitleReset();
    connect(&m_server, &QTcpServer::newConnection, this, &RoomService::acceptConnections);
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
        if (m_connections.size() >= m_config.roomMaxConnections) {
            log(QStringLiteral("connection refused: %1 open").arg(m_connections.size()));
            s->abort();
            s->deleteLater();
            continue;
        }
        auto *c = new Connection(this, s, ++m_serial);
        m_connections.insert(c);
    }
}

void RoomService::closeConnection(Connection *c, const char *why, bool graceful)
{
    if (c->closing)
        return;
    c->closing = true;
    c->idle.stop();
    if (why)
        log(QStringLiteral("connection %1 closed: %2").arg(c->serial).arg(QLatin1String(why)));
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
        // What was written still goes out, within a bound.
        s->setParent(nullptr);
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QTimer::singleShot(5000, s, [s] {
            s->abort();
            s->deleteLater();
        });
        s->disconnectFromHost();
    } else {
        s->abort();
    }
    if (m_connections.remove(c)) {
        c->deleteLater();
        emit connectionClosed();
    }
}

void RoomService::readFrames(Connection *c)
{
    while (!c->closing && c->socket->bytesAvailable() > 0) {
        c->decoder.feed(c->socket->read(64 * 1024));
        Frame f;
        for (;;) {
            const auto r = c->decoder.next(f);
            if (r == FrameDecoder::NeedMore)
                break;
            if (r == FrameDecoder::Malformed) {
                closeConnection(c, "malformed frame");
                return;
            }
            c->idle.start();
            if (!handle(c, f)) {
                closeConnection(c, "malformed message");
                return;
            }
            if (c->closing)
                return;
        }
    }
}

// ---- Dispatch ----------------------------------------------------------------------------------------------

bool RoomService::handle(Connection *c, const Frame &f)
{
    if (!c->inRoom()) {
        // The first thing a connection says is its entry; anything else is a protocol error.
        if (f.command != req::Enter)
            return false;
        const auto m = Decode<EnterRoom>(f.payload);
        if (!m)
            return false;
        enter(c, *m);
        return true;
    }

#define QV_TAKE(type, var)                                                                                     \
    const auto var = Decode<type>(f.payload);                                                                  \
    if (!var)                                                                                                  \
        return false;

    // An operation whose feature the service does not offer yet: a well-formed request gets a system line
    // saying so; a malformed one closes the connection like any other.
    auto refuse = [&](const QString &text) {
        if (!ClientPayloadValid(f.command, f.payload))
            return false;
        systemText(c, text);
        return true;
    };

    switch (f.command) {
    case req::Enter:
        return false; // one entry per connection
    case req::Leave: {
        QV_TAKE(Empty, m);
        closeConnection(c, nullptr, true);
        return true;
    }
    case req::Ping: {
        QV_TAKE(Empty, m);
        c->send(Encode(evt::Pong, Empty{}));
        return true;
    }
    case req::Chat: {
        QV_TAKE(SendChat, m);
        chat(c, *m);
        return true;
    }
    case req::Shake: {
        QV_TAKE(Account, m);
        shake(c, m->account);
        return true;
    }
    case req::PlayDice: {
        QV_TAKE(Value, m);
        dice(c);
        return true;
    }
    case req::AddFavorite: {
        QV_TAKE(Empty, m);
        if (m_store.addFavorite(c->account.number, c->room->record.info.number))
            systemText(c, QStringLiteral("已将房间 %1 加入收藏夹。").arg(c->room->record.info.number));
        else
            systemText(c, roomtext::serviceFault());
        return true;
    }
    case req::ExchangePoints: {
        QV_TAKE(Value, m);
        exchangePoints(c, m->value);
        return true;
    }
    case req::ModifyInfo: {
        QV_TAKE(ModifyMyInfo, m);
        modifyInfo(c, *m);
        return true;
    }
    case req::RequestUserDetail: {
        QV_TAKE(Account, m);
        userDetail(c, m->account);
        return true;
    }
    case req::QueryUserIP: {
        QV_TAKE(Account, m);
        queryAddress(c, m->account);
        return true;
    }
    case req::SetTempManager:
    case req::CancelTempManager: {
        QV_TAKE(Account, m);
        setTempManager(c, m->account, f.command == req::SetTempManager);
        return true;
    }
    case req::SetRoomManager: {
        QV_TAKE(Account, m);
        setRoomManager(c, m->account);
        return true;
    }
    case req::KickUser: {
        QV_TAKE(Pair, m);
        kick(c, m->first, m->second);
        return true;
    }
    case req::BanChat: {
        QV_TAKE(BanChat, m);
        banChat(c, *m);
        return true;
    }
    case req::RoomNotice: {
        QV_TAKE(Html, m);
        roomNotice(c, m->html);
        return true;
    }
    case req::SystemNotice: {
        QV_TAKE(Html, m);
        systemNotice(c, m->html);
        return true;
    }
    case req::Horn: {
        QV_TAKE(SendHorn, m);
        horn(c, *m);
        return true;
    }
    case req::SaveSettings: {
        QV_TAKE(SaveRoomSettings, m);
        saveSettings(c, *m);
        return true;
    }
    case req::OpenMic: {
        QV_TAKE(Value, m);
        openMic(c, m->value);
        return true;
    }
    case req::InviteToMic: {
        QV_TAKE(Pair, m);
        inviteToMic(c, m->first, m->second);
        return true;
    }
    case req::CloseMic: {
        QV_TAKE(Empty, m);
        closeMic(c);
        return true;
    }
    case req::RemoveFromMic: {
        QV_TAKE(Account, m);
        removeFromMic(c, m->account);
        return true;
    }
    case req::RequestPriVideo: {
        QV_TAKE(Account, m);
        requestPriVideo(c, m->account);
        return true;
    }
    case req::StopVideo: {
        QV_TAKE(Account, m);
        stopVideo(c, m->account);
        return true;
    }
    case req::CutPersonMicViewer: {
        QV_TAKE(Account, m);
        cutViewer(c, m->account);
        return true;
    }
    case req::AnswerRequest: {
        QV_TAKE(Pair, m);
        answerRequest(c, m->first, m->second);
        return true;
    }
    case req::Gift:
    case req::Cheque:
        return refuse(roomtext::giftsUnavailable());
    case req::StampSeal: {
        QV_TAKE(StampSeal, m);
        stampSeal(c, *m);
        return true;
    }
    case req::ClearSeal: {
        QV_TAKE(ClearSeal, m);
        clearSeal(c, *m);
        return true;
    }
    case req::Reserved12:
        return refuse(roomtext::unsupported());
    default:
        return false; // not a command of this protocol
    }
#undef QV_TAKE
}

// ---- Entering and leaving ----------------------------------------------------------------------------------

RoomService::Room *RoomService::loadRoom(qint32 number)
{
    if (Room *r = m_rooms.value(number))
        return r;
    auto record = m_store.find(number);
    if (!record)
        return nullptr;
    auto *r = new Room;
    r->record = std::move(*record);
    r->managers = m_store.managers(number);
    m_rooms.insert(number, r);
    return r;
}

bool RoomService::checkPassword(quint32 account, const QString &digest)
{
    if (!passwordhash::IsDigest(digest))
        return false;
    const QByteArray key = digestKey(digest);
    const auto it = m_provenDigests.constFind(account);
    if (it != m_provenDigests.cend() && *it == key)
        return true;
    if (!m_accounts.checkPassword(account, digest))
        return false;
    m_provenDigests.insert(account, key);
    return true;
}

bool RoomService::entryThrottled(quint32 address)
{
    const auto it = m_failures.constFind(address);
    return it != m_failures.cend() && now() - it->windowStart < 60000 && it->count >= m_config.roomFailedEntriesPerMinute;
}

void RoomService::entryFailed(quint32 address)
{
    Failures &f = m_failures[address];
    if (now() - f.windowStart >= 60000) {
        f.windowStart = now();
        f.count = 0;
    }
    ++f.count;
    // Old windows are forgotten now and then, so the table stays small.
    if (m_failures.size() > 4096) {
        for (auto i = m_failures.begin(); i != m_failures.end();)
            i = now() - i->windowStart >= 60000 ? m_failures.erase(i) : std::next(i);
    }
}

void RoomService::refuseEntry(Connection *c, const QString &text)
{
    c->send(Encode(evt::EnterRefused, Text{text}));
    closeConnection(c, "entry refused", true);
}

void RoomService::enter(Connection *c, const EnterRoom &m)
{
    if (m.protocol != ProtocolVersion) {
        refuseEntry(c, roomtext::badVersion());
        return;
    }
    if (entryThrottled(c->address)) {
        refuseEntry(c, roomtext::tooManyFailures());
        return;
    }
    Room *room = loadRoom(m.room);
    if (!room) {
        refuseEntry(c, roomtext::noRoom());
        return;
    }
    const auto account = m.account > 0 ? m_accounts.findByNumber(quint32(m.account)) : std::nullopt;
    if (!account) {
        entryFailed(c->address);
        refuseEntry(c, roomtext::noAccount());
        return;
    }
    if (!checkPassword(account->number, m.digest)) {
        entryFailed(c->address);
        refuseEntry(c, roomtext::wrongPassword());
        return;
    }
    const qint32 number = room->record.info.number;
    if (m_store.isBlacklisted(number, account->number)) {
        refuseEntry(c, roomtext::blacklisted());
        return;
    }
    if (c->address != 0 && m_store.isAddressBanned(number, c->address)) {
        refuseEntry(c, roomtext::addressBanned());
        return;
    }

    const RoomInfo &info = room->record.info;
    const bool masterOrVice = account->number == info.master
                              || std::find(std::begin(info.vice), std::end(info.vice), account->number)
                                     != std::end(info.vice);
    rr::RoomRoles roles;
    roles.master = account->number == info.master;
    roles.viceMaster = !roles.master && masterOrVice;
    roles.roomManager = room->managers.contains(account->number);
    roles.tempManager = room->tempManagers.contains(account->number);
    const qint16 level = rr::RoomLevel(account->level, roles);

    if (info.roomClosed && rr::LevelByte(level) < 30) {
        refuseEntry(c, roomtext::roomClosed());
        return;
    }
    if (info.hasPassword && !rr::SkipsRoomPassword(account->level, account->rank, masterOrVice)) {
        // Compared as GBK bytes, as the client typed them.
        const QByteArray typed = gbk::encode(m.roomPassword);
        const QByteArray stored = gbk::encode(info.password);
        if (typed.size() != stored.size() || !std::equal(typed.begin(), typed.end(), stored.begin())) {
            entryFailed(c->address);
            refuseEntry(c, roomtext::wrongRoomPassword());
            return;
        }
    }
    Connection *earlier = room->byAccount.value(qint32(account->number));
    if (!earlier && room->members.size() >= m_config.roomMaxUsers && rr::LevelByte(level) < 235) {
        refuseEntry(c, roomtext::roomFull());
        return;
    }
    if (earlier) {
        // One presence per account and room: the newer connection wins (a reconnecting client whose old
        // connection has not timed out yet).
        earlier->send(Encode(evt::Ended, Ended{roomtext::enteredElsewhere(), 0}));
        closeConnection(earlier, "entered again elsewhere", true);
    }

    c->account = *account;
    c->level = level;
    const bool mayHide = rr::MayEnterInvisibly(account->level, account->rank);
    c->invisible = m.hidden && mayHide;
    c->camera = m.camera != 0;
    c->enteredAt = now();
    c->idle.setInterval(m_config.roomIdleSeconds * 1000);
    c->idle.start();

    // The room, the user himself, and who is present.
    c->send(Encode(evt::RoomState, roomStateFor(*room, c)));
    Entered e;
    c->room = room; // userInfo reads the room's bans
    e.me = userInfo(c);
    e.points = account->points;
    e.coins = account->coins;
    c->room = nullptr;
    c->send(Encode(evt::Entered, e));
    issueMediaKey(c);
    const bool seer = rr::SeesInvisible(level);
    for (Connection *other : std::as_const(room->members))
        if (!other->invisible || seer)
            c->send(Encode(evt::UserEnter, UserEnter{userInfo(other), 0}));

    room->members.append(c);
    room->byAccount.insert(c->number(), c);
    c->room = room;
    c->send(Encode(evt::UserEnter, UserEnter{userInfo(c), 0}));
    sendToRoom(*room, Encode(evt::UserEnter, UserEnter{userInfo(c), 1}), c, c->invisible);
    // The public microphones on the air.
    for (int slot = 0; slot < PublicMicSlots; ++slot)
        if (const Connection *holder = room->byAccount.value(room->mics.slotHolder(slot)))
            c->send(Encode(evt::MicTaken, micTaken(holder, MicPublic, uint16_t(slot))));

    QStringList notes;
    for (const QString &n : room->record.notices.notice)
        if (!n.trimmed().isEmpty())
            notes.append(n);
    if (!notes.isEmpty())
        c->send(Encode(evt::RoomNote, Html{notes.join(QStringLiteral("<BR>"))}));
    const Connection *master = info.master ? room->byAccount.value(qint32(info.master)) : nullptr;
    if (master && master != c && !room->record.notices.welcome.trimmed().isEmpty())
        c->send(Encode(evt::Welcome, Html{room->record.notices.welcome}));
    if (m.hidden && !mayHide)
        systemText(c, roomtext::noInvisibleRight());
    log(QStringLiteral("connection %1: %2 entered room %3 at level %4%5")
            .arg(c->serial)
            .arg(c->account.number)
            .arg(info.number)
            .arg(level)
            .arg(c->invisible ? QStringLiteral(" invisibly") : QString()));
}

void RoomService::announceLeave(Connection *c)
{
    if (!c->room)
        return;
    sendToRoom(*c->room, Encode(evt::UserLeave, UserLeave{c->number(), c->account.nickname, 1}), c, c->invisible);
}

// ---- Helpers -----------------------------------------------------------------------------------------------

UserInfo RoomService::userInfo(const Connection *c) const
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
    if (c->room) {
        const qint64 until = c->room->chatBans.value(c->account.number, Never);
        u.chatBanned = until > now() ? 1 : 0;
        u.micState = c->room->mics.state(c->number());
    }
    return u;
}

RoomState RoomService::roomStateFor(const Room &room, const Connection *c) const
{
    RoomState s{room.record.info, room.record.notices};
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

// ---- Chat and small things -----------------------------------------------------------------------------------

void RoomService::chat(Connection *c, const SendChat &m)
{
    Room &room = *c->room;
    const RoomInfo &info = room.record.info;
    const QString html = SanitizeChatText(m.html);
    if (html.trimmed().isEmpty()) {
        systemText(c, roomtext::emptyMessage());
        return;
    }
    if (room.chatBans.value(c->account.number, Never) > now()) {
        systemText(c, roomtext::chatBanned());
        return;
    }
    if (rr::LevelByte(c->level) <= 1 && now() - c->enteredAt < qint64(m_config.newcomerQuietSeconds) * 1000) {
        systemText(c, roomtext::newcomerQuiet());
        return;
    }
    qint64 &last = m.autoReply ? c->lastAutoReply : c->lastChat;
    if (now() - last < m_config.chatIntervalMs) {
        systemText(c, roomtext::tooFast());
        return;
    }
    const bool isPrivate = m.isPrivate != 0;
    if (!rr::MayChat(isPrivate, c->level, info.pubChatEnabled, info.priChatEnabled)) {
        systemText(c, isPrivate ? roomtext::noPrivateChat() : roomtext::noPublicChat());
        return;
    }
    const bool colorWord = html.contains(QStringLiteral("\\ColorWord")) && !html.contains(QLatin1Char('<'));
    if (colorWord && !info.allowColorWord) {
        systemText(c, roomtext::noColorWord());
        return;
    }
    Connection *to = nullptr;
    if (isPrivate || m.target != 0) {
        to = target(c, m.target);
        if (!to)
            return;
    }
    last = now();

    ChatMessage out;
    out.sender = c->number();
    out.senderName = c->account.nickname;
    out.senderLevel = c->level;
    out.senderRank = qint16(c->account.rank);
    out.senderSeal = activeSeal(c->account.number);
    if (to) {
        out.receiverSeal = activeSeal(to->account.number);
        out.receiver = to->number();
        out.receiverName = to->account.nickname;
        out.receiverLevel = to->level;
        out.receiverRank = qint16(to->account.rank);
    }
    out.isPrivate = isPrivate ? 1 : 0;
    out.autoReply = m.autoReply ? 1 : 0;
    out.html = html;
    const QByteArray frame = Encode(evt::Chat, out);
    // The sender shows his own echo; the message goes to the others.
    if (isPrivate)
        to->send(frame);
    else
        sendToRoom(room, frame, c);
}

void RoomService::shake(Connection *c, qint32 account)
{
    if (!rr::MayShake(c->level)) {
        systemText(c, roomtext::noShakeRight());
        return;
    }
    if (account <= 0) {
        systemText(c, roomtext::shakeTarget());
        return;
    }
    if (now() - c->lastShake < qint64(m_config.shakeIntervalSeconds) * 1000) {
        systemText(c, roomtext::shakeTooOften());
        return;
    }
    Connection *t = target(c, account);
    if (!t)
        return;
    c->lastShake = now();
    t->send(Encode(evt::Shake, Shake{c->number(), c->account.nickname}));
}

void RoomService::dice(Connection *c)
{
    if (!rr::IsPaidRank(c->account.rank)) {
        systemText(c, roomtext::vipOnly());
        return;
    }
    if (!c->room->record.info.allowDice) {
        systemText(c, roomtext::noDice());
        return;
    }
    const int points = 1 + int(QRandomGenerator::global()->bounded(6));
    sendToRoom(*c->room, Encode(evt::Dice, Dice{c->number(), c->account.nickname, points}));
}

void RoomService::exchangePoints(Connection *c, qint32 points)
{
    if (!rr::IsPaidRank(c->account.rank)) {
        systemText(c, roomtext::vipOnly());
        return;
    }
    const auto current = m_accounts.findByNumber(c->account.number);
    if (!current) {
        systemText(c, roomtext::serviceFault());
        return;
    }
    if (points < 0) {
        systemText(c, roomtext::exchangeNegative());
        return;
    }
    if (points > current->points) {
        systemText(c, roomtext::exchangeTooMuch());
        return;
    }
    if (points < 1000) {
        systemText(c, roomtext::exchangeTooLittle());
        return;
    }
    const qint64 coins = qint64(points) * m_config.exchangePercent / 100;
    AccountRecord after;
    if (!m_accounts.adjustBalance(c->account.number, coins, -qint64(points), &after)) {
        systemText(c, roomtext::exchangeTooMuch());
        return;
    }
    c->account.coins = after.coins;
    c->account.points = after.points;
    c->send(Encode(evt::Balance, Balance{after.coins, after.points}));
    systemText(c, QStringLiteral("兑换成功：%1积分兑换为%2金币。").arg(points).arg(coins));
}

void RoomService::modifyInfo(Connection *c, const ModifyMyInfo &m)
{
    if (!m_accounts.checkPassword(c->account.number, m.oldDigest)) {
        systemText(c, roomtext::oldPasswordWrong());
        return;
    }
    const QString nickname = m.nickname.trimmed();
    const bool newPassword = !m.newDigest.trimmed().isEmpty();
    if (nickname.isEmpty() || gbk::byteLength(nickname) > MaxNicknameBytes || m.face < 0 || m.face > MaxFace
        || (newPassword && !passwordhash::IsDigest(m.newDigest))) {
        systemText(c, roomtext::badProfile());
        return;
    }
    if (!m_accounts.updateProfile(c->account.number, nickname, qint16(m.face))
        || (newPassword && !m_accounts.setPasswordDigest(c->account.number, m.newDigest.trimmed().toLower()))) {
        systemText(c, roomtext::serviceFault());
        return;
    }
    if (newPassword)
        m_provenDigests.remove(c->account.number);
    // Every room where the account is present shows the new name.
    for (Connection *other : std::as_const(m_connections)) {
        if (!other->inRoom() || other->account.number != c->account.number)
            continue;
        other->account.nickname = nickname;
        other->account.face = qint16(m.face);
        const QByteArray frame = Encode(evt::UserRename, UserRename{other->number(), nickname, qint16(m.face)});
        sendToRoom(*other->room, frame, other, other->invisible);
        other->send(frame);
    }
    systemText(c, roomtext::profileSaved());
}

void RoomService::userDetail(Connection *c, qint32 account)
{
    if (!rr::MayViewDetail(c->level, c->account.rank)) {
        systemText(c, roomtext::noRight());
        return;
    }
    Connection *t = target(c, account, true);
    if (!t)
        return;
    const auto a = m_accounts.findByNumber(t->account.number);
    c->send(Encode(evt::UserDetail, UserDetail{t->number(), a ? a->points : t->account.points,
                                               a ? a->coins : t->account.coins, t->address}));
}

void RoomService::queryAddress(Connection *c, qint32 account)
{
    if (!rr::MayQueryAddress(c->level, c->account.rank)) {
        systemText(c, roomtext::noRight());
        return;
    }
    Connection *t = target(c, account, true);
    if (!t)
        return;
    const QString ip = t->socket->peerAddress().toString();
    systemText(c, QStringLiteral("%1 的IP地址是：%2").arg(userLabel(t->account.nickname, t->account.number), ip));
}

// ---- Management --------------------------------------------------------------------------------------------

void RoomService::setTempManager(Connection *c, qint32 account, bool set)
{
    Connection *t = managedTarget(c, rr::MaySetTempManager(c->level), account, false);
    if (!t)
        return;
    Room &room = *c->room;
    if (set) {
        if (rr::LevelByte(t->level) >= 29 || !rr::Outranks(c->level, 29)) {
            systemText(c, QStringLiteral("%1 的级别不能任命为临时管理员。").arg(userLabel(t->account.nickname, t->account.number)));
            return;
        }
        room.tempManagers.insert(t->account.number);
    } else {
        if (!room.tempManagers.contains(t->account.number)) {
            systemText(c, QStringLiteral("%1 不是临时管理员。").arg(userLabel(t->account.nickname, t->account.number)));
            return;
        }
        room.tempManagers.remove(t->account.number);
    }
    refreshLevel(t);
    const QString line = set ? QStringLiteral("%1 被 %2 任命为临时管理员。") : QStringLiteral("%1 的临时管理员被 %2 取消。");
    actionLine(room, c, t,
               line.arg(userLabel(t->account.nickname, t->account.number), userLabel(c->account.nickname, c->account.number)));
}

void RoomService::setRoomManager(Connection *c, qint32 account)
{
    Room &room = *c->room;
    const RoomInfo &info = room.record.info;
    const bool masterOrVice = c->account.number == info.master
                              || std::find(std::begin(info.vice), std::end(info.vice), c->account.number)
                                     != std::end(info.vice);
    if (!rr::MaySetRoomManager(c->level, c->account.rank, masterOrVice)) {
        systemText(c, roomtext::noRight());
        return;
    }
    Connection *t = target(c, account);
    if (!t)
        return;
    if (rr::LevelByte(t->level) >= 30) {
        systemText(c, QStringLiteral("%1 已经是管理员或更高级别。").arg(userLabel(t->account.nickname, t->account.number)));
        return;
    }
    if (!m_store.addManager(info.number, t->account.number)) {
        systemText(c, roomtext::serviceFault());
        return;
    }
    room.managers.insert(t->account.number);
    room.tempManagers.remove(t->account.number);
    refreshLevel(t);
    actionLine(room, c, t,
               QStringLiteral("%1 被 %2 任命为房间管理员。")
                   .arg(userLabel(t->account.nickname, t->account.number), userLabel(c->account.nickname, c->account.number)));
}

void RoomService::kick(Connection *c, qint32 mode, qint32 account)
{
    Connection *t = managedTarget(c, rr::MayKick(mode, c->level, c->account.rank), account, true);
    if (!t)
        return;
    Room &room = *c->room;
    const qint32 number = room.record.info.number;
    const QString who = userLabel(t->account.nickname, t->account.number);
    const QString by = userLabel(c->account.nickname, c->account.number);
    if ((mode == 2 || mode == 4) && !m_store.addToBlacklist(number, t->account.number)) {
        systemText(c, roomtext::serviceFault());
        return;
    }
    if (mode == 3 && t->address != 0 && !m_store.banAddress(number, t->address)) {
        systemText(c, roomtext::serviceFault());
        return;
    }
    QString line;
    switch (mode) {
    case 1: line = QStringLiteral("%1 被 %2 踢出了房间。"); break;
    case 2: line = QStringLiteral("%1 被 %2 踢出房间并加入了黑名单。"); break;
    case 3: line = QStringLiteral("%1 被 %2 踢出房间并封了IP。"); break;
    default: line = QStringLiteral("%1 被 %2 加入了本房间的黑名单。"); break;
    }
    actionLine(room, c, t, line.arg(who, by), t);
    if (mode == 4) {
        systemText(t, QStringLiteral("您被 %1 加入了本房间的黑名单，离开后将不能再进入。").arg(by));
        return;
    }
    t->send(Encode(evt::Ended, Ended{QStringLiteral("您被 %1 踢出了房间。").arg(by), 0}));
    closeConnection(t, "kicked", true);
}

void RoomService::banChat(Connection *c, const roomproto::BanChat &m)
{
    Connection *t = managedTarget(c, rr::MayBanChat(c->level), m.account, true);
    if (!t)
        return;
    Room &room = *c->room;
    const qint32 number = room.record.info.number;
    const quint32 who = t->account.number;
    const QString label = userLabel(t->account.nickname, who);
    const QString by = userLabel(c->account.nickname, c->account.number);
    if (m.ban) {
        const qint64 ms = m.milliseconds > 0 ? qMin<qint64>(m.milliseconds, MaxBanMs) : 86400000LL;
        room.chatBans.insert(who, now() + ms);
        // The ban ends by itself; a later ban of the same user keeps its own end.
        QTimer::singleShot(std::chrono::milliseconds(ms), this, [this, number, who] { liftChatBan(number, who); });
    } else {
        room.chatBans.remove(who);
    }
    sendToRoom(room, Encode(evt::UserChatBan, UserChatBan{t->number(), uint8_t(m.ban ? 1 : 0)}), nullptr,
               t->invisible);
    if (t->invisible)
        t->send(Encode(evt::UserChatBan, UserChatBan{t->number(), uint8_t(m.ban ? 1 : 0)}));
    const QString line = m.ban ? QStringLiteral("%1 被 %2 禁止在本房间发言。") : QStringLiteral("%1 被 %2 解除了禁言。");
    actionLine(room, c, t, line.arg(label, by));
}

void RoomService::liftChatBan(qint32 number, quint32 account)
{
    Room *room = m_rooms.value(number);
    if (!room)
        return;
    const auto it = room->chatBans.constFind(account);
    if (it == room->chatBans.cend() || *it > now())
        return;
    room->chatBans.remove(account);
    if (Connection *t = room->byAccount.value(qint32(account))) {
        sendToRoom(*room, Encode(evt::UserChatBan, UserChatBan{t->number(), 0}), nullptr, t->invisible);
        if (t->invisible)
            t->send(Encode(evt::UserChatBan, UserChatBan{t->number(), 0}));
    }
}

void RoomService::roomNotice(Connection *c, const QString &html)
{
    if (rr::LevelByte(c->level) < 30) {
        systemText(c, roomtext::noRoomNoticeRight());
        return;
    }
    if (!rr::MaySendRoomNotice(c->level, c->room->record.info.roomNoticeEnabled)) {
        systemText(c, roomtext::roomNoticesOff());
        return;
    }
    const QString text = SanitizeChatText(html);
    if (text.trimmed().isEmpty() || gbk::byteLength(text) > MaxBroadcastBytes) {
        systemText(c, text.trimmed().isEmpty() ? roomtext::emptyMessage() : QStringLiteral("公告太长！"));
        return;
    }
    sendToRoom(*c->room, Encode(evt::Broadcast, Broadcast{Broadcast::RoomNotice, c->number(), c->account.nickname,
                                                          c->room->record.info.number, text}));
}

void RoomService::systemNotice(Connection *c, const QString &html)
{
    if (!rr::MaySendSystemNotice(c->level)) {
        systemText(c, roomtext::noRight());
        return;
    }
    const QString text = SanitizeChatText(html);
    if (text.trimmed().isEmpty() || gbk::byteLength(text) > MaxBroadcastBytes) {
        systemText(c, text.trimmed().isEmpty() ? roomtext::emptyMessage() : QStringLiteral("公告太长！"));
        return;
    }
    const QByteArray frame = Encode(evt::Broadcast, Broadcast{Broadcast::SystemNotice, c->number(),
                                                              c->account.nickname, c->room->record.info.number, text});
    for (Room *room : std::as_const(m_rooms))
        sendToRoom(*room, frame);
}

void RoomService::horn(Connection *c, const SendHorn &m)
{
    if (!rr::IsPaidRank(c->account.rank)) {
        systemText(c, roomtext::vipOnly());
        return;
    }
    const QString text = SanitizeChatText(m.html);
    if (text.trimmed().isEmpty() || gbk::byteLength(text) > MaxBroadcastBytes) {
        systemText(c, text.trimmed().isEmpty() ? roomtext::emptyMessage() : QStringLiteral("喇叭内容太长！"));
        return;
    }
    const int cost = m.world ? m_config.worldHornCost : m_config.hornCost;
    AccountRecord after;
    if (!m_accounts.adjustBalance(c->account.number, -qint64(cost), 0, &after)) {
        systemText(c, roomtext::notEnoughCoins());
        return;
    }
    c->account.coins = after.coins;
    c->account.points = after.points;
    c->send(Encode(evt::Balance, Balance{after.coins, after.points}));
    const QByteArray frame = Encode(evt::Broadcast, Broadcast{uint8_t(m.world ? Broadcast::WorldHorn : Broadcast::Horn),
                                                              c->number(), c->account.nickname,
                                                              c->room->record.info.number, text});
    if (m.world) {
        for (Room *room : std::as_const(m_rooms))
            sendToRoom(*room, frame);
    } else {
        sendToRoom(*c->room, frame);
    }
}

void RoomService::saveSettings(Connection *c, const SaveRoomSettings &m)
{
    if (!rr::MayEditRoom(c->level)) {
        systemText(c, roomtext::notEditor());
        return;
    }
    Room &room = *c->room;
    RoomRecord next = room.record;
    bool ignored = false;
    if (m.roomChanged) {
        const RoomInfo &in = m.room;
        RoomInfo &out = next.info;
        auto take = [&](bool allowed, auto &field, const auto &value) {
            if (field == value)
                return;
            if (allowed)
                field = value;
            else
                ignored = true;
        };
        take(rr::MayChangeMaster(c->level), out.master, in.master);
        const bool vice12 = rr::MayChangeViceMaster12(c->level, c->account.rank);
        take(vice12, out.vice[0], in.vice[0]);
        take(vice12, out.vice[1], in.vice[1]);
        take(true, out.vice[2], in.vice[2]);
        take(true, out.vice[3], in.vice[3]);
        const bool namePassword = rr::MayChangeNameOrPassword(c->level, c->account.rank);
        const QString name = gbk::cutText(in.name.trimmed(), RoomNameMax);
        if (!name.isEmpty())
            take(namePassword, out.name, name);
        // Editors receive the password, so what comes back is the password they mean.
        const QString password = gbk::cutText(in.hasPassword ? in.password.trimmed() : QString(), 33);
        const uint8_t hasPassword = password.isEmpty() ? 0 : 1;
        take(namePassword, out.hasPassword, hasPassword);
        take(namePassword, out.password, password);
        if (rr::IsGiftSpeed(in.giftSpeed))
            out.giftSpeed = in.giftSpeed;
        auto flag = [](uint8_t v) { return uint8_t(v ? 1 : 0); };
        out.allowDice = flag(in.allowDice);
        out.freePubMicQueue = flag(in.freePubMicQueue);
        out.freePriMic = flag(in.freePriMic);
        out.roomClosed = flag(in.roomClosed);
        out.allowColorWord = flag(in.allowColorWord);
        out.pubChatEnabled = flag(in.pubChatEnabled);
        out.priChatEnabled = flag(in.priChatEnabled);
        out.roomNoticeEnabled = flag(in.roomNoticeEnabled);
        out.enterInfoEnabled = flag(in.enterInfoEnabled);
        for (quint32 a : {out.master, out.vice[0], out.vice[1], out.vice[2], out.vice[3]}) {
            if (a != 0 && !m_accounts.findByNumber(a)) {
                systemText(c, roomtext::settingsBadAccount());
                return;
            }
        }
    }
    if (m.noticesChanged)
        next.notices = m.notices; // each at most 500 bytes, as the protocol guarantees
    if (!m_store.save(next)) {
        systemText(c, roomtext::serviceFault());
        return;
    }
    const bool renamed = next.info.name != room.record.info.name;
    const bool notesChanged = next.notices.notice[0] != room.record.notices.notice[0]
                              || next.notices.notice[1] != room.record.notices.notice[1]
                              || next.notices.notice[2] != room.record.notices.notice[2];
    room.record = next;

    // Masters may have changed: levels follow, then everybody gets the new record.
    const QList<Connection *> members = room.members;
    for (Connection *member : members)
        refreshLevel(member);
    for (Connection *member : members)
        member->send(Encode(evt::RoomState, roomStateFor(room, member)));
    if (renamed)
        sendToRoom(room, Encode(evt::RoomRename, RoomRename{next.info.number, next.info.name}));
    if (notesChanged) {
        QStringList notes;
        for (const QString &n : next.notices.notice)
            if (!n.trimmed().isEmpty())
                notes.append(n);
        sendToRoom(room, Encode(evt::RoomNote, Html{notes.join(QStringLiteral("<BR>"))}));
    }
    systemText(c, ignored ? roomtext::settingsPartly() : roomtext::settingsSaved());
}
