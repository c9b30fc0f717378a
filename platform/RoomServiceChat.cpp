// The room service's chat: messages, shakes and dice, chat bans, notices.
#include "RoomServiceChat.h"

#include "ChatCodes.h"
#include "Gbk.h"
#include "RoomRights.h"

#include <QRandomGenerator>
#include <QTimer>

#include <chrono>

using namespace roomproto;
namespace rr = roomrights;

namespace roomservice {

namespace {

// The longest chat ban a manager can set: 7 × 24 × 3600 × 1000 = 604,800,000 ms, seven days.
constexpr qint64 MaxBanMs = 7LL * 24 * 3600 * 1000;

} // namespace

ChatPart::ChatPart(Hub &hub) : m_hub(hub) {}

// Runs the checks in a fixed order, and each refusal sends the sender one system line and returns
// before the rate stamp is touched. A refused message therefore never starts the interval before
// the next one.
void ChatPart::chat(Member *c, const SendChat &m)
{
    Room &room = *c->room;
    const RoomInfo &info = room.record.info;
    if (HasForbiddenCharacters(m.html, true)) {
        m_hub.systemText(c, roomtext::forbiddenCharacters());
        return;
    }
    // Blankness is tested after sanitising, so a message that sanitising reduces to whitespace is
    // refused as empty.
    const QString html = SanitizeChatText(m.html);
    if (html.trimmed().isEmpty()) {
        m_hub.systemText(c, roomtext::emptyMessage());
        return;
    }
    // An account with no entry gets Never as its end. A ban counts only while its stored end lies
    // after now.
    if (room.chatBans.value(c->account.number, Never) > m_hub.now()) {
        m_hub.systemText(c, roomtext::chatBanned());
        return;
    }
    // Newcomers, with a level byte of 0 or 1, must wait newcomerQuietSeconds after entering. For
    // example, with 30 configured, a message 10 s after entry is refused.
    if (rr::LevelByte(c->level) <= 1 && m_hub.now() - c->enteredAt < qint64(m_hub.config.newcomerQuietSeconds) * 1000) {
        m_hub.systemText(c, roomtext::newcomerQuiet());
        return;
    }
    // Auto-replies and ordinary messages keep separate stamps, so one kind does not slow the
    // other. The reference lets the chosen stamp be set later, once every check has passed.
    qint64 &last = m.autoReply ? c->lastAutoReply : c->lastChat;
    if (m_hub.now() - last < m_hub.config.chatIntervalMs) {
        m_hub.systemText(c, roomtext::tooFast());
        return;
    }
    const bool isPrivate = m.isPrivate != 0;
    if (!rr::MayChat(isPrivate, c->level, info.pubChatEnabled, info.priChatEnabled)) {
        m_hub.systemText(c, isPrivate ? roomtext::noPrivateChat() : roomtext::noPublicChat());
        return;
    }
    const bool colorWord = chatcodes::IsColorWordMessage(html);
    if (colorWord && !info.allowColorWord) {
        m_hub.systemText(c, roomtext::noColorWord());
        return;
    }
    Member *to = nullptr;
    // A private message, or one that names a target, needs that member to be found here. When the
    // lookup yields null, the message is dropped without setting the stamp.
    if (isPrivate || m.target != 0) {
        to = m_hub.target(c, m.target);
        if (!to)
            return;
    }
    last = m_hub.now();

    ChatMessage out;
    out.sender = c->number();
    out.senderName = c->account.nickname;
    out.senderLevel = c->level;
    out.senderRank = qint16(c->account.rank);
    out.senderSeal = m_hub.activeSeal(c->account.number);
    if (to) {
        out.receiverSeal = m_hub.activeSeal(to->account.number);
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
        m_hub.sendToRoom(room, frame, c);
}

// Checks the right, then a positive account, then the interval. The shake stamp is set only after
// the target is found.
void ChatPart::shake(Member *c, qint32 account)
{
    if (!rr::MayShake(c->level)) {
        m_hub.systemText(c, roomtext::noShakeRight());
        return;
    }
    if (account <= 0) {
        m_hub.systemText(c, roomtext::shakeTarget());
        return;
    }
    if (m_hub.now() - c->lastShake < qint64(m_hub.config.shakeIntervalSeconds) * 1000) {
        m_hub.systemText(c, roomtext::shakeTooOften());
        return;
    }
    Member *t = m_hub.target(c, account);
    if (!t)
        return;
    c->lastShake = m_hub.now();
    t->send(Encode(evt::Shake, Shake{c->number(), c->account.nickname}));
}

void ChatPart::dice(Member *c)
{
    if (!rr::IsPaidRank(c->account.rank)) {
        m_hub.systemText(c, roomtext::vipOnly());
        return;
    }
    if (!c->room->record.info.allowDice) {
        m_hub.systemText(c, roomtext::noDice());
        return;
    }
    // bounded(6) yields 0 to 5, so points run from 1 to 6. The roll goes to the whole room, the
    // thrower included.
    const int points = 1 + int(QRandomGenerator::global()->bounded(6));
    m_hub.sendToRoom(*c->room, Encode(evt::Dice, Dice{c->number(), c->account.nickname, points}));
}

void ChatPart::banChat(Member *c, const roomproto::BanChat &m)
{
    // A null target ends the request here.
    Member *t = m_hub.managedTarget(c, rr::MayBanChat(c->level), m.account, true);
    if (!t)
        return;
    Room &room = *c->room;
    const qint32 number = room.record.info.number;
    const quint32 who = t->account.number;
    const QString label = userLabel(t->account.nickname, who);
    const QString by = userLabel(c->account.nickname, c->account.number);
    if (m.ban) {
        // A zero or negative duration means one day, 86,400,000 ms. A request for ten days is
        // clamped to 604,800,000 ms.
        const qint64 ms = m.milliseconds > 0 ? qMin<qint64>(m.milliseconds, MaxBanMs) : 86400000LL;
        room.chatBans.insert(who, m_hub.now() + ms);
        // The ban ends by itself; a later ban of the same user keeps its own end.
        QTimer::singleShot(std::chrono::milliseconds(ms), &m_timers, [this, number, who] { liftChatBan(number, who); });
    } else {
        room.chatBans.remove(who);
    }
    // The invisible flag is passed to the room send, and an invisible target is then sent the
    // change directly so that he learns of his own ban or release.
    m_hub.sendToRoom(room, Encode(evt::UserChatBan, UserChatBan{t->number(), uint8_t(m.ban ? 1 : 0)}), nullptr,
               t->invisible);
    if (t->invisible)
        t->send(Encode(evt::UserChatBan, UserChatBan{t->number(), uint8_t(m.ban ? 1 : 0)}));
    const QString line = m.ban ? QStringLiteral("%1 被 %2 禁止在本房间发言。") : QStringLiteral("%1 被 %2 解除了禁言。");
    m_hub.actionLine(room, c, t, line.arg(label, by));
}

void ChatPart::liftChatBan(qint32 number, quint32 account)
{
    // Runs from a ban's timer. The room may have been unloaded in the meantime, and then there is
    // nothing to lift.
    Room *room = m_hub.room(number);
    if (!room)
        return;
    const auto it = room->chatBans.constFind(account);
    // The end is re-read because the timer may be stale. After an unban the entry is gone, and
    // after a longer ban replaced this one the end still lies ahead; in both cases nothing
    // changes.
    if (it == room->chatBans.cend() || *it > m_hub.now())
        return;
    room->chatBans.remove(account);
    // Only a member still present is announced. The ban entry is removed whether or not he is
    // present.
    if (Member *t = room->byAccount.value(qint32(account))) {
        m_hub.sendToRoom(*room, Encode(evt::UserChatBan, UserChatBan{t->number(), 0}), nullptr, t->invisible);
        if (t->invisible)
            t->send(Encode(evt::UserChatBan, UserChatBan{t->number(), 0}));
    }
}

std::optional<QString> ChatPart::noticeText(Member *c, const QString &html)
{
    if (HasForbiddenCharacters(html, true)) {
        m_hub.systemText(c, roomtext::forbiddenCharacters());
        return std::nullopt;
    }
    const QString text = SanitizeChatText(html);
    // Length is counted in GBK bytes against MaxBroadcastBytes, not in characters.
    if (text.trimmed().isEmpty() || gbk::byteLength(text) > MaxBroadcastBytes) {
        m_hub.systemText(c, text.trimmed().isEmpty() ? roomtext::emptyMessage() : QStringLiteral("公告太长！"));
        return std::nullopt;
    }
    return text;
}

void ChatPart::roomNotice(Member *c, const QString &html)
{
    // The level byte must be at least 30 before the room's notice switch is consulted, so lacking
    // the right and notices being off get different replies.
    if (rr::LevelByte(c->level) < 30) {
        m_hub.systemText(c, roomtext::noRoomNoticeRight());
        return;
    }
    if (!rr::MaySendRoomNotice(c->level, c->room->record.info.roomNoticeEnabled)) {
        m_hub.systemText(c, roomtext::roomNoticesOff());
        return;
    }
    const std::optional<QString> text = noticeText(c, html);
    if (!text)
        return;
    m_hub.sendToRoom(*c->room, Encode(evt::Broadcast, Broadcast{Broadcast::RoomNotice, c->number(), c->account.nickname,
                                                          c->room->record.info.number, *text}));
}

void ChatPart::systemNotice(Member *c, const QString &html)
{
    if (!rr::MaySendSystemNotice(c->level)) {
        m_hub.systemText(c, roomtext::noRight());
        return;
    }
    const std::optional<QString> text = noticeText(c, html);
    if (!text)
        return;
    // Unlike a room notice, the system notice goes through broadcastEverywhere rather than to this
    // room alone.
    m_hub.broadcastEverywhere(
        Broadcast{Broadcast::SystemNotice, c->number(), c->account.nickname, c->room->record.info.number, *text});
}

} // namespace roomservice
