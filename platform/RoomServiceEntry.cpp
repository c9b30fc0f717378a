// The room service: entering a room (the checks, the level the user takes, what he is told on arrival) and
// announcing a departure.
#include "RoomService.h"
#include "RoomServiceParts.h"

#include "AccountStore.h"
#include "Gbk.h"
#include "RoomRights.h"

using namespace roomproto;
namespace rr = roomrights;

namespace {

bool isMasterOrVice(const RoomInfo &info, quint32 account)
{
    return account == info.master || std::find(std::begin(info.vice), std::end(info.vice), account) != std::end(info.vice);
}

} // namespace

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

void RoomService::refuseEntry(Connection *c, const Refusal &refusal)
{
    if (refusal.failedEntry)
        entryFailed(c->address);
    c->send(Encode(evt::EnterRefused, Text{refusal.text}));
    closeConnection(c, "entry refused", true);
}

// What is decided before the password is checked: the protocol, the sender's address and the room.
RoomService::Refusal RoomService::checkEntrant(const Connection *c, const EnterRoom &m)
{
    if (m.protocol != ProtocolVersion)
        return {roomtext::badVersion()};
    if (entryThrottled(c->address))
        return {roomtext::tooManyFailures()};
    if (!loadRoom(m.room))
        return {roomtext::noRoom()};
    return {};
}

// The room's black list and banned addresses.
RoomService::Refusal RoomService::checkMember(const Connection *c, const Room &room, const AccountRecord &account) const
{
    const qint32 number = room.record.info.number;
    if (m_store.isBlacklisted(number, account.number))
        return {roomtext::blacklisted()};
    if (c->address != 0 && m_store.isAddressBanned(number, c->address))
        return {roomtext::addressBanned()};
    return {};
}

// The level the account takes in the room: its stored level with the room's roles.
qint16 RoomService::entryLevel(const Room &room, const AccountRecord &account) const
{
    const RoomInfo &info = room.record.info;
    rr::RoomRoles roles;
    roles.master = account.number == info.master;
    roles.viceMaster = !roles.master && isMasterOrVice(info, account.number);
    roles.roomManager = room.managers.contains(account.number);
    roles.tempManager = room.tempManagers.contains(account.number);
    return rr::RoomLevel(account.level, roles);
}

// Whether the room lets the account in at that level: closed rooms, the room password, a full room.
RoomService::Refusal RoomService::checkRoomAdmits(const Connection *c, const Room &room, const AccountRecord &account,
                                                 qint16 level, const EnterRoom &m)
{
    const RoomInfo &info = room.record.info;
    if (info.roomClosed && rr::LevelByte(level) < 30)
        return {roomtext::roomClosed()};
    if (info.hasPassword && !rr::SkipsRoomPassword(account.level, account.rank, isMasterOrVice(info, account.number))) {
        // A room is guarded like an account: wrong passwords from several addresses slow every address that
        // has not entered it with the password lately.
        const QString from = guessguard::AddressKey(c->peer);
        const quint32 guarded = quint32(info.number);
        if (const GuessGuard::Decision d = m_roomGuesses.admit(from, guarded); !d.allowed)
            return {roomtext::tooManyFailures()};
        // Compared as GBK bytes, as the client typed them.
        const QByteArray typed = gbk::encode(m.roomPassword);
        const QByteArray stored = gbk::encode(info.password);
        if (room.record.passwordUnreadable || typed.size() != stored.size()
            || !std::equal(typed.begin(), typed.end(), stored.begin())) {
            m_roomGuesses.failed(from, guarded);
            return {roomtext::wrongRoomPassword(), true};
        }
        m_roomGuesses.succeeded(from, guarded);
    }
    const bool present = room.byAccount.contains(qint32(account.number));
    if (!present && room.members.size() >= m_config.roomMaxUsers && rr::LevelByte(level) < 235)
        return {roomtext::roomFull()};
    return {};
}

void RoomService::enter(Connection *c, const EnterRoom &m)
{
    const Refusal refusal = checkEntrant(c, m);
    if (!refusal.text.isEmpty()) {
        refuseEntry(c, refusal);
        return;
    }
    const quint32 number = m.account > 0 ? quint32(m.account) : 0;
    checkPassword(c, number, m.digest, [this, c, m](const PasswordChecker::Result &checked) { enterChecked(c, m, checked); });
}

void RoomService::enterChecked(Connection *c, const EnterRoom &m, const PasswordChecker::Result &checked)
{
    Room *room = loadRoom(m.room);
    // The account as it is now (the check took a while).
    const std::optional<AccountRecord> account =
        checked.proven() ? m_accounts.findByNumber(quint32(m.account)) : std::nullopt;
    Refusal refusal;
    if (!checked.refusal().isEmpty())
        refusal = {checked.refusal()};
    else if (checked.verdict == PasswordChecker::Verdict::NoAccount || (checked.proven() && !account))
        refusal = {roomtext::noAccount(), true};
    else if (!checked.proven())
        refusal = {roomtext::wrongPassword(), true};
    else if (!room)
        refusal = {roomtext::noRoom()};
    else
        refusal = checkMember(c, *room, *account);
    const qint16 level = refusal.text.isEmpty() ? entryLevel(*room, *account) : 0;
    if (refusal.text.isEmpty())
        refusal = checkRoomAdmits(c, *room, *account, level, m);
    if (!refusal.text.isEmpty()) {
        refuseEntry(c, refusal);
        return;
    }
    if (Connection *earlier = room->byAccount.value(qint32(account->number))) {
        // One presence per account and room: the newer connection wins (a reconnecting client whose old
        // connection has not timed out yet).
        earlier->send(Encode(evt::Ended, Ended{roomtext::enteredElsewhere(), 0}));
        closeConnection(earlier, "entered again elsewhere", true);
    }
    const bool mayHide = rr::MayEnterInvisibly(account->level, account->rank);
    c->account = *account;
    c->level = level;
    c->invisible = m.hidden && mayHide;
    c->camera = m.camera != 0;
    c->enteredAt = now();
    c->idle.setInterval(m_config.roomIdleSeconds * 1000);
    c->idle.start();

    welcome(c, *room);
    join(c, *room);
    sendRoomNotes(c, *room);
    if (m.hidden && !mayHide)
        systemText(c, roomtext::noInvisibleRight());
    log(QStringLiteral("connection %1: %2 entered room %3 at level %4%5")
            .arg(QString::number(c->serial), QString::number(c->account.number), QString::number(room->record.info.number),
                 QString::number(level), c->invisible ? QStringLiteral(" invisibly") : QString()));
}

// The room, the user himself, his media key and who is present, before he is one of the members.
void RoomService::welcome(Connection *c, Room &room)
{
    c->send(Encode(evt::RoomState, roomStateFor(room, c)));
    Entered e;
    e.me = userInfo(c, &room);
    e.points = c->account.points;
    e.coins = c->account.coins;
    c->send(Encode(evt::Entered, e));
    issueMediaKey(c);
    const bool seer = rr::SeesInvisible(c->level);
    // Everyone present goes out in one write: a write per user costs more than the frame itself in a full room.
    QByteArray present;
    for (Connection *other : std::as_const(room.members))
        if (!other->invisible || seer)
            present += Encode(evt::UserEnter, UserEnter{userInfo(other), 0});
    if (!present.isEmpty())
        c->send(present);
}

// The user becomes a member: he and the others see him arrive, and he sees the public microphones on the air.
void RoomService::join(Connection *c, Room &room)
{
    room.members.append(c);
    room.byAccount.insert(c->number(), c);
    c->room = &room;
    c->send(Encode(evt::UserEnter, UserEnter{userInfo(c), 0}));
    sendToRoom(room, Encode(evt::UserEnter, UserEnter{userInfo(c), 1}), c, c->invisible);
    for (int slot = 0; slot < PublicMicSlots; ++slot)
        if (const Connection *holder = room.byAccount.value(room.mics.slotHolder(slot)))
            c->send(Encode(evt::MicTaken, micTaken(holder, MicPublic, uint16_t(slot))));
}

// The room's notices, and its greeting while the master is present.
void RoomService::sendRoomNotes(Connection *c, const Room &room)
{
    // Sanitised again here: the store may hold notices from before they were sanitised on saving.
    const RoomNotices notices = SanitizeRoomNotices(room.record.notices);
    QStringList notes;
    for (const QString &n : notices.notice)
        if (!n.trimmed().isEmpty())
            notes.append(n);
    if (!notes.isEmpty())
        c->send(Encode(evt::RoomNote, Html{notes.join(QStringLiteral("<BR>"))}));
    const quint32 masterNumber = room.record.info.master;
    const Connection *master = masterNumber ? room.byAccount.value(qint32(masterNumber)) : nullptr;
    if (master && master != c && !notices.welcome.trimmed().isEmpty())
        c->send(Encode(evt::Welcome, Html{notices.welcome}));
}

void RoomService::announceLeave(Connection *c)
{
    if (!c->room)
        return;
    sendToRoom(*c->room, Encode(evt::UserLeave, UserLeave{c->number(), c->account.nickname, 1}), c, c->invisible);
}
