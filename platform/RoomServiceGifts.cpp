// The room service's gifts: prices and kinds come from the installation's own gift catalogues (a client
// sends only a gift number, a count and a recipient); the coins taken from the sender and the coins or gift
// points credited to the receivers move in one ledger transaction; every transaction is told to the room so
// that both sides' statistics and balances follow.
#include "RoomService.h"
#include "RoomServiceParts.h"

#include "Gbk.h"
#include "RoomRights.h"

#include <QRandomGenerator>
#include <QTextStream>

using namespace roomproto;
namespace rr = roomrights;
namespace gc = giftcatalogue;
using roomservice::userLabel;

namespace {

// The limit on a gift's message, counted in GBK bytes after trimming (see giveGift).
constexpr int MessageMaxBytes = 40; // "限20个字"

// Indexes a catalogue by gift number. Entries with a number of zero or less, or a negative value,
// are dropped. When a number repeats, the first entry wins: two entries numbered 5 leave only the
// earlier one.
QHash<qint32, GiftDefinition> byNumber(const QList<GiftDefinition> &gifts)
{
    QHash<qint32, GiftDefinition> out;
    for (const GiftDefinition &g : gifts)
        if (g.id > 0 && g.value >= 0 && !out.contains(g.id))
            out.insert(g.id, g);
    return out;
}

} // namespace

void RoomService::loadGifts()
{
    // A catalogue that is not configured or not read leaves the gifts already held as they were.
    if (!m_config.giftCatalogue.isEmpty())
        if (auto gifts = gc::ReadFile(m_config.giftCatalogue))
            m_gifts = byNumber(*gifts);
    if (!m_config.worldGiftCatalogue.isEmpty())
        if (auto gifts = gc::ReadFile(m_config.worldGiftCatalogue))
            m_worldGifts = byNumber(*gifts);
    QString error;
    // A ledger that does not open is only reported; loading goes on.
    if (!m_ledger.open(&error))
        QTextStream(stderr) << "room service: " << error << Qt::endl;
    log(QStringLiteral("%1 gifts and %2 world props in the catalogues")
            .arg(QString::number(m_gifts.size()), QString::number(m_worldGifts.size())));
    m_lucky = LuckyDraw(m_config.luckyReturnPercent, m_config.luckyChancePercent, m_config.luckyMaxMultiple);
    // LuckyDraw may settle on a chance other than the configured one so that its payback and
    // multiples fit; the operator is told when lucky gifts pay back at all.
    if (m_lucky.chancePercent() != m_config.luckyChancePercent && m_config.luckyReturnPercent > 0)
        QTextStream(stderr) << "room service: lucky gifts win " << m_lucky.chancePercent() << " % of the time, not "
                            << m_config.luckyChancePercent << " %, to pay back " << m_lucky.returnPercent()
                            << " % with multiples up to " << m_config.luckyMaxMultiple << Qt::endl;
}

// The members a group gift reaches. It leaves out the sender, any other connection of the sender's
// account, members whose connection is closing, and invisible members. An unknown group code
// yields an empty list.
QList<RoomService::Connection *> RoomService::giftGroup(const Connection *sender, qint32 group) const
{
    QList<Connection *> out;
    for (Connection *m : std::as_const(sender->room->members)) {
        if (m == sender || m->closing || m->invisible || m->account.number == sender->account.number)
            continue;
        // The rank's hundreds: a rank of 2050 gives group 20.
        const int rankGroup = int(m->account.rank) / 100;
        bool in = false;
        switch (group) {
        case gc::AllHosts: in = rankGroup == 20; break;
        case gc::AllManagers: in = m->level >= 30; break;
        case gc::VipAndAbove: in = rankGroup > 9; break;
        case gc::RegisteredAndAbove: in = !m->account.visitor; break;
        default: break;
        }
        if (in)
            out.append(m);
    }
    return out;
}

void RoomService::giveGift(Connection *c, const GiveGift &m)
{
    // The world flag picks the world catalogue, so the same gift number may name different gifts
    // in the two.
    const QHash<qint32, GiftDefinition> &catalogue = m.world ? m_worldGifts : m_gifts;
    const auto found = catalogue.constFind(m.gift);
    if (found == catalogue.cend()) {
        systemText(c, roomtext::noSuchGift());
        return;
    }
    const GiftDefinition &gift = *found;
    // Cheques carry an amount and are given only through giveCheque.
    if (gift.kind == gc::Cheque) {
        systemText(c, roomtext::chequeByDialog());
        return;
    }
    if (m.count < 1 || m.count > gc::MaxCount) {
        systemText(c, roomtext::badGiftCount());
        return;
    }
    if (HasForbiddenCharacters(m.message)) {
        systemText(c, roomtext::forbiddenCharacters());
        return;
    }
    // Trimmed before its length is measured, so surrounding spaces do not count towards
    // MessageMaxBytes.
    const QString message = m.message.trimmed();
    if (gbk::byteLength(message) > MessageMaxBytes) {
        systemText(c, roomtext::giftMessageTooLong());
        return;
    }

    QList<Connection *> to;
    qint32 count = m.count;
    // A fairy shower's count is forced to 1, whatever the client asked for, and it is never a
    // world gift.
    if (gift.kind == gc::FairyShower) {
        // A fairy shower goes to a group, one gift each.
        if (!gc::IsGroupCode(m.recipient) || m.world) {
            systemText(c, roomtext::badGiftTarget());
            return;
        }
        to = giftGroup(c, m.recipient);
        if (to.isEmpty()) {
            systemText(c, roomtext::emptyGiftGroup());
            return;
        }
        count = 1;
    } else {
        if (m.recipient <= 0) {
            systemText(c, roomtext::badGiftTarget());
            return;
        }
        if (m.recipient == c->number()) {
            systemText(c, roomtext::giftToSelf());
            return;
        }
        // target has already told the sender why when it gives nullptr.
        Connection *t = target(c, m.recipient);
        if (!t)
            return;
        to.append(t);
    }
    // 64 bits: 999999 gifts of the dearest price stay far inside the range, and a total above what any
    // balance can hold is simply refused as too dear.
    const qint64 costEach = qint64(gift.value) * count;
    carryOutGift(c, gift, count, to, costEach, m.world != 0, message);
}

// A cheque is looked up only in the room catalogue. The cost is its amount times ChequeUnit, for a
// single receiver.
void RoomService::giveCheque(Connection *c, const GiveCheque &m)
{
    const auto found = m_gifts.constFind(m.gift);
    if (found == m_gifts.cend() || found->kind != gc::Cheque) {
        systemText(c, roomtext::noSuchGift());
        return;
    }
    if (m.amount < gc::ChequeMin || m.amount > gc::ChequeMax) {
        systemText(c, roomtext::badCheque());
        return;
    }
    if (m.recipient == c->number()) {
        systemText(c, roomtext::giftToSelf());
        return;
    }
    // A recipient that is absent or hidden from the sender is refused inside target with its own
    // line.
    Connection *t = target(c, m.recipient);
    if (!t)
        return;
    // The name the client sends is only what its dialog showed; the store's nickname is what counts.
    carryOutGift(c, *found, 1, {t}, qint64(m.amount) * gc::ChequeUnit, false, QString());
}

// Builds one credit per receiver, in the order of `to`, then checks the balance and lets the
// ledger apply the move. It reports balances and tells each room member who sees the parties one
// gift record per receiver. Returns false when the gift was refused, after the sender has been
// told why.
bool RoomService::carryOutGift(Connection *sender, const GiftDefinition &gift, qint32 count,
                               const QList<Connection *> &to, qint64 costEach, bool world, const QString &message)
{
    GiftMove move;
    move.room = sender->room->record.info.number;
    move.sender = sender->account.number;
    move.gift = gift.id;
    move.kind = gift.kind;
    move.count = count;
    const bool cheque = gift.kind == gc::Cheque;
    const bool earnsCoins = gc::EarnsCoins(gift.kind);
    for (const Connection *t : to) {
        GiftCredit credit;
        credit.receiver = t->account.number;
        credit.cost = costEach;
        // A cheque hands over its whole amount; other gifts earn the configured share.
        const qint64 earned = cheque ? costEach : costEach * m_config.giftEarnPercent / 100;
        (earnsCoins ? credit.coins : credit.points) = earned;
        move.credits.append(credit);
    }
    // A lucky gift's win is a multiple of what the sender paid for the count he sent.
    qint32 multiple = 0;
    // The bonus does not depend on how many receivers there are: a price of 10, a count of 5 and a
    // multiple of 3 give 150.
    if (gift.kind == gc::Lucky && gift.value > 0) {
        multiple = m_lucky.draw(*QRandomGenerator::global());
        move.bonus = qint64(multiple) * gift.value * count;
    }

    const qint64 total = move.totalCost();
    // The balance is read from the store when it can be, falling back to the member's cached
    // record. The ledger still checks again, which is why NotEnoughCoins is handled below.
    const qint32 held = m_accounts.findByNumber(sender->account.number).value_or(sender->account).coins;
    // Totals above the qint32 range are refused along with totals the sender cannot pay, since the
    // records below carry amounts as qint32.
    if (total > std::numeric_limits<qint32>::max() || total > held) {
        systemText(sender, roomtext::giftTooDear().arg(QString::number(total), QString::number(held)));
        return false;
    }
    QList<AccountRecord> after;
    qint64 bonus = 0;
    // The ledger reports the accounts as they stand afterwards and the bonus it actually paid;
    // every outcome other than Done tells the sender why and stops.
    switch (m_ledger.apply(move, &after, &bonus)) {
    case GiftLedger::Result::Done:
        break;
    case GiftLedger::Result::NotEnoughCoins: {
        const qint32 now = m_accounts.findByNumber(sender->account.number).value_or(sender->account).coins;
        systemText(sender, roomtext::giftTooDear().arg(QString::number(total), QString::number(now)));
        return false;
    }
    case GiftLedger::Result::ReceiverFull:
        systemText(sender, roomtext::receiverFull());
        return false;
    case GiftLedger::Result::NoAccount:
        systemText(sender, roomtext::noAccount());
        return false;
    default:
        systemText(sender, roomtext::serviceFault());
        return false;
    }

    // Balances first, so that a client's statistics and coins agree when the record arrives.
    for (const AccountRecord &a : std::as_const(after))
        reportBalance(a);

    Room &room = *sender->room;
    // to[i] and move.credits[i] belong together because both were filled in the same order.
    for (int i = 0; i < to.size(); ++i) {
        Connection *t = to.at(i);
        const GiftCredit &credit = move.credits.at(i);
        GiftRecord r;
        r.sender = sender->number();
        r.senderName = sender->account.nickname;
        r.receiver = t->number();
        r.receiverName = t->account.nickname;
        r.gift = gift.id;
        r.kind = gift.kind;
        r.count = count;
        r.giftName = gift.name;
        r.spent = -qint32(credit.cost);
        r.earned = qint32(earnsCoins ? credit.coins : credit.points);
        r.earnedCoins = earnsCoins ? 1 : 0;
        // Only the first receiver's record shows the lucky win, so the room sees it once.
        if (i == 0 && bonus > 0) {
            r.bonusMultiple = multiple;
            r.bonus = qint32(bonus);
        }
        r.world = world ? 1 : 0;
        r.message = message;
        // A gift of an invisible party is seen by those who see invisible users, and by the two parties.
        const QByteArray frame = Encode(evt::GiftRecord, r);
        const bool hidden = sender->invisible || t->invisible;
        // Goes to every member when neither party is invisible. Otherwise it reaches only those
        // who see invisible users; the lines below add the two parties when they do not.
        sendToRoom(room, frame, nullptr, hidden);
        if (hidden) {
            if (!rr::SeesInvisible(sender->level))
                sender->send(frame);
            if (!rr::SeesInvisible(t->level))
                t->send(frame);
        }
    }

    // A world gift always has exactly one receiver, since fairy showers are refused as world
    // gifts. The line reaches every room of this node only.
    if (world) {
        const Connection *t = to.first();
        const QString line = QStringLiteral("%1 在房间【%2】送给 %3 %4%5%6%7")
                                 .arg(EscapeHtml(userLabel(sender->account.nickname, sender->account.number)),
                                      EscapeHtml(room.record.info.name),
                                      EscapeHtml(userLabel(t->account.nickname, t->account.number)),
                                      QString::number(count), EscapeHtml(gift.unit.isEmpty() ? QStringLiteral("个") : gift.unit),
                                      EscapeHtml(gift.name),
                                      message.isEmpty() ? QString() : QStringLiteral("：") + EscapeHtml(message));
        const QByteArray frame = Encode(evt::Broadcast, Broadcast{Broadcast::WorldGift, sender->number(),
                                                                  sender->account.nickname, room.record.info.number, line});
        for (Room *r : std::as_const(m_rooms))
            sendToRoom(*r, frame);
    }
    return true;
}
