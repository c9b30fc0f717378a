// Room directory benchmark (Google Benchmark): a reply of 500 areas merged into a list that already shows
// the same 500 areas, every count changed (the usual 30-second refresh), against reading the reply alone.
//   - Parse: the reply body to entries;
//   - Merge: the entries into the 500 current ones (list changes go nowhere);
//   - ManagerRefresh: what the hall does per refresh: parse, merge and update the items of a list widget.
// At the end it prints the merge and the refresh as ratios of the parse.
// Usage: directory_bench [benchmark flags]   (offscreen platform unless QT_QPA_PLATFORM is set)
#include "Gbk.h"
#include "NavigateManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kAreas = 500;

// A reply listing kAreas areas; `round` shifts every count so that consecutive rounds differ everywhere.
QByteArray replyBody(int round)
{
    const QString names = QStringLiteral("欢乐音乐交友游戏情感聊天大厅频道专区会所");
    QString json = QStringLiteral("response({\"total\":%1,\"area\":[").arg(kAreas * 10 + round);
    for (int i = 0; i < kAreas; ++i) {
        if (i)
            json += QLatin1Char(',');
        const QString name = names.mid((i * 3) % (names.size() - 4), 4) + QString::number(i);
        json += QStringLiteral("{\"itemid\":%1,\"name\":\"%2\",\"kindid\":%3,\"imgid\":%4,\"count\":%5,"
                               "\"url\":\"http://127.0.0.1:7480/mini/area?id=%1\"}")
                    .arg(1000 + i)
                    .arg(name)
                    .arg(i % 7)
                    .arg(1 + i % 12)
                    .arg((i * 37 + round) % 900);
    }
    json += QStringLiteral("]})");
    return gbk::encode(json);
}

struct NullList : INavigateList
{
    void AddItem(const TNavigateEntry &) override {}
    void SetItemTitle(const QString &, const QString &) override {}
    void SetItemImage(const QString &, qint16) override {}
    void SetItemCaption(const QString &, qint32) override {}
    void RemoveItem(const QString &) override {}
};

std::map<std::string, double> g_ns; // benchmark name -> ns per iteration

void record(benchmark::State &state, const char *name, double totalNs)
{
    if (state.iterations() > 0)
        g_ns[name] = totalNs / double(state.iterations());
}

void Parse(benchmark::State &state)
{
    const QByteArray body = replyBody(1);
    QElapsedTimer t;
    qint64 ns = 0;
    for (auto _ : state) {
        t.start();
        auto r = ParseDirectoryReply(body);
        ns += t.nsecsElapsed();
        benchmark::DoNotOptimize(r);
    }
    record(state, "parse", double(ns));
}

void Merge(benchmark::State &state)
{
    const QList<TNavigateEntry> a = ParseDirectoryReply(replyBody(1))->Area;
    const QList<TNavigateEntry> b = ParseDirectoryReply(replyBody(2))->Area;
    QList<TNavigateEntry> current;
    NullList list;
    MergeDirectory(current, a, list);
    bool flip = false;
    QElapsedTimer t;
    qint64 ns = 0;
    for (auto _ : state) {
        flip = !flip;
        t.start();
        const bool changed = MergeDirectory(current, flip ? b : a, list);
        ns += t.nsecsElapsed();
        benchmark::DoNotOptimize(changed);
    }
    record(state, "merge", double(ns));
}

void ManagerRefresh(benchmark::State &state)
{
    QListWidget widget;
    QLabel count;
    TNavigateManager manager(&widget, &count);
    const QByteArray a = replyBody(1), b = replyBody(2);
    manager.ReplyReceived(a);
    bool flip = false;
    QElapsedTimer t;
    qint64 ns = 0;
    for (auto _ : state) {
        flip = !flip;
        t.start();
        manager.ReplyReceived(flip ? b : a);
        ns += t.nsecsElapsed();
    }
    if (widget.count() != kAreas)
        state.SkipWithError("the list does not hold the areas");
    record(state, "refresh", double(ns));
}

BENCHMARK(Parse)->Unit(benchmark::kMicrosecond);
BENCHMARK(Merge)->Unit(benchmark::kMicrosecond);
BENCHMARK(ManagerRefresh)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double parse = g_ns["parse"];
    if (parse > 0) {
        std::printf("\n%d-area reply: parse %.1f us, merge %.1f us (%.2f x parse), hall refresh %.1f us (%.2f x parse)\n",
                    kAreas, parse / 1000.0, g_ns["merge"] / 1000.0, g_ns["merge"] / parse, g_ns["refresh"] / 1000.0,
                    g_ns["refresh"] / parse);
    }
    return 0;
}
