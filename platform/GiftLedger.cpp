#include "GiftLedger.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <limits>

namespace {
constexpr qint64 MaxBalance = std::numeric_limits<qint32>::max();
}

GiftLedger::GiftLedger(AccountStore &accounts)
    : m_accounts(accounts)
{
}

bool GiftLedger::open(QString *error)
{
    QSqlQuery q(QSqlDatabase::database(m_accounts.connectionName(), false));
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS gift_ledger ("
                               " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                               " at INTEGER NOT NULL,"
                               " room INTEGER NOT NULL,"
                               " sender INTEGER NOT NULL,"
                               " receiver INTEGER NOT NULL,"
                               " gift INTEGER NOT NULL,"
                               " kind INTEGER NOT NULL,"
                               " count INTEGER NOT NULL,"
                               " sender_coins INTEGER NOT NULL,"
                               " receiver_coins INTEGER NOT NULL,"
                               " receiver_points INTEGER NOT NULL,"
                               " bonus_coins INTEGER NOT NULL)"))) {
        if (error)
            *error = QStringLiteral("cannot prepare the gift ledger: %1").arg(q.lastError().text());
        return false;
    }
    return true;
}

GiftLedger::Result GiftLedger::apply(const GiftMove &move, QList<AccountRecord> *after, qint64 *paidBonus)
{
    if (move.credits.isEmpty() || move.bonus < 0)
        return Result::BadMove;
    for (const GiftCredit &c : move.credits)
        if (c.cost < 0 || c.coins < 0 || c.points < 0 || c.cost > MaxBalance || c.coins > MaxBalance
            || c.points > MaxBalance || c.receiver == move.sender)
            return Result::BadMove;
    const qint64 cost = move.totalCost();

    QSqlDatabase db = QSqlDatabase::database(m_accounts.connectionName(), false);
    if (!db.transaction())
        return Result::Failed;
    auto fail = [&](Result r) {
        db.rollback();
        return r;
    };

    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT coins FROM accounts WHERE number = ?"));
    q.addBindValue(move.sender);
    if (!q.exec())
        return fail(Result::Failed);
    if (!q.next())
        return fail(Result::NoAccount);
    const qint64 held = q.value(0).toLongLong();
    q.finish();
    if (held < cost)
        return fail(Result::NotEnoughCoins);
    const qint64 bonus = qMin(move.bonus, MaxBalance - (held - cost));

    QSqlQuery u(db);
    u.prepare(QStringLiteral("UPDATE accounts SET coins = coins - ? + ? WHERE number = ? AND coins >= ?"));
    u.addBindValue(cost);
    u.addBindValue(bonus);
    u.addBindValue(move.sender);
    u.addBindValue(cost);
    if (!u.exec())
        return fail(Result::Failed);
    if (u.numRowsAffected() != 1)
        return fail(Result::NotEnoughCoins);

    QSqlQuery r(db);
    r.prepare(QStringLiteral("UPDATE accounts SET coins = coins + ?, points = points + ? WHERE number = ?"
                             " AND coins + ? <= 2147483647 AND points + ? <= 2147483647"));
    QSqlQuery row(db);
    row.prepare(QStringLiteral("INSERT INTO gift_ledger (at, room, sender, receiver, gift, kind, count, sender_coins,"
                               " receiver_coins, receiver_points, bonus_coins) VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
    const qint64 at = QDateTime::currentSecsSinceEpoch();
    bool first = true;
    for (const GiftCredit &c : move.credits) {
        r.addBindValue(c.coins);
        r.addBindValue(c.points);
        r.addBindValue(c.receiver);
        r.addBindValue(c.coins);
        r.addBindValue(c.points);
        if (!r.exec())
            return fail(Result::Failed);
        if (r.numRowsAffected() != 1) {
            // Either no such account or his balance would leave the range.
            QSqlQuery exists(db);
            exists.prepare(QStringLiteral("SELECT 1 FROM accounts WHERE number = ?"));
            exists.addBindValue(c.receiver);
            const bool known = exists.exec() && exists.next();
            return fail(known ? Result::ReceiverFull : Result::NoAccount);
        }
        row.addBindValue(at);
        row.addBindValue(move.room);
        row.addBindValue(move.sender);
        row.addBindValue(c.receiver);
        row.addBindValue(move.gift);
        row.addBindValue(move.kind);
        row.addBindValue(move.count);
        row.addBindValue(c.cost);
        row.addBindValue(c.coins);
        row.addBindValue(c.points);
        row.addBindValue(first ? bonus : qint64(0));
        if (!row.exec())
            return fail(Result::Failed);
        first = false;
    }
    if (!db.commit())
        return fail(Result::Failed);

    if (paidBonus)
        *paidBonus = bonus;
    if (after) {
        after->clear();
        if (auto s = m_accounts.findByNumber(move.sender))
            after->append(*s);
        for (const GiftCredit &c : move.credits)
            if (auto a = m_accounts.findByNumber(c.receiver))
                after->append(*a);
    }
    return Result::Done;
}

GiftLedger::Totals GiftLedger::totals(qint64 afterRow) const
{
    Totals t;
    QSqlQuery q(QSqlDatabase::database(m_accounts.connectionName(), false));
    q.prepare(QStringLiteral("SELECT COUNT(*), TOTAL(sender_coins), TOTAL(receiver_coins), TOTAL(receiver_points),"
                             " TOTAL(bonus_coins) FROM gift_ledger WHERE id > ?"));
    q.addBindValue(afterRow);
    if (q.exec() && q.next()) {
        t.rows = q.value(0).toLongLong();
        t.senderCoins = qint64(q.value(1).toDouble());
        t.receiverCoins = qint64(q.value(2).toDouble());
        t.receiverPoints = qint64(q.value(3).toDouble());
        t.bonusCoins = qint64(q.value(4).toDouble());
    }
    return t;
}

qint64 GiftLedger::lastRow() const
{
    QSqlQuery q(QSqlDatabase::database(m_accounts.connectionName(), false));
    if (q.exec(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM gift_ledger")) && q.next())
        return q.value(0).toLongLong();
    return 0;
}
