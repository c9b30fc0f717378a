/*
 * Brokers media signalling between TCP clients and the media server. Each connection sends one
 * length-framed JSON request to publish or watch a stream number with a key; the Policy decides
 * who may do what, and limits bound streams per key, per address and overall. A published stream
 * gets a private room, made through one shared control handle; the publisher's own handle then
 * joins it and sends its SDP offer. A watcher waits until the publisher's media connection is up,
 * then gets an offer from a subscriber handle and must answer it. Every asynchronous step looks
 * its Peer up again by id, since a client may go at any moment. endPeer sends a last message and
 * closes. dropPeer frees the Peer and its handle, and a publisher's drop ends its stream along
 * with its watchers.
 */
#include "MediaBroker.h"

#include "JanusClient.h"
#include "ConnectionShare.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtEndian>

// One signalling connection. Its id is the key in m_peers and is what callbacks capture, so a
// freed Peer is reached only through a lookup that then fails.
struct MediaBroker::Peer
{
    enum Role { None, Publisher, Watcher };

    quint64 id = 0;
    QTcpSocket *socket = nullptr;
    QHostAddress address;
    LengthFrameDecoder decoder{2, MediaBroker::MaxFrame};
    User user;
    // 0 means no stream has been asked for yet; a valid request sets 1..65535, and dropPeer
    // touches m_streams only for a non-zero stream.
    quint16 stream = 0;
    Role role = None;
    // 0 means no media-server handle. attachPeer sets it, and it is zeroed when the server has
    // already dropped it, so dropPeer then skips the detach.
    quint64 handle = 0;
    bool offered = false; // a watcher was sent the offer and owes the answer
    bool up = false;      // its media connection is up
    // Set by endPeer. The Peer stays in m_peers until the socket goes, but limits and counts no
    // longer see it and further frames are ignored.
    bool ending = false;
    // One timer serves every phase: the request, the wait for a publisher, the answer and the
    // media connection. arm rewires what it does.
    QTimer deadline;
};

namespace {

constexpr int RequestSeconds = 10;   // a new connection must say what it wants within this time
constexpr int WaitForPublisherSeconds = 15;

QString randomHex(int bytes)
{
    // fillRange writes bytes / 4 words, so with 16 bytes every byte is filled and the result is 32
    // hex characters.
    QByteArray b(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(b.data()), bytes / 4);
    return QString::fromLatin1(b.toHex());
}

} // namespace

MediaBroker::MediaBroker(const QHostAddress &address, quint16 port, Policy policy, QObject *parent)
    : QObject(parent), m_address(address), m_requestedPort(port), m_policy(std::move(policy)), m_roomSecret(randomHex(16))
{
    connect(&m_server, &QTcpServer::newConnection, this, &MediaBroker::onConnection);
    m_server.setServiceName(QStringLiteral("media signalling"));
    // A single-shot timer with interval 0 folds any number of scheduleRecheck calls into one pass
    // on the next turn of the event loop.
    m_recheck.setSingleShot(true);
    m_recheck.setInterval(0);
    connect(&m_recheck, &QTimer::timeout, this, &MediaBroker::recheck);
    // The first refusal is logged at once and starts this minute timer; later ones are only
    // counted. For example, 5 refusals within ten seconds give one line and then "4 more". A
    // minute without refusals stops the timer.
    m_refusalLog.setInterval(60000);
    connect(&m_refusalLog, &QTimer::timeout, this, [this] {
        if (m_refusedUnlogged == 0) {
            m_refusalLog.stop();
            return;
        }
        qWarning("media signalling: %d more requests refused in the last minute (too many streams for a key or "
                 "an address, or the media server full)",
                 m_refusedUnlogged);
        m_refusedUnlogged = 0;
    });
}

MediaBroker::~MediaBroker()
{
    // Teardown aborts the sockets directly, without endPeer or dropPeer, so no final message is
    // sent, no handle is detached and no room is destroyed.
    for (Peer *p : std::as_const(m_peers)) {
        p->socket->disconnect(this);
        p->socket->abort();
        delete p->socket;
        delete p;
    }
    m_peers.clear();
}

void MediaBroker::setJanus(JanusClient *janus, const QString &adminKey)
{
    if (m_janus && m_janus != janus) {
        // The streams of the server that goes end with it; their engines may open them again.
        m_janus->disconnect(this);
        m_janus->handleEvent = nullptr;
        m_janus = nullptr;
        endAllStreams(QStringLiteral("the media server was restarted"));
    }
    m_janus = janus;
    m_adminKey = adminKey;
    // A control handle belongs to one server session; resetting it makes withControl attach a new
    // one.
    m_control = 0;
    if (!janus)
        return;
    // Events carry only a handle, which is matched back to its Peer by a linear search; events for
    // unknown handles are dropped.
    janus->handleEvent = [this](quint64 handle, const QString &kind, const QJsonObject &) {
        Peer *p = peerOfHandle(handle);
        if (!p)
            return;
        if (kind == QLatin1String("webrtcup")) {
            p->up = true;
            p->deadline.stop();
        }
        if (kind == QLatin1String("webrtcup") && p->role == Peer::Publisher && m_streams.contains(p->stream)) {
            // The feed can be subscribed to once its connection is up.
            Stream &s = m_streams[p->stream];
            s.live = true;
            // The waiting list is swapped out before subscribing, so the stream no longer holds
            // those ids. Ids whose peers have gone are skipped.
            const auto waiting = std::exchange(s.waiting, {});
            for (quint64 w : waiting)
                if (Peer *q = peer(w))
                    subscribe(q);
            return;
        }
        if (kind == QLatin1String("hangup") || kind == QLatin1String("detached")) {
            // Zeroed before endPeer so that dropPeer does not detach a handle the server has
            // already removed.
            p->handle = 0; // already gone on Janus's side
            endPeer(p, QStringLiteral("ended"), 0, QStringLiteral("the media server ended the stream"));
        }
    };
    connect(janus, &JanusClient::lost, this, [this] {
        // Every handle and room went with the session.
        m_control = 0;
        endAllStreams(QStringLiteral("the media server was lost"));
    });
}

void MediaBroker::endAllStreams(const QString &why)
{
    // Their Janus handles are gone already: nothing to detach.
    const auto ids = m_peers.keys();
    for (quint64 id : ids)
        if (Peer *p = peer(id)) {
            p->handle = 0;
            endPeer(p, QStringLiteral("error"), 503, why);
        }
    // Streams are cleared without destroyRoom, since their rooms went with the session. Pending
    // withControl callbacks are discarded unrun.
    m_streams.clear();
    m_controlWaiting.clear();
}

bool MediaBroker::listen(QString *error)
{
    m_server.setMaxPendingConnections(64);
    return ListenForService(m_server, "media signalling", m_address, m_requestedPort, error);
}

int MediaBroker::requestCount() const
{
    int n = 0;
    for (const Peer *p : m_peers)
        n += p->role != Peer::None && !p->ending;
    return n;
}

int MediaBroker::publishingStreams() const
{
    int n = 0;
    for (const Stream &s : m_streams)
        n += s.feed != 0;
    return n;
}

void MediaBroker::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Connections that have not said what they want yet hold no handle, but they are bounded too: overall,
        // and per address at four times what the address may hold in requests.
        // None is ever closed for a newcomer: a connection waiting for its request is not idle.
        const QHostAddress from = socket->peerAddress();
        // Counts are rebuilt for each newcomer from every peer, including those already ending.
        AddressCounts fromThere;
        for (const Peer *q : std::as_const(m_peers))
            fromThere.add(q->address);
        // Admission allows at most MaxPeers connections overall, and four times the per-address
        // request limit from one address.
        const auto admission = AdmitConnection(m_peers, fromThere, from, {MaxPeers, 4 * m_limits.perAddress},
                                               [](const Peer *q) { return ConnectionSlot{q->address, std::nullopt}; });
        if (admission.refused()) {
            ++m_refusedTotal;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *p = new Peer;
        p->id = m_nextPeer++;
        p->socket = socket;
        p->address = from;
        m_peers.insert(p->id, p);
        const quint64 id = p->id;
        // The handlers capture the id, not the pointer, so a socket signal after dropPeer finds
        // nothing and does nothing.
        connect(socket, &QTcpSocket::readyRead, this, [this, id] {
            if (Peer *q = peer(id))
                onData(q);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] {
            if (Peer *q = peer(id))
                dropPeer(q);
        });
        p->deadline.setSingleShot(true);
        connect(&p->deadline, &QTimer::timeout, this, [this, id] {
            if (Peer *q = peer(id))
                endPeer(q, QStringLiteral("error"), 400, QStringLiteral("no request in time"));
        });
        // A connection that sends no valid request within RequestSeconds is closed with code 400.
        p->deadline.start(RequestSeconds * 1000);
    }
}

void MediaBroker::onData(Peer *p)
{
    const quint64 id = p->id;
    // All available bytes are fed at once; a false result means the framing itself is broken.
    if (!p->decoder.feed(p->socket->readAll())) {
        endPeer(p, QStringLiteral("error"), 400, QStringLiteral("malformed frame"));
        return;
    }
    QByteArray body;
    // Checked on every frame because onRequest may end or drop this peer. Frames after endPeer are
    // ignored.
    while (peer(id) && !p->ending) {
        const auto r = p->decoder.next(body);
        if (r == LengthFrameDecoder::NeedMore)
            return;
        if (r == LengthFrameDecoder::Malformed) {
            endPeer(p, QStringLiteral("error"), 400, QStringLiteral("malformed frame"));
            return;
        }
        SecureServer::requestArrived(p->socket);
        QJsonParseError parse{};
        const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
        if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
            endPeer(p, QStringLiteral("error"), 400, QStringLiteral("malformed request"));
            return;
        }
        onRequest(p, doc.object());
    }
}

void MediaBroker::onRequest(Peer *p, const QJsonObject &request)
{
    const QString op = request.value(QStringLiteral("op")).toString();
    // An answer is accepted only from a watcher with an outstanding offer. Clearing offered first
    // makes a second answer count as unexpected.
    if (op == QLatin1String("answer") && p->role == Peer::Watcher && p->offered) {
        p->offered = false;
        start(p, request.value(QStringLiteral("sdp")).toString());
        return;
    }
    // A connection makes exactly one publish or watch request. Anything else, or a second request,
    // closes it.
    if (p->role != Peer::None || (op != QLatin1String("publish") && op != QLatin1String("watch"))) {
        endPeer(p, QStringLiteral("error"), 400, QStringLiteral("unexpected request"));
        return;
    }
    // The stream number arrives as a JSON number and becomes -1 when missing. It must be a whole
    // number from 1 to 65535, so 2.5 fails the qint64 comparison.
    const double stream = request.value(QStringLiteral("stream")).toDouble(-1);
    const QString key = request.value(QStringLiteral("key")).toString();
    if (stream < 1 || stream > 65535 || stream != qint64(stream) || key.isEmpty() || key.size() > 128) {
        endPeer(p, QStringLiteral("error"), 400, QStringLiteral("malformed request"));
        return;
    }
    p->deadline.stop();
    p->stream = quint16(stream);
    // Without a policy user function the account is 0, which allowed() always refuses.
    p->user = m_policy.user ? m_policy.user(key) : User{};
    p->role = op == QLatin1String("publish") ? Peer::Publisher : Peer::Watcher;
    if (!allowed(p)) {
        endPeer(p, QStringLiteral("error"), 403, p->role == Peer::Publisher ? QStringLiteral("not allowed to publish this stream")
                                                                            : QStringLiteral("not allowed to receive this stream"));
        return;
    }
    if (!m_janus || !m_janus->isReady()) {
        endPeer(p, QStringLiteral("error"), 503, QStringLiteral("no media server"));
        return;
    }
    int code = 0;
    // overLimit may end older watches by the same key before it counts.
    if (const QString why = overLimit(p, &code); !why.isEmpty()) {
        noteRefusal(p, why);
        endPeer(p, QStringLiteral("error"), code, why);
        return;
    }
    if (p->role == Peer::Publisher) {
        const QString sdp = request.value(QStringLiteral("sdp")).toString();
        if (sdp.isEmpty()) {
            endPeer(p, QStringLiteral("error"), 400, QStringLiteral("malformed request"));
            return;
        }
        Stream &s = m_streams[p->stream];
        // Replacing the holder can drop him at once, and endStream then removes this stream's
        // entry, which leaves the reference s invalid.
        if (s.publisher && s.publisher != p) {
            // The holder's engine opened the stream again: the newer connection wins.
            endPeer(s.publisher, QStringLiteral("ended"), 0, QStringLiteral("published again"));
        }
        // The map is indexed again instead of using s, which re-creates the entry if the old
        // publisher's drop removed it.
        m_streams[p->stream].publisher = p;
        publish(p, sdp);
    } else {
        watch(p);
    }
}

QString MediaBroker::overLimit(Peer *p, int *code)
{
    // A repeated watch of the same stream by the same key replaces the older one. This happens
    // before counting, so a reopen is never refused over the key limit.
    if (p->role == Peer::Watcher) {
        // The same key asking for the same stream again: its engine opened it anew, the older request goes.
        const auto ids = m_peers.keys();
        for (quint64 id : ids)
            if (Peer *q = peer(id); q && q != p && !q->ending && q->role == Peer::Watcher && q->stream == p->stream
                                    && q->user.key == p->user.key)
                endPeer(q, QStringLiteral("ended"), 0, QStringLiteral("received again"));
    }
    // The counts skip the requester, peers that are ending and peers that have not asked yet. The
    // per-key count covers watchers only.
    int total = 0, fromAddress = 0, ofKey = 0;
    for (const Peer *q : std::as_const(m_peers)) {
        if (q == p || q->ending || q->role == Peer::None)
            continue;
        ++total;
        fromAddress += q->address == p->address;
        ofKey += q->role == Peer::Watcher && q->user.key == p->user.key;
    }
    *code = 429;
    if (p->role == Peer::Watcher && ofKey >= m_limits.watchesPerKey)
        return QStringLiteral("too many streams received with this key");
    if (fromAddress >= m_limits.perAddress)
        return QStringLiteral("too many streams from this address");
    *code = 503;
    // Watchers leave holderReserve slots free for publishers. With capacity 20 and reserve 2, a
    // watcher is refused at 18 active requests, a publisher only at 20.
    const int room = m_limits.capacity - (p->role == Peer::Watcher ? m_limits.holderReserve : 0);
    if (total >= room)
        return QStringLiteral("the media server carries no more streams");
    return QString();
}

void MediaBroker::noteRefusal(const Peer *p, const QString &why)
{
    ++m_refusedTotal;
    if (m_refusalLog.isActive()) {
        ++m_refusedUnlogged;
        return;
    }
    qWarning("media signalling: refused a %s request of account %d from %s: %s",
             p->role == Peer::Publisher ? "publish" : "watch", int(p->user.account), qPrintable(p->address.toString()),
             qPrintable(why));
    m_refusalLog.start();
}

void MediaBroker::arm(Peer *p, int seconds, int code, const QString &text)
{
    const quint64 id = p->id;
    // Dropping the earlier timeout slot, including the request-deadline one, makes only the latest
    // phase fire. Code 0 ends with "ended", anything else with "error".
    p->deadline.disconnect();
    connect(&p->deadline, &QTimer::timeout, this, [this, id, code, text] {
        if (Peer *q = peer(id))
            endPeer(q, code == 0 ? QStringLiteral("ended") : QStringLiteral("error"), code, text);
    });
    p->deadline.start(seconds * 1000);
}

bool MediaBroker::allowed(const Peer *p) const
{
    // Account 0 is never allowed, and a missing policy function denies the role it covers.
    if (p->user.account == 0)
        return false;
    if (p->role == Peer::Publisher)
        return m_policy.mayPublish && m_policy.mayPublish(p->user, p->stream);
    if (p->role == Peer::Watcher)
        return m_policy.mayWatch && m_policy.mayWatch(p->user, p->stream);
    return true;
}

void MediaBroker::withControl(std::function<void(quint64)> then)
{
    // The control handle is shared. Callers queue up and only the first triggers an attach; every
    // queued caller receives its result.
    if (m_control != 0) {
        then(m_control);
        return;
    }
    m_controlWaiting << std::move(then);
    if (m_controlWaiting.size() > 1)
        return;
    m_janus->attach([this](quint64 handle, const QString &) {
        // A failed attach gives 0 to every waiter and leaves m_control at 0, so the next call
        // tries again.
        m_control = handle;
        const auto waiting = std::exchange(m_controlWaiting, {});
        for (const auto &w : waiting)
            w(handle);
    });
}

void MediaBroker::ensureRoom(quint16 stream, std::function<void(bool, const QString &)> done)
{
    withControl([this, stream, done](quint64 control) {
        if (control == 0) {
            done(false, QStringLiteral("no media server"));
            return;
        }
        const QJsonObject create{{QStringLiteral("request"), QStringLiteral("create")},
                                 {QStringLiteral("room"), int(stream)},
                                 {QStringLiteral("admin_key"), m_adminKey},
                                 {QStringLiteral("secret"), m_roomSecret},
                                 {QStringLiteral("permanent"), false},
                                 {QStringLiteral("is_private"), true},
                                 {QStringLiteral("publishers"), 1},
                                 {QStringLiteral("audiocodec"), QStringLiteral("opus")},
                                 {QStringLiteral("videocodec"), QStringLiteral("vp8")},
                                 {QStringLiteral("notify_joining"), false}};
        m_janus->message(control, create, {}, [this, stream, control, create, done](bool ok, const QString &error, const QJsonObject &data, const QJsonObject &) {
            if (ok) {
                done(true, QString());
                return;
            }
            // 427: a room of an earlier stream of this number is still there; it is replaced.
            if (data.value(QStringLiteral("error_code")).toInt() != 427) {
                done(false, error);
                return;
            }
            const QJsonObject destroy{{QStringLiteral("request"), QStringLiteral("destroy")},
                                      {QStringLiteral("room"), int(stream)},
                                      {QStringLiteral("secret"), m_roomSecret}};
            m_janus->message(control, destroy, {}, [this, control, create, done](bool, const QString &, const QJsonObject &, const QJsonObject &) {
                m_janus->message(control, create, {}, [done](bool ok2, const QString &error2, const QJsonObject &, const QJsonObject &) {
                    done(ok2, error2);
                });
            });
        });
    });
}

void MediaBroker::attachPeer(quint64 id, std::function<void(Peer *)> attached)
{
    m_janus->attach([this, id, attached](quint64 handle, const QString &error) {
        Peer *p = peer(id);
        // The peer id is checked again because the client may have gone during the attach; the new
        // handle is then released.
        if (!p) {
            // The client went while the handle was being made.
            m_janus->detach(handle);
            return;
        }
        if (handle == 0) {
            endPeer(p, QStringLiteral("error"), 503, error);
            return;
        }
        p->handle = handle;
        attached(p);
    });
}

void MediaBroker::publish(Peer *p, const QString &sdp)
{
    const quint64 id = p->id;
    const quint16 stream = p->stream;
    ensureRoom(stream, [this, id, stream, sdp](bool ok, const QString &error) {
        Peer *p = peer(id);
        // "mine" means the stream still has this same peer as its publisher; a newer publish may
        // have replaced it meanwhile.
        const bool mine = p && m_streams.value(stream).publisher == p;
        if (ok && mine)
            m_streams[stream].roomMade = true; // whatever follows, the room goes with the stream
        if (!mine || p->ending) {
            // The publisher went while the room was being made: nobody else publishes there, so it goes.
            if (ok && !m_streams.value(stream).publisher)
                destroyRoom(stream);
            return;
        }
        if (!ok) {
            endPeer(p, QStringLiteral("error"), 503, QStringLiteral("the media server refused the stream: ") + error);
            return;
        }
        attachPeer(id, [this, id, stream, sdp](Peer *p) {
            const QJsonObject join{{QStringLiteral("request"), QStringLiteral("join")},
                                   {QStringLiteral("ptype"), QStringLiteral("publisher")},
                                   {QStringLiteral("room"), int(stream)},
                                   {QStringLiteral("display"), QString::number(p->user.account)}};
            m_janus->message(p->handle, join, {}, [this, id, stream, sdp](bool ok, const QString &error, const QJsonObject &data, const QJsonObject &) {
                Peer *p = peer(id);
                if (!p)
                    return;
                if (!ok) {
                    endPeer(p, QStringLiteral("error"), 503, error);
                    return;
                }
                // The feed id is read through a double, as JSON numbers are.
                const quint64 feed = quint64(data.value(QStringLiteral("id")).toDouble());
                const QJsonObject body{{QStringLiteral("request"), QStringLiteral("publish")},
                                       {QStringLiteral("audio"), true},
                                       {QStringLiteral("video"), true}};
                const QJsonObject jsep{{QStringLiteral("type"), QStringLiteral("offer")},
                                       {QStringLiteral("sdp"), sdp},
                                       {QStringLiteral("trickle"), false}};
                m_janus->message(p->handle, body, jsep, [this, id, stream, feed](bool ok, const QString &error, const QJsonObject &, const QJsonObject &answer) {
                    Peer *p = peer(id);
                    if (!p)
                        return;
                    if (!ok || answer.value(QStringLiteral("sdp")).toString().isEmpty()) {
                        endPeer(p, QStringLiteral("error"), 503, QStringLiteral("the media server refused the stream: ") + error);
                        return;
                    }
                    sendTo(p, {{QStringLiteral("op"), QStringLiteral("answer")}, {QStringLiteral("sdp"), answer.value(QStringLiteral("sdp"))}});
                    // The feed is set only once the answer has gone out. Watchers need both the
                    // feed and live before they subscribe directly.
                    m_streams[stream].feed = feed;
                    if (!p->up)
                        arm(p, m_limits.connectSeconds, 408, QStringLiteral("the media connection did not come up in time"));
                });
            });
        });
    });
}

void MediaBroker::watch(Peer *p)
{
    // Watching a stream nobody holds creates its entry, so that a later publisher's live event
    // finds the waiting list.
    Stream &s = m_streams[p->stream];
    if (s.feed != 0 && s.live) {
        subscribe(p);
        return;
    }
    // Everybody hears of a new holder at once; his engine may not be publishing yet.
    s.waiting << p->id;
    arm(p, WaitForPublisherSeconds, 404, QStringLiteral("the stream is not on the air"));
}

void MediaBroker::subscribe(Peer *p)
{
    // The wait timer is stopped; no deadline runs while the handle is attached and the join is
    // pending.
    p->deadline.stop();
    const quint64 id = p->id;
    const quint16 stream = p->stream;
    // The feed is read now, when the subscription starts, not when the join is sent.
    const quint64 feed = m_streams.value(stream).feed;
    attachPeer(id, [this, id, stream, feed](Peer *p) {
        const QJsonObject join{{QStringLiteral("request"), QStringLiteral("join")},
                               {QStringLiteral("ptype"), QStringLiteral("subscriber")},
                               {QStringLiteral("room"), int(stream)},
                               {QStringLiteral("streams"), QJsonArray{QJsonObject{{QStringLiteral("feed"), double(feed)}}}}};
        m_janus->message(p->handle, join, {}, [this, id](bool ok, const QString &error, const QJsonObject &, const QJsonObject &offer) {
            Peer *p = peer(id);
            if (!p)
                return;
            if (!ok || offer.value(QStringLiteral("sdp")).toString().isEmpty()) {
                endPeer(p, QStringLiteral("error"), 404, QStringLiteral("the stream is not on the air: ") + error);
                return;
            }
            // offered lets onRequest accept exactly one answer.
            p->offered = true;
            sendTo(p, {{QStringLiteral("op"), QStringLiteral("offer")}, {QStringLiteral("sdp"), offer.value(QStringLiteral("sdp"))}});
            // The handle and its port are held for the answer only so long.
            arm(p, m_limits.answerSeconds, 408, QStringLiteral("the offer was not answered in time"));
        });
    });
}

void MediaBroker::start(Peer *p, const QString &sdp)
{
    // An empty SDP, or a handle already zeroed, closes the connection as malformed.
    if (sdp.isEmpty() || p->handle == 0) {
        endPeer(p, QStringLiteral("error"), 400, QStringLiteral("malformed request"));
        return;
    }
    const quint64 id = p->id;
    const QJsonObject jsep{{QStringLiteral("type"), QStringLiteral("answer")}, {QStringLiteral("sdp"), sdp}, {QStringLiteral("trickle"), false}};
    m_janus->message(p->handle, {{QStringLiteral("request"), QStringLiteral("start")}}, jsep,
                     [this, id](bool ok, const QString &error, const QJsonObject &, const QJsonObject &) {
                         Peer *p = peer(id);
                         if (!p)
                             return;
                         if (!ok) {
                             endPeer(p, QStringLiteral("error"), 503, error);
                             return;
                         }
                         sendTo(p, {{QStringLiteral("op"), QStringLiteral("started")}});
                         if (!p->up)
                             arm(p, m_limits.connectSeconds, 408, QStringLiteral("the media connection did not come up in time"));
                     });
}

void MediaBroker::sendTo(Peer *p, const QJsonObject &message)
{
    // Every outgoing frame is a 4-byte little-endian length followed by compact JSON.
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    char length[4];
    qToLittleEndian(quint32(body.size()), length);
    p->socket->write(length, 4);
    p->socket->write(body);
}

void MediaBroker::endPeer(Peer *p, const QString &op, int code, const QString &text)
{
    // The ending flag makes endPeer run only once for each peer, however many paths reach it.
    if (p->ending)
        return;
    p->ending = true;
    QJsonObject m{{QStringLiteral("op"), op}, {QStringLiteral("text"), text}};
    if (code != 0)
        m.insert(QStringLiteral("code"), code);
    sendTo(p, m);
    p->socket->disconnectFromHost(); // writes what is queued, then closes; dropPeer follows
    // A socket that is already unconnected is dropped here, since no later disconnect would do it.
    if (p->socket->state() == QAbstractSocket::UnconnectedState)
        dropPeer(p);
}

void MediaBroker::dropPeer(Peer *p)
{
    // The peer leaves the map first, so lookups by id made during the rest of the teardown miss
    // it.
    m_peers.remove(p->id);
    if (p->handle != 0 && m_janus)
        m_janus->detach(p->handle);
    if (p->stream != 0 && m_streams.contains(p->stream)) {
        Stream &s = m_streams[p->stream];
        // A departing watcher leaves the waiting list. A departing publisher ends the whole stream
        // after his slot is cleared, so endStream does not end him again.
        s.waiting.removeAll(p->id);
        if (s.publisher == p) {
            s.publisher = nullptr;
            endStream(p->stream);
        }
    }
    p->socket->disconnect(this);
    p->socket->deleteLater();
    delete p;
}

void MediaBroker::endStream(quint16 stream)
{
    // The entry is taken out first, so peers dropped while it runs find no stream and cannot start
    // endStream again for it.
    const Stream s = m_streams.take(stream);
    // Its viewers end first, then the room goes (Janus would hang them up with it anyway).
    const auto ids = m_peers.keys();
    for (quint64 id : ids)
        if (Peer *q = peer(id); q && q->stream == stream && q->role == Peer::Watcher)
            endPeer(q, QStringLiteral("ended"), 0, QStringLiteral("the microphone is over"));
    // The publisher is still set here when recheck ends a stream whose holder lost his right.
    if (s.publisher)
        endPeer(s.publisher, QStringLiteral("ended"), 0, QStringLiteral("the microphone is over"));
    if (s.roomMade)
        destroyRoom(stream);
}

void MediaBroker::destroyRoom(quint16 stream)
{
    // The room is destroyed only while the server is ready and a control handle exists, and the
    // reply is ignored.
    if (m_janus && m_janus->isReady() && m_control != 0)
        m_janus->message(m_control,
                         {{QStringLiteral("request"), QStringLiteral("destroy")},
                          {QStringLiteral("room"), int(stream)},
                          {QStringLiteral("secret"), m_roomSecret}},
                         {}, [](bool, const QString &, const QJsonObject &, const QJsonObject &) {});
}

MediaBroker::Peer *MediaBroker::peerOfHandle(quint64 handle) const
{
    for (Peer *p : m_peers)
        if (p->handle == handle)
            return p;
    return nullptr;
}

void MediaBroker::scheduleRecheck()
{
    // A pass that is already scheduled is not pushed back.
    if (!m_recheck.isActive())
        m_recheck.start();
}

void MediaBroker::recheck()
{
    const auto ids = m_peers.keys();
    for (quint64 id : ids) {
        Peer *p = peer(id);
        // Only peers with a request that are not ending are checked against the policy again.
        if (!p || p->ending || p->role == Peer::None)
            continue;
        if (!allowed(p)) {
            // A publisher who loses his right ends the whole stream, himself included. A watcher
            // ends with op "ended" and code 403.
            if (p->role == Peer::Publisher)
                endStream(p->stream);
            else
                endPeer(p, QStringLiteral("ended"), 403, QStringLiteral("no longer allowed to receive this stream"));
        }
    }
}
