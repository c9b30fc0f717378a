// Memory of the client's process tree: this process (the client: login dialog, hall, room windows) and the
// web engine processes it starts, as proportional set size per process at each stage, a page shared by n
// processes of the tree counting 1/n to each (from /proc/<pid>/pagemap; run as root, or the kernel's PSS of
// smaps_rollup is printed instead, which moves with whatever else on the machine maps the same libraries):
// the login dialog with its web banner, the signed-in hall with its page, then one, two, three and four
// rooms open, and the hall again once they are closed. The platform runs as a process of its own (not
// counted).
//
//   xvfb-run -s "-screen 0 1280x800x24" memory_bench [--plain]     (or QT_QPA_PLATFORM=offscreen)
// --plain: without the client's browser engine switches (only what QTWEBENGINE_CHROMIUM_FLAGS holds), to see
// what they save. --detail: under each process, what its PSS is made of (/proc/<pid>/smaps grouped by mapping:
// heap, anonymous memory, each shared library, fonts, shared memory), the largest first; these are the
// kernel's PSS figures, shared pages divided among the whole machine. --shots DIR: saves
// pictures of the login dialog and the hall as measured (login.png, hall.png), to see the pages were shown.
// --floor: instead of the client, one bare web view showing the login banner's page in this process (same
// switches): the least any window with a web page costs, whatever the client around it does. Without it the
// floor is measured first, in the same run, by this program started again with --floor, and every figure of
// the client is printed as floor + delta. --quit-after STAGE (login, hall, room1..room4) leaves at once after
// that stage, so that a heap profiler run over this program (heaptrack) sees what the stage holds;
// --pause-after STAGE stays 60 s there to look at the processes from outside.
#include "PlatformProcess.h"

#include "CommonServices.h"
#include "HallForm.h"
#include "LoginForm.h"
#include "RoomForm.h"
#include "RoomRules.h"
#include "WebTrust.h"
#include "WebEngineSetup.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QFile>
#include <QProcess>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <vector>

#include <unistd.h>

using platformtest::waitUntil;

namespace {

struct Process
{
    qint64 pid = 0;
    QString name;
    qint64 pssKb = 0;  // the kernel's figure: shared pages divided among every process of the machine
    qint64 treeKb = 0; // shared pages divided only among the processes of the client's tree
};

qint64 parentOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray s = f.readAll();
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses; the last ')' ends it.
    const int close = s.lastIndexOf(')');
    const QList<QByteArray> fields = s.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : -1;
}

qint64 pssOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

QString nameOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> args = f.readAll().split('\0');
    QString name = QFileInfo(QString::fromLocal8Bit(args.value(0))).fileName();
    for (const QByteArray &a : args)
        if (a.startsWith("--type="))
            name += QLatin1Char(' ') + QString::fromLatin1(a.mid(7));
    return name;
}

// What a process's PSS is made of: smaps entries grouped by what they map. Unnamed anonymous memory is the
// malloc arenas of threads and the script engine's heaps; files are grouped by name.
QList<QPair<QString, qint64>> breakdownOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    std::map<QString, qint64> groups;
    QString current;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.startsWith("Pss:")) {
            groups[current] += line.mid(4).trimmed().split(' ').value(0).toLongLong();
            continue;
        }
        // A mapping's header: "start-end perms offset dev inode [name]"; field lines start with "Name:".
        const int colon = line.indexOf(':');
        const int space = line.indexOf(' ');
        if (colon > 0 && (space < 0 || colon < space))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        QString name = fields.size() > 5 ? QString::fromLocal8Bit(fields.mid(5).join(' ')) : QStringLiteral("[anonymous]");
        if (name.endsWith(QLatin1String(".ttf")) || name.endsWith(QLatin1String(".ttc")) || name.endsWith(QLatin1String(".otf")))
            name = QStringLiteral("font ") + QFileInfo(name).fileName();
        else if (name.startsWith(QLatin1Char('/')))
            name = QFileInfo(name).fileName();
        else if (name.startsWith(QLatin1String("/memfd:")) || name.startsWith(QLatin1String("memfd:")))
            name = QStringLiteral("memfd");
        current = name;
    }
    QList<QPair<QString, qint64>> out;
    for (const auto &[name, kb] : groups)
        if (kb > 0)
            out.append({name, kb});
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return out;
}

bool detail = false;
QString quitAfter; // --quit-after STAGE: leave at once after that stage, so that a heap profiler sees what it holds

QString pauseAfter; // --pause-after STAGE: stay 60 s at that stage (event loop running), to look at it from outside

void quitIfAt(const char *stage, e2e::PlatformProcess &platform)
{
    if (pauseAfter == QLatin1String(stage)) {
        std::printf("pausing 60 s at %s (pid %lld)\n", stage, QCoreApplication::applicationPid());
        std::fflush(stdout);
        waitUntil([] { return false; }, 60000);
    }
    if (quitAfter == QLatin1String(stage)) {
        std::fflush(stdout);
        platform.stop();
        _exit(0);
    }
}

// The physical page frames a process holds: the resident ranges of /proc/<pid>/smaps looked up in
// /proc/<pid>/pagemap. The frame numbers need CAP_SYS_ADMIN; without it they read as 0 and the list is empty.
std::vector<quint64> framesOf(qint64 pid)
{
    std::vector<quint64> frames;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    QFile pagemap(QStringLiteral("/proc/%1/pagemap").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly) || !pagemap.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return frames;
    constexpr quint64 page = 4096;
    quint64 start = 0, end = 0;
    std::vector<quint64> entries;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.startsWith("Rss:")) {
            if (line.mid(4).trimmed().split(' ').value(0).toLongLong() == 0 || end <= start)
                continue;
            entries.resize((end - start) / page);
            if (!pagemap.seek(qint64(start / page * 8)))
                continue;
            const qint64 got = pagemap.read(reinterpret_cast<char *>(entries.data()), qint64(entries.size() * 8));
            for (qint64 i = 0; i < got / 8; ++i) {
                const quint64 e = entries[size_t(i)];
                const quint64 frame = e & ((quint64(1) << 55) - 1);
                if ((e >> 63) & 1 && frame != 0)
                    frames.push_back(frame);
            }
            continue;
        }
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        if (dash > 0 && space > dash) { // a mapping's header: "start-end perms ..."
            bool ok1 = false, ok2 = false;
            start = line.left(dash).toULongLong(&ok1, 16);
            end = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
            if (!ok1 || !ok2)
                start = end = 0;
        }
    }
    return frames;
}

// Each process's share of the pages of the tree, a page shared by n processes of the tree counting 1/n to
// each. Unlike the kernel's PSS this does not move when other programs on the machine map the same
// libraries (the Qt and browser engine libraries of other test runs), so runs compare. Falls back to the
// kernel's PSS when the frames cannot be read.
void shareAmongTree(QList<Process> &processes)
{
    std::vector<std::vector<quint64>> frames;
    for (const Process &p : processes) {
        frames.push_back(framesOf(p.pid));
        if (frames.back().empty()) {
            for (Process &q : processes)
                q.treeKb = q.pssKb;
            return;
        }
    }
    std::unordered_map<quint64, int> holders;
    for (const auto &list : frames)
        for (quint64 f : list)
            ++holders[f];
    for (int i = 0; i < processes.size(); ++i) {
        double kb = 0;
        for (quint64 f : frames[size_t(i)])
            kb += 4.0 / holders[f];
        processes[i].treeKb = qint64(kb);
    }
}

// This process and all its descendants.
QList<Process> tree()
{
    std::map<qint64, qint64> parents;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok)
            parents[pid] = parentOf(pid);
    }
    QList<qint64> members{QCoreApplication::applicationPid()};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto &[pid, parent] : parents)
            // The platform is this tool's child too, but no part of the client.
            if (members.contains(parent) && !members.contains(pid) && !nameOf(pid).startsWith(QLatin1String("quilvane-platform"))) {
                members << pid;
                grew = true;
            }
    }
    QList<Process> out;
    for (qint64 pid : members)
        out << Process{pid, nameOf(pid), pssOf(pid)};
    shareAmongTree(out);
    return out;
}

qint64 floorKb = 0; // the bare web view's figure of the same run, once measured

QString overFloor(qint64 kb)
{
    if (floorKb <= 0)
        return QStringLiteral("%1 MB").arg(kb / 1024.0, 0, 'f', 1);
    return QStringLiteral("floor %1 %2 MB").arg(kb >= floorKb ? '+' : '-').arg(std::abs(kb - floorKb) / 1024.0, 0, 'f', 1);
}

qint64 report(const char *stage)
{
    // What was freed or started a moment ago settles first.
    waitUntil([] { return false; }, 2000);
    qint64 total = 0;
    qint64 systemPss = 0;
    QStringList parts;
    for (const Process &p : tree()) {
        total += p.treeKb;
        systemPss += p.pssKb;
        parts << QStringLiteral("%1 %2 MB").arg(p.name).arg(p.treeKb / 1024.0, 0, 'f', 1);
    }
    std::printf("%-28s total %6.1f MB = %-17s (%s; kernel PSS %.1f MB)\n", stage, total / 1024.0,
                qPrintable(overFloor(total)), qPrintable(parts.join(QStringLiteral(", "))), systemPss / 1024.0);
    if (detail) {
        for (const Process &p : tree()) {
            QStringList top;
            for (const auto &[name, kb] : breakdownOf(p.pid).mid(0, 12))
                top << QStringLiteral("%1 %2").arg(name).arg(kb / 1024.0, 0, 'f', 1);
            std::printf("    %s: %s\n", qPrintable(p.name), qPrintable(top.join(QStringLiteral(", "))));
        }
    }
    std::fflush(stdout);
    return total;
}

// How many widgets a window holds, by the class of their nearest ancestor that is a part of the client
// (a class name starting with T), so that a part built but not shown stands out.
void printWidgets(QWidget *window)
{
    if (!window)
        return;
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    std::map<QString, int> byPart;
    for (QWidget *w : all) {
        QWidget *part = w->parentWidget();
        while (part && part != window && !QString::fromLatin1(part->metaObject()->className()).startsWith(QLatin1Char('T')))
            part = part->parentWidget();
        const QString name = part ? QString::fromLatin1(part->metaObject()->className()) + (part->isVisible() ? "" : " (hidden)") : QStringLiteral("?");
        ++byPart[name];
    }
    std::vector<std::pair<int, QString>> sorted;
    for (const auto &[name, n] : byPart)
        sorted.push_back({n, name});
    std::sort(sorted.rbegin(), sorted.rend());
    QStringList parts;
    for (const auto &[n, name] : sorted)
        parts << QStringLiteral("%1 %2").arg(name).arg(n);
    std::printf("    widgets of the room window: %d (%s)\n", int(all.size()), qPrintable(parts.join(QStringLiteral(", "))));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    bool plain = false;
    bool floor = false;
    QString shots;
    for (int i = 1; i < argc; ++i) {
        plain = plain || QByteArray(argv[i]) == "--plain";
        floor = floor || QByteArray(argv[i]) == "--floor";
        detail = detail || QByteArray(argv[i]) == "--detail";
        if (QByteArray(argv[i]) == "--pause-after" && i + 1 < argc)
            pauseAfter = QString::fromLocal8Bit(argv[++i]);
        if (QByteArray(argv[i]) == "--quit-after" && i + 1 < argc)
            quitAfter = QString::fromLocal8Bit(argv[++i]);
        if (QByteArray(argv[i]) == "--shots" && i + 1 < argc)
            shots = QString::fromLocal8Bit(argv[++i]);
    }
    if (!plain)
        ConfigureWebEngine();
    std::printf("engine switches: %s\n", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").constData());
    QApplication app(argc, argv);
    MapChineseFonts();

    if (!floor) {
        // The floor first, in a process of its own with the same switches, so that both come from one run.
        QProcess child;
        QStringList args{QStringLiteral("--floor")};
        if (plain)
            args << QStringLiteral("--plain");
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), args);
        child.waitForFinished(120000);
        for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
            if (line.startsWith("floor-kb "))
                floorKb = line.mid(9).toLongLong();
        if (floorKb > 0)
            std::printf("floor: one bare web view with the banner page %.1f MB\n\n", floorKb / 1024.0);
        else
            std::fprintf(stderr, "the floor could not be measured; figures are printed without it\n");
    }

    e2e::PlatformProcess platform;
    QString error;
    if (!platform.start(&error)) {
        std::fprintf(stderr, "platform: %s\n", qPrintable(error));
        return 1;
    }
    e2e::ProgramFolder folder(platform.loginPort(), platform.webPort(), platform.dataDir());
    e2e::RoomEnvironment environment(folder);
    e2e::BoxWatcher boxes;
    const qint64 bare = report("application only");

    if (floor) {
        auto *view = new QWebEngineView;
        TrustPlatformCertificate(view->page());
        view->resize(440, 120);
        bool loaded = false, ok = false;
        QObject::connect(view, &QWebEngineView::loadFinished, [&](bool good) {
            loaded = true;
            ok = good;
        });
        view->show();
        view->load(QUrl(GetWebUrl(8)));
        waitUntil([&] { return loaded; }, 15000);
        std::printf("banner page loaded: %s\n", ok ? "yes" : "no");
        const qint64 page = report("one web view, banner page");
        std::printf("\none web view with the banner page %.1f MB (application alone %.1f MB)\n", page / 1024.0,
                    bare / 1024.0);
        std::printf("floor-kb %lld\n", page);
        delete view;
        platform.stop();
        return ok ? 0 : 1;
    }

    auto *hall = new TfrmHall;
    frmHall = hall;
    auto *login = new TfrmLogin(hall);
    frmLogin = login;
    bool bannerLoaded = false;
    login->show();
    waitUntil([&] { return login->wbLoginBar != nullptr; }, 5000);
    if (login->wbLoginBar)
        QObject::connect(login->wbLoginBar, &QWebEngineView::loadFinished, [&](bool) { bannerLoaded = true; });
    waitUntil([&] { return bannerLoaded; }, 15000);
    // The page takes the picture's place once it has loaded and holds the banner.
    waitUntil([&] { return login->wbLoginBar && login->wbLoginBar->isVisible(); }, 3000);
    std::printf("web banner shown in the dialog: %s\n", login->wbLoginBar && login->wbLoginBar->isVisible() ? "yes" : "no");
    const qint64 atLogin = report("login dialog (web banner)");
    quitIfAt("login", platform);
    if (!shots.isEmpty())
        login->grab().save(QDir(shots).filePath(QStringLiteral("login.png")));

    login->cbbUserID->setEditText(QStringLiteral("10004"));
    login->edtPassword->setText(QStringLiteral("demo10004"));
    login->btnLogin->click();
    if (!waitUntil([&] { return login->result() == QDialog::Accepted; }, 15000)) {
        std::fprintf(stderr, "sign-in did not succeed: %s\n", qPrintable(boxes.seen.join(QStringLiteral("; "))));
        return 1;
    }
    hall->resize(1024, 700);
    hall->show();
    bool hallLoaded = false;
    QObject::connect(hall->wbHall, &QWebEngineView::loadFinished, [&](bool) { hallLoaded = true; });
    waitUntil([&] { return hallLoaded; }, 15000);
    const qint64 atHall = report("signed-in hall");
    quitIfAt("hall", platform);
    if (!shots.isEmpty())
        hall->grab().save(QDir(shots).filePath(QStringLiteral("hall.png")));

    const int rooms[] = {1001, 1002, 1003, 1004};
    qint64 withRooms[4] = {};
    for (int i = 0; i < 4; ++i) {
        hall->OpenRoom(rooms[i], platform.roomPort());
        const bool in = waitUntil([&] {
            const QList<TfrmRoom *> open = TfrmRoom::OpenRooms();
            return open.size() == i + 1 && std::all_of(open.begin(), open.end(), [](TfrmRoom *w) {
                       return w->Lifecycle().CurrentState() == roomrules::TRoomLifecycle::State::InRoom;
                   });
        }, 15000);
        if (!in) {
            std::fprintf(stderr, "room %d did not open: %s\n", rooms[i], qPrintable(boxes.seen.join(QStringLiteral("; "))));
            return 1;
        }
        withRooms[i] = report(qPrintable(QStringLiteral("hall + %1 room(s)").arg(i + 1)));
        if (detail && i == 0)
            printWidgets(TfrmRoom::OpenRooms().value(0));
        quitIfAt(qPrintable(QStringLiteral("room%1").arg(i + 1)), platform);
    }

    for (TfrmRoom *w : TfrmRoom::OpenRooms())
        w->close();
    waitUntil([] { return TfrmRoom::OpenRooms().isEmpty(); }, 5000);
    const qint64 closed = report("hall, the rooms closed");
    quitIfAt("closed", platform);

    const auto mb = [](qint64 kb) { return kb / 1024.0; };
    std::printf("\nfloor (one bare web view with the banner page, same switches, this run): %.1f MB\n", mb(floorKb));
    std::printf("application alone   %s\n", qPrintable(overFloor(bare)));
    std::printf("login dialog        %s (target: floor + 10)\n", qPrintable(overFloor(atLogin)));
    std::printf("signed-in hall      %s\n", qPrintable(overFloor(atHall)));
    std::printf("hall + 3 rooms      %s (target: floor + 35)\n", qPrintable(overFloor(withRooms[2])));
    std::printf("first room          %.1f MB\n", mb(withRooms[0] - atHall));
    std::printf("each further room   second %.1f MB, third %.1f MB, fourth %.1f MB (target: 8 each)\n",
                mb(withRooms[1] - withRooms[0]), mb(withRooms[2] - withRooms[1]), mb(withRooms[3] - withRooms[2]));
    std::printf("hall, rooms closed  %s, %.1f MB above the hall before the first room (target: 10)\n",
                qPrintable(overFloor(closed)), mb(closed - atHall));
    delete login;
    frmLogin = nullptr;
    delete hall;
    frmHall = nullptr;
    platform.stop();
    return 0;
}
