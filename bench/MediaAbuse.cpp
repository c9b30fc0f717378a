// What one misbehaving member can make the media server hold, measured with the platform's own limits:
//
//  - flood: three members' media keys ask for the three streams of a room N times (default 999) as fast as
//    one client machine can open signalling connections; peak requests held (each a Janus handle and a
//    UDP port), UDP ports the media server holds, refusals; and, while every flood connection is still open,
//    whether a member on another machine receives a stream and a new microphone holder publishes, and how
//    long each takes. Then the unanswered offers' handles are closed after the answer time.
//  - publish and close: a holder asks to publish and closes at once, T times (default 180); media server rooms
//    left behind afterwards.
//
// Runs inside a network namespace of its own (MediaNamespace.h), with the production port range and limits.
//
//   media_abuse [--requests N] [--tries T]
#include "JanusClient.h"
#include "MediaNamespace.h"
#include "MediaTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QtEndian>

#include <cstdio>
#include <unistd.h>
#include <optional>

using namespace mediatest;

namespace {

void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// UDP ports a process has open.
int udpPortsOf(qint64 pid)
{
    return int(socketRowsOf(pid, {"udp", "udp6"}).size());
}

// A watch request sent as soon as its connection is encrypted; nothing is ever read or answered.
struct FloodRequest
{
    QSslSocket socket;
    FloodRequest(quint16 port, const QHostAddress &from, const QJsonObject &request)
    {
        socket.bind(from);
        QObject::connect(&socket, &QSslSocket::encrypted, [this, request] {
            const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
            char length[4];
            qToLittleEndian(quint32(body.size()), length);
            socket.write(length, 4);
            socket.write(body);
        });
        platformtest::connectSecurely(socket, port, QHostAddress(qEnvironmentVariable("QV_MEDIA_TEST_ADDRESS")));
    }
};

std::unique_ptr<RoomClient> entered(MediaPlatform &p, const Demo &who)
{
    auto c = std::make_unique<RoomClient>();
    if (!c->enterAndWait(p.roomPort(), 1001, who.number, QString::fromLatin1(who.password))
        || !waitUntil([&] { return !keyOf(*c).isEmpty(); }))
        return nullptr;
    return c;
}

bool publishing(RoomClient &holder, RoomClient &watcher, const Demo &who)
{
    holder.engine->OpenMic(1);
    return watcher.sink.waitFor("OnMicTaken", [&](const Event &e) { return e.num(0) == who.number; });
}

int flood(int requests)
{
    MediaPlatform p{[](PlatformConfig &c) {
        c.rtpPortMin = 20000;
        c.rtpPortMax = 20999;
    }};
    if (!p.ready()) {
        std::fprintf(stderr, "media_abuse: %s\n", qPrintable(p.problem()));
        return 1;
    }
    MediaBroker *broker = p.platform->mediaBroker();
    const qint64 janus = p.platform->janusServer()->processId();
    auto owner = entered(p, Owner), manager = entered(p, Manager), host = entered(p, Host);
    auto vip = entered(p, Vip), visitor = entered(p, Visitor), admin = entered(p, Admin);
    if (!owner || !manager || !host || !vip || !visitor || !admin) {
        std::fprintf(stderr, "media_abuse: a member could not enter\n");
        return 1;
    }
    if (!publishing(*owner, *vip, Owner) || !publishing(*manager, *vip, Manager)) {
        std::fprintf(stderr, "media_abuse: the microphones were not given\n");
        return 1;
    }
    const int streams[2] = {streamOf(*vip, Owner.number), streamOf(*vip, Manager.number)};
    AV ownerOut;
    if (ownerOut.open(keyOf(*owner), streams[0], true) != 0 || !waitUntil([&] { return ownerOut.sink.videoOut > 0; }, 15000)) {
        std::fprintf(stderr, "media_abuse: the holder's picture did not go out\n");
        return 1;
    }
    const int portsBefore = udpPortsOf(janus);
    std::printf("before the flood: %d requests held, media server UDP ports %d (range 20000-20999, %d streams)\n",
                broker->requestCount(), portsBefore, JanusServer::streamCapacity(p.platform->config()));

    // The flood, from the other test address: keys of three members, both streams, never answered.
    const QHostAddress attacker(QString::fromLatin1(medianamespace::PeerAddress));
    RoomClient *keys[3] = {vip.get(), visitor.get(), admin.get()};
    std::vector<std::unique_ptr<FloodRequest>> flood;
    int peakRequests = 0, peakPorts = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < requests; ++i) {
        flood.push_back(std::make_unique<FloodRequest>(
            broker->port(), attacker, QJsonObject{{"op", "watch"}, {"key", tokenOf(*keys[i % 3])}, {"stream", streams[(i / 3) % 2]}}));
        QCoreApplication::processEvents();
        peakRequests = std::max(peakRequests, broker->requestCount());
        if (i % 50 == 0)
            peakPorts = std::max(peakPorts, udpPortsOf(janus));
    }
    // Until every connection has sent its request or been closed by the service.
    waitUntil([&] {
        peakRequests = std::max(peakRequests, broker->requestCount());
        return std::all_of(flood.begin(), flood.end(), [](const auto &f) {
            return f->socket.state() == QAbstractSocket::UnconnectedState || (f->socket.isEncrypted() && f->socket.bytesToWrite() == 0);
        });
    }, 60000);
    const double floodMs = t.nsecsElapsed() / 1e6;
    int closedByService = 0;
    for (const auto &f : flood)
        closedByService += f->socket.state() == QAbstractSocket::UnconnectedState;
    pause(500);
    peakRequests = std::max(peakRequests, broker->requestCount());
    peakPorts = std::max(peakPorts, udpPortsOf(janus));
    std::printf("flood: %d watch requests in %.0f ms; at most %d requests held at once, media server UDP ports at "
                "most %d; %d refused, %d connections closed by the service\n",
                requests, floodMs, peakRequests, peakPorts, broker->refusedCount(), closedByService);

    // While every flood connection is open: a member on the server's side receives, a new holder publishes.
    QElapsedTimer w;
    w.start();
    AV viewer;
    const bool viewed = viewer.open(keyOf(*host), streams[0], false) == 0
                        && waitUntil([&] { return viewer.sink.videoOut > 0; }, 15000);
    const double viewMs = w.nsecsElapsed() / 1e6;
    w.restart();
    AV managerOut;
    const bool published = managerOut.open(keyOf(*manager), streams[1], true) == 0
                           && waitUntil([&] { return managerOut.sink.videoOut > 0; }, 15000);
    const double publishMs = w.nsecsElapsed() / 1e6;
    std::printf("during the flood: another member received the stream: %s (%.0f ms); a second holder published: %s "
                "(%.0f ms)\n",
                viewed ? "yes" : "NO", viewMs, published ? "yes" : "NO", publishMs);

    // The offers nobody answers are closed after the answer time.
    const int held = broker->requestCount();
    pause((p.platform->config().mediaAnswerSeconds + 2) * 1000);
    std::printf("after %d s: requests held %d -> %d (the two holders' and the viewer's are 3), media server UDP "
                "ports %d\n",
                p.platform->config().mediaAnswerSeconds + 2, held, broker->requestCount(), udpPortsOf(janus));
    return viewed && published ? 0 : 1;
}

std::optional<bool> janusRoomExists(JanusClient &janus, quint64 handle, int room)
{
    std::optional<bool> exists;
    janus.message(handle, {{"request", "exists"}, {"room", room}}, {},
                  [&](bool ok, const QString &, const QJsonObject &data, const QJsonObject &) {
                      if (ok)
                          exists = data.value("exists").toBool();
                  });
    waitUntil([&] { return exists.has_value(); });
    return exists;
}

int publishAndClose(int tries)
{
    MediaPlatform p;
    if (!p.ready()) {
        std::fprintf(stderr, "media_abuse: %s\n", qPrintable(p.problem()));
        return 1;
    }
    auto owner = entered(p, Owner);
    if (!owner)
        return 1;
    QList<int> streams;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < tries; ++i) {
        const int before = owner->sink.count("OnMicTaken");
        owner->engine->OpenMic(1);
        if (!waitUntil([&] { return owner->sink.count("OnMicTaken") > before; }))
            return 1;
        const Event *taken = nullptr;
        for (const Event &e : owner->sink.events)
            if (e.name == "OnMicTaken")
                taken = &e;
        streams << taken->num(6);
        RawSignal s(p.signalPort());
        s.send({{"op", "publish"}, {"key", tokenOf(*owner)}, {"stream", streams.last()}, {"sdp", "v=0\r\n"}});
        s.close();
        s.closed();
        owner->engine->CloseMic();
        waitUntil([&] { return p.platform->mediaBroker()->peerCount() == 0; });
    }
    const double ms = t.nsecsElapsed() / 1e6;
    pause(1000);
    JanusClient janus(p.platform->janusServer()->apiSocket(), p.platform->janusServer()->apiSecret());
    janus.start();
    quint64 handle = 0;
    if (!waitUntil([&] { return janus.isReady(); }))
        return 1;
    janus.attach([&](quint64 h, const QString &) { handle = h; });
    if (!waitUntil([&] { return handle != 0; }))
        return 1;
    int left = 0, unknown = 0;
    for (int stream : streams) {
        const auto exists = janusRoomExists(janus, handle, stream);
        if (!exists)
            ++unknown;
        else
            left += *exists;
    }
    std::printf("publish and close: %d tries in %.0f ms; media server rooms left behind: %d of %d (%d not asked)\n",
                tries, ms, left, int(streams.size()), unknown);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (const int refused = medianamespace::startMediaBench("media_abuse", argv))
        return refused;
    QApplication app(argc, argv);
    int requests = 999, tries = 180;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option = argv[i];
        const int value = std::max(1, atoi(argv[i + 1]));
        if (option == "--requests")
            requests = std::min(value, 5000);
        else if (option == "--tries")
            tries = std::min(value, 1000);
    }
    const int a = flood(requests);
    const int b = publishAndClose(tries);
    return a || b;
}
