// The media path, measured in one run with a platform (room service, media signalling and Janus) in-process
// and every engine loaded from libAVEngine.so of the program folder, sending the synthetic picture:
//
//  - first picture: OpenStream on a receiver to its first OnVideoOut, the publisher already on the air, and
//    OpenStream on a publisher and a receiver at the same moment to the receiver's first picture;
//  - one-way latency: the picture's time strip (wall-clock ms at which the sender made the frame) read back
//    from the receiver's current picture through CaptureFrame, polled on a timer, against one UDP round trip
//    between the namespace's two test addresses;
//  - cost: process RSS/PSS and CPU with one publisher and 0, 1, 3 and 10 receivers, and Janus's RSS and CPU.
//
// Media never touches the machine's network: without QV_MEDIA_TEST_ADDRESS the program runs itself again
// through tests/avengine/in-media-netns.sh (a network namespace holding only loopback and a veth pair on
// 10.77.0.1/10.77.0.2), and it refuses to run in a namespace with any other interface.
//
//   media_bench [--tries N] [--samples N] [--poll MS] [--window S] [--gap MS]
//     defaults: 5 tries of each first-picture case 1500 ms apart, 100 latency samples, 20 ms polling, 5 s cost
//     windows
#include "MediaNamespace.h"
#include "MediaTestSupport.h"
#include "ProcStat.h"
#include "TestPicture.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <climits>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

using namespace mediatest;

namespace {

using medianamespace::PeerAddress;
using medianamespace::ServerAddress;

QElapsedTimer benchClock;

double ms(qint64 ns) { return ns / 1e6; }

// ---- Measuring --------------------------------------------------------------------------------------------

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p * double(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

// Runs the event loop for `ms` without polling.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// A kB value ("VmRSS:", "Threads:", "Pss:") of a /proc file.
double procValue(const QString &file, const QByteArray &field)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble();
    return -1;
}

struct Memory
{
    double rssMB = 0;
    int threads = 0;
};

Memory memoryOf(const QString &pid)
{
    Memory m;
    m.rssMB = procValue(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS:") / 1024;
    m.threads = int(procValue(QStringLiteral("/proc/%1/status").arg(pid), "Threads:"));
    return m;
}

double ownCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of each thread of this process by name ("comm"), threads of one name summed.
std::map<QString, double> threadCpuSeconds()
{
    std::map<QString, double> out;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile f(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray all = f.readAll();
        const int open = all.indexOf('('), close = all.lastIndexOf(')');
        const QList<QByteArray> fields = all.mid(close + 2).split(' ');
        if (open < 0 || close < open || fields.size() < 13)
            continue;
        out[QString::fromUtf8(all.mid(open + 1, close - open - 1))] +=
            (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    return out;
}

// The busiest thread names between two readings, as "name 12.3%" over `wall` seconds.
QString busiestThreads(const std::map<QString, double> &before, const std::map<QString, double> &after, double wall, int count)
{
    std::vector<std::pair<double, QString>> used;
    for (const auto &[name, seconds] : after) {
        const auto it = before.find(name);
        used.emplace_back(seconds - (it == before.end() ? 0 : it->second), name);
    }
    std::sort(used.begin(), used.end(), std::greater<>());
    QStringList out;
    for (int i = 0; i < count && i < int(used.size()); ++i)
        out << QStringLiteral("%1 %2%").arg(used[size_t(i)].second).arg(used[size_t(i)].first / wall * 100, 0, 'f', 1);
    return out.join(QStringLiteral(", "));
}

// Median round trip (us) of UDP datagrams of `size` bytes from the peer address to an echo on the server
// address: the path media takes inside the namespace.
double udpRoundTripUs(int count, int size)
{
    const auto bound = [](const char *address) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            if (fd >= 0)
                close(fd);
            return -1;
        }
        return fd;
    };
    const int echo = bound(ServerAddress), client = bound(PeerAddress);
    if (echo < 0 || client < 0)
        return -1;
    sockaddr_in to{};
    socklen_t len = sizeof to;
    getsockname(echo, reinterpret_cast<sockaddr *>(&to), &len);
    ::connect(client, reinterpret_cast<sockaddr *>(&to), sizeof to);

    std::atomic<bool> stop{false};
    std::thread echoer([&] {
        std::vector<char> buffer(65536);
        pollfd p{echo, POLLIN, 0};
        while (!stop) {
            if (poll(&p, 1, 100) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            const ssize_t n = recvfrom(echo, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&from), &fl);
            if (n > 0)
                sendto(echo, buffer.data(), size_t(n), 0, reinterpret_cast<sockaddr *>(&from), fl);
        }
    });
    std::vector<char> out(size_t(size), 'x'), in(65536);
    std::vector<double> rtt;
    pollfd p{client, POLLIN, 0};
    for (int i = 0; i < count + 50; ++i) {
        QElapsedTimer t;
        t.start();
        send(client, out.data(), out.size(), 0);
        if (poll(&p, 1, 1000) <= 0 || recv(client, in.data(), in.size(), 0) != size)
            continue;
        if (i >= 50) // the first ones warm the path up
            rtt.push_back(t.nsecsElapsed() / 1e3);
    }
    stop = true;
    echoer.join();
    close(echo);
    close(client);
    return rtt.size() == size_t(count) ? median(rtt) : -1;
}

// Where captured pictures go: memory when it can be, so that writing them costs no disk time.
QString shotFolder()
{
    const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return base + QStringLiteral("/media-bench-XXXXXX");
}

// ---- Engines ----------------------------------------------------------------------------------------------

// A sink that notes when the first picture of the current stream was drawn.
class TimedSink : public IAVEngineSink
{
public:
    qint64 firstNs = -1;
    void OnVideoOut() override
    {
        if (firstNs < 0)
            firstNs = benchClock.nsecsElapsed();
    }
    void OnVolumeOut(uint32_t) override {}
    void OnFFTOut(const int16_t *, int32_t) override {}
    void OnClick() override {}
    void OnMouseDown() override {}
    void OnStreamFailed(int32_t) override {}
};

// One video slot's engine with the timed sink.
struct Slot : AV
{
    TimedSink timed;
    qint64 openedNs = -1;
    Slot()
    {
        if (engine)
            engine->SetSink(&timed);
    }
    ~Slot()
    {
        if (engine)
            engine->SetSink(nullptr);
    }
    int open(const QByteArray &key, int stream, bool own)
    {
        timed.firstNs = -1;
        openedNs = benchClock.nsecsElapsed();
        return AV::open(key, stream, own);
    }
    bool waitFirst(int ms = 15000) { return waitUntil([&] { return timed.firstNs >= 0; }, ms); }
};

} // namespace

int main(int argc, char **argv)
{
    if (const int refused = medianamespace::startMediaBench("media_bench", argv))
        return refused;
    QApplication app(argc, argv);
    benchClock.start();

    int tries = 5, samples = 100, pollMs = 20, windowS = 5, gapMs = 1500;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option = argv[i];
        const int value = std::max(1, atoi(argv[i + 1]));
        if (option == "--tries")
            tries = value;
        else if (option == "--samples")
            samples = value;
        else if (option == "--poll")
            pollMs = value;
        else if (option == "--window")
            windowS = value;
        else if (option == "--gap")
            gapMs = value;
        else {
            std::fprintf(stderr, "usage: media_bench [--tries N] [--samples N] [--poll MS] [--window S] [--gap MS]\n");
            return 2;
        }
    }
    const auto fail = [](const char *what) {
        std::fprintf(stderr, "media_bench: %s\n", what);
        return 1;
    };

    // Platform, Janus, and two members of 欢乐大厅: the holder of the first public microphone and a viewer.
    const Memory atStart = memoryOf(QStringLiteral("self"));
    MediaPlatform p;
    if (!p.ready()) {
        std::fprintf(stderr, "media_bench: %s\n", qPrintable(p.problem()));
        return 1;
    }
    const qint64 janusPid = p.platform->janusServer()->processId();
    RoomClient holder, viewer;
    if (!holder.enterAndWait(p.roomPort(), 1001, Owner.number, QString::fromLatin1(Owner.password))
        || !viewer.enterAndWait(p.roomPort(), 1001, Vip.number, QString::fromLatin1(Vip.password))
        || !waitUntil([&] { return !keyOf(holder).isEmpty() && !keyOf(viewer).isEmpty(); }))
        return fail("cannot enter room 1001");
    holder.engine->OpenMic(1);
    if (!viewer.sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == Owner.number; }))
        return fail("the microphone was not taken");
    const int stream = streamOf(viewer, Owner.number);
    const QByteArray holderKey = keyOf(holder), viewerKey = keyOf(viewer);

    // Baseline: UDP round trip of a video-packet-sized datagram on the namespace's path.
    const double rttUs = udpRoundTripUs(1000, 1200);
    if (rttUs <= 0)
        return fail("the UDP echo between the test addresses failed");
    std::printf("baseline: UDP round trip %s -> %s, 1200 bytes, median of 1000: %.1f us\n", PeerAddress, ServerAddress, rttUs);

    // The publisher goes on the air.
    const Memory beforeMedia = memoryOf(QStringLiteral("self"));
    Slot publisher;
    if (!publisher.engine)
        return fail(qPrintable(publisher.error));
    publisher.open(holderKey, stream, true);
    if (!publisher.waitFirst())
        return fail("the publisher shows no own picture");

    // ---- Cost of receivers: 0, 1, 3 and 10 --------------------------------------------------------------
    // Measured first, before any receiver has come and gone, so that the first receiver's share includes
    // what it loads once (decoders) and freed memory of earlier engines does not hide the cost.
    std::printf("\ncost: one publisher and N receivers in this process (%d s windows after 3 s settling); "
                "before any engine %.1f MB RSS, platform and room clients up %.1f MB\n",
                windowS, atStart.rssMB, beforeMedia.rssMB);
    std::printf("  %-3s %10s %8s %12s %12s %12s\n", "N", "RSS MB", "threads", "CPU %core", "Janus MB",
                "Janus %core");
    struct Stage
    {
        int receivers;
        Memory self, janus;
        double cpu, janusCpu, maxAgeMs;
        int stale;
    };
    std::vector<Stage> stages;
    std::vector<std::unique_ptr<Slot>> receivers;
    for (int target : {0, 1, 3, 10}) {
        // The receivers this stage adds open at once, as when a room's members all start watching a new holder.
        const size_t added = receivers.size();
        while (int(receivers.size()) < target) {
            receivers.push_back(std::make_unique<Slot>());
            receivers.back()->open(viewerKey, stream, false);
        }
        std::vector<double> firsts;
        for (size_t i = 0; i < receivers.size(); ++i) {
            if (!receivers[i]->waitFirst())
                return fail(qPrintable(QStringLiteral("a receiver of %1 shows no picture: %2").arg(target).arg(p.janusLog())));
            if (i >= added)
                firsts.push_back(ms(receivers[i]->timed.firstNs - receivers[i]->openedNs));
        }
        idle(3000);
        const double cpu0 = ownCpuSeconds(), janus0 = procstat::cpuSecondsOf(janusPid);
        const auto threads0 = threadCpuSeconds();
        const qint64 t0 = benchClock.nsecsElapsed();
        idle(windowS * 1000);
        const double wall = (benchClock.nsecsElapsed() - t0) / 1e9;
        const QString busiest = busiestThreads(threads0, threadCpuSeconds(), wall, 4);
        Stage s{target, memoryOf(QStringLiteral("self")), memoryOf(QString::number(janusPid)),
                (ownCpuSeconds() - cpu0) / wall * 100, (procstat::cpuSecondsOf(janusPid) - janus0) / wall * 100, 0, 0};
        // Every receiver still gets fresh pictures: the age of the one each shows now.
        QTemporaryDir shots(shotFolder());
        for (auto &r : receivers) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            const auto stamp = testpicture::decode(r->capture(shots.filePath(QStringLiteral("age.bmp"))));
            if (!stamp || testpicture::elapsed24(*stamp, now) > 1000)
                ++s.stale;
            else
                s.maxAgeMs = std::max(s.maxAgeMs, double(testpicture::elapsed24(*stamp, now)));
        }
        stages.push_back(s);
        std::printf("  %-3d %10.1f %8d %12.1f %12.1f %12.1f   newest picture age max %.0f ms%s\n", target,
                    s.self.rssMB, s.self.threads, s.cpu, s.janus.rssMB, s.janusCpu, s.maxAgeMs,
                    s.stale ? qPrintable(QStringLiteral(", %1 receivers stale or unreadable").arg(s.stale)) : "");
        if (!firsts.empty())
            std::printf("      %zu opened at once: first picture median %.0f ms, last %.0f ms\n", firsts.size(), median(firsts),
                        *std::max_element(firsts.begin(), firsts.end()));
        std::printf("      busiest threads: %s\n", qPrintable(busiest));
        std::fflush(stdout);
    }
    const Stage &s0 = stages[0];
    for (size_t i = 1; i < stages.size(); ++i) {
        const Stage &s = stages[i];
        std::printf("  %2d receivers: RSS growth per received stream %.1f MB, CPU %.1f %%core per stream, "
                    "Janus +%.1f MB, +%.1f %%core per stream\n",
                    s.receivers, (s.self.rssMB - s0.self.rssMB) / s.receivers,
                    (s.cpu - s0.cpu) / s.receivers, (s.janus.rssMB - s0.janus.rssMB) / s.receivers,
                    (s.janusCpu - s0.janusCpu) / s.receivers);
    }
    const Stage &s3 = stages[2], &s10 = stages[3];
    const double perStream = (s10.self.rssMB - s0.self.rssMB) / 10, marginal = (s10.self.rssMB - s3.self.rssMB) / 7;
    std::printf("  marginal RSS of receivers 4 to 10: %.1f MB each\n", marginal);
    std::printf("  memory per received stream %.1f MB (10 receivers) / target 40 MB = %.2f\n", perStream, perStream / 40);
    receivers.clear();
    if (!waitUntil([&] { return p.platform->mediaBroker()->peerCount() == 1; }, 10000))
        return fail("the receivers did not leave the media server");
    idle(500);

    // ---- First picture ----------------------------------------------------------------------------------
    const auto list = [](const std::vector<double> &v) {
        QStringList out;
        for (double x : v)
            out << QString::number(x, 'f', 0);
        return out.join(QLatin1Char(' '));
    };
    const auto onlyPublisherLeft = [&] { return waitUntil([&] { return p.platform->mediaBroker()->peerCount() == 1; }, 10000); };
    // Tries are spaced by `gapMs`, so that each receiver starts on its own.
    std::vector<double> onAir;
    for (int i = 0; i < tries; ++i) {
        auto r = std::make_unique<Slot>();
        r->open(viewerKey, stream, false);
        if (!r->waitFirst())
            return fail("a receiver shows no picture");
        onAir.push_back(ms(r->timed.firstNs - r->openedNs));
        r.reset();
        if (!onlyPublisherLeft())
            return fail("a receiver did not leave the media server");
        idle(gapMs);
    }
    std::printf("\nfirst picture (OpenStream to the first OnVideoOut), %d tries %d ms apart:\n", tries, gapMs);
    std::printf("  receiver, publisher on the air:      median %6.0f ms  [%s]  / target 1000 ms = %.2f, / round trip %.0f\n",
                median(onAir), qPrintable(list(onAir)), median(onAir) / 1000, median(onAir) * 1000 / rttUs);
    std::fflush(stdout);

    // The publisher and a receiver open at the same moment; an attempt whose receiver shows nothing within 10 s
    // is counted as failed and the pair starts again.
    std::vector<double> together, ownTogether;
    int failed = 0;
    for (int attempt = 0; int(together.size()) < tries && attempt < 2 * tries; ++attempt) {
        publisher.engine->CloseStream();
        if (!waitUntil([&] { return p.platform->mediaBroker()->peerCount() == 0; }, 10000))
            return fail("the publisher did not leave the media server");
        idle(gapMs);
        auto r = std::make_unique<Slot>();
        publisher.open(holderKey, stream, true);
        r->open(viewerKey, stream, false);
        if (!r->waitFirst(10000) || !publisher.waitFirst()) {
            ++failed;
            continue;
        }
        together.push_back(ms(r->timed.firstNs - r->openedNs));
        ownTogether.push_back(ms(publisher.timed.firstNs - publisher.openedNs));
        r.reset();
        if (!onlyPublisherLeft())
            return fail("a receiver did not leave the media server");
    }
    std::printf("  receiver, both opened together:      median %6.0f ms  [%s]\n", median(together), qPrintable(list(together)));
    std::printf("  publisher's own picture, same tries: median %6.0f ms  [%s]\n", median(ownTogether), qPrintable(list(ownTogether)));
    if (failed)
        std::printf("  FAILED: %d of %d attempts: the receiver showed no picture within 10 s\n", failed, failed + int(together.size()));
    std::fflush(stdout);
    if (together.empty())
        return fail(qPrintable(QStringLiteral("the publisher does not come back on the air: %1").arg(p.janusLog())));

    // ---- One-way latency --------------------------------------------------------------------------------
    Slot r;
    r.open(viewerKey, stream, false);
    if (!r.waitFirst())
        return fail("the latency receiver shows no picture");
    idle(1000);
    QTemporaryDir shots(shotFolder());
    const QString shot = shots.filePath(QStringLiteral("frame.bmp"));
    // The picture shown when polling starts has waited for an unknown time: it is not a sample.
    std::optional<uint32_t> last = testpicture::decode(r.capture(shot));
    std::vector<double> latency, captureCost;
    int polls = 0, unreadable = 0;
    QEventLoop loop;
    QTimer poller;
    poller.setTimerType(Qt::PreciseTimer);
    poller.setInterval(pollMs);
    QObject::connect(&poller, &QTimer::timeout, [&] {
        ++polls;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer cost;
        cost.start();
        const auto stamp = testpicture::decode(r.capture(shot));
        captureCost.push_back(cost.nsecsElapsed() / 1e6);
        if (!stamp) {
            ++unreadable;
            return;
        }
        if (last && *last == *stamp)
            return;
        last = stamp;
        latency.push_back(double(testpicture::elapsed24(*stamp, now)));
        if (int(latency.size()) >= samples)
            loop.quit();
    });
    QTimer::singleShot(samples * 500 + 10000, &loop, &QEventLoop::quit);
    poller.start();
    loop.exec();
    poller.stop();
    if (latency.empty())
        return fail("no latency samples");
    const double med = median(latency), p95 = percentile(latency, 0.95), half = pollMs / 2.0;
    std::printf("\none-way latency (frame made at the sender to the picture current at the receiver), %zu pictures, "
                "polled every %d ms (%d polls, %d unreadable, CaptureFrame+decode median %.2f ms):\n",
                latency.size(), pollMs, polls, unreadable, median(captureCost));
    std::printf("  as polled:                      median %6.1f ms, 95th %6.1f ms, min %.0f, max %.0f\n", med, p95,
                *std::min_element(latency.begin(), latency.end()), *std::max_element(latency.begin(), latency.end()));
    std::printf("  less half the polling interval: median %6.1f ms, 95th %6.1f ms  (a picture waits 0 to %d ms, "
                "%.0f on average, for the next poll)\n",
                med - half, p95 - half, pollMs, half);
    std::printf("  median / UDP round trip %.0f; median / target 150 ms = %.2f, 95th / target = %.2f\n",
                (med - half) * 1000 / rttUs, (med - half) / 150, (p95 - half) / 150);
    return 0;
}
