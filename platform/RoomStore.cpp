/*
 * Keeps rooms and their side tables in a SQLite database reached through a named Qt SQL
 * connection: room records, managers, blacklists, address bans, favourites and seals. readRoom and
 * roomValues convert between rows and RoomRecord in one column order, which create, find and save
 * depend on. Room passwords are sealed with a RoomSecret before writing and unsealed on reading.
 * open upgrades the schema, loads or makes the key, and seals any passwords still stored in clear.
 * Writes go through a fresh prepared query, while exists reuses cached statements.
 */
#include "RoomStore.h"

#include "Sqlite.h"
#include "StoreDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// Shared column order: readRoom reads by position, and create inserts the number and then
// roomValues. save's SET list must match roomValues' order, which leaves out the number. That
// makes 22 columns: number, name, master, 4 vice, password, gift speed, 9 flags, welcome and 3
// notices.
const char *const RoomColumns =
    "number, name, master, vice1, vice2, vice3, vice4, password, gift_speed, allow_dice, free_pub_mic,"
    " free_pri_mic, closed, allow_color_word, pub_chat, pri_chat, room_notice, enter_info, welcome, notice1,"
    " notice2, notice3";

// Reads by a running index in RoomColumns order. Any non-empty stored password sets hasPassword,
// even when unsealing fails. In that case, or when it unseals to empty, the password is left empty
// and passwordUnreadable is set. Flags become 0 or 1.
RoomRecord readRoom(const QSqlQuery &q, const RoomSecret &secret)
{
    RoomRecord r;
    roomproto::RoomInfo &i = r.info;
    int c = 0;
    i.number = q.value(c++).toInt();
    i.name = q.value(c++).toString();
    i.master = q.value(c++).toUInt();
    for (uint32_t &v : i.vice)
        v = q.value(c++).toUInt();
    const QString stored = q.value(c++).toString();
    i.hasPassword = stored.isEmpty() ? 0 : 1;
    const std::optional<QString> password = secret.unseal(i.number, stored);
    i.password = password.value_or(QString());
    r.passwordUnreadable = !stored.isEmpty() && (!password || password->isEmpty());
    i.giftSpeed = q.value(c++).toUInt();
    for (uint8_t *flag : {&i.allowDice, &i.freePubMicQueue, &i.freePriMic, &i.roomClosed, &i.allowColorWord,
                          &i.pubChatEnabled, &i.priChatEnabled, &i.roomNoticeEnabled, &i.enterInfoEnabled})
        *flag = q.value(c++).toInt() != 0 ? 1 : 0;
    r.notices.welcome = q.value(c++).toString();
    for (QString &n : r.notices.notice)
        n = q.value(c++).toString();
    return r;
}

// Texts are never NULL in the table: an empty text is stored as ''.
QVariant text(const QString &s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s); }

// Yields 21 values in save's SET order, without the number. The password is sealed with the room
// number only when hasPassword is set; otherwise '' is stored.
QList<QVariant> roomValues(const RoomRecord &r, const RoomSecret &secret)
{
    const roomproto::RoomInfo &i = r.info;
    QList<QVariant> v;
    v << text(i.name) << i.master << i.vice[0] << i.vice[1] << i.vice[2] << i.vice[3]
      << text(i.hasPassword ? secret.seal(i.number, i.password) : QString()) << i.giftSpeed;
    for (uint8_t flag : {i.allowDice, i.freePubMicQueue, i.freePriMic, i.roomClosed, i.allowColorWord,
                         i.pubChatEnabled, i.priChatEnabled, i.roomNoticeEnabled, i.enterInfoEnabled})
        v << int(flag ? 1 : 0);
    v << text(r.notices.welcome) << text(r.notices.notice[0]) << text(r.notices.notice[1]) << text(r.notices.notice[2]);
    return v;
}

} // namespace

// Each store gets its own connection name from sqlite::NewConnectionName.
RoomStore::RoomStore()
    : m_connection(sqlite::NewConnectionName(QStringLiteral("rooms")))
{
}

// Cached statements are released before the connection is dropped.
RoomStore::~RoomStore()
{
    m_statements.clear();
    sqlite::Drop(m_connection);
}

// A file path starting with ':' gets no key folder, so an ephemeral key is used. Otherwise the key
// file sits beside the database.
bool RoomStore::open(const QString &file, QString *error)
{
    StoreSettings settings;
    settings.file = file;
    return open(settings, file.startsWith(QLatin1Char(':')) ? QString() : QFileInfo(file).absolutePath(), error);
}

// Order matters: the schema must be current and the key ready before clear passwords are sealed.
// Any earlier failure returns false with `error` filled by the failing step.
bool RoomStore::open(const StoreSettings &settings, const QString &keyFolder, QString *error)
{
    m_statements.clear();
    QSqlDatabase db = storedb::open(m_connection, settings, error);
    if (!db.isOpen() || !storedb::schema::upgrade(db, error))
        return false;
    if (keyFolder.isEmpty())
        m_secret.useEphemeralKey();
    else if (!m_secret.open(QDir(keyFolder).filePath(RoomSecret::keyFileName()), error))
        return false;
    return sealClearPasswords(error);
}

bool RoomStore::sealClearPasswords(QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // A failing SELECT counts as nothing to seal and does not fail open.
    if (!q.exec(QStringLiteral("SELECT number, password FROM rooms WHERE password != ''")))
        return true;
    // Clear passwords are collected first and updated only after the read loop ends, so the table
    // is not written while the SELECT is being walked.
    QList<QPair<qint32, QString>> clear;
    while (q.next())
        if (!RoomSecret::isSealed(q.value(1).toString()))
            clear.append({q.value(0).toInt(), q.value(1).toString()});
    for (const auto &[number, password] : std::as_const(clear)) {
        const QString sealed = m_secret.seal(number, password);
        // An empty seal or a failed update stops open and names the room. Rooms sealed before it
        // keep their new value.
        if (sealed.isEmpty() || !exec("UPDATE rooms SET password = ? WHERE number = ?", {sealed, number})) {
            if (error)
                *error = QStringLiteral("cannot encipher the password of room %1").arg(number);
            return false;
        }
    }
    return true;
}

// Prepares a fresh query on each call and binds the values positionally in order. The result is
// exec's success only.
bool RoomStore::exec(const char *sql, std::initializer_list<QVariant> values) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QString::fromLatin1(sql));
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

// Uses a cached statement from m_statements; if none is available, the answer is "not found". The
// result is true only when the query runs and returns at least one row.
bool RoomStore::exists(const char *sql, std::initializer_list<QVariant> values) const
{
    QSqlQuery *q = m_statements.get(m_connection, QString::fromLatin1(sql));
    if (!q)
        return false;
    const sqlite::Finished done(q);
    int i = 0;
    for (const QVariant &v : values)
        q->bindValue(i++, v);
    return q->exec() && q->next();
}

// Returns -1 on failure, so callers can tell it from an empty table.
int RoomStore::roomCount() const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec("SELECT COUNT(*) FROM rooms") || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Runs only on an empty table; a count of -1 also returns 0. All inserts share one write
// transaction, committed at the end. A room whose insert fails is skipped along with its managers,
// and failed manager inserts are not counted. Each room gets gift speed 100.
int RoomStore::createDemoRooms(const QList<DemoRoom> &rooms)
{
    if (roomCount() != 0)
        return 0;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    storedb::beginWrite(db);
    int made = 0;
    for (const DemoRoom &d : rooms) {
        RoomRecord r;
        r.info.number = d.number;
        r.info.name = d.name;
        r.info.master = d.master;
        r.info.password = d.password;
        r.info.hasPassword = d.password.isEmpty() ? 0 : 1;
        r.info.allowDice = d.allowDice ? 1 : 0;
        r.info.freePubMicQueue = d.freeMics ? 1 : 0;
        r.info.freePriMic = d.freeMics ? 1 : 0;
        r.info.giftSpeed = 100;
        r.notices.welcome = d.welcome;
        r.notices.notice[0] = d.notice;
        if (!create(r))
            continue;
        for (quint32 m : d.managers)
            addManager(d.number, m);
        ++made;
    }
    db.commit();
    return made;
}

// The number is bound first, then the 21 roomValues, then the creation time as UTC ISO text, 23
// placeholders in all.
bool RoomStore::create(const RoomRecord &room)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT INTO rooms (%1, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                             " ?, ?, ?, ?, ?, ?, ?, ?)")
                  .arg(QLatin1String(RoomColumns)));
    q.addBindValue(room.info.number);
    for (const QVariant &v : roomValues(room, m_secret))
        q.addBindValue(v);
    q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    return q.exec();
}

// True only when exactly one row changed, so a room number missing from the table returns false.
bool RoomStore::save(const RoomRecord &room)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare("UPDATE rooms SET name = ?, master = ?, vice1 = ?, vice2 = ?, vice3 = ?, vice4 = ?, password = ?,"
              " gift_speed = ?, allow_dice = ?, free_pub_mic = ?, free_pri_mic = ?, closed = ?,"
              " allow_color_word = ?, pub_chat = ?, pri_chat = ?, room_notice = ?, enter_info = ?, welcome = ?,"
              " notice1 = ?, notice2 = ?, notice3 = ? WHERE number = ?");
    for (const QVariant &v : roomValues(room, m_secret))
        q.addBindValue(v);
    q.addBindValue(room.info.number);
    return q.exec() && q.numRowsAffected() == 1;
}

// Returns nullopt both for a missing room and for a failed query.
std::optional<RoomRecord> RoomStore::find(qint32 number) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT %1 FROM rooms WHERE number = ?").arg(QLatin1String(RoomColumns)));
    q.addBindValue(number);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return readRoom(q, m_secret);
}

QList<qint32> RoomStore::roomNumbers() const
{
    QList<qint32> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (q.exec("SELECT number FROM rooms ORDER BY number"))
        while (q.next())
            out.append(q.value(0).toInt());
    return out;
}

// A failed query gives an empty set, the same as a room without managers.
QSet<quint32> RoomStore::managers(qint32 room) const
{
    QSet<quint32> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare("SELECT account FROM room_managers WHERE room = ?");
    q.addBindValue(room);
    if (q.exec())
        while (q.next())
            out.insert(q.value(0).toUInt());
    return out;
}

// Adding an existing pair succeeds without a second row. addToBlacklist, banAddress and
// addFavorite behave the same way.
bool RoomStore::addManager(qint32 room, quint32 account)
{
    return exec("INSERT INTO room_managers (room, account) VALUES (?, ?) ON CONFLICT DO NOTHING", {room, account});
}

bool RoomStore::removeManager(qint32 room, quint32 account)
{
    return exec("DELETE FROM room_managers WHERE room = ? AND account = ?", {room, account});
}

bool RoomStore::isBlacklisted(qint32 room, quint32 account) const
{
    return exists("SELECT 1 FROM room_blacklist WHERE room = ? AND account = ?", {room, account});
}

bool RoomStore::addToBlacklist(qint32 room, quint32 account)
{
    return exec("INSERT INTO room_blacklist (room, account) VALUES (?, ?) ON CONFLICT DO NOTHING", {room, account});
}

bool RoomStore::isAddressBanned(qint32 room, quint32 address) const
{
    return exists("SELECT 1 FROM room_address_bans WHERE room = ? AND address = ?", {room, address});
}

bool RoomStore::banAddress(qint32 room, quint32 address)
{
    return exec("INSERT INTO room_address_bans (room, address) VALUES (?, ?) ON CONFLICT DO NOTHING", {room, address});
}

bool RoomStore::addFavorite(quint32 account, qint32 room)
{
    return exec("INSERT INTO favorites (account, room) VALUES (?, ?) ON CONFLICT DO NOTHING", {account, room});
}

QList<qint32> RoomStore::favorites(quint32 account) const
{
    QList<qint32> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare("SELECT room FROM favorites WHERE account = ? ORDER BY room");
    q.addBindValue(account);
    if (q.exec())
        while (q.next())
            out.append(q.value(0).toInt());
    return out;
}

// One entry per account: seal number and `until` as a 64-bit integer.
QHash<quint32, StoredSeal> RoomStore::seals() const
{
    QHash<quint32, StoredSeal> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (q.exec(QStringLiteral("SELECT account, seal, until FROM seals")))
        while (q.next())
            out.insert(q.value(0).toUInt(), StoredSeal{q.value(1).toInt(), q.value(2).toLongLong()});
    return out;
}

bool RoomStore::setSeal(quint32 account, const StoredSeal &seal)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    return writeSeal(db, account, seal);
}

// Upsert: an account has at most one seal row, and a new seal replaces both fields. It runs on the
// handle given by the caller instead of looking the connection up itself.
bool RoomStore::writeSeal(QSqlDatabase &db, quint32 account, const StoredSeal &seal)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO seals (account, seal, until) VALUES (?, ?, ?)"
                             " ON CONFLICT (account) DO UPDATE SET seal = excluded.seal, until = excluded.until"));
    q.addBindValue(account);
    q.addBindValue(seal.seal);
    q.addBindValue(seal.until);
    return q.exec();
}

// Like writeSeal, this works on the caller's database handle.
bool RoomStore::eraseSeal(QSqlDatabase &db, quint32 account)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM seals WHERE account = ?"));
    q.addBindValue(account);
    return q.exec();
}

// Succeeds even when the account had no seal, since a DELETE that matches no row still runs.
bool RoomStore::clearSeal(quint32 account)
{
    return exec("DELETE FROM seals WHERE account = ?", {account});
}
