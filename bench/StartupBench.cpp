// Start-up benchmark: runs the client with its start-up probe and the bare QApplication baseline several
// times each, in one run, and reports medians and the ratios
//   client start-up (process start to login dialog shown) / baseline (process start to empty dialog shown)
//   resource module creation / QApplication creation.
// Usage: startup_bench [runs]   (offscreen platform unless QT_QPA_PLATFORM is set)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// One child process's outcome: wall milliseconds from start to exit, and every name=value number
// its probe printed.
struct Run
{
    double wallMs = 0;
    std::map<QString, double> fields;
};

// Runs the program once with QV_STARTUP_PROBE=1, using the offscreen platform only if the
// inherited environment sets none. It fails if the process hasn't finished within 60 s or if no
// field was parsed.
bool runOnce(const QString &program, const QString &workDir, Run &out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains("QT_QPA_PLATFORM"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QV_STARTUP_PROBE", "1");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    if (!p.waitForFinished(60000))
        return false;
    // Wall time includes process teardown; for example, 123456789 ns becomes 123.46 ms.
    out.wallMs = t.nsecsElapsed() / 1e6;
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QRegularExpression re(QStringLiteral("(\\w+)=([0-9.]+)"));
    // Only text from "probe" onward is scanned. Each word=number pair is stored, and a repeated
    // name keeps its last value; "app_ms=12.5" gives fields["app_ms"] = 12.5.
    for (auto it = re.globalMatch(text.mid(text.indexOf("probe"))); it.hasNext();) {
        auto m = it.next();
        out.fields[m.captured(1)] = m.captured(2).toDouble();
    }
    return !out.fields.empty();
}

// Sorts a copy and takes the element at size/2, which is the upper middle for even counts:
// {1,2,3,4} gives 3. An empty input gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument makes atoi return 0, which is raised to 1 run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const QString client = QStringLiteral(QV_PROGRAM_DIR "/ChatRoom");
    const QString baseline = QStringLiteral(QV_BENCH_DIR "/bench_qapp_baseline");

    std::vector<double> cShown, cApp, cRes, cWall, bShown, bApp, bWall;
    for (int i = 0; i < runs; ++i) {
        Run c, b;
        // Client and baseline alternate within each run. Any single failure aborts the whole
        // benchmark with exit code 1.
        if (!runOnce(client, QStringLiteral(QV_PROGRAM_DIR), c) || !runOnce(baseline, QStringLiteral(QV_BENCH_DIR), b)) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        // operator[] inserts 0 for a name the probe didn't print, so a missing value enters the
        // median as 0.
        cShown.push_back(c.fields["login_shown_ms"]);
        cApp.push_back(c.fields["app_ms"]);
        cRes.push_back(c.fields["resmodule_ms"]);
        cWall.push_back(c.wallMs);
        bShown.push_back(b.fields["dialog_shown_ms"]);
        bApp.push_back(b.fields["app_ms"]);
        bWall.push_back(b.wallMs);
    }
    const double shown = median(cShown), base = median(bShown), res = median(cRes), appMs = median(bApp);
    std::printf("runs: %d (medians)\n", runs);
    std::printf("client: QApplication %.2f ms, resource module %.2f ms, login dialog shown at %.2f ms (process wall %.1f ms)\n",
                median(cApp), res, shown, median(cWall));
    std::printf("baseline: QApplication %.2f ms, empty dialog shown at %.2f ms (process wall %.1f ms)\n", appMs,
                base, median(bWall));
    // Each ratio prints 0.00 when its denominator median is not positive.
    std::printf("ratio start-up / baseline dialog: %.2f\n", base > 0 ? shown / base : 0.0);
    std::printf("ratio resource module / QApplication creation: %.2f\n", appMs > 0 ? res / appMs : 0.0);
    std::printf("ratio process wall client / baseline: %.2f\n", median(bWall) > 0 ? median(cWall) / median(bWall) : 0.0);
    return 0;
}
