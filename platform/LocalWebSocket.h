#pragma once
// A WebSocket client over a Unix stream socket. The platform talks to Janus's API this way: the socket lies in
// the platform's owner-only folder, so no other user of the machine can reach the API, not even to ask what
// Janus answers without the secret (its version, its settings). Qt's own WebSocket client speaks only TCP.
//
// The frame reader is separate so that it can be fed any bytes in tests: it never trusts a length, bounds the
// size of a message, and refuses what a server must not send (masked frames, extension bits, fragmented or
// oversized control frames, a continuation with nothing to continue).
#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QString>

#include <optional>

class WebSocketFrameReader
{
public:
    enum class Kind { Text, Binary, Ping, Pong, Close, Error };
    struct Message
    {
        Kind kind;
        QByteArray payload;  // the whole message (fragments joined); for Error, what was wrong
    };

    explicit WebSocketFrameReader(qint64 maxMessage = 16 * 1024 * 1024) : m_maxMessage(maxMessage) {}

    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    // The next complete message, or nothing while more bytes are needed. After an Error the reader stays
    // failed and gives that error again.
    std::optional<Message> next();

private:
    std::optional<Message> fail(const char *why);

    qint64 m_maxMessage;
    QByteArray m_buffer;
    QByteArray m_partial;       // fragments of a data message so far
    Kind m_partialKind = Kind::Text;
    bool m_inFragments = false;
    QByteArray m_error;
};

// One client frame (always masked, as a client must), final, with the given opcode.
QByteArray encodeWebSocketClientFrame(quint8 opcode, const QByteArray &payload, quint32 mask);
// The Sec-WebSocket-Accept value a server must answer for a key.
QByteArray webSocketAcceptFor(const QByteArray &key);

class LocalWebSocket : public QObject
{
    Q_OBJECT
public:
    enum class State { Unconnected, Connecting, Connected };

    explicit LocalWebSocket(QObject *parent = nullptr);
    ~LocalWebSocket() override;

    // Connects to the socket at `path` and asks for the subprotocol. connected() follows the server's
    // handshake; a failure at any point ends in disconnected().
    void open(const QString &path, const QByteArray &protocol);
    void sendTextMessage(const QString &text);
    // Drops the connection at once; disconnected() follows if it was not already unconnected.
    void abort();
    State state() const { return m_state; }
    // Why the last connection ended, for the log.
    const QString &lastError() const { return m_lastError; }

signals:
    void connected();
    void textMessageReceived(const QString &text);
    void disconnected();

private:
    void onReadyRead();
    void readHandshake();
    void readFrames();
    void drop(const QString &why);

    QLocalSocket m_socket;
    State m_state = State::Unconnected;
    QByteArray m_key;
    QByteArray m_protocol;
    QByteArray m_handshake;
    WebSocketFrameReader m_reader;
    QString m_lastError;
};
