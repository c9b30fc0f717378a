// Load on the room service: N simulated clients enter one room of a quilvane-platform process on loopback;
// every join is announced to every member present. One of the N is a real engine (libClientModule.so) in
// its own process, so that its memory can be measured alone.
//
//   room_load [clients] [seconds] [--chat S] [--trials N]  (default 500 clients, at most 5000; give up after
//   600 s; 5 room windows)
//
// Prints the joins per second (from the first connection until every member knows every other), the
// announcements delivered, and the peak resident memory (VmHWM) of the service and of the one real client.
// Then N room windows (RoomWindowClient.h, each a process of its own) enter the full room one after the
// other: time to the complete user list shown, the window's and the service's CPU for it, and the memory the
// window added (made, then entered); the medians are printed. With --chat S, 50 of the members then chat 2
// lines a second each for S seconds while the last window measures its CPU, the lateness of a 10 ms timer
// (and of it the part the window spent working, not waiting for a core) and the chat views' trimming.
#include "AccountStore.h"
#include "ClientEngineHelper.h"
#include "NullViewSink.h"
#include "LoginPackets.h"
#include "PlatformTls.h"
#include "RoomProtocol.h"
#include "RoomWindowClient.h"
#include "EventWait.h"
#include "ProcStat.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QString LoadPassword = QStringLiteral("load-pass");

using benchwait::waitUntil;

long peakKiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

void raiseFileLimit()
{
    rlimit r;
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

// ---- The one real client (run as a child process) ----------------------------------------------------------

struct CountingSink : NullViewSink
{
    bool entered = false;
    QString failure;
    int users = 0;
    void OnRoomEntered(const char *, int32_t, int32_t, int32_t, int32_t, int16_t, int32_t) override { entered = true; }
    void OnLoginFailed(const char *text) override { failure = QString::fromLocal8Bit(text); }
    void OnUserEnter(int32_t, const char *, int16_t, int16_t, int16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t,
                     int32_t) override { ++users; }
    void OnUserLeave(int32_t) override { --users; }
    void OnConnectionEnded(const char *, int32_t) override { failure = QStringLiteral("connection ended"); }
};

int oneClient(quint16 port, int account, int room, int expectUsers)
{
    const long baseline = peakKiB(QCoreApplication::applicationPid());
    TClientEngineHelper helper(QStringLiteral(QV_PROGRAM_DIR));
    if (!helper.CreateInstance()) {
        std::printf("error %s\n", qPrintable(helper.ErrorString()));
        return 1;
    }
    CountingSink sink;
    helper.Engine()->SetViewSink(&sink);
    TRoomEntry e;
    e.RoomNumber = room;
    e.Account = account;
    e.PasswordDigest = loginpkt::PasswordDigest(LoadPassword);
    e.Port = port;
    e.Servers = {qToBigEndian(QHostAddress(QHostAddress::LocalHost).toIPv4Address())};
    ConnectRoomEngine(helper.Engine(), e, 0);
    if (!waitUntil([&] { return sink.entered || !sink.failure.isEmpty(); }, 30000) || !sink.entered) {
        std::printf("error entering: %s\n", qPrintable(sink.failure));
        return 1;
    }
    std::printf("entered\n");
    std::fflush(stdout);
    const bool all = waitUntil([&] { return sink.users >= expectUsers || !sink.failure.isEmpty(); }, 600000);
    std::printf("client users=%d complete=%d baseline_kib=%ld peak_kib=%ld\n", sink.users, all ? 1 : 0, baseline,
                peakKiB(QCoreApplication::applicationPid()));
    std::fflush(stdout);
    // Stay in the room (the others count this user) until the service goes away.
    waitUntil([&] { return !sink.failure.isEmpty(); }, 600000);
    helper.CloseInstance();
    return all ? 0 : 1;
}

// ---- Simulated clients -------------------------------------------------------------------------------------

struct SimClient
{
    QSslSocket socket; // TLS, as the engine's
    roomproto::FrameDecoder decoder;
    int known = 0; // users this client has been told of (itself included)
    bool entered = false;
    bool failed = false;
    qint64 frames = 0;

    void read()
    {
        decoder.feed(socket.readAll());
        roomproto::Frame f;
        for (;;) {
            const auto r = decoder.next(f);
            if (r == roomproto::FrameDecoder::NeedMore)
                break;
            if (r == roomproto::FrameDecoder::Malformed) {
                failed = true;
                break;
            }
            ++frames;
            if (f.command == roomproto::evt::Entered)
                entered = true;
            else if (f.command == roomproto::evt::EnterRefused || f.command == roomproto::evt::Ended)
                failed = true;
            else if (f.command == roomproto::evt::UserEnter)
                ++known;
            else if (f.command == roomproto::evt::UserLeave)
                --known;
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    const bool client = argc > 1 && (QByteArray(argv[1]) == "--window-client" || QByteArray(argv[1]) == "--one-client");
    if (client)
        qunsetenv("QT_NO_GLIB"); // the client runs on the event dispatcher it always runs on
    else
        // This process holds the simulated clients' thousands of sockets: the GLib dispatcher walks all of
        // them whenever a write notifier goes on or off, Qt's own keeps them in a hash.
        qputenv("QT_NO_GLIB", "1");
    if (argc > 1 && QByteArray(argv[1]) == "--window-client") {
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return roomwindow::run(app.arguments());
    }
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    int chatSeconds = 0;
    int trials = 5;
    if (const int at = args.indexOf(QStringLiteral("--trials")); at > 0) {
        trials = qBound(1, args.value(at + 1).toInt(), 50);
        args.remove(at, std::min<qsizetype>(2, args.size() - at));
    }
    if (const int at = args.indexOf(QStringLiteral("--chat")); at > 0) {
        chatSeconds = qBound(1, args.value(at + 1).toInt(), 600);
        args.remove(at, std::min<qsizetype>(2, args.size() - at));
    }
    if (args.value(1) == QLatin1String("--one-client"))
        return oneClient(quint16(args.value(2).toUInt()), args.value(3).toInt(), args.value(4).toInt(),
                         args.value(5).toInt());

    const int clients = qBound(2, args.value(1, QStringLiteral("500")).toInt(), 5000);
    const int room = 1003;
    raiseFileLimit();

    // Accounts for the clients, made before the platform starts on the same store.
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    QList<quint32> accounts;
    {
        AccountStore store;
        QString error;
        if (!store.open(data + QStringLiteral("/platform.sqlite"), 1000, &error)) {
            std::fprintf(stderr, "store: %s\n", qPrintable(error));
            return 1;
        }
        for (int i = 0; i <= clients; ++i) { // the last one is the room window's
            const auto a = store.createAccount(QStringLiteral("压测%1").arg(i), LoadPassword, false, 0, &error);
            if (!a) {
                std::fprintf(stderr, "account: %s\n", qPrintable(error));
                return 1;
            }
            accounts.append(a->number);
        }
    }
    const QString ini = dir.filePath(QStringLiteral("platform.ini"));
    QFile f(ini);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("[Login]\r\nPort=0\r\n[Web]\r\nPort=0\r\n[Room]\r\nPort=0\r\nMaxConnections=%1\r\n"
                           "MaxConnectionsPerAddress=%1\r\nMaxUsers=%1\r\nNewcomerQuietSeconds=0\r\n[Media]\r\nEnabled=0\r\nPort=0\r\n[Security]\r\nPasswordIterations=1000\r\n"
                           // Every client enters from this one address with an account of its own.
                           "CheckBurst=%1\r\nPasswordQueue=%1\r\n")
                .arg(clients + 100)
                .toLatin1());
    f.close();

    QProcess service;
    service.setProgram(QStringLiteral(QV_PROGRAM_DIR "/quilvane-platform"));
    service.setArguments({QStringLiteral("--config"), ini, QStringLiteral("--data-dir"), data});
    service.start();
    QByteArray out;
    const QRegularExpression roomLine(QStringLiteral("room service listening on 127\\.0\\.0\\.1:(\\d+)"));
    QRegularExpressionMatch m;
    if (!service.waitForStarted(5000)
        || !waitUntil([&] {
               out += service.readAllStandardOutput();
               m = roomLine.match(QString::fromUtf8(out));
               return m.hasMatch();
           }, 15000)) {
        std::fprintf(stderr, "the platform did not start\n%s", out.constData());
        return 1;
    }
    const quint16 port = quint16(m.captured(1).toUInt());
    // Every client trusts the platform's authority (the real client reads QV_PLATFORM_CA).
    const QString authority = platformtls::AuthorityFile(data);
    qputenv("QV_PLATFORM_CA", authority.toLocal8Bit());
    QSslConfiguration tls;
    QString tlsError;
    if (!platformtls::ClientConfiguration(authority, &tls, &tlsError)) {
        std::fprintf(stderr, "%s\n", qPrintable(tlsError));
        return 1;
    }

    // The real client enters first, then the simulated ones.
    QProcess real;
    real.setProgram(QCoreApplication::applicationFilePath());
    real.setArguments({QStringLiteral("--one-client"), QString::number(port), QString::number(accounts.first()),
                       QString::number(room), QString::number(clients)});
    real.start();
    QByteArray realOut;
    if (!waitUntil([&] {
            realOut += real.readAllStandardOutput();
            return realOut.contains("entered") || realOut.contains("error");
        }, 30000) || !realOut.contains("entered")) {
        std::fprintf(stderr, "the real client did not enter: %s\n", realOut.constData());
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<SimClient>> sims;
    const int sim = clients - 1;
    int started = 0;
    const int inFlight = 64; // connections entering at once
    const bool done = waitUntil([&] {
        // Start more while few are entering.
        int entering = 0;
        for (const auto &s : sims)
            entering += !s->entered && !s->failed;
        while (started < sim && entering < inFlight) {
            auto s = std::make_unique<SimClient>();
            SimClient *p = s.get();
            QObject::connect(&p->socket, &QTcpSocket::readyRead, [p] { p->read(); });
            const int index = started + 1;
            QObject::connect(&p->socket, &QSslSocket::encrypted, [p, index, &accounts, room] {
                roomproto::EnterRoom e;
                e.room = room;
                e.account = int(accounts.at(index));
                e.digest = loginpkt::PasswordDigest(LoadPassword);
                p->socket.write(roomproto::Encode(roomproto::req::Enter, e));
            });
            p->socket.setSslConfiguration(tls);
            p->socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            sims.push_back(std::move(s));
            ++started;
            ++entering;
        }
        if (started < sim)
            return false;
        for (const auto &s : sims)
            if (s->failed || s->known < clients)
                return s->failed;
        return true;
    }, qBound(10, args.value(2, QStringLiteral("600")).toInt(), 3600) * 1000);
    const double seconds = clock.nsecsElapsed() / 1e9;

    int failed = 0;
    int incomplete = 0;
    qint64 frames = 0;
    for (const auto &s : sims) {
        failed += s->failed;
        frames += s->frames;
        if (s->known < clients) {
            if (++incomplete <= 5)
                std::fprintf(stderr, "a client knows %d users (entered %d, failed %d)\n", s->known, s->entered,
                             s->failed);
        }
    }
    waitUntil([&] {
        realOut += real.readAllStandardOutput();
        return realOut.contains("client users=") || real.state() == QProcess::NotRunning;
    }, 60000);
    const long serviceKiB = peakKiB(service.processId());
    std::printf("clients %d (1 engine in its own process, %d simulated) in room %d\n", clients, sim, room);
    std::printf("all joins known to all members: %s in %.2f s\n", done && failed == 0 ? "yes" : "NO", seconds);
    std::printf("joins per second %.0f\n", sim / seconds);
    std::printf("frames delivered to the simulated clients %lld\n", static_cast<long long>(frames));
    std::printf("service peak resident memory %ld KiB\n", serviceKiB);
    const QString clientLine = QString::fromUtf8(realOut).split('\n').filter(QStringLiteral("client users=")).value(0);
    std::printf("one real client: %s\n", qPrintable(clientLine));

    // Room windows enter the full room one after the other (each leaves before the next comes); the last one
    // stays for the chat phase. On a shared machine one entry can wait for a core, so the median counts.
    const int everyone = clients + 1;
    QProcess window;
    QByteArray windowOut;
    const auto windowLine = [&](const char *key) {
        return waitUntil([&] {
            windowOut += window.readAllStandardOutput();
            return windowOut.contains(key) || windowOut.contains("error") || window.state() == QProcess::NotRunning;
        }, 120000) && windowOut.contains(key);
    };
    const QRegularExpression fields(QStringLiteral("entry_ms=([0-9.]+) list_ms=([0-9.]+) entry_cpu_ms=([0-9.]+) .*"
                                                   "window_kib=(-?\\d+) entry_kib=(-?\\d+) pss_added_kib=(-?\\d+)"));
    std::vector<double> entryMs, listMs, cpuMs, serviceMs, windowMb, entryMb, addedMb;
    bool windowIn = false;
    for (int trial = 0; trial < trials; ++trial) {
        const bool last = trial == trials - 1;
        window.setProgram(QCoreApplication::applicationFilePath());
        window.setArguments({QStringLiteral("--window-client"), data, QString::number(port),
                             QString::number(accounts.last()), loginpkt::PasswordDigest(LoadPassword),
                             QString::number(room), QString::number(everyone)});
        window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        windowOut.clear();
        const double serviceCpuBefore = procstat::cpuSecondsOf(service.processId()) * 1000;
        window.start();
        windowIn = windowLine("window users=");
        // The service's CPU from the window's start to its complete list: its handling of this entry (the
        // others are quiet then).
        const double serviceCpu = procstat::cpuSecondsOf(service.processId()) * 1000 - serviceCpuBefore;
        const QString line = QString::fromUtf8(windowOut).split('\n').filter(QStringLiteral("window users=")).value(0);
        const auto got = fields.match(line);
        if (!windowIn || !got.hasMatch()) {
            std::printf("room window entering %d present: FAILED %s\n", everyone - 1, qPrintable(line));
            windowIn = false;
            break;
        }
        entryMs.push_back(got.captured(1).toDouble());
        listMs.push_back(got.captured(2).toDouble());
        cpuMs.push_back(got.captured(3).toDouble());
        serviceMs.push_back(serviceCpu);
        windowMb.push_back(got.captured(4).toDouble() / 1024);
        entryMb.push_back(got.captured(5).toDouble() / 1024);
        addedMb.push_back(got.captured(6).toDouble() / 1024);
        std::printf("room window %d entering %d present: complete list shown %.1f ms (list %.1f ms), window CPU %.1f ms, "
                    "service CPU %.0f ms; memory: window %.1f MB, entry %.1f MB\n",
                    trial + 1, everyone - 1, entryMs.back(), listMs.back(), cpuMs.back(), serviceCpu, windowMb.back(),
                    entryMb.back());
        std::fflush(stdout);
        if (!last || chatSeconds <= 0) {
            window.write("end\n");
            window.closeWriteChannel();
            window.waitForFinished(10000);
            // The service has told everyone that the window left before the next one comes.
            waitUntil([] { return false; }, 300);
        }
    }
    if (windowIn) {
        const auto med = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf("  median of %d: time to the complete user list %.1f ms (%.1f us per user; min %.1f), window CPU %.1f ms, "
                    "service CPU %.0f ms; memory added %.1f MB = the window %.1f MB + entering %.1f MB (%.1f KB per user)\n",
                    int(entryMs.size()), med(entryMs), med(entryMs) * 1000 / everyone,
                    *std::min_element(entryMs.begin(), entryMs.end()), med(cpuMs), med(serviceMs), med(addedMb),
                    med(windowMb), med(entryMb), med(entryMb) * 1024 / everyone);
    }
    bool busyOk = true;
    if (windowIn && chatSeconds > 0) {
        window.write(QByteArray("chat ") + QByteArray::number(chatSeconds) + '\n');
        windowLine("chatting");
        // 50 members chat 2 lines a second each, their starts spread over the half second.
        const int chatters = std::min<int>(50, int(sims.size()));
        std::vector<std::unique_ptr<QTimer>> timers;
        qint64 sent = 0;
        for (int i = 0; i < chatters; ++i) {
            auto t = std::make_unique<QTimer>();
            t->setInterval(500);
            SimClient *c = sims[size_t(i)].get();
            QObject::connect(t.get(), &QTimer::timeout, [c, i, &sent] {
                roomproto::SendChat m;
                m.html = QStringLiteral("<font color=#000000>第%1行：大家好，今天的歌真好听！</font>").arg(++sent);
                c->socket.write(roomproto::Encode(roomproto::req::Chat, m));
                Q_UNUSED(i);
            });
            QTimer::singleShot(i * 500 / chatters, t.get(), [p = t.get()] { p->start(); });
            timers.push_back(std::move(t));
        }
        const bool reported = windowLine("busy ");
        for (auto &t : timers)
            t->stop();
        const QString busy = QString::fromUtf8(windowOut).split('\n').filter(QStringLiteral("busy ")).value(0);
        std::printf("busy room: %d of %d members chat 2 lines/s for %d s (%lld lines sent): %s\n", chatters, everyone,
                    chatSeconds, static_cast<long long>(sent), reported ? qPrintable(busy) : "no report");
        busyOk = reported;
        window.closeWriteChannel();
        window.waitForFinished(10000);
    }

    for (auto &s : sims)
        s->socket.abort();
    service.terminate();
    service.waitForFinished(5000);
    real.waitForFinished(10000);
    return done && failed == 0 && windowIn && busyOk ? 0 : 1;
}
