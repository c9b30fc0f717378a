// User list benchmark (Google Benchmark), one run:
//   - 2,000 users added to a shown panel (a busy room's entry), per user and in all;
//   - then 1,000 level changes, per change;
//   - a search keystroke over 1,000 and over 10,000 users (fill, match, rows rebuilt, the list laid out and
//     painted), per keystroke, against a plain substring scan of the same texts;
//   - the match step alone over the filled collection, against the same scan.
// At the end it prints the ratios and whether a keystroke stays within one 60 Hz frame (16 ms).
// Usage: userlist_bench [benchmark flags]   (offscreen platform unless QT_QPA_PLATFORM is set)
#include "UserListPanel.h"
#include "UserListRules.h"
#include "UserSearch.h"

#include <QApplication>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QMap>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kUsers = 1000;
constexpr int kEntryUsers = 2000;
constexpr int kManyUsers = 10000;

struct UserSpec
{
    int id, level, rank, star, mic, face;
    bool camera;
    QString name;
};

// A mixed room: Chinese nicknames and Latin ones, every level and a spread of ranks, stars and microphones.
std::vector<UserSpec> makeUsers(int count)
{
    {
        const QString surnames = QStringLiteral("张王李赵刘陈杨黄吴周徐孙马朱胡林郭何高罗郑梁谢宋唐许韩冯邓曹");
        const QString given = QStringLiteral("小明伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛超霞平刚桂兰飞燕");
        const int levels[] = {1, 1, 1, 1, 1, 1, 0, 25, 29, 30, 49, 50, 60, 70, 80, 100, 200, 235, 255};
        const int ranks[] = {100, 100, 100, 1010, 1020, 1022, 1023, 1030, 1040, 1050, 1060, 1070,
                             1080, 1090, 2010, 2011, 2012, 2013, 2014, 2015, 2025, 2030, 2500};
        std::vector<UserSpec> out;
        for (int i = 0; i < count; ++i) {
            UserSpec u;
            u.id = 10000 + i * 7;
            u.level = levels[i % std::size(levels)];
            u.rank = ranks[(i * 5) % std::size(ranks)];
            u.star = (i % 11 == 0) ? 2016 + i % 8 : 0;
            u.mic = (i % 17 == 0) ? 1 + i % 4 : 0;
            u.face = i % 39;
            u.camera = i % 3 == 0;
            if (i % 5 == 4)
                u.name = QStringLiteral("player_%1").arg(i);
            else
                u.name = QString(surnames.at(i % surnames.size())) + given.at((i / 3) % given.size())
                         + given.at((i * 7) % given.size());
            out.push_back(u);
        }
        return out;
    }
}

const std::vector<UserSpec> &roomUsers(int count = kUsers)
{
    static std::map<int, std::vector<UserSpec>> made;
    auto it = made.find(count);
    if (it == made.end())
        it = made.emplace(count, makeUsers(count)).first;
    return it->second;
}

void addAll(TUserListPanel &panel, int count = kUsers)
{
    for (const UserSpec &u : roomUsers(count))
        panel.AddUser(u.id, u.name, u.level, u.rank, u.star, u.mic, u.face, u.camera, false, false, -1);
}

std::unique_ptr<TUserListPanel> shownPanel()
{
    auto panel = std::make_unique<TUserListPanel>();
    panel->UpdateTimer()->stop();
    panel->resize(280, 600);
    panel->show();
    QApplication::setActiveWindow(panel.get());
    QApplication::processEvents();
    return panel;
}

// Counts paint events per widget class (QV_BENCH_PAINTS=1 prints them).
class PaintCounter : public QObject
{
public:
    QMap<QString, int> counts;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts[QString::fromLatin1(watched->metaObject()->className()) + u'/' + watched->objectName()];
        return false;
    }
};

// Per-operation time as a counter: seconds per operation.
void perOperation(benchmark::State &state, int operationsPerIteration)
{
    state.counters["per_op"] =
        benchmark::Counter(double(operationsPerIteration) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AddUsers(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = shownPanel();
        state.ResumeTiming();
        addAll(*panel, kEntryUsers);
        QApplication::processEvents(); // the view's layout and paint of the result
        state.PauseTiming();
        panel.reset();
        state.ResumeTiming();
    }
    perOperation(state, kEntryUsers);
}
BENCHMARK(BM_AddUsers)->Unit(benchmark::kMillisecond);

void BM_LevelChanges(benchmark::State &state)
{
    auto panel = shownPanel();
    addAll(*panel);
    QApplication::processEvents();
    const std::vector<UserSpec> &users = roomUsers();
    const int levels[] = {1, 30, 50, 25, 255, 49};
    int round = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < users.size(); ++i)
            panel->SetUserLevel(users[i].id, levels[(i + size_t(round)) % std::size(levels)]);
        QApplication::processEvents();
        ++round;
    }
    perOperation(state, kUsers);
}
BENCHMARK(BM_LevelChanges)->Unit(benchmark::kMillisecond);

// One keystroke in the search box: the text alternates between two one-letter searches so that every
// iteration is a change.
void BM_SearchKeystroke(benchmark::State &state)
{
    const int count = int(state.range(0));
    auto panel = shownPanel();
    addAll(*panel, count);
    QLineEdit *edit = panel->SearchEdit();
    edit->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    if (!edit->hasFocus()) {
        state.SkipWithError("the search box has no focus");
        return;
    }
    const QString texts[] = {QStringLiteral("z"), QStringLiteral("l")};
    int n = 0;
    qint64 rows = 0;
    PaintCounter paints;
    qApp->installEventFilter(&paints);
    QElapsedTimer clock;
    qint64 applyNs = 0;
    for (auto _ : state) {
        clock.start();
        edit->setText(texts[n++ % 2]);
        applyNs += clock.nsecsElapsed();
        QApplication::processEvents();
        rows += panel->Model()->rowCount();
    }
    qApp->removeEventFilter(&paints);
    if (qEnvironmentVariableIsSet("QV_BENCH_PAINTS"))
        for (auto it = paints.counts.cbegin(); it != paints.counts.cend(); ++it)
            std::printf("  painted %s: %.1f per keystroke\n", qPrintable(it.key()), double(it.value()) / double(state.iterations()));
    state.counters["apply_us"] = double(applyNs) / 1e3 / double(state.iterations());
    if (rows == 0)
        state.SkipWithError("the search found nothing");
    perOperation(state, 1);
}
BENCHMARK(BM_SearchKeystroke)->Arg(kUsers)->Arg(kManyUsers)->Unit(benchmark::kMillisecond);

// The same 1,000 texts scanned for the same letters with QString::contains, nothing else.
void BM_PlainSubstringScan(benchmark::State &state)
{
    QStringList texts;
    for (const UserSpec &u : roomUsers(int(state.range(0))))
        texts << u.name + QLatin1Char('\t') + QString::number(u.id);
    const QString needles[] = {QStringLiteral("z"), QStringLiteral("l")};
    int n = 0;
    for (auto _ : state) {
        const QString &needle = needles[n++ % 2];
        int found = 0;
        for (const QString &t : texts)
            found += t.contains(needle, Qt::CaseInsensitive);
        benchmark::DoNotOptimize(found);
    }
    perOperation(state, 1);
}
BENCHMARK(BM_PlainSubstringScan)->Arg(kUsers)->Arg(kManyUsers)->Unit(benchmark::kMicrosecond);

// The match step alone over a filled collection (four texts per item).
void BM_SearchMatchOnly(benchmark::State &state)
{
    TDataCollection search(nullptr);
    for (const UserSpec &u : roomUsers(int(state.range(0))))
        search.AddItem(QString::number(u.id), u.name + QLatin1Char('\t') + QString::number(u.id),
                       QStringLiteral("\t注册用户"));
    const QString needles[] = {QStringLiteral("z"), QStringLiteral("l")};
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(search.Match(needles[n++ % 2]));
    perOperation(state, 1);
}
BENCHMARK(BM_SearchMatchOnly)->Arg(kUsers)->Arg(kManyUsers)->Unit(benchmark::kMicrosecond);

// Records each benchmark's time per iteration (ns) for the closing ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (!r.error_occurred && r.iterations > 0 && r.run_type == Run::RT_Iteration)
                ns[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations) * 1e9;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto get = [&](const char *name) {
        auto it = reporter.ns.find(name);
        return it == reporter.ns.end() ? 0.0 : it->second;
    };
    const double addAll = get("BM_AddUsers"), level = get("BM_LevelChanges") / kUsers;
    std::printf("\n%d users added to a shown list: %.1f ms (%.2f us per user); per level change: %.2f us\n",
                kEntryUsers, addAll / 1e6, addAll / kEntryUsers / 1e3, level / 1e3);
    for (int count : {kUsers, kManyUsers}) {
        const std::string arg = "/" + std::to_string(count);
        const double key = get(("BM_SearchKeystroke" + arg).c_str()), scan = get(("BM_PlainSubstringScan" + arg).c_str()),
                     match = get(("BM_SearchMatchOnly" + arg).c_str());
        if (key <= 0 || scan <= 0)
            continue;
        std::printf("search keystroke over %d users: %.3f ms = %.1f x a plain substring scan (%.1f us)\n", count,
                    key / 1e6, key / scan, scan / 1e3);
        if (match > 0)
            std::printf("  match step alone: %.1f us = %.1f x the plain scan\n", match / 1e3, match / scan);
        std::printf("  keystroke within one frame (16 ms): %s\n", key < 16e6 ? "yes" : "NO");
    }
    return 0;
}
