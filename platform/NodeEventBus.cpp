/*
 * Carries events between platform nodes over a store connection of its own. start() opens that
 * connection and subscribes to the shared channel, and a timer then runs check() to probe it and
 * to open a new one when a query fails. publish() encodes events and hands them to send(); the
 * driver's notification signal feeds received(), which filters and decodes them before emitting
 * arrived(). Balance events are not sent at once: their accounts are gathered in m_balances and
 * m_balanceSet and sent together by a zero-delay single shot. m_connected gates sending, so while
 * it is false send() drops every payload.
 */
#include "NodeEventBus.h"

#include "Sqlite.h"
#include "StoreDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

NodeEventBus::NodeEventBus(const StoreSettings &store, const QString &node, QObject *parent)
    : QObject(parent), m_store(store), m_node(node)
{
    // The timer runs only once start() has connected; a failed start() leaves it stopped.
    m_check.setInterval(2000);
    connect(&m_check, &QTimer::timeout, this, &NodeEventBus::check);
}

NodeEventBus::~NodeEventBus()
{
    m_check.stop();
    // Accounts still gathered for a balance event go out before the connection is dropped; if the
    // connection is down, send() discards them.
    flushBalances();
    if (!m_connection.isEmpty())
        sqlite::Drop(m_connection);
}

bool NodeEventBus::start(QString *error)
{
    if (!connectNow(error))
        return false;
    m_check.start();
    return true;
}

// A connection of a new name each time: the driver of a lost one keeps its listening state.
bool NodeEventBus::connectNow(QString *error)
{
    // The old connection is always dropped first, and the rising generation makes each new name
    // differ from the last.
    if (!m_connection.isEmpty())
        sqlite::Drop(m_connection);
    // Cleared before the attempt, so a failed attempt leaves send() silent and lets the next
    // check() try again.
    m_connected = false;
    m_connection = sqlite::NewConnectionName(QStringLiteral("node-events-%1").arg(++m_generation));
    QSqlDatabase db = storedb::open(m_connection, m_store, error);
    if (!db.isOpen())
        return false;
    QSqlQuery name(db);
    // Operators (and the tests) find the connection among the server's by this name.
    name.exec(QStringLiteral("SET application_name = 'quilvane-platform events %1'").arg(m_node));
    // Connected before subscribing, so no notification arriving right after the subscription is
    // missed.
    connect(db.driver(), &QSqlDriver::notification, this, &NodeEventBus::received);
    if (!db.driver()->subscribeToNotification(channel())) {
        if (error)
            *error = QStringLiteral("cannot listen for the other nodes' events on the store, %1: %2")
                         .arg(m_store.describe(), db.driver()->lastError().text().simplified());
        return false;
    }
    m_connected = true;
    return true;
}

void NodeEventBus::check()
{
    // While a reconnect is failing, the probe is skipped and a new connection is attempted on
    // every tick.
    if (m_connected) {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (q.exec(QStringLiteral("SELECT 1")))
            return;
        qWarning("quilvane-platform: node %s: lost the connection that carries the other nodes' events (%s); "
                 "connecting again",
                 qPrintable(m_node), qPrintable(q.lastError().text().simplified()));
    }
    QString error;
    if (connectNow(&error)) {
        qWarning("quilvane-platform: node %s: listening for the other nodes' events again", qPrintable(m_node));
        // Emitted only when a reconnect succeeds; a failed attempt stays quiet and is retried on
        // the next tick.
        emit reconnected();
    }
}

void NodeEventBus::publish(nodeevent::Event e)
{
    e.node = m_node;
    if (e.kind == nodeevent::Kind::Balance) {
        // Only the publish that finds the list empty schedules the flush; later ones in the same
        // pass of the event loop join that batch. For example, publishing accounts 7 and 9 and
        // then 9 and 12 sends one event with 7, 9 and 12. An event with no accounts schedules
        // nothing.
        const bool first = m_balances.isEmpty();
        for (quint32 a : std::as_const(e.accounts))
            if (!m_balanceSet.contains(a)) {
                m_balanceSet.insert(a);
                m_balances.append(a);
            }
        if (first && !m_balances.isEmpty())
            QTimer::singleShot(0, this, &NodeEventBus::flushBalances);
        return;
    }
    const QByteArray payload = nodeevent::encode(e);
    // encode() returns empty when the JSON would exceed MaxPayload.
    if (payload.isEmpty()) {
        qWarning("quilvane-platform: node %s: an event too long for a notification was not sent to the other nodes",
                 qPrintable(m_node));
        return;
    }
    send(payload);
}

void NodeEventBus::flushBalances()
{
    nodeevent::Event e;
    e.kind = nodeevent::Kind::Balance;
    e.node = m_node;
    // Splits the batch into events of at most MaxAccounts accounts. For example, 1200 accounts
    // give i = 0, 500 and 1000, so three events of 500, 500 and 200.
    for (qsizetype i = 0; i < m_balances.size(); i += nodeevent::MaxAccounts) {
        e.accounts = m_balances.mid(i, nodeevent::MaxAccounts);
        send(nodeevent::encode(e));
    }
    m_balances.clear();
    m_balanceSet.clear();
}

void NodeEventBus::send(const QByteArray &payload)
{
    // Payloads are dropped without a warning while disconnected, and an empty payload is never
    // sent.
    if (!m_connected || payload.isEmpty())
        return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT pg_notify(?, ?)"));
    q.addBindValue(channel());
    q.addBindValue(QString::fromUtf8(payload));
    if (!q.exec())
        qWarning("quilvane-platform: node %s: an event did not reach the other nodes: %s", qPrintable(m_node),
                 qPrintable(q.lastError().text().simplified()));
}

void NodeEventBus::received(const QString &name, QSqlDriver::NotificationSource source, const QVariant &payload)
{
    // Other channels and this connection's own notifications are ignored before any decoding.
    if (name != channel() || source == QSqlDriver::SelfSource)
        return;
    QString why;
    const std::optional<nodeevent::Event> e = nodeevent::decode(payload.toString().toUtf8(), &why);
    if (!e) {
        ++m_dropped;
        qWarning("quilvane-platform: node %s: dropped an event of another node: %s", qPrintable(m_node), qPrintable(why));
        return;
    }
    if (e->node == m_node)
        return; // sent by this node through another connection
    ++m_delivered;
    emit arrived(*e);
}
