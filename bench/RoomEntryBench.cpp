// Room entry on loopback: from BeginConnect to OnRoomEntered with a real engine from libClientModule.so,
// against one request/answer round trip (Ping/Pong) over an open connection to the same room service, in
// the same run. The platform runs in-process on ephemeral ports.
//
//   room_entry_bench [iterations]      (default 200)
#include "ClientEngineInf.h"
#include "NullViewSink.h"
#include "LoginPackets.h"
#include "Platform.h"
#include "RoomProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

bool waitUntil(const std::function<bool()> &cond, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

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
    Platform platform(config);
    if (!platform.start(&error)) {
        std::fprintf(stderr, "platform: %s\n", qPrintable(error));
        return 1;
    }
    const quint16 port = platform.roomService()->port();
    const QString digest = loginpkt::PasswordDigest(QStringLiteral("demo10002"));
    const uint32_t loopback = qToBigEndian(QHostAddress(QHostAddress::LocalHost).toIPv4Address());

    // Round trips over one open, entered connection.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    raw.waitForConnected(5000);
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

    // Entries, each with a fresh engine as a room window makes one.
    TClientEngineHelper helper(QStringLiteral(QV_PROGRAM_DIR));
    std::vector<double> entry;
    for (int i = 0; i < iterations; ++i) {
        if (!helper.CreateInstance()) {
            std::fprintf(stderr, "engine: %s\n", qPrintable(helper.ErrorString()));
            return 1;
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
            std::fprintf(stderr, "entry %d failed\n", i);
            return 1;
        }
        entry.push_back(t.nsecsElapsed() / 1e3);
        engine->LeaveRoom();
        helper.CloseInstance();
        // The service has handled the departure (closing the connection, telling the room) before the next
        // entry is timed: otherwise that work lands inside the next measurement.
        if (!waitUntil([&] { return platform.roomService()->memberCount(1003) == 1; })) {
            std::fprintf(stderr, "departure %d not seen\n", i);
            return 1;
        }
    }

    const double r = median(rtt), en = median(entry);
    std::printf("iterations %d\nround trip (Ping/Pong) median %.1f us\nroom entry (BeginConnect to OnRoomEntered) "
                "median %.1f us\nentry / round trip %.1f\n",
                iterations, r, en, r > 0 ? en / r : 0.0);
    return 0;
}
