#include "JanusServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <csignal>
#include <unistd.h>

namespace {

QString randomHex(int bytes)
{
    QByteArray b(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(b.data()), bytes / 4);
    return QString::fromLatin1(b.toHex());
}

// Where Debian puts Janus's plugins and transports.
QString findJanusFolder(const QString &configured, const QString &kind)
{
    if (!configured.isEmpty())
        return configured;
    QStringList candidates;
    const QDir lib(QStringLiteral("/usr/lib"));
    for (const QString &arch : lib.entryList({QStringLiteral("*-linux-gnu*")}, QDir::Dirs))
        candidates << lib.filePath(arch + QStringLiteral("/janus/") + kind);
    candidates << QStringLiteral("/usr/lib/janus/") + kind << QStringLiteral("/usr/local/lib/janus/") + kind;
    for (const QString &c : candidates)
        if (QFileInfo(c).isDir())
            return c;
    return QString();
}

// Texts go into the configuration between double quotes; the values are the platform's own settings, but a
// quote or backslash must still not end the string early.
QString quoted(QString v)
{
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

} // namespace

JanusServer::JanusServer(const PlatformConfig &config, QObject *parent)
    : QObject(parent), m_config(config), m_process(QStringLiteral("media server"))
{
    connect(&m_process, &ChildProcess::ended, this, [this](bool crashed, int code) {
        emit ended(crashed ? QStringLiteral("the media server crashed")
                           : QStringLiteral("the media server exited with code %1 (see %2)").arg(code).arg(logFile()));
    });
}

JanusServer::~JanusServer() { stop(); }

QString JanusServer::configFolder() const { return QDir(m_config.dataDir).filePath(QStringLiteral("janus")); }

bool JanusServer::choseApiSocket(QString *error)
{
    // A Unix socket's path holds at most 107 bytes. A data folder deep enough to pass that gets the socket in
    // a private folder of its own under the temporary folder instead (made 0700 by mkdtemp).
    m_apiSocket = QDir(configFolder()).filePath(QStringLiteral("api.sock"));
    if (QFile::encodeName(m_apiSocket).size() < 100)
        return true;
    if (!m_socketFolder || !m_socketFolder->isValid())
        m_socketFolder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("quilvane-janus-XXXXXX")));
    m_apiSocket = m_socketFolder->filePath(QStringLiteral("api.sock"));
    if (m_socketFolder->isValid() && QFile::encodeName(m_apiSocket).size() < 100)
        return true;
    if (error)
        *error = QStringLiteral("media server: no folder for its API socket (%1 is too long, and the temporary folder "
                                "is not usable)")
                     .arg(QDir(configFolder()).filePath(QStringLiteral("api.sock")));
    return false;
}

QString JanusServer::logFile() const { return QDir(configFolder()).filePath(QStringLiteral("janus.log")); }

QString JanusServer::iceEnforceList() const
{
    if (!m_config.iceInterfaces.isEmpty())
        return m_config.iceInterfaces;
    if (m_config.mediaAddress == QHostAddress::AnyIPv4 || m_config.mediaAddress == QHostAddress::Any)
        return QString();
    return m_config.mediaAddress.toString();
}

int JanusServer::portsPerConnection(const PlatformConfig &config)
{
    QString list = config.iceInterfaces;
    if (list.isEmpty() && config.mediaAddress != QHostAddress::AnyIPv4 && config.mediaAddress != QHostAddress::Any)
        list = config.mediaAddress.toString();
    if (!list.isEmpty())
        return int(std::max<qsizetype>(1, list.split(QLatin1Char(','), Qt::SkipEmptyParts).size()));
    int n = 0;
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        n += !a.isLoopback();
    return std::max(1, n);
}

int JanusServer::streamCapacity(const PlatformConfig &config)
{
    return std::max(1, (int(config.rtpPortMax) - int(config.rtpPortMin) + 1) / portsPerConnection(config));
}

QString JanusServer::mainConfig() const
{
    const QString dir = configFolder();
    QString t;
    t += QStringLiteral("general: {\n");
    t += QStringLiteral("  configs_folder = %1\n").arg(quoted(dir));
    t += QStringLiteral("  plugins_folder = %1\n").arg(quoted(QDir(dir).filePath(QStringLiteral("plugins"))));
    t += QStringLiteral("  transports_folder = %1\n").arg(quoted(QDir(dir).filePath(QStringLiteral("transports"))));
    t += QStringLiteral("  events_folder = %1\n").arg(quoted(QDir(dir).filePath(QStringLiteral("none"))));
    t += QStringLiteral("  loggers_folder = %1\n").arg(quoted(QDir(dir).filePath(QStringLiteral("none"))));
    // Warnings and errors only: at its informative level it writes lines for every request.
    t += QStringLiteral("  debug_level = 3\n");
    // The address its session descriptions name as its own.
    if (m_config.mediaAddress != QHostAddress::AnyIPv4 && m_config.mediaAddress != QHostAddress::Any
        && !m_config.mediaAddress.isLoopback() && !m_config.mediaAddress.isNull())
        t += QStringLiteral("  interface = %1\n").arg(quoted(m_config.mediaAddress.toString()));
    t += QStringLiteral("  api_secret = %1\n").arg(quoted(m_apiSecret));
    t += QStringLiteral("  session_timeout = 60\n");
    t += QStringLiteral("  reclaim_session_timeout = 0\n");
    t += QStringLiteral("  protected_folders = [\"/bin\", \"/boot\", \"/dev\", \"/etc\", \"/lib\", \"/lib64\", \"/proc\", "
                        "\"/sbin\", \"/sys\", \"/usr\", \"/var\"]\n");
    t += QStringLiteral("}\n");
    t += QStringLiteral("media: {\n  rtp_port_range = \"%1-%2\"\n  dtls_timeout = 500\n}\n")
             .arg(m_config.rtpPortMin)
             .arg(m_config.rtpPortMax);
    t += QStringLiteral("nat: {\n  full_trickle = false\n  ice_tcp = false\n");
    const QString enforce = iceEnforceList();
    if (!enforce.isEmpty())
        t += QStringLiteral("  ice_enforce_list = %1\n").arg(quoted(enforce));
    // Behind a 1:1 NAT: the public address is offered as a candidate beside the private one, which clients
    // on the server's own network (and the TURN relay beside it) still reach directly. Janus itself gets no
    // STUN or TURN server: clients that cannot reach it directly come through the platform's relay, which
    // forwards to these candidates.
    if (!m_config.mediaPublicAddress.isNull())
        t += QStringLiteral("  nat_1_1_mapping = %1\n  keep_private_host = true\n").arg(quoted(m_config.mediaPublicAddress.toString()));
    t += QStringLiteral("}\n");
    t += QStringLiteral("events: {\n  broadcast = false\n}\n");
    return t;
}

bool JanusServer::writeFile(const QString &name, const QString &text, QString *error) const
{
    QSaveFile f(QDir(configFolder()).filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("media server: cannot write %1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    // The file holds the API secret.
    QFile::setPermissions(f.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

QString JanusServer::programPath(const PlatformConfig &config)
{
    const QString found = QStandardPaths::findExecutable(config.janusProgram);
    if (!found.isEmpty())
        return found;
    const QFileInfo direct(config.janusProgram);
    return direct.isAbsolute() && direct.isExecutable() ? direct.filePath() : QString();
}

QString JanusServer::notInstalledText(const PlatformConfig &config)
{
    return QStringLiteral("media server: the Janus WebRTC server (\"%1\") is not installed; running without sound and "
                          "video (install the Debian package janus)")
        .arg(config.janusProgram);
}

bool JanusServer::start(QString *error)
{
    stop();
    const QString program = programPath(m_config);
    if (program.isEmpty()) {
        if (error)
            *error = notInstalledText(m_config);
        return false;
    }
    const QString plugins = findJanusFolder(m_config.janusPluginFolder, QStringLiteral("plugins"));
    const QString transports = findJanusFolder(m_config.janusTransportFolder, QStringLiteral("transports"));
    const QString videoroom = QDir(plugins).filePath(QStringLiteral("libjanus_videoroom.so"));
    const QString websockets = QDir(transports).filePath(QStringLiteral("libjanus_websockets.so"));
    if (!QFileInfo::exists(videoroom) || !QFileInfo::exists(websockets)) {
        if (error)
            *error = QStringLiteral("media server: Janus's VideoRoom plugin or WebSocket transport is missing (%1, %2); "
                                    "running without sound and video")
                         .arg(videoroom, websockets);
        return false;
    }

    // Only the two modules the platform uses are loaded: its own folders hold links to them.
    QDir dir(configFolder());
    if (!dir.mkpath(QStringLiteral(".")) || !dir.mkpath(QStringLiteral("plugins")) || !dir.mkpath(QStringLiteral("transports"))
        || !dir.mkpath(QStringLiteral("none"))) {
        if (error)
            *error = QStringLiteral("media server: cannot create %1").arg(dir.path());
        return false;
    }
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto link = [&](const QString &target, const QString &name) {
        QFile::remove(dir.filePath(name));
        return QFile::link(target, dir.filePath(name));
    };
    if (!link(videoroom, QStringLiteral("plugins/libjanus_videoroom.so"))
        || !link(websockets, QStringLiteral("transports/libjanus_websockets.so"))) {
        if (error)
            *error = QStringLiteral("media server: cannot link Janus's modules into %1").arg(dir.path());
        return false;
    }

    m_apiSecret = randomHex(16);
    m_adminKey = randomHex(16);
    if (!choseApiSocket(error))
        return false;
    if (!writeFile(QStringLiteral("janus.jcfg"), mainConfig(), error))
        return false;
    // Rooms are made only by the platform (the admin key), one per stream.
    if (!writeFile(QStringLiteral("janus.plugin.videoroom.jcfg"),
                   QStringLiteral("general: {\n  admin_key = %1\n  lock_rtp_forward = true\n}\n").arg(quoted(m_adminKey)), error))
        return false;
    // The API is a WebSocket on a Unix socket in the owner-only folder: no TCP port, so no other user of the
    // machine can reach it (Janus answers some requests, "info" among them, before it checks the secret).
    // The admin API and secure sockets are off.
    if (!writeFile(QStringLiteral("janus.transport.websockets.jcfg"),
                   QStringLiteral("general: {\n  json = \"compact\"\n  ws = true\n  ws_unix = %1\n"
                                  "  wss = false\n}\nadmin: {\n  admin_ws = false\n  admin_wss = false\n}\n")
                       .arg(quoted(m_apiSocket)),
                   error))
        return false;
    QFile::remove(m_apiSocket);

    return m_process.start(program,
                           {QStringLiteral("--config=") + dir.filePath(QStringLiteral("janus.jcfg")),
                            QStringLiteral("--configs-folder=") + dir.path(), QStringLiteral("--disable-colors")},
                           logFile(), qint64(m_config.janusLogKiB) * 1024, error);
}

void JanusServer::stop() { m_process.stop(); }
