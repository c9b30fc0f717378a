/*
 * Opens web addresses through a detached shell that runs the opener and writes its exit code to a
 * status file, then polls that file from a timer. Install routes http and https openings to
 * open(), and the destructor removes that routing only if Install ran. Two failures are caught at
 * start: no temporary name can be made, or the shell does not start. Those, and a nonzero exit
 * code read later, all go through tellUser, which shows a box without blocking and then emits
 * Failed.
 */
#include "BrowserLauncher.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>

#include <memory>

TBrowserLauncher::TBrowserLauncher(QObject *parent, const QString &opener, int watchMs)
    : QObject(parent), m_opener(opener), m_watchMs(watchMs)
{
}

TBrowserLauncher::~TBrowserLauncher()
{
    if (m_installed) {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
}

void TBrowserLauncher::Install()
{
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    m_installed = true;
}

QString TBrowserLauncher::FailureText(const QUrl &url)
{
    return QStringLiteral("无法打开浏览器，请安装浏览器后重试，或手动访问以下网址：\n%1")
        .arg(url.toString(QUrl::FullyEncoded));
}

void TBrowserLauncher::open(const QUrl &url)
{
    // The status file's name is fixed here and removed again; the shell gets the address and the file as
    // arguments, never as part of its command text.
    QTemporaryFile probe(QDir::temp().filePath(QStringLiteral("qv-browser-XXXXXX")));
    if (!probe.open()) {
        tellUser(url);
        return;
    }
    // The temporary file only reserves a unique name, and the status file sits beside it. It is
    // removed first, so an old file of that name cannot be read as this run's result. The probe
    // itself is deleted when it leaves scope.
    const QString statusFile = probe.fileName() + QStringLiteral(".status");
    probe.close();
    QFile::remove(statusFile);
    // $1 to $3 are the arguments after "sh". The exit code is written to a .tmp file and then
    // renamed, so the poller never opens a half-written status file.
    const QString script = QStringLiteral("\"$1\" \"$2\" </dev/null >/dev/null 2>&1; echo $? >\"$3.tmp\" && mv \"$3.tmp\" \"$3\"");
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"),
                                 {QStringLiteral("-c"), script, QStringLiteral("sh"), m_opener,
                                  url.toString(QUrl::FullyEncoded), statusFile})) {
        tellUser(url);
        return;
    }
    auto *timer = new QTimer(this);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(200);
    // Runs every 200 ms. The timer is a child of this launcher, so destroying the launcher stops
    // the polling.
    connect(timer, &QTimer::timeout, this, [this, timer, clock, statusFile, url] {
        QFile status(statusFile);
        if (status.open(QIODevice::ReadOnly)) {
            const int code = status.readAll().trimmed().toInt();
            status.close();
            QFile::remove(statusFile);
            timer->deleteLater();
            if (code != 0)
                tellUser(url);
            return;
        }
        // After m_watchMs without a status file the timer is dropped and no failure is reported.
        if (clock->elapsed() > m_watchMs)
            timer->deleteLater(); // still running: a browser in the foreground
    });
    timer->start();
}

void TBrowserLauncher::tellUser(const QUrl &url)
{
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), FailureText(url), QMessageBox::Ok,
                                QApplication::activeWindow());
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse); // the address can be copied
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    emit Failed(url);
}
