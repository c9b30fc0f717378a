// Memory of the client's process tree: this process (the client: login dialog, hall, room windows) and the
// web engine processes it starts, as proportional set size (PSS, /proc/<pid>/smaps_rollup) per process at
// each stage: the login dialog with its web banner, the signed-in hall with its page, then one, two, three
// and four rooms open. The platform runs as a process of its own (not counted).
//
//   xvfb-run -s "-screen 0 1280x800x24" memory_bench [--plain]     (or QT_QPA_PLATFORM=offscreen)
// --plain: without the client's browser engine switches (only what QTWEBENGINE_CHROMIUM_FLAGS holds), to see
// what they save.
#include "PlatformProcess.h"

#include "HallForm.h"
#include "LoginForm.h"
#include "RoomForm.h"
#include "RoomRules.h"
#include "WebEngineSetup.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QFile>
#include <QWebEngineView>

#include <cstdio>
#include <map>

using platformtest::waitUntil;

namespace {

struct Process
{
    qint64 pid = 0;
    QString name;
    qint64 pssKb = 0;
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
    return out;
}

qint64 report(const char *stage)
{
    // What was freed or started a moment ago settles first.
    waitUntil([] { return false; }, 2000);
    qint64 total = 0;
    QStringList parts;
    for (const Process &p : tree()) {
        total += p.pssKb;
        parts << QStringLiteral("%1 %2 MB").arg(p.name).arg(p.pssKb / 1024.0, 0, 'f', 1);
    }
    std::printf("%-28s total %6.1f MB  (%s)\n", stage, total / 1024.0, qPrintable(parts.join(QStringLiteral(", "))));
    std::fflush(stdout);
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    if (!(argc > 1 && QByteArray(argv[1]) == "--plain"))
        ConfigureWebEngine();
    std::printf("engine switches: %s\n", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").constData());
    QApplication app(argc, argv);
    MapChineseFonts();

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
    const qint64 atLogin = report("login dialog (web banner)");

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
    }

    std::printf("\nlogin dialog %.1f MB (target <= 120), application alone %.1f MB\n", atLogin / 1024.0, bare / 1024.0);
    std::printf("hall %.1f MB; hall + 3 rooms %.1f MB (target <= 200)\n", atHall / 1024.0, withRooms[2] / 1024.0);
    std::printf("per room: first %.1f MB, second %.1f, third %.1f, fourth %.1f (target <= 15 each further room)\n",
                (withRooms[0] - atHall) / 1024.0, (withRooms[1] - withRooms[0]) / 1024.0,
                (withRooms[2] - withRooms[1]) / 1024.0, (withRooms[3] - withRooms[2]) / 1024.0);
    for (TfrmRoom *w : TfrmRoom::OpenRooms())
        w->close();
    waitUntil([] { return TfrmRoom::OpenRooms().isEmpty(); }, 5000);
    delete login;
    frmLogin = nullptr;
    delete hall;
    frmHall = nullptr;
    platform.stop();
    return 0;
}
