/*
 * Reads the platform's INI configuration into a PlatformConfig, taking a default for every key the
 * file lacks and checking each value as it is read. The Settings wrapper makes an empty path
 * behave like an empty file, so load reads every section the same way. readAddress, readPort and
 * readStore report like load does: they set `error`, and load then returns false at the first
 * value that cannot be used. Relative paths resolve against the configuration file's folder,
 * except the update file, which resolves in the data folder. fitToFileLimit can later shrink a
 * loaded configuration's connection caps to the descriptor limit.
 */
#include "PlatformConfig.h"

#include "MediaAddress.h"

#include <algorithm>

#include "IniFile.h"
#include "LoginPackets.h"
#include "PasswordHash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace {

// The demo accounts made on first start: one of each kind of user the client shows differently.
QList<DemoAccount> builtInDemoAccounts()
{
    // Fields follow DemoAccount's order: number, name, nickname, level, rank, star, netKind, face,
    // coins, points and the default password, which load replaces per account with [Demo]
    // Password<number> when that key is set.
    return {
        {10001, "demo", QStringLiteral("演示用户"), 1, 100, 0, 0, 1, 1000, 200, "demo10001"},
        {10002, "vip", QStringLiteral("蓝色会员"), 1, 1010, 0, 0, 2, 50000, 3000, "demo10002"},
        {10003, "manager", QStringLiteral("房间管理"), 30, 0, 0, 0, 3, 20000, 1500, "demo10003"},
        // A VIP rank that may rename his rooms and change their passwords (1060 and 1070 may not).
        {10004, "owner", QStringLiteral("室主小王"), 50, 1080, 2016, 0, 4, 100000, 8000, "demo10004"},
        {10005, "admin", QStringLiteral("老站长"), 255, 0, 0, 0, 5, 999999, 99999, "demo10005"},
        {10006, "host", QStringLiteral("主持小李"), 1, 2010, 2017, 1, 6, 3000, 12000, "demo10006"},
    };
}

// The rooms made on first start: one with a greeting and a notice, one for dice, one without a master and
// one with a password.
QList<DemoRoom> builtInDemoRooms()
{
    // Fields follow DemoRoom's order, with freeMics false when left out. Room 1003's master is 0.
    // Only room 1004 has a password, so only it later reads [Room] DemoPassword1004.
    return {
        {1001, QStringLiteral("欢乐大厅"), 10004, {10003}, QString(), false,
         QStringLiteral("欢迎来到欢乐大厅，祝您聊得开心！{style}font:bold 12pt 宋体;color:#FF0000"),
         QStringLiteral("<FONT STYLE=\"font-weight:bold\">欢乐大厅</FONT>：文明聊天，禁止刷屏。"), true},
        {1002, QStringLiteral("音乐之声"), 10004, {}, QString(), true, QString(),
         QStringLiteral("每晚八点音乐会，欢迎点歌。"), true},
        {1003, QStringLiteral("情感驿站"), 0, {}, QString(), false, QString(), QString()},
        {1004, QStringLiteral("VIP会所"), 10004, {10003}, QStringLiteral("vip1004"), true, QString(),
         QStringLiteral("会员专属房间。")},
    };
}

// The configuration file, or nothing but defaults when no file is given.
class Settings
{
public:
    // With an empty path m_ini stays empty and no file is opened; every reader below then returns
    // its default.
    explicit Settings(const QString &path)
    {
        if (!path.isEmpty())
            m_ini.emplace(path);
    }
    // Each reader forwards to the IniFile when there is one, otherwise returns `def` unchanged.
    QString readString(const QString &section, const QString &key, const QString &def = QString()) const
    {
        return m_ini ? m_ini->readString(section, key, def) : def;
    }
    int readInteger(const QString &section, const QString &key, int def) const
    {
        return m_ini ? m_ini->readInteger(section, key, def) : def;
    }
    bool readBool(const QString &section, const QString &key, bool def) const
    {
        return m_ini ? m_ini->readBool(section, key, def) : def;
    }
    // Tells an absent key from one set to its default value; load relies on it for [RoomServers]
    // Count and for refusing [Store] Password.
    bool valueExists(const QString &section, const QString &key) const
    {
        return m_ini && m_ini->valueExists(section, key);
    }

private:
    std::optional<IniFile> m_ini;
};

// The text defaults to 127.0.0.1. `addr` is written only after the text parses, so on failure the
// caller's address is left as it was.
bool readAddress(const Settings &ini, const QString &section, QHostAddress &addr, QString *error)
{
    const QString text = ini.readString(section, "Address", "127.0.0.1").trimmed();
    QHostAddress a;
    if (!a.setAddress(text)) {
        if (error)
            *error = QStringLiteral("[%1] Address: \"%2\" is not an IP address").arg(section, text);
        return false;
    }
    addr = a;
    return true;
}

// The range is checked on the int before narrowing, so Port=70000 is refused instead of wrapping
// to 4464. Port 0 passes.
bool readPort(const Settings &ini, const QString &section, int def, quint16 &port, QString *error)
{
    const int p = ini.readInteger(section, "Port", def);
    if (p < 0 || p > 65535) {
        if (error)
            *error = QStringLiteral("[%1] Port: %2 is not a port").arg(section, QString::number(p));
        return false;
    }
    port = quint16(p);
    return true;
}

// Driver names are compared after trimming and lowercasing, so "PostgreSQL" and "postgres" both
// select PostgreSQL. Host, port, database and user are read and checked for either driver; only
// the non-empty database and user rule applies just to PostgreSQL.
bool readStore(const Settings &ini, const QString &base, StoreSettings &s, QString *error)
{
    const QString driver = ini.readString("Store", "Driver", "sqlite").trimmed().toLower();
    if (driver == QLatin1String("sqlite")) {
        s.driver = StoreSettings::Driver::Sqlite;
    } else if (driver == QLatin1String("postgresql") || driver == QLatin1String("postgres")) {
        s.driver = StoreSettings::Driver::Postgresql;
    } else {
        if (error)
            *error = QStringLiteral("[Store] Driver: \"%1\" is neither sqlite nor postgresql").arg(driver);
        return false;
    }
    // Refuses the key as soon as it exists, even with an empty value.
    if (ini.valueExists("Store", "Password")) {
        if (error)
            *error = QStringLiteral("[Store] Password: the store's password is not kept in the configuration; put it "
                                    "in the file [Store] PasswordFile names or in the environment variable "
                                    "QV_STORE_PASSWORD");
        return false;
    }
    // An absent File leaves s.file as it was, empty by default.
    const QString file = ini.readString("Store", "File").trimmed();
    if (!file.isEmpty())
        s.file = QDir::cleanPath(QDir(base).absoluteFilePath(file));
    s.host = ini.readString("Store", "Host").trimmed();
    s.port = ini.readInteger("Store", "Port", 5432);
    // Unlike readPort, 0 is refused here, and the check runs even for an SQLite store.
    if (s.port <= 0 || s.port > 65535) {
        if (error)
            *error = QStringLiteral("[Store] Port: %1 is not a port").arg(s.port);
        return false;
    }
    // The fallbacks are the StoreSettings initialisers, so an absent key keeps "quilvane".
    s.database = ini.readString("Store", "Database", s.database).trimmed();
    s.user = ini.readString("Store", "User", s.user).trimmed();
    const QString passwordFile = ini.readString("Store", "PasswordFile").trimmed();
    if (!passwordFile.isEmpty())
        s.passwordFile = QDir::cleanPath(QDir(base).absoluteFilePath(passwordFile));
    // ConnectSeconds outside 1..120 is clamped rather than refused.
    s.connectSeconds = qBound(1, ini.readInteger("Store", "ConnectSeconds", s.connectSeconds), 120);
    if (s.isPostgresql() && (s.database.isEmpty() || s.user.isEmpty())) {
        if (error)
            *error = QStringLiteral("[Store] Database and User name the PostgreSQL database and its user: neither may be empty");
        return false;
    }
    return true;
}

} // namespace

// Picks one of three host forms. For example host "db" and port 5432 give "PostgreSQL database
// quilvane as quilvane on db:5432"; a host starting with '/' is described as a socket folder, and
// an empty host as the default server.
QString StoreSettings::describe() const
{
    if (!isPostgresql())
        return QStringLiteral("SQLite file %1").arg(QDir::toNativeSeparators(file));
    const QString where = host.isEmpty() ? QStringLiteral("the default server")
                          : host.startsWith(QLatin1Char('/')) ? QStringLiteral("the server of the socket folder %1 (port %2)").arg(host).arg(port)
                                                              : QStringLiteral("%1:%2").arg(host).arg(port);
    return QStringLiteral("PostgreSQL database %1 as %2 on %3").arg(database, user, where);
}

// Built from the QV_VERSION_* macros, so it is fixed for each build. It is the default of [Login]
// RequiredVersion, which by default asks clients for the build's own version.
QString PlatformConfig::clientVersionText()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(QString::number(QV_VERSION_MAJOR), QString::number(QV_VERSION_MINOR), QString::number(QV_VERSION_PATCH),
             QString::number(QV_VERSION_TWEAK));
}

// Everything goes into the local `c`. `out` is assigned only at the very end, so a failure
// anywhere leaves the caller's configuration unchanged.
bool PlatformConfig::load(const QString &path, const QString &dataDirOverride, PlatformConfig &out, QString *error)
{
    PlatformConfig c;
    c.configPath = path;
    const Settings ini(path);

    // Relative folders are taken from the folder of the configuration file.
    const QString base = path.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(path).absolutePath();
    // The override wins over the file, and a blank DataDir falls back to PlatformData. For
    // example, /etc/qv/platform.ini with DataDir=data gives /etc/qv/data; an absolute DataDir
    // stays as written.
    QString dataDir = dataDirOverride.isEmpty() ? ini.readString("Platform", "DataDir", "PlatformData").trimmed()
                                                : dataDirOverride;
    if (dataDir.isEmpty())
        dataDir = QStringLiteral("PlatformData");
    c.dataDir = QDir::cleanPath(QDir(base).absoluteFilePath(dataDir));
    c.verbose = ini.readBool("Platform", "Verbose", false);
    if (!readStore(ini, base, c.store, error))
        return false;
    // Nodes sharing the store: how long a node's row and its rooms' leases stay live after a renewal, and how
    // often they are renewed (shorter in tests).
    c.nodeLeaseSeconds = qBound(2, ini.readInteger("Node", "LeaseSeconds", c.nodeLeaseSeconds), 300);
    // The renewal is capped at half the lease, which is clamped first because the cap depends on
    // it. LeaseSeconds=15 allows RenewMs up to 7500; the smallest lease, 2, still leaves a cap of
    // 1000, above the floor of 100.
    c.nodeRenewMs = qBound(100, ini.readInteger("Node", "RenewMs", c.nodeRenewMs), c.nodeLeaseSeconds * 1000 / 2);

    // TLS: a certificate of the operator's (relative to the configuration file), or the platform's own.
    const QString certFile = ini.readString("TLS", "CertificateFile").trimmed();
    const QString keyFile = ini.readString("TLS", "KeyFile").trimmed();
    // Exactly one of the two given is an error; neither means the platform uses a certificate of
    // its own.
    if (certFile.isEmpty() != keyFile.isEmpty()) {
        if (error)
            *error = QStringLiteral("[TLS] CertificateFile and KeyFile go together: give both or neither");
        return false;
    }
    if (!certFile.isEmpty()) {
        c.tlsCertificateFile = QDir::cleanPath(QDir(base).absoluteFilePath(certFile));
        c.tlsKeyFile = QDir::cleanPath(QDir(base).absoluteFilePath(keyFile));
    }
    // Entries are split on commas with empty pieces dropped, then each is trimmed.
    c.tlsHostNames = ini.readString("TLS", "HostNames").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString &n : c.tlsHostNames)
        n = n.trimmed();
    c.allowPlain = ini.readBool("TLS", "AllowPlain", false);
    c.tlsHandshakeSeconds = qBound(1, ini.readInteger("TLS", "HandshakeSeconds", 10), 120);
    c.tlsFirstRequestSeconds = qBound(1, ini.readInteger("TLS", "FirstRequestSeconds", 10), 600);

    if (!readAddress(ini, "Login", c.loginAddress, error) || !readPort(ini, "Login", 7400, c.loginPort, error))
        return false;
    c.requiredVersionText = ini.readString("Login", "RequiredVersion", clientVersionText()).trimmed();
    const auto packed = loginpkt::PackVersionText(c.requiredVersionText);
    // PackVersionText yields nothing for text it cannot pack, and load then refuses it; the packed
    // value is what gets stored in requiredVersion.
    if (!packed) {
        if (error)
            *error = QStringLiteral("[Login] RequiredVersion: \"%1\" is not a.b.c.d").arg(c.requiredVersionText);
        return false;
    }
    c.requiredVersion = *packed;
    // qMax(1, …) turns zero or negative limits into 1; none of these limits can be switched off.
    c.maxConnections = qMax(1, ini.readInteger("Login", "MaxConnections", 256));
    c.maxConnectionsPerAddress = qMax(1, ini.readInteger("Login", "MaxConnectionsPerAddress", 16));
    c.idleSeconds = qMax(1, ini.readInteger("Login", "IdleSeconds", 300));
    c.maxFailedLogins = qMax(1, ini.readInteger("Login", "MaxFailedLogins", 5));

    // Room servers of the login reply: [RoomServers] Count and Server1..n, each "address,network kind".
    const int count = qBound(0, ini.readInteger("RoomServers", "Count", -1), loginpkt::RoomServerEntries);
    if (ini.valueExists("RoomServers", "Count")) {
        for (int i = 1; i <= count; ++i) {
            const QString entry = ini.readString("RoomServers", QStringLiteral("Server%1").arg(i)).trimmed();
            if (!entry.isEmpty())
                c.roomServers.append(entry);
        }
    } else {
        // Used only when Count is absent: loopback twice, once with kind 0 and once with kind 1.
        c.roomServers = {QStringLiteral("127.0.0.1,0"), QStringLiteral("127.0.0.1,1")};
    }

    if (!readAddress(ini, "Web", c.webAddress, error) || !readPort(ini, "Web", 7480, c.webPort, error))
        return false;
    c.registrationsPerMinute = qMax(1, ini.readInteger("Web", "RegistrationsPerMinute", 30));
    // One address must not be able to use up the ceiling: at most half of it.
    c.registrationsPerAddress = qBound(1, ini.readInteger("Web", "RegistrationsPerAddress", 3), qMax(1, c.registrationsPerMinute / 2));
    WebLimits &w = c.webLimits;
    w.maxConnections = qMax(1, ini.readInteger("Web", "MaxConnections", w.maxConnections));
    w.maxConnectionsPerAddress = qMax(1, ini.readInteger("Web", "MaxConnectionsPerAddress", w.maxConnectionsPerAddress));
    w.headerSeconds = qMax(1, ini.readInteger("Web", "HeaderSeconds", w.headerSeconds));
    w.requestSeconds = qMax(1, ini.readInteger("Web", "RequestSeconds", w.requestSeconds));
    w.idleSeconds = qMax(1, ini.readInteger("Web", "IdleSeconds", w.idleSeconds));
    // The size keys are in KiB or MiB, and their defaults are derived from the struct's byte
    // values. The 16384-byte header default reads as 16 KiB and is multiplied back to bytes.
    w.maxHeaderBytes = qBound(1, ini.readInteger("Web", "MaxHeaderKiB", w.maxHeaderBytes / 1024), 1024) * 1024;
    // The clamped KiB count becomes qint64 before multiplying, so the top value of 1 GiB cannot
    // overflow int.
    w.maxBodyBytes = qint64(qBound(1, ini.readInteger("Web", "MaxBodyKiB", int(w.maxBodyBytes / 1024)), 1024 * 1024)) * 1024;
    // MiB are shifted in qint64, from 1 MiB up to 64 GiB; the default is 32 MiB.
    w.maxBufferedBytes = qint64(qBound(1, ini.readInteger("Web", "MaxBufferedMiB", int(w.maxBufferedBytes >> 20)), 64 * 1024)) << 20;
    const QString update = ini.readString("Web", "UpdateFile", "update/ChatRoomSetup.bin").trimmed();
    // Resolved against the data folder, not the configuration folder; an empty value means no
    // update file.
    c.updateFile = update.isEmpty() ? QString() : QDir::cleanPath(QDir(c.dataDir).absoluteFilePath(update));
    c.buildUpdate = ini.readBool("Web", "BuildUpdate", true);

    if (!readAddress(ini, "Room", c.roomAddress, error) || !readPort(ini, "Room", 7410, c.roomPort, error))
        return false;
    c.roomMaxConnections = qMax(1, ini.readInteger("Room", "MaxConnections", 2048));
    c.roomMaxConnectionsPerAddress = qMax(1, ini.readInteger("Room", "MaxConnectionsPerAddress", 64));
    c.roomIdleSeconds = qMax(1, ini.readInteger("Room", "IdleSeconds", 120));
    c.roomEnterSeconds = qMax(1, ini.readInteger("Room", "EnterSeconds", 30));
    // The pending limit has a floor of 64 KiB.
    c.roomMaxPendingKiB = qMax(64, ini.readInteger("Room", "MaxPendingKiB", 1024));
    c.roomMaxUsers = qMax(1, ini.readInteger("Room", "MaxUsers", 1000));
    c.roomFailedEntriesPerMinute = qMax(1, ini.readInteger("Room", "FailedEntriesPerMinute", 20));
    // These four intervals may be 0; the other room limits are at least 1.
    c.newcomerQuietSeconds = qMax(0, ini.readInteger("Room", "NewcomerQuietSeconds", 10));
    c.chatIntervalMs = qMax(0, ini.readInteger("Room", "ChatIntervalMs", 300));
    c.shakeIntervalSeconds = qMax(0, ini.readInteger("Room", "ShakeIntervalSeconds", 10));
    c.micRequestIntervalSeconds = qMax(0, ini.readInteger("Room", "MicRequestIntervalSeconds", 10));
    c.hornCost = qMax(0, ini.readInteger("Room", "HornCost", 2000));
    c.worldHornCost = qMax(0, ini.readInteger("Room", "WorldHornCost", 30000));
    // Each percentage is clamped to 0..100.
    c.exchangePercent = qBound(0, ini.readInteger("Room", "ExchangePercent", 80), 100);
    const QString seals = ini.readString("Room", "SealCatalogue", "Seal/seal.ini").trimmed();
    // An empty value turns the catalogue off; otherwise it resolves against the configuration
    // folder. The two gift catalogues below follow the same rule.
    c.sealCatalogue = seals.isEmpty() ? QString() : QDir::cleanPath(QDir(base).absoluteFilePath(seals));
    c.sealClearCost = qMax(0, ini.readInteger("Room", "SealClearCost", 10000));
    const QString gifts = ini.readString("Room", "GiftCatalogue", "GiftItem/gift.xml").trimmed();
    c.giftCatalogue = gifts.isEmpty() ? QString() : QDir::cleanPath(QDir(base).absoluteFilePath(gifts));
    const QString worldGifts = ini.readString("Room", "WorldGiftCatalogue", "GiftItem/WorldGift.xml").trimmed();
    c.worldGiftCatalogue = worldGifts.isEmpty() ? QString() : QDir::cleanPath(QDir(base).absoluteFilePath(worldGifts));
    c.giftEarnPercent = qBound(0, ini.readInteger("Room", "GiftEarnPercent", 100), 100);
    c.luckyChancePercent = qBound(0, ini.readInteger("Room", "LuckyChancePercent", 10), 100);
    c.luckyReturnPercent = qBound(0, ini.readInteger("Room", "LuckyReturnPercent", 70), 100);
    // The multiple is clamped to 1..500.
    c.luckyMaxMultiple = qBound(1, ini.readInteger("Room", "LuckyMaxMultiple", 500), 500);
    // Weekday 0..7, where 0 never resets, and hour 0..23.
    c.cityTitleResetWeekday = qBound(0, ini.readInteger("Room", "CityTitleResetWeekday", 1), 7);
    c.cityTitleResetHour = qBound(0, ini.readInteger("Room", "CityTitleResetHour", 0), 23);

    c.mediaEnabled = ini.readBool("Media", "Enabled", true);
    {
        // "auto" (or nothing): an address of this machine's, found now; loopback while the media server is
        // off (its signalling then serves nobody and stays off the network).
        const QString text = ini.readString("Media", "Address", "auto").trimmed();
        // The address starts as loopback. The machine is asked for an address only when media is
        // enabled, and PickForThisMachine also writes its reason into mediaAddressChoice. A null
        // result keeps loopback. An address set by hand leaves mediaAddressChoice empty.
        if (text.isEmpty() || text.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
            c.mediaAddress = QHostAddress(QHostAddress::LocalHost);
            if (c.mediaEnabled) {
                const QHostAddress picked = mediaaddress::PickForThisMachine(&c.mediaAddressChoice);
                if (!picked.isNull())
                    c.mediaAddress = picked;
            }
        } else if (!c.mediaAddress.setAddress(text)) {
            if (error)
                *error = QStringLiteral("[Media] Address: \"%1\" is neither an IP address nor auto").arg(text);
            return false;
        }
    }
    if (!readPort(ini, "Media", 7420, c.mediaPort, error))
        return false;
    const QString alternate = ini.readString("Media", "AlternateAddress", QString()).trimmed();
    // An empty AlternateAddress leaves mediaAlternate null, meaning no alternate.
    if (!alternate.isEmpty() && !c.mediaAlternate.setAddress(alternate)) {
        if (error)
            *error = QStringLiteral("[Media] AlternateAddress: \"%1\" is not an IP address").arg(alternate);
        return false;
    }
    const QString publicAddress = ini.readString("Media", "PublicAddress", QString()).trimmed();
    // Must parse and be IPv4; an IPv6 address is refused as well.
    if (!publicAddress.isEmpty()
        && (!c.mediaPublicAddress.setAddress(publicAddress) || c.mediaPublicAddress.protocol() != QAbstractSocket::IPv4Protocol)) {
        if (error)
            *error = QStringLiteral("[Media] PublicAddress: \"%1\" is not an IPv4 address").arg(publicAddress);
        return false;
    }
    c.janusProgram = ini.readString("Media", "JanusProgram", c.janusProgram).trimmed();
    c.janusPluginFolder = ini.readString("Media", "JanusPlugins", QString()).trimmed();
    c.janusTransportFolder = ini.readString("Media", "JanusTransports", QString()).trimmed();
    {
        // Needs exactly "lo-hi", with lo at least 1024, hi at most 65535 and lo ≤ hi. The default
        // gives 1000 ports. A single port must be written "20000-20000", because "20000" splits
        // into one part.
        const QString ports = ini.readString("Media", "RtpPorts", "20000-20999").trimmed();
        const QStringList range = ports.split(QLatin1Char('-'));
        bool okMin = false, okMax = false;
        const int lo = range.size() == 2 ? range[0].trimmed().toInt(&okMin) : 0;
        const int hi = range.size() == 2 ? range[1].trimmed().toInt(&okMax) : 0;
        // A part that is not a number leaves its ok flag false and is refused with the rest.
        if (!okMin || !okMax || lo < 1024 || hi > 65535 || lo > hi) {
            if (error)
                *error = QStringLiteral("[Media] RtpPorts (\"%1\") is not a usable port range").arg(ports);
            return false;
        }
        c.rtpPortMin = quint16(lo);
        c.rtpPortMax = quint16(hi);
    }
    c.iceInterfaces = ini.readString("Media", "IceInterfaces", QString()).trimmed();
    c.mediaStartSeconds = qBound(1, ini.readInteger("Media", "StartSeconds", 10), 120);
    c.mediaWatchesPerKey = qBound(1, ini.readInteger("Media", "WatchesPerKey", 8), 64);
    c.mediaRequestsPerAddress = qBound(1, ini.readInteger("Media", "StreamsPerAddress", 32), 4096);
    c.mediaAnswerSeconds = qBound(1, ini.readInteger("Media", "AnswerSeconds", 10), 120);
    c.janusLogKiB = qBound(16, ini.readInteger("Media", "LogKiB", 1024), 1024 * 1024);
    c.turnEnabled = ini.readBool("Turn", "Enabled", false);
    c.turnProgram = ini.readString("Turn", "Program", c.turnProgram).trimmed();
    {
        const int port = ini.readInteger("Turn", "Port", 3478);
        const int tlsPort = ini.readInteger("Turn", "TlsPort", 5349);
        const QString relays = ini.readString("Turn", "RelayPorts", "49152-49999").trimmed();
        const QStringList range = relays.split(QLatin1Char('-'));
        bool okMin = false, okMax = false;
        const int lo = range.size() == 2 ? range[0].trimmed().toInt(&okMin) : 0;
        const int hi = range.size() == 2 ? range[1].trimmed().toInt(&okMax) : 0;
        // Checked even while the relay is disabled. Port must be 1..65535, TlsPort 0..65535 (0 for
        // no TLS) and different from Port, and the relay range follows the same rules as RtpPorts.
        if (port < 1 || port > 65535 || tlsPort < 0 || tlsPort > 65535 || tlsPort == port || !okMin || !okMax || lo < 1024
            || hi > 65535 || lo > hi) {
            if (error)
                *error = QStringLiteral("[Turn] Port, TlsPort or RelayPorts (\"%1\") is not a usable port or range (Port and "
                                        "TlsPort must differ)")
                             .arg(relays);
            return false;
        }
        c.turnPort = quint16(port);
        c.turnTlsPort = quint16(tlsPort);
        c.turnRelayPortMin = quint16(lo);
        c.turnRelayPortMax = quint16(hi);
    }
    c.turnRealm = ini.readString("Turn", "Realm", c.turnRealm).trimmed();
    // An empty realm, or one with any character outside letters, digits, dots and hyphens, is
    // refused; the default "quilvane" passes.
    if (c.turnRealm.isEmpty() || c.turnRealm.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]")))) {
        if (error)
            *error = QStringLiteral("[Turn] Realm: \"%1\" must be letters, digits, dots and hyphens").arg(c.turnRealm);
        return false;
    }
    // Credential lifetime is 60 seconds to 7 days.
    c.turnCredentialSeconds = qBound(60, ini.readInteger("Turn", "CredentialSeconds", 3600), 7 * 24 * 3600);
    c.turnLogKiB = qBound(16, ini.readInteger("Turn", "LogKiB", 1024), 1024 * 1024);
    // Only a room with a built-in password reads DemoPassword<number>, so the file cannot give a
    // password to a room without one.
    c.demoRooms = builtInDemoRooms();
    for (DemoRoom &r : c.demoRooms)
        if (!r.password.isEmpty())
            r.password = ini.readString("Room", QStringLiteral("DemoPassword%1").arg(r.number), r.password);

    // The iteration count has a floor of passwordhash::MinimumIterations and no upper bound.
    c.passwordIterations = qMax(passwordhash::MinimumIterations,
                                ini.readInteger("Security", "PasswordIterations", passwordhash::DefaultIterations));
    c.passwordThreads = qBound(1, ini.readInteger("Security", "PasswordThreads", 2), 64);
    c.passwordMaxInFlight = qBound(1, ini.readInteger("Security", "PasswordQueue", 64), 100000);
    c.provenDigestSeconds = qBound(0, ini.readInteger("Security", "ProvenDigestSeconds", 300), 24 * 3600);
    c.failureWindowSeconds = qBound(1, ini.readInteger("Security", "FailureWindowSeconds", 900), 7 * 24 * 3600);
    c.addressFreeFailures = qMax(1, ini.readInteger("Security", "AddressFreeFailures", 10));
    c.addressMaxDelaySeconds = qBound(1, ini.readInteger("Security", "AddressMaxDelaySeconds", 300), 24 * 3600);
    c.accountFreeFailures = qMax(1, ini.readInteger("Security", "AccountFreeFailures", 10));
    // At least 2 and at most 64 addresses.
    c.accountMinAddresses = qBound(2, ini.readInteger("Security", "AccountMinAddresses", 3), 64);
    // Slowing an account delays its owner too (from an address he has not signed in from): seconds only.
    c.accountMaxDelaySeconds = qBound(1, ini.readInteger("Security", "AccountMaxDelaySeconds", 30), 120);
    // Zero to one year (8760 hours).
    c.trustedAddressHours = qBound(0, ini.readInteger("Security", "TrustedAddressHours", 168), 24 * 365);
    c.checkBurst = qMax(1, ini.readInteger("Security", "CheckBurst", 20));
    c.checksPerMinute = qMax(1, ini.readInteger("Security", "ChecksPerMinute", 240));

    c.createDemo = ini.readBool("Demo", "Create", true);
    // The accounts are built even when [Demo] Create is false; each password may be overridden by
    // [Demo] Password<number>.
    c.demoAccounts = builtInDemoAccounts();
    for (DemoAccount &d : c.demoAccounts)
        d.password = ini.readString("Demo", QStringLiteral("Password%1").arg(d.number), d.password);

    out = c;
    return true;
}

// The budget is the limit minus ReservedFiles, never below 48. With the defaults
// (256+256+2048=2560) and 1024 files, the budget is 896: login and web scale to 89 each, rooms get
// min(2048, 896−89−89)=718, and the per-address caps of 16, 32 and 64 stay as they are.
QString PlatformConfig::fitToFileLimit(qint64 openFiles)
{
    const qint64 budget = std::max<qint64>(openFiles - ReservedFiles, 48);
    const qint64 total = qint64(maxConnections) + webLimits.maxConnections + roomMaxConnections;
    // When the caps fit, nothing is changed and the empty string tells the caller so.
    if (total <= budget)
        return QString();
    // Computed in qint64 so cap × budget cannot overflow int. The result truncates and has a floor
    // of 16: 256×896/2560 = 89.6 becomes 89.
    const auto scale = [&](int cap) { return int(std::max<qint64>(16, qint64(cap) * budget / total)); };
    maxConnections = scale(maxConnections);
    webLimits.maxConnections = scale(webLimits.maxConnections);
    // The rooms take what the other two leave: they hold most connections.
    roomMaxConnections = int(std::min<qint64>(roomMaxConnections,
                                               std::max<qint64>(16, budget - maxConnections - webLimits.maxConnections)));
    // Each per-address cap is lowered to its service's new overall cap when it would exceed it.
    maxConnectionsPerAddress = std::min(maxConnectionsPerAddress, maxConnections);
    webLimits.maxConnectionsPerAddress = std::min(webLimits.maxConnectionsPerAddress, webLimits.maxConnections);
    roomMaxConnectionsPerAddress = std::min(roomMaxConnectionsPerAddress, roomMaxConnections);
    return QStringLiteral("%1 open files allowed: connections capped at %2 (login), %3 (web), %4 (rooms)")
        .arg(QString::number(openFiles), QString::number(maxConnections), QString::number(webLimits.maxConnections),
             QString::number(roomMaxConnections));
}
