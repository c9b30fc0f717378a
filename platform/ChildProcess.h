#pragma once
// A server the platform runs as a child (Janus, coturn): started with its output merged into a log that is
// cut over to one old file (".1") at a size, killed with the platform even when the platform is killed, and
// stopped with terminate, then kill.
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class ChildProcess : public QObject
{
    Q_OBJECT
public:
    // `what` starts the texts it gives ("media server", "TURN relay").
    explicit ChildProcess(const QString &what, QObject *parent = nullptr);
    ~ChildProcess() override;

    // Starts the program with a fresh log. False with `error` when it does not start within 5 s.
    bool start(const QString &program, const QStringList &arguments, const QString &logFile, qint64 logBytes,
               QString *error);
    void stop();
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }

signals:
    // The program ended on its own (not through stop()).
    void ended(bool crashed, int exitCode);

private:
    void writeLog();

    QString m_what;
    QProcess m_process;
    QFile m_log;
    QString m_logFile;
    qint64 m_logBytes = 0;
    bool m_stopping = false;
};
