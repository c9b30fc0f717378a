#include "SecureServer.h"

#include "PlatformTls.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <optional>

#include <sys/socket.h>
#include <unistd.h>

namespace {

QHostAddress peerOf(qintptr descriptor)
{
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return {};
    return QHostAddress(reinterpret_cast<const sockaddr *>(&a));
}

// The services answer requests and pass on events in small writes: without this a write made while an
// earlier one waits for its acknowledgement (which the client may delay by up to 40 ms, having nothing to
// send) is held back until then: an answer right after an event, or the handshake's last flight.
void noDelay(QTcpSocket *socket)
{
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

} // namespace

qint64 PendingOutput(const QTcpSocket *socket)
{
    qint64 n = socket->bytesToWrite();
    if (const auto *tls = qobject_cast<const QSslSocket *>(socket))
        n += tls->encryptedBytesToWrite();
    return n;
}

bool ListenForService(SecureServer &server, const char *service, const QHostAddress &address, quint16 port,
                      QString *error)
{
    QString why;
    if (!server.usable(&why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(service), why);
        return false;
    }
    return ListenForService(static_cast<QTcpServer &>(server), service, address, port, error);
}

namespace {
const char FirstRequestTimer[] = "qv-first-request";
}

SecureServer::SecureServer(QObject *parent) : QTcpServer(parent)
{
    connect(this, &SecureServer::handshakeFailed, this, [this](const QString &why) { m_refusals.note(why); });
}

void SecureServer::setSecurity(const TransportSecurity &security)
{
    m_security = security;
    m_context.reset(); // made from the earlier certificate and settings
}

bool SecureServer::sharesTlsContexts()
{
    return platformtls::CanShareTlsContexts();
}

void SecureServer::shareContext(QSslSocket *socket)
{
    if (!m_context)
        return;
    if (m_contextAge.elapsed() >= qint64(m_security.ticketKeySeconds) * 1000) {
        m_context.reset(); // this connection makes the next context, with a new ticket key
        return;
    }
    platformtls::UseTlsContext(socket, m_context);
}

void SecureServer::keepContext(QSslSocket *socket)
{
    // The first connection to complete its handshake after a change lends its context to the next ones: a
    // context is costly to make, and it holds the key of the session tickets.
    if (m_context || m_security.ticketKeySeconds <= 0)
        return;
    m_context = platformtls::TlsContextOf(socket);
    m_contextAge.start();
}

void SecureServer::setServiceName(const QString &name)
{
    m_refusals.setService(name);
}

void SecureServer::requestArrived(QTcpSocket *socket)
{
    if (socket)
        delete socket->findChild<QTimer *>(QLatin1String(FirstRequestTimer), Qt::FindDirectChildrenOnly);
}

void SecureServer::ready(QTcpSocket *socket, const QHostAddress &peer)
{
    // A connection that holds a slot must use it: its first request comes soon after the handshake, or the
    // connection goes.
    auto *timer = new QTimer(socket);
    timer->setObjectName(QLatin1String(FirstRequestTimer));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, socket, peer] {
        emit handshakeFailed(QStringLiteral("closed a connection of %1: no request within %2 s")
                                 .arg(peer.toString(), QString::number(m_security.firstRequestSeconds)));
        socket->abort();
    });
    timer->start(m_security.firstRequestSeconds * 1000);
    connectionReady(socket);
}

bool SecureServer::usable(QString *error) const
{
    if (!m_security.tls.isNull() && !m_security.tls.localCertificate().isNull())
        return true;
    if (m_security.allowPlain)
        return true;
    if (error)
        *error = QStringLiteral("no TLS certificate, and plain connections are not allowed");
    return false;
}

std::optional<bool> SecureServer::looksLikeTls(const QByteArray &first)
{
    // A TLS record: content type 22 (handshake), then version 3.1 to 3.4.
    if (first.isEmpty())
        return std::nullopt;
    if (quint8(first[0]) != 0x16)
        return false;
    if (first.size() < 2)
        return std::nullopt;
    if (quint8(first[1]) != 0x03)
        return false;
    if (first.size() < 3)
        return std::nullopt;
    return quint8(first[2]) >= 1 && quint8(first[2]) <= 4;
}

void SecureServer::begin(const QHostAddress &peer)
{
    ++m_handshakes;
    m_perAddress.add(peer);
}

void SecureServer::end(const QHostAddress &peer)
{
    --m_handshakes;
    m_perAddress.remove(peer);
}

void SecureServer::incomingConnection(qintptr descriptor)
{
    const QHostAddress peer = peerOf(descriptor);
    if (m_handshakes >= m_security.maxHandshakes || m_perAddress.count(peer) >= m_security.maxHandshakesPerAddress) {
        ::close(int(descriptor));
        emit handshakeFailed(QStringLiteral("refused a connection of %1: too many handshakes in progress").arg(peer.toString()));
        return;
    }
    const bool tls = !m_security.tls.isNull() && !m_security.tls.localCertificate().isNull();
    if (!m_security.allowPlain) {
        if (!tls) { // refused by usable() before listening; never served in clear
            ::close(int(descriptor));
            return;
        }
        begin(peer);
        startTls(descriptor, peer);
        return;
    }
    begin(peer);
    if (!tls) {
        end(peer);
        startPlain(descriptor, peer);
        return;
    }
    sniff(descriptor, peer);
}

void SecureServer::sniff(qintptr descriptor, const QHostAddress &peer)
{
    // The first bytes are looked at where they lie (in the kernel), so that either side finds them all.
    auto *notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    auto *deadline = new QTimer(notifier);
    auto *retry = new QTimer(notifier);
    retry->setSingleShot(true);
    retry->setInterval(20);
    deadline->setSingleShot(true);
    auto finish = [this, notifier, deadline, retry, descriptor, peer](int how) { // 0 drop, 1 TLS, 2 plain
        if (!notifier->isEnabled() && !retry->isActive() && !deadline->isActive())
            return; // already settled
        notifier->setEnabled(false);
        deadline->stop();
        retry->stop();
        notifier->deleteLater();
        if (how == 0) {
            end(peer);
            ::close(int(descriptor));
        } else if (how == 1) {
            startTls(descriptor, peer);
        } else {
            end(peer);
            startPlain(descriptor, peer);
        }
    };
    connect(deadline, &QTimer::timeout, this, [this, finish, peer] {
        emit handshakeFailed(QStringLiteral("closed a connection of %1: no first bytes in time").arg(peer.toString()));
        finish(0);
    });
    connect(retry, &QTimer::timeout, notifier, [notifier] { notifier->setEnabled(true); });
    connect(notifier, &QSocketNotifier::activated, this, [notifier, retry, finish, descriptor] {
        char bytes[3];
        const ssize_t n = ::recv(int(descriptor), bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            finish(0);
            return;
        }
        const std::optional<bool> tls = looksLikeTls(QByteArray(bytes, int(n)));
        if (!tls) { // wait a little for the rest rather than spin on what is there
            notifier->setEnabled(false);
            retry->start();
            return;
        }
        finish(*tls ? 1 : 2);
    });
    deadline->start(m_security.handshakeSeconds * 1000);
}

void SecureServer::startPlain(qintptr descriptor, const QHostAddress &)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    noDelay(socket);
    ready(socket, peerOf(descriptor));
}

void SecureServer::startTls(qintptr descriptor, const QHostAddress &peer)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        end(peer);
        return;
    }
    noDelay(socket);
    socket->setSslConfiguration(m_security.tls);
    shareContext(socket);
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    auto settled = std::make_shared<bool>(false);
    auto give_up = [this, socket, peer, settled](const QString &why) {
        if (*settled)
            return;
        *settled = true;
        end(peer);
        socket->disconnect(this);
        emit handshakeFailed(QStringLiteral("closed a connection of %1: %2").arg(peer.toString(), why));
        socket->abort();
        socket->deleteLater();
    };
    connect(timer, &QTimer::timeout, this, [give_up] { give_up(QStringLiteral("handshake not complete in time")); });
    connect(socket, &QSslSocket::errorOccurred, this, [give_up, socket] { give_up(socket->errorString()); });
    connect(socket, &QSslSocket::disconnected, this, [give_up] { give_up(QStringLiteral("closed during the handshake")); });
    connect(socket, &QSslSocket::encrypted, this, [this, socket, timer, peer, settled] {
        if (*settled)
            return;
        *settled = true;
        end(peer);
        timer->stop();
        timer->deleteLater();
        socket->disconnect(this);
        keepContext(socket);
        ready(socket, peer);
    });
    timer->start(m_security.handshakeSeconds * 1000);
    socket->startServerEncryption();
}

void SecureServer::connectionReady(QTcpSocket *socket)
{
    addPendingConnection(socket);
    emit newConnection();
}
