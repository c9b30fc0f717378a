// The account store, its password records and the platform's configuration.
#include "PlatformTestSupport.h"

#include "AccountStore.h"
#include "Platform.h"
#include "PasswordHash.h"
#include "RoomStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace platformtest;

// A record has the form "pbkdf2-sha256$iterations$salt$hash" and is built from the client-side
// digest, never from the plain password.
TEST(PasswordHash, RecordsVerifyOnlyTheirOwnDigest)
{
    const QString digest = loginpkt::PasswordDigest("secret");
    const QString record = passwordhash::MakeRecord(digest, 1000);
    ASSERT_TRUE(record.startsWith("pbkdf2-sha256$1000$")) << record.toStdString();
    // The stored record must not contain the digest itself, so reading the record does not give
    // away what a client would send.
    EXPECT_FALSE(record.contains(digest));
    EXPECT_TRUE(passwordhash::Verify(digest, record));
    EXPECT_TRUE(passwordhash::Verify(digest.toUpper(), record)); // hexadecimal case does not matter
    // Salted: the same digest never gives the same record twice.
    EXPECT_NE(passwordhash::MakeRecord(digest, 1000), record);

    // parts holds the scheme, the iteration count, the salt and the hash. Each refused case below
    // changes one of them or changes the digest.
    const QStringList parts = record.split('$');
    struct Case { const char *name; QString digest; QString record; };
    // Changing 1000 to 1001 while keeping the salt and hash must fail, because Verify has to use
    // the count stored in the record. A different count gives a different hash.
    const Case refused[] = {
        {"other digest", loginpkt::PasswordDigest("Secret"), record},
        {"not a digest", QStringLiteral("secret"), record},
        {"digest of 31 digits", digest.left(31), record},
        {"empty record", digest, QString()},
        {"other scheme", digest, QString(record).replace("pbkdf2-sha256", "plain")},
        {"iterations changed", digest, QStringList{parts[0], "1001", parts[2], parts[3]}.join('$')},
        {"iterations not a number", digest, QStringList{parts[0], "x", parts[2], parts[3]}.join('$')},
        {"hash cut", digest, QStringList{parts[0], parts[1], parts[2], parts[3].left(20)}.join('$')},
        {"salt not base64", digest, QStringList{parts[0], parts[1], "!!", parts[3]}.join('$')},
        {"extra field", digest, record + "$x"},
    };
    for (const Case &c : refused)
        EXPECT_FALSE(passwordhash::Verify(c.digest, c.record)) << c.name;
}

// One database file is opened twice in separate scopes, so the second AccountStore sees only what
// the first one wrote.
TEST(AccountStore, DemoAccountsOnceAndNoPasswordInTheFiles)
{
    QTemporaryDir dir;
    const PlatformConfig config = testConfig(dir.path());
    const QString file = Platform::databaseFile(dir.path());
    {
        AccountStore store;
        QString error;
        ASSERT_TRUE(store.open(file, 1000, &error)) << error.toStdString();
        // createDemoAccounts returns how many accounts it made: all of them on an empty store.
        EXPECT_EQ(store.createDemoAccounts(config.demoAccounts), config.demoAccounts.size());
        EXPECT_GE(config.demoAccounts.size(), 5);
        // Several levels and ranks among them.
        QSet<int> levels, ranks;
        for (const DemoAccount &d : config.demoAccounts) {
            levels.insert(d.level);
            ranks.insert(d.rank);
        }
        EXPECT_GE(levels.size(), 4);
        EXPECT_GE(ranks.size(), 4);
    }
    {
        // Second start: nothing is made again, and the passwords still work.
        AccountStore store;
        ASSERT_TRUE(store.open(file, 1000, nullptr));
        // Accounts that already exist are skipped, so the second call makes 0 and the total stays
        // at the configured count.
        EXPECT_EQ(store.createDemoAccounts(config.demoAccounts), 0);
        EXPECT_EQ(store.accountCount(), config.demoAccounts.size());
        for (const DemoAccount &d : config.demoAccounts) {
            // A password with one extra character must fail, which shows checkPassword compares
            // against the hashed record and not just any record.
            EXPECT_TRUE(store.checkPassword(d.number, loginpkt::PasswordDigest(d.password))) << d.number;
            EXPECT_FALSE(store.checkPassword(d.number, loginpkt::PasswordDigest(d.password + "x"))) << d.number;
        }
        // The name lookup ignores case. An empty name and a string shaped like an SQL injection
        // both find nothing.
        EXPECT_EQ(store.findByName("OwNeR")->number, 10004u);
        EXPECT_FALSE(store.findByName(""));
        EXPECT_FALSE(store.findByName("' OR 1=1 --"));
    }
    // Neither the passwords nor their digests are anywhere in the store's files.
    QDirIterator it(dir.path(), QDir::Files);
    while (it.hasNext()) {
        const QByteArray bytes = testsupport::readAll(it.next());
        for (const DemoAccount &d : config.demoAccounts) {
            EXPECT_FALSE(bytes.contains(d.password.toLatin1())) << it.filePath().toStdString();
            EXPECT_FALSE(bytes.contains(loginpkt::PasswordDigest(d.password).toLatin1()))
                << it.filePath().toStdString();
        }
    }
}

// The store's folder and files are the owner's alone, and the demo passwords are told only by the start
// that creates them.
TEST(PlatformStart, StoreIsPrivateAndDemoPasswordsAreToldOnce)
{
    QTemporaryDir dir;
    // The data folder lies two levels below a directory that does not exist yet, so start must
    // create the whole path.
    const QString dataDir = dir.filePath(QStringLiteral("data/store"));
    // Each call builds a new Platform on the same data folder with media turned off, and it must
    // start without error.
    const auto start = [&] {
        auto p = std::make_unique<Platform>([&] {
            PlatformConfig c = testConfig(dataDir);
            c.mediaEnabled = false;
            return c;
        }());
        QString error;
        EXPECT_TRUE(p->start(&error)) << error.toStdString();
        return p;
    };
    // Returns true as soon as any startup line contains any demo account's plain password.
    const auto tellsPasswords = [](const QStringList &lines, const PlatformConfig &c) {
        for (const QString &line : lines)
            for (const DemoAccount &d : c.demoAccounts)
                if (line.contains(d.password))
                    return true;
        return false;
    };
    // Only the group and other bits are checked; the owner's bits may be anything.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    {
        // The first Platform lives in its own scope, so it is destroyed before the second one
        // opens the same store.
        auto first = start();
        EXPECT_TRUE(tellsPasswords(first->startupLines(), first->config()));
        const QString file = Platform::databaseFile(dataDir);
        ASSERT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(QFile::permissions(file) & others, QFileDevice::Permissions()) << std::oct << int(QFile::permissions(file));
        EXPECT_EQ(QFile::permissions(dataDir) & others, QFileDevice::Permissions()) << std::oct << int(QFile::permissions(dataDir));
        // The store's journals too.
        QDirIterator it(dataDir, {QFileInfo(file).fileName() + QLatin1Char('*')}, QDir::Files);
        while (it.hasNext()) {
            const QString f = it.next();
            EXPECT_EQ(QFile::permissions(f) & others, QFileDevice::Permissions()) << f.toStdString();
        }
    }
    // The accounts already exist at the second start, so their passwords are not printed, though
    // account 10001 is still listed.
    auto second = start();
    EXPECT_FALSE(tellsPasswords(second->startupLines(), second->config()));
    EXPECT_TRUE(second->startupLines().join('\n').contains(QStringLiteral("10001"))) << "the accounts are still named";
}

TEST(AccountStore, NewAccountsTakeFreshNumbers)
{
    QTemporaryDir dir;
    AccountStore store;
    ASSERT_TRUE(store.open(Platform::databaseFile(dir.path()), 1000, nullptr));
    // The password is given in plain text here but checked below through its digest. The first
    // account is a visitor with an empty nickname.
    auto a = store.createAccount(QString(), "pw1", true, 3, nullptr);
    auto b = store.createAccount(QStringLiteral("小张"), "pw2", false, 0, nullptr);
    ASSERT_TRUE(a && b);
    // New accounts take consecutive numbers starting at FirstNewNumber, in the order they are
    // created.
    EXPECT_EQ(a->number, AccountStore::FirstNewNumber);
    EXPECT_EQ(b->number, AccountStore::FirstNewNumber + 1);
    EXPECT_TRUE(a->visitor);
    // An empty nickname for a visitor becomes the fixed prefix followed by the account's own
    // number.
    EXPECT_EQ(a->nickname, QStringLiteral("游客%1").arg(a->number));
    EXPECT_FALSE(b->visitor);
    EXPECT_EQ(b->nickname, QStringLiteral("小张"));
    EXPECT_TRUE(store.checkPassword(a->number, loginpkt::PasswordDigest("pw1")));
    EXPECT_FALSE(store.checkPassword(a->number, loginpkt::PasswordDigest("pw2")));
}

// Lookups reuse their prepared statements: a change made through another connection to the same file (the
// room service and the login service each keep one) is seen by the next lookup.
TEST(AccountStore, ReusedLookupsSeeChangesFromAnotherConnection)
{
    QTemporaryDir dir;
    // The two stores keep separate connections to one file: writer changes accounts, and reader
    // must see every change on its next lookup.
    AccountStore reader, writer;
    ASSERT_TRUE(reader.open(Platform::databaseFile(dir.path()), 1000, nullptr));
    ASSERT_TRUE(writer.open(Platform::databaseFile(dir.path()), 1000, nullptr));
    const auto a = writer.createAccount(QStringLiteral("小李"), "old", false, 0, nullptr);
    ASSERT_TRUE(a);
    const auto before = reader.passwordRecord(a->number);
    ASSERT_TRUE(before && reader.findByNumber(a->number));
    // Three rounds make the reader's reused lookups run again after each change, not just once.
    for (int round = 0; round < 3; ++round) {
        const QString nick = QStringLiteral("改名%1").arg(round);
        ASSERT_TRUE(writer.updateProfile(a->number, nick, qint16(round)));
        ASSERT_TRUE(writer.setPasswordDigest(a->number, loginpkt::PasswordDigest(nick)));
        const auto seen = reader.findByNumber(a->number);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->nickname, nick);
        EXPECT_TRUE(passwordhash::Verify(loginpkt::PasswordDigest(nick), *reader.passwordRecord(a->number)));
    }
    // The record read after the changes differs from the one read before them.
    EXPECT_NE(reader.passwordRecord(a->number), before);
    // A number with no account gives an empty result, not an error.
    EXPECT_FALSE(reader.findByNumber(a->number + 1000));
}

TEST(RoomStore, ReusedEntryChecksSeeNewBans)
{
    QTemporaryDir dir;
    RoomStore rooms;
    ASSERT_TRUE(rooms.open(Platform::databaseFile(dir.path()), nullptr));
    // Both checks run once before the ban, so their reused statements must see the new rows that
    // are added below.
    EXPECT_FALSE(rooms.isBlacklisted(1001, 10002));
    EXPECT_FALSE(rooms.isAddressBanned(1001, 0x7F000001));
    ASSERT_TRUE(rooms.addToBlacklist(1001, 10002));
    ASSERT_TRUE(rooms.banAddress(1001, 0x7F000001));
    EXPECT_TRUE(rooms.isBlacklisted(1001, 10002));
    EXPECT_TRUE(rooms.isAddressBanned(1001, 0x7F000001));
    // A ban applies only to its own room and its own address: room 1002 and the neighbouring
    // address value stay allowed.
    EXPECT_FALSE(rooms.isBlacklisted(1002, 10002));
    EXPECT_FALSE(rooms.isAddressBanned(1001, 0x7F000002));
}

TEST(PlatformConfig, DefaultsAndValuesFromTheFile)
{
    QTemporaryDir dir;
    PlatformConfig d;
    QString error;
    // A missing file is not an error, and every field keeps its default.
    ASSERT_TRUE(PlatformConfig::load(dir.filePath("missing.ini"), QString(), d, &error));
    EXPECT_EQ(d.loginPort, 7400);
    EXPECT_EQ(d.webPort, 7480);
    EXPECT_EQ(d.loginAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(d.webAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(d.requiredVersionText, PlatformConfig::clientVersionText());
    // The default data folder is "PlatformData" beside the configuration file's path.
    EXPECT_EQ(d.dataDir, QDir(dir.path()).filePath("PlatformData"));
    EXPECT_EQ(d.roomServers, (QStringList{"127.0.0.1,0", "127.0.0.1,1"}));
    EXPECT_EQ(d.passwordIterations, passwordhash::DefaultIterations);

    const QString ini = dir.filePath("platform.ini");
    ASSERT_TRUE(testsupport::writeAll(ini, "[Platform]\r\nDataDir=store\r\n"
                                           "[Login]\r\nPort=7500\r\nRequiredVersion=4.0.0.4\r\n"
                                           "[Web]\r\nPort=7580\r\n"
                                           "[RoomServers]\r\nCount=1\r\nServer1=127.0.0.5,1\r\n"
                                           "[Demo]\r\nPassword10001=another\r\n"));
    PlatformConfig c;
    ASSERT_TRUE(PlatformConfig::load(ini, QString(), c, &error)) << error.toStdString();
    EXPECT_EQ(c.loginPort, 7500);
    EXPECT_EQ(c.webPort, 7580);
    EXPECT_EQ(c.requiredVersion, 67108868u);
    // A relative DataDir in the file is resolved against the configuration file's folder.
    EXPECT_EQ(c.dataDir, QDir(dir.path()).filePath("store"));
    EXPECT_EQ(c.roomServers, QStringList{"127.0.0.5,1"});
    EXPECT_EQ(c.demoAccounts.first().password, "another");

    // The command line's folder wins.
    ASSERT_TRUE(PlatformConfig::load(ini, dir.filePath("elsewhere"), c, &error));
    // The folder given on the command line replaces the file's DataDir.
    EXPECT_EQ(c.dataDir, dir.filePath("elsewhere"));

    // Each bad file has a single fault: a version with only two parts, a port above 65535, or an
    // address that is not numeric. Each must fail with an error text.
    for (const char *bad : {"[Login]\r\nRequiredVersion=4.0\r\n", "[Login]\r\nPort=70000\r\n",
                            "[Web]\r\nAddress=loopback\r\n"}) {
        ASSERT_TRUE(testsupport::writeAll(ini, bad));
        error.clear();
        EXPECT_FALSE(PlatformConfig::load(ini, QString(), c, &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}
