#pragma once
// The platform's media signalling: where an audio/video engine asks, with the user's media key, to publish
// or to receive one stream, and the one place that talks to the media server for it.
//
// Every stream (one microphone holder's sound and picture) is a room of its own on the Janus server, made by
// the platform under its admin key, with the stream's number as the room's id. Clients never reach Janus's
// API (it listens on loopback behind a secret); they reach this service, which asks the room service's
// policy whether the key's user may publish or receive that stream, and only then creates the Janus handle,
// joins it to the stream's room and passes the session descriptions through. Media then flows between the
// client and Janus directly (ICE, DTLS-SRTP), bound to the descriptions exchanged here. When the policy
// changes (the holder leaves the microphone, a viewer is cut off, a user leaves the room) recheck() ends
// every handle it no longer allows: Janus hangs up those connections.
//
// Wire: one TCP connection per stream; frames of a u32 little-endian length and a UTF-8 JSON object.
//   client: {"op":"publish","key":K,"stream":N,"sdp":offer}    service: {"op":"answer","sdp":answer}
//   client: {"op":"watch","key":K,"stream":N}                  service: {"op":"offer","sdp":offer}
//   client: {"op":"answer","sdp":answer}                       service: {"op":"started"}
//   service at any time: {"op":"error","code":C,"text":T} or {"op":"ended","text":T}, then it closes.
// Codes: 400 a malformed request, 403 not allowed, 404 the stream is not on the air, 408 the offer was not
// answered (or the media connection did not come up) in time, 429 too many streams for the key or the
// address, 503 no media server or no room left on it.
//
// Every publish or watch request holds a Janus handle, and every handle a UDP port of the media server, so
// requests are bounded: a key receives each stream once (a newer request for the same stream replaces the
// older) and a few streams in all, an address holds a bounded number of requests, and all requests
// together never pass the handles the port range carries, with a share kept for microphone holders. A
// viewer must answer the offer in time, and his media connection must come up in time after it.
#include "LengthFrames.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include "SecureServer.h"

#include <QTcpServer>
#include <QTimer>

#include <functional>

class JanusClient;
class QTcpSocket;

class MediaBroker : public QObject
{
    Q_OBJECT
public:
    // Who a media key belongs to; account 0 for a key nobody holds.
    struct User
    {
        qint32 account = 0;
        qint32 room = 0;
        QString key;         // the key it was found by (names the room connection that was given it)
        bool operator==(const User &) const = default;
    };
    struct Policy
    {
        std::function<User(const QString &key)> user;
        std::function<bool(const User &, quint16 stream)> mayPublish;
        std::function<bool(const User &, quint16 stream)> mayWatch;
    };

    // Bounds of the requests (see above).
    struct Limits
    {
        int watchesPerKey = 8;     // streams one key receives at once
        int perAddress = 32;       // publish and watch requests of one address at once
        int capacity = 1000;       // publish and watch requests at once (one Janus handle and UDP port each)
        int holderReserve = 100;   // of the capacity, kept for microphone holders
        int answerSeconds = 10;    // a viewer must answer the offer within this
        int connectSeconds = 20;   // a media connection must be up this long after its descriptions met
    };

    static constexpr int MaxFrame = 64 * 1024;
    static constexpr int MaxPeers = 4096;

    MediaBroker(const QHostAddress &address, quint16 port, Policy policy, QObject *parent = nullptr);
    ~MediaBroker() override;

    // The media server to use; nullptr (or one that is not ready) answers every request with 503.
    void setJanus(JanusClient *janus, const QString &adminKey);

    void setLimits(const Limits &limits) { m_limits = limits; }
    const Limits &limits() const { return m_limits; }

    // The TLS settings to listen with (before listen()).
    void setSecurity(const TransportSecurity &security) { m_server.setSecurity(security); }
    bool listen(QString *error);
    quint16 port() const { return m_server.serverPort(); }

    // Ends every stream connection that the policy no longer allows. Cheap; call after any change of who
    // holds or watches a microphone or who is in a room.
    void recheck();
    // Coalesces several changes into one recheck on the next turn of the event loop.
    void scheduleRecheck();

    // For tests and the log: connections open, and Janus handles in use.
    int peerCount() const { return int(m_peers.size()); }
    // Publish and watch requests that hold a handle or wait for their stream.
    int requestCount() const;
    int publishingStreams() const;
    // Requests refused for the bounds above, since the start.
    int refusedCount() const { return m_refusedTotal; }

private:
    struct Peer;
    struct Stream
    {
        bool roomMade = false;
        bool making = false;
        quint64 feed = 0;        // the publisher's id in the Janus room, once publishing
        bool live = false;       // its WebRTC connection is up: subscribers can be joined
        Peer *publisher = nullptr;
        QList<quint64> waiting;  // watchers waiting for the publisher (peer ids)
    };

    void onConnection();
    void onData(Peer *p);
    void onRequest(Peer *p, const QJsonObject &request);
    void publish(Peer *p, const QString &sdp);
    void watch(Peer *p);
    void subscribe(Peer *p);
    void start(Peer *p, const QString &sdp);
    // Attaches a Janus handle for a peer (by id); `attached` runs only when the peer is still there.
    void attachPeer(quint64 id, std::function<void(Peer *)> attached);
    void ensureRoom(quint16 stream, std::function<void(bool ok, const QString &error)> done);
    void endStream(quint16 stream);
    // The media server went: every client connection ends with 503.
    void endAllStreams(const QString &why);
    void sendTo(Peer *p, const QJsonObject &message);
    void endPeer(Peer *p, const QString &op, int code, const QString &text);
    void dropPeer(Peer *p);
    bool allowed(const Peer *p) const;
    Peer *peerOfHandle(quint64 handle) const;
    Peer *peer(quint64 id) const { return m_peers.value(id); }
    void withControl(std::function<void(quint64 handle)> then);
    // Why a new request may not have a handle now (empty: it may), and the code to refuse it with.
    QString overLimit(Peer *p, int *code);
    // Ends the peer with `code` and `text` unless it has moved on before `seconds` pass.
    void arm(Peer *p, int seconds, int code, const QString &text);
    void destroyRoom(quint16 stream);
    void noteRefusal(const Peer *p, const QString &why);

    QHostAddress m_address;
    quint16 m_requestedPort;
    Policy m_policy;
    SecureServer m_server;
    JanusClient *m_janus = nullptr;
    QString m_adminKey;
    QString m_roomSecret;
    quint64 m_control = 0; // the handle that makes and destroys rooms
    QList<std::function<void(quint64)>> m_controlWaiting;
    QHash<quint64, Peer *> m_peers; // by id; callbacks hold ids, never pointers
    quint64 m_nextPeer = 1;
    QHash<quint16, Stream> m_streams;
    QTimer m_recheck;
    Limits m_limits;
    // Refusals are logged one at a time after a quiet minute, otherwise counted and summed up each minute.
    int m_refusedTotal = 0;
    int m_refusedUnlogged = 0;
    QTimer m_refusalLog;
};
