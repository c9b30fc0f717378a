// The baseline of the start-up benchmark: a bare QApplication that shows one empty dialog and ends, timed
// the same way as the client's start-up probe.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    const qint64 appNs = clock.nsecsElapsed();
    QDialog dlg;
    dlg.resize(380, 300);
    QTimer::singleShot(0, &dlg, [&] {
        std::printf("probe app_ms=%.3f dialog_shown_ms=%.3f\n", appNs / 1e6, clock.nsecsElapsed() / 1e6);
        std::fflush(stdout);
        dlg.reject();
    });
    dlg.exec();
    return 0;
}
