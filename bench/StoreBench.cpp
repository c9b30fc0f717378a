// store_bench [moves] [rounds]: the cost of a money move on the PostgreSQL store against the SQLite store,
// measured in one run. A move is a gift (one transaction: the accounts locked, the sender charged, the
// receiver credited, the ledger row written) and a bank deposit (one conditional statement). PostgreSQL is a
// private server on a Unix socket in a temporary folder (the tests' server), SQLite a file beside it; both
// on the same disk. The private server does not flush to disk, so SQLite is measured with its default
// durability and without flushing (synchronous=OFF); the ratio is taken against the latter.
#include "AccountStore.h"
#include "GiftLedger.h"
#include "PlatformConfig.h"
#include "PostgresTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Costs
{
    double giftUs = 0;
    double depositUs = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool measure(const StoreSettings &settings, int moves, int rounds, Costs *out, bool noSync = false)
{
    AccountStore store;
    QString error;
    if (!store.open(settings, 1000, &error)) {
        std::fprintf(stderr, "store_bench: %s\n", qPrintable(error));
        return false;
    }
    if (noSync) {
        QSqlQuery q(QSqlDatabase::database(store.connectionName()));
        q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    }
    PlatformConfig config;
    PlatformConfig::load(QString(), QDir::tempPath(), config, &error);
    store.createDemoAccounts(config.demoAccounts);
    store.adjustBalance(10005, 2000000000 - 999999, 0, nullptr);
    GiftLedger ledger(store);
    if (!ledger.open(&error))
        return false;
    std::vector<double> gifts, deposits;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < moves; ++i)
            if (ledger.apply({1001, 10005, 1, 0, 1, 0, {{quint32(10001 + i % 4), 10, 8, 2}}}, nullptr) != GiftLedger::Result::Done)
                return false;
        gifts.push_back(double(t.nsecsElapsed()) / 1000.0 / moves);
        t.restart();
        for (int i = 0; i < moves; ++i)
            if (store.moveCoins(10005, i % 2 == 0, 5, nullptr) != AccountStore::BankResult::Done)
                return false;
        deposits.push_back(double(t.nsecsElapsed()) / 1000.0 / moves);
    }
    out->giftUs = median(gifts);
    out->depositUs = median(deposits);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int moves = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    pgtest::PostgresServer *server = pgtest::PostgresServer::shared();
    if (!server) {
        std::fprintf(stderr, "store_bench: %s\n", qPrintable(pgtest::PostgresServer::why()));
        return 1;
    }
    QTemporaryDir dir;
    StoreSettings sqlite;
    sqlite.file = dir.filePath(QStringLiteral("bench.sqlite"));
    StoreSettings sqliteNoSync;
    sqliteNoSync.file = dir.filePath(QStringLiteral("bench-nosync.sqlite"));
    Costs lite, liteNoSync, pg;
    if (!measure(sqlite, moves, rounds, &lite) || !measure(sqliteNoSync, moves, rounds, &liteNoSync, true)
        || !measure(server->newDatabase(), moves, rounds, &pg)) {
        std::fprintf(stderr, "store_bench: a move failed\n");
        return 1;
    }
    std::printf("money moves, %d per round, median of %d rounds (us per move)\n", moves, rounds);
    // The private server does not flush to disk; SQLite is measured both ways.
    std::printf("                      SQLite   SQLite no fsync  PostgreSQL no fsync   PostgreSQL / SQLite no fsync\n");
    std::printf("  gift (transaction)  %8.1f  %15.1f  %19.1f   %.2f\n", lite.giftUs, liteNoSync.giftUs, pg.giftUs,
                pg.giftUs / liteNoSync.giftUs);
    std::printf("  bank move (1 stmt)  %8.1f  %15.1f  %19.1f   %.2f\n", lite.depositUs, liteNoSync.depositUs, pg.depositUs,
                pg.depositUs / liteNoSync.depositUs);
    return 0;
}
