#pragma once
// The TCP server of every platform service: each accepted connection first completes a TLS handshake, and
// only then does the service see it (as a QSslSocket whose reads and writes are the plain bytes inside).
// A handshake must finish within a time limit, and only so many may run at once, overall and from one
// address. When plain connections are allowed (for old clients) the first bytes of a connection tell a
// TLS ClientHello from anything else; otherwise every connection must speak TLS.
#include "ConnectionShare.h"
#include "TcpListen.h"

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QTcpServer>

#include <memory>
#include <optional>

class QSslContext;
class QSslSocket;
class QTcpSocket;
class SecureServer;

// Listens like ListenForService, after checking that the server will not take plain connections unasked.
bool ListenForService(SecureServer &server, const char *service, const QHostAddress &address, quint16 port,
                      QString *error);

// What a connection still has to send: for TLS, QSslSocket::bytesToWrite() counts only what waits to be
// encrypted, and the encrypted bytes wait in a buffer of their own.
qint64 PendingOutput(const QTcpSocket *socket);

struct TransportSecurity
{
    QSslConfiguration tls;     // the services' certificate and key; null = no TLS (only with allowPlain)
    bool allowPlain = false;   // connections that do not start a TLS handshake are served in clear
    int handshakeSeconds = 10; // a connection must finish its handshake within this
    int firstRequestSeconds = 10; // and then send its first complete request within this
    int maxHandshakes = 256;   // handshakes in progress overall
    int maxHandshakesPerAddress = 32;
    // The connections share one TLS context, whose session tickets a client offers on its next connection
    // for a short handshake. Its ticket key is random and its own; this long after it was made, the next
    // connection makes a new context (a new key), and tickets of the old one get a full handshake. 0: each
    // connection has a context of its own, and no ticket it is given is ever accepted.
    int ticketKeySeconds = 3600;
};

class SecureServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit SecureServer(QObject *parent = nullptr);

    // The service's name in what the server logs of the connections it refuses or closes.
    void setServiceName(const QString &name);
    // A service calls this for every complete request of a connection: the time for the first one is over.
    static void requestArrived(QTcpSocket *socket);
    // Connections refused or closed for the bounds of the transport, since the start.
    int refusedCount() const { return m_refusals.total(); }

    void setSecurity(const TransportSecurity &security);
    const TransportSecurity &security() const { return m_security; }
    // False when the settings would have the server take plain connections without being allowed to.
    bool usable(QString *error) const;
    int handshakesInProgress() const { return m_handshakes; }

    // Whether this Qt lets connections share a TLS context (otherwise each has its own, and none resumes).
    static bool sharesTlsContexts();

    // True when these first bytes of a connection start a TLS record (a handshake); false when they do
    // not; nothing while too few have come to tell. The services' own frames never start this way: their
    // lengths are far below what these bytes would say.
    static std::optional<bool> looksLikeTls(const QByteArray &first);

signals:
    // A connection that failed its handshake, took too long or came with too many at once, or sent no complete
    // request in time after it.
    void handshakeFailed(const QString &why);

protected:
    void incomingConnection(qintptr descriptor) override final;
    RefusalLog &refusals() { return m_refusals; }
    // A connection ready for the service (after its handshake). By default it waits for
    // nextPendingConnection() and newConnection() is emitted.
    virtual void connectionReady(QTcpSocket *socket);

private:
    void sniff(qintptr descriptor, const QHostAddress &peer);
    void startTls(qintptr descriptor, const QHostAddress &peer);
    void startPlain(qintptr descriptor, const QHostAddress &peer);
    void begin(const QHostAddress &peer);
    void end(const QHostAddress &peer);
    void ready(QTcpSocket *socket, const QHostAddress &peer);
    void shareContext(QSslSocket *socket);
    void keepContext(QSslSocket *socket);

    TransportSecurity m_security;
    int m_handshakes = 0;
    AddressCounts m_perAddress;
    RefusalLog m_refusals{QStringLiteral("service")};
    std::shared_ptr<QSslContext> m_context; // shared by the connections since m_contextAge started
    QElapsedTimer m_contextAge;
};
