// The room service's entry: the checks, the level the user takes, what he is told on arrival, his leaving.
#include "RoomServiceEntry.h"

#include "Gbk.h"
#include "RoomRights.h"
#include "RoomServiceMics.h"

using namespace roomproto;
namespace rr = roomrights;

namespace roomservice {

namespace {

bool isMasterOrVice(const RoomInfo &info, quint32 account)
{
    return account == info.master || std::find(std::begin(info.vice), std::end(info.vice), account) != std::end(info.vice);
}

} // namespace

EntryPart::EntryPart(Hub &hub, MicPart &mics)
    : m_hub(hub), m_mics(mics), m_roomGuesses(PasswordChecker::settingsFrom(hub.config).guard)
{
}

bool EntryPart::entryThrottled(quint32 address)
{
    const auto it = m_failures.constFind(address);
    return it != m_failures.cend() && m_hub.now() - it->windowStart < 60000 && it->count >= m_hub.config.roomFailedEntriesPerMinute;
}

void EntryPart::entryFailed(quint32 address)
{
    Failures &f = m_failures[address];
    if (m_hub.now() - f.windowStart >= 60000) {
        f.windowStart = m_hub.now();
        f.count = 0;
    }
    ++f.count;
    // Old windows are forgotten now and then, so the table stays small.
    if (m_failures.size() > 4096) {
        for (auto i = m_failures.begin(); i != m_failures.end();)
            i = m_hub.now() - i->windowStart >= 60000 ? m_failures.erase(i) : std::next(i);
    }
}

void EntryPart::refuseEntry(Member *c, const Refusal &refusal)
{
    if (refusal.failedEntry)
        entryFailed(c->address);
    c->send(Encode(evt::EnterRefused, Text{refusal.text}));
    c->link.close(*c, "entry refused", true);
}

void EntryPart::sendElsewhere(Member *c, const RoomLeases::Holder &holder)
{
    c->send(Encode(evt::EnterElsewhere, EnterElsewhere{holder.address.toIPv4Address(), holder.port, holder.node}));
    m_hub.log(QStringLiteral("connection %1: sent to node %2 (%3:%4), which serves the room")
                  .arg(QString::number(c->serial), holder.node, holder.address.toString(), QString::number(holder.port)));
    c->link.close(*c, "the room is served by another node", true);
}

// What is decided before the password is checked: the protocol, the sender's address and the room.
EntryPart::Refusal EntryPart::checkEntrant(const Member *c, const EnterRoom &m)
{
    if (m.protocol != ProtocolVersion)
        return {roomtext::badVersion()};
    if (entryThrottled(c->address))
        return {roomtext::tooManyFailures()};
    if (!m_hub.loadRoom(m.room))
        return {roomtext::noRoom()};
    return {};
}

// The room's black list and banned addresses.
EntryPart::Refusal EntryPart::checkMember(const Member *c, const Room &room, const AccountRecord &account) const
{
    const qint32 number = room.record.info.number;
    if (m_hub.store.isBlacklisted(number, account.number))
        return {roomtext::blacklisted()};
    if (c->address != 0 && m_hub.store.isAddressBanned(number, c->address))
        return {roomtext::addressBanned()};
    return {};
}

// Whether the room lets the account in at that level: closed rooms, the room password, a full room.
EntryPart::Refusal EntryPart::checkRoomAdmits(const Member *c, const Room &room, const AccountRecord &account,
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
    if (!present && room.members.size() >= m_hub.config.roomMaxUsers && rr::LevelByte(level) < 235)
        return {roomtext::roomFull()};
    return {};
}

void EntryPart::enter(Member *c, const EnterRoom &m)
{
    const Refusal refusal = checkEntrant(c, m);
    if (!refusal.text.isEmpty()) {
        refuseEntry(c, refusal);
        return;
    }
    // A room another node serves: the entrant goes there before any password is checked here.
    if (m_hub.leases) {
        if (const auto holder = m_hub.leases->elsewhere(m.room)) {
            sendElsewhere(c, *holder);
            return;
        }
    }
    const quint32 number = m.account > 0 ? quint32(m.account) : 0;
    c->link.checkPassword(*c, number, m.digest,
                          [this, c, m](const PasswordChecker::Result &checked) { enterChecked(c, m, checked); });
}

void EntryPart::enterChecked(Member *c, const EnterRoom &m, const PasswordChecker::Result &checked)
{
    Room *room = m_hub.loadRoom(m.room);
    // The account as it is now (the check took a while).
    const std::optional<AccountRecord> account =
        checked.proven() ? m_hub.accounts.findByNumber(quint32(m.account)) : std::nullopt;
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
    const qint16 level = refusal.text.isEmpty() ? m_hub.levelIn(*room, *account) : 0;
    if (refusal.text.isEmpty())
        refusal = checkRoomAdmits(c, *room, *account, level, m);
    if (!refusal.text.isEmpty()) {
        refuseEntry(c, refusal);
        return;
    }
    // Several nodes: this one serves the room from now on, unless another took it meanwhile.
    if (RoomLeases::Holder other; m_hub.leases && !m_hub.leases->take(room->record.info.number, &other)) {
        if (other.live() && !other.address.isNull())
            sendElsewhere(c, other);
        else
            refuseEntry(c, {roomtext::roomUnavailable()});
        return;
    }
    if (Member *earlier = room->byAccount.value(qint32(account->number))) {
        // One presence per account and room: the newer connection wins (a reconnecting client whose old
        // connection has not timed out yet).
        earlier->send(Encode(evt::Ended, Ended{roomtext::enteredElsewhere(), 0}));
        earlier->link.close(*earlier, "entered again elsewhere", true);
    }
    const bool mayHide = rr::MayEnterInvisibly(account->level, account->rank);
    c->account = *account;
    c->level = level;
    c->invisible = m.hidden && mayHide;
    c->camera = m.camera != 0;
    c->enteredAt = m_hub.now();
    c->link.entered(*c);

    welcome(c, *room);
    join(c, *room);
    sendRoomNotes(c, *room);
    if (m.hidden && !mayHide)
        m_hub.systemText(c, roomtext::noInvisibleRight());
    m_hub.log(QStringLiteral("connection %1: %2 entered room %3 at level %4%5")
            .arg(QString::number(c->serial), QString::number(c->account.number), QString::number(room->record.info.number),
                 QString::number(level), c->invisible ? QStringLiteral(" invisibly") : QString()));
}

// The room, the user himself, his media key and who is present, before he is one of the members.
void EntryPart::welcome(Member *c, Room &room)
{
    c->send(Encode(evt::RoomState, m_hub.roomStateFor(room, c)));
    Entered e;
    e.me = m_hub.userInfo(c, &room);
    e.points = c->account.points;
    e.coins = c->account.coins;
    c->send(Encode(evt::Entered, e));
    m_mics.issueMediaKey(c);
    const bool seer = rr::SeesInvisible(c->level);
    // Everyone present goes out in one write: a write per user costs more than the frame itself in a full room.
    QByteArray present;
    for (Member *other : std::as_const(room.members))
        if (!other->invisible || seer)
            present += Encode(evt::UserEnter, UserEnter{m_hub.userInfo(other), 0});
    if (!present.isEmpty())
        c->send(present);
}

// The user becomes a member: he and the others see him arrive, and he sees the public microphones on the air.
void EntryPart::join(Member *c, Room &room)
{
    room.members.append(c);
    room.byAccount.insert(c->number(), c);
    c->room = &room;
    c->send(Encode(evt::UserEnter, UserEnter{m_hub.userInfo(c), 0}));
    m_hub.sendToRoom(room, Encode(evt::UserEnter, UserEnter{m_hub.userInfo(c), 1}), c, c->invisible);
    for (int slot = 0; slot < PublicMicSlots; ++slot)
        if (const Member *holder = room.byAccount.value(room.mics.slotHolder(slot)))
            c->send(Encode(evt::MicTaken, m_mics.micTaken(holder, MicPublic, uint16_t(slot))));
}

// The room's notices, and its greeting while the master is present.
void EntryPart::sendRoomNotes(Member *c, const Room &room)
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
    const Member *master = masterNumber ? room.byAccount.value(qint32(masterNumber)) : nullptr;
    if (master && master != c && !notices.welcome.trimmed().isEmpty())
        c->send(Encode(evt::Welcome, Html{notices.welcome}));
}

void EntryPart::leave(Member *c)
{
    Room *room = c->room;
    if (!room)
        return;
    m_mics.memberGone(c);
    room->members.removeOne(c);
    if (room->byAccount.value(c->number()) == c)
        room->byAccount.remove(c->number());
    m_hub.sendToRoom(*room, Encode(evt::UserLeave, UserLeave{c->number(), c->account.nickname, 1}), c, c->invisible);
    c->room = nullptr;
}

} // namespace roomservice
