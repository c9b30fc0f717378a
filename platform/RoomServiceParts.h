#pragma once
// The room service's rooms and connections, shared by the files that implement the service.
#include "AccountStore.h"
#include "MicBoard.h"
#include "RoomProtocol.h"
#include "RoomService.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <limits>

namespace roomservice {
constexpr qint64 Never = std::numeric_limits<qint64>::min() / 2;
inline QString userLabel(const QString &name, quint32 account) { return QStringLiteral("%1(%2)").arg(name, QString::number(account)); }
} // namespace roomservice

using roomservice::Never;
using roomproto::FrameDecoder;

// ---- Room and connection ---------------------------------------------------------------------------------

struct RoomService::Room
{
    RoomRecord record;
    QSet<quint32> managers;
    QSet<quint32> tempManagers;      // for as long as the service runs
    QHash<quint32, qint64> chatBans; // account -> end (service clock, ms)
    QList<Connection *> members;     // in order of entry
    QHash<qint32, Connection *> byAccount;
    MicBoard mics;
};

class RoomService::Connection : public QObject
{
public:
    Connection(RoomService *service, QTcpSocket *socket, quint32 serial)
        : QObject(service), m_service(service), socket(socket), serial(serial), peer(socket->peerAddress())
    {
        socket->setParent(this);
        address = qToBigEndian(socket->peerAddress().toIPv4Address());
        idle.setSingleShot(true);
        idle.setInterval(service->m_config.roomEnterSeconds * 1000);
        connect(&idle, &QTimer::timeout, this, [this] { m_service->closeConnection(this, "idle"); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { m_service->readFrames(this); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { m_service->closeConnection(this, nullptr); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this] { m_service->closeConnection(this, nullptr); });
        idle.start();
        opened = QDeadlineTimer::current().deadline();
    }

    // Queues a frame. A client that does not read is dropped (later: never in the middle of a broadcast).
    void send(const QByteArray &frame)
    {
        if (closing || overflowed)
            return;
        socket->write(frame);
        if (PendingOutput(socket) > qint64(m_service->m_config.roomMaxPendingKiB) * 1024) {
            overflowed = true;
            QMetaObject::invokeMethod(
                this, [this] { m_service->closeConnection(this, "does not read what it is sent"); },
                Qt::QueuedConnection);
        }
    }

    bool inRoom() const { return room != nullptr; }
    qint32 number() const { return qint32(account.number); }

    RoomService *m_service;
    QTcpSocket *socket;
    quint32 serial;
    QHostAddress peer;
    quint32 address = 0; // IPv4, network byte order
    FrameDecoder decoder;
    QTimer idle;
    qint64 opened = 0;   // ms, monotonic
    bool closing = false;
    bool overflowed = false;
    bool checking = false; // a password check of this connection is under way: its frames wait
    bool reading = false;  // in readFrames

    Room *room = nullptr;
    AccountRecord account;
    qint16 level = 0;
    bool invisible = false;
    bool camera = false;
    qint64 enteredAt = 0;
    qint64 lastChat = Never;
    qint64 lastAutoReply = Never;
    qint64 lastShake = Never;
    qint64 lastMicChange = Never;
    QHash<qint32, qint64> lastMicRequest; // holder -> when this user last asked for his private microphone
    QString mediaKey;      // issued at entry: what the user's audio/video engines show the media signalling
    quint16 mediaStream = 0; // the number of his stream while he holds a microphone
};

