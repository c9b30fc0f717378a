/*
 * Keeps the platform's accounts in a QtSql database reached through a connection name of its own,
 * made at construction and dropped at destruction. open must succeed before any other call; it
 * empties the statement cache and upgrades the schema. Lookups by number and the password lookup
 * reuse prepared statements from m_statements, each released by a sqlite::Finished guard. Account
 * creation takes a write transaction serialized on storedb::NewAccountNumberKey, so nodes sharing
 * the store take numbers in turn. Balance changes are conditional UPDATEs whose WHERE clause
 * checks the limits, and success means exactly one row changed.
 */
#include "AccountStore.h"

#include "Sqlite.h"
#include "StoreDatabase.h"

#include "Gbk.h"
#include "LoginPackets.h"
#include "PasswordHash.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// The order here is the contract with readAccount, which reads columns by index 0 to 11.
const char *const AccountColumns =
    "number, name, nickname, face, points, coins, bank, level, rank, star, net_kind, visitor";

// Reads by position, so it only works on queries that selected AccountColumns. Narrowing casts
// keep the low bits of out-of-range values.
AccountRecord readAccount(const QSqlQuery &q)
{
    AccountRecord a;
    a.number = q.value(0).toUInt();
    a.name = q.value(1).toString();
    a.nickname = q.value(2).toString();
    a.face = qint16(q.value(3).toInt());
    a.points = q.value(4).toInt();
    a.coins = q.value(5).toInt();
    a.bank = q.value(6).toInt();
    a.level = quint16(q.value(7).toUInt());
    a.rank = quint16(q.value(8).toUInt());
    a.star = quint16(q.value(9).toUInt());
    a.netKind = quint16(q.value(10).toUInt());
    a.visitor = q.value(11).toInt() != 0;
    return a;
}

} // namespace

AccountStore::AccountStore()
    : m_connection(sqlite::NewConnectionName(QStringLiteral("accounts")))
{
}

AccountStore::~AccountStore()
{
    // Cached queries are destroyed first, so none still refers to the connection when it is
    // dropped.
    m_statements.clear();
    sqlite::Drop(m_connection);
}

bool AccountStore::isOpen() const
{
    // false asks only for the existing connection and does not try to open it, so a closed store
    // reports false.
    return QSqlDatabase::database(m_connection, false).isOpen();
}

bool AccountStore::open(const QString &file, int passwordIterations, QString *error)
{
    StoreSettings settings;
    settings.file = file;
    return open(settings, passwordIterations, error);
}

bool AccountStore::open(const StoreSettings &settings, int passwordIterations, QString *error)
{
    m_iterations = passwordIterations;
    // Cached statements belong to whatever database was open before, so they cannot be reused
    // after reopening.
    m_statements.clear();
    QSqlDatabase db = storedb::open(m_connection, settings, error);
    // Fails if the database did not open or the schema could not be brought up to date.
    return db.isOpen() && storedb::schema::upgrade(db, error);
}

int AccountStore::accountCount() const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // -1 means the count could not be read, which is different from an empty store.
    if (!q.exec("SELECT COUNT(*) FROM accounts") || !q.next())
        return -1;
    return q.value(0).toInt();
}

int AccountStore::createDemoAccounts(const QList<DemoAccount> &demo)
{
    // A quick check outside any transaction. Both -1 and a positive count lead to making nothing.
    if (accountCount() != 0)
        return 0;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Nodes that start together on a new store: one makes the accounts, the others find them made.
    if (!storedb::beginWrite(db) || !storedb::serialize(db, storedb::NewAccountNumberKey)) {
        db.rollback();
        return 0;
    }
    {
        QSqlQuery count(db);
        // Counts again under the serialized write: another node may have filled the store between
        // the first check and the lock.
        if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM accounts")) || !count.next() || count.value(0).toInt() != 0) {
            count.finish();
            db.rollback();
            return 0;
        }
    }
    int made = 0;
    for (const DemoAccount &d : demo) {
        // An empty record means no salt could be made. That account is skipped and the others are
        // still inserted.
        const QString record = passwordhash::MakeRecord(loginpkt::PasswordDigest(d.password), m_iterations);
        if (record.isEmpty())
            continue;
        QSqlQuery q(db);
        // bank and visitor are fixed at 0 for demo accounts; everything else comes from the
        // DemoAccount.
        q.prepare("INSERT INTO accounts (number, name, nickname, password, face, points, coins, bank, level, rank,"
                  " star, net_kind, visitor, created) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, 0, ?)");
        q.addBindValue(d.number);
        q.addBindValue(d.name);
        q.addBindValue(d.nickname);
        q.addBindValue(record);
        q.addBindValue(d.face);
        q.addBindValue(d.points);
        q.addBindValue(d.coins);
        q.addBindValue(d.level);
        q.addBindValue(d.rank);
        q.addBindValue(d.star);
        q.addBindValue(d.netKind);
        q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        if (!q.exec()) {
            db.rollback();
            return 0;
        }
        ++made;
    }
    // Returns the count only if the commit succeeds; otherwise rolls back and reports 0.
    return db.commit() ? made : (db.rollback(), 0);
}

std::optional<AccountRecord> AccountStore::findByNumber(quint32 number) const
{
    // The SQL text is built once per process and handed to the statement cache together with the
    // connection name.
    static const QString sql = QStringLiteral("SELECT %1 FROM accounts WHERE number = ?").arg(QLatin1String(AccountColumns));
    QSqlQuery *q = m_statements.get(m_connection, sql);
    if (!q)
        return std::nullopt;
    // The guard covers every return below, including the failed exec and the no-row case.
    const sqlite::Finished done(q);
    q->bindValue(0, number);
    if (!q->exec() || !q->next())
        return std::nullopt;
    return readAccount(*q);
}

std::optional<AccountRecord> AccountStore::findByName(const QString &name) const
{
    // A blank or whitespace-only name returns nothing without a query. Otherwise the trimmed name
    // is compared through SQL lower() on both sides.
    if (name.trimmed().isEmpty())
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT %1 FROM accounts WHERE lower(name) = lower(?)").arg(QLatin1String(AccountColumns)));
    q.addBindValue(name.trimmed());
    if (!q.exec() || !q.next())
        return std::nullopt;
    return readAccount(q);
}

bool AccountStore::checkPassword(quint32 number, const QString &digest) const
{
    const auto record = passwordRecord(number);
    // With no record (no such account, or the read failed) the answer is false and no verification
    // runs.
    return record && passwordhash::Verify(digest, *record);
}

std::optional<QString> AccountStore::passwordRecord(quint32 number) const
{
    QSqlQuery *q = m_statements.get(m_connection, QStringLiteral("SELECT password FROM accounts WHERE number = ?"));
    if (!q)
        return std::nullopt;
    const sqlite::Finished done(q);
    q->bindValue(0, number);
    if (!q->exec() || !q->next())
        return std::nullopt;
    return q->value(0).toString();
}

std::optional<AccountRecord> AccountStore::createAccount(const QString &nickname, const QString &password,
                                                         bool visitor, int promotion, QString *error)
{
    // Hashed before the write transaction begins, so the slow key stretching does not run while
    // that transaction is held.
    const QString record = passwordhash::MakeRecord(loginpkt::PasswordDigest(password), m_iterations);
    if (record.isEmpty()) {
        if (error)
            *error = QStringLiteral("no random source for the password salt");
        return std::nullopt;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Nodes that make accounts at once take the next numbers one after another.
    if (!storedb::beginWrite(db) || !storedb::serialize(db, storedb::NewAccountNumberKey)) {
        if (error)
            *error = db.lastError().text();
        db.rollback();
        return std::nullopt;
    }
    QSqlQuery next(db);
    if (!next.exec("SELECT MAX(number) FROM accounts") || !next.next()) {
        db.rollback();
        if (error)
            *error = next.lastError().text();
        return std::nullopt;
    }
    // An empty table gives MAX = NULL, which reads as 0, so 0+1 is raised to FirstNewNumber
    // (100000). If the highest number is 100041, the new account gets 100042.
    const quint32 number = qMax<quint32>(FirstNewNumber, next.value(0).toUInt() + 1);
    // An empty nickname is replaced by a default nickname that includes the new number.
    const QString nick = nickname.isEmpty() ? QStringLiteral("游客%1").arg(number) : nickname;

    QSqlQuery q(db);
    q.prepare("INSERT INTO accounts (number, name, nickname, password, face, points, coins, bank, level, rank,"
              " star, net_kind, visitor, promotion, created) VALUES (?, NULL, ?, ?, 0, 0, 0, 0, ?, ?, 0, 0, ?, ?, ?)");
    q.addBindValue(number);
    // Cut to at most 31 bytes in GBK before storing.
    q.addBindValue(gbk::cutText(nick, 31));
    q.addBindValue(record);
    // Visitors have no level or rank; registered members are "注册用户" by level and rank.
    q.addBindValue(visitor ? 0 : 1);
    q.addBindValue(visitor ? 0 : 100);
    q.addBindValue(visitor ? 1 : 0);
    q.addBindValue(promotion);
    q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    // Statement and commit failures share one path. The query's error is reported if it has one,
    // otherwise the commit's.
    if (!q.exec() || !db.commit()) {
        if (error)
            *error = q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
        db.rollback();
        return std::nullopt;
    }
    // Reread so the caller gets the row as stored. This can still be empty if the reread fails
    // after a successful commit.
    return findByNumber(number);
}

AccountStore::BankResult AccountStore::moveCoins(quint32 number, bool deposit, qint64 amount, AccountRecord *after)
{
    // after receives the record as it was before the move, even when the move is refused below.
    auto current = findByNumber(number);
    if (!current)
        return BankResult::NoAccount;
    if (after)
        *after = *current;
    // The amount must be between 1 and INT32_MAX, which is the range of the qint32 balances.
    if (amount <= 0 || amount > INT32_MAX)
        return BankResult::BadAmount;
    // These pre-checks use the earlier read. For example, a deposit of 500 with 300 coins carried
    // returns NotEnoughCarried without touching the store.
    if (deposit && current->coins < amount)
        return BankResult::NotEnoughCarried;
    if (!deposit && current->bank < amount)
        return BankResult::NotEnoughBanked;
    if (!deposit && qint64(current->coins) + amount > INT32_MAX)
        return BankResult::BadAmount;
    if (deposit && qint64(current->bank) + amount > INT32_MAX)
        return BankResult::BadAmount;

    // One statement that checks the balances again as they are when it runs (another node may have moved
    // coins since the read above), so the move is all or nothing.
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (deposit)
        q.prepare("UPDATE accounts SET coins = coins - ?, bank = bank + ? WHERE number = ? AND coins >= ?"
                  " AND bank + ? <= 2147483647");
    else
        q.prepare("UPDATE accounts SET coins = coins + ?, bank = bank - ? WHERE number = ? AND bank >= ?"
                  " AND coins + ? <= 2147483647");
    // Bind order follows the placeholders: the amount twice for the SET, then the number, then the
    // amount for each of the two WHERE checks.
    q.addBindValue(amount);
    q.addBindValue(amount);
    q.addBindValue(number);
    q.addBindValue(amount);
    q.addBindValue(amount);
    if (!q.exec())
        return BankResult::Failed;
    // No row changed, so the record is read again to tell why: the account is gone, the balance is
    // short, or the target would pass INT32_MAX.
    if (q.numRowsAffected() != 1) {
        const auto now = findByNumber(number);
        if (after && now)
            *after = *now;
        if (!now)
            return BankResult::NoAccount;
        if (deposit)
            return now->coins < amount ? BankResult::NotEnoughCarried : BankResult::BadAmount;
        return now->bank < amount ? BankResult::NotEnoughBanked : BankResult::BadAmount;
    }
    if (after)
        if (auto now = findByNumber(number))
            *after = *now;
    return BankResult::Done;
}

// Deltas may be negative. For example, 100 coins with a delta of -150 gives -50, so no row matches
// and the result is false. after is refreshed whether or not the update happened.
bool AccountStore::adjustBalance(quint32 number, qint64 coinsDelta, qint64 pointsDelta, AccountRecord *after)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare("UPDATE accounts SET coins = coins + ?, points = points + ? WHERE number = ?"
              " AND coins + ? BETWEEN 0 AND 2147483647 AND points + ? BETWEEN 0 AND 2147483647");
    q.addBindValue(coinsDelta);
    q.addBindValue(pointsDelta);
    q.addBindValue(number);
    q.addBindValue(coinsDelta);
    q.addBindValue(pointsDelta);
    const bool done = q.exec() && q.numRowsAffected() == 1;
    if (after)
        if (auto now = findByNumber(number))
            *after = *now;
    return done;
}

bool AccountStore::payAlongside(quint32 number, qint64 coins,
                                const std::function<bool(QSqlDatabase &db)> &alongside, AccountRecord *after)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    bool done = storedb::beginWrite(db);
    if (done) {
        QSqlQuery q(db);
        // The BETWEEN refuses any result below 0 or above INT32_MAX, so a negative coins argument
        // adds coins, but only up to that limit.
        q.prepare("UPDATE accounts SET coins = coins - ? WHERE number = ? AND coins - ? BETWEEN 0 AND 2147483647");
        q.addBindValue(coins);
        q.addBindValue(number);
        q.addBindValue(coins);
        done = q.exec() && q.numRowsAffected() == 1;
        // Finished before alongside runs, so this query is no longer active while alongside issues
        // statements on the same connection.
        q.finish();
        // Short-circuit: alongside only runs after the debit succeeded, and commit only happens if
        // alongside returns true.
        done = done && alongside(db) && db.commit();
        if (!done)
            db.rollback();
    }
    // Read after the commit or rollback, so it shows the final state either way.
    if (after)
        if (auto now = findByNumber(number))
            *after = *now;
    return done;
}

std::optional<QList<quint32>> AccountStore::resetCityTitles()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QList<quint32> changed;
    if (!storedb::beginWrite(db))
        return std::nullopt;
    QSqlQuery q(db);
    // The numbers are collected inside the same transaction as the update, so the list matches the
    // rows changed. level & 255 looks only at the low byte.
    if (!q.exec(QStringLiteral("SELECT number FROM accounts WHERE (level & 255) IN (100, 200)"))) {
        db.rollback();
        return std::nullopt;
    }
    while (q.next())
        changed.append(q.value(0).toUInt());
    QSqlQuery u(db);
    // Integer division: rank 300 gives level 3 and rank 250 gives level 2.
    if (!u.exec(QStringLiteral("UPDATE accounts SET level = rank / 100 WHERE (level & 255) IN (100, 200)"))
        || !db.commit()) {
        db.rollback();
        return std::nullopt;
    }
    return changed;
}

bool AccountStore::updateProfile(quint32 number, const QString &nickname, qint16 face)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare("UPDATE accounts SET nickname = ?, face = ? WHERE number = ?");
    q.addBindValue(gbk::cutText(nickname, 31));
    q.addBindValue(face);
    q.addBindValue(number);
    // false if no account has this number, since no row changes.
    return q.exec() && q.numRowsAffected() == 1;
}

bool AccountStore::setPasswordDigest(quint32 number, const QString &digest)
{
    // An empty record means no salt could be made. This returns false before the store is touched.
    const QString record = passwordhash::MakeRecord(digest, m_iterations);
    if (record.isEmpty())
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare("UPDATE accounts SET password = ? WHERE number = ?");
    q.addBindValue(record);
    q.addBindValue(number);
    return q.exec() && q.numRowsAffected() == 1;
}

QString AccountStore::databaseFile() const
{
    // Returns the name given to the connection, which for SQLite is the file path.
    return QSqlDatabase::database(m_connection, false).databaseName();
}
