/*
 * Runs the TURN relay as a child process and hands out credentials it will accept. start() stops
 * any running relay, checks the program and the media address, makes an owner-only folder and
 * draws a new secret. It then writes the configuration from configText() and launches the process
 * with a bounded log. issue() derives user names and passwords from that same secret, so
 * credentials issued before a restart stop working after it. The static helpers work from the
 * configuration alone and are shared by configText(), issue() and the error texts.
 */
#include "TurnServer.h"

#include "PlatformTls.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <csignal>

TurnServer::TurnServer(const PlatformConfig &config, QObject *parent)
    : QObject(parent), m_config(config), m_process(QStringLiteral("TURN relay"))
{
    // A crash and an exit are both reported through ended(), and each names the log file to look
    // in.
    connect(&m_process, &ChildProcess::ended, this, [this](bool crashed, int code) {
        emit ended(crashed ? QStringLiteral("TURN relay: crashed (see %1)").arg(logFile())
                           : QStringLiteral("TURN relay: exited with code %1 (see %2)").arg(code).arg(logFile()));
    });
    // Without a configured certificate, the platform's own certificate and key in the data folder
    // are used; with one, the configured key file goes with it.
    if (m_config.tlsCertificateFile.isEmpty()) {
        m_certificate = platformtls::ServerCertificateFile(m_config.dataDir);
        m_key = platformtls::ServerKeyFile(m_config.dataDir);
    } else {
        m_certificate = m_config.tlsCertificateFile;
        m_key = m_config.tlsKeyFile;
    }
}

TurnServer::~TurnServer() { stop(); }

QString TurnServer::configFolder() const { return QDir(m_config.dataDir).filePath(QStringLiteral("turn")); }

QString TurnServer::logFile() const { return QDir(configFolder()).filePath(QStringLiteral("turnserver.log")); }

QString TurnServer::username(qint64 expiry, qint32 account)
{
    // For example, expiry 4600 and account 7 give "4600:7".
    return QStringLiteral("%1:%2").arg(expiry).arg(account);
}

QString TurnServer::password(const QByteArray &secret, const QString &username)
{
    // The key is the hex text in m_secret, the same text written as static-auth-secret, so the
    // relay computes the same HMAC-SHA1 and accepts the password; base64 output stays within
    // Latin-1.
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(username.toUtf8(), secret, QCryptographicHash::Sha1).toBase64());
}

QHostAddress TurnServer::announcedAddress(const PlatformConfig &config)
{
    return config.mediaPublicAddress.isNull() ? config.mediaAddress : config.mediaPublicAddress;
}

QStringList TurnServer::uris(const PlatformConfig &config)
{
    const QString host = announcedAddress(config).toString();
    // For example, turnPort 3478 and turnTlsPort 0 give only the UDP and TCP "turn:" URIs; a
    // nonzero TLS port adds a third, "turns:", on the same host.
    QStringList out{QStringLiteral("turn:%1:%2?transport=udp").arg(host).arg(config.turnPort),
                    QStringLiteral("turn:%1:%2?transport=tcp").arg(host).arg(config.turnPort)};
    if (config.turnTlsPort != 0)
        out << QStringLiteral("turns:%1:%2?transport=tcp").arg(host).arg(config.turnTlsPort);
    return out;
}

QList<QHostAddress> TurnServer::allowedPeers(const PlatformConfig &config)
{
    QList<QHostAddress> out{config.mediaAddress};
    // When the public address is unset or equals the media address, the list holds the media
    // address once, so no allowed-peer line is written twice.
    if (!config.mediaPublicAddress.isNull() && config.mediaPublicAddress != config.mediaAddress)
        out << config.mediaPublicAddress;
    return out;
}

QString TurnServer::programPath(const PlatformConfig &config)
{
    // Search order: the PATH, then /usr/sbin and /usr/local/bin, then the configured name itself
    // if it is an absolute path to an executable; an empty result means not installed.
    const QString found = QStandardPaths::findExecutable(config.turnProgram);
    if (!found.isEmpty())
        return found;
    // Debian installs it in /usr/bin, but an ordinary user's PATH may lack sbin folders of other systems.
    for (const QString &dir : {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/bin")}) {
        const QFileInfo f(QDir(dir).filePath(config.turnProgram));
        if (f.isExecutable())
            return f.filePath();
    }
    const QFileInfo direct(config.turnProgram);
    return direct.isAbsolute() && direct.isExecutable() ? direct.filePath() : QString();
}

QString TurnServer::notInstalledText(const PlatformConfig &config)
{
    return QStringLiteral("TURN relay: \"%1\" is not installed (install the Debian package coturn); clients whose direct "
                          "path fails get no sound and video")
        .arg(config.turnProgram);
}

TurnServer::Credentials TurnServer::issue(qint32 account, qint64 now) const
{
    Credentials c;
    // With now 1000 and turnCredentialSeconds 3600 the expiry is 4600; the password only works
    // while m_secret is the one the running relay was started with.
    c.expiry = now + m_config.turnCredentialSeconds;
    c.username = username(c.expiry, account);
    c.password = password(m_secret, c.username);
    c.uris = uris(m_config);
    return c;
}

QString TurnServer::configText() const
{
    const QString dir = configFolder();
    const QString media = m_config.mediaAddress.toString();
    QStringList t;
    // Where it listens and relays from: the media address only.
    t << QStringLiteral("listening-ip=%1").arg(media) << QStringLiteral("relay-ip=%1").arg(media)
      << QStringLiteral("listening-port=%1").arg(m_config.turnPort);
    // external-ip maps the public address onto the media address the relay actually binds, for a
    // relay that sits behind NAT.
    if (!m_config.mediaPublicAddress.isNull())
        t << QStringLiteral("external-ip=%1/%2").arg(m_config.mediaPublicAddress.toString(), media);
    // TLS is offered only when a TLS port is set, with TLS 1.0 and 1.1 refused; without a TLS
    // port, TLS is switched off entirely.
    if (m_config.turnTlsPort != 0)
        t << QStringLiteral("tls-listening-port=%1").arg(m_config.turnTlsPort) << QStringLiteral("cert=%1").arg(m_certificate)
          << QStringLiteral("pkey=%1").arg(m_key) << QStringLiteral("no-tlsv1") << QStringLiteral("no-tlsv1_1");
    else
        t << QStringLiteral("no-tls");
    // Plain TCP and TLS carry TURN; DTLS is not offered.
    t << QStringLiteral("no-dtls");
    t << QStringLiteral("min-port=%1").arg(m_config.turnRelayPortMin) << QStringLiteral("max-port=%1").arg(m_config.turnRelayPortMax);
    // Short-lived credentials checked against the shared secret.
    t << QStringLiteral("realm=%1").arg(m_config.turnRealm) << QStringLiteral("use-auth-secret")
      << QStringLiteral("static-auth-secret=%1").arg(QString::fromLatin1(m_secret)) << QStringLiteral("fingerprint");
    // Relays only to the media server: everything else is denied, the allowed list wins over the denied one.
    t << QStringLiteral("no-multicast-peers") << QStringLiteral("no-tcp-relay")
      << QStringLiteral("denied-peer-ip=0.0.0.0-255.255.255.255")
      << QStringLiteral("denied-peer-ip=::-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff");
    // These allowed addresses are the exceptions to the deny-all ranges above.
    for (const QHostAddress &a : allowedPeers(m_config))
        t << QStringLiteral("allowed-peer-ip=%1").arg(a.toString());
    // A user's streams each take at most three allocations (UDP, TCP, TLS).
    t << QStringLiteral("user-quota=64") << QStringLiteral("stale-nonce=600");
    // Nothing else listens: no telnet console, no web admin, no metrics, no RFC 5780 probing; the software
    // version is not told.
    t << QStringLiteral("no-cli") << QStringLiteral("no-rfc5780") << QStringLiteral("no-stun-backward-compatibility")
      << QStringLiteral("no-software-attribute");
    t << QStringLiteral("pidfile=%1").arg(QDir(dir).filePath(QStringLiteral("turnserver.pid")))
      << QStringLiteral("userdb=%1").arg(QDir(dir).filePath(QStringLiteral("turndb")))
      << QStringLiteral("log-file=stdout") << QStringLiteral("simple-log");
    return t.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool TurnServer::writeConfig(QString *error) const
{
    // QSaveFile renames its temporary file only on commit, so a failed write keeps the previous
    // configuration; until the mode is narrowed, the owner-only folder keeps others out.
    QSaveFile f(QDir(configFolder()).filePath(QStringLiteral("turnserver.conf")));
    if (!f.open(QIODevice::WriteOnly) || f.write(configText().toUtf8()) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("TURN relay: cannot write %1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    // The file holds the shared secret.
    QFile::setPermissions(f.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

bool TurnServer::start(QString *error)
{
    // Stopping first lets start() act as a restart; every later failure returns with no relay
    // running.
    stop();
    const QString program = programPath(m_config);
    if (program.isEmpty()) {
        if (error)
            *error = notInstalledText(m_config);
        return false;
    }
    // The relay listens on and relays from this address, so a loopback, unset or IPv6 address is
    // refused before anything is written.
    if (m_config.mediaAddress.isLoopback() || m_config.mediaAddress.isNull()
        || m_config.mediaAddress.protocol() != QAbstractSocket::IPv4Protocol) {
        if (error)
            *error = QStringLiteral("TURN relay: not started, the media address %1 is not an IPv4 address clients can reach")
                         .arg(m_config.mediaAddress.toString());
        return false;
    }
    QDir dir(configFolder());
    if (!dir.mkpath(QStringLiteral("."))) {
        if (error)
            *error = QStringLiteral("TURN relay: cannot create %1").arg(dir.path());
        return false;
    }
    // The folder holds the configuration with the secret, the pid file and the user database.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QByteArray secret(32, Qt::Uninitialized);
    // The 32 random bytes are filled as eight 32-bit words; toHex turns them into 64 hex
    // characters, which serve as the HMAC key and the configured secret.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(secret.data()), secret.size() / 4);
    m_secret = secret.toHex();
    if (!writeConfig(error))
        return false;

    // The log limit is converted from KiB to bytes in 64 bits, so a large setting cannot overflow
    // int.
    return m_process.start(program, {QStringLiteral("-c"), dir.filePath(QStringLiteral("turnserver.conf"))}, logFile(),
                           qint64(m_config.turnLogKiB) * 1024, error);
}

void TurnServer::stop() { m_process.stop(); }
