#include "Platform.h"

#include "CodeTables.h"
#include "LoginPackets.h"
#include "PlatformTls.h"
#include "Sqlite.h"
#include "UpdateProgram.h"
#include "UpdateSignature.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QTimer>
#include <QUuid>

Platform::Platform(const PlatformConfig &config, QObject *parent)
    : QObject(parent), m_config(config)
{
}

Platform::~Platform()
{
    // The rooms' leases and the other nodes' events go before the room service that serves them.
    if (m_rooms) {
        m_rooms->setOtherNodes({});
        m_rooms->setRoomLeases(nullptr);
    }
    m_leases.reset();
    // The signalling lets go of its connections before the media server goes.
    m_broker.reset();
    m_janusClient.reset();
    m_janus.reset();
}

QString Platform::databaseFile(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("platform.sqlite"));
}

StoreSettings Platform::storeSettings(const PlatformConfig &config)
{
    StoreSettings s = config.store;
    if (!s.isPostgresql() && s.file.isEmpty())
        s.file = databaseFile(config.dataDir);
    return s;
}

bool Platform::start(QString *error)
{
    if (!sqlite::MakePrivateFolders(m_config.dataDir)) {
        if (error)
            *error = QStringLiteral("cannot create the data folder %1").arg(m_config.dataDir);
        return false;
    }
    const StoreSettings store = storeSettings(m_config);
    if (!m_store.open(store, m_config.passwordIterations, error))
        return false;
    if (!m_roomStore.open(store, m_config.dataDir, error))
        return false;
    if (m_config.createDemo) {
        m_demoCreated = m_store.createDemoAccounts(m_config.demoAccounts);
        m_roomStore.createDemoRooms(m_config.demoRooms);
    }
    if (!updatesig::EnsureKeyPair(m_config.dataDir, error))
        return false;
    if (m_config.buildUpdate && !m_config.updateFile.isEmpty()
        && !updateprogram::Write(m_config.updateFile, m_config.requiredVersionText, error))
        return false;

    if (!prepareTls(m_config, &m_security, error))
        return false;

    m_checker = std::make_unique<PasswordChecker>(m_store, PasswordChecker::settingsFrom(m_config));
    m_login = std::make_unique<LoginService>(m_config, m_store, *m_checker);
    m_login->setSecurity(forService(m_security, m_config.maxConnections, m_config.maxConnectionsPerAddress));
    if (!m_login->listen(error))
        return false;
    m_web = std::make_unique<WebService>(m_config, m_store);
    m_web->setPasswordChecker(m_checker.get());
    m_web->setSecurity(forService(m_security, m_config.webLimits.maxConnections,
                                  m_config.webLimits.maxConnectionsPerAddress));
    if (!m_web->listen(error))
        return false;
    m_rooms = std::make_unique<RoomService>(m_config, m_store, m_roomStore, *m_checker);
    // A room connection may be opened ahead of the click that enters (the hall does so while the pointer
    // rests on a room link): its first request is the entry, within [Room] EnterSeconds.
    TransportSecurity roomSecurity = forService(m_security, m_config.roomMaxConnections, m_config.roomMaxConnectionsPerAddress);
    roomSecurity.firstRequestSeconds = std::max(roomSecurity.firstRequestSeconds, m_config.roomEnterSeconds);
    m_rooms->setSecurity(roomSecurity);
    if (!m_rooms->listen(error))
        return false;
    // The hall's pages list the rooms with the head counts of the room service and its port in room links.
    RoomService *rooms = m_rooms.get();
    // Coins moved at the bank reach the rooms the user sits in.
    connect(m_login.get(), &LoginService::coinsMoved, rooms, &RoomService::reportStoredBalance);
    m_web->setRoomSource({&m_roomStore, [rooms](qint32 room) { return rooms->visibleMemberCount(room); }, rooms->port()});
    return startNode(error) && startNodeEvents(error) && startMedia(error);
}

bool Platform::startNodeEvents(QString *error)
{
    const StoreSettings store = storeSettings(m_config);
    if (!store.isPostgresql())
        return true; // one node: its rooms are all there is
    // What this node sends is tagged with its name; a node without one takes an id of its own.
    const QString tag = m_config.nodeName.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : m_config.nodeName;
    m_events = std::make_unique<NodeEventBus>(store, tag);
    if (!m_events->start(error))
        return false;
    NodeEventBus *events = m_events.get();
    m_rooms->setOtherNodes([events](const nodeevent::Event &e) { events->publish(e); });
    connect(events, &NodeEventBus::arrived, m_rooms.get(), &RoomService::deliverFromOtherNode);
    return true;
}

bool Platform::startNode(QString *error)
{
    if (m_config.nodeName.isEmpty())
        return true;
    m_node = std::make_unique<NodeRegistry>(storeSettings(m_config), m_config.nodeName, m_config.roomServers,
                                            QStringLiteral("%1:%2").arg(m_login->address().toString()).arg(m_login->port()));
    m_node->setTiming(m_config.nodeLeaseSeconds, m_config.nodeRenewMs);
    RoomService *rooms = m_rooms.get();
    RoomStore *store = &m_roomStore;
    m_node->setLoad(
        [rooms, store] {
            QStringList pairs;
            for (qint32 room : store->roomNumbers())
                if (const int n = rooms->visibleMemberCount(room); n > 0)
                    pairs << QStringLiteral("%1:%2").arg(room).arg(n);
            return pairs.join(QLatin1Char(' '));
        },
        [rooms, store] {
            qint64 users = 0;
            for (qint32 room : store->roomNumbers())
                users += rooms->visibleMemberCount(room);
            return users;
        });
    if (!m_node->start(error))
        return false;
    // Each room is served by one node at a time: entries here of a room another node serves are sent there.
    m_leases = std::make_unique<RoomLeases>(storeSettings(m_config), m_config.nodeName, redirectAddress(), rooms->port());
    m_leases->setTiming(m_config.nodeLeaseSeconds, m_config.nodeRenewMs);
    if (!m_leases->start(error))
        return false;
    rooms->setRoomLeases(m_leases.get());
    NodeRegistry *node = m_node.get();
    // The hall's and the management page's head counts are the platform's: this node's own as they are now,
    // the other live nodes' as their rows last told (renewed every few seconds, read at most every 2 s).
    struct OtherNodes
    {
        QElapsedTimer age;
        QHash<qint32, int> heads;
    };
    auto others = std::make_shared<OtherNodes>();
    m_web->setRoomSource({&m_roomStore,
                          [rooms, node, others](qint32 room) {
                              if (!others->age.isValid() || others->age.elapsed() > 2000) {
                                  others->heads.clear();
                                  for (const NodeRegistry::Node &n : node->nodes())
                                      if (n.live() && n.name != node->name())
                                          for (const QString &pair : n.rooms.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                                              others->heads[pair.section(QLatin1Char(':'), 0, 0).toInt()] +=
                                                  pair.section(QLatin1Char(':'), 1, 1).toInt();
                                  others->age.start();
                              }
                              return rooms->visibleMemberCount(room) + others->heads.value(room);
                          },
                          rooms->port()});
    // Clients learn every live node as a room server, and fail over along that list.
    m_login->setRoomServers([node] { return node->liveRoomServers(loginpkt::RoomServerEntries); });
    m_web->setNodeSource([node] {
        QList<WebNodeView> out;
        for (const NodeRegistry::Node &n : node->nodes())
            out.append({n.name, n.roomServers.join(QLatin1Char(' ')), n.rooms, n.users, n.secondsLeft});
        return out;
    });
    return true;
}

// Where clients of other nodes are sent to enter the rooms this node serves: its first room server given as an
// IPv4 address, else the address its room service listens on, else loopback.
QHostAddress Platform::redirectAddress() const
{
    for (const QString &entry : m_config.roomServers) {
        const QHostAddress a(entry.section(QLatin1Char(','), 0, 0).trimmed());
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    }
    const QHostAddress listening = m_rooms->address();
    if (listening.protocol() == QAbstractSocket::IPv4Protocol && listening != QHostAddress(QHostAddress::AnyIPv4))
        return listening;
    return QHostAddress(QHostAddress::LocalHost);
}

// A service takes as many handshakes from one address as it takes connections from it: members behind one
// address who enter at once must not be turned away before the service's own limit (and never beyond it).
TransportSecurity Platform::forService(const TransportSecurity &base, int maxConnections, int maxPerAddress)
{
    TransportSecurity s = base;
    s.maxHandshakes = qMax(1, qMin(base.maxHandshakes, maxConnections));
    s.maxHandshakesPerAddress = qMax(1, qMin(s.maxHandshakes, maxPerAddress));
    return s;
}

QString Platform::authorityFile() const
{
    return m_config.tlsCertificateFile.isEmpty() ? platformtls::AuthorityFile(m_config.dataDir) : QString();
}

bool Platform::prepareTls(const PlatformConfig &config, TransportSecurity *out, QString *error)
{
    QString certificate = config.tlsCertificateFile;
    QString key = config.tlsKeyFile;
    if (certificate.isEmpty()) {
        // The names and addresses clients reach the services by: loopback, this machine, the configured ones
        // (every address of the machine for a service on all of them).
        QStringList names{QStringLiteral("localhost")};
        const QString host = QHostInfo::localHostName();
        if (!host.isEmpty())
            names << host;
        names << config.tlsHostNames;
        QList<QHostAddress> addresses{QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
        QList<QHostAddress> configured{config.loginAddress, config.webAddress, config.roomAddress, config.mediaAddress,
                                       config.mediaAlternate, config.mediaPublicAddress};
        for (const QString &entry : config.roomServers)
            configured << QHostAddress(entry.section(QLatin1Char(','), 0, 0).trimmed());
        for (const QHostAddress &a : configured) {
            if (a == QHostAddress::Any || a == QHostAddress::AnyIPv4 || a == QHostAddress::AnyIPv6)
                addresses << QNetworkInterface::allAddresses();
            else if (!a.isNull())
                addresses << a;
        }
        if (!platformtls::EnsureAuthority(config.dataDir, error)
            || !platformtls::IssueServerCertificate(config.dataDir, names, addresses, error))
            return false;
        certificate = platformtls::ServerCertificateFile(config.dataDir);
        key = platformtls::ServerKeyFile(config.dataDir);
    }
    TransportSecurity s;
    if (!platformtls::ServerConfiguration(certificate, key, &s.tls, error))
        return false;
    s.allowPlain = config.allowPlain;
    s.handshakeSeconds = config.tlsHandshakeSeconds;
    s.firstRequestSeconds = config.tlsFirstRequestSeconds;
    *out = s;
    return true;
}

MediaBroker::Limits Platform::mediaLimits(const PlatformConfig &config)
{
    MediaBroker::Limits l;
    l.watchesPerKey = config.mediaWatchesPerKey;
    l.perAddress = config.mediaRequestsPerAddress;
    l.answerSeconds = config.mediaAnswerSeconds;
    // Every request holds a handle and a UDP port: the range is what the server carries.
    l.capacity = JanusServer::streamCapacity(config);
    l.holderReserve = std::max(1, l.capacity / 10);
    return l;
}

bool Platform::startMedia(QString *error)
{
    // The signalling always listens (a client is told clearly that there is no media server); the media
    // server itself is optional: without it the platform runs on, without sound and video.
    m_broker = std::make_unique<MediaBroker>(m_config.mediaAddress, m_config.mediaPort, m_rooms->mediaPolicy());
    m_broker->setSecurity(forService(m_security, m_config.roomMaxConnections, m_config.roomMaxConnectionsPerAddress));
    m_broker->setLimits(mediaLimits(m_config));
    if (!m_broker->listen(error))
        return false;
    m_rooms->setMediaBroker(m_broker.get(), m_broker->port());
    if (!m_config.mediaEnabled) {
        m_mediaProblem = QStringLiteral("media server: off ([Media] Enabled=0); no sound or video travels");
        startTurn();
        return true;
    }
    if (JanusServer::programPath(m_config).isEmpty()) {
        m_mediaProblem = JanusServer::notInstalledText(m_config);
        startTurn();
        return true;
    }
    if (m_config.mediaAddress.isLoopback() && m_config.iceInterfaces.isEmpty()) {
        // Janus leaves loopback interfaces out of its candidates and would fall back to every other one.
        m_mediaProblem = QStringLiteral("media server: not started, [Media] Address is loopback (%1) and Janus offers no "
                                        "loopback candidates; give [Media] Address an address of this machine's (or a "
                                        "test network namespace's, see scripts/run.sh) to have sound and video")
                             .arg(m_config.mediaAddress.toString());
        startTurn();
        return true;
    }
    startJanus();
    startTurn();
    return true;
}

void Platform::startTurn()
{
    if (!m_config.turnEnabled)
        return;
    if (TurnServer::programPath(m_config).isEmpty()) {
        m_turnProblem = TurnServer::notInstalledText(m_config);
        return;
    }
    if (!m_janus) {
        m_turnProblem = QStringLiteral("TURN relay: not started, there is no media server to relay to");
        return;
    }
    m_turn = std::make_unique<TurnServer>(m_config);
    QString why;
    if (!m_turn->start(&why)) {
        m_turnProblem = why;
        m_turn.reset();
        return;
    }
    TurnServer *turn = m_turn.get();
    m_rooms->setMediaRelay(
        [turn](qint32 account) {
            const TurnServer::Credentials c = turn->issue(account, QDateTime::currentSecsSinceEpoch());
            return roomproto::MediaRelay{c.username, c.password, c.uris.join(QLatin1Char(' '))};
        },
        // Fresh credentials well before the old ones expire.
        std::max(30, m_config.turnCredentialSeconds / 2));
    connect(turn, &TurnServer::ended, this, [this](const QString &why) {
        // Without the relay, clients are offered none (their direct path may still work).
        m_turnProblem = why;
        qWarning("quilvane-platform: %s; clients are offered no relay", qPrintable(why));
        m_rooms->setMediaRelay({}, 0);
    });
}

void Platform::startJanus()
{
    m_broker->setJanus(nullptr, QString());
    m_janusClient.reset();
    m_janus = std::make_unique<JanusServer>(m_config);
    QString why;
    if (!m_janus->start(&why)) {
        m_mediaProblem = why;
        m_janus.reset();
        return;
    }
    m_mediaProblem.clear();
    m_janusClient = std::make_unique<JanusClient>(m_janus->apiSocket(), m_janus->apiSecret());
    m_broker->setJanus(m_janusClient.get(), m_janus->adminKey());
    connect(m_janus.get(), &JanusServer::ended, this, [this](const QString &why) {
        m_mediaProblem = why;
        qWarning("quilvane-platform: %s", qPrintable(why));
        // A server that ends by itself is started again, a few times in a row at most.
        if (m_janusRestarts >= MaxJanusRestarts) {
            qWarning("quilvane-platform: media server: not restarted again; running without sound and video");
            return;
        }
        ++m_janusRestarts;
        QTimer::singleShot(1000, this, [this] { startJanus(); });
    });
    m_janusClient->start();
}

QStringList Platform::startupLines() const
{
    QStringList lines;
    if (m_login)
        lines << QStringLiteral("login service listening on %1:%2").arg(m_login->address().toString(), QString::number(m_login->port()));
    if (m_web)
        lines << QStringLiteral("web service listening on https://%1:%2/")
                     .arg(m_config.webAddress.toString(), QString::number(m_web->port()));
    if (m_rooms) {
        lines << QStringLiteral("room service listening on %1:%2").arg(m_rooms->address().toString(), QString::number(m_rooms->port()));
        if (!m_config.mediaAddressChoice.isEmpty())
            lines << QStringLiteral("media address (auto): %1").arg(m_config.mediaAddressChoice);
        if (m_broker)
            lines << QStringLiteral("media signalling listening on %1:%2").arg(m_config.mediaAddress.toString(), QString::number(m_broker->port()));
        if (m_janus)
            lines << QStringLiteral("media server: Janus (API on %1, UDP %2-%3, candidates on %4; log %5)")
                         .arg(QDir::toNativeSeparators(m_janus->apiSocket()), QString::number(m_config.rtpPortMin),
                              QString::number(m_config.rtpPortMax),
                              m_janus->iceEnforceList().isEmpty() ? QStringLiteral("every interface") : m_janus->iceEnforceList(),
                              QDir::toNativeSeparators(m_janus->logFile()));
        if (m_turn)
            lines << QStringLiteral("TURN relay: coturn on %1 (UDP and TCP %2%3), relaying to %4 only; credentials for %5 s; "
                                    "log %6")
                         .arg(m_config.mediaAddress.toString(), QString::number(m_config.turnPort),
                              m_config.turnTlsPort ? QStringLiteral(", TLS %1").arg(m_config.turnTlsPort) : QString(),
                              [this] {
                                  QStringList peers;
                                  for (const QHostAddress &a : TurnServer::allowedPeers(m_config))
                                      peers << a.toString();
                                  return peers.join(QStringLiteral(", "));
                              }(),
                              QString::number(m_config.turnCredentialSeconds), QDir::toNativeSeparators(m_turn->logFile()));
        else if (!m_turnProblem.isEmpty())
            lines << m_turnProblem;
        if (!m_config.mediaPublicAddress.isNull())
            lines << QStringLiteral("media server: announced at the public address %1 (1:1 NAT), private %2 kept")
                         .arg(m_config.mediaPublicAddress.toString(), m_config.mediaAddress.toString());
        if (m_janus && m_broker) {
            const MediaBroker::Limits &l = m_broker->limits();
            lines << QStringLiteral("media server: the UDP ports carry %1 streams at once (%2 of them kept for microphone "
                                    "holders); a user receives at most %3, an address sends and receives at most %4")
                         .arg(QString::number(l.capacity), QString::number(l.holderReserve), QString::number(l.watchesPerKey),
                              QString::number(l.perAddress));
        }
        else if (!m_mediaProblem.isEmpty())
            lines << m_mediaProblem;
        for (qint32 number : m_roomStore.roomNumbers()) {
            const auto room = m_roomStore.find(number);
            if (room)
                lines << QStringLiteral("  room %1  %2%3")
                             .arg(QString::number(number), room->info.name,
                                  room->info.hasPassword ? QStringLiteral("  (room password from [Room] of the configuration)")
                                                         : QString());
        }
    }
    lines << QStringLiteral("data folder %1").arg(QDir::toNativeSeparators(m_config.dataDir));
    lines << QStringLiteral("store: %1").arg(storeSettings(m_config).describe());
    if (m_node)
        lines << QStringLiteral("node %1 of the platform: its row and its rooms' leases in the store are renewed every %2 ms and expire %3 s after")
                     .arg(m_config.nodeName)
                     .arg(m_config.nodeRenewMs)
                     .arg(m_config.nodeLeaseSeconds);
    if (m_events)
        lines << QStringLiteral("events of the platform's other nodes: PostgreSQL notifications on channel %1, this node "
                                "sending as %2")
                     .arg(NodeEventBus::channel(), m_events->node());
    lines << QStringLiteral("required client version %1").arg(m_config.requiredVersionText);
    lines << QStringLiteral("update signing public key %1").arg(updatesig::PublicKeyFile(m_config.dataDir));
    if (m_config.tlsCertificateFile.isEmpty())
        lines << QStringLiteral("TLS: certificate %1, issued by the platform's authority %2 (clients trust it as %3)")
                     .arg(QDir::toNativeSeparators(platformtls::ServerCertificateFile(m_config.dataDir)),
                          QDir::toNativeSeparators(authorityFile()), QLatin1String(platformtls::TrustFileName));
    else
        lines << QStringLiteral("TLS: certificate %1").arg(QDir::toNativeSeparators(m_config.tlsCertificateFile));
    if (m_config.allowPlain)
        lines << QStringLiteral("TLS: plain connections of old clients are allowed ([TLS] AllowPlain=1)");
    if (m_config.createDemo) {
        // The passwords are told only by the start that creates the accounts.
        const bool created = m_demoCreated > 0;
        lines << (created ? QStringLiteral("demo accounts created (sign in with the number or the name):")
                          : QStringLiteral("demo accounts (their passwords were shown when the store was created):"));
        for (const DemoAccount &d : m_config.demoAccounts) {
            const QString title = UserTitle(d.level, d.rank, d.star);
            const QString password =
                created ? QStringLiteral("password %1  ").arg(d.password.leftJustified(10)) : QString();
            lines << QStringLiteral("  %1  %2  %3%4  %5")
                         .arg(QString::number(d.number), d.name.leftJustified(8), password, d.nickname, title);
        }
    }
    return lines;
}
