/*
 * Carries out a gift transaction as one database transaction on the account store's connection.
 * The move is validated, every account involved is locked in order of its number, the sender is
 * debited (plus a bonus capped to keep him in range), and each receiver is credited within the
 * 32-bit range with one ledger row written per credit before the commit. apply() repeats
 * applyOnce() while storedb::mayRetry accepts the error, and every failing path rolls back, so any
 * result other than Done changes nothing. totals() sums the ledger rows after a given id, and
 * lastRow() gives the highest id, so a caller can take a mark and later sum what followed it.
 */
#include "GiftLedger.h"

#include "StoreDatabase.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <optional>

namespace {
// The largest qint32. It bounds each cost, coin and point figure and the sender's balance after
// the bonus, and it matches the literal 2147483647 in the receiver update.
constexpr qint64 MaxBalance = std::numeric_limits<qint32>::max();
}

GiftLedger::GiftLedger(AccountStore &accounts)
    : m_accounts(accounts)
{
}

bool GiftLedger::open(QString *error)
{
    // The ledger's table is part of the store's schema, which the account store brings up to date.
    QSqlDatabase db = QSqlDatabase::database(m_accounts.connectionName(), false);
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("cannot prepare the gift ledger: the store is not open");
        return false;
    }
    return storedb::schema::upgrade(db, error);
}

GiftLedger::Result GiftLedger::apply(const GiftMove &move, QList<AccountRecord> *after, qint64 *paidBonus)
{
    // A transaction that met another one on the same accounts (PostgreSQL chose it as a deadlock's victim,
    // SQLite stayed busy) moved nothing and is tried again.
    for (int attempt = 0;; ++attempt) {
        // Reset on every attempt. It stays false when applyOnce() succeeds or fails for a reason
        // that cannot be retried, which ends the loop.
        bool retry = false;
        // Attempts 0 to 4 pass &retry and attempt 5 passes nullptr, so its result is final and
        // there are at most six attempts in all.
        const Result r = applyOnce(move, after, paidBonus, attempt < MaxRetries ? &retry : nullptr);
        if (!retry)
            return r;
    }
}

GiftLedger::Result GiftLedger::applyOnce(const GiftMove &move, QList<AccountRecord> *after, qint64 *paidBonus,
                                         bool *retry)
{
    // Credits must be non-empty and non-negative, each figure must be at most MaxBalance, and no
    // credit may go to the sender. Because each figure is bounded, sums of them cannot overflow
    // qint64.
    if (move.credits.isEmpty() || move.bonus < 0)
        return Result::BadMove;
    for (const GiftCredit &c : move.credits)
        if (c.cost < 0 || c.coins < 0 || c.points < 0 || c.cost > MaxBalance || c.coins > MaxBalance
            || c.points > MaxBalance || c.receiver == move.sender)
            return Result::BadMove;
    const qint64 cost = move.totalCost();

    QSqlDatabase db = QSqlDatabase::database(m_accounts.connectionName(), false);
    // Used for database errors. It asks for a retry only when this attempt may retry and the error
    // qualifies, and it always rolls back.
    auto failed = [&](const QSqlError &e) {
        if (retry && storedb::mayRetry(e))
            *retry = true;
        db.rollback();
        return Result::Failed;
    };
    if (!storedb::beginWrite(db))
        return failed(db.lastError());
    // Used for business outcomes such as a missing account or too few coins, which roll back and
    // are never retried.
    auto fail = [&](Result r) {
        db.rollback();
        return r;
    };

    // Every account of the gift is locked (PostgreSQL) in the order of its number, so that gifts between the
    // same accounts in opposite directions wait for each other instead of deadlocking; the sender's row
    // stays this transaction's until it ends and the bonus is cut to his balance as it is.
    QList<quint32> involved{move.sender};
    // A receiver named in several credits is locked once. Sorting then fixes the lock order: for
    // example, sender 9 with receivers 4 and 7 locks 4, 7, 9.
    for (const GiftCredit &c : move.credits)
        if (!involved.contains(c.receiver))
            involved.append(c.receiver);
    std::sort(involved.begin(), involved.end());
    // Builds one placeholder per account, so three accounts give "?, ?, ?".
    QString marks = QStringLiteral("?");
    for (qsizetype i = 1; i < involved.size(); ++i)
        marks += QStringLiteral(", ?");
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT number, coins FROM accounts WHERE number IN (%1) ORDER BY number").arg(marks)
              + storedb::rowLock(db));
    for (quint32 n : involved)
        q.addBindValue(n);
    if (!q.exec())
        return failed(q.lastError());
    // Only the sender's balance is kept from this read. Receivers are only locked here, and a
    // missing receiver is found by the update below.
    std::optional<qint64> senderCoins;
    while (q.next())
        if (q.value(0).toUInt() == move.sender)
            senderCoins = q.value(1).toLongLong();
    // Releases the result set before other statements run on the same connection.
    q.finish();
    if (!senderCoins)
        return fail(Result::NoAccount);
    const qint64 held = *senderCoins;
    if (held < cost)
        return fail(Result::NotEnoughCoins);
    // Limits the bonus so the sender ends at most at MaxBalance. For example, with 2,147,482,000
    // held after the cost, a bonus of 5,000 becomes 1,647.
    const qint64 bonus = qMin(move.bonus, MaxBalance - (held - cost));

    QSqlQuery u(db);
    // The coins >= cost condition repeats the balance check inside the update itself. If the
    // balance no longer covers the cost, no row changes and the result is NotEnoughCoins.
    u.prepare(QStringLiteral("UPDATE accounts SET coins = coins - ? + ? WHERE number = ? AND coins >= ?"));
    u.addBindValue(cost);
    u.addBindValue(bonus);
    u.addBindValue(move.sender);
    u.addBindValue(cost);
    if (!u.exec())
        return failed(u.lastError());
    if (u.numRowsAffected() != 1)
        return fail(Result::NotEnoughCoins);

    QSqlQuery r(db);
    // The range conditions make the update touch no row instead of pushing a receiver past 32
    // bits. The statement is prepared once and rebound for each credit.
    r.prepare(QStringLiteral("UPDATE accounts SET coins = coins + ?, points = points + ? WHERE number = ?"
                             " AND coins + ? <= 2147483647 AND points + ? <= 2147483647"));
    QSqlQuery row(db);
    row.prepare(QStringLiteral("INSERT INTO gift_ledger (at, room, sender, receiver, gift, kind, count, sender_coins,"
                               " receiver_coins, receiver_points, bonus_coins) VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
    // One timestamp is shared by every row of the move.
    const qint64 at = QDateTime::currentSecsSinceEpoch();
    bool first = true;
    for (const GiftCredit &c : move.credits) {
        r.addBindValue(c.coins);
        r.addBindValue(c.points);
        r.addBindValue(c.receiver);
        r.addBindValue(c.coins);
        r.addBindValue(c.points);
        if (!r.exec())
            return failed(r.lastError());
        if (r.numRowsAffected() != 1) {
            // Either no such account or his balance would leave the range.
            QSqlQuery exists(db);
            exists.prepare(QStringLiteral("SELECT 1 FROM accounts WHERE number = ?"));
            exists.addBindValue(c.receiver);
            // A failed lookup also counts as unknown and reports NoAccount.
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
        // The bonus goes on the first row only, so summing bonus_coins counts it once per move.
        row.addBindValue(first ? bonus : qint64(0));
        if (!row.exec())
            return failed(row.lastError());
        first = false;
    }
    if (!db.commit())
        return failed(db.lastError());

    if (paidBonus)
        *paidBonus = bonus;
    // Rebuilt after the commit from the account store: the sender first, then one record per
    // credit, so a repeated receiver appears repeatedly. An account that is not found is skipped.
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
    // COALESCE makes an empty range give zeros instead of nulls, and CAST keeps each sum 64-bit.
    q.prepare(QStringLiteral("SELECT COUNT(*), CAST(COALESCE(SUM(sender_coins), 0) AS BIGINT),"
                             " CAST(COALESCE(SUM(receiver_coins), 0) AS BIGINT), CAST(COALESCE(SUM(receiver_points), 0) AS BIGINT),"
                             " CAST(COALESCE(SUM(bonus_coins), 0) AS BIGINT) FROM gift_ledger WHERE id > ?"));
    q.addBindValue(afterRow);
    // If the query fails, every field stays zero, the same as an empty range.
    if (q.exec() && q.next()) {
        t.rows = q.value(0).toLongLong();
        t.senderCoins = q.value(1).toLongLong();
        t.receiverCoins = q.value(2).toLongLong();
        t.receiverPoints = q.value(3).toLongLong();
        t.bonusCoins = q.value(4).toLongLong();
    }
    return t;
}

qint64 GiftLedger::lastRow() const
{
    QSqlQuery q(QSqlDatabase::database(m_accounts.connectionName(), false));
    // Returns 0 when the table is empty or the query fails, and totals(0) then covers every row.
    if (q.exec(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM gift_ledger")) && q.next())
        return q.value(0).toLongLong();
    return 0;
}
