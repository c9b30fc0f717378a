#pragma once
// The platform nodes that share one store (PostgreSQL, several machines): each node started with a name
// (--node-name) keeps a row of its own in the store's table `nodes`: the room servers it tells clients,
// the rooms it serves with their head counts, and an expiry it renews every few seconds. A node whose row
// expired (killed, cut off) is no longer live. The rows are timed on the store's clock.
#include "PlatformConfig.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class NodeRegistry : public QObject
{
    Q_OBJECT
public:
    struct Node
    {
        QString name;
        QStringList roomServers; // "address,network kind" entries of the login reply
        QString login;           // where its login service listens
        QString rooms;           // "room:users" pairs, blank-separated
        qint64 users = 0;
        qint64 secondsLeft = 0;  // until its row expires (negative: expired that long ago)
        bool live() const { return secondsLeft > 0; }
    };

    NodeRegistry(const StoreSettings &store, const QString &name, const QStringList &roomServers, const QString &login,
                 QObject *parent = nullptr);
    ~NodeRegistry() override; // a node that stops takes its row away

    // Seconds a row stays live after its renewal, and how often it is renewed.
    void setTiming(int leaseSeconds, int renewMs);
    // What the node serves, read at every renewal: "room:users" pairs and the users in all.
    void setLoad(std::function<QString()> rooms, std::function<qint64()> users);

    // Takes the name (refused while another live node holds it) and starts renewing.
    bool start(QString *error);

    QList<Node> nodes() const;
    // The room servers of the live nodes, this node's first, each entry once, at most `limit`.
    QStringList liveRoomServers(int limit) const;
    const QString &name() const { return m_name; }

    // Renews the row now (the timer does it every renewMs).
    bool renew();

private:
    QString m_connection;
    StoreSettings m_store;
    QString m_name;
    QString m_instance;
    QStringList m_roomServers;
    QString m_login;
    int m_leaseSeconds = 15;
    QTimer m_timer;
    std::function<QString()> m_rooms;
    std::function<qint64()> m_users;
    bool m_registered = false;
};
