#pragma once
// Which node serves each room, when several platform nodes share one store: a room in use has one row in
// the store's table `room_leases` (room, node, the address and port clients reach that node's room service
// at, expiry on the store's clock). The node whose members are in the room renews the row every few
// seconds; it lets the row go once the room is empty and when it stops. A node that is killed leaves its
// rows to expire, after which the first entry at another node takes the room over.
//
// Taking is one conditional statement (insert, or update a row that expired or is this node's own), so of
// two nodes that race for a room exactly one gets it, on SQLite and PostgreSQL alike.
#include "PlatformConfig.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class RoomLeases : public QObject
{
    Q_OBJECT
public:
    // The node serving a room.
    struct Holder
    {
        QString node;
        QHostAddress address; // where clients reach its room service
        quint16 port = 0;
        qint64 secondsLeft = 0; // until its lease expires (0 or less: expired)
        bool live() const { return secondsLeft > 0; }
    };

    // `address` and `port`: where clients of other nodes are sent to enter this node's rooms.
    RoomLeases(const StoreSettings &store, const QString &node, const QHostAddress &address, quint16 port,
               QObject *parent = nullptr);
    ~RoomLeases() override; // a node that stops lets its rooms go

    // Seconds a lease stays live after its renewal, and how often the leases are renewed.
    void setTiming(int leaseSeconds, int renewMs);
    // Whether a room has members (read at every renewal: an empty room's lease is let go).
    void setOccupied(std::function<bool(qint32 room)> occupied) { m_occupied = std::move(occupied); }

    bool start(QString *error);

    // Whether this node holds the room's lease and knows it to be live (no store access).
    bool holds(qint32 room) const;
    // The node that holds the room's live lease, when that is another node (one read of the store).
    std::optional<Holder> elsewhere(qint32 room);
    // Takes the room's lease for this node unless another node holds a live one. True when this node holds
    // it now; otherwise `other` is the holder (not live: the store could not be asked).
    bool take(qint32 room, Holder *other);
    // The holder of a room's lease as the store has it, live or not (nothing: no row).
    std::optional<Holder> holder(qint32 room);

    // Renews the leases of the occupied rooms, lets the empty ones go and reports those this node lost
    // (the timer does it every renewMs).
    bool renew();
    QList<qint32> heldRooms() const { return m_held.keys(); }

signals:
    // Another node serves the room now (this node's lease ran out before it was renewed): its members here
    // must go and enter again.
    void roomLost(qint32 room);
    // The lease of an empty room was let go.
    void roomReleased(qint32 room);

private:
    qint64 validFor() const { return qint64(m_leaseSeconds) * 1000 - 1500; }

    QString m_connection;
    StoreSettings m_store;
    QString m_node;
    QString m_instance;
    QHostAddress m_address;
    quint16 m_port;
    int m_leaseSeconds = 15;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QHash<qint32, qint64> m_held; // room -> until when (m_clock, ms) this node's lease is surely live
    std::function<bool(qint32)> m_occupied;
    bool m_started = false;
};
