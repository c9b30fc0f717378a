// The room service's settings and management: the room record, managers, kicks, a member's own data.
#include "RoomServiceSettings.h"

#include "Gbk.h"
#include "PasswordHash.h"
#include "RoomRights.h"

#include <QDateTime>

using namespace roomproto;
namespace rr = roomrights;

namespace roomservice {

namespace {

// Nicknames are measured in GBK bytes, not characters. A Chinese character takes two GBK bytes, so
// 31 bytes hold at most 15 of them, or 31 ASCII letters.
constexpr int MaxNicknameBytes = 31;
// modifyInfoChecked accepts face numbers from 0 up to this value inclusive, and then casts them to
// qint16, which 9999 fits.
constexpr int MaxFace = 9999;
// Compared with the LevelByte of the kicker's account level, not his level in the room. The same
// byte travels in the kick event, and kickElsewhere spares members at or above it.
constexpr int SiteManagerLevel = 235; // 235 and 255: the site's managers

} // namespace

// The timer is single-shot and rearmed after each firing, so every wait is worked out again from
// the clock and the config rather than from a fixed interval. The constructor arms it once.
SettingsPart::SettingsPart(Hub &hub, PasswordChecker &checker) : m_hub(hub), m_checker(checker)
{
    m_cityTitleTimer.setSingleShot(true);
    // Each firing first resets the titles, then arms the timer for the next configured weekly
    // moment.
    QObject::connect(&m_cityTitleTimer, &QTimer::timeout, [this] {
        resetCityTitles();
        scheduleCityTitleReset();
    });
    scheduleCityTitleReset();
}

// Every check runs against a copy of the room record before anything is written: the editing
// right, forbidden characters, per-field rights and whether the master and vice accounts exist.
// The live record is replaced only after the store accepted the copy. Levels are then refreshed
// for every member before any RoomState goes out.
void SettingsPart::saveSettings(Member *c, const SaveRoomSettings &m)
{
    if (!rr::MayEditRoom(c->level)) {
        m_hub.systemText(c, roomtext::notEditor());
        return;
    }
    Room &room = *c->room;
    // Notices are checked only when the client marks them changed. The welcome text and all three
    // notices are checked with the extra `true` argument, which the room name check does not pass.
    const bool badNotices = m.noticesChanged
                            && (HasForbiddenCharacters(m.notices.welcome, true)
                                || std::any_of(std::begin(m.notices.notice), std::end(m.notices.notice),
                                               [](const QString &n) { return HasForbiddenCharacters(n, true); }));
    // Either failure refuses the whole request, before the copy is even made.
    if ((m.roomChanged && HasForbiddenCharacters(m.room.name)) || badNotices) {
        m_hub.systemText(c, roomtext::forbiddenCharacters());
        return;
    }
    // All changes go to this copy, so a refusal at any later step leaves room.record untouched.
    RoomRecord next = room.record;
    bool ignored = false;
    if (m.roomChanged) {
        RoomInfo &out = next.info;
        applyRoomChanges(c, m.room, out, ignored);
        // Zero is an empty seat and passes. Any other number must name an existing account, or
        // nothing is saved. For example, master 0 with vice[2] = 12345 and no account 12345 is
        // refused with settingsBadAccount.
        for (quint32 a : {out.master, out.vice[0], out.vice[1], out.vice[2], out.vice[3]}) {
            if (a != 0 && !m_hub.accounts.findByNumber(a)) {
                m_hub.systemText(c, roomtext::settingsBadAccount());
                return;
            }
        }
    }
    // A client that sends what its user may not change is refused as a whole: nothing is stored.
    if (ignored) {
        m_hub.systemText(c, roomtext::settingsNotAllowed());
        return;
    }
    // Once the password or its flag changes, the record no longer carries the stored password that
    // could not be unsealed, so that mark is cleared.
    if (next.info.hasPassword != room.record.info.hasPassword || next.info.password != room.record.info.password)
        next.passwordUnreadable = false;
    if (m.noticesChanged)
        next.notices = SanitizeRoomNotices(m.notices); // each at most 500 bytes, as the protocol guarantees
    // The store is written before room.record is replaced, so a failed write leaves memory and
    // store both at the old values.
    if (!m_hub.store.save(next)) {
        m_hub.systemText(c, roomtext::serviceFault());
        return;
    }
    // Both differences are taken against the old record, before it is overwritten below.
    const bool renamed = next.info.name != room.record.info.name;
    // Only the three notices count here. A change to the welcome text alone sends no RoomNote.
    const bool notesChanged = next.notices.notice[0] != room.record.notices.notice[0]
                              || next.notices.notice[1] != room.record.notices.notice[1]
                              || next.notices.notice[2] != room.record.notices.notice[2];
    room.record = next;

    // Masters may have changed: levels follow, then everybody gets the new record.
    const QList<Member *> members = room.members;
    for (Member *member : members)
        m_hub.refreshLevel(member);
    for (Member *member : members)
        member->send(Encode(evt::RoomState, m_hub.roomStateFor(room, member)));
    if (renamed)
        m_hub.sendToRoom(room, Encode(evt::RoomRename, RoomRename{next.info.number, next.info.name}));
    if (notesChanged) {
        // Blank notices are dropped and the rest are joined with <BR>. For example, "A", "  ", "B"
        // gives "A<BR>B". If all three are blank, an empty Html is still sent.
        QStringList notes;
        for (const QString &n : next.notices.notice)
            if (!n.trimmed().isEmpty())
                notes.append(n);
        m_hub.sendToRoom(room, Encode(evt::RoomNote, Html{notes.join(QStringLiteral("<BR>"))}));
    }
    m_hub.systemText(c, roomtext::settingsSaved());
}

// The room record's fields as an editor at c's level may change them; a field he may not change keeps its
// value and sets `ignored` (the caller then refuses the whole change).
void SettingsPart::applyRoomChanges(const Member *c, const RoomInfo &in, RoomInfo &out, bool &ignored) const
{
    // An equal value is no change and never sets `ignored`. A client that echoes back fields its
    // user may not edit, unchanged, is therefore accepted; only a real difference in a forbidden
    // field marks the request.
    auto take = [&](bool allowed, auto &field, const auto &value) {
        if (field == value)
            return;
        if (allowed)
            field = value;
        else
            ignored = true;
    };
    take(rr::MayChangeMaster(c->level), out.master, in.master);
    // vice[0] and vice[1] need a right that depends on level and rank. vice[2] and vice[3] are
    // open to any editor who passed MayEditRoom in saveSettings.
    const bool vice12 = rr::MayChangeViceMaster12(c->level, c->account.rank);
    take(vice12, out.vice[0], in.vice[0]);
    take(vice12, out.vice[1], in.vice[1]);
    take(true, out.vice[2], in.vice[2]);
    take(true, out.vice[3], in.vice[3]);
    const bool namePassword = rr::MayChangeNameOrPassword(c->level, c->account.rank);
    // The name is trimmed and cut to RoomNameMax. A name that is empty after trimming keeps the
    // stored one, without setting `ignored`.
    const QString name = gbk::cutText(in.name.trimmed(), RoomNameMax);
    if (!name.isEmpty())
        take(namePassword, out.name, name);
    // Editors receive the password, so what comes back is the password they mean.
    const QString password = gbk::cutText(in.hasPassword ? in.password.trimmed() : QString(), 33);
    // The flag comes from the cleaned text, not from the client's flag. A set flag with a blank
    // password yields 0 and an empty password; a cleared flag drops the password.
    const uint8_t hasPassword = password.isEmpty() ? 0 : 1;
    take(namePassword, out.hasPassword, hasPassword);
    take(namePassword, out.password, password);
    // A gift speed rejected by IsGiftSpeed keeps the old value, without refusing the request.
    if (rr::IsGiftSpeed(in.giftSpeed))
        out.giftSpeed = in.giftSpeed;
    // Any editor may change these flags, and they never set `ignored`. Any non-zero byte becomes
    // 1; for example, 7 is stored as 1.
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
}

// managedTarget applies the right check and finds the target; a null result ends the call with
// nothing changed. Unlike setRoomManager, this writes nothing to the store: the appointment lives
// in room.tempManagers only.
void SettingsPart::setTempManager(Member *c, qint32 account, bool set)
{
    Member *t = m_hub.managedTarget(c, rr::MaySetTempManager(c->level), account, false);
    if (!t)
        return;
    Room &room = *c->room;
    if (set) {
        // Appointment needs the target's level byte below 29 and the caller to outrank 29 by
        // rr::Outranks. Otherwise the refusal names the target.
        if (rr::LevelByte(t->level) >= 29 || !rr::Outranks(c->level, 29)) {
            m_hub.systemText(c, QStringLiteral("%1 的级别不能任命为临时管理员。").arg(userLabel(t->account.nickname, t->account.number)));
            return;
        }
        room.tempManagers.insert(t->account.number);
    } else {
        // Removing someone who is not a temporary manager is reported rather than passed over
        // silently.
        if (!room.tempManagers.contains(t->account.number)) {
            m_hub.systemText(c, QStringLiteral("%1 不是临时管理员。").arg(userLabel(t->account.nickname, t->account.number)));
            return;
        }
        room.tempManagers.remove(t->account.number);
    }
    // The level is recomputed after the set changes, so it reflects the appointment or its
    // removal.
    m_hub.refreshLevel(t);
    const QString line = set ? QStringLiteral("%1 被 %2 任命为临时管理员。") : QStringLiteral("%1 的临时管理员被 %2 取消。");
    m_hub.actionLine(room, c, t,
               line.arg(userLabel(t->account.nickname, t->account.number), userLabel(c->account.nickname, c->account.number)));
}

// The right depends on whether the caller is the master or one of the four vice masters, besides
// his level and rank.
void SettingsPart::setRoomManager(Member *c, qint32 account)
{
    Room &room = *c->room;
    const RoomInfo &info = room.record.info;
    const bool masterOrVice = c->account.number == info.master
                              || std::find(std::begin(info.vice), std::end(info.vice), c->account.number)
                                     != std::end(info.vice);
    if (!rr::MaySetRoomManager(c->level, c->account.rank, masterOrVice)) {
        m_hub.systemText(c, roomtext::noRight());
        return;
    }
    Member *t = m_hub.target(c, account);
    if (!t)
        return;
    // A target whose level byte is 30 or more is refused as already a manager or higher.
    if (rr::LevelByte(t->level) >= 30) {
        m_hub.systemText(c, QStringLiteral("%1 已经是管理员或更高级别。").arg(userLabel(t->account.nickname, t->account.number)));
        return;
    }
    // The store row is written first; the in-memory sets change only if it succeeds. An existing
    // row is not an error, because addManager uses ON CONFLICT DO NOTHING.
    if (!m_hub.store.addManager(info.number, t->account.number)) {
        m_hub.systemText(c, roomtext::serviceFault());
        return;
    }
    room.managers.insert(t->account.number);
    // A promoted temporary manager leaves the temporary set, so he sits in only one of the two.
    room.tempManagers.remove(t->account.number);
    m_hub.refreshLevel(t);
    m_hub.actionLine(room, c, t,
               QStringLiteral("%1 被 %2 任命为房间管理员。")
                   .arg(userLabel(t->account.nickname, t->account.number), userLabel(c->account.nickname, c->account.number)));
}

// The modes follow kickLine: 1 kicks, 2 kicks and blacklists, 3 kicks and bans the address, and 4
// only blacklists. Any store write comes before the announcement, so a failed write leaves the
// target in the room and nothing is announced.
void SettingsPart::kick(Member *c, qint32 mode, qint32 account)
{
    Member *t = m_hub.managedTarget(c, rr::MayKick(mode, c->level, c->account.rank), account, true);
    if (!t)
        return;
    Room &room = *c->room;
    const qint32 number = room.record.info.number;
    const QString who = userLabel(t->account.nickname, t->account.number);
    const QString by = userLabel(c->account.nickname, c->account.number);
    if ((mode == 2 || mode == 4) && !m_hub.store.addToBlacklist(number, t->account.number)) {
        m_hub.systemText(c, roomtext::serviceFault());
        return;
    }
    // Under mode 3 a target whose address is 0 is still kicked, but no ban row is written.
    if (mode == 3 && t->address != 0 && !m_hub.store.banAddress(number, t->address)) {
        m_hub.systemText(c, roomtext::serviceFault());
        return;
    }
    m_hub.actionLine(room, c, t, kickLine(mode).arg(who, by), t);
    // This test uses the caller's account level, not his level in this room (c->level).
    if (rr::LevelByte(c->account.level) >= SiteManagerLevel) {
        // A site manager's kick reaches every room the user is in, on every node of the platform.
        nodeevent::Event e;
        e.kind = nodeevent::Kind::Kick;
        e.account = t->account.number;
        e.room = number;
        e.mode = mode;
        e.level = rr::LevelByte(c->account.level);
        e.by = by;
        // kickElsewhere handles the target's other rooms on this node, skipping t, who is handled
        // below. tellOtherNodes carries the same event to the other nodes.
        kickElsewhere(e, t);
        m_hub.tellOtherNodes(e);
    }
    // Mode 4 only tells the target; his connection stays open.
    if (mode == 4) {
        m_hub.systemText(t, blacklistedText(by));
        return;
    }
    // The Ended frame with the reason is sent before the link is closed.
    t->send(Encode(evt::Ended, Ended{kickedText(by), 0}));
    t->link.close(*t, "kicked", true);
}

QString SettingsPart::kickLine(qint32 mode)
{
    // The default branch covers mode 4 and any other value.
    switch (mode) {
    case 1: return QStringLiteral("%1 被 %2 踢出了房间。");
    case 2: return QStringLiteral("%1 被 %2 踢出房间并加入了黑名单。");
    case 3: return QStringLiteral("%1 被 %2 踢出房间并封了IP。");
    default: return QStringLiteral("%1 被 %2 加入了本房间的黑名单。");
    }
}

QString SettingsPart::kickedText(const QString &by) { return QStringLiteral("您被 %1 踢出了房间。").arg(by); }

QString SettingsPart::blacklistedText(const QString &by)
{
    return QStringLiteral("您被 %1 加入了本房间的黑名单，离开后将不能再进入。").arg(by);
}

// Each presence of the account on this node is checked in turn. A member is skipped if he is
// `except`, already closing, or his account level byte is at or above e.level; a 235 kicker spares
// accounts at 235 or 255. Mode 4 acts only in the kick's own room. Other modes close every
// presence, but the announced line names the real mode only in the kick's room and a plain kick
// (mode 1) elsewhere.
void SettingsPart::kickElsewhere(const nodeevent::Event &e, const Member *except)
{
    for (Member *m : m_hub.presences(e.account)) {
        // A site manager does not throw out one of his own rank.
        if (m == except || m->closing || rr::LevelByte(m->account.level) >= e.level)
            continue;
        const bool sameRoom = m->room->record.info.number == e.room;
        const QString who = userLabel(m->account.nickname, m->account.number);
        if (e.mode == 4) {
            // The black list is the kick's room's: elsewhere the user stays.
            if (sameRoom) {
                m_hub.actionLine(*m->room, m, m, kickLine(4).arg(who, e.by), m);
                m_hub.systemText(m, blacklistedText(e.by));
            }
            continue;
        }
        m_hub.actionLine(*m->room, m, m, kickLine(sameRoom ? e.mode : 1).arg(who, e.by), m);
        m->send(Encode(evt::Ended, Ended{kickedText(e.by), 0}));
        m->link.close(*m, "kicked by a site manager", true);
    }
}

// The checker forgets the account even when it has no presence here. The store is read only when
// the account is present.
void SettingsPart::showStoredProfile(quint32 account)
{
    // A password changed on another node is checked again here too.
    m_checker.forget(account);
    if (m_hub.presences(account).isEmpty())
        return;
    // If the store no longer has the account, nothing is shown.
    if (const auto a = m_hub.accounts.findByNumber(account))
        showProfile(account, a->nickname, a->face);
}

// Each presence's cached nickname and face are overwritten. The frame goes to its room through
// sendToRoom, which is passed the member and his invisible flag, and is also sent to the member
// himself.
void SettingsPart::showProfile(quint32 account, const QString &nickname, qint16 face)
{
    // Every room where the account is present shows the new name.
    for (Member *other : m_hub.presences(account)) {
        other->account.nickname = nickname;
        other->account.face = face;
        const QByteArray frame = Encode(evt::UserRename, UserRename{other->number(), nickname, face});
        m_hub.sendToRoom(*other->room, frame, other, other->invisible);
        other->send(frame);
    }
}

// The store ignores duplicates (ON CONFLICT DO NOTHING), so adding an already saved room reports
// success again.
void SettingsPart::addFavorite(Member *c)
{
    const qint32 number = c->room->record.info.number;
    if (m_hub.store.addFavorite(c->account.number, number))
        m_hub.systemText(c, QStringLiteral("已将房间 %1 加入收藏夹。").arg(number));
    else
        m_hub.systemText(c, roomtext::serviceFault());
}

// The old password is checked asynchronously through the link. The callback holds c and its own
// copy of m. A refusal text from the checker is shown as is; an empty one falls back to
// oldPasswordWrong.
void SettingsPart::modifyInfo(Member *c, const ModifyMyInfo &m)
{
    c->link.checkPassword(*c, c->account.number, m.oldDigest, [this, c, m](const PasswordChecker::Result &checked) {
        if (checked.proven())
            modifyInfoChecked(c, m);
        else
            m_hub.systemText(c, checked.refusal().isEmpty() ? roomtext::oldPasswordWrong() : checked.refusal());
    });
}

// The profile change of a user who proved his password.
void SettingsPart::modifyInfoChecked(Member *c, const ModifyMyInfo &m)
{
    // A new digest that is blank after trimming means the password is kept.
    const QString nickname = m.nickname.trimmed();
    const bool newPassword = !m.newDigest.trimmed().isEmpty();
    if (HasForbiddenCharacters(nickname)) {
        m_hub.systemText(c, roomtext::forbiddenCharacters());
        return;
    }
    // The profile is refused in four cases: empty nickname, more than 31 GBK bytes, face outside
    // 0..9999, or a new digest that passwordhash::IsDigest rejects.
    if (nickname.isEmpty() || gbk::byteLength(nickname) > MaxNicknameBytes || m.face < 0 || m.face > MaxFace
        || (newPassword && !passwordhash::IsDigest(m.newDigest))) {
        m_hub.systemText(c, roomtext::badProfile());
        return;
    }
    // The profile is written before the password. The digest is stored trimmed and lowercased.
    if (!m_hub.accounts.updateProfile(c->account.number, nickname, qint16(m.face))
        || (newPassword && !m_hub.accounts.setPasswordDigest(c->account.number, m.newDigest.trimmed().toLower()))) {
        m_hub.systemText(c, roomtext::serviceFault());
        return;
    }
    if (newPassword)
        m_checker.forget(c->account.number);
    showProfile(c->account.number, nickname, qint16(m.face));
    // Other nodes receive only the account number and reread the nickname and face from the store
    // in showStoredProfile.
    nodeevent::Event e;
    e.kind = nodeevent::Kind::Profile;
    e.account = c->account.number;
    m_hub.tellOtherNodes(e);
    m_hub.systemText(c, roomtext::profileSaved());
}

// Points and coins come from the account store when the account is found there, otherwise from the
// target's cached account.
void SettingsPart::userDetail(Member *c, qint32 account)
{
    if (!rr::MayViewDetail(c->level, c->account.rank)) {
        m_hub.systemText(c, roomtext::noRight());
        return;
    }
    Member *t = m_hub.target(c, account, true);
    if (!t)
        return;
    const auto a = m_hub.accounts.findByNumber(t->account.number);
    c->send(Encode(evt::UserDetail, UserDetail{t->number(), a ? a->points : t->account.points,
                                               a ? a->coins : t->account.coins, t->address}));
}

// The target's peer address is shown as text from peer.toString().
void SettingsPart::queryAddress(Member *c, qint32 account)
{
    if (!rr::MayQueryAddress(c->level, c->account.rank)) {
        m_hub.systemText(c, roomtext::noRight());
        return;
    }
    Member *t = m_hub.target(c, account, true);
    if (!t)
        return;
    const QString ip = t->peer.toString();
    m_hub.systemText(c, QStringLiteral("%1 的IP地址是：%2").arg(userLabel(t->account.nickname, t->account.number), ip));
}

// Finds the first moment strictly after now that falls on the configured weekday (QDate numbering,
// 1 is Monday) at the configured hour; a weekday outside 1..7 leaves the timer stopped. Example:
// weekday 1, hour 4, now Monday 05:00. Today 04:00 is not after now, so days are added until next
// Monday 04:00, 167 hours ahead. The wait is clamped to between 1 s and 8 days.
void SettingsPart::scheduleCityTitleReset()
{
    m_cityTitleTimer.stop();
    if (m_hub.config.cityTitleResetWeekday < 1 || m_hub.config.cityTitleResetWeekday > 7)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime next(now.date(), QTime(m_hub.config.cityTitleResetHour, 0));
    while (next.date().dayOfWeek() != m_hub.config.cityTitleResetWeekday || next <= now)
        next = QDateTime(next.date().addDays(1), QTime(m_hub.config.cityTitleResetHour, 0));
    const qint64 ms = qBound<qint64>(1000, now.msecsTo(next), 8LL * 24 * 3600 * 1000);
    m_cityTitleTimer.start(std::chrono::milliseconds(ms));
}

void SettingsPart::resetCityTitles()
{
    // The store returns the changed accounts, or nothing on failure. In that case only a log line
    // is written and no client is told.
    const auto changed = m_hub.accounts.resetCityTitles();
    if (!changed) {
        m_hub.log(QStringLiteral("city titles could not be reset"));
        return;
    }
    const QSet<quint32> accounts(changed->cbegin(), changed->cend());
    // Every client lowers the city titles it lists to the level of the rank by itself; a member whose level in
    // his room comes out otherwise (a master, a manager) is told his level afterwards.
    m_hub.sendToAll(Encode(evt::CityTitleReset, Empty{}));
    // Members of all rooms are gathered into one list first, then walked.
    QList<Member *> members;
    for (const Room *room : m_hub.rooms())
        members += room->members;
    for (Member *c : std::as_const(members)) {
        if (c->closing || !accounts.contains(c->account.number))
            continue;
        // The account level is reread from the store. A room level byte of 100 or 200 becomes rank
        // / 100; for example, rank 350 gives level 3. refreshLevel then recomputes the member's
        // level.
        if (const auto fresh = m_hub.accounts.findByNumber(c->account.number))
            c->account.level = fresh->level;
        if (rr::LevelByte(c->level) == 100 || rr::LevelByte(c->level) == 200)
            c->level = qint16(c->account.rank / 100);
        m_hub.refreshLevel(c);
    }
    m_hub.log(QStringLiteral("city titles reset: %1 accounts").arg(changed->size()));
}

} // namespace roomservice
