#pragma once
// The Janus WebRTC server as a child of the platform: the configuration it is started with (written into
// the data folder at every start: WebSocket API on a Unix socket in that owner-only folder behind a fresh
// secret, only the VideoRoom plugin, the platform's UDP port range and the interfaces its candidates may lie
// on), its start and its stop.
#include "ChildProcess.h"
#include "PlatformConfig.h"

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class JanusServer : public QObject
{
    Q_OBJECT
public:
    explicit JanusServer(const PlatformConfig &config, QObject *parent = nullptr);
    ~JanusServer() override;

    // Writes the configuration and starts the server. False with `error` saying why when the program is
    // missing or the configuration cannot be written; the platform then runs without media.
    bool start(QString *error);
    // Stops the server (also done by the destructor).
    void stop();
    bool running() const { return m_process.running(); }
    // The server's process id while it runs (0 otherwise), for measuring what it costs.
    qint64 processId() const { return m_process.processId(); }

    // The path of the API's Unix socket (a WebSocket server), valid after start().
    const QString &apiSocket() const { return m_apiSocket; }
    const QString &apiSecret() const { return m_apiSecret; }
    const QString &adminKey() const { return m_adminKey; }
    QString configFolder() const;
    QString logFile() const;

    // The server's executable from the settings, searched on PATH; empty when it is not installed.
    static QString programPath(const PlatformConfig &config);
    static QString notInstalledText(const PlatformConfig &config);

    // The ICE enforce list the server is given.
    QString iceEnforceList() const;
    // How many UDP ports one media connection takes: one per interface its candidates lie on.
    static int portsPerConnection(const PlatformConfig &config);
    // Media connections (publishing or receiving streams) the port range carries at once.
    static int streamCapacity(const PlatformConfig &config);
    // The text of the main configuration file (a function of the settings and the secrets).
    QString mainConfig() const;

signals:
    // The server ended on its own (crash or refusal to start); `why` is for the log.
    void ended(const QString &why);

private:
    bool choseApiSocket(QString *error);
    bool writeFile(const QString &name, const QString &text, QString *error) const;
    // Appends the server's output to its log, cutting over to one old file at the configured size.

    PlatformConfig m_config;
    ChildProcess m_process;
    QString m_apiSocket;
    std::unique_ptr<QTemporaryDir> m_socketFolder;
    QString m_apiSecret;
    QString m_adminKey;
};
