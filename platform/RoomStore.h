#pragma once
// The rooms of the platform in the same store as the accounts: settings and switches, greeting and
// notices, room managers, blacklists, address bans and the users' favourite rooms. Every statement binds its
// values.
#include "PlatformConfig.h"
#include "RoomProtocol.h"
#include "RoomSecret.h"
#include "Sqlite.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

// A seal stamped on an account, valid until a time (seconds since the epoch, UTC).
struct StoredSeal
{
    qint32 seal = 0;
    qint64 until = 0;
};

struct RoomRecord
{
    roomproto::RoomInfo info; // info.password is the room password (kept enciphered in the table)
    roomproto::RoomNotices notices;
    // The room has a password that cannot be deciphered (another key, a damaged value): nobody who must
    // give the password gets in until an editor sets a new one.
    bool passwordUnreadable = false;
};

class RoomStore
{
public:
    RoomStore();
    ~RoomStore();
    RoomStore(const RoomStore &) = delete;
    RoomStore &operator=(const RoomStore &) = delete;

    // Opens the store (its schema brought up to date) and the room password key (RoomSecret::keyFileName()
    // in `keyFolder`, made when missing; empty = a key of this process's only); room passwords still stored
    // in clear are enciphered. Nodes that share a store must share the key.
    bool open(const StoreSettings &settings, const QString &keyFolder, QString *error);
    // The same on an SQLite file, with the key in its folder.
    bool open(const QString &file, QString *error);

    // Makes the demo rooms when there is no room yet. Returns how many were made.
    int createDemoRooms(const QList<DemoRoom> &rooms);

    std::optional<RoomRecord> find(qint32 number) const;
    QList<qint32> roomNumbers() const;
    int roomCount() const;
    bool create(const RoomRecord &room);
    // Writes the settings and notices of an existing room.
    bool save(const RoomRecord &room);

    QSet<quint32> managers(qint32 room) const;
    bool addManager(qint32 room, quint32 account);
    bool removeManager(qint32 room, quint32 account);

    bool isBlacklisted(qint32 room, quint32 account) const;
    bool addToBlacklist(qint32 room, quint32 account);
    // address: IPv4 in network byte order.
    bool isAddressBanned(qint32 room, quint32 address) const;
    bool banAddress(qint32 room, quint32 address);

    bool addFavorite(quint32 account, qint32 room);
    QList<qint32> favorites(quint32 account) const;

    // Seals hold across rooms, so they are kept per account.
    QHash<quint32, StoredSeal> seals() const;
    bool setSeal(quint32 account, const StoredSeal &seal);
    bool clearSeal(quint32 account);
    // The same on a connection of the caller's (inside its transaction; the table lives in the same file).
    static bool writeSeal(QSqlDatabase &db, quint32 account, const StoredSeal &seal);
    static bool eraseSeal(QSqlDatabase &db, quint32 account);

private:
    bool exec(const char *sql, std::initializer_list<QVariant> values) const;
    bool exists(const char *sql, std::initializer_list<QVariant> values) const;

    bool sealClearPasswords(QString *error);

    QString m_connection;
    RoomSecret m_secret;
    mutable sqlite::StatementCache m_statements; // the lookups made on every entry
};
