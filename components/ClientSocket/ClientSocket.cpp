// The hall socket component: QSslSocket in the creating thread, length-prefixed frames, events to the sink.
#include "ClientSocketApi.h"

#include "LoginPackets.h"
#include "PlatformTls.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTextStream>
#include <QTimer>

extern "C" Q_DECL_EXPORT IClientSocket *CreateClientSocket();

namespace {

// Each report is tied to m_generation. Connect, Close, Release and every terminal event increase
// it, so queued reports and stale socket handlers from an earlier attempt are dropped.
// m_eventDepth counts sink calls in progress, so that Release does not delete the object under
// them.
class TClientSocket final : public QObject, public IClientSocket
{
public:
    TClientSocket()
    {
        m_connectTimer.setSingleShot(true);
        QObject::connect(&m_connectTimer, &QTimer::timeout, this, [this] { connectTimedOut(); });
    }

    ~TClientSocket() override { dropSocket(false); }

    void SetSink(IClientSocketSink *sink) override { m_sink = sink; }

    // Any current socket is dropped first. Only a non-null IPv4 address with a non-zero port is
    // accepted. The return value is always 0, and every result, success or failure, reaches the
    // sink later through OnConnect.
    int32_t Connect(const char *address, uint16_t port) override
    {
        dropSocket(false);
        const quint64 generation = ++m_generation;
        QHostAddress host;
        const bool valid = address && host.setAddress(QString::fromLatin1(address))
                           && host.protocol() == QAbstractSocket::IPv4Protocol && port != 0;
        if (!valid) {
            // Reported later, as every outcome of Connect is.
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    if (generation == m_generation)
                        emitConnect(ConnectBadAddress);
                },
                Qt::QueuedConnection);
            return 0;
        }

        QSslConfiguration tls;
        QString why;
        // The trust lookup is given the address of this module's exported CreateClientSocket
        // function.
        if (!platformtls::ClientConfiguration(platformtls::TrustFileBeside(reinterpret_cast<const void *>(&CreateClientSocket)),
                                              &tls, &why)) {
            QTextStream(stderr) << "ClientSocket: " << why << Qt::endl;
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    if (generation == m_generation)
                        emitConnect(ConnectNoTrust);
                },
                Qt::QueuedConnection);
            return 0;
        }
        auto *s = new QSslSocket(this);
        m_socket = s;
        m_decoder.reset();
        m_refused.clear();
        platformtls::PrepareConnection(s, tls, host.toString(), port);
        QObject::connect(s, &QSslSocket::encrypted, this, [this, s] { socketConnected(s); });
        // The refusal text is kept only for the current socket. socketError uses it to report
        // ConnectUntrusted.
        QObject::connect(s, &QSslSocket::sslErrors, this, [this, s](const QList<QSslError> &errors) {
            if (s == m_socket)
                m_refused = platformtls::RefusalText(errors);
        });
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { socketReadyRead(s); });
        QObject::connect(s, &QTcpSocket::errorOccurred, this,
                         [this, s](QAbstractSocket::SocketError e) { socketError(s, e); });
        QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] { socketDisconnected(s); });
        // The timeout covers the TCP connect and the TLS handshake together. It is stopped only
        // once encryption is done.
        m_connectTimer.start(m_timeoutMs);
        s->connectToHostEncrypted(host.toString(), port);
        return 0;
    }

    // The call fails (-1) when not yet encrypted, on null data, on a length outside
    // 1..MaxFrameSize, or on a short write. On success it returns the payload length, not the
    // frame size.
    int32_t Send(const char *data, int32_t length) override
    {
        if (!m_socket || !m_connected || !data || length <= 0 || length > loginpkt::MaxFrameSize)
            return -1;
        const QByteArray frame = loginpkt::EncodeFrame(data, length);
        if (m_socket->write(frame) != frame.size())
            return -1;
        return length;
    }

    // The generation is increased first, so a pending queued report from Connect is not delivered
    // after the close.
    void Close(int32_t) override
    {
        ++m_generation;
        dropSocket(true);
    }

    // Zero or negative values restore DefaultConnectTimeoutMs.
    void SetConnectTimeout(int32_t milliseconds) override
    {
        m_timeoutMs = milliseconds > 0 ? milliseconds : DefaultConnectTimeoutMs;
    }

    // The sink is cleared first, so the dropSocket that follows and any late event report nothing.
    void Release() override
    {
        m_sink = nullptr;
        ++m_generation;
        dropSocket(false);
        // Inside an event the caller's stack still runs through this object.
        if (m_eventDepth > 0)
            deleteLater();
        else
            delete this;
    }

private:
    // Detaches the current socket. graceful: let written data go out first (bounded), else abort.
    void dropSocket(bool graceful)
    {
        // The handlers are disconnected before the abort, so the abort cannot re-enter socketError
        // or socketDisconnected.
        m_connectTimer.stop();
        m_connected = false;
        m_decoder.reset();
        QTcpSocket *s = m_socket;
        m_socket = nullptr;
        if (!s)
            return;
        QObject::disconnect(s, nullptr, this, nullptr);
        // A graceful close lingers only when data is still waiting to be written. The socket is
        // deleted on disconnect or after 5000 ms, whichever comes first. The timer is parented to
        // the socket and goes with it.
        if (graceful && s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() > 0) {
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QTimer::singleShot(5000, s, [s] {
                s->abort();
                s->deleteLater();
            });
            s->disconnectFromHost();
        } else {
            s->abort();
            s->deleteLater();
        }
    }

    // This does nothing once the connection succeeded or the socket is already gone.
    void connectTimedOut()
    {
        if (!m_socket || m_connected)
            return;
        ++m_generation;
        dropSocket(false);
        emitConnect(ConnectTimedOut);
    }

    // The report waits for `encrypted`, not for the TCP connect, so Connected means the TLS
    // handshake has passed.
    void socketConnected(QTcpSocket *s)
    {
        if (s != m_socket)
            return;
        m_connectTimer.stop();
        m_connected = true;
        emitConnect(Connected);
    }

    void socketError(QTcpSocket *s, QAbstractSocket::SocketError error)
    {
        if (s != m_socket)
            return;
        const bool wasConnected = m_connected;
        ++m_generation;
        // Deliver what already arrived before reporting the end.
        if (wasConnected && s->bytesAvailable() > 0) {
            socketReadyRead(s);
            if (s != m_socket)
                return;
        }
        // A failure counts as untrusted only before the connection is up, and only when a
        // certificate refusal was recorded or the handshake failed. Otherwise it is ConnectFailed.
        const bool untrusted = !wasConnected && (!m_refused.isEmpty() || error == QAbstractSocket::SslHandshakeFailedError);
        if (untrusted)
            QTextStream(stderr) << "ClientSocket: " << (m_refused.isEmpty() ? s->errorString() : m_refused) << Qt::endl;
        dropSocket(false);
        if (!wasConnected)
            emitConnect(untrusted ? ConnectUntrusted : ConnectFailed);
        else
            emitClose(error == QAbstractSocket::RemoteHostClosedError ? ClosedByPeer : ClosedByError);
    }

    void socketDisconnected(QTcpSocket *s)
    {
        if (s != m_socket)
            return;
        const bool wasConnected = m_connected;
        // Data still unread is delivered before the close is reported. If the sink dropped or
        // replaced the socket meanwhile, nothing more is reported.
        if (wasConnected && s->bytesAvailable() > 0) {
            socketReadyRead(s);
            if (s != m_socket)
                return;
        }
        ++m_generation;
        dropSocket(false);
        if (wasConnected)
            emitClose(ClosedByPeer);
        else
            emitConnect(ConnectFailed);
    }

    // Reading goes in chunks of up to 16 KiB, and each chunk is decoded into as many frames as are
    // complete. A malformed frame ends the connection with ClosedMalformed.
    void socketReadyRead(QTcpSocket *s)
    {
        // The sink may release this object inside OnData. The QPointer lets the loop notice that
        // before touching members again.
        QPointer<TClientSocket> self(this);
        while (s == m_socket && m_connected && s->bytesAvailable() > 0) {
            const QByteArray chunk = ReadAvailable(*s, 16 * 1024);
            if (chunk.isEmpty())
                break;
            m_decoder.feed(chunk);
            QByteArray packet;
            for (;;) {
                const auto r = m_decoder.next(packet);
                if (r == loginpkt::FrameDecoder::NeedMore)
                    break;
                if (r == loginpkt::FrameDecoder::Malformed) {
                    ++m_generation;
                    dropSocket(false);
                    emitClose(ClosedMalformed);
                    return;
                }
                const quint64 generation = m_generation;
                emitData(packet);
                // The sink may have closed, reconnected or released us.
                if (!self || generation != m_generation || s != m_socket)
                    return;
            }
        }
    }

    void emitConnect(int32_t status)
    {
        if (!m_sink)
            return;
        // The depth counter makes Release defer deletion while a sink call is running.
        ++m_eventDepth;
        m_sink->OnConnect(status, 0, this);
        --m_eventDepth;
    }

    void emitData(const QByteArray &packet)
    {
        if (!m_sink)
            return;
        ++m_eventDepth;
        m_sink->OnData(packet.constData(), int32_t(packet.size()), this);
        --m_eventDepth;
    }

    void emitClose(int32_t reason)
    {
        if (!m_sink)
            return;
        ++m_eventDepth;
        m_sink->OnClose(reason, this);
        --m_eventDepth;
    }

    IClientSocketSink *m_sink = nullptr;
    QTcpSocket *m_socket = nullptr;
    QString m_refused; // why the server's certificate was refused
    QTimer m_connectTimer;
    loginpkt::FrameDecoder m_decoder;
    int m_timeoutMs = DefaultConnectTimeoutMs;
    // Queued reports and socket handlers compare this counter with the value they captured. A
    // mismatch means their attempt is over.
    quint64 m_generation = 0;
    bool m_connected = false;
    int m_eventDepth = 0;
};

} // namespace

extern "C" Q_DECL_EXPORT IClientSocket *CreateClientSocket()
{
    return new TClientSocket();
}
