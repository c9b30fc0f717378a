// The stores on both engines: every case runs on an SQLite file and on a PostgreSQL database of a private
// server (skipped, saying why, only where the server's package is missing). Accounts and money, rooms and
// bans, the gift ledger, the schema's upgrades, money moved from two connections at once; a store made by
// the first release opens and is upgraded; a PostgreSQL store that cannot be reached stops the start.
#include "PlatformTestSupport.h"
#include "PostgresTestServer.h"

#include "AccountStore.h"
#include "GiftLedger.h"
#include "PasswordHash.h"
#include "RoomStore.h"
#include "StoreDatabase.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platformtest;

namespace {

// The two database engines every StoreEngine case runs on, once each.
enum class Engine { Sqlite, Postgresql };

// Gives each instance a readable suffix, so a failure names the engine it happened on instead of a
// bare index.
std::string engineName(const testing::TestParamInfo<Engine> &info)
{
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgresql";
}

// Every case gets its own temporary folder and its own store settings, so no case sees another's
// rows. The folder holds the SQLite file or, on PostgreSQL, the room password key and other data
// files.
class StoreEngine : public testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Engine::Sqlite) {
            // On SQLite only the file is set; the other settings keep their defaults.
            settings.file = Platform::databaseFile(dir.path());
            return;
        }
        pgtest::PostgresServer *server = pgtest::PostgresServer::shared();
        // shared() gives null when no server can be had; skipping here in SetUp keeps the test
        // body from running at all, and why() carries the reason into the test output.
        if (!server)
            GTEST_SKIP() << "PostgreSQL side skipped: " << pgtest::PostgresServer::why().toStdString();
        // A database from newDatabase replaces the whole settings, host and password file
        // included.
        settings = server->newDatabase();
    }

    // A store with the demo accounts.
    void openAccounts(AccountStore &store)
    {
        QString error;
        // An ASSERT inside this helper returns only from the helper, which is why callers wrap it
        // in ASSERT_NO_FATAL_FAILURE to stop the test too.
        ASSERT_TRUE(store.open(settings, 1000, &error)) << error.toStdString();
        // Makes the demo accounts the cases count on: 10001 to 10006 with their stated coins and
        // points.
        store.createDemoAccounts(testConfig(dir.path()).demoAccounts);
    }

    // Coins and points of every account together.
    static qint64 moneyOf(AccountStore &store)
    {
        // Summed as qint64 because each account's coins can reach 2147483647 on its own, and coins
        // plus points of six accounts would overflow 32 bits. Numbers that have no account are
        // skipped.
        qint64 sum = 0;
        for (quint32 n : {10001u, 10002u, 10003u, 10004u, 10005u, 10006u})
            if (auto a = store.findByNumber(n))
                sum += qint64(a->coins) + a->points;
        return sum;
    }

    // The folder must outlive every store opened on it during the case, so it is a member and not
    // a local.
    QTemporaryDir dir;
    StoreSettings settings;
};

TEST_P(StoreEngine, AccountsLookupsPasswordsAndNewNumbers)
{
    const PlatformConfig config = testConfig(dir.path());
    // Two stores on the same settings stand for two connections, as two nodes would hold.
    AccountStore store, other;
    QString error;
    ASSERT_TRUE(store.open(settings, 1000, &error)) << error.toStdString();
    ASSERT_TRUE(other.open(settings, 1000, &error)) << error.toStdString();
    // The first call returns how many accounts it made; the second, on the other connection, finds
    // them all and makes none.
    EXPECT_EQ(store.createDemoAccounts(config.demoAccounts), config.demoAccounts.size());
    EXPECT_EQ(other.createDemoAccounts(config.demoAccounts), 0) << "made once";
    EXPECT_EQ(other.accountCount(), config.demoAccounts.size());
    for (const DemoAccount &d : config.demoAccounts) {
        // The store compares digests, so the check goes through PasswordDigest exactly as the
        // login packet does.
        EXPECT_TRUE(other.checkPassword(d.number, loginpkt::PasswordDigest(d.password))) << d.number;
        EXPECT_FALSE(other.checkPassword(d.number, loginpkt::PasswordDigest(d.password + "x"))) << d.number;
    }
    // The lookup ignores case: "OwNeR" finds the account named owner.
    const auto owner = other.findByName(QStringLiteral("OwNeR"));
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->number, 10004u);
    EXPECT_EQ(owner->nickname, QStringLiteral("室主小王"));
    EXPECT_EQ(owner->level, 50);
    EXPECT_EQ(owner->star, 2016);
    EXPECT_EQ(owner->coins, 100000);
    EXPECT_FALSE(other.findByName(QString()));
    // A quoting attack in the name is treated as an ordinary name and finds nothing.
    EXPECT_FALSE(other.findByName(QStringLiteral("' OR 1=1 --")));

    // A visitor with no name (a) and a named user (b) are made on different connections, yet their
    // numbers follow one another from FirstNewNumber, so numbering is shared through the database
    // and not kept per connection.
    const auto a = store.createAccount(QString(), "pw1", true, 3, &error);
    const auto b = other.createAccount(QStringLiteral("小张"), "pw2", false, 0, &error);
    ASSERT_TRUE(a && b) << error.toStdString();
    EXPECT_EQ(a->number, AccountStore::FirstNewNumber);
    EXPECT_EQ(b->number, AccountStore::FirstNewNumber + 1);
    EXPECT_TRUE(a->visitor);
    // A visitor without a name gets "游客" followed by its number as nickname.
    EXPECT_EQ(a->nickname, QStringLiteral("游客%1").arg(a->number));
    EXPECT_EQ(b->level, 1);
    EXPECT_EQ(b->rank, 100);

    // A change through one connection is seen by the other's reused lookups.
    for (int round = 0; round < 2; ++round) {
        const QString nick = QStringLiteral("改名%1").arg(round);
        ASSERT_TRUE(store.updateProfile(b->number, nick, qint16(round + 3)));
        ASSERT_TRUE(store.setPasswordDigest(b->number, loginpkt::PasswordDigest(nick)));
        EXPECT_EQ(other.findByNumber(b->number)->nickname, nick);
        EXPECT_EQ(other.findByNumber(b->number)->face, round + 3);
        EXPECT_TRUE(other.checkPassword(b->number, loginpkt::PasswordDigest(nick)));
    }
    // Changing an account that does not exist reports failure instead of quietly touching no rows.
    EXPECT_FALSE(store.updateProfile(4000000000u, QStringLiteral("x"), 0));
}

TEST_P(StoreEngine, BankMovesBalanceBoundsAndCityTitles)
{
    AccountStore store;
    ASSERT_NO_FATAL_FAILURE(openAccounts(store));
    using R = AccountStore::BankResult;
    // Each row gives the expected result and the balances after it. The rows build on one another,
    // so their order matters, and after is filled even when the move is refused.
    struct Move { const char *name; bool deposit; qint64 amount; R result; qint32 coins; qint32 bank; };
    // 10001 carries 1000 coins and has none in the bank.
    const Move moves[] = {
        {"deposit part", true, 400, R::Done, 600, 400},
        {"deposit more than carried", true, 601, R::NotEnoughCarried, 600, 400},
        {"withdraw more than banked", false, 401, R::NotEnoughBanked, 600, 400},
        {"withdraw all", false, 400, R::Done, 1000, 0},
        {"nothing", true, 0, R::BadAmount, 1000, 0},
        {"negative", false, -5, R::BadAmount, 1000, 0},
        {"beyond 32 bits", true, 1LL << 33, R::BadAmount, 1000, 0},
    };
    for (const Move &m : moves) {
        AccountRecord after;
        // Trace: 1000 carried. Deposit 400 gives 600/400; 601 is more than the 600 carried; 401 is
        // more than the 400 banked; withdrawing 400 gives back 1000/0. Zero, negative and 2^33
        // amounts are refused before any balance is read.
        EXPECT_EQ(store.moveCoins(10001, m.deposit, m.amount, &after), m.result) << m.name;
        EXPECT_EQ(after.coins, m.coins) << m.name;
        EXPECT_EQ(after.bank, m.bank) << m.name;
    }
    // An unknown account is reported as such, and a null after pointer is allowed.
    EXPECT_EQ(store.moveCoins(999, true, 1, nullptr), R::NoAccount);

    AccountRecord after;
    // Coins and points change in one call: 1000 − 1000 = 0 coins, 200 + 50 = 250 points.
    EXPECT_TRUE(store.adjustBalance(10001, -1000, 50, &after));
    EXPECT_EQ(after.coins, 0);
    EXPECT_EQ(after.points, 250);
    EXPECT_FALSE(store.adjustBalance(10001, -1, 0, &after)) << "below nothing";
    // 250 + 2147483647 points would pass the qint32 limit, so the whole call is refused and the
    // coins are left alone too.
    EXPECT_FALSE(store.adjustBalance(10001, 0, 2147483647, &after)) << "beyond 32 bits";
    EXPECT_TRUE(store.adjustBalance(10001, 2147483647, 0, &after));
    EXPECT_EQ(after.coins, 2147483647);
    EXPECT_EQ(after.points, 250);
    // The bank cannot take coins beyond 32 bits either.
    EXPECT_TRUE(store.adjustBalance(10002, 2147483647 - 50000, 0, nullptr));
    EXPECT_EQ(store.moveCoins(10002, true, 2147483647, nullptr), R::Done);
    EXPECT_TRUE(store.adjustBalance(10002, 1, 0, nullptr));
    EXPECT_EQ(store.moveCoins(10002, true, 1, &after), R::BadAmount);
    EXPECT_EQ(after.coins, 1);

    // City titles (levels 100 and 200, in the low byte) end: the level of the rank.
    QSqlDatabase db = QSqlDatabase::database(store.connectionName());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("UPDATE accounts SET level = 100 WHERE number = 10002")) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec("UPDATE accounts SET level = 456 WHERE number = 10006")); // 456 & 255 = 200
    // Returns the numbers whose title ended. Each such account falls back to the level its rank
    // gives, 10 or 20 here, while 10005 at level 255 is untouched.
    const auto changed = store.resetCityTitles();
    ASSERT_TRUE(changed);
    // Compared as sets, because the order of the returned numbers is not part of the contract.
    EXPECT_EQ(QSet<quint32>(changed->begin(), changed->end()), (QSet<quint32>{10002, 10006}));
    EXPECT_EQ(store.findByNumber(10002)->level, 10);
    EXPECT_EQ(store.findByNumber(10006)->level, 20);
    EXPECT_EQ(store.findByNumber(10005)->level, 255);
}

// payAlongside charges the account and runs the callback's statements on the same connection, as
// one unit.
TEST_P(StoreEngine, PaymentAndItsRowsHappenTogetherOrNotAtAll)
{
    AccountStore store;
    ASSERT_NO_FATAL_FAILURE(openAccounts(store));
    RoomStore rooms;
    ASSERT_TRUE(rooms.open(settings, dir.path(), nullptr));
    AccountRecord after;
    // 10002 starts with 50000 coins; after the 300 charge, the seal written by the callback is
    // visible through another RoomStore.
    EXPECT_TRUE(store.payAlongside(10002, 300, [](QSqlDatabase &db) { return RoomStore::writeSeal(db, 10003, {5, 1000}); }, &after));
    EXPECT_EQ(after.coins, 50000 - 300);
    EXPECT_EQ(rooms.seals().value(10003).seal, 5);
    // The second statement fails (a seal's number must be there): the coins stay.
    EXPECT_FALSE(store.payAlongside(10002, 300, [](QSqlDatabase &db) {
        QSqlQuery q(db);
        RoomStore::writeSeal(db, 10004, {6, 2000});
        return q.exec("INSERT INTO seals (account, seal, until) VALUES (10005, NULL, 1)");
    }, &after));
    EXPECT_EQ(after.coins, 50000 - 300);
    EXPECT_FALSE(rooms.seals().contains(10004)) << "the first statement went back too";
    // 60000 is more than the 49700 left: the charge is refused, and the callback's seal is not
    // kept either.
    EXPECT_FALSE(store.payAlongside(10002, 60000, [](QSqlDatabase &db) { return RoomStore::writeSeal(db, 10004, {6, 2000}); }, &after));
    EXPECT_FALSE(rooms.seals().contains(10004));
    // Read back from the database, not from after, to show that nothing was charged.
    EXPECT_EQ(store.findByNumber(10002)->coins, 50000 - 300);
}

TEST_P(StoreEngine, RoomsSettingsManagersBansFavoritesAndSeals)
{
    RoomStore rooms, other;
    QString error;
    ASSERT_TRUE(rooms.open(settings, dir.path(), &error)) << error.toStdString();
    ASSERT_TRUE(other.open(settings, dir.path(), &error)) << error.toStdString();
    // Four demo rooms are made once; the second connection finds them and makes none.
    EXPECT_EQ(rooms.createDemoRooms(testConfig(dir.path()).demoRooms), 4);
    EXPECT_EQ(other.createDemoRooms(testConfig(dir.path()).demoRooms), 0);
    // Room numbers come back in ascending order.
    EXPECT_EQ(other.roomNumbers(), (QList<qint32>{1001, 1002, 1003, 1004}));
    auto vip = other.find(1004);
    ASSERT_TRUE(vip);
    EXPECT_EQ(vip->info.password, QStringLiteral("vip1004"));
    EXPECT_EQ(vip->info.name, QStringLiteral("VIP会所"));
    EXPECT_EQ(other.managers(1001), QSet<quint32>{10003});

    vip->info.password = QStringLiteral("新密码");
    // 4000000000 does not fit a signed 32-bit column, so this checks that unsigned values come
    // back unchanged on both engines.
    vip->info.vice[3] = 4000000000u;
    vip->info.giftSpeed = 250;
    vip->info.pubChatEnabled = 0;
    vip->notices.notice[2] = QStringLiteral("第三条");
    ASSERT_TRUE(rooms.save(*vip));
    const auto saved = other.find(1004);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->info.password, QStringLiteral("新密码"));
    EXPECT_EQ(saved->info.vice[3], 4000000000u);
    EXPECT_EQ(saved->info.giftSpeed, 250u);
    EXPECT_EQ(saved->info.pubChatEnabled, 0);
    EXPECT_EQ(saved->notices.notice[2], QStringLiteral("第三条"));
    EXPECT_FALSE(saved->passwordUnreadable);
    // Saving a room number that does not exist fails instead of inserting it, and creating an
    // existing number fails instead of overwriting it.
    RoomRecord missing = *saved;
    missing.info.number = 7777;
    EXPECT_FALSE(rooms.save(missing));
    EXPECT_FALSE(rooms.create(*saved)) << "a room number is taken once";

    EXPECT_TRUE(rooms.addManager(1002, 10001));
    EXPECT_TRUE(rooms.addManager(1002, 10001)) << "twice is once";
    EXPECT_EQ(other.managers(1002), QSet<quint32>{10001});
    EXPECT_TRUE(rooms.removeManager(1002, 10001));
    EXPECT_TRUE(other.managers(1002).isEmpty());

    // Run twice: adding a blacklisted number or banned address a second time still reports
    // success. Both values lie above the signed 32-bit range.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(rooms.addToBlacklist(1001, 4000000001u));
        EXPECT_TRUE(rooms.banAddress(1001, 0xFFFFFFFFu));
    }
    EXPECT_TRUE(other.isBlacklisted(1001, 4000000001u));
    EXPECT_FALSE(other.isBlacklisted(1002, 4000000001u));
    EXPECT_TRUE(other.isAddressBanned(1001, 0xFFFFFFFFu));
    EXPECT_FALSE(other.isAddressBanned(1001, 0x7F000001u));

    // Favorites come back once each and sorted by room number, whatever order they were added in.
    EXPECT_TRUE(rooms.addFavorite(10001, 1003));
    EXPECT_TRUE(rooms.addFavorite(10001, 1001));
    EXPECT_TRUE(rooms.addFavorite(10001, 1001));
    EXPECT_EQ(other.favorites(10001), (QList<qint32>{1001, 1003}));

    // A seal is a pair of seal number and end time, and at most one is kept per account.
    EXPECT_TRUE(rooms.setSeal(10002, {3, 4102444800}));
    EXPECT_TRUE(rooms.setSeal(10002, {4, 4102444900})) << "a new seal replaces the old";
    // 4000000002 is not a demo account, yet the seal is stored and listed.
    EXPECT_TRUE(rooms.setSeal(4000000002u, {1, 5}));
    auto seals = other.seals();
    EXPECT_EQ(seals.size(), 2);
    EXPECT_EQ(seals.value(10002).seal, 4);
    EXPECT_EQ(seals.value(10002).until, 4102444900);
    EXPECT_EQ(seals.value(4000000002u).seal, 1);
    EXPECT_TRUE(rooms.clearSeal(10002));
    EXPECT_FALSE(other.seals().contains(10002));
}

TEST_P(StoreEngine, GiftLedgerMovesMoneyExactlyOrNotAtAll)
{
    AccountStore store;
    ASSERT_NO_FATAL_FAILURE(openAccounts(store));
    GiftLedger ledger(store);
    QString error;
    ASSERT_TRUE(ledger.open(&error)) << error.toStdString();
    const qint64 before = moneyOf(store);
    using R = GiftLedger::Result;
    // GiftMove reads as room, sender, three values these cases keep fixed, the bonus paid to the
    // sender, then receivers as number, coins charged, coins given and points given.
    struct Case { const char *name; GiftMove move; R result; };
    const Case cases[] = {
        {"two receivers with a bonus", {1001, 10002, 7, 0, 3, 500, {{10001, 300, 0, 300}, {10003, 300, 240, 0}}}, R::Done},
        {"more than he has", {1001, 10001, 7, 0, 1, 0, {{10002, 5000, 0, 5000}}}, R::NotEnoughCoins},
        {"no such receiver", {1001, 10002, 7, 0, 1, 0, {{4000000000u, 10, 10, 0}}}, R::NoAccount},
        {"no such sender", {1001, 4000000000u, 7, 0, 1, 0, {{10001, 10, 10, 0}}}, R::NoAccount},
        {"receiver beyond 32 bits", {1001, 10002, 7, 0, 1, 0, {{10005, 10, 0, 2147483647}}}, R::ReceiverFull},
        {"to himself", {1001, 10002, 7, 0, 1, 0, {{10002, 10, 10, 0}}}, R::BadMove},
        {"no receiver", {1001, 10002, 7, 0, 1, 0, {}}, R::BadMove},
    };
    // The cases share one ledger and run in order. Only the first is applied, so the later ones
    // see its balances; 10001 still carries 1000 coins, less than the 5000 asked.
    for (const Case &c : cases) {
        QList<AccountRecord> after;
        // Starts at −1, so the check shows apply really wrote the bonus.
        qint64 bonus = -1;
        EXPECT_EQ(ledger.apply(c.move, &after, &bonus), c.result) << c.name;
        if (c.result == R::Done) {
            // after lists the sender first, then each receiver in the order given. Sender 50000 −
            // 300 − 300 + 500; 10001 gains 300 points; 10003 gains 240 coins.
            ASSERT_EQ(after.size(), 3) << c.name;
            EXPECT_EQ(after[0].coins, 50000 - 600 + 500);
            EXPECT_EQ(after[1].points, 200 + 300);
            EXPECT_EQ(after[2].coins, 20000 + 240);
            EXPECT_EQ(bonus, 500);
        }
    }
    // One row per receiver of the one applied move, and refused moves leave no rows. The money
    // summed over the accounts changes by −600 + 500 + 300 + 240 = 440, which netChange must
    // match.
    const GiftLedger::Totals t = ledger.totals();
    EXPECT_EQ(t.rows, 2);
    EXPECT_EQ(t.senderCoins, 600);
    EXPECT_EQ(t.receiverCoins, 240);
    EXPECT_EQ(t.receiverPoints, 300);
    EXPECT_EQ(t.bonusCoins, 500);
    EXPECT_EQ(moneyOf(store), before + t.netChange());
    // Totals taken from the last row on count nothing beyond it.
    EXPECT_EQ(ledger.totals(ledger.lastRow()).rows, 0);
}

// Two connections (two nodes) charge one account at once: every gift is paid from the balance the other
// left, none is lost or counted twice, and the account never goes below nothing.
TEST_P(StoreEngine, ChargesOfOneAccountFromTwoConnectionsAtOnceStayExact)
{
    {
        AccountStore store;
        ASSERT_NO_FATAL_FAILURE(openAccounts(store));
        // 3000 − 50000 added to 50000 leaves 10002 with exactly 3000 coins.
        ASSERT_TRUE(store.adjustBalance(10002, 3000 - 50000, 0, nullptr)); // 3,000 coins: runs out midway
    }
    AccountStore check;
    // Opened only after the setup store's scope has closed; it reads the totals and balances once
    // both threads are done.
    ASSERT_TRUE(check.open(settings, 1000, nullptr));
    const qint64 before = moneyOf(check);
    // Per side 135 gifts of 13 coins: 3510 asked in all. At most 3000 + 30 × 3 coins paid back +
    // 135 × 2 bonus = 3360 can come in, so some gifts must be refused.
    constexpr int PerSide = 150;
    std::atomic<int> done{0}, refused{0}, failed{0};
    // Each thread counts itself ready once its store is open, then spins until both are. This
    // makes the two gift loops overlap instead of running one after the other.
    std::atomic<int> ready{0};
    auto side = [&](quint32 receiver, quint32 other, qint64 bonus) {
        AccountStore store;
        // A store that cannot open counts all its moves as failed, so the check that failed is 0
        // catches it.
        if (!store.open(settings, 1000, nullptr)) {
            failed += PerSide;
            return;
        }
        GiftLedger ledger(store);
        ledger.open(nullptr);
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        for (int i = 0; i < PerSide; ++i) {
            // Now and then the other side's receiver pays the sender back: the same rows in both orders.
            const GiftMove move = i % 10 == 9 ? GiftMove{1001, other, 1, 0, 1, 0, {{10002, 3, 3, 0}}}
                                              : GiftMove{1001, 10002, 1, 0, 1, bonus, {{receiver, 13, 5, 5}}};
            // Refusal for lack of coins is expected; any other result, including a failed
            // transaction, counts as failure.
            switch (ledger.apply(move, nullptr)) {
            case GiftLedger::Result::Done: ++done; break;
            case GiftLedger::Result::NotEnoughCoins: ++refused; break;
            default: ++failed; break;
            }
        }
    };
    // Side a gives to 10001 with no bonus, side b to 10003 with a bonus of 2. Each pays back
    // through the other side's receiver.
    std::thread a(side, 10001u, 10003u, 0), b(side, 10003u, 10001u, 2);
    a.join();
    b.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(done + refused, 2 * PerSide);
    EXPECT_GT(refused.load(), 0) << "the sender ran out";
    GiftLedger ledger(check);
    const GiftLedger::Totals t = ledger.totals();
    // Every applied move has one receiver and so writes exactly one row.
    EXPECT_EQ(t.rows, done.load());
    EXPECT_EQ(moneyOf(check), before + t.netChange());
    const auto sender = check.findByNumber(10002);
    ASSERT_TRUE(sender);
    EXPECT_GE(sender->coins, 0);
}

TEST_P(StoreEngine, SchemaIsUpgradedInPlaceAndANewerOneRefused)
{
    // Named by the engine's value, so the two runs use different Qt connection names.
    const QString connection = QStringLiteral("schema-%1").arg(int(GetParam()));
    {
        QString error;
        // A bare connection with no store upgrades: an empty database is version 0, and upgrade is
        // stopped at version 1.
        QSqlDatabase db = storedb::open(connection, settings, &error);
        ASSERT_TRUE(db.isOpen()) << error.toStdString();
        EXPECT_EQ(storedb::schema::version(db), 0);
        ASSERT_TRUE(storedb::schema::upgrade(db, &error, 1)) << error.toStdString();
        EXPECT_EQ(storedb::schema::version(db), 1);
        QSqlQuery q(db);
        // A row written under the version 1 schema, which the full upgrade must keep.
        ASSERT_TRUE(q.exec("INSERT INTO accounts (number, name, nickname, password, created) VALUES"
                           " (10001, 'Kept', 'k', 'x', 'then')"));
    }
    // The handle above has gone out of scope first; Qt warns when a connection is removed while
    // still in use.
    QSqlDatabase::removeDatabase(connection);
    {
        AccountStore store;
        QString error;
        // Opening the store upgrades the database from 1 to Current in place.
        ASSERT_TRUE(store.open(settings, 1000, &error)) << error.toStdString();
        QSqlDatabase db = QSqlDatabase::database(store.connectionName());
        EXPECT_EQ(storedb::schema::version(db), storedb::schema::Current);
        ASSERT_TRUE(store.findByName("kEPT"));
        EXPECT_EQ(store.findByName("kEPT")->number, 10001u);
        const auto made = store.createAccount(QString(), "x", true, 0, &error);
        ASSERT_TRUE(made) << error.toStdString();
        // The kept account 10001 does not change the first number handed to new accounts.
        EXPECT_EQ(made->number, AccountStore::FirstNewNumber);
        QSqlQuery q(db);
        // Records a version above Current, as a newer release would; any store opened after this
        // must refuse the database.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO store_version (version, upgraded) VALUES (%1, 'later')")
                               .arg(storedb::schema::Current + 1)));
    }
    AccountStore later;
    QString error;
    EXPECT_FALSE(later.open(settings, 1000, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("newer release"))) << error.toStdString();
}

// Each TEST_P in the suite runs once per engine.
INSTANTIATE_TEST_SUITE_P(BothEngines, StoreEngine, testing::Values(Engine::Sqlite, Engine::Postgresql), engineName);

// A store as the first release left it opens, keeps everything, and is upgraded.
TEST(StoreUpgrade, FirstReleaseSqliteStoreOpensAndIsUpgraded)
{
    QTemporaryDir dir;
    // The same file name the platform itself uses in its data folder.
    const QString file = Platform::databaseFile(dir.path());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("first-release"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        // The dump holds one statement per line; lines starting with "--" are comments and are
        // skipped.
        const QString dump = QString::fromUtf8(testsupport::readAll(QStringLiteral(QV_SOURCE_DIR "/tests/platform/data/first-release-store.sql")));
        ASSERT_FALSE(dump.isEmpty());
        QSqlQuery q(db);
        for (const QString &line : dump.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!line.startsWith(QLatin1String("--")))
                ASSERT_TRUE(q.exec(line)) << line.toStdString() << q.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("first-release"));
    // The key that sealed the dump's room passwords. Without it room 1004's password would come
    // back unreadable instead of as "vip1004".
    ASSERT_TRUE(testsupport::writeAll(dir.filePath(RoomSecret::keyFileName()),
                                      QByteArray::fromHex(testsupport::readAll(QStringLiteral(QV_SOURCE_DIR "/tests/platform/data/first-release-store.key.hex")).trimmed())));

    AccountStore accounts;
    RoomStore rooms;
    QString error;
    // This overload takes a bare SQLite file path instead of settings.
    ASSERT_TRUE(accounts.open(file, 1000, &error)) << error.toStdString();
    ASSERT_TRUE(rooms.open(file, &error)) << error.toStdString();
    QSqlDatabase db = QSqlDatabase::database(accounts.connectionName());
    EXPECT_EQ(storedb::schema::version(db), storedb::schema::Current);

    EXPECT_EQ(accounts.accountCount(), 6);
    EXPECT_TRUE(accounts.checkPassword(10001, loginpkt::PasswordDigest("demo10001")));
    EXPECT_EQ(accounts.findByName(QStringLiteral("ADMIN"))->number, 10005u);
    // The dump's one ledger row moved 100 coins from 10004 to 10001 as points, so its net change
    // is 0.
    EXPECT_EQ(accounts.findByNumber(10004)->coins, 100000 - 100);
    EXPECT_EQ(accounts.findByNumber(10001)->points, 200 + 100);
    EXPECT_EQ(rooms.find(1004)->info.password, QStringLiteral("vip1004"));
    EXPECT_EQ(rooms.seals().value(10002).seal, 3);
    EXPECT_EQ(rooms.favorites(10001), QList<qint32>{1002});
    EXPECT_TRUE(rooms.isBlacklisted(1001, 10006));
    EXPECT_TRUE(rooms.isAddressBanned(1001, 0xFFFFFFFFu));
    GiftLedger ledger(accounts);
    ASSERT_TRUE(ledger.open(&error));
    EXPECT_EQ(ledger.totals().rows, 1);
    EXPECT_EQ(ledger.totals().netChange(), 0);
    // New rows after the old ones.
    ASSERT_EQ(ledger.apply({1001, 10004, 7, 0, 1, 0, {{10001, 100, 0, 100}}}, nullptr), GiftLedger::Result::Done);
    EXPECT_EQ(ledger.lastRow(), 2);
    const auto made = accounts.createAccount(QString(), "x", true, 0, &error);
    ASSERT_TRUE(made) << error.toStdString();
    EXPECT_EQ(made->number, AccountStore::FirstNewNumber);
}

// A PostgreSQL store that cannot be reached: the platform says so and stops with a non-zero status, and a
// password written into the configuration is refused.
TEST(StoreStart, UnreachablePostgresqlStoreStopsTheStartWithAMessage)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("platform.ini");
    struct Case { const char *name; QByteArray store; const char *says; };
    // Host is the temporary folder, used as a socket folder where no server listens. The other
    // cases stop before any connection is tried.
    const Case cases[] = {
        {"no server at the socket folder",
         "[Store]\r\nDriver=postgresql\r\nHost=" + QFile::encodeName(dir.path()) + "\r\nPort=5999\r\nDatabase=nowhere\r\n",
         "cannot reach the store, PostgreSQL database nowhere as quilvane"},
        {"password in the configuration", "[Store]\r\nDriver=postgresql\r\nPassword=secret\r\n", "PasswordFile"},
        {"password file missing", "[Store]\r\nDriver=postgresql\r\nPasswordFile=missing-file\r\n", "password file"},
        {"unknown driver", "[Store]\r\nDriver=mysql\r\n", "neither sqlite nor postgresql"},
    };
    for (const Case &c : cases) {
        // Every case writes the same sections with CRLF line ends, and the case's [Store] section
        // goes last.
        ASSERT_TRUE(testsupport::writeAll(ini, "[Login]\r\nPort=0\r\n[Web]\r\nPort=0\r\n[Room]\r\nPort=0\r\n"
                                               "[Media]\r\nEnabled=0\r\nAddress=127.0.0.1\r\nPort=0\r\n" + c.store));
        QProcess proc;
        proc.start(QStringLiteral(QV_PROGRAM_DIR "/quilvane-platform"), {"--config", ini, "--data-dir", dir.filePath("data")});
        // Waits up to 20 seconds; a platform that keeps running instead of stopping fails the
        // case.
        ASSERT_TRUE(proc.waitForFinished(20000)) << c.name;
        const QString err = QString::fromUtf8(proc.readAllStandardError());
        EXPECT_NE(proc.exitCode(), 0) << c.name;
        EXPECT_TRUE(err.contains(QLatin1String(c.says))) << c.name << ": " << err.toStdString();
        // "listening" absent from standard output shows that no service came up before the stop.
        EXPECT_FALSE(proc.readAllStandardOutput().contains("listening")) << c.name;
    }
}

// A PostgreSQL server that is there but refuses the store (a wrong password, a database never made): the start
// stops with the server's reason and a non-zero status.
TEST(StoreStart, APostgresqlServerThatRefusesTheStoreStopsTheStart)
{
    pgtest::PostgresServer *server = pgtest::PostgresServer::shared();
    if (!server)
        GTEST_SKIP() << "PostgreSQL side skipped: " << pgtest::PostgresServer::why().toStdString();
    // A working database; each case breaks exactly one of its settings.
    const StoreSettings store = server->newDatabase();
    QTemporaryDir dir;
    const QString wrongPassword = dir.filePath("wrong-password");
    ASSERT_TRUE(testsupport::writeAll(wrongPassword, "not-the-password\n"));
    struct Case { const char *name; QString database; QString passwordFile; const char *says; };
    const Case cases[] = {
        {"wrong password", store.database, wrongPassword, "password authentication failed"},
        {"no such database", "never_made", store.passwordFile, "does not exist"},
    };
    const QString ini = dir.filePath("platform.ini");
    for (const Case &c : cases) {
        ASSERT_TRUE(testsupport::writeAll(ini, "[Login]\r\nPort=0\r\n[Web]\r\nPort=0\r\n[Room]\r\nPort=0\r\n"
                                               "[Media]\r\nEnabled=0\r\nAddress=127.0.0.1\r\nPort=0\r\n[Store]\r\n"
                                               "Driver=postgresql\r\nHost=" + QFile::encodeName(store.host)
                                               + "\r\nDatabase=" + c.database.toUtf8() + "\r\nPasswordFile="
                                               + QFile::encodeName(c.passwordFile) + "\r\n"));
        QProcess proc;
        proc.start(QStringLiteral(QV_PROGRAM_DIR "/quilvane-platform"),
                   {"--config", ini, "--data-dir", dir.filePath("data"), "--node-name", "refused"});
        ASSERT_TRUE(proc.waitForFinished(20000)) << c.name;
        const QString err = QString::fromUtf8(proc.readAllStandardError());
        // A normal exit with a non-zero code: the platform stopped itself rather than crashing.
        EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_NE(proc.exitCode(), 0) << c.name;
        // The message names the database in both cases, followed by the server's own reason.
        EXPECT_TRUE(err.contains(QStringLiteral("cannot reach the store, PostgreSQL database %1").arg(c.database)))
            << c.name << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.says))) << c.name << ": " << err.toStdString();
        EXPECT_FALSE(proc.readAllStandardOutput().contains("listening")) << c.name;
    }
}

// Two platforms (nodes, each with its data folder) on one PostgreSQL database: the first start makes the demo
// accounts and rooms, the second finds them; both sign the same accounts in. The second node is given the
// first one's room password key and certificate authority, as an operator copies them: it reads the rooms'
// passwords, and a client trusting the one authority reaches both.
TEST(StoreStart, TwoPlatformsShareOnePostgresqlStore)
{
    pgtest::PostgresServer *server = pgtest::PostgresServer::shared();
    if (!server)
        GTEST_SKIP() << "PostgreSQL side skipped: " << pgtest::PostgresServer::why().toStdString();
    const StoreSettings store = server->newDatabase();
    // The first platform runs on the shared PostgreSQL database and makes the six demo accounts.
    RunningPlatform first([&](PlatformConfig &c) { c.store = store; });
    ASSERT_TRUE(first.started) << first.startError.toStdString();
    EXPECT_EQ(first.platform->demoAccountsCreated(), 6);
    EXPECT_FALSE(QFileInfo::exists(Platform::databaseFile(first.dir.path()))) << "no SQLite file beside";
    EXPECT_TRUE(first.platform->startupLines().join('\n').contains(QStringLiteral("store: PostgreSQL database %1").arg(store.database)));

    QTemporaryDir second;
    // Without this key the second node could not unseal the room passwords the first one wrote.
    ASSERT_TRUE(QFile::copy(QDir(first.dir.path()).filePath(RoomSecret::keyFileName()),
                            QDir(second.path()).filePath(RoomSecret::keyFileName())));
    // QFile::copy does not make folders, so the authority's folder is made first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(platformtls::AuthorityFile(second.path())).path()));
    for (const auto &file : {&platformtls::AuthorityFile, &platformtls::AuthorityKeyFile})
        ASSERT_TRUE(QFile::copy((*file)(first.dir.path()), (*file)(second.path())));
    PlatformConfig c = testConfig(second.path());
    c.store = store;
    Platform node(c);
    QString error;
    ASSERT_TRUE(node.start(&error)) << error.toStdString();
    // The accounts and rooms already exist, so the second node makes none.
    EXPECT_EQ(node.demoAccountsCreated(), 0);
    EXPECT_EQ(node.roomStore().find(1004)->info.password, QStringLiteral("vip1004"));

    // Both nodes' login ports accept the same account with the same password.
    for (quint16 port : {first.loginPort(), node.loginService()->port()}) {
        LoginClient client;
        ASSERT_TRUE(client.connectTo(port));
        const auto reply = loginpkt::ParseLoginReply(*client.request(loginRequest("owner", "demo10004")));
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->error.isEmpty()) << reply->error.toStdString();
        EXPECT_EQ(reply->userNumber, 10004u);
    }
    // A password changed through one node holds at the other.
    ASSERT_TRUE(first.platform->store().setPasswordDigest(10004, loginpkt::PasswordDigest("changed")));
    EXPECT_TRUE(node.store().checkPassword(10004, loginpkt::PasswordDigest("changed")));
}

} // namespace
