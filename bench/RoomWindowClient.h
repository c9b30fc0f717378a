#pragma once
// The room window side of room_load, run as a process of its own: a real room window (engine, user list,
// chat views) enters a room where the others are present already. It reports the time from Start to the
// complete user list shown and the memory (PSS) the window added; then, while the others chat, the CPU time
// it used, how late a 10 ms timer fired (the longest stall of the user interface) and whether the chat views
// kept trimming themselves.
#include "E2eSupport.h"
#include "EventWait.h"
#include "RoomEnvironment.h"

#include "ChatViewFrame.h"
#include "HtmlChatView.h"
#include "RoomChat.h"
#include "RoomRules.h"
#include "RoomUsers.h"
#include "UserListPanel.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSslSocket>
#include <QTextDocument>
#include <QTimer>
#include <QtEndian>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace roomwindow {

inline qint64 pssKiB()
{
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// CPU time of the calling thread (the user interface thread), in milliseconds.
inline double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

inline double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

using benchwait::settle;

// argv: --window-client <data dir> <port> <account> <digest> <room> <users expected> ; then reads "chat <seconds>"
// or "end" on standard input.
inline int run(const QStringList &args)
{
    const QString dataDir = args.value(2);
    const quint16 port = quint16(args.value(3).toUInt());
    const int account = args.value(4).toInt();
    const QString digest = args.value(5);
    const int room = args.value(6).toInt();
    const int expect = args.value(7).toInt();

    e2e::ProgramFolder folder(0, 0, dataDir);
    e2e::RoomEnvironment environment(folder);
    QWidget hall;
    // A room window opens from a hall that has signed in over TLS already: the TLS library is loaded and set
    // up in the process before any room is entered.
    QSslSocket::supportsSsl();
    settle(300);
    const qint64 before = pssKiB();

    QString error;
    TfrmRoom *w = TfrmRoom::Create(TRoomContext::FromProcess(), &error);
    if (!w) {
        std::printf("error %s\n", qPrintable(error));
        return 1;
    }
    w->SetOwnerWindow(&hall);
    w->AddServer(qToBigEndian(QHostAddress(QHostAddress::LocalHost).toIPv4Address()));
    settle(300);
    const qint64 created = pssKiB(); // the window made, not yet in the room
    QElapsedTimer clock;
    const double cpuAtStart = cpuSeconds();
    clock.start();
    w->Start(room, account, false, port, digest, QString());
    const TUserTable &list = w->Users().pnlUserList()->UserList();
    benchwait::waitUntil([&] { return list.Count() >= expect; }, 60000);
    const double listMs = clock.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents(); // the list painted
    const double entryMs = clock.nsecsElapsed() / 1e6;
    const double entryCpuMs = (cpuSeconds() - cpuAtStart) * 1e3;
    const int listed = list.Count();
    settle(500);
    const qint64 after = pssKiB();
    std::printf("window users=%d expected=%d entry_ms=%.1f list_ms=%.1f entry_cpu_ms=%.1f pss_before_kib=%lld "
                "window_kib=%lld entry_kib=%lld pss_added_kib=%lld\n",
                listed, expect, entryMs, listMs, entryCpuMs, before, created - before, after - created, after - before);
    std::fflush(stdout);
    if (listed < expect)
        return 1;

    // The chat phase, when the parent asks for it.
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    const QByteArray command = in.readLine().trimmed();
    if (!command.startsWith("chat ")) {
        w->close();
        return 0;
    }
    const int seconds = command.mid(5).toInt();
    QTextDocument *pub = w->Chat().frameChatView()->hcvPublic->document();
    std::vector<double> lateness;
    // Of each late tick, the part the thread spent working (handling events, painting) rather than waiting
    // for a core: on a loaded machine a tick can be late only because other processes held both cores.
    std::vector<double> busyLateness;
    double cpuAtTick = 0;
    QElapsedTimer tick;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const double late = std::max(0.0, tick.nsecsElapsed() / 1e6 - 10.0);
        const double cpuNow = threadCpuMs();
        lateness.push_back(late);
        busyLateness.push_back(std::min(late, cpuNow - cpuAtTick));
        cpuAtTick = cpuNow;
        tick.restart();
    });
    int maxBlocks = 0;
    QTimer blocks;
    blocks.setInterval(50);
    QObject::connect(&blocks, &QTimer::timeout, [&] { maxBlocks = std::max(maxBlocks, pub->blockCount()); });
    std::printf("chatting\n");
    std::fflush(stdout);
    const double cpu0 = cpuSeconds();
    cpuAtTick = threadCpuMs();
    tick.start();
    timer.start();
    blocks.start();
    settle(seconds * 1000);
    timer.stop();
    const double cpu = cpuSeconds() - cpu0;
    std::sort(lateness.begin(), lateness.end());
    const double worst = lateness.empty() ? 0 : lateness.back();
    const double p99 = lateness.empty() ? 0 : lateness[lateness.size() * 99 / 100];
    std::sort(busyLateness.begin(), busyLateness.end());
    const double busyWorst = busyLateness.empty() ? 0 : busyLateness.back();
    std::printf("busy cpu_percent=%.1f stall_max_ms=%.1f stall_p99_ms=%.1f working_stall_max_ms=%.1f ticks=%zu "
                "public_blocks_max=%d trim_every=%d\n",
                100.0 * cpu / seconds, worst, p99, busyWorst, lateness.size(), maxBlocks, THtmlChatView::TrimCount);
    std::fflush(stdout);
    w->close();
    return 0;
}

} // namespace roomwindow
