#pragma once
// The platform nodes' event channel on a PostgreSQL store: LISTEN/NOTIFY on a database connection of its
// own that lives as long as the node. publish() sends an event to every other node; events of other
// nodes come out of arrived(). The node's own notifications, which PostgreSQL also delivers to it, are
// dropped (its rooms were served when the event happened). A payload that is not a valid event is logged
// and dropped.
//
// The connection is checked every few seconds; a lost one is opened again and listens again. Events sent
// by other nodes while it was down are lost (what they announce is in the store: a balance, a nickname),
// as are events published while it is down.
#include "NodeEvents.h"
#include "PlatformConfig.h"

#include <QObject>
#include <QSet>
#include <QSqlDriver>
#include <QTimer>

class NodeEventBus : public QObject
{
    Q_OBJECT
public:
    // `node` tags what this node sends (its --node-name, or an id of this process's own).
    NodeEventBus(const StoreSettings &store, const QString &node, QObject *parent = nullptr);
    ~NodeEventBus() override;

    // Opens the connection and listens; false with `error` set when the store cannot be reached.
    bool start(QString *error);
    // How often the connection is checked (and, while lost, opened again).
    void setCheckInterval(int ms) { m_check.setInterval(ms); }

    // Sends an event to the other nodes. Balance events are gathered and sent together once the event
    // loop is back (a group gift moves many accounts at once).
    void publish(nodeevent::Event e);

    const QString &node() const { return m_node; }
    bool connected() const { return m_connected; }
    // For diagnostics and tests: events delivered, and payloads dropped as invalid.
    int deliveredCount() const { return m_delivered; }
    int droppedCount() const { return m_dropped; }

    static QString channel() { return QStringLiteral("quilvane_events"); }

signals:
    void arrived(const nodeevent::Event &e);
    void reconnected();

private:
    bool connectNow(QString *error);
    void check();
    void send(const QByteArray &payload);
    void flushBalances();
    void received(const QString &name, QSqlDriver::NotificationSource source, const QVariant &payload);

    StoreSettings m_store;
    QString m_node;
    QString m_connection;
    int m_generation = 0;
    bool m_connected = false;
    QTimer m_check;
    QList<quint32> m_balances; // waiting for flushBalances(), each account once
    QSet<quint32> m_balanceSet;
    int m_delivered = 0;
    int m_dropped = 0;
};
