/*
 * Speaks the client side of a WebSocket over a QLocalSocket. Once the local connection exists, the
 * client writes the HTTP upgrade request with the random key open() chose. readHandshake collects
 * the answer and checks its status line, accept value and subprotocol before moving to Connected,
 * handing any bytes after the blank line to the frame reader. readFrames then pulls whole messages
 * from WebSocketFrameReader, passes text on, and answers pings and closes. Every failure path goes
 * through drop(), which emits disconnected() once per connection.
 */
#include "LocalWebSocket.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

// The low four bits of a frame's first byte; an opcode with bit 0x8 set is a control frame.
enum Opcode : quint8 { Continuation = 0x0, TextFrame = 0x1, BinaryFrame = 0x2, CloseFrame = 0x8, PingFrame = 0x9, PongFrame = 0xA };

// A server's handshake answer is a few hundred bytes; more than this is not a WebSocket server.
constexpr int MaxHandshake = 8 * 1024;

} // namespace

// Clearing both buffers and keeping the reason makes the failure permanent: next() checks m_error
// first and returns the same Error on every later call.
std::optional<WebSocketFrameReader::Message> WebSocketFrameReader::fail(const char *why)
{
    m_error = why;
    m_buffer.clear();
    m_partial.clear();
    return Message{Kind::Error, m_error};
}

std::optional<WebSocketFrameReader::Message> WebSocketFrameReader::next()
{
    if (!m_error.isEmpty())
        return Message{Kind::Error, m_error};
    // Loops so that all fragments of a data message already buffered are consumed in one call: a
    // non-final data or continuation frame continues instead of returning.
    for (;;) {
        if (m_buffer.size() < 2)
            return std::nullopt;
        const auto *b = reinterpret_cast<const uchar *>(m_buffer.constData());
        const bool fin = b[0] & 0x80;
        const quint8 opcode = b[0] & 0x0F;
        if (b[0] & 0x70)
            return fail("a frame sets extension bits no extension was agreed for");
        if (b[1] & 0x80)
            return fail("the server masked a frame");
        // Length byte 126 announces a 16-bit length and 127 a 64-bit one. For example 0x7E 0x01
        // 0x2C gives 300 with a 4-byte header, and nothing is consumed until the whole extended
        // length has arrived.
        quint64 length = b[1] & 0x7F;
        qsizetype header = 2;
        if (length == 126) {
            if (m_buffer.size() < 4)
                return std::nullopt;
            length = (quint64(b[2]) << 8) | b[3];
            header = 4;
        } else if (length == 127) {
            if (m_buffer.size() < 10)
                return std::nullopt;
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = (length << 8) | b[i];
            if (length >> 63)
                return fail("a frame's length has its top bit set");
            header = 10;
        }
        const bool control = opcode & 0x8;
        if (control && (!fin || length > 125))
            return fail("a control frame is fragmented or longer than 125 bytes");
        // The limit is checked against the announced length before the payload is awaited, so a
        // frame claiming gigabytes fails at once instead of being buffered. Fragments already
        // joined count toward it.
        if (!control && quint64(m_partial.size()) + length > quint64(m_maxMessage))
            return fail("a message is larger than the limit");
        // The buffer stays untouched until header and payload are both complete.
        if (quint64(m_buffer.size() - header) < length)
            return std::nullopt;
        const QByteArray payload = m_buffer.mid(header, qsizetype(length));
        m_buffer.remove(0, header + qsizetype(length));

        // Control frames may come between fragments of a data message; they are returned at once
        // and m_partial is kept.
        switch (opcode) {
        case PingFrame:
            return Message{Kind::Ping, payload};
        case PongFrame:
            return Message{Kind::Pong, payload};
        case CloseFrame:
            return Message{Kind::Close, payload};
        case TextFrame:
        case BinaryFrame:
            if (m_inFragments)
                return fail("a new message began inside a fragmented one");
            if (fin)
                return Message{opcode == TextFrame ? Kind::Text : Kind::Binary, payload};
            m_inFragments = true;
            m_partialKind = opcode == TextFrame ? Kind::Text : Kind::Binary;
            m_partial = payload;
            continue;
        case Continuation:
            if (!m_inFragments)
                return fail("a continuation frame with no message to continue");
            m_partial.append(payload);
            if (!fin)
                continue;
            m_inFragments = false;
            // exchange hands out the joined payload and leaves m_partial empty for the next
            // fragmented message.
            return Message{m_partialKind, std::exchange(m_partial, {})};
        // Opcodes 0x3 to 0x7 and 0xB to 0xF are reserved and fail the stream.
        default:
            return fail("a frame of an unknown kind");
        }
    }
}

QByteArray encodeWebSocketClientFrame(quint8 opcode, const QByteArray &payload, quint32 mask)
{
    QByteArray f;
    // The header takes at most 14 bytes: FIN and opcode, mask bit and length, eight bytes of
    // extended length, four of mask.
    f.reserve(payload.size() + 14);
    f.append(char(0x80 | (opcode & 0x0F)));
    const quint64 n = quint64(payload.size());
    // The shortest length form is used: a 300-byte payload gives 0xFE (mask bit plus 126), then
    // 0x01 0x2C.
    if (n < 126) {
        f.append(char(0x80 | n));
    } else if (n <= 0xFFFF) {
        f.append(char(0x80 | 126));
        f.append(char(n >> 8));
        f.append(char(n & 0xFF));
    } else {
        f.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            f.append(char((n >> shift) & 0xFF));
    }
    // The mask goes out big-endian, and payload byte i is XORed in place with mask byte i mod 4.
    const char m[4] = {char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
    f.append(m, 4);
    const qsizetype start = f.size();
    f.append(payload);
    char *p = f.data() + start;
    for (qsizetype i = 0; i < payload.size(); ++i)
        p[i] = char(p[i] ^ m[i & 3]);
    return f;
}

QByteArray webSocketAcceptFor(const QByteArray &key)
{
    // The key with the protocol's fixed GUID appended, SHA-1 hashed and Base64 encoded;
    // readHandshake compares the server's accept header with it.
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}

LocalWebSocket::LocalWebSocket(QObject *parent) : QObject(parent)
{
    connect(&m_socket, &QLocalSocket::connected, this, [this] {
        QByteArray request = "GET / HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " + m_key + "\r\n";
        if (!m_protocol.isEmpty())
            request += "Sec-WebSocket-Protocol: " + m_protocol + "\r\n";
        request += "\r\n";
        m_socket.write(request);
    });
    connect(&m_socket, &QLocalSocket::readyRead, this, &LocalWebSocket::onReadyRead);
    // One failure can raise both this and errorOccurred; drop() lets only the first through.
    connect(&m_socket, &QLocalSocket::disconnected, this, [this] { drop(QStringLiteral("the server closed the connection")); });
    connect(&m_socket, &QLocalSocket::errorOccurred, this, [this] { drop(m_socket.errorString()); });
}

LocalWebSocket::~LocalWebSocket()
{
    // No signals to a half-destroyed owner.
    m_socket.disconnect(this);
    m_socket.abort();
}

void LocalWebSocket::open(const QString &path, const QByteArray &protocol)
{
    // A call while connecting or connected is ignored, so the connection must be dropped first.
    if (m_state != State::Unconnected)
        return;
    QByteArray nonce(16, Qt::Uninitialized);
    // Four random 32-bit words fill the 16-byte nonce whose Base64 form is the handshake key.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), 4);
    m_key = nonce.toBase64();
    m_protocol = protocol;
    m_handshake.clear();
    // A fresh reader discards bytes and any failed state left from the previous connection.
    m_reader = WebSocketFrameReader();
    m_state = State::Connecting;
    m_socket.connectToServer(path);
}

void LocalWebSocket::sendTextMessage(const QString &text)
{
    // Text sent before the handshake completes or after a drop is discarded without notice.
    if (m_state != State::Connected)
        return;
    m_socket.write(encodeWebSocketClientFrame(TextFrame, text.toUtf8(), QRandomGenerator::global()->generate()));
}

void LocalWebSocket::abort()
{
    drop(QStringLiteral("closed by the platform"));
}

void LocalWebSocket::drop(const QString &why)
{
    // State is set before abort(), so any signal abort() raises re-enters here and stops at this
    // check; disconnected() is emitted once.
    if (m_state == State::Unconnected)
        return;
    m_state = State::Unconnected;
    m_lastError = why;
    m_socket.abort();
    emit disconnected();
}

void LocalWebSocket::onReadyRead()
{
    // No else here: when the handshake completes in this call, the frames that came with it are
    // read at once instead of waiting for more bytes.
    if (m_state == State::Connecting)
        readHandshake();
    if (m_state == State::Connected)
        readFrames();
}

void LocalWebSocket::readHandshake()
{
    m_handshake.append(m_socket.readAll());
    const qsizetype end = m_handshake.indexOf("\r\n\r\n");
    if (end < 0) {
        // Until the blank line arrives, input is kept up to 8 KiB.
        if (m_handshake.size() > MaxHandshake)
            drop(QStringLiteral("the server's handshake is too long"));
        return;
    }
    // Header lines end in CR LF; splitting on LF leaves a CR that trimmed() removes from each name
    // and value.
    const QList<QByteArray> lines = m_handshake.left(end).split('\n');
    const QByteArray rest = m_handshake.mid(end + 4);
    m_handshake.clear();
    if (lines.isEmpty() || !lines.first().startsWith("HTTP/1.1 101")) {
        drop(QStringLiteral("the server refused the WebSocket handshake: %1")
                 .arg(QString::fromLatin1(lines.value(0).trimmed().left(200))));
        return;
    }
    QByteArray accept;
    QByteArray protocol;
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "sec-websocket-accept")
            accept = value;
        else if (name == "sec-websocket-protocol")
            protocol = value;
    }
    if (accept != webSocketAcceptFor(m_key)) {
        drop(QStringLiteral("the server's handshake answers another key"));
        return;
    }
    // A subprotocol is demanded only when open() asked for one.
    if (!m_protocol.isEmpty() && protocol != m_protocol) {
        drop(QStringLiteral("the server did not take the subprotocol %1").arg(QString::fromLatin1(m_protocol)));
        return;
    }
    m_state = State::Connected;
    // Bytes after the blank line are already frames; they go to the reader before connected() so
    // none are lost.
    m_reader.append(rest);
    emit connected();
}

void LocalWebSocket::readFrames()
{
    m_reader.append(m_socket.readAll());
    // The state is checked each round because a slot of textMessageReceived may abort the
    // connection.
    while (m_state == State::Connected) {
        const auto message = m_reader.next();
        if (!message)
            return;
        switch (message->kind) {
        case WebSocketFrameReader::Kind::Text:
            emit textMessageReceived(QString::fromUtf8(message->payload));
            break;
        case WebSocketFrameReader::Kind::Binary:
        case WebSocketFrameReader::Kind::Pong:
            break;
        case WebSocketFrameReader::Kind::Ping:
            // A ping is answered by a pong with the same payload; each frame gets a new random
            // mask.
            m_socket.write(encodeWebSocketClientFrame(PongFrame, message->payload, QRandomGenerator::global()->generate()));
            break;
        case WebSocketFrameReader::Kind::Close:
            // The close reply echoes only the first two payload bytes, the status code, and is
            // flushed before the socket is aborted.
            m_socket.write(encodeWebSocketClientFrame(CloseFrame, message->payload.left(2), QRandomGenerator::global()->generate()));
            m_socket.flush();
            drop(QStringLiteral("the server closed the WebSocket"));
            return;
        case WebSocketFrameReader::Kind::Error:
            drop(QStringLiteral("the server sent a broken frame: %1").arg(QString::fromLatin1(message->payload)));
            return;
        }
    }
}
