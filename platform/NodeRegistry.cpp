/*
 * Keeps this node's row in the nodes table as a lease. start() opens a connection of its own,
 * upgrades the schema and claims the name with an insert that may overwrite only an expired row.
 * On success, a timer calls renew() every renewMs to push expires forward and to refresh the load
 * read from the setLoad() callbacks. nodes() and liveRoomServers() read the rows through the same
 * connection. The destructor deletes the row only if start() succeeded. Times come from
 * storedb::nowSeconds(), the store's clock, and the instance UUID, new for each object, tells this
 * process's row from another holder of the same name.
 */
#include "NodeRegistry.h"

#include "Sqlite.h"
#include "StoreDatabase.h"

#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

NodeRegistry::NodeRegistry(const StoreSettings &store, const QString &name, const QStringList &roomServers,
                           const QString &login, QObject *parent)
    : QObject(parent),
      m_connection(sqlite::NewConnectionName(QStringLiteral("nodes"))),
      m_store(store),
      m_name(name),
      m_instance(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_roomServers(roomServers),
      m_login(login)
{
    m_timer.setInterval(3000);
    // A failed renewal is only logged; the timer keeps running and the next tick tries again. Once
    // another instance has taken the row, every renewal fails.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!renew())
            qWarning("quilvane-platform: node %s: cannot renew its row in the store", qPrintable(m_name));
    });
}

NodeRegistry::~NodeRegistry()
{
    m_timer.stop();
    // Matching the instance as well as the name means a stopping node never deletes a row that
    // another process took over after this lease expired.
    if (m_registered) {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        q.prepare(QStringLiteral("DELETE FROM nodes WHERE name = ? AND instance = ?"));
        q.addBindValue(m_name);
        q.addBindValue(m_instance);
        q.exec();
    }
    sqlite::Drop(m_connection);
}

void NodeRegistry::setTiming(int leaseSeconds, int renewMs)
{
    // With the defaults (a 15 s lease renewed every 3000 ms), a row stays live through several
    // missed renewals.
    m_leaseSeconds = leaseSeconds;
    m_timer.setInterval(renewMs);
}

void NodeRegistry::setLoad(std::function<QString()> rooms, std::function<qint64()> users)
{
    m_rooms = std::move(rooms);
    m_users = std::move(users);
}

bool NodeRegistry::start(QString *error)
{
    QSqlDatabase db = storedb::open(m_connection, m_store, error);
    if (!db.isOpen() || !storedb::schema::upgrade(db, error))
        return false;
    const QString now = storedb::nowSeconds(db);
    // The name is taken unless another node that is still live holds it.
    QSqlQuery q(db);
    // The store's current time is spliced in as %1. On a name conflict, the update applies only
    // when the existing row has expired. For example, with now at 1005, a row expiring at 1000 is
    // taken over, while one expiring at 1010 is left alone and no row is affected.
    q.prepare(QStringLiteral("INSERT INTO nodes (name, instance, room_servers, login, rooms, users, started, expires)"
                             " VALUES (?, ?, ?, ?, '', 0, %1, %1 + ?) ON CONFLICT (name) DO UPDATE SET"
                             " instance = excluded.instance, room_servers = excluded.room_servers, login = excluded.login,"
                             " rooms = '', users = 0, started = excluded.started, expires = excluded.expires"
                             " WHERE nodes.expires <= %1")
                  .arg(now));
    q.addBindValue(m_name);
    q.addBindValue(m_instance);
    q.addBindValue(m_roomServers.join(QLatin1Char(' ')));
    q.addBindValue(m_login);
    q.addBindValue(m_leaseSeconds);
    if (!q.exec()) {
        if (error)
            *error = QStringLiteral("cannot register node %1 in the store: %2").arg(m_name, q.lastError().text().simplified());
        return false;
    }
    // Both a fresh insert and a takeover affect exactly one row; zero means a live node holds the
    // name.
    if (q.numRowsAffected() != 1) {
        if (error)
            *error = QStringLiteral("the node name %1 is held by another node that is running (a node that ended without "
                                    "stopping frees its name within %2 s)")
                         .arg(m_name)
                         .arg(m_leaseSeconds);
        return false;
    }
    // Set only here, so the destructor removes only a row this object claimed.
    m_registered = true;
    m_timer.start();
    return true;
}

bool NodeRegistry::renew()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE nodes SET expires = %1 + ?, rooms = ?, users = ? WHERE name = ? AND instance = ?")
                  .arg(storedb::nowSeconds(db)));
    q.addBindValue(m_leaseSeconds);
    // An empty text, never a null one: PostgreSQL takes a null QString for NULL, which the column refuses.
    const QString rooms = m_rooms ? m_rooms() : QString();
    q.addBindValue(rooms.isNull() ? QStringLiteral("") : rooms);
    q.addBindValue(m_users ? m_users() : qint64(0));
    q.addBindValue(m_name);
    q.addBindValue(m_instance);
    // Returns false when the query fails or when the row, matched by name and instance, no longer
    // exists.
    return q.exec() && q.numRowsAffected() == 1;
}

QList<NodeRegistry::Node> NodeRegistry::nodes() const
{
    QList<Node> out;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // secondsLeft is worked out in SQL against the store's clock, so it is negative for expired
    // rows; the rows come ordered by name.
    if (!q.exec(QStringLiteral("SELECT name, room_servers, login, rooms, users, expires - %1 FROM nodes ORDER BY name")
                    .arg(storedb::nowSeconds(db))))
        return out;
    while (q.next()) {
        Node n;
        n.name = q.value(0).toString();
        // Splits on the blank that start() used to join the entries, dropping empty pieces.
        n.roomServers = q.value(1).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        n.login = q.value(2).toString();
        n.rooms = q.value(3).toString();
        n.users = q.value(4).toLongLong();
        n.secondsLeft = q.value(5).toLongLong();
        out.append(n);
    }
    return out;
}

QStringList NodeRegistry::liveRoomServers(int limit) const
{
    // This node's own entries always come first, whatever its row holds. Entries of other live
    // nodes follow, in name order, skipping any already present. For example, with a limit of 3,
    // own [a], node x [b, a] and node y [c, d] give [a, b, c].
    QStringList out = m_roomServers;
    for (const Node &n : nodes())
        if (n.live() && n.name != m_name)
            for (const QString &entry : n.roomServers)
                if (!out.contains(entry))
                    out.append(entry);
    return out.mid(0, limit);
}
