// Room entry on loopback: from BeginConnect to OnRoomEntered with a real engine from libClientModule.so,
// against one request/answer round trip (Ping/Pong) over an open connection to the same room service, in
// the same run. The platform runs in-process on ephemeral ports, with plain connections allowed beside TLS
// so that what the TLS handshake adds shows against the same service: connect and enter in clear, with a
// full TLS handshake, and offering the session ticket of the previous connection (the service shares one
// TLS context among its connections, so the ticket it gave opens it again). Then engine entries in pairs:
// with a full handshake (the engine's tickets forgotten first) and resumed (offering the ticket that entry
// was given), each pair measured next to a round trip, a Qt TCP connect with a full
// handshake (to encrypted()) and a bare OpenSSL client's connect and handshake against the same service (in
// a thread of its own, while this one serves). Then the entry as the hall makes it: the connection opened ahead when
// the pointer rests on the room link, the click a moment later.
//
//   room_entry_bench [iterations]      (default 200)
#include "ClientEngineHelper.h"
#include "EventWait.h"
#include "NullViewSink.h"
#include "LoginPackets.h"
#include "OpenSslPeer.h"
#include "Platform.h"
#include "PlatformTls.h"
#include "RoomProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <vector>

namespace {

bool waitUntil(const std::function<bool()> &cond, int ms = 10000) { return benchwait::waitUntil(cond, ms); }

struct EnterSink : NullViewSink
{
    bool entered = false;
    bool failed = false;
    void OnRoomEntered(const char *, int32_t, int32_t, int32_t, int32_t, int16_t, int32_t) override { entered = true; }
    void OnLoginFailed(const char *) override { failed = true; }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    QTemporaryDir dir;
    PlatformConfig config;
    QString error;
    PlatformConfig::load(QString(), dir.path(), config, &error);
    config.loginPort = config.webPort = config.roomPort = 0;
    config.passwordIterations = 1000;
    config.allowPlain = true; // for the plain baseline only; the engine speaks TLS
    // No media server, and nothing on the machine's own network.
    config.mediaEnabled = false;
    config.mediaAddress = QHostAddress(QHostAddress::LocalHost);
    config.mediaPort = 0;
    Platform platform(config);
    if (!platform.start(&error)) {
        std::fprintf(stderr, "platform: %s\n", qPrintable(error));
        return 1;
    }
    const quint16 port = platform.roomService()->port();
    qputenv("QV_PLATFORM_CA", platform.authorityFile().toLocal8Bit());
    QSslConfiguration tls;
    platformtls::ClientConfiguration(platform.authorityFile(), &tls, &error);
    const QString digest = loginpkt::PasswordDigest(QStringLiteral("demo10002"));
    const uint32_t loopback = qToBigEndian(QHostAddress(QHostAddress::LocalHost).toIPv4Address());

    // Round trips over one open, entered connection (TLS, as the engine's).
    QSslSocket raw;
    raw.setSslConfiguration(tls);
    raw.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    if (!waitUntil([&] { return raw.isEncrypted(); })) {
        std::fprintf(stderr, "no TLS connection: %s\n", qPrintable(raw.errorString()));
        return 1;
    }
    raw.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    roomproto::EnterRoom e;
    e.room = 1003;
    e.account = 10001;
    e.digest = loginpkt::PasswordDigest(QStringLiteral("demo10001"));
    raw.write(roomproto::Encode(roomproto::req::Enter, e));
    roomproto::FrameDecoder decoder;
    auto waitFor = [&](uint32_t command) {
        roomproto::Frame f;
        return waitUntil([&] {
            decoder.feed(raw.readAll());
            while (decoder.next(f) == roomproto::FrameDecoder::Got)
                if (f.command == command)
                    return true;
            return false;
        });
    };
    if (!waitFor(roomproto::evt::Entered)) {
        std::fprintf(stderr, "raw client could not enter\n");
        return 1;
    }
    std::vector<double> rtt;
    const QByteArray ping = roomproto::Encode(roomproto::req::Ping, roomproto::Empty{});
    for (int i = 0; i < iterations; ++i) {
        QElapsedTimer t;
        t.start();
        raw.write(ping);
        if (!waitFor(roomproto::evt::Pong))
            return 1;
        rtt.push_back(t.nsecsElapsed() / 1e3);
    }

    // Connect and enter with a raw socket: in clear, with a full handshake, with a resumed session.
    QByteArray ticket;
    auto connectAndEnter = [&](int how) -> double { // 0 plain, 1 full TLS, 2 resumed TLS
        QSslSocket s;
        roomproto::FrameDecoder d;
        bool entered = false;
        QObject::connect(&s, &QSslSocket::readyRead, [&] {
            d.feed(s.readAll());
            roomproto::Frame f;
            while (d.next(f) == roomproto::FrameDecoder::Got)
                entered = entered || f.command == roomproto::evt::Entered;
        });
        roomproto::EnterRoom en = e;
        en.account = 10002;
        en.digest = digest;
        const QByteArray enter = roomproto::Encode(roomproto::req::Enter, en);
        QElapsedTimer t;
        t.start();
        if (how == 0) {
            QObject::connect(&s, &QSslSocket::connected, [&] { s.write(enter); });
            s.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        } else {
            QSslConfiguration c = tls;
            if (how == 2) { // the session ticket of the previous resumed connection is offered
                c.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
                c.setSessionTicket(ticket);
            }
            s.setSslConfiguration(c);
            QObject::connect(&s, &QSslSocket::encrypted, [&] { s.write(enter); });
            if (how == 2)
                QObject::connect(&s, &QSslSocket::newSessionTicketReceived,
                                 [&] { ticket = s.sslConfiguration().sessionTicket(); });
            s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        }
        if (!waitUntil([&] { return entered; }))
            return -1;
        const double us = t.nsecsElapsed() / 1e3;
        if (how == 2 && ticket.isEmpty())
            std::fprintf(stderr, "note: no session ticket to resume with\n");
        s.abort();
        waitUntil([&] { return platform.roomService()->memberCount(1003) <= 1; }, 2000);
        return us;
    };
    std::vector<double> plainEnter, fullEnter, resumedEnter;
    for (int i = 0; i < iterations; ++i) {
        const double a = connectAndEnter(0), b = connectAndEnter(1), c = connectAndEnter(2);
        if (a < 0 || b < 0 || c < 0) {
            std::fprintf(stderr, "raw entry %d failed\n", i);
            return 1;
        }
        plainEnter.push_back(a);
        fullEnter.push_back(b);
        resumedEnter.push_back(c);
    }

    // A TCP connect with a full TLS handshake, to encrypted(), then closed; the service has let the
    // connection go before the next measurement starts.
    const int idleConnections = platform.roomService()->connectionCount();
    auto secureConnect = [&]() -> double {
        QSslSocket s;
        s.setSslConfiguration(tls);
        QElapsedTimer t;
        t.start();
        s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        if (!waitUntil([&] { return s.isEncrypted(); }))
            return -1;
        const double us = t.nsecsElapsed() / 1e3;
        s.abort();
        waitUntil([&] { return platform.roomService()->connectionCount() <= idleConnections; }, 2000);
        return us;
    };

    // Times one entry with a fresh engine, as a room window makes one, then leaves; -1 when it failed. The
    // service has handled the departure (closing the connection, telling the room) before it returns:
    // otherwise that work lands inside the next measurement.
    TClientEngineHelper helper(QStringLiteral(QV_PROGRAM_DIR));
    auto timedEntry = [&](const char *what, int i) -> double {
        if (!helper.CreateInstance()) {
            std::fprintf(stderr, "engine: %s\n", qPrintable(helper.ErrorString()));
            return -1;
        }
        EnterSink sink;
        IClientEngine *engine = helper.Engine();
        engine->SetViewSink(&sink);
        QElapsedTimer t;
        t.start();
        engine->BeginConnect();
        engine->AddServer(loopback);
        engine->EnterRoom(1003, 10002, "", digest.toLatin1().constData(), port, 0, 0);
        if (!waitUntil([&] { return sink.entered || sink.failed; }) || sink.failed) {
            std::fprintf(stderr, "%s %d failed\n", what, i);
            return -1;
        }
        const double us = t.nsecsElapsed() / 1e3;
        engine->LeaveRoom();
        helper.CloseInstance();
        if (!waitUntil([&] { return platform.roomService()->memberCount(1003) == 1; })) {
            std::fprintf(stderr, "departure %d not seen\n", i);
            return -1;
        }
        return us;
    };
    auto roundTrip = [&]() -> double {
        QElapsedTimer pingTimer;
        pingTimer.start();
        raw.write(ping);
        return waitFor(roomproto::evt::Pong) ? pingTimer.nsecsElapsed() / 1e3 : -1;
    };

    // A bare OpenSSL client's TCP connect and full handshake against the same service, in a thread of its
    // own while this thread serves it.
    opensslpeer::Client bare(platform.authorityFile().toStdString());
    auto bareConnect = [&]() -> double {
        auto done = std::async(std::launch::async, [&] { return bare.connect(port, false, 0); });
        waitUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        const opensslpeer::Handshake h = done.get();
        if (!h.ok)
            std::fprintf(stderr, "bare OpenSSL client: %s\n", h.error.c_str());
        waitUntil([&] { return platform.roomService()->connectionCount() <= idleConnections; }, 2000);
        return h.ok ? h.connectAndHandshakeUs : -1;
    };

    // Entries in pairs, each pair measured next to a round trip, a Qt secure connect and a bare OpenSSL one,
    // so that a change of the machine's load during the run moves them all: one with a full handshake (the
    // engine's tickets forgotten first), then one offering the ticket that entry was given.
    struct Entries
    {
        std::vector<double> entry, rtt, connect, bare;
    };
    Entries full, resumed;
    for (int i = 0; i < iterations; ++i) {
        const double rttUs = roundTrip();
        const double connectUs = rttUs < 0 ? -1 : secureConnect();
        const double bareUs = connectUs < 0 ? -1 : bareConnect();
        if (bareUs < 0) {
            std::fprintf(stderr, "round trip or secure connect %d failed\n", i);
            return 1;
        }
        TClientEngineHelper::ForgetRoomSessions(QStringLiteral(QV_PROGRAM_DIR));
        const double fullUs = timedEntry("entry with a full handshake", i);
        const double resumedUs = fullUs < 0 ? -1 : timedEntry("resumed entry", i);
        if (resumedUs < 0)
            return 1;
        for (Entries *e : {&full, &resumed}) {
            e->rtt.push_back(rttUs);
            e->connect.push_back(connectUs);
            e->bare.push_back(bareUs);
        }
        full.entry.push_back(fullUs);
        resumed.entry.push_back(resumedUs);
    }
    const std::vector<double> &entry = full.entry;

    // Entries as the hall makes them: the pointer rests on the room link and the connection is opened ahead;
    // the click follows HoverMs later (a hand is far slower than that). The round trip beside each is timed
    // after the same pause.
    constexpr int HoverMs = 20;
    std::vector<double> warmEntry, warmRtt;
    for (int i = 0; i < iterations; ++i) {
        TClientEngineHelper::PrepareRoomConnection({loopback}, port, QStringLiteral(QV_PROGRAM_DIR));
        waitUntil([] { return false; }, HoverMs);
        const double rttUs = roundTrip();
        const double us = rttUs < 0 ? -1 : timedEntry("entry over a connection opened ahead", i);
        if (us < 0)
            return 1;
        warmRtt.push_back(rttUs);
        warmEntry.push_back(us);
    }

    const double r = median(rtt), en = median(entry);
    std::printf("iterations %d\nround trip (Ping/Pong) median %.1f us\nroom entry (BeginConnect to OnRoomEntered) "
                "with a full handshake, median %.1f us\nentry / round trip %.1f\n",
                iterations, r, en, r > 0 ? en / r : 0.0);
    const double p0 = median(plainEnter), p1 = median(fullEnter), p2 = median(resumedEnter);
    std::printf("connect and enter, raw socket: plain %.1f us, TLS full handshake %.1f us, TLS resumed %.1f us\n"
                "TLS handshake adds %.1f us (%.1f round trips), resumed %.1f us (%.1f round trips)\n",
                p0, p1, p2, p1 - p0, r > 0 ? (p1 - p0) / r : 0.0, p2 - p0, r > 0 ? (p2 - p0) / r : 0.0);
    // The least network work an entry over TLS needs: a TCP connect with a full handshake, then one request
    // and its answer; measured beside each entry. The bare OpenSSL client is the least a client can add to
    // the service's side of a handshake.
    const double hs = median(full.connect), rt = median(full.rtt), least = hs + rt, bareHs = median(full.bare);
    std::printf("beside each entry: round trip %.1f us, TCP connect + full TLS handshake (to encrypted) %.1f us; "
                "together %.1f us\nroom entry / (connect + handshake + round trip) %.2f\n",
                rt, hs, least, least > 0 ? en / least : 0.0);
    std::printf("bare OpenSSL client, TCP connect + full handshake: %.1f us (Qt's %.1f us, %.2fx)\n"
                "room entry with a full handshake / bare OpenSSL connect + handshake %.2f\n",
                bareHs, hs, bareHs > 0 ? hs / bareHs : 0.0, bareHs > 0 ? en / bareHs : 0.0);
    const double re = median(resumed.entry);
    std::printf("resumed room entry (offering the ticket of the full-handshake entry before it) median %.1f us\n"
                "resumed entry / full-handshake entry %.2f\n",
                re, en > 0 ? re / en : 0.0);
    const double we = median(warmEntry), wr = median(warmRtt);
    std::printf("room entry over the connection opened when the pointer rested on the link (%d ms before): "
                "median %.1f us, round trip beside it %.1f us\nwarm entry / round trip %.2f\n",
                HoverMs, we, wr, wr > 0 ? we / wr : 0.0);
    return 0;
}
