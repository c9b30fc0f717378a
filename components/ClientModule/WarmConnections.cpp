/*
 * Keeps a small pool of TLS room connections opened ahead, keyed by IPv4 address and port. Prepare
 * opens one, or replaces an entry at least FreshMs old, and evicts the oldest entries while
 * MaxOpen are held. Take removes the entry and either hands the socket over without a parent or
 * discards it. drop closes a pooled socket after an error, a close, any received byte or MaxAgeMs.
 * Each socket is a child of the pool until handed over.
 */
#include "WarmConnections.h"

#include "PlatformTls.h"

#include <QSslConfiguration>

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

namespace clientengine {

namespace {
// A QPointer becomes null if the application deletes the pool, and instance() then creates a new
// one.
QPointer<TWarmConnections> g_warm;
}

TWarmConnections &TWarmConnections::instance()
{
    if (!g_warm)
        g_warm = new TWarmConnections(QCoreApplication::instance());
    return *g_warm;
}

void TWarmConnections::Prepare(quint32 address, quint16 port, const QSslConfiguration &tls)
{
    if (address == 0 || port == 0)
        return;
    const quint64 k = key(address, port);
    const auto it = m_open.constFind(k);
    // An entry younger than FreshMs (10000 ms) is kept as it is. An older one is closed and opened
    // again below.
    if (it != m_open.constEnd() && it->age.elapsed() < FreshMs)
        return;
    if (it != m_open.constEnd())
        drop(k, it->socket);
    // The entry with the largest elapsed time is evicted, repeatedly, until fewer than MaxOpen (4)
    // remain.
    while (m_open.size() >= MaxOpen) {
        auto oldest = m_open.constBegin();
        for (auto i = m_open.constBegin(); i != m_open.constEnd(); ++i)
            if (i->age.elapsed() > oldest->age.elapsed())
                oldest = i;
        drop(oldest.key(), oldest->socket);
    }

    const QString host = QHostAddress(address).toString();
    auto *s = new QSslSocket(this);
    platformtls::PrepareConnection(s, tls, host, port);
    Warm w;
    w.socket = s;
    w.age.start();
    w.authorities = tls.caCertificates();
    m_open.insert(k, w);
    // A failed handshake, the service closing it, or anything it sends before an entry: not usable.
    connect(s, &QSslSocket::errorOccurred, this, [this, k, s] { drop(k, s); });
    connect(s, &QSslSocket::disconnected, this, [this, k, s] { drop(k, s); });
    connect(s, &QSslSocket::readyRead, this, [this, k, s] { drop(k, s); });
    // The guard skips a deleted socket. drop itself ignores a socket that no longer occupies the
    // key.
    QTimer::singleShot(MaxAgeMs, this, [this, k, guard = QPointer<QSslSocket>(s)] {
        if (guard)
            drop(k, guard); // does nothing once the socket was handed over
    });
    s->connectToHostEncrypted(host, port);
}

QSslSocket *TWarmConnections::Take(quint32 address, quint16 port, const QSslConfiguration &tls)
{
    const quint64 k = key(address, port);
    const auto it = m_open.find(k);
    if (it == m_open.end())
        return nullptr;
    const Warm w = *it;
    m_open.erase(it);
    QSslSocket *s = w.socket;
    // Reuse needs all of the following: the socket is under MaxAgeMs old, has nothing unread, is
    // connected, connecting or looking up the host, and trusts exactly the same CA list as `tls`.
    const bool usable = w.age.elapsed() < MaxAgeMs && s->bytesAvailable() == 0
        && (s->state() == QAbstractSocket::ConnectedState || s->state() == QAbstractSocket::ConnectingState
            || s->state() == QAbstractSocket::HostLookupState)
        && w.authorities == tls.caCertificates();
    // The pool's handlers go; its age timer finds the key no longer holding this socket and does nothing.
    disconnect(s, nullptr, this, nullptr);
    // Clearing the parent gives ownership to the caller, whether the socket is returned or deleted
    // below.
    s->setParent(nullptr);
    if (!usable) {
        s->abort();
        s->deleteLater();
        return nullptr;
    }
    return s;
}

// The socket pointer is compared, so a late signal from a socket already replaced or taken for the
// same key does nothing.
void TWarmConnections::drop(quint64 k, QSslSocket *s)
{
    const auto it = m_open.constFind(k);
    if (it == m_open.constEnd() || it->socket != s)
        return;
    m_open.remove(k);
    disconnect(s, nullptr, this, nullptr);
    s->abort();
    s->deleteLater(); // may be the sender of the signal running now
}

} // namespace clientengine
