/*
 * Runs one child program with stdout and stderr merged, and copies its output into a log file.
 * When a write would push the file past logBytes, the file is rotated to a single ".1" file. On
 * Linux the kernel sends SIGTERM to the child when its parent dies. m_stopping separates a stop()
 * from the child ending on its own, so ended is emitted only for the latter.
 */
#include "ChildProcess.h"

#include <csignal>
#include <sys/prctl.h>

ChildProcess::ChildProcess(const QString &what, QObject *parent) : QObject(parent), m_what(what)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ChildProcess::writeLog);
    // Runs in the child between fork and exec, so the parent-death signal is set on the child
    // itself.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        writeLog();
        if (!m_stopping)
            emit ended(status == QProcess::CrashExit, code);
    });
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::start(const QString &program, const QStringList &arguments, const QString &logFile, qint64 logBytes,
                         QString *error)
{
    // Any child still running is stopped first, and m_stopping is reset after that so a later
    // self-exit is reported.
    stop();
    m_stopping = false;
    m_logFile = logFile;
    m_logBytes = logBytes;
    m_log.close();
    m_log.setFileName(logFile);
    if (!m_log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qWarning("%s: cannot write its log %s", qPrintable(m_what), qPrintable(logFile));
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(5000)) {
        if (error)
            *error = QStringLiteral("%1: cannot start %2: %3").arg(m_what, program, m_process.errorString());
        return false;
    }
    return true;
}

void ChildProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_stopping = true;
    m_process.terminate();
    // Gives the program 3 s to handle SIGTERM, then kills it and waits up to 2 s more.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    // Collects whatever output is left after the child exits.
    writeLog();
}

void ChildProcess::writeLog()
{
    const QByteArray text = m_process.readAllStandardOutput();
    if (!m_log.isOpen() || text.isEmpty())
        return;
    // With logBytes 1000, a 900-byte file and 200 new bytes, the file is rotated before writing.
    if (m_log.size() + text.size() > m_logBytes) {
        const QString old = m_logFile + QStringLiteral(".1");
        m_log.close();
        // The old ".1" file is removed first because QFile::rename does not replace an existing
        // file.
        QFile::remove(old);
        QFile::rename(m_logFile, old);
        m_log.setFileName(m_logFile);
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
    }
    // Keeps only the last logBytes of a single chunk that is larger than the whole limit.
    m_log.write(text.right(m_logBytes));
    m_log.flush();
}
