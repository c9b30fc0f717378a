// The room service's requests of members: chat, dice and shakes, points, the own data, managing users and
// the room, notices, horns and the room settings. The microphones are in RoomServiceMedia.cpp.
#include "RoomService.h"
#include "RoomServiceParts.h"

#include "AccountStore.h"
#include "ChatCodes.h"
#include "Gbk.h"
#include "PasswordHash.h"
#include "RoomRights.h"

#include <QRandomGenerator>

#include <chrono>

using namespace roomproto;
namespace rr = roomrights;

namespace {

constexpr int MaxNicknameBytes = 31;
constexpr int MaxFace = 9999;
constexpr int MaxBroadcastBytes = 4096;
constexpr qint64 MaxBanMs = 7LL * 24 * 3600 * 1000;

} // namespace

using roomservice::userLabel;

// Each refusal sends the sender a system text and returns before the rate stamp at the assignment
// to `last`, so a refused message never counts against the chat interval.
void RoomService::chat(Connection *c, const SendChat &m)
{
    Room &room = *c->room;
    const RoomInfo &info = room.record.info;
    // Forbidden characters are looked for in the raw HTML, before sanitizing can remove them.
    if (HasForbiddenCharacters(m.html, true)) {
        systemText(c, roomtext::forbiddenCharacters());
        return;
    }
    // Text that sanitizes to nothing but whitespace is refused, even if the raw HTML was not
    // empty.
    const QString html = SanitizeChatText(m.html);
    if (html.trimmed().isEmpty()) {
        systemText(c, roomtext::emptyMessage());
        return;
    }
    // An account with no entry reads as Never and so is never banned; a ban whose end has passed
    // counts as over, even if its timer has not yet removed it.
    if (room.chatBans.value(c->account.number, Never) > now()) {
        systemText(c, roomtext::chatBanned());
        return;
    }
    // Users whose level byte is 0 or 1 must wait after entering; with newcomerQuietSeconds = 30, a
    // message sent 20000 ms after entry is refused.
    if (rr::LevelByte(c->level) <= 1 && now() - c->enteredAt < qint64(m_config.newcomerQuietSeconds) * 1000) {
        systemText(c, roomtext::newcomerQuiet());
        return;
    }
    // A reference to one of two stamps, so auto replies and ordinary chat keep separate rate
    // limits. Both start at Never, which is half of the smallest qint64, so now() - Never is huge
    // but does not overflow, and the first message passes.
    qint64 &last = m.autoReply ? c->lastAutoReply : c->lastChat;
    if (now() - last < m_config.chatIntervalMs) {
        systemText(c, roomtext::tooFast());
        return;
    }
    const bool isPrivate = m.isPrivate != 0;
    // The room's public and private chat switches are weighed against the sender's level by the
    // rights rules.
    if (!rr::MayChat(isPrivate, c->level, info.pubChatEnabled, info.priChatEnabled)) {
        systemText(c, isPrivate ? roomtext::noPrivateChat() : roomtext::noPublicChat());
        return;
    }
    const bool colorWord = chatcodes::IsColorWordMessage(html);
    if (colorWord && !info.allowColorWord) {
        systemText(c, roomtext::noColorWord());
        return;
    }
    // A target is looked up for every private message and for a public message addressed to
    // someone; when target() yields nullptr the message is dropped and no stamp is taken.
    Connection *to = nullptr;
    if (isPrivate || m.target != 0) {
        to = target(c, m.target);
        if (!to)
            return;
    }
    // The stamp is taken only after every check has passed, so only sent messages slow the user
    // down.
    last = now();

    ChatMessage out;
    out.sender = c->number();
    out.senderName = c->account.nickname;
    out.senderLevel = c->level;
    out.senderRank = qint16(c->account.rank);
    // Seals are read anew for each message, so an expired seal stops showing at once.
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

// The order is right, then a positive target, then the interval; lastShake is stamped only once
// the target is found.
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
    // Only the target receives the shake; nobody else in the room sees it.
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
    // bounded(6) yields 0 to 5, so the roll is 1 to 6; the whole room gets it, the roller
    // included.
    const int points = 1 + int(QRandomGenerator::global()->bounded(6));
    sendToRoom(*c->room, Encode(evt::Dice, Dice{c->number(), c->account.nickname, points}));
}

// Points are checked against the stored record, not the cached c->account, so a balance changed
// elsewhere is respected.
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
    // The checks run as negative, more than held, then below 1000; so asking for 500 while holding
    // 300 gets the "too much" text.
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
    // The product is taken in qint64 and truncated: 1001 points at exchangePercent 80 give 80080 /
    // 100 = 800 coins.
    const qint64 coins = qint64(points) * m_config.exchangePercent / 100;
    AccountRecord after;
    // Coins are added and points taken in one store call; a failure, for example points spent
    // since the check, is reported as "too much".
    if (!m_accounts.adjustBalance(c->account.number, coins, -qint64(points), &after)) {
        systemText(c, roomtext::exchangeTooMuch());
        return;
    }
    // Every in-room connection of the account gets its cached balance updated and a Balance frame.
    reportBalance(after);
    systemText(c, QStringLiteral("兑换成功：%1积分兑换为%2金币。").arg(QString::number(points), QString::number(coins)));
}

void RoomService::modifyInfo(Connection *c, const ModifyMyInfo &m)
{
    // The check may finish later; the lambda holds its own copy of the request, and on failure the
    // checker's refusal is shown, or the wrong-password text when it gives none.
    checkPassword(c, c->account.number, m.oldDigest, [this, c, m](const PasswordChecker::Result &checked) {
        if (checked.proven())
            modifyInfoChecked(c, m);
        else
            systemText(c, checked.refusal().isEmpty() ? roomtext::oldPasswordWrong() : checked.refusal());
    });
}

// The profile change of a user who proved his password.
void RoomService::modifyInfoChecked(Connection *c, const ModifyMyInfo &m)
{
    const QString nickname = m.nickname.trimmed();
    // A new password is requested only when the new digest is not blank.
    const bool newPassword = !m.newDigest.trimmed().isEmpty();
    if (HasForbiddenCharacters(nickname)) {
        systemText(c, roomtext::forbiddenCharacters());
        return;
    }
    // The nickname is measured in GBK bytes, so 16 Chinese characters (32 bytes) exceed 31; the
    // face must be in 0..9999, and a new digest must have digest form.
    if (nickname.isEmpty() || gbk::byteLength(nickname) > MaxNicknameBytes || m.face < 0 || m.face > MaxFace
        || (newPassword && !passwordhash::IsDigest(m.newDigest))) {
        systemText(c, roomtext::badProfile());
        return;
    }
    // The profile is stored first, then the digest, trimmed and lowercased.
    if (!m_accounts.updateProfile(c->account.number, nickname, qint16(m.face))
        || (newPassword && !m_accounts.setPasswordDigest(c->account.number, m.newDigest.trimmed().toLower()))) {
        systemText(c, roomtext::serviceFault());
        return;
    }
    // The checker is told to forget the account only when a new password was stored.
    if (newPassword)
        m_checker.forget(c->account.number);
    // Every room where the account is present shows the new name.
    for (Connection *other : std::as_const(m_connections)) {
        // The same account may sit in several rooms; each of its connections gets the new name and
        // face in its cache, so later frames carry them.
        if (!other->inRoom() || other->account.number != c->account.number)
            continue;
        other->account.nickname = nickname;
        other->account.face = qint16(m.face);
        const QByteArray frame = Encode(evt::UserRename, UserRename{other->number(), nickname, qint16(m.face)});
        // The room learns of the change with the member's invisibility passed on, and the member
        // always gets the frame directly, so his own client updates even when invisible.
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
    // Stored balances are preferred; the connection's cached ones are used when the store has no
    // record.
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
    // The address is read from the live socket as text, not from the cached IPv4 field.
    const QString ip = t->socket->peerAddress().toString();
    systemText(c, QStringLiteral("%1 的IP地址是：%2").arg(userLabel(t->account.nickname, t->account.number), ip));
}

// ---- Management --------------------------------------------------------------------------------------------

void RoomService::setTempManager(Connection *c, qint32 account, bool set)
{
    // managedTarget gets the caller's right as a flag and yields nullptr when the action cannot go
    // ahead.
    Connection *t = managedTarget(c, rr::MaySetTempManager(c->level), account, false);
    if (!t)
        return;
    Room &room = *c->room;
    if (set) {
        // Targets whose level byte is 29 or more are refused, as is an appointer who does not
        // outrank level 29.
        if (rr::LevelByte(t->level) >= 29 || !rr::Outranks(c->level, 29)) {
            systemText(c, QStringLiteral("%1 的级别不能任命为临时管理员。").arg(userLabel(t->account.nickname, t->account.number)));
            return;
        }
        // Temporary managers live only in the room's memory; inserting one twice changes nothing.
        room.tempManagers.insert(t->account.number);
    } else {
        if (!room.tempManagers.contains(t->account.number)) {
            systemText(c, QStringLiteral("%1 不是临时管理员。").arg(userLabel(t->account.nickname, t->account.number)));
            return;
        }
        room.tempManagers.remove(t->account.number);
    }
    // The target's level is recomputed from the sets just changed before the room is told.
    refreshLevel(t);
    const QString line = set ? QStringLiteral("%1 被 %2 任命为临时管理员。") : QStringLiteral("%1 的临时管理员被 %2 取消。");
    actionLine(room, c, t,
               line.arg(userLabel(t->account.nickname, t->account.number), userLabel(c->account.nickname, c->account.number)));
}

void RoomService::setRoomManager(Connection *c, qint32 account)
{
    Room &room = *c->room;
    const RoomInfo &info = room.record.info;
    // The caller counts as master or vice when his number is the master's or appears anywhere in
    // the vice array.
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
    // A level byte of 30 or more means the target is already a manager or higher.
    if (rr::LevelByte(t->level) >= 30) {
        systemText(c, QStringLiteral("%1 已经是管理员或更高级别。").arg(userLabel(t->account.nickname, t->account.number)));
        return;
    }
    // The store is written before memory, so a store failure leaves the room as it was.
    if (!m_store.addManager(info.number, t->account.number)) {
        systemText(c, roomtext::serviceFault());
        return;
    }
    room.managers.insert(t->account.number);
    // A permanent appointment replaces any temporary one.
    room.tempManagers.remove(t->account.number);
    refreshLevel(t);
    actionLine(room, c, t,
               QStringLiteral("%1 被 %2 任命为房间管理员。")
                   .arg(userLabel(t->account.nickname, t->account.number), userLabel(c->account.nickname, c->account.number)));
}

// Modes: 1 kicks, 2 kicks and blacklists, 3 kicks and bans the address, and any other mode MayKick
// allows is treated like 4, which blacklists and leaves the user in the room.
void RoomService::kick(Connection *c, qint32 mode, qint32 account)
{
    Connection *t = managedTarget(c, rr::MayKick(mode, c->level, c->account.rank), account, true);
    if (!t)
        return;
    Room &room = *c->room;
    const qint32 number = room.record.info.number;
    const QString who = userLabel(t->account.nickname, t->account.number);
    const QString by = userLabel(c->account.nickname, c->account.number);
    // Store writes come before anything is announced, so a failure leaves everyone uninformed and
    // the target in place.
    if ((mode == 2 || mode == 4) && !m_store.addToBlacklist(number, t->account.number)) {
        systemText(c, roomtext::serviceFault());
        return;
    }
    // With no known IPv4 address (0), mode 3 skips the ban but still kicks.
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
    // The target is passed a second time here.
    actionLine(room, c, t, line.arg(who, by), t);
    if (mode == 4) {
        systemText(t, QStringLiteral("您被 %1 加入了本房间的黑名单，离开后将不能再进入。").arg(by));
        return;
    }
    // The Ended frame is queued before the close so the client can show who kicked it.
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
        // A positive request is capped at seven days (604800000 ms); zero or a negative value
        // means one day: 0 gives 86400000 ms, ten days give seven.
        const qint64 ms = m.milliseconds > 0 ? qMin<qint64>(m.milliseconds, MaxBanMs) : 86400000LL;
        // Inserting replaces any earlier end for the same user.
        room.chatBans.insert(who, now() + ms);
        // The ban ends by itself; a later ban of the same user keeps its own end.
        QTimer::singleShot(std::chrono::milliseconds(ms), this, [this, number, who] { liftChatBan(number, who); });
    } else {
        room.chatBans.remove(who);
    }
    // The room learns the state with the target's invisibility passed on; an invisible target also
    // gets his own copy.
    sendToRoom(room, Encode(evt::UserChatBan, UserChatBan{t->number(), uint8_t(m.ban ? 1 : 0)}), nullptr,
               t->invisible);
    if (t->invisible)
        t->send(Encode(evt::UserChatBan, UserChatBan{t->number(), uint8_t(m.ban ? 1 : 0)}));
    const QString line = m.ban ? QStringLiteral("%1 被 %2 禁止在本房间发言。") : QStringLiteral("%1 被 %2 解除了禁言。");
    actionLine(room, c, t, line.arg(label, by));
}

// Runs for each ban timer: nothing happens when the room is gone, the ban was already lifted, or a
// later ban pushed the end past now. A one-day ban followed an hour later by a three-day ban
// leaves the first timer with nothing to do.
void RoomService::liftChatBan(qint32 number, quint32 account)
{
    Room *room = m_rooms.value(number);
    if (!room)
        return;
    const auto it = room->chatBans.constFind(account);
    if (it == room->chatBans.cend() || *it > now())
        return;
    room->chatBans.remove(account);
    // Only a user still in the room is shown the lifted ban.
    if (Connection *t = room->byAccount.value(qint32(account))) {
        sendToRoom(*room, Encode(evt::UserChatBan, UserChatBan{t->number(), 0}), nullptr, t->invisible);
        if (t->invisible)
            t->send(Encode(evt::UserChatBan, UserChatBan{t->number(), 0}));
    }
}

// Shared by room and system notices: yields the sanitized text, or nullopt after telling the
// sender why.
std::optional<QString> RoomService::noticeText(Connection *c, const QString &html)
{
    if (HasForbiddenCharacters(html, true)) {
        systemText(c, roomtext::forbiddenCharacters());
        return std::nullopt;
    }
    const QString text = SanitizeChatText(html);
    // The length is counted in GBK bytes after sanitizing, and at most 4096 are allowed.
    if (text.trimmed().isEmpty() || gbk::byteLength(text) > MaxBroadcastBytes) {
        systemText(c, text.trimmed().isEmpty() ? roomtext::emptyMessage() : QStringLiteral("公告太长！"));
        return std::nullopt;
    }
    return text;
}

void RoomService::roomNotice(Connection *c, const QString &html)
{
    // A level byte below 30 is refused before the room's notice switch is even consulted.
    if (rr::LevelByte(c->level) < 30) {
        systemText(c, roomtext::noRoomNoticeRight());
        return;
    }
    if (!rr::MaySendRoomNotice(c->level, c->room->record.info.roomNoticeEnabled)) {
        systemText(c, roomtext::roomNoticesOff());
        return;
    }
    const std::optional<QString> text = noticeText(c, html);
    if (!text)
        return;
    sendToRoom(*c->room, Encode(evt::Broadcast, Broadcast{Broadcast::RoomNotice, c->number(), c->account.nickname,
                                                          c->room->record.info.number, *text}));
}

void RoomService::systemNotice(Connection *c, const QString &html)
{
    if (!rr::MaySendSystemNotice(c->level)) {
        systemText(c, roomtext::noRight());
        return;
    }
    const std::optional<QString> text = noticeText(c, html);
    if (!text)
        return;
    const QByteArray frame = Encode(evt::Broadcast, Broadcast{Broadcast::SystemNotice, c->number(),
                                                              c->account.nickname, c->room->record.info.number, *text});
    // Reaches every room this service holds.
    for (Room *room : std::as_const(m_rooms))
        sendToRoom(*room, frame);
}

void RoomService::horn(Connection *c, const SendHorn &m)
{
    if (!rr::IsPaidRank(c->account.rank)) {
        systemText(c, roomtext::vipOnly());
        return;
    }
    if (HasForbiddenCharacters(m.html, true)) {
        systemText(c, roomtext::forbiddenCharacters());
        return;
    }
    const QString text = SanitizeChatText(m.html);
    if (text.trimmed().isEmpty() || gbk::byteLength(text) > MaxBroadcastBytes) {
        systemText(c, text.trimmed().isEmpty() ? roomtext::emptyMessage() : QStringLiteral("喇叭内容太长！"));
        return;
    }
    // The price depends on the horn kind and is charged before anything is sent; a failed charge
    // sends nothing.
    const int cost = m.world ? m_config.worldHornCost : m_config.hornCost;
    AccountRecord after;
    if (!m_accounts.adjustBalance(c->account.number, -qint64(cost), 0, &after)) {
        systemText(c, roomtext::notEnoughCoins());
        return;
    }
    // The new balance reaches the sender's connections before the horn goes out.
    reportBalance(after);
    const QByteArray frame = Encode(evt::Broadcast, Broadcast{uint8_t(m.world ? Broadcast::WorldHorn : Broadcast::Horn),
                                                              c->number(), c->account.nickname,
                                                              c->room->record.info.number, text});
    // Horns are heard in every room of the platform; the two kinds differ in price and title.
    for (Room *room : std::as_const(m_rooms))
        sendToRoom(*room, frame);
}

// The room record's fields as an editor at c's level may change them; a field he may not change keeps its
// value and sets `ignored` (the caller then refuses the whole change).
void RoomService::applyRoomChanges(const Connection *c, const RoomInfo &in, RoomInfo &out, bool &ignored) const
{
    // A field equal to the incoming value never sets `ignored`, so a client that echoes fields it
    // may not edit is not refused.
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
    // The third and fourth vice slots may be changed by anyone allowed to edit the room.
    take(true, out.vice[2], in.vice[2]);
    take(true, out.vice[3], in.vice[3]);
    const bool namePassword = rr::MayChangeNameOrPassword(c->level, c->account.rank);
    // The name is cut to RoomNameMax GBK bytes; a blank name keeps the old one and does not count
    // as a change.
    const QString name = gbk::cutText(in.name.trimmed(), RoomNameMax);
    if (!name.isEmpty())
        take(namePassword, out.name, name);
    // Editors receive the password, so what comes back is the password they mean.
    const QString password = gbk::cutText(in.hasPassword ? in.password.trimmed() : QString(), 33);
    const uint8_t hasPassword = password.isEmpty() ? 0 : 1;
    take(namePassword, out.hasPassword, hasPassword);
    take(namePassword, out.password, password);
    // An invalid gift speed keeps the old value without refusing the change.
    if (rr::IsGiftSpeed(in.giftSpeed))
        out.giftSpeed = in.giftSpeed;
    // Each switch is stored as 0 or 1 and is open to every editor.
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

void RoomService::saveSettings(Connection *c, const SaveRoomSettings &m)
{
    if (!rr::MayEditRoom(c->level)) {
        systemText(c, roomtext::notEditor());
        return;
    }
    Room &room = *c->room;
    // Notices are checked only when the client marks them changed, the name only when the room is
    // marked changed.
    const bool badNotices = m.noticesChanged
                            && (HasForbiddenCharacters(m.notices.welcome, true)
                                || std::any_of(std::begin(m.notices.notice), std::end(m.notices.notice),
                                               [](const QString &n) { return HasForbiddenCharacters(n, true); }));
    if ((m.roomChanged && HasForbiddenCharacters(m.room.name)) || badNotices) {
        systemText(c, roomtext::forbiddenCharacters());
        return;
    }
    // All changes go to a copy, so a refusal at any step leaves the room untouched.
    RoomRecord next = room.record;
    bool ignored = false;
    if (m.roomChanged) {
        RoomInfo &out = next.info;
        applyRoomChanges(c, m.room, out, ignored);
        // Zero means an empty slot; any other master or vice number must be a stored account.
        for (quint32 a : {out.master, out.vice[0], out.vice[1], out.vice[2], out.vice[3]}) {
            if (a != 0 && !m_accounts.findByNumber(a)) {
                systemText(c, roomtext::settingsBadAccount());
                return;
            }
        }
    }
    // A client that sends what its user may not change is refused as a whole: nothing is stored.
    if (ignored) {
        systemText(c, roomtext::settingsNotAllowed());
        return;
    }
    // A changed password or lock clears passwordUnreadable.
    if (next.info.hasPassword != room.record.info.hasPassword || next.info.password != room.record.info.password)
        next.passwordUnreadable = false;
    if (m.noticesChanged)
        next.notices = SanitizeRoomNotices(m.notices); // each at most 500 bytes, as the protocol guarantees
    // The store is written before memory; after a failure the room keeps its old record.
    if (!m_store.save(next)) {
        systemText(c, roomtext::serviceFault());
        return;
    }
    // Both comparisons run against the old record before it is replaced.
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
        // Blank notes are left out: "a", "", "b" are sent as "a<BR>b".
        QStringList notes;
        for (const QString &n : next.notices.notice)
            if (!n.trimmed().isEmpty())
                notes.append(n);
        sendToRoom(room, Encode(evt::RoomNote, Html{notes.join(QStringLiteral("<BR>"))}));
    }
    systemText(c, roomtext::settingsSaved());
}

void RoomService::reportBalance(const AccountRecord &after)
{
    // Only connections in a room get the new balance; each one's cached coins and points are
    // updated before its frame is sent.
    for (Connection *c : std::as_const(m_connections)) {
        if (!c->room || c->account.number != after.number)
            continue;
        c->account.coins = after.coins;
        c->account.points = after.points;
        c->send(Encode(evt::Balance, Balance{after.coins, after.points}));
    }
}

void RoomService::reportStoredBalance(quint32 account)
{
    // An account the store does not know is ignored.
    if (const auto a = m_accounts.findByNumber(account))
        reportBalance(*a);
}
