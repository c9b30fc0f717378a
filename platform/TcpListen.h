#pragma once
// Starts a service's TCP server on its configured address and port; on failure the error names the service.
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

inline bool ListenForService(QTcpServer &server, const char *service, const QHostAddress &address, quint16 port,
                             QString *error)
{
    if (server.listen(address, port))
        return true;
    if (error)
        *error = QStringLiteral("%1: cannot listen on %2:%3: %4")
                     .arg(QLatin1String(service), address.toString(), QString::number(port), server.errorString());
    return false;
}

#include <QHash>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

// Open connections per peer address, for the services' per-address caps.
class AddressCounts
{
public:
    int count(const QHostAddress &a) const { return m_counts.value(key(a)); }
    void add(const QHostAddress &a) { ++m_counts[key(a)]; }
    void remove(const QHostAddress &a)
    {
        const QString k = key(a);
        auto it = m_counts.find(k);
        if (it != m_counts.end() && --it.value() <= 0)
            m_counts.erase(it);
    }

    // An IPv4 peer of a dual-stack socket counts as that IPv4 address.
    static QString key(const QHostAddress &a)
    {
        bool v4 = false;
        const quint32 ip = a.toIPv4Address(&v4);
        return v4 ? QHostAddress(ip).toString() : a.toString();
    }

private:
    QHash<QString, int> m_counts;
};

// When accepting fails (no file descriptors left, say), QTcpServer stops accepting; this tries again after a
// pause that doubles up to two seconds, and starts again from a short pause once a connection is accepted.
inline void ResumeAcceptingAfterErrors(QTcpServer &server)
{
    auto *delay = new int(50);
    auto *timer = new QTimer(&server);
    timer->setSingleShot(true);
    QObject::connect(timer, &QObject::destroyed, [delay] { delete delay; });
    QObject::connect(timer, &QTimer::timeout, &server, [&server] { server.resumeAccepting(); });
    QObject::connect(&server, &QTcpServer::acceptError, timer, [&server, timer, delay] {
        server.pauseAccepting();
        timer->start(*delay);
        *delay = std::min(*delay * 2, 2000);
    });
    QObject::connect(&server, &QTcpServer::newConnection, timer, [delay] { *delay = 50; });
}

// Closes a connected socket so that what was written still goes out, within a bound: the socket leaves its
// owner, goes once the peer has let it go, and is cut if that takes more than five seconds.
inline void CloseAfterWrites(QTcpSocket *s)
{
    s->setParent(nullptr);
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    QTimer::singleShot(5000, s, [s] {
        s->abort();
        s->deleteLater();
    });
    s->disconnectFromHost();
}
