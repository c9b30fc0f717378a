#pragma once
// The platform's stores on either engine: an SQLite file of this process's own, or a PostgreSQL database
// that several platform nodes share. Opening a connection, the few statements whose text differs between the
// engines, and the schema (versioned, upgraded in place at start).
#include "PlatformConfig.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace storedb {

// Opens the named connection (added when it does not exist yet) on the configured store. An SQLite file is
// made with its folders, private to its owner; a PostgreSQL server that cannot be reached, or refuses the
// user, gives an error that names the server, the database and the user.
QSqlDatabase open(const QString &connection, const StoreSettings &settings, QString *error);

// The password for a PostgreSQL store: the PasswordFile's first line, else QV_STORE_PASSWORD, else none.
// False with `error` set when the file is named but cannot be read.
bool readPassword(const StoreSettings &settings, QString *password, QString *error);

bool isPostgresql(const QSqlDatabase &db);

// Starts a transaction that writes: SQLite takes its write lock at once (BEGIN IMMEDIATE, so that two
// writers wait for each other instead of failing on a stale read), PostgreSQL begins as usual and locks
// the rows it reads with rowLock().
bool beginWrite(QSqlDatabase &db);
// " FOR UPDATE" on PostgreSQL (the rows read stay this transaction's until it ends), nothing on SQLite.
QString rowLock(const QSqlDatabase &db);
// The store's clock in seconds since the epoch, as an SQL expression: nodes on several machines compare
// times on one clock.
QString nowSeconds(const QSqlDatabase &db);
// Makes transactions that take the same key run one after another (PostgreSQL: a transaction advisory lock;
// SQLite's writers already do).
bool serialize(QSqlDatabase &db, qint64 key);
// Keys of serialize().
constexpr qint64 SchemaKey = 0x51564E0001;          // upgrading the schema
constexpr qint64 NewAccountNumberKey = 0x51564E0002; // choosing the next account number

// Whether the statement failed only because it met a concurrent transaction (PostgreSQL: serialization
// failure or deadlock; SQLite: busy or locked), so the whole transaction may be tried again.
bool mayRetry(const QSqlError &error);

namespace schema {
// The schema's versions: 1 the tables of the first release (its SQLite stores have no version row),
// 2 the lookup of account names without regard to case on an index, 3 the platform nodes, 4 the rooms'
// leases (which node serves each room).
constexpr int Current = 4;
// Brings the store to `target` (Current but in tests), each version's changes in one transaction. Refuses
// a store of a newer schema than this program knows.
bool upgrade(QSqlDatabase &db, QString *error, int target = Current);
// The store's schema version: 0 for an empty store, -1 when it cannot be read.
int version(QSqlDatabase &db);
} // namespace schema

} // namespace storedb
