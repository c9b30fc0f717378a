// The WebSocket client the platform speaks to its media server with, over a Unix socket: frames as a server
// sends them (whole, cut anywhere, broken), the client's own frames, and the handshake against a scripted
// server.
#include "LocalWebSocket.h"

#include "TestSupport.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

using Kind = WebSocketFrameReader::Kind;

// A server frame (never masked) with the given first byte and payload.
QByteArray frame(quint8 first, const QByteArray &payload)
{
    QByteArray f(1, char(first));
    const quint64 n = quint64(payload.size());
    // Lengths under 126 fit in the second byte. 126 announces a 16-bit big-endian length and 127 a
    // 64-bit one. For example, 300 gives 126, 0x01, 0x2C, and 70000 gives 127 followed by 00 00 00
    // 00 00 01 11 70.
    if (n < 126) {
        f.append(char(n));
    } else if (n <= 0xFFFF) {
        f.append(char(126));
        f.append(char(n >> 8));
        f.append(char(n));
    } else {
        f.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            f.append(char(n >> shift));
    }
    return f + payload;
}

// Drains every complete message the reader holds. It stops at the first Error because a failed
// reader keeps answering Error, as the refusal test checks, so looping on to an empty result would
// never end.
std::vector<WebSocketFrameReader::Message> readAll(WebSocketFrameReader &r)
{
    std::vector<WebSocketFrameReader::Message> out;
    while (auto m = r.next()) {
        out.push_back(*m);
        if (m->kind == Kind::Error)
            break;
    }
    return out;
}

TEST(LocalWebSocket, FramesAreReadWholeOrCutAnywhere)
{
    const QByteArray big(70000, 'j');
    const QByteArray mid(300, 'm');
    // One frame for each length form, plus a ping placed between two fragments. The ping is
    // therefore expected before the text it interrupts: the reassembled {"a":1} can only come out
    // once its last fragment is in.
    const QByteArray stream = frame(0x81, "{\"janus\":\"ack\"}")      // text
                              + frame(0x01, "{\"a\":")                // first fragment
                              + frame(0x89, "p")                      // a ping between fragments
                              + frame(0x80, "1}")                     // last fragment
                              + frame(0x81, mid)                      // 16-bit length
                              + frame(0x82, big)                      // 64-bit length, binary
                              + frame(0x88, QByteArray("\x03\xe8", 2)); // close
    const std::vector<std::pair<Kind, QByteArray>> expected = {
        {Kind::Text, "{\"janus\":\"ack\"}"}, {Kind::Ping, "p"}, {Kind::Text, "{\"a\":1}"},
        {Kind::Text, mid}, {Kind::Binary, big}, {Kind::Close, QByteArray("\x03\xe8", 2)}};

    // Chunk sizes cover the whole stream at once, one byte at a time, and sizes that cut inside
    // first bytes, extended lengths, and payloads at varying offsets, so every resumption point in
    // the reader is reached.
    for (int chunk : {int(stream.size()), 1, 2, 3, 7, 125, 4096}) {
        WebSocketFrameReader r;
        std::vector<WebSocketFrameReader::Message> got;
        // Draining after every append checks that nothing comes out before its last byte has
        // arrived, and that nothing is lost when a frame spans appends.
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            r.append(stream.mid(at, chunk));
            for (auto &m : readAll(r))
                got.push_back(m);
        }
        ASSERT_EQ(got.size(), expected.size()) << "chunk " << chunk;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, expected[i].first) << "chunk " << chunk << " message " << i;
            EXPECT_EQ(got[i].payload, expected[i].second) << "chunk " << chunk << " message " << i;
        }
    }
}

TEST(LocalWebSocket, FramesNoServerMaySendAreRefused)
{
    // Setting the top bit of the second byte marks the frame as masked. Only client frames may
    // carry a mask.
    QByteArray masked = frame(0x81, "x");
    masked[1] = char(masked[1] | 0x80);
    // A binary frame announcing a 64-bit length whose most significant bit is set, which the
    // protocol forbids.
    QByteArray hugeLength(1, char(0x82));
    hugeLength.append(char(127));
    hugeLength.append(QByteArray("\x80\0\0\0\0\0\0\0", 8));
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"masked", masked},
        {"extension bits", frame(0xC1, "x")},
        {"fragmented ping", frame(0x09, "x")},
        {"ping over 125 bytes", frame(0x89, QByteArray(126, 'p'))},
        {"continuation with nothing to continue", frame(0x80, "x")},
        {"new message inside a fragmented one", frame(0x01, "a") + frame(0x81, "b")},
        {"unknown opcode", frame(0x83, "x")},
        {"length with the top bit", hugeLength},
        {"message over the limit", frame(0x81, QByteArray(65, 'x'))},
        {"fragments over the limit", frame(0x01, QByteArray(40, 'x')) + frame(0x80, QByteArray(40, 'x'))},
    };
    for (const auto &c : cases) {
        // The constructor argument 64 is chosen so that a 65-byte message and two 40-byte
        // fragments (80 together) both go past it.
        WebSocketFrameReader r(64);
        // A valid frame follows each broken one. The last message still being Error shows the
        // reader did not skip the bad bytes and carry on.
        r.append(c.bytes + frame(0x81, "after"));
        const auto got = readAll(r);
        ASSERT_FALSE(got.empty()) << c.what;
        EXPECT_EQ(got.back().kind, Kind::Error) << c.what;
        // Once failed, it stays failed: nothing after the broken frame is taken for a message.
        r.append(frame(0x81, "more"));
        const auto again = r.next();
        ASSERT_TRUE(again.has_value()) << c.what;
        EXPECT_EQ(again->kind, Kind::Error) << c.what;
    }
}

TEST(LocalWebSocket, ClientFramesAreMaskedWithTheRightLength)
{
    const quint32 mask = 0xA1B2C3D4;
    // Sizes sit on both sides of each length form: 125/126 switch from 7 bits to 16, and
    // 65535/65536 switch from 16 to 64.
    for (int n : {0, 1, 125, 126, 65535, 65536, 70001}) {
        // Filling with i * 7 makes the bytes differ from each other, so a key byte applied at the
        // wrong offset changes the result.
        QByteArray payload(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            payload[i] = char(i * 7);
        const QByteArray f = encodeWebSocketClientFrame(0x1, payload, mask);
        // Even an empty payload needs two header bytes plus the four-byte mask key.
        ASSERT_GE(f.size(), 6);
        // 0x81 is FIN set with the text opcode 0x1 that was passed in.
        EXPECT_EQ(quint8(f[0]), 0x81) << n;
        EXPECT_TRUE(quint8(f[1]) & 0x80) << n;
        qsizetype header = 2;
        // The length is decoded the way a server would. The 7-bit field either holds it directly
        // or announces 2 or 8 following big-endian bytes, and that choice moves where the mask key
        // starts.
        quint64 length = quint8(f[1]) & 0x7F;
        if (length == 126) {
            length = (quint64(quint8(f[2])) << 8) | quint8(f[3]);
            header = 4;
        } else if (length == 127) {
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = (length << 8) | quint8(f[i]);
            header = 10;
        }
        EXPECT_EQ(length, quint64(n));
        // For example, 125 needs a 2-byte header, both 126 and 65535 need 4, and 65536 needs 10.
        EXPECT_EQ(n < 126 ? 2 : n <= 0xFFFF ? 4 : 10, header) << n;
        const QByteArray key = f.mid(header, 4);
        // The key goes out in the byte order of 0xA1B2C3D4, most significant byte first.
        EXPECT_EQ(key, QByteArray("\xA1\xB2\xC3\xD4", 4));
        QByteArray unmasked = f.mid(header + 4);
        ASSERT_EQ(unmasked.size(), n);
        for (int i = 0; i < n; ++i)
            unmasked[i] = char(unmasked[i] ^ key[i & 3]);
        EXPECT_EQ(unmasked, payload) << n;
    }
    // The example of the protocol's definition.
    EXPECT_EQ(webSocketAcceptFor("dGhlIHNhbXBsZSBub25jZQ=="), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
}

// A server on a Unix socket that answers the handshake as told, then sends what the test gives it.
struct ScriptedServer
{
    // The directory holds the socket file. It is declared before the server, so the server is
    // destroyed first and the file is never left behind.
    QTemporaryDir dir;
    QLocalServer server;
    // Null until a client connects, so answer() and direct writes are only valid after something
    // has been received. Only the latest connection is kept.
    QLocalSocket *peer = nullptr;
    // Every byte any client has sent, in order, including the handshake request and all later
    // frames.
    QByteArray received;

    ScriptedServer()
    {
        server.listen(dir.filePath(QStringLiteral("s.sock")));
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QLocalSocket::readyRead, [this] { received += peer->readAll(); });
        });
    }
    QString path() const { return server.fullServerName(); }
    QByteArray key() const
    {
        // "Sec-WebSocket-Key: " is 19 characters long, hence the 19 below. The method returns an
        // empty array if the request has not carried the header yet.
        const qsizetype at = received.indexOf("Sec-WebSocket-Key: ");
        return at < 0 ? QByteArray() : received.mid(at + 19, received.indexOf("\r\n", at) - at - 19);
    }
    // The whole 101 answer and any frames in after go out in one write, so the client may receive
    // the end of the handshake and the first frames in the same read.
    void answer(const QByteArray &accept, const QByteArray &protocol, const QByteArray &after = {})
    {
        peer->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
                    + accept + "\r\nSec-WebSocket-Protocol: " + protocol + "\r\n\r\n" + after);
    }
};

TEST(LocalWebSocket, HandshakeThenMessagesAndPongsOverAUnixSocket)
{
    ScriptedServer s;
    LocalWebSocket ws;
    QStringList texts;
    int disconnects = 0;
    QObject::connect(&ws, &LocalWebSocket::textMessageReceived, [&](const QString &t) { texts << t; });
    QObject::connect(&ws, &LocalWebSocket::disconnected, [&] { ++disconnects; });
    ws.open(s.path(), "janus-protocol");
    // The blank line ending the request headers shows that the full handshake request has arrived.
    ASSERT_TRUE(waitUntil([&] { return s.received.contains("\r\n\r\n"); }));
    EXPECT_TRUE(s.received.startsWith("GET / HTTP/1.1\r\n"));
    EXPECT_TRUE(s.received.contains("Sec-WebSocket-Protocol: janus-protocol\r\n"));
    // The first frames come in the same write as the handshake's answer.
    s.answer(webSocketAcceptFor(s.key()), "janus-protocol", frame(0x81, "一") + frame(0x89, "hi"));
    ASSERT_TRUE(waitUntil([&] { return texts.size() == 1; }));
    EXPECT_EQ(texts.first(), QStringLiteral("一"));
    EXPECT_EQ(ws.state(), LocalWebSocket::State::Connected);
    // The ping is answered with a masked pong carrying the same bytes.
    ASSERT_TRUE(waitUntil([&] { return s.received.contains(char(0x8A)); }));
    // The pong is laid out as 0x8A, then the mask bit with length 2, then four key bytes at
    // +2..+5, then the two masked payload bytes at +6. The loop unmasks them with the key bytes.
    const qsizetype pong = s.received.indexOf(char(0x8A));
    QByteArray body = s.received.mid(pong + 6, 2);
    for (int i = 0; i < 2; ++i)
        body[i] = char(body[i] ^ s.received[pong + 2 + i]);
    EXPECT_EQ(body, QByteArray("hi"));
    const qsizetype before = s.received.size();
    ws.sendTextMessage(QStringLiteral("{\"janus\":\"create\"}"));
    // The 18-character JSON plus a 2-byte header and a 4-byte mask key makes 24 bytes, which is
    // the growth of received.
    ASSERT_TRUE(waitUntil([&] { return s.received.size() == before + 6 + 18; }));
    EXPECT_EQ(quint8(s.received[before]), 0x81);
    // A frame cut short, then the server goes away: one disconnection, no message from the half frame.
    s.peer->write(frame(0x81, "cut short").left(5));
    s.peer->flush();
    s.peer->disconnectFromServer();
    ASSERT_TRUE(waitUntil([&] { return disconnects == 1; }));
    EXPECT_EQ(texts.size(), 1);
    EXPECT_EQ(ws.state(), LocalWebSocket::State::Unconnected);
}

TEST(LocalWebSocket, AWrongHandshakeOrNoServerEndsInDisconnected)
{
    const struct
    {
        const char *what;
        bool rightKey;
        QByteArray protocol;
    } cases[] = {{"an accept for another key", false, "janus-protocol"}, {"another subprotocol", true, "other"}};
    for (const auto &c : cases) {
        ScriptedServer s;
        LocalWebSocket ws;
        int connects = 0, disconnects = 0;
        QObject::connect(&ws, &LocalWebSocket::connected, [&] { ++connects; });
        QObject::connect(&ws, &LocalWebSocket::disconnected, [&] { ++disconnects; });
        ws.open(s.path(), "janus-protocol");
        ASSERT_TRUE(waitUntil([&] { return s.received.contains("\r\n\r\n"); })) << c.what;
        // An accept computed for the key "other" cannot match the key the client sent.
        s.answer(c.rightKey ? webSocketAcceptFor(s.key()) : webSocketAcceptFor("other"), c.protocol);
        // A failed handshake is reported only as a disconnection. connected never fires and
        // lastError explains why.
        ASSERT_TRUE(waitUntil([&] { return disconnects == 1; })) << c.what;
        EXPECT_EQ(connects, 0) << c.what;
        EXPECT_FALSE(ws.lastError().isEmpty()) << c.what;
    }
    // Nothing listening (the media server not started yet): a disconnection, so that the caller retries.
    QTemporaryDir dir;
    LocalWebSocket ws;
    int disconnects = 0;
    QObject::connect(&ws, &LocalWebSocket::disconnected, [&] { ++disconnects; });
    // The path lies in a fresh empty directory, so nothing can be listening on it.
    ws.open(dir.filePath(QStringLiteral("none.sock")), "janus-protocol");
    ASSERT_TRUE(waitUntil([&] { return disconnects == 1; }));
    EXPECT_EQ(ws.state(), LocalWebSocket::State::Unconnected);
}

} // namespace
