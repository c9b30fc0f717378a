// The room service's shared state and the operations every part uses.
#include "RoomServiceHub.h"

#include "RoomRights.h"

#include <QDateTime>
#include <QTextStream>
#include <QtEndian>

#include <algorithm>

using namespace roomproto;
namespace rr = roomrights;

namespace roomservice {

// The peer's IPv4 address is kept in network byte order; a peer without one yields 0.
Member::Member(Link &link, quint32 serial, const QHostAddress &peer)
    : link(link), serial(serial), peer(peer), address(qToBigEndian(peer.toIPv4Address()))
{
}

Hub::Hub(const PlatformConfig &config, AccountStore &accounts, RoomStore &store)
    : config(config), accounts(accounts), store(store)
{
    m_clock.start();
}

// The hub owns every loaded room.
Hub::~Hub() { qDeleteAll(m_rooms); }

void Hub::log(const QString &line) const
{
    if (config.verbose)
        QTextStream(stderr) << "room service: " << line << Qt::endl;
}

// Rooms are cached after the first load; a room missing from the store gives nullptr and nothing
// is cached.
Room *Hub::loadRoom(qint32 number)
{
    if (Room *r = m_rooms.value(number))
        return r;
    auto record = store.find(number);
    if (!record)
        return nullptr;
    auto *r = new Room;
    r->record = std::move(*record);
    r->managers = store.managers(number);
    m_rooms.insert(number, r);
    return r;
}

void Hub::unloadRoom(qint32 number)
{
    Room *r = m_rooms.value(number);
    // A room with members stays loaded.
    if (!r || !r->members.isEmpty())
        return;
    m_rooms.remove(number);
    delete r;
}

QList<Member *> Hub::presences(quint32 account) const
{
    QList<Member *> out;
    for (const Room *room : m_rooms)
        if (Member *m = room->byAccount.value(qint32(account)))
            out.append(m);
    return out;
}

qint32 Hub::activeSeal(quint32 account) const
{
    const auto it = seals.constFind(account);
    // Seal ends are compared with wall-clock seconds, not with the service clock used for chat
    // bans.
    return it != seals.cend() && it->until > QDateTime::currentSecsSinceEpoch() ? it->seal : 0;
}

UserInfo Hub::userInfo(const Member *m) const { return userInfo(m, m->room); }

UserInfo Hub::userInfo(const Member *m, const Room *room) const
{
    UserInfo u;
    u.account = m->number();
    u.name = m->account.nickname;
    u.face = m->account.face;
    u.level = m->level;
    u.rank = qint16(m->account.rank);
    u.star = qint16(m->account.star);
    u.invisible = m->invisible ? 1 : 0;
    u.camera = m->camera ? 1 : 0;
    u.seal = activeSeal(m->account.number);
    if (room) {
        // An account without a ban gets Never, which is always in the past, so it counts as not
        // banned.
        const qint64 until = room->chatBans.value(m->account.number, Never);
        u.chatBanned = until > now() ? 1 : 0;
        u.micState = room->mics.state(m->number());
    }
    return u;
}

RoomState Hub::roomStateFor(const Room &room, const Member *m) const
{
    RoomState s{room.record.info, SanitizeRoomNotices(room.record.notices)};
    // The room password goes only to those who may edit the room.
    if (!rr::MayEditRoom(m->level))
        s.room.password.clear();
    return s;
}

qint16 Hub::levelIn(const Room &room, const AccountRecord &account) const
{
    const RoomInfo &info = room.record.info;
    rr::RoomRoles roles;
    roles.master = account.number == info.master;
    // A master listed among the vice masters is treated as the master only.
    roles.viceMaster = !roles.master
                       && std::find(std::begin(info.vice), std::end(info.vice), account.number) != std::end(info.vice);
    roles.roomManager = room.managers.contains(account.number);
    roles.tempManager = room.tempManagers.contains(account.number);
    return rr::RoomLevel(account.level, roles);
}

void Hub::refreshLevel(Member *m)
{
    // Needs the member to be in a room.
    const qint16 level = levelIn(*m->room, m->account);
    if (level == m->level)
        return;
    // Taken before the level changes, to tell whether his right to edit the room has changed.
    const bool couldEdit = rr::MayEditRoom(m->level);
    m->level = level;
    sendToRoom(*m->room, Encode(evt::UserLevel, UserLevel{m->number(), level}), nullptr, m->invisible);
    // An invisible member's own client would not get the line from sendToRoom unless he sees
    // invisible users, so he is sent it directly; one who does see them gets it twice.
    if (m->invisible)
        m->send(Encode(evt::UserLevel, UserLevel{m->number(), level}));
    // What the room record shows him (the password) follows his level.
    if (couldEdit != rr::MayEditRoom(level))
        m->send(Encode(evt::RoomState, roomStateFor(*m->room, m)));
}

void Hub::systemText(Member *m, const QString &text, bool isPublic)
{
    m->send(Encode(evt::SystemText, SystemText{text, uint8_t(isPublic ? 1 : 0)}));
}

void Hub::actionLine(Room &room, const Member *actor, const Member *target, const QString &line, const Member *except)
{
    const QByteArray frame = Encode(evt::SystemText, SystemText{line, 1});
    const bool hidden = actor->invisible || target->invisible;
    sendToRoom(room, frame, except, hidden);
    if (!hidden)
        return;
    // When the actor acts on himself, the second entry is null, so he gets the line once; those
    // who see invisible users already had it from sendToRoom.
    for (const Member *party : {actor, target == actor ? nullptr : target})
        if (party && party != except && !rr::SeesInvisible(party->level))
            const_cast<Member *>(party)->send(frame);
}

void Hub::sendToRoom(Room &room, const QByteArray &frame, const Member *except, bool onlySeers)
{
    // Iterates over a copy, so a change to the member list during a send cannot disturb the loop.
    const QList<Member *> members = room.members; // a send may not change the list, but be sure
    for (Member *m : members)
        if (m != except && !m->closing && (!onlySeers || rr::SeesInvisible(m->level)))
            m->send(frame);
}

void Hub::sendToAll(const QByteArray &frame)
{
    for (Room *room : std::as_const(m_rooms))
        sendToRoom(*room, frame);
}

void Hub::broadcastEverywhere(const Broadcast &message)
{
    sendToAll(Encode(evt::Broadcast, message));
    nodeevent::Event e;
    e.kind = nodeevent::Kind::Broadcast;
    e.broadcast = message;
    tellOtherNodes(e);
}

Member *Hub::target(Member *actor, qint32 account, bool allowSelf)
{
    Member *t = actor->room->byAccount.value(account);
    // An invisible member the actor cannot see is reported as gone, so his presence is not
    // revealed.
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

Member *Hub::managedTarget(Member *actor, bool allowed, qint32 account, bool mustOutrank)
{
    if (!allowed) {
        systemText(actor, roomtext::noRight());
        return nullptr;
    }
    Member *t = target(actor, account);
    // The target was refused already when it is nullptr; the rank check runs only on a member who
    // was found.
    if (t && mustOutrank && !rr::Outranks(actor->level, t->level)) {
        systemText(actor, roomtext::notAboveTarget());
        return nullptr;
    }
    return t;
}

} // namespace roomservice
