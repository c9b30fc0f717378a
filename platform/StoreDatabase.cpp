/*
 * Opens the platform's store on either PostgreSQL or SQLite and hides the engines' differences
 * behind small helpers: a write transaction that locks at once, a row lock clause, the current
 * time in seconds, a transaction-long lock and a test for errors worth retrying. The schema is a
 * numbered series of changes. upgrade() runs every change from the stored version up to the target
 * inside one locked transaction, then records the target in store_version. serialize and rowLock
 * only make sense inside a transaction begun by beginWrite.
 */
#include "StoreDatabase.h"

#include "Sqlite.h"

#include <QFile>
#include <QSqlQuery>
#include <QVariant>

namespace storedb {

bool isPostgresql(const QSqlDatabase &db) { return db.driverName() == QLatin1String("QPSQL"); }

// A password file wins over the environment: only its first line counts, at most 4096 bytes,
// trimmed. Without a file the password comes from QV_STORE_PASSWORD. The result is false only when
// the file cannot be opened, and the password is cleared first so that a failure leaves nothing
// from an earlier call.
bool readPassword(const StoreSettings &settings, QString *password, QString *error)
{
    password->clear();
    if (!settings.passwordFile.isEmpty()) {
        QFile f(settings.passwordFile);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("cannot read the store's password file %1: %2").arg(settings.passwordFile, f.errorString());
            return false;
        }
        *password = QString::fromUtf8(f.readLine(4096)).trimmed();
        return true;
    }
    *password = qEnvironmentVariable("QV_STORE_PASSWORD");
    return true;
}

namespace {

QSqlDatabase openPostgresql(const QString &connection, const StoreSettings &s, QString *error)
{
    // Checked up front so the error names the missing driver instead of giving a generic open
    // failure.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        if (error)
            *error = QStringLiteral("the PostgreSQL store needs Qt's PostgreSQL driver (Debian package libqt6sql6-psql), "
                                    "which is not installed");
        return QSqlDatabase();
    }
    QString password;
    if (!readPassword(s, &password, error))
        return QSqlDatabase();
    // An existing connection of that name is reused with its settings overwritten; database(…,
    // false) does not open it.
    QSqlDatabase db = QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false)
                                                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    if (!s.host.isEmpty())
        db.setHostName(s.host);
    db.setPort(s.port);
    db.setDatabaseName(s.database);
    db.setUserName(s.user);
    // An empty password is left unset rather than sent.
    if (!password.isEmpty())
        db.setPassword(password);
    // connect_timeout bounds, in seconds, how long open() waits for the server.
    db.setConnectOptions(QStringLiteral("connect_timeout=%1;application_name=quilvane-platform").arg(s.connectSeconds));
    if (!db.open()) {
        if (error)
            *error = QStringLiteral("cannot reach the store, %1: %2")
                         .arg(s.describe(), db.lastError().text().simplified());
        // The unopened database is returned, so callers tell failure by isOpen().
        return db;
    }
    // Numbers come back as numbers, never as text to be parsed again.
    db.setNumericalPrecisionPolicy(QSql::LowPrecisionInt64);
    QSqlQuery q(db);
    // CREATE … IF NOT EXISTS on an existing table makes PostgreSQL send a notice; raising the
    // threshold keeps those notices from reaching the client.
    q.exec(QStringLiteral("SET client_min_messages = warning"));
    return db;
}

QSqlDatabase openSqlite(const QString &connection, const StoreSettings &s, QString *error)
{
    QSqlDatabase db = sqlite::Open(connection, s.file, error);
    if (!db.isOpen())
        return db;
    QSqlQuery q(db);
    // Readers do not wait for the writer; a writer waits a while for another one instead of failing.
    q.exec(QStringLiteral("PRAGMA busy_timeout=5000"));
    // WAL needs a file, so in-memory databases keep their default journal mode.
    if (!s.file.startsWith(QLatin1Char(':')))
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    return db;
}

} // namespace

QSqlDatabase open(const QString &connection, const StoreSettings &settings, QString *error)
{
    return settings.isPostgresql() ? openPostgresql(connection, settings, error) : openSqlite(connection, settings, error);
}

// BEGIN IMMEDIATE takes SQLite's write lock at the start, waiting up to the busy timeout. A
// transaction that reads and then writes therefore cannot fail midway on upgrading its lock.
// PostgreSQL's plain transaction locks rows as it goes.
bool beginWrite(QSqlDatabase &db)
{
    if (isPostgresql(db))
        return db.transaction();
    QSqlQuery q(db);
    return q.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

// Appended to a SELECT whose rows are changed later in the same transaction. SQLite needs nothing
// here, because its write transaction already holds the whole database.
QString rowLock(const QSqlDatabase &db) { return isPostgresql(db) ? QStringLiteral(" FOR UPDATE") : QString(); }

// Returns SQL text, not a value, for use inside a statement. clock_timestamp() is the wall time at
// the call, whereas now() would be fixed at the transaction's start.
QString nowSeconds(const QSqlDatabase &db)
{
    return isPostgresql(db) ? QStringLiteral("CAST(EXTRACT(EPOCH FROM clock_timestamp()) AS BIGINT)")
                            : QStringLiteral("CAST(strftime('%s', 'now') AS INTEGER)");
}

// The advisory lock lasts until the transaction ends, so this belongs after beginWrite. On SQLite
// the immediate write transaction already lets only one writer through at a time.
bool serialize(QSqlDatabase &db, qint64 key)
{
    if (!isPostgresql(db))
        return true;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
    q.addBindValue(key);
    return q.exec();
}

bool mayRetry(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    // PostgreSQL's SQLSTATE: 40001 serialization_failure, 40P01 deadlock_detected; SQLite: 5 busy, 6 locked
    // (and their extended codes, whose low byte is the same).
    if (code == QLatin1String("40001") || code == QLatin1String("40P01"))
        return true;
    // Any other numeric code is read as SQLite's: extended code 517 has low byte 5 (busy) and is
    // retried.
    bool number = false;
    const int sqlite = code.toInt(&number);
    return number && ((sqlite & 0xFF) == 5 || (sqlite & 0xFF) == 6);
}

namespace schema {

namespace {

// The first release's tables as its SQLite stores have them. PostgreSQL gets the same tables with 64-bit
// integers (SQLite's INTEGER holds 64 bits; PostgreSQL's holds 32, too few for account numbers and IPv4
// addresses), a sequence for the ledger's row ids and names unique without regard to case on an index.
const char *const FirstTables[] = {
    "CREATE TABLE IF NOT EXISTS accounts ("
    " number INTEGER PRIMARY KEY,"
    " name TEXT UNIQUE COLLATE NOCASE,"
    " nickname TEXT NOT NULL,"
    " password TEXT NOT NULL,"
    " face INTEGER NOT NULL DEFAULT 0,"
    " points INTEGER NOT NULL DEFAULT 0,"
    " coins INTEGER NOT NULL DEFAULT 0,"
    " bank INTEGER NOT NULL DEFAULT 0,"
    " level INTEGER NOT NULL DEFAULT 1,"
    " rank INTEGER NOT NULL DEFAULT 0,"
    " star INTEGER NOT NULL DEFAULT 0,"
    " net_kind INTEGER NOT NULL DEFAULT 0,"
    " visitor INTEGER NOT NULL DEFAULT 0,"
    " promotion INTEGER NOT NULL DEFAULT 0,"
    " created TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS gift_ledger ("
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
    " bonus_coins INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS rooms ("
    " number INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " master INTEGER NOT NULL DEFAULT 0,"
    " vice1 INTEGER NOT NULL DEFAULT 0, vice2 INTEGER NOT NULL DEFAULT 0,"
    " vice3 INTEGER NOT NULL DEFAULT 0, vice4 INTEGER NOT NULL DEFAULT 0,"
    " password TEXT NOT NULL DEFAULT '',"
    " gift_speed INTEGER NOT NULL DEFAULT 0,"
    " allow_dice INTEGER NOT NULL DEFAULT 0,"
    " free_pub_mic INTEGER NOT NULL DEFAULT 0,"
    " free_pri_mic INTEGER NOT NULL DEFAULT 0,"
    " closed INTEGER NOT NULL DEFAULT 0,"
    " allow_color_word INTEGER NOT NULL DEFAULT 1,"
    " pub_chat INTEGER NOT NULL DEFAULT 1,"
    " pri_chat INTEGER NOT NULL DEFAULT 1,"
    " room_notice INTEGER NOT NULL DEFAULT 1,"
    " enter_info INTEGER NOT NULL DEFAULT 1,"
    " welcome TEXT NOT NULL DEFAULT '',"
    " notice1 TEXT NOT NULL DEFAULT '', notice2 TEXT NOT NULL DEFAULT '', notice3 TEXT NOT NULL DEFAULT '',"
    " created TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS room_managers (room INTEGER NOT NULL, account INTEGER NOT NULL,"
    " PRIMARY KEY (room, account))",
    "CREATE TABLE IF NOT EXISTS room_blacklist (room INTEGER NOT NULL, account INTEGER NOT NULL,"
    " PRIMARY KEY (room, account))",
    "CREATE TABLE IF NOT EXISTS room_address_bans (room INTEGER NOT NULL, address INTEGER NOT NULL,"
    " PRIMARY KEY (room, address))",
    "CREATE TABLE IF NOT EXISTS favorites (account INTEGER NOT NULL, room INTEGER NOT NULL,"
    " PRIMARY KEY (account, room))",
    "CREATE TABLE IF NOT EXISTS seals (account INTEGER PRIMARY KEY, seal INTEGER NOT NULL,"
    " until INTEGER NOT NULL)",
};

// Order matters: the AUTOINCREMENT key is rewritten before INTEGER becomes BIGINT, or it would no
// longer match. The name uniqueness dropped here comes back from the lower(name) index that
// version 1 adds.
QString forPostgresql(QString sql)
{
    sql.replace(QLatin1String("INTEGER PRIMARY KEY AUTOINCREMENT"), QLatin1String("BIGSERIAL PRIMARY KEY"));
    sql.replace(QLatin1String(" UNIQUE COLLATE NOCASE"), QString());
    sql.replace(QLatin1String("INTEGER"), QLatin1String("BIGINT"));
    return sql;
}

// Each version lists only what it adds over the one before; a version without changes gives an
// empty list.
QStringList changesOf(int version, bool postgresql)
{
    QStringList out;
    switch (version) {
    case 1:
        for (const char *sql : FirstTables)
            out << (postgresql ? forPostgresql(QString::fromLatin1(sql)) : QString::fromLatin1(sql));
        if (postgresql)
            out << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS accounts_name ON accounts (lower(name))");
        break;
    case 2:
        // Names are looked up as lower(name) on both engines; SQLite's own index is on its NOCASE column.
        if (!postgresql)
            out << QStringLiteral("CREATE INDEX IF NOT EXISTS accounts_name_lower ON accounts (lower(name))");
        break;
    case 3:
        // The platform nodes that share the store, each renewing its row while it runs.
        out << (postgresql ? QStringLiteral("CREATE TABLE IF NOT EXISTS nodes (name TEXT PRIMARY KEY, instance TEXT NOT NULL,"
                                            " room_servers TEXT NOT NULL, login TEXT NOT NULL, rooms TEXT NOT NULL DEFAULT '',"
                                            " users BIGINT NOT NULL DEFAULT 0, started BIGINT NOT NULL, expires BIGINT NOT NULL)")
                           : QStringLiteral("CREATE TABLE IF NOT EXISTS nodes (name TEXT PRIMARY KEY, instance TEXT NOT NULL,"
                                            " room_servers TEXT NOT NULL, login TEXT NOT NULL, rooms TEXT NOT NULL DEFAULT '',"
                                            " users INTEGER NOT NULL DEFAULT 0, started INTEGER NOT NULL, expires INTEGER NOT NULL)"));
        break;
    case 4: {
        // Which node serves each room: one row per room in use, renewed by its node while members are in it.
        const QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS room_leases (room INTEGER PRIMARY KEY, node TEXT NOT NULL,"
                                           " instance TEXT NOT NULL, address TEXT NOT NULL, port INTEGER NOT NULL,"
                                           " taken INTEGER NOT NULL, expires INTEGER NOT NULL)");
        out << (postgresql ? forPostgresql(sql) : sql);
        out << QStringLiteral("CREATE INDEX IF NOT EXISTS room_leases_instance ON room_leases (instance)");
        break;
    }
    default:
        break;
    }
    return out;
}

bool tableExists(QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    q.prepare(isPostgresql(db) ? QStringLiteral("SELECT 1 FROM pg_tables WHERE schemaname = current_schema() AND tablename = ?")
                               : QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    q.addBindValue(table);
    return q.exec() && q.next();
}

// Stores from before store_version existed are told apart by their tables: an accounts table means
// version 1, and no table means an empty store (0). A failing query gives -1. An empty
// store_version gives 0, because MAX returns NULL, which reads as 0.
int readVersion(QSqlDatabase &db)
{
    if (!tableExists(db, QStringLiteral("store_version")))
        return tableExists(db, QStringLiteral("accounts")) ? 1 : 0;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT MAX(version) FROM store_version")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

} // namespace

// Reads without a transaction or lock, so a concurrent upgrade may change the version right after.
int version(QSqlDatabase &db) { return readVersion(db); }

bool upgrade(QSqlDatabase &db, QString *error, int target)
{
    const bool pg = isPostgresql(db);
    // Every failure path rolls back, so a partial upgrade leaves nothing behind: on both engines,
    // table changes belong to the transaction.
    auto fail = [&](const QString &what, const QSqlError &e) {
        if (error)
            *error = QStringLiteral("cannot upgrade the store's schema: %1: %2").arg(what, e.text().simplified());
        db.rollback();
        return false;
    };
    if (!beginWrite(db))
        return fail(QStringLiteral("no transaction"), db.lastError());
    QSqlQuery q(db);
    // Nodes that start at once upgrade one after another; the later ones find the work done.
    if (!serialize(db, SchemaKey))
        return fail(QStringLiteral("no lock"), db.lastError());
    // Read only once the lock is held; read earlier, it could miss a concurrent node's finished
    // upgrade and repeat it.
    const int from = readVersion(db);
    if (from < 0)
        return fail(QStringLiteral("the version cannot be read"), db.lastError());
    // A store newer than this program is refused and left unchanged.
    if (from > Current) {
        db.rollback();
        if (error)
            *error = QStringLiteral("the store has schema version %1, made by a newer release; this program knows up to "
                                    "version %2")
                         .arg(from)
                         .arg(Current);
        return false;
    }
    // Also commits when there is nothing to do, which ends the transaction and releases the lock;
    // fail runs only when commit returns false.
    if (from >= target)
        return db.commit() || fail(QStringLiteral("commit"), db.lastError());
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS store_version (version INTEGER NOT NULL, upgraded TEXT NOT NULL)")))
        return fail(QStringLiteral("store_version"), q.lastError());
    // From version 1 to target 4 this runs versions 2, 3 and 4 in order, then writes a single row
    // holding 4.
    for (int v = from + 1; v <= target; ++v) {
        for (const QString &sql : changesOf(v, pg))
            if (!q.exec(sql))
                return fail(QStringLiteral("version %1").arg(v), q.lastError());
    }
    QSqlQuery mark(db);
    mark.prepare(pg ? QStringLiteral("INSERT INTO store_version (version, upgraded) VALUES (?, now()::text)")
                    : QStringLiteral("INSERT INTO store_version (version, upgraded) VALUES (?, datetime('now'))"));
    mark.addBindValue(target);
    if (!mark.exec())
        return fail(QStringLiteral("the version row"), mark.lastError());
    return db.commit() || fail(QStringLiteral("commit"), db.lastError());
}

} // namespace schema

} // namespace storedb
