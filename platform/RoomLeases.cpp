/*
 * Keeps this node's room leases as rows in the shared store and mirrors them in m_held, which maps
 * each room to a local deadline on m_clock. take writes a row unless another instance holds an
 * unexpired one, and holds answers from m_held alone. The timer calls renew every renewMs once
 * start has opened the store; renew deletes rows of empty rooms, pushes the others' expiry forward
 * and drops rooms whose row is gone, emitting roomReleased or roomLost. Rows are matched by a
 * per-object instance id, so this object renews and deletes only its own rows.
 */
#include "RoomLeases.h"

#include "Sqlite.h"
#include "StoreDatabase.h"

#include <QSet>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

// Each object draws a fresh random instance id, so rows left by an earlier run under the same node
// name never count as this object's own.
RoomLeases::RoomLeases(const StoreSettings &store, const QString &node, const QHostAddress &address, quint16 port,
                       QObject *parent)
    : QObject(parent),
      m_connection(sqlite::NewConnectionName(QStringLiteral("leases"))),
      m_store(store),
      m_node(node),
      m_instance(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_address(address),
      m_port(port)
{
    m_clock.start();
    m_timer.setInterval(3000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!renew())
            qWarning("quilvane-platform: node %s: cannot renew its rooms' leases in the store", qPrintable(m_node));
    });
}

RoomLeases::~RoomLeases()
{
    m_timer.stop();
    // Only a started object has an open connection. Deleting every row of this instance lets other
    // nodes take these rooms at once instead of waiting for expiry.
    if (m_started) {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        q.prepare(QStringLiteral("DELETE FROM room_leases WHERE instance = ?"));
        q.addBindValue(m_instance);
        q.exec();
    }
    sqlite::Drop(m_connection);
}

void RoomLeases::setTiming(int leaseSeconds, int renewMs)
{
    // validFor follows this value: a 15 s lease gives a local window of 13.5 s and a 2 s lease
    // gives 500 ms, so holds reports a room only when leases exceed 1.5 s.
    m_leaseSeconds = leaseSeconds;
    m_timer.setInterval(renewMs);
}

bool RoomLeases::start(QString *error)
{
    QSqlDatabase db = storedb::open(m_connection, m_store, error);
    if (!db.isOpen() || !storedb::schema::upgrade(db, error))
        return false;
    // A failed open or upgrade leaves m_started false and the timer stopped, so the destructor
    // deletes nothing.
    m_started = true;
    m_timer.start();
    return true;
}

bool RoomLeases::holds(qint32 room) const
{
    const auto it = m_held.constFind(room);
    // A room missing from m_held or past its local deadline counts as not held, even while its row
    // still stands in the store.
    return it != m_held.cend() && m_clock.elapsed() < *it;
}

// A holder from a row of "node, address, port, seconds left".
static RoomLeases::Holder holderFrom(const QSqlQuery &q)
{
    RoomLeases::Holder h;
    h.node = q.value(0).toString();
    h.address = QHostAddress(q.value(1).toString());
    h.port = quint16(q.value(2).toUInt());
    h.secondsLeft = q.value(3).toLongLong();
    return h;
}

std::optional<RoomLeases::Holder> RoomLeases::holder(qint32 room)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // The store works out the seconds left against its own clock. Room is the conflict key in
    // take, so at most one row matches.
    q.prepare(QStringLiteral("SELECT node, address, port, expires - %1 FROM room_leases WHERE room = ?").arg(storedb::nowSeconds(db)));
    q.addBindValue(room);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return holderFrom(q);
}

std::optional<RoomLeases::Holder> RoomLeases::elsewhere(qint32 room)
{
    if (holds(room))
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT node, address, port, expires - %1 FROM room_leases WHERE room = ? AND instance <> ?")
                  .arg(storedb::nowSeconds(db)));
    q.addBindValue(room);
    q.addBindValue(m_instance);
    if (!q.exec() || !q.next())
        return std::nullopt;
    const Holder h = holderFrom(q);
    // An expired row of another instance means no holder, because the next take may replace it.
    if (!h.live())
        return std::nullopt;
    return h;
}

bool RoomLeases::take(qint32 room, Holder *other)
{
    if (holds(room))
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QString now = storedb::nowSeconds(db);
    // The time is read before the write, so the local deadline always ends at least 1.5 s before
    // the expiry the store records.
    const qint64 at = m_clock.elapsed();
    // A new row, or a row whose lease ran out (its node died or let it go late), or this node's own.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO room_leases (room, node, instance, address, port, taken, expires)"
                             " VALUES (?, ?, ?, ?, ?, %1, %1 + ?) ON CONFLICT (room) DO UPDATE SET"
                             " node = excluded.node, instance = excluded.instance, address = excluded.address,"
                             " port = excluded.port, taken = excluded.taken, expires = excluded.expires"
                             " WHERE room_leases.expires <= %1 OR room_leases.instance = excluded.instance")
                  .arg(now));
    q.addBindValue(room);
    q.addBindValue(m_node);
    q.addBindValue(m_instance);
    q.addBindValue(m_address.toString());
    q.addBindValue(m_port);
    q.addBindValue(m_leaseSeconds);
    // When the WHERE clause turns down the update because another instance's row has not expired,
    // the count is 0. Of two nodes that race for a room, only one sees 1.
    if (q.exec() && q.numRowsAffected() == 1) {
        m_held.insert(room, at + validFor());
        return true;
    }
    if (other)
        *other = holder(room).value_or(Holder{});
    return false;
}

bool RoomLeases::renew()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QString now = storedb::nowSeconds(db);
    const qint64 at = m_clock.elapsed();
    // Empty rooms are let go: the next entry, here or at another node, takes them again.
    for (const qint32 room : m_held.keys()) {
        if (m_occupied && m_occupied(room))
            continue;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM room_leases WHERE room = ? AND instance = ?"));
        q.addBindValue(room);
        q.addBindValue(m_instance);
        if (q.exec()) {
            m_held.remove(room);
            emit roomReleased(room);
        }
    }
    QSqlQuery q(db);
    // One statement renews every row of this instance. The select that follows shows which rows
    // survived, because an expired row may since have been taken by another node.
    q.prepare(QStringLiteral("UPDATE room_leases SET expires = %1 + ? WHERE instance = ?").arg(now));
    q.addBindValue(m_leaseSeconds);
    q.addBindValue(m_instance);
    QSet<qint32> stillHeld;
    bool ok = q.exec();
    if (ok) {
        QSqlQuery held(db);
        held.prepare(QStringLiteral("SELECT room FROM room_leases WHERE instance = ?"));
        held.addBindValue(m_instance);
        ok = held.exec();
        while (ok && held.next())
            stillHeld.insert(qint32(held.value(0).toLongLong()));
    }
    QList<qint32> lost;
    // A surviving row gets a new deadline, and a row gone while the store answered means a lost
    // room. When the store fails, the room is kept until its old deadline. Example: with a 15 s
    // lease and 3 s renewals, a success at 0 ms sets the deadline to 13500. The room then survives
    // failures at 3, 6, 9 and 12 s and is lost at 15 s.
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (ok && stillHeld.contains(it.key())) {
            *it = at + validFor();
            ++it;
        } else if (ok || m_clock.elapsed() >= *it) {
            // Taken over by another node, or not renewed in time: this node serves the room no longer.
            lost.append(it.key());
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    // The signals are emitted after the loop, when m_held no longer lists the lost rooms.
    for (const qint32 room : lost)
        emit roomLost(room);
    return ok;
}
