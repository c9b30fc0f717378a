// Media through the TURN relay against the direct path, and a busy media room, measured in one run inside the
// namespaces of tests/avengine/in-nat-topology.sh (the platform with Janus and coturn in this process's
// namespace, clients' engines in media_peer processes in the home and street namespaces):
//
//  - first picture (OpenStream to the first OnVideoOut) and one-way latency (the picture's time strip, read
//    from the receiver's current picture every 100 ms) of a receiver at home: direct without a relay offered,
//    direct with the relay offered, and through the relay over TCP/TLS with every UDP packet dropped at the
//    home router; in turn, `tries` times each;
//  - a busy room: one publisher on the street and 1, 10 and 50 receivers (other users, each with a key of its
//    own, at most 10 engines per media_peer process): CPU and memory of Janus, of this process (platform and
//    room clients) and of the receiving processes, per receiver, over a window after the pictures came.
//
//   media_relay_bench [--tries N] [--window S] [--receivers 1,10,50]
// Without the namespaces it runs itself again through in-nat-topology.sh (needs root).
#include "MediaPeerProcess.h"
#include "MediaTestSupport.h"
#include "ProcStat.h"

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace mediatest;

namespace {

// Takes the samples by value, so sorting leaves the caller's vector as it was. An empty list gives
// -1, which the report prints as it is.
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    // For an even count this picks the upper of the two middle values: {10, 20, 30, 40} gives v[2]
    // = 30.
    return v[v.size() / 2];
}

// Resident memory in MB of the process pid, where 0 means this process. Gives -1 if the status
// file cannot be opened or has no VmRSS line.
double rssMB(qint64 pid)
{
    QFile f(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

// The condition never holds, so only the time limit ends the wait and the whole ms always passes.
void idle(int ms) { waitUntil([] { return false; }, ms); }

} // namespace

int main(int argc, char **argv)
{
    // An empty QV_NS_HOME means this is not inside the topology. The program runs again through
    // in-nat-topology.sh with "public", this executable's path and the original arguments. execv
    // comes back only on failure.
    if (qEnvironmentVariableIsEmpty("QV_NS_HOME")) {
        std::vector<char *> args{const_cast<char *>("in-nat-topology.sh"), const_cast<char *>("public")};
        char self[4096];
        // readlink does not add a terminating 0, so one byte is kept free for the 0 written below.
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0)
            return 2;
        self[n] = 0;
        args.push_back(self);
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execv(QV_SOURCE_DIR "/tests/avengine/in-nat-topology.sh", args.data());
        std::perror("media_relay_bench: in-nat-topology.sh");
        return 2;
    }
    // Set before QApplication is built, and set even when the variable already has a value.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int tries = 5, window = 5;
    QList<int> counts{1, 10, 50};
    const QStringList args = app.arguments();
    // Options are read in pairs. A last option with no value is ignored, and an unknown option is
    // skipped with its value. Values are clamped, and a non-number reads as 0 and becomes the
    // minimum: "--tries 50" gives 20, "--window x" gives 2.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--tries"))
            tries = qBound(1, args[i + 1].toInt(), 20);
        else if (args[i] == QLatin1String("--window"))
            window = qBound(2, args[i + 1].toInt(), 60);
        else if (args[i] == QLatin1String("--receivers")) {
            // --receivers replaces the default counts: "5,,200" gives 5, 1, 100. split always
            // yields at least one element, so counts is never empty for max_element.
            counts.clear();
            for (const QString &c : args[i + 1].split(QLatin1Char(',')))
                counts << qBound(1, c.toInt(), 100);
        }
    }
    const int most = *std::max_element(counts.begin(), counts.end());
    // Returns 1 so that `return fail(...)` ends main with exit code 1.
    const auto fail = [](const QString &what) {
        std::fprintf(stderr, "media_relay_bench: %s\n", qPrintable(what));
        return 1;
    };

    // The per-address and burst limits grow with the largest room. All busy-room receivers come
    // from the street. With most = 50: 58 media requests, 66 room connections, a check burst of
    // 66, and rtpPortMax at rtpPortMin + 240.
    MediaPlatform p([&](PlatformConfig &c) {
        c.turnEnabled = true;
        c.turnTlsPort = 5349;
        c.mediaRequestsPerAddress = most + 8; // every receiver of the busy room comes from the street's address
        c.roomMaxConnectionsPerAddress = most + 16;
        c.passwordIterations = 1000;
        c.checkBurst = most + 16;
        c.checksPerMinute = 6000;
        c.rtpPortMax = quint16(c.rtpPortMin + 4 * most + 40);
    });
    if (!p.ready())
        return fail(p.problem());
    const QString server = qEnvironmentVariable("QV_MEDIA_TEST_ADDRESS");
    // Janus's process id, sampled for CPU and memory in measure.
    const qint64 janus = p.platform->janusServer()->processId();
    RoomClient holder, viewer;
    // The wait needs a space in both keys, and the key up to that space later serves as the key
    // without the relay.
    if (!holder.enterAndWait(p.roomPort(), 1001, Host.number, QString::fromLatin1(Host.password))
        || !viewer.enterAndWait(p.roomPort(), 1001, Vip.number, QString::fromLatin1(Vip.password))
        || !waitUntil([&] { return keyOf(holder).contains(' ') && keyOf(viewer).contains(' '); }))
        return fail(QStringLiteral("cannot enter room 1001 (or no relay offered)"));
    // The stream watched by every receiver comes from the viewer once it has seen the host take
    // the microphone.
    holder.engine->OpenMic(1);
    if (!viewer.sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == Host.number; }))
        return fail(QStringLiteral("the microphone was not taken"));
    const int stream = streamOf(viewer, Host.number);
    // The publisher runs for 900 s on the street, long enough for both parts. Up to 15 s are
    // allowed for its first pictures.
    PeerProcess publisher(qEnvironmentVariable("QV_NS_STREET"), server, keyOf(holder),
                          {QStringLiteral("publish:%1").arg(stream), QStringLiteral("--seconds"), QStringLiteral("900")});
    if (!waitUntil([&] { return publisher.field(stream, QStringLiteral("pictures")).toInt() > 0; }, 15000))
        return fail(QStringLiteral("the publisher does not start: ") + publisher.report(stream));

    // ---- Direct against the relay -----------------------------------------------------------------------
    std::printf("first picture and one-way latency at home, direct and through the relay with no UDP at the home "
                "router; %d tries each, alternating\n", tries);
    // Flushed so that the heading shows before the long measurements when stdout is a pipe.
    std::fflush(stdout);
    // Results for one way of receiving: first-picture times and latency samples, plus the path
    // each try reported.
    struct Sample
    {
        std::vector<double> first, latency;
        QStringList paths;
    } plain, direct, relayed;
    // plain: the key without the relay, as from a platform that offers none (the description goes out without
    // waiting for the relay's candidates).
    const QByteArray plainKey = keyOf(viewer).left(keyOf(viewer).indexOf(' '));
    // Each try runs the three cases in turn, so drift over the run falls on all three alike.
    for (int t = 0; t < tries; ++t) {
        for (Sample *s : {&plain, &direct, &relayed}) {
            QString error;
            // Only the relayed case installs NoUdpRules. The other two clear the rules with an
            // empty string, so a relayed try never leaves UDP blocked for the next one.
            if (!setRouterFirewall(s == &relayed ? QString::fromLatin1(NoUdpRules) : QString(), &error))
                return fail(QStringLiteral("nft: ") + error);
            {
                // The braces end the receiver before the wait below for the media server to count
                // one peer again.
                PeerProcess receiver(qEnvironmentVariable("QV_NS_HOME"), server, s == &plain ? plainKey : keyOf(viewer),
                                     {QStringLiteral("watch:%1").arg(stream), QStringLiteral("--every"), QStringLiteral("100"),
                                      QStringLiteral("--seconds"), QStringLiteral("60")});
                if (!waitUntil([&] { return receiver.field(stream, QStringLiteral("first")).toInt() > 0; }, 20000))
                    return fail(QStringLiteral("no picture at home: ") + receiver.report(stream));
                s->first.push_back(receiver.field(stream, QStringLiteral("first")).toDouble());
                // Latency: each report reads the current picture's age; 3 s of them.
                QString last;
                // Polls for the full 3 s because the lambda always returns false. A report is
                // counted only when it differs from the last one, so an unchanged report adds no
                // second sample. Negative latencies are skipped. With --every 100 this gives up to
                // about 30 samples.
                waitUntil([&] {
                    const QString now = receiver.report(stream);
                    if (now != last) {
                        last = now;
                        const double l = PeerProcess::fieldOf(now, QStringLiteral("latency")).toDouble();
                        if (l >= 0)
                            s->latency.push_back(l);
                    }
                    return false;
                }, 3000);
                s->paths << receiver.field(stream, QStringLiteral("path"));
            }
            // The next try starts only once the broker is back to one peer, so two receivers never
            // overlap.
            if (!waitUntil([&] { return p.platform->mediaBroker()->peerCount() == 1; }, 10000))
                return fail(QStringLiteral("the receiver did not leave the media server"));
        }
    }
    // Clears the router rules for the busy room. Its result is not checked.
    setRouterFirewall(QString());
    // Copies the list, drops duplicates and joins it: five tries of "relay" print as "relay".
    const auto paths = [](QStringList l) {
        l.removeDuplicates();
        return l.join(QLatin1Char(','));
    };
    std::printf("  no relay:      first picture median %6.0f ms, latency median %5.0f ms (%zu samples), path %s\n",
                median(plain.first), median(plain.latency), plain.latency.size(), qPrintable(paths(plain.paths)));
    std::printf("  direct:        first picture median %6.0f ms, latency median %5.0f ms (%zu samples), path %s\n",
                median(direct.first), median(direct.latency), direct.latency.size(), qPrintable(paths(direct.paths)));
    std::printf("  relay TCP/TLS: first picture median %6.0f ms, latency median %5.0f ms (%zu samples), path %s\n",
                median(relayed.first), median(relayed.latency), relayed.latency.size(), qPrintable(paths(relayed.paths)));
    // Ratios of the medians: relayed first picture 900 ms against direct 600 ms prints 1.50.
    std::printf("  relay/direct: first picture %.2f, latency %.2f (latency includes up to 100 ms of polling, alike "
                "for both)\n",
                median(relayed.first) / median(direct.first), median(relayed.latency) / median(direct.latency));
    std::printf("  relay offered/none, direct path: first picture %.2f (the description waits for the relay's "
                "candidates)\n",
                median(direct.first) / median(plain.first));
    std::fflush(stdout);

    // ---- A busy room --------------------------------------------------------------------------------------
    std::vector<std::unique_ptr<RoomClient>> members;
    QString error;
    for (int i = 0; i < most; ++i) {
        // One account per receiver, numbered by index, all with password "pw", so each receiver is
        // a separate user with a key of its own.
        const auto a = p.platform->store().createAccount(QStringLiteral("观众%1").arg(i), QStringLiteral("pw"), false, 0, &error);
        if (!a)
            return fail(QStringLiteral("account: ") + error);
        members.push_back(std::make_unique<RoomClient>());
        if (!members.back()->enterAndWait(p.roomPort(), 1001, int(a->number), QStringLiteral("pw")))
            return fail(QStringLiteral("member %1 did not enter").arg(i));
    }
    // Keys go to the peer processes on their command lines, so every member must hold one before
    // any receiver starts.
    if (!waitUntil([&] { return std::all_of(members.begin(), members.end(), [](const auto &m) { return !keyOf(*m).isEmpty(); }); }))
        return fail(QStringLiteral("not every member got a media key"));
    std::printf("\nbusy room: one publisher (street), N receivers on the street, at most 10 engines per process; %d s "
                "windows after the pictures came and 3 s settling\n",
                window);
    std::printf("  %-3s %8s %10s %11s %10s %11s %12s %9s\n", "N", "pictures", "Janus MB", "Janus %core", "platf. MB",
                "platf. %core", "engines %core", "latency");
    // One row of the busy room. n = 0 is the baseline with the publisher only.
    struct Stage
    {
        int n;
        double janusMB, janusCpu, selfMB, selfCpu, enginesCpu, latency;
    };
    std::vector<Stage> stages;
    // Lets things settle for 3 s, then samples CPU seconds before and after an idle window. It
    // turns the difference into percent of one core: 0.5 s of CPU over 5.0 s is 10 %. Index 0 is
    // Janus and index 1 is this process. Every later index is a receiving process, and these are
    // summed into the engines figure.
    const auto measure = [&](int n, const std::vector<std::unique_ptr<PeerProcess>> &peers) -> Stage {
        idle(3000);
        // 0 stands for this process: it becomes getpid() for CPU and stays 0 for rssMB.
        std::vector<qint64> pids{janus, 0};
        for (const auto &peer : peers)
            pids.push_back(peer->processId());
        std::vector<double> before;
        for (qint64 pid : pids)
            before.push_back(procstat::cpuSecondsOf(pid ? pid : ::getpid()));
        QElapsedTimer wall;
        wall.start();
        idle(window * 1000);
        // Divides by the measured span, not by window, so an idle that runs long does not inflate
        // the percentages.
        const double s = wall.elapsed() / 1000.0;
        std::vector<double> used;
        for (size_t i = 0; i < pids.size(); ++i)
            used.push_back((procstat::cpuSecondsOf(pids[i] ? pids[i] : ::getpid()) - before[i]) / s * 100);
        double engines = 0;
        for (size_t i = 2; i < used.size(); ++i)
            engines += used[i];
        // Median over every report line each peer holds that has a latency of 0 or more.
        std::vector<double> latency;
        for (const auto &peer : peers)
            for (const QString &line : peer->reports())
                if (PeerProcess::fieldOf(line, QStringLiteral("latency")).toDouble() >= 0)
                    latency.push_back(PeerProcess::fieldOf(line, QStringLiteral("latency")).toDouble());
        // Memory is read once, at the end of the window.
        return {n, rssMB(janus), used[0], rssMB(0), used[1], engines, median(latency)};
    };
    std::vector<std::unique_ptr<PeerProcess>> peers;
    stages.push_back(measure(0, peers));
    // Receivers started so far across all stages, so stages build on each other: going from 10 to
    // 50 adds only 40.
    int opened = 0;
    for (int n : counts) {
        // Receivers are started in groups of at most 10 keys per process. n = 1 starts member 0
        // alone. n = 10 adds members 1 to 9 in one process. n = 50 adds members 10 to 49 in four
        // processes of ten.
        while (opened < n) {
            QStringList streams{QStringLiteral("--every"), QStringLiteral("1000"), QStringLiteral("--seconds"), QStringLiteral("600")};
            const int first = opened;
            for (; opened < n && opened - first < 10; ++opened)
                streams << QStringLiteral("--key") << QString::fromLatin1(keyOf(*members[opened])) << QStringLiteral("watch:%1").arg(stream);
            // Each process gets the key of its group's first member, plus one --key per stream it
            // watches.
            peers.push_back(std::make_unique<PeerProcess>(qEnvironmentVariable("QV_NS_STREET"), server,
                                                          keyOf(*members[first]), streams));
        }
        // Counts report lines, across all processes, that show a positive picture count.
        const auto showing = [&] {
            int k = 0;
            for (const auto &peer : peers)
                for (const QString &line : peer->reports())
                    k += PeerProcess::fieldOf(line, QStringLiteral("pictures")).toInt() > 0;
            return k;
        };
        // The time limit grows with n: 40 s for n = 50. The result is not checked, but the count
        // of lines shown is printed beside n, so a shortfall shows.
        waitUntil([&] { return showing() >= n; }, 20000 + 400 * n);
        const int shown = showing();
        Stage s = measure(n, peers);
        stages.push_back(s);
        std::printf("  %-3d %8d %10.1f %11.1f %10.1f %11.1f %12.1f %7.0f ms\n", n, shown, s.janusMB, s.janusCpu, s.selfMB,
                    s.selfCpu, s.enginesCpu, s.latency);
        std::fflush(stdout);
    }
    const Stage &s0 = stages[0];
    std::printf("  per receiver (against N=0):\n");
    // Each stage minus the baseline, divided by n: Janus at 12 % for N = 50 against 2 % for N = 0
    // gives 0.20 %core per receiver. Engines are not subtracted because the baseline has none.
    for (size_t i = 1; i < stages.size(); ++i) {
        const Stage &s = stages[i];
        std::printf("    N=%-3d Janus %+.2f MB, %.2f %%core; platform %.2f %%core; engine %.1f %%core per received stream\n",
                    s.n, (s.janusMB - s0.janusMB) / s.n, (s.janusCpu - s0.janusCpu) / s.n, (s.selfCpu - s0.selfCpu) / s.n,
                    s.enginesCpu / s.n);
    }
    // The last stage measured, which is the last count given, not necessarily the largest.
    const Stage &top = stages.back();
    const double janusPer = (top.janusCpu - s0.janusCpu) / top.n;
    // Printed only for a positive figure, so the division below never uses zero or a negative
    // value: 0.20 %core gives 500 receivers per core and 16000 on 32 cores.
    if (janusPer > 0)
        std::printf("  on paper: Janus at %.2f %%core per receiver forwards to about %.0f receivers per core, %.0f on 32 "
                    "cores (memory %.1f MB per receiver); here the receiving engines (%.1f %%core each) share the same 2 "
                    "cores and are the limit\n",
                    janusPer, 100 / janusPer, 3200 / janusPer, (top.janusMB - s0.janusMB) / top.n, top.enginesCpu / top.n);
    peers.clear();
    return 0;
}
