#pragma once
// The TURN relay (Debian's coturn, "turnserver") as a child of the platform, for clients whose direct path to
// the media server fails: behind NAT that the media server cannot answer through, or behind firewalls that
// drop UDP (TURN over TCP and TLS then carries the media). The configuration is written into the data folder
// at every start with a fresh shared secret; the log is bounded; the relay stops with the platform.
//
// Credentials follow the TURN REST scheme coturn checks by itself (use-auth-secret): the user name is
// "<expiry>:<account>" (expiry in seconds since the epoch) and the password base64(HMAC-SHA1(secret, user
// name)). The room service hands them out with the media key; the secret never leaves the platform.
//
// The relay forwards only to the media server: every peer address is denied except the media server's own
// (its address and its public address), loopback and multicast peers included.
#include "ChildProcess.h"
#include "PlatformConfig.h"

#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class TurnServer : public QObject
{
    Q_OBJECT
public:
    // What a client is given to reach the relay.
    struct Credentials
    {
        QString username;
        QString password;
        QStringList uris; // "turn:host:port?transport=udp", "...=tcp", "turns:host:tlsport?transport=tcp"
        qint64 expiry = 0;
    };

    explicit TurnServer(const PlatformConfig &config, QObject *parent = nullptr);
    ~TurnServer() override;

    // Writes the configuration (with a fresh secret) and starts the relay. False with `error` saying why
    // (not installed, files not writable); the platform then runs without a relay.
    bool start(QString *error);
    void stop();
    bool running() const { return m_process.running(); }
    qint64 processId() const { return m_process.processId(); }

    QString configFolder() const;
    QString logFile() const;
    // The configuration file's text (a function of the settings, the certificate and the secret).
    QString configText() const;

    // Credentials for one account, valid for [Turn] CredentialSeconds from `now` (seconds since the epoch).
    Credentials issue(qint32 account, qint64 now) const;

    // The TURN REST scheme's two halves.
    static QString username(qint64 expiry, qint32 account);
    static QString password(const QByteArray &secret, const QString &username);

    // The address clients reach the relay (and the media server) at.
    static QHostAddress announcedAddress(const PlatformConfig &config);
    // The relay's URIs for clients.
    static QStringList uris(const PlatformConfig &config);
    // The only peers it relays to.
    static QList<QHostAddress> allowedPeers(const PlatformConfig &config);

    static QString programPath(const PlatformConfig &config);
    static QString notInstalledText(const PlatformConfig &config);

signals:
    void ended(const QString &why);

private:
    bool writeConfig(QString *error) const;

    PlatformConfig m_config;
    ChildProcess m_process;
    QByteArray m_secret;
    QString m_certificate;
    QString m_key;
};
