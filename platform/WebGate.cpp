#include "WebGate.h"

#include <QMetaObject>
#include <QSslSocket>
#include <QTcpSocket>

#include <limits>

namespace {

constexpr qint64 TooLarge = std::numeric_limits<qint64>::max();

const char *reasonPhrase(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Service Unavailable";
    }
}

QByteArray refusal(int status)
{
    const QByteArray body = QByteArray::number(status) + ' ' + reasonPhrase(status) + '\n';
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Closes a socket after what it has to send is out, or after a short grace when the peer does not take it.
void closeSoon(QTcpSocket *socket)
{
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater, Qt::UniqueConnection);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
}

} // namespace

WebGate::WebGate(const WebLimits &limits, QObject *parent) : SecureServer(parent), m_limits(limits)
{
    setServiceName(QStringLiteral("web service"));
    connect(this, &WebGate::refused, this, [this](int status, const QString &why) {
        refusals().note(status > 0 ? QStringLiteral("%1 (%2)").arg(why, QString::number(status)) : why);
    });
    m_clock.start();
    m_sweep.setInterval(250);
    connect(&m_sweep, &QTimer::timeout, this, &WebGate::sweep);
    m_sweep.start();
    ResumeAcceptingAfterErrors(*this);
}

WebGate::~WebGate()
{
    // The sockets are children and go with the server; nothing may be counted while they do.
    for (const Connection &c : std::as_const(m_connections))
        if (c.socket)
            c.socket->disconnect(this);
}

bool WebGate::asksToClose(const QByteArray &headerBlock)
{
    const QList<QByteArray> lines = headerBlock.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.left(colon).trimmed().toLower() != "connection")
            continue;
        for (const QByteArray &token : line.mid(colon + 1).split(','))
            if (token.trimmed().toLower() == "close")
                return true;
    }
    return false;
}

qint64 WebGate::announcedBodySize(const QByteArray &headerBlock)
{
    qint64 length = -1;
    bool chunked = false;
    const QList<QByteArray> lines = headerBlock.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // the request line comes first
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding") {
            chunked = chunked || value.toLower().contains("chunked");
        } else if (name == "content-length") {
            if (value.isEmpty())
                return -2;
            qint64 v = 0;
            for (char ch : value) {
                if (ch < '0' || ch > '9')
                    return -2;
                v = v > (TooLarge - 9) / 10 ? TooLarge : v * 10 + (ch - '0');
            }
            if (length >= 0 && length != v)
                return -2;
            length = v;
        }
    }
    if (chunked)
        return length >= 0 ? -2 : -1; // both at once is how requests are smuggled past a proxy
    return length;
}

void WebGate::connectionReady(QTcpSocket *socket)
{
    const QHostAddress peer = socket->peerAddress();
    // Full: the newcomer takes the place of the longest idle connection of the heaviest address.
    const auto admission = AdmitConnection(m_connections, m_perAddress, peer,
                                           {m_limits.maxConnections, m_limits.maxConnectionsPerAddress},
                                           [](const Connection &c) {
                                               const bool idle = c.socket && !c.refused && c.partialSince < 0;
                                               return ConnectionSlot{c.peer, idle ? std::optional<qint64>(c.lastActivity)
                                                                                  : std::nullopt};
                                           });
    if (admission.verdict == Admission::AddressFull) {
        refuseAtOnce(socket, 503);
        emit refused(503, QStringLiteral("too many web connections from %1").arg(peer.toString()));
        return;
    }
    auto victim = admission.evicted ? m_connections.find(admission.evicted->socket.data()) : m_connections.end();
    if (admission.verdict == Admission::ServiceFull || (admission.evicted && victim == m_connections.end())) {
        refuseAtOnce(socket, 503);
        emit refused(503, QStringLiteral("too many web connections (refused one of %1)").arg(peer.toString()));
        return;
    }
    if (admission.evicted) {
        refuse(*victim, 0, QStringLiteral("closed an idle connection of %1 for one of %2")
                               .arg(victim->peer.toString(), peer.toString()));
        // It still counts until it is gone; the newcomer does not wait for that.
    }
    // What a socket may hold unread stays a little above the largest request we take.
    socket->setReadBufferSize(m_limits.maxHeaderBytes + m_limits.maxBodyBytes + 4096);

    Connection c;
    c.socket = socket;
    c.peer = peer;
    c.lastActivity = m_clock.elapsed();
    m_connections.insert(socket, c);
    m_perAddress.add(peer);

    // Connected before the HTTP server takes the socket: the gate sees every chunk first.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
    // Reply bytes handed on (for TLS: encrypted and queued for the peer).
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        it->lastActivity = m_clock.elapsed();
        it->replied = true;
        if (it->closeOnReply && !it->refused)
            socket->disconnectFromHost(); // after what is still queued
    });
    // Encrypted bytes leaving show that the peer takes what it is sent, which keeps the connection from
    // counting as idle. They are not a reply: TLS sends messages of its own (TLS 1.3's session tickets, after
    // the first request arrives), and taking those for the reply closed a connection that asked to be closed
    // before its late answer (one after a password check) went out.
    if (auto *tls = qobject_cast<QSslSocket *>(socket))
        connect(tls, &QSslSocket::encryptedBytesWritten, this, [this, socket] {
            auto it = m_connections.find(socket);
            if (it != m_connections.end())
                it->lastActivity = m_clock.elapsed();
        });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        forget(socket);
        socket->deleteLater();
    });
    connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
    addPendingConnection(socket);
}

void WebGate::refuseAtOnce(QTcpSocket *socket, int status)
{
    socket->write(refusal(status));
    closeSoon(socket);
}

void WebGate::setBuffered(Connection &c, qint64 bytes)
{
    m_buffered += bytes - c.buffered;
    c.buffered = bytes;
}

void WebGate::forget(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    m_perAddress.remove(it->peer);
    setBuffered(*it, 0);
    m_connections.erase(it);
}

void WebGate::inspect(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &c = *it;
    if (c.refused) {
        socket->skip(socket->bytesAvailable()); // nothing more is read for a refused request
        return;
    }
    // The HTTP server reads everything it is given, so what is unread now arrived since the last chunk.
    const qint64 arrived = socket->bytesAvailable();
    if (arrived <= 0)
        return;
    const qint64 now = m_clock.elapsed();
    c.lastActivity = now;
    if (c.partialSince < 0) {
        c.partialSince = now;
        c.replied = false;
    }
    c.requestBytes += arrived;
    setBuffered(c, c.requestBytes);

    if (!c.headerDone) {
        const qint64 room = qint64(m_limits.maxHeaderBytes) + 4 - c.head.size();
        if (room > 0)
            c.head += socket->peek(qMin(arrived, room));
        const qsizetype end = c.head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (c.head.size() > m_limits.maxHeaderBytes)
                refuse(c, 431, QStringLiteral("header block over %1 bytes").arg(m_limits.maxHeaderBytes));
            return;
        }
        if (end + 4 > m_limits.maxHeaderBytes) {
            refuse(c, 431, QStringLiteral("header block over %1 bytes").arg(m_limits.maxHeaderBytes));
            return;
        }
        c.headerDone = true;
        c.headerBytes = end + 4;
        c.closeAfter = c.closeAfter || asksToClose(c.head.left(end));
        const qint64 announced = announcedBodySize(c.head.left(end));
        c.head.clear();
        if (announced == -2) {
            refuse(c, 400, QStringLiteral("malformed body length"));
            return;
        }
        if (announced > m_limits.maxBodyBytes) {
            refuse(c, 413, QStringLiteral("announced body of %1 bytes").arg(announced));
            return;
        }
    }
    // Bodies that never announce their size (chunked) are cut while they stream.
    if (c.requestBytes - c.headerBytes > m_limits.maxBodyBytes) {
        refuse(c, 413, QStringLiteral("body over %1 bytes").arg(m_limits.maxBodyBytes));
        return;
    }
    if (m_buffered > m_limits.maxBufferedBytes) {
        refuse(c, 503, QStringLiteral("unread requests over %1 bytes").arg(m_limits.maxBufferedBytes));
        return;
    }
    // After the HTTP server has read this chunk: a request it completed leaves the transaction closed.
    QMetaObject::invokeMethod(this, [this, s = QPointer<QTcpSocket>(socket)] {
        if (s)
            settle(s);
    }, Qt::QueuedConnection);
}

void WebGate::settle(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end() || it->refused || socket->isTransactionStarted())
        return;
    // The request was answered: the next one starts from nothing. One that asked for the connection to
    // close has it closed once its answer is out.
    SecureServer::requestArrived(socket);
    if (it->closeAfter) {
        if (it->replied)
            socket->disconnectFromHost();
        else
            it->closeOnReply = true;
    }
    it->partialSince = -1;
    it->requestBytes = 0;
    it->headerBytes = 0;
    it->headerDone = false;
    it->head.clear();
    setBuffered(*it, 0);
}

void WebGate::refuse(Connection &c, int status, const QString &why)
{
    QTcpSocket *socket = c.socket;
    c.refused = true;
    c.partialSince = -1;
    c.head.clear();
    setBuffered(c, 0);
    if (!socket)
        return;
    if (m_serving)
        socket->disconnect(m_serving); // the HTTP server reads nothing more of it
    if (socket->isTransactionStarted())
        socket->commitTransaction();   // drops what the HTTP server kept of the request
    socket->skip(socket->bytesAvailable());
    socket->setReadBufferSize(4096);
    if (status > 0)
        socket->write(refusal(status));
    emit refused(status, why);
    closeSoon(socket);
}

void WebGate::sweep()
{
    const qint64 now = m_clock.elapsed();
    QList<QTcpSocket *> late;
    QList<QTcpSocket *> idle;
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        const Connection &c = *it;
        if (c.refused || !c.socket)
            continue;
        if (c.partialSince >= 0) {
            const qint64 allowed = (c.headerDone ? m_limits.requestSeconds : m_limits.headerSeconds) * 1000LL;
            if (now - c.partialSince > allowed)
                late.append(it.key());
        } else if (now - c.lastActivity > m_limits.idleSeconds * 1000LL) {
            // Nothing asked, or a reply the peer takes nothing of (written bytes count as activity).
            idle.append(it.key());
        }
    }
    for (QTcpSocket *s : late) {
        auto it = m_connections.find(s);
        if (it != m_connections.end())
            refuse(*it, 408, it->headerDone ? QStringLiteral("request not complete in time")
                                            : QStringLiteral("header block not complete in time"));
    }
    for (QTcpSocket *s : idle) {
        auto it = m_connections.find(s);
        if (it != m_connections.end())
            refuse(*it, 0, QStringLiteral("idle"));
    }
}
