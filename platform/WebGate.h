#pragma once
// The web service's own TCP server (TLS first, see SecureServer.h). It hands every connection it accepts to the HTTP server and keeps each
// one within bounds the HTTP server does not know about: open connections overall and per peer address, the
// size of a request's header block and of its body (refused as soon as the header block announces too much,
// cut while it streams when it never says), the bytes held over all connections, and time limits for a
// header block, for a whole request and for an idle keep-alive connection.
//
// The HTTP server reads a request inside a socket transaction and commits it when the request is complete,
// so the bytes a socket holds unread are exactly the request in progress (plus any pipelined after it).
// The gate connects to a socket's readyRead before the HTTP server does, so it sees those bytes first.
#include "PlatformConfig.h"
#include "SecureServer.h"
#include "TcpListen.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

class WebGate : public SecureServer
{
    Q_OBJECT
public:
    explicit WebGate(const WebLimits &limits, QObject *parent = nullptr);
    ~WebGate() override;

    // The object that serves the connections; its connections to a refused socket are cut, so that it
    // never reads what the gate refused.
    void setServingObject(QObject *server) { m_serving = server; }

    int connectionCount() const { return int(m_connections.size()); }
    qint64 bufferedBytes() const { return m_buffered; }
    const WebLimits &limits() const { return m_limits; }

    // The size a header block announces for its body: -1 when it announces none (no Content-Length, or
    // chunked transfer), -2 when the announcement is malformed (several differing or non-numeric values).
    static qint64 announcedBodySize(const QByteArray &headerBlock);
    // Whether a header block asks for the connection to close after the answer ("Connection: close").
    static bool asksToClose(const QByteArray &headerBlock);

signals:
    // A connection refused or ended by a limit: the HTTP status sent (0 when closed without a reply).
    void refused(int status, const QString &why);

protected:
    void connectionReady(QTcpSocket *socket) override;

private:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        QHostAddress peer;
        qint64 lastActivity = 0;  // ms on m_clock
        qint64 partialSince = -1; // ms on m_clock when the request in progress began; -1 when none
        qint64 requestBytes = 0;  // bytes of the request in progress received so far
        qint64 headerBytes = 0;   // of them, the header block's (once it is complete)
        qint64 buffered = 0;      // what this connection adds to the bytes held over all connections
        QByteArray head;          // the header block while it is incomplete
        bool headerDone = false;
        bool refused = false;
        bool closeAfter = false;  // the request asked for the connection to close after its answer
        bool replied = false;     // bytes went out since the request began
        bool closeOnReply = false; // answered later (after a password check): close once it goes out
    };

    void inspect(QTcpSocket *socket);
    void settle(QTcpSocket *socket);
    void sweep();
    void refuse(Connection &c, int status, const QString &why);
    void forget(QTcpSocket *socket);
    void setBuffered(Connection &c, qint64 bytes);
    static void refuseAtOnce(QTcpSocket *socket, int status);

    WebLimits m_limits;
    QPointer<QObject> m_serving;
    QHash<QTcpSocket *, Connection> m_connections;
    AddressCounts m_perAddress;
    qint64 m_buffered = 0;
    QElapsedTimer m_clock;
    QTimer m_sweep;
};
