#pragma once
// quilvane-platform as a process for end-to-end tests: its configuration and data folder in a temporary
// folder, started on ephemeral loopback ports and started again on the same ports and data folder, stopped
// with SIGTERM or killed with SIGKILL. Its standard output and error of every run are kept in files. Room
// windows need the installation files and the resource module around them (RoomEnvironment). Every wait is
// bounded.
#include "E2eSupport.h"
#include "RoomEnvironment.h"

#include "IniFile.h"
#include "MaskOffSet.h"
#include "ResModule.h"
#include "RoomForm.h"
#include "Session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <tuple>

namespace e2e {

class PlatformProcess
{
public:
    using Setting = std::tuple<QString, QString, QString>; // section, key, value

    // Settings of a test platform (any free ports, no media server, cheap password hashing), then `extra`.
    explicit PlatformProcess(const QList<Setting> &extra = {})
    {
        IniFile ini(configFile());
        for (const auto &[section, key, value] : baseSettings() + extra)
            ini.writeString(section, key, value);
    }
    ~PlatformProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    PlatformProcess(const PlatformProcess &) = delete;
    PlatformProcess &operator=(const PlatformProcess &) = delete;

    QString configFile() const { return m_dir.filePath(QStringLiteral("platform.ini")); }
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }
    QString outputFile() const { return m_dir.filePath(QStringLiteral("platform.out")); }
    QString errorFile() const { return m_dir.filePath(QStringLiteral("platform.err")); }

    // Starts the process and waits until it says where its services listen. The first start takes any free
    // ports; later starts use the ports of the first.
    bool start(QString *error)
    {
        if (m_loginPort) {
            IniFile ini(configFile());
            ini.writeInteger(QStringLiteral("Login"), QStringLiteral("Port"), m_loginPort);
            ini.writeInteger(QStringLiteral("Web"), QStringLiteral("Port"), m_webPort);
            ini.writeInteger(QStringLiteral("Room"), QStringLiteral("Port"), m_roomPort);
        }
        const qint64 from = QFileInfo(outputFile()).size();
        m_process.setStandardOutputFile(outputFile(), QIODevice::Append);
        m_process.setStandardErrorFile(errorFile(), QIODevice::Append);
        m_process.setProgram(QStringLiteral(QV_PROGRAM_DIR "/quilvane-platform"));
        m_process.setArguments({QStringLiteral("--config"), configFile(), QStringLiteral("--data-dir"), dataDir()});
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            *error = QStringLiteral("cannot start quilvane-platform: %1").arg(m_process.errorString());
            return false;
        }
        const QRegularExpression login(QStringLiteral("login service listening on 127\\.0\\.0\\.1:(\\d+)"));
        const QRegularExpression web(QStringLiteral("web service listening on https://127\\.0\\.0\\.1:(\\d+)/"));
        const QRegularExpression room(QStringLiteral("room service listening on 127\\.0\\.0\\.1:(\\d+)"));
        QRegularExpressionMatch l, w, r;
        const bool listening = platformtest::waitUntil(
            [&] {
                const QString out = QString::fromUtf8(testsupport::readAll(outputFile()).mid(from));
                l = login.match(out);
                w = web.match(out);
                r = room.match(out);
                return (l.hasMatch() && w.hasMatch() && r.hasMatch()) || m_process.state() == QProcess::NotRunning;
            },
            30000);
        if (!listening || !l.hasMatch() || !w.hasMatch() || !r.hasMatch()) {
            *error = QStringLiteral("the platform did not say where it listens:\n%1\n%2")
                         .arg(QString::fromUtf8(testsupport::readAll(outputFile())),
                              QString::fromUtf8(testsupport::readAll(errorFile())));
            return false;
        }
        const quint16 lp = quint16(l.captured(1).toUInt()), wp = quint16(w.captured(1).toUInt()),
                      rp = quint16(r.captured(1).toUInt());
        if (m_loginPort && (lp != m_loginPort || wp != m_webPort || rp != m_roomPort)) {
            *error = QStringLiteral("the platform came back on other ports");
            return false;
        }
        m_loginPort = lp;
        m_webPort = wp;
        m_roomPort = rp;
        platformtest::trustAuthority(platformtls::AuthorityFile(dataDir()));
        return true;
    }

    // SIGKILL: no chance to close anything.
    bool kill()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        return m_process.waitForFinished(10000);
    }

    // SIGTERM and a normal exit with status 0.
    bool stop()
    {
        m_process.terminate();
        return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }

    bool running() const { return m_process.state() == QProcess::Running; }
    quint16 loginPort() const { return m_loginPort; }
    quint16 webPort() const { return m_webPort; }
    quint16 roomPort() const { return m_roomPort; }

private:
    static QList<Setting> baseSettings()
    {
        return {
            {"Login", "Port", "0"},
            {"Web", "Port", "0"},
            {"Room", "Port", "0"},
            {"Room", "CityTitleResetWeekday", "0"},
            {"Media", "Enabled", "0"},
            {"Media", "Port", "0"},
            {"Security", "PasswordIterations", "1000"},
        };
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_loginPort = 0;
    quint16 m_webPort = 0;
    quint16 m_roomPort = 0;
};


} // namespace e2e
