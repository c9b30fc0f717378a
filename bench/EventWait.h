#pragma once
// Waiting in the benchmarks without spinning. QCoreApplication::processEvents(flags, maxTime) drops
// WaitForMoreEvents and polls in a loop, so a wait built on it burns a core: on a two-core machine that
// steals time from the processes being measured and counts as the waiting process's own CPU.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace benchwait {

// Handles events until cond() holds (checked after every batch of events) or ms have passed.
inline bool waitUntil(const std::function<bool()> &cond, int ms)
{
    if (cond())
        return true;
    QElapsedTimer t;
    t.start();
    QTimer deadline; // only wakes the loop so that the time limit is seen while nothing else happens
    deadline.start(20);
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Handles events for ms milliseconds, sleeping while there are none.
inline void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace benchwait
