#pragma once
// Settings of the bundled platform, read from platform.ini (GBK INI). Every value has a default, so a
// missing file gives a platform on loopback with the standard ports.
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One built-in demo account; its password is a setting ([Demo] Password<number>) with a default.
struct DemoAccount
{
    quint32 number;
    QString name;
    QString nickname;
    quint16 level;
    quint16 rank;
    quint16 star;
    quint16 netKind;
    qint16 face;
    qint32 coins;
    qint32 points;
    QString password;
};

// One room made on the first start; its password (when it has one) is a setting ([Room]
// DemoPassword<number>) with a default.
// Bounds of the web service's connections and requests.
struct WebLimits
{
    int maxConnections = 256;          // open connections overall
    int maxConnectionsPerAddress = 32; // open connections of one peer address
    int headerSeconds = 10;            // a request's header block must be complete within this
    int requestSeconds = 30;           // a whole request (headers and body) must arrive within this
    int idleSeconds = 30;              // a keep-alive connection with nothing to do is closed after this
    int maxHeaderBytes = 16 * 1024;    // request line and headers
    qint64 maxBodyBytes = 64 * 1024;   // a request's body
    qint64 maxBufferedBytes = 32LL * 1024 * 1024; // unread request bytes over all connections
};

struct DemoRoom
{
    qint32 number;
    QString name;
    quint32 master;
    QList<quint32> managers;
    QString password;
    bool allowDice;
    QString welcome;
    QString notice;
    bool freeMics = false; // anybody may queue for the public microphone and open a private one
};

// Where the platform keeps what it stores ([Store]): an SQLite file of its own (the default), or a
// PostgreSQL database that several platform nodes share. The PostgreSQL password is never a setting: it is
// read from PasswordFile or the environment variable QV_STORE_PASSWORD when the store is opened.
struct StoreSettings
{
    enum class Driver { Sqlite, Postgresql };
    Driver driver = Driver::Sqlite;
    QString file;                 // SQLite: the database file (empty = platform.sqlite in the data folder)
    QString host;                 // PostgreSQL: a name, an address or a Unix socket folder (empty = libpq's default)
    int port = 5432;
    QString database = QStringLiteral("quilvane");
    QString user = QStringLiteral("quilvane");
    QString passwordFile;         // absolute; empty = QV_STORE_PASSWORD (or no password)
    int connectSeconds = 5;       // how long reaching the server may take

    bool isPostgresql() const { return driver == Driver::Postgresql; }
    // "SQLite file ..." / "PostgreSQL database D as U on HOST:PORT", for messages.
    QString describe() const;
};

struct PlatformConfig
{
    QString configPath;           // the file read (may not exist)
    QString dataDir;              // where the SQLite store and generated keys live
    StoreSettings store;
    QString nodeName;             // one of several nodes on one store (--node-name); empty = the only one
    int nodeLeaseSeconds = 15;    // a node's row and its rooms' leases expire this long after their last renewal
    int nodeRenewMs = 3000;       // ([Node] LeaseSeconds and RenewMs)

    // TLS of the login, web, room and media signalling services ([TLS]). Without a certificate file the
    // platform issues its own from the authority it keeps in DataDir/tls (see PlatformTls.h).
    QString tlsCertificateFile;   // PEM: the certificate, then its chain
    QString tlsKeyFile;           // PEM: its private key
    QStringList tlsHostNames;     // DNS names the platform's own certificate names besides localhost
    bool allowPlain = false;      // old clients may connect without TLS
    int tlsHandshakeSeconds = 10;
    int tlsFirstRequestSeconds = 10; // after it, the first complete request must come within this

    QHostAddress loginAddress{QHostAddress::LocalHost};
    quint16 loginPort = 7400;     // 0 = any free port
    QString requiredVersionText;  // "a.b.c.d"
    quint32 requiredVersion = 0;  // packed
    int maxConnections = 256;
    int maxConnectionsPerAddress = 16; // open login connections from one address
    int idleSeconds = 300;        // a connection that sends nothing for this long is closed
    int maxFailedLogins = 5;      // per connection; then it is closed
    QStringList roomServers;      // "address,network kind" entries of the login reply (at most 20)

    QHostAddress webAddress{QHostAddress::LocalHost};
    quint16 webPort = 7480;
    QString updateFile;           // the update program offered for download (empty = none)
    bool buildUpdate = true;      // write the update program for the required version at start
    int registrationsPerMinute = 30; // accounts the registration page may create per minute, over all addresses
    int registrationsPerAddress = 3; // of them, per minute from one address (below the ceiling above)
    WebLimits webLimits;

    QHostAddress roomAddress{QHostAddress::LocalHost};
    quint16 roomPort = 7410;
    int roomMaxConnections = 2048;
    int roomMaxConnectionsPerAddress = 64;
    int roomIdleSeconds = 120;    // a connection that sends nothing (not even its keep-alive) is closed
    int roomEnterSeconds = 30;    // a new connection must ask to enter within this time
    int roomMaxPendingKiB = 1024; // a client that does not read what it is sent is dropped beyond this
    int roomMaxUsers = 1000;      // users in one room
    int roomFailedEntriesPerMinute = 20; // wrong passwords from one address before it must wait
    int newcomerQuietSeconds = 10; // levels 1 and below may not chat this long after entering
    int chatIntervalMs = 300;     // least time between two chat messages of one user
    int shakeIntervalSeconds = 10;
    int micRequestIntervalSeconds = 10; // least time between two requests of a user for one private microphone
    int hornCost = 2000;
    int worldHornCost = 30000;
    int exchangePercent = 80;     // coins per 100 gift points exchanged
    QString sealCatalogue;        // the seal catalogue of the installation (prices and durations)
    int sealClearCost = 10000;    // coins clearing a seal costs
    QString giftCatalogue;        // the installation's gift catalogue (prices and kinds), empty = no gifts
    QString worldGiftCatalogue;   // the world props' catalogue
    int giftEarnPercent = 100;    // coins or points a receiver earns per 100 coins the sender spends
    int luckyChancePercent = 10;  // chance, per lucky gift sent, that the service pays the sender a multiple
    int luckyReturnPercent = 70;  // coins lucky gifts pay back on average per 100 coins spent on them (<= 100)
    int luckyMaxMultiple = 500;   // the highest multiple of the price a lucky gift pays
    int cityTitleResetWeekday = 1; // city titles end weekly on this day (1 Monday .. 7 Sunday; 0 never)
    int cityTitleResetHour = 0;   // at this local hour

    // The media server that microphone holders send to and their viewers receive from: its address (where
    // its WebRTC candidates lie), the alternate one, and the port of the platform's media signalling.
    QHostAddress mediaAddress{QHostAddress::LocalHost};
    QString mediaAddressChoice;   // [Media] Address=auto: what was chosen and why (empty when set by hand)
    QHostAddress mediaAlternate;  // offered to clients that prefer the other network (null = none)
    // [Media] PublicAddress: the address clients reach a media server behind a 1:1 NAT by (null = none). The
    // microphones announce it, Janus offers it beside the private address, the TURN relay names it.
    QHostAddress mediaPublicAddress;
    quint16 mediaPort = 7420;     // 0 = any free port
    bool mediaEnabled = true;     // run the media server at all
    QString janusProgram = QStringLiteral("janus"); // the Janus WebRTC server's executable (PATH is searched)
    QString janusPluginFolder;    // empty = Debian's folders
    QString janusTransportFolder;
    quint16 rtpPortMin = 20000;   // UDP ports of the media server's WebRTC connections
    quint16 rtpPortMax = 20999;
    QString iceInterfaces;        // Janus's ICE enforce list; empty = the media address (all when it is 0.0.0.0)
    int mediaStartSeconds = 10;   // how long the media server may take to start
    int mediaWatchesPerKey = 8;   // streams one user's key may receive at once (each once)
    int mediaRequestsPerAddress = 32; // streams one address may send or receive at once
    int mediaAnswerSeconds = 10;  // a viewer must answer the media server's offer within this
    int janusLogKiB = 1024;       // the media server's log is cut over to one old file at this size

    // [Turn]: a TURN relay (coturn) run by the platform for clients behind NAT or firewalls that drop UDP.
    // It listens on the media address (UDP and TCP on `turnPort`, TLS on `turnTlsPort` when not 0) and
    // relays only to the media server. Clients get short-lived credentials with their media key.
    bool turnEnabled = false;
    QString turnProgram = QStringLiteral("turnserver");
    quint16 turnPort = 3478;
    quint16 turnTlsPort = 5349;   // 0 = no TLS
    QString turnRealm = QStringLiteral("quilvane");
    quint16 turnRelayPortMin = 49152; // UDP ports of the relayed addresses
    quint16 turnRelayPortMax = 49999;
    int turnCredentialSeconds = 3600; // lifetime of the credentials a client is given
    int turnLogKiB = 1024;
    QList<DemoRoom> demoRooms;

    int passwordIterations = 0;   // PBKDF2 iterations for new password records
    // Password checks ([Security]): key stretching runs on this many worker threads with at most this many
    // checks in flight; a proven digest is remembered for a while; failures are counted per address and
    // per account over a window (see GuessGuard.h); checks that need key stretching are rationed per
    // address (a burst, then so many a minute).
    int passwordThreads = 2;
    int passwordMaxInFlight = 64;
    int provenDigestSeconds = 300;
    int failureWindowSeconds = 900;
    int addressFreeFailures = 10;
    int addressMaxDelaySeconds = 300;
    int accountFreeFailures = 10;
    int accountMinAddresses = 3;
    int accountMaxDelaySeconds = 30;
    int trustedAddressHours = 168;
    int checkBurst = 20;
    int checksPerMinute = 240;
    bool createDemo = true;
    QList<DemoAccount> demoAccounts;
    bool verbose = false;

    // Reads the file (missing = all defaults). dataDirOverride wins over [Platform] DataDir. Fills
    // `error` and returns false for a value that cannot be used (a bad address or version).
    static bool load(const QString &path, const QString &dataDirOverride, PlatformConfig &out, QString *error);

    // Lowers the connection caps of the login, web and room services, in proportion, when together with a
    // reserve for the process's own files they exceed `openFiles` descriptors. A line saying what was
    // lowered, or nothing when they fit.
    QString fitToFileLimit(qint64 openFiles);
    static constexpr int ReservedFiles = 128;

    // The version the client carries ("a.b.c.d" of the build).
    static QString clientVersionText();
};
