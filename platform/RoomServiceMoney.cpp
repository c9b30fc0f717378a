// The room service's money. Prices and kinds come from the installation's own catalogues (a client sends
// only a gift or seal number, a count and a recipient); the coins taken from the sender and the coins or
// gift points credited to the receivers move in one ledger transaction; every transaction is told to the
// room so that both sides' statistics and balances follow.
#include "RoomServiceMoney.h"

#include "Gbk.h"
#include "IniFile.h"
#include "RoomRights.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QTextStream>

using namespace roomproto;
namespace rr = roomrights;

namespace roomservice {

namespace gc = giftcatalogue;

namespace {

// The limit is counted in GBK bytes of the trimmed message, so it holds 20 two-byte Chinese
// characters or 40 single-byte ones.
constexpr int MessageMaxBytes = 40; // "限20个字"
// qBound caps the Count read from the seal file, so a huge or negative value cannot make loadSeals
// walk an unbounded number of sections.
constexpr int MaxSealCount = 1000;

// Seconds since the Unix epoch, the time base of every seal's until stamp and of the expiry sweep.
qint64 wallSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// Keeps the first entry for each id and drops ids below 1 and negative values. With two entries
// numbered 5, the later one is ignored.
QHash<qint32, GiftDefinition> byNumber(const QList<GiftDefinition> &gifts)
{
    QHash<qint32, GiftDefinition> out;
    for (const GiftDefinition &g : gifts)
        if (g.id > 0 && g.value >= 0 && !out.contains(g.id))
            out.insert(g.id, g);
    return out;
}

} // namespace

// loadSeals runs first. It reads the seal prices, loads the stored seals, starts the 30-second
// sweep and ends seals that are already due. After that, loadGifts fills the gift catalogues and
// opens the ledger.
MoneyPart::MoneyPart(Hub &hub) : m_hub(hub), m_ledger(hub.accounts)
{
    loadSeals();
    loadGifts();
}

void MoneyPart::loadGifts()
{
    // A catalogue that is not configured or cannot be read leaves its hash as it was, empty after
    // construction. Every gift number from it is then refused as unknown.
    if (!m_hub.config.giftCatalogue.isEmpty())
        if (auto gifts = gc::ReadFile(m_hub.config.giftCatalogue))
            m_gifts = byNumber(*gifts);
    if (!m_hub.config.worldGiftCatalogue.isEmpty())
        if (auto gifts = gc::ReadFile(m_hub.config.worldGiftCatalogue))
            m_worldGifts = byNumber(*gifts);
    QString error;
    // A ledger that fails to open is only reported on stderr; construction goes on.
    if (!m_ledger.open(&error))
        QTextStream(stderr) << "room service: " << error << Qt::endl;
    m_hub.log(QStringLiteral("%1 gifts and %2 world props in the catalogues")
            .arg(QString::number(m_gifts.size()), QString::number(m_worldGifts.size())));
    m_lucky = LuckyDraw(m_hub.config.luckyReturnPercent, m_hub.config.luckyChancePercent, m_hub.config.luckyMaxMultiple);
    // LuckyDraw may settle on a different win chance than the configured one. The warning shows
    // the chance in use whenever lucky gifts pay back anything.
    if (m_lucky.chancePercent() != m_hub.config.luckyChancePercent && m_hub.config.luckyReturnPercent > 0)
        QTextStream(stderr) << "room service: lucky gifts win " << m_lucky.chancePercent() << " % of the time, not "
                            << m_hub.config.luckyChancePercent << " %, to pay back " << m_lucky.returnPercent()
                            << " % with multiples up to " << m_hub.config.luckyMaxMultiple << Qt::endl;
}

// Leaves out the sender, members that are closing or invisible, and any other presence of the
// sender's own account. The rank group is the rank divided by 100: rank 2005 gives 20, a host, and
// VipAndAbove needs rank 1000 or more. AllManagers looks at the member's level, not the rank. An
// unknown group code gives an empty list.
QList<Member *> MoneyPart::giftGroup(const Member *sender, qint32 group) const
{
    QList<Member *> out;
    for (Member *m : std::as_const(sender->room->members)) {
        if (m == sender || m->closing || m->invisible || m->account.number == sender->account.number)
            continue;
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

// Checks run in this order: known gift, not a cheque, count in range, allowed characters, message
// length, recipient. The first failure sends its own text and stops. The world flag picks the
// world catalogue.
void MoneyPart::giveGift(Member *c, const GiveGift &m)
{
    const QHash<qint32, GiftDefinition> &catalogue = m.world ? m_worldGifts : m_gifts;
    const auto found = catalogue.constFind(m.gift);
    if (found == catalogue.cend()) {
        m_hub.systemText(c, roomtext::noSuchGift());
        return;
    }
    const GiftDefinition &gift = *found;
    if (gift.kind == gc::Cheque) {
        // Cheques carry a free amount, so they only pass through giveCheque.
        m_hub.systemText(c, roomtext::chequeByDialog());
        return;
    }
    if (m.count < 1 || m.count > gc::MaxCount) {
        m_hub.systemText(c, roomtext::badGiftCount());
        return;
    }
    if (HasForbiddenCharacters(m.message)) {
        m_hub.systemText(c, roomtext::forbiddenCharacters());
        return;
    }
    const QString message = m.message.trimmed();
    if (gbk::byteLength(message) > MessageMaxBytes) {
        m_hub.systemText(c, roomtext::giftMessageTooLong());
        return;
    }

    QList<Member *> to;
    qint32 count = m.count;
    if (gift.kind == gc::FairyShower) {
        // A fairy shower goes to a group, one gift each.
        if (!gc::IsGroupCode(m.recipient) || m.world) {
            m_hub.systemText(c, roomtext::badGiftTarget());
            return;
        }
        to = giftGroup(c, m.recipient);
        if (to.isEmpty()) {
            m_hub.systemText(c, roomtext::emptyGiftGroup());
            return;
        }
        // Each group member gets one gift whatever count the client sent.
        count = 1;
    } else {
        if (m.recipient <= 0) {
            m_hub.systemText(c, roomtext::badGiftTarget());
            return;
        }
        Member *t = giftReceiver(c, m.recipient);
        // A null receiver was refused, either as the sender himself in giftReceiver or by the
        // hub's target lookup. Nothing more is said here.
        if (!t)
            return;
        to.append(t);
    }
    // 64 bits: 999999 gifts of the dearest price stay far inside the range, and a total above what any
    // balance can hold is simply refused as too dear.
    const qint64 costEach = qint64(gift.value) * count;
    carryOutGift(c, gift, count, to, costEach, m.world != 0, message);
}

// Cheques are looked up in the room catalogue only. They are sent once, with no message and never
// to the world. The price is the amount times ChequeUnit.
void MoneyPart::giveCheque(Member *c, const GiveCheque &m)
{
    const auto found = m_gifts.constFind(m.gift);
    if (found == m_gifts.cend() || found->kind != gc::Cheque) {
        m_hub.systemText(c, roomtext::noSuchGift());
        return;
    }
    if (m.amount < gc::ChequeMin || m.amount > gc::ChequeMax) {
        m_hub.systemText(c, roomtext::badCheque());
        return;
    }
    Member *t = giftReceiver(c, m.recipient);
    if (!t)
        return;
    // The name the client sends is only what its dialog showed; the store's nickname is what counts.
    carryOutGift(c, *found, 1, {t}, qint64(m.amount) * gc::ChequeUnit, false, QString());
}

Member *MoneyPart::giftReceiver(Member *sender, qint32 recipient)
{
    // Compares member numbers, so sending to oneself is refused before any target lookup.
    if (recipient == sender->number()) {
        m_hub.systemText(sender, roomtext::giftToSelf());
        return nullptr;
    }
    return m_hub.target(sender, recipient);
}

// Builds one GiftMove with a credit per receiver and checks the sender's balance. It applies the
// move as one ledger transaction, then publishes balances, the gift records and, for world gifts,
// a platform-wide line. The bool result is ignored by both callers.
bool MoneyPart::carryOutGift(Member *sender, const GiftDefinition &gift, qint32 count,
                               const QList<Member *> &to, qint64 costEach, bool world, const QString &message)
{
    GiftMove move;
    move.room = sender->room->record.info.number;
    move.sender = sender->account.number;
    move.gift = gift.id;
    move.kind = gift.kind;
    move.count = count;
    const bool cheque = gift.kind == gc::Cheque;
    const bool earnsCoins = gc::EarnsCoins(gift.kind);
    for (const Member *t : to) {
        GiftCredit credit;
        credit.receiver = t->account.number;
        credit.cost = costEach;
        // A cheque hands over its whole amount; other gifts earn the configured share.
        const qint64 earned = cheque ? costEach : costEach * m_hub.config.giftEarnPercent / 100;
        (earnsCoins ? credit.coins : credit.points) = earned;
        move.credits.append(credit);
    }
    // A lucky gift's win is a multiple of what the sender paid for the count he sent.
    qint32 multiple = 0;
    // The bonus does not depend on how many receivers there are. A multiple of 3 on a gift worth
    // 10 sent 5 times gives 150, and a draw of 0 gives no bonus.
    if (gift.kind == gc::Lucky && gift.value > 0) {
        multiple = m_lucky.draw(*QRandomGenerator::global());
        move.bonus = qint64(multiple) * gift.value * count;
    }

    const qint64 total = move.totalCost();
    // The balance comes from the store, and the cached account is used if the lookup fails. Totals
    // above qint32's range are refused, which keeps the later qint32 casts of costs and bonus
    // within range.
    const qint32 held = m_hub.accounts.findByNumber(sender->account.number).value_or(sender->account).coins;
    if (total > std::numeric_limits<qint32>::max() || total > held) {
        m_hub.systemText(sender, roomtext::giftTooDear().arg(QString::number(total), QString::number(held)));
        return false;
    }
    QList<AccountRecord> after;
    qint64 bonus = 0;
    // The ledger checks again inside its transaction and can still refuse. The message then shows
    // the balance re-read at that moment, which can differ from the one checked above.
    switch (m_ledger.apply(move, &after, &bonus)) {
    case GiftLedger::Result::Done:
        break;
    case GiftLedger::Result::NotEnoughCoins: {
        const qint32 now = m_hub.accounts.findByNumber(sender->account.number).value_or(sender->account).coins;
        m_hub.systemText(sender, roomtext::giftTooDear().arg(QString::number(total), QString::number(now)));
        return false;
    }
    case GiftLedger::Result::ReceiverFull:
        m_hub.systemText(sender, roomtext::receiverFull());
        return false;
    case GiftLedger::Result::NoAccount:
        m_hub.systemText(sender, roomtext::noAccount());
        return false;
    default:
        m_hub.systemText(sender, roomtext::serviceFault());
        return false;
    }

    // Balances first, so that a client's statistics and coins agree when the record arrives.
    for (const AccountRecord &a : std::as_const(after))
        reportBalance(a);

    Room &room = *sender->room;
    // The index i matches to and move.credits, because the credits were appended in the same order
    // as the receivers.
    for (int i = 0; i < to.size(); ++i) {
        Member *t = to.at(i);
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
        // The cost is sent negative, as the sender's change.
        r.spent = -qint32(credit.cost);
        r.earned = qint32(earnsCoins ? credit.coins : credit.points);
        r.earnedCoins = earnsCoins ? 1 : 0;
        // The bonus rides only on the first record, so it is shown once. In a shower that is the
        // first group member.
        if (i == 0 && bonus > 0) {
            r.bonusMultiple = multiple;
            r.bonus = qint32(bonus);
        }
        r.world = world ? 1 : 0;
        r.message = message;
        // A gift of an invisible party is seen by those who see invisible users, and by the two parties.
        const QByteArray frame = Encode(evt::GiftRecord, r);
        const bool hidden = sender->invisible || t->invisible;
        m_hub.sendToRoom(room, frame, nullptr, hidden);
        // A party whose level sees invisible users is already reached by the room send, so only
        // the others get a direct copy.
        if (hidden) {
            if (!rr::SeesInvisible(sender->level))
                sender->send(frame);
            if (!rr::SeesInvisible(t->level))
                t->send(frame);
        }
    }

    if (world) {
        // to holds exactly one member here, because world showers are refused in giveGift.
        const Member *t = to.first();
        const QString line = QStringLiteral("%1 在房间【%2】送给 %3 %4%5%6%7")
                                 .arg(EscapeHtml(userLabel(sender->account.nickname, sender->account.number)),
                                      EscapeHtml(room.record.info.name),
                                      EscapeHtml(userLabel(t->account.nickname, t->account.number)),
                                      QString::number(count), EscapeHtml(gift.unit.isEmpty() ? QStringLiteral("个") : gift.unit),
                                      EscapeHtml(gift.name),
                                      message.isEmpty() ? QString() : QStringLiteral("：") + EscapeHtml(message));
        m_hub.broadcastEverywhere(
            Broadcast{Broadcast::WorldGift, sender->number(), sender->account.nickname, room.record.info.number, line});
    }
    return true;
}

// Keys are type * 1000 + id, so type 2 with id 15 becomes 2015. The id range 1 to 999 keeps keys
// unique across types. A section that lacks every field falls back to id 101, type 1, 500 coins
// and 50 minutes, which gives key 1101.
void MoneyPart::loadSeals()
{
    // The installation's catalogue gives the prices and durations; what a client sends is only a number.
    const QString path = m_hub.config.sealCatalogue;
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        const IniFile ini(path);
        const int count = qBound(0, ini.readInteger(QStringLiteral("Count"), QStringLiteral("Count"), 0), MaxSealCount);
        for (int i = 1; i <= count; ++i) {
            const QString section = QString::number(i);
            const int id = ini.readInteger(section, QStringLiteral("ID"), 101);
            const int type = ini.readInteger(section, QStringLiteral("Type"), 1);
            SealPrice p;
            p.name = ini.readString(section, QStringLiteral("Name")).left(20);
            p.value = ini.readInteger(section, QStringLiteral("Value"), 500);
            p.minutes = ini.readInteger(section, QStringLiteral("Time"), 50);
            if (id <= 0 || id >= 1000 || type < 1 || type > 5 || p.value < 0 || p.minutes <= 0)
                continue; // an entry no client could show or that would cost nothing sensible
            m_sealCatalogue.insert(type * 1000 + id, p);
        }
    }
    m_hub.log(QStringLiteral("%1 seals in the catalogue %2").arg(QString::number(m_sealCatalogue.size()), path));

    // The stored seals are loaded before the first sweep, so seals that ran out while the service
    // was down are cleared at once.
    m_hub.seals = m_hub.store.seals();
    m_sealSweep.setInterval(30000);
    QObject::connect(&m_sealSweep, &QTimer::timeout, [this] { expireSeals(wallSeconds()); });
    m_sealSweep.start();
    expireSeals(wallSeconds());
}

void MoneyPart::announceSeal(quint32 account, qint32 seal)
{
    // Only this node's presences of the account are told. Each one's room gets the frame, and the
    // member gets his own copy.
    for (Member *other : m_hub.presences(account)) {
        if (other->closing)
            continue;
        const QByteArray frame = Encode(evt::UserSeal, UserSeal{other->number(), seal});
        m_hub.sendToRoom(*other->room, frame, other, other->invisible);
        other->send(frame);
    }
}

void MoneyPart::tellSeal(quint32 account, qint32 seal, qint64 until)
{
    nodeevent::Event e;
    // A seal of 0 with until 0 tells the other nodes that the seal was cleared.
    e.kind = nodeevent::Kind::Seal;
    e.account = account;
    e.seal = seal;
    e.until = until;
    m_hub.tellOtherNodes(e);
}

void MoneyPart::showSeal(quint32 account, qint32 seal, qint64 until)
{
    // Each node ends the seals it knows at their time (the store's row goes with the first).
    if (seal == 0)
        m_hub.seals.remove(account);
    else
        m_hub.seals.insert(account, StoredSeal{seal, until});
    announceSeal(account, m_hub.activeSeal(account));
}

void MoneyPart::expireSeals(qint64 now)
{
    // Due accounts are collected first, so the hash is not changed while it is being iterated.
    QList<quint32> ended;
    for (auto it = m_hub.seals.cbegin(); it != m_hub.seals.cend(); ++it)
        if (it->until <= now)
            ended.append(it.key());
    for (quint32 account : ended) {
        if (!m_hub.store.clearSeal(account))
            continue; // tried again at the next sweep
        m_hub.seals.remove(account);
        announceSeal(account, 0);
    }
}

// Refuses an unknown seal number and a target already sealed. The seal lasts the catalogue's
// minutes from now: 50 minutes gives now + 3000 seconds.
void MoneyPart::stampSeal(Member *c, const roomproto::StampSeal &m)
{
    const auto price = m_sealCatalogue.constFind(m.seal);
    if (price == m_sealCatalogue.cend()) {
        m_hub.systemText(c, roomtext::noSuchSeal());
        return;
    }
    Member *t = m_hub.target(c, m.account, true);
    if (!t)
        return;
    const quint32 account = t->account.number;
    const QString who = userLabel(t->account.nickname, account);
    if (m_hub.activeSeal(account) != 0) {
        m_hub.systemText(c, roomtext::alreadySealed().arg(who));
        return;
    }
    // The coins and the seal in one transaction: a seal that cannot be stored costs nothing.
    AccountRecord after;
    const StoredSeal seal{m.seal, wallSeconds() + qint64(price->minutes) * 60};
    const bool paid = m_hub.accounts.payAlongside(c->account.number, price->value, [&](QSqlDatabase &db) {
        return RoomStore::writeSeal(db, account, seal);
    }, &after);
    if (!paid) {
        // A failed payment whose returned balance is below the price is reported as too few coins.
        // Any other failure is reported as a service fault.
        m_hub.systemText(c, after.coins < price->value ? roomtext::notEnoughCoins() : roomtext::serviceFault());
        return;
    }
    reportBalance(after);
    // The local map and the room follow only after the transaction succeeded. Other nodes update
    // through tellSeal.
    m_hub.seals.insert(account, seal);
    announceSeal(account, m.seal);
    tellSeal(account, m.seal, seal.until);
    m_hub.actionLine(*c->room, c, t, roomtext::sealStamped().arg(userLabel(c->account.nickname, c->account.number), who, price->name));
}

// Any member can clear another's active seal by paying the fixed sealClearCost. The store row is
// erased in the same transaction.
void MoneyPart::clearSeal(Member *c, const roomproto::ClearSeal &m)
{
    Member *t = m_hub.target(c, m.account, true);
    if (!t)
        return;
    const quint32 account = t->account.number;
    const QString who = userLabel(t->account.nickname, account);
    if (m_hub.activeSeal(account) == 0) {
        m_hub.systemText(c, roomtext::notSealed().arg(who));
        return;
    }
    AccountRecord after;
    const bool paid = m_hub.accounts.payAlongside(c->account.number, m_hub.config.sealClearCost, [&](QSqlDatabase &db) {
        return RoomStore::eraseSeal(db, account);
    }, &after);
    if (!paid) {
        m_hub.systemText(c, after.coins < m_hub.config.sealClearCost ? roomtext::notEnoughCoins() : roomtext::serviceFault());
        return;
    }
    reportBalance(after);
    m_hub.seals.remove(account);
    announceSeal(account, 0);
    tellSeal(account, 0, 0);
    m_hub.actionLine(*c->room, c, t, roomtext::sealCleared().arg(userLabel(c->account.nickname, c->account.number), who));
}

// Only paid ranks may use a horn. The text is sanitized before its emptiness and length are
// checked, so the limits apply to what would be broadcast.
void MoneyPart::horn(Member *c, const SendHorn &m)
{
    if (!rr::IsPaidRank(c->account.rank)) {
        m_hub.systemText(c, roomtext::vipOnly());
        return;
    }
    if (HasForbiddenCharacters(m.html, true)) {
        m_hub.systemText(c, roomtext::forbiddenCharacters());
        return;
    }
    const QString text = SanitizeChatText(m.html);
    if (text.trimmed().isEmpty() || gbk::byteLength(text) > MaxBroadcastBytes) {
        m_hub.systemText(c, text.trimmed().isEmpty() ? roomtext::emptyMessage() : QStringLiteral("喇叭内容太长！"));
        return;
    }
    const int cost = m.world ? m_hub.config.worldHornCost : m_hub.config.hornCost;
    AccountRecord after;
    // The charge is a single balance adjustment, and any failure of it is reported as too few
    // coins.
    if (!m_hub.accounts.adjustBalance(c->account.number, -qint64(cost), 0, &after)) {
        m_hub.systemText(c, roomtext::notEnoughCoins());
        return;
    }
    reportBalance(after);
    // Horns are heard in every room of the platform; the two kinds differ in price and title.
    m_hub.broadcastEverywhere(Broadcast{uint8_t(m.world ? Broadcast::WorldHorn : Broadcast::Horn), c->number(),
                                        c->account.nickname, c->room->record.info.number, text});
}

// Checks run in this order: paid rank, store record, negative amount, more than held, fewer than
// 1000. The rate truncates: 1001 points at exchangePercent 80 give 800 coins.
void MoneyPart::exchangePoints(Member *c, qint32 points)
{
    if (!rr::IsPaidRank(c->account.rank)) {
        m_hub.systemText(c, roomtext::vipOnly());
        return;
    }
    const auto current = m_hub.accounts.findByNumber(c->account.number);
    if (!current) {
        m_hub.systemText(c, roomtext::serviceFault());
        return;
    }
    if (points < 0) {
        m_hub.systemText(c, roomtext::exchangeNegative());
        return;
    }
    if (points > current->points) {
        m_hub.systemText(c, roomtext::exchangeTooMuch());
        return;
    }
    if (points < 1000) {
        m_hub.systemText(c, roomtext::exchangeTooLittle());
        return;
    }
    const qint64 coins = qint64(points) * m_hub.config.exchangePercent / 100;
    AccountRecord after;
    // Coins are added and points taken in one adjustment. A refusal, for instance after the points
    // were spent in the meantime, is reported as exchanging too much.
    if (!m_hub.accounts.adjustBalance(c->account.number, coins, -qint64(points), &after)) {
        m_hub.systemText(c, roomtext::exchangeTooMuch());
        return;
    }
    reportBalance(after);
    m_hub.systemText(c, QStringLiteral("兑换成功：%1积分兑换为%2金币。").arg(QString::number(points), QString::number(coins)));
}

// The event carries only the account number; other nodes read the balance from the store.
void MoneyPart::reportBalance(const AccountRecord &after)
{
    showBalance(after);
    // The account's members on other nodes read it from the store.
    nodeevent::Event e;
    e.kind = nodeevent::Kind::Balance;
    e.accounts = {after.number};
    m_hub.tellOtherNodes(e);
}

void MoneyPart::showBalance(const AccountRecord &after)
{
    // Each local presence's cached coins and points are updated before the Balance frame is sent.
    for (Member *c : m_hub.presences(after.number)) {
        c->account.coins = after.coins;
        c->account.points = after.points;
        c->send(Encode(evt::Balance, Balance{after.coins, after.points}));
    }
}

void MoneyPart::reportStoredBalance(quint32 account)
{
    // An account missing from the store is reported to nobody.
    if (const auto a = m_hub.accounts.findByNumber(account))
        reportBalance(*a);
}

void MoneyPart::showStoredBalance(quint32 account)
{
    if (m_hub.presences(account).isEmpty())
        return; // nobody here to tell: no store read
    if (const auto a = m_hub.accounts.findByNumber(account))
        showBalance(*a);
}

} // namespace roomservice
