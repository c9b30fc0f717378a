// Several platform nodes on one PostgreSQL store against one node: three rooms of N members each (rooms 1001
// to 1003) chat at the pace of people, once with the three rooms on three quilvane-platform processes (each
// room's members enter through the node that serves it) and once with all three on one process. Then, with
// three nodes, the node serving room 1001 is killed (SIGKILL) and its members enter again through another
// node, once a second each, until that node takes the room over when the dead node's lease runs out.
//
//   lease_load [--members N] [--seconds S] [--min-gap s] [--max-gap s] [--seed X]
//   (defaults: 500 members per room, 30 s of chat, a line every 10 to 30 s per member, seed 1)
//
// PostgreSQL is a private server started in a temporary folder (tests/platform/PostgresTestServer.h). The
// members are the chat load's non-blocking clients (bench/ChatLoadActors.h) on one epoll loop, in clear
// ([TLS] AllowPlain), 20 per source address (127.0.0.2 and up). Printed per layout: the time to enter and
// the entries per second, deliveries per second, latency from send to receipt (p50, p99), the CPU time of
// each node and of the PostgreSQL server's processes; then the take-over: from the kill to the first and the
// last member back in, and from the lease's expiry (as the store had it at the kill) to the last one.
// Loopback only; every phase is bounded in time.
#include "ChatLoadActors.h"
#include "PostgresTestServer.h"
#include "ProcStat.h"

#include "AccountStore.h"
#include "PlatformTls.h"
#include "RoomSecret.h"
#include "Sqlite.h"
#include "StoreDatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace chatload;
using loadnet::loopbackHost;

namespace {

// Every load account is created with this password, and each client is given its digest rather
// than the password itself.
const QString LoadPassword = QStringLiteral("load-pass");
// Index r of this array is the room whose members enter through nodeOfRoom[r]. Room 1001 (index 0)
// is the one taken over.
constexpr int Rooms[] = {1001, 1002, 1003};
constexpr int MembersPerAddress = 20;
// This caps how many clients are mid-entry at once. More clients are started only as earlier ones
// leave the entering state.
constexpr int EnteringAtOnce = 64;

// The CPU seconds of the PostgreSQL server: the postmaster and every process it started.
double postgresCpu(const QString &dataDir)
{
    // The first line of postmaster.pid is the postmaster's pid. If the file cannot be read, the
    // result is -1, and the CPU differences printed later are then meaningless.
    QFile pidFile(dataDir + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return -1;
    const qint64 postmaster = pidFile.readLine().trimmed().toLongLong();
    double sum = procstat::cpuSecondsOf(postmaster);
    // This scans every numeric /proc entry and adds those whose parent is the postmaster. Only
    // direct children are counted.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        // The command name in /proc/<pid>/stat is enclosed in parentheses and may itself hold
        // spaces or ')'. Splitting after the last ')' plus ") " makes f[0] the state and f[1] the
        // parent pid.
        const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (f.value(1).toLongLong() == postmaster)
            sum += procstat::cpuSecondsOf(pid);
    }
    return sum;
}

// Each node lives in a temporary folder of its own, holding platform.ini, a data folder, and files
// for stdout ("out") and stderr ("err"). All nodes share one PostgreSQL database.
class Node
{
public:
    // `members` sizes the caps: MaxConnections = members*3 + 256 and MaxUsers = members + 10. For
    // example, 500 gives 1756 and 510. Ports of 0 leave the choice to the platform, and the room
    // port is read back from its output in start().
    Node(const QString &name, const StoreSettings &store, int members, const Node *first) : name(name)
    {
        QFile f(m_dir.filePath("platform.ini"));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[Store]\nDriver=postgresql\nHost=%1\nPort=%2\nDatabase=%3\nUser=%4\nPasswordFile=%5\n"
                               "[Login]\nPort=0\n[Web]\nPort=0\nBuildUpdate=0\n"
                               "[Room]\nPort=0\nMaxConnections=%6\nMaxConnectionsPerAddress=64\nMaxUsers=%7\n"
                               "[RoomServers]\nCount=1\nServer1=127.0.0.1,0\n"
                               "[Media]\nEnabled=0\nPort=0\n[Security]\nPasswordIterations=1000\n[TLS]\nAllowPlain=1\n")
                    .arg(store.host, QString::number(store.port), store.database, store.user, store.passwordFile)
                    .arg(members * 3 + 256)
                    .arg(members + 10)
                    .toUtf8());
        f.close();
        // Later nodes copy the first node's authority certificate, authority key and room key file
        // into the same relative paths of their own data folder, so every node shares them. The
        // first node must already have written those files: in main, nodes[0] is started before
        // nodes[1] is constructed.
        if (first) {
            // This creates the destination folder first, because QFile::copy does not create
            // folders.
            QDir().mkpath(QFileInfo(platformtls::AuthorityFile(dataDir())).path());
            for (const QString &file : {platformtls::AuthorityFile(first->dataDir()), platformtls::AuthorityKeyFile(first->dataDir()),
                                        QDir(first->dataDir()).filePath(RoomSecret::keyFileName())})
                QFile::copy(file, QDir(dataDir()).filePath(QDir(first->dataDir()).relativeFilePath(file)));
        }
    }
    ~Node() { stop(); }
    QString dataDir() const { return m_dir.filePath("data"); }

    // The platform is started with stdout and stderr redirected to files. The room port is taken
    // from the "room service listening" line of the output.
    bool start()
    {
        m_process.setStandardOutputFile(m_dir.filePath("out"));
        m_process.setStandardErrorFile(m_dir.filePath("err"));
        m_process.start(QStringLiteral(QV_PROGRAM_DIR "/quilvane-platform"),
                        {"--config", m_dir.filePath("platform.ini"), "--data-dir", dataDir(), "--node-name", name});
        if (!m_process.waitForStarted(10000))
            return false;
        const QRegularExpression room(QStringLiteral("room service listening on 127\\.0\\.0\\.1:(\\d+)"));
        // This polls the output file up to 600 times, with 50 ms waits, for about 30 s. It stops
        // early if the process exits, and then prints the error file.
        for (int i = 0; i < 600; ++i) {
            QFile out(m_dir.filePath("out"));
            const auto m = room.match(out.open(QIODevice::ReadOnly) ? QString::fromUtf8(out.readAll()) : QString());
            if (m.hasMatch()) {
                roomPort = uint16_t(m.captured(1).toUInt());
                pid = m_process.processId();
                return true;
            }
            // waitForFinished doubles as the pause between polls, and ends the polling as soon as
            // the process dies.
            if (m_process.waitForFinished(50))
                break;
        }
        QFile err(m_dir.filePath("err"));
        err.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "lease_load: node %s did not start\n%s", qPrintable(name), err.readAll().constData());
        return false;
    }
    // The node is first asked to stop with SIGTERM, given 15 s, and only then killed.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(15000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    // SIGKILL gives the node no chance to shut down in order. Its room therefore stays leased in
    // the store until the lease runs out, which is the case the take-over phase measures.
    void kill()
    {
        ::kill(pid_t(pid), SIGKILL);
        m_process.waitForFinished(10000);
    }

    const QString name;
    // This is 0 until start() has found the room service's port.
    uint16_t roomPort = 0;
    // This is set only by a successful start(). It is used for the CPU readings and for kill().
    qint64 pid = 0;

private:
    // The folder and everything the node wrote into it is removed when the Node is destroyed.
    QTemporaryDir m_dir;
    QProcess m_process;
};

// The vector is taken by value, so nth_element reorders only the copy. The index is k = min(n-1,
// floor(q*n)): for 200 samples, p99 is element 198 and p50 is element 100. Values are in
// microseconds and are returned in ms, and an empty set gives 0.
double quantileMs(std::vector<uint32_t> us, double q)
{
    if (us.empty())
        return 0;
    const size_t k = std::min(us.size() - 1, size_t(q * double(us.size())));
    std::nth_element(us.begin(), us.begin() + qsizetype(k), us.end());
    return us[k] / 1000.0;
}

// These defaults match the command-line defaults in main.
struct Options
{
    int members = 500;
    int seconds = 30;
    double minGap = 10, maxGap = 30;
    qulonglong seed = 1;
};

// Members of the three rooms entering through the given node of each room, then chatting.
bool chatPhase(const char *layout, const Options &o, const std::vector<int32_t> &accounts, const QList<Node *> &nodeOfRoom,
               const QString &pgData)
{
    // Each room gets its own Run, seeded o.seed + r, so the rooms draw different but repeatable
    // gaps.
    loadnet::Loop loop;
    std::vector<std::unique_ptr<Run>> runs;
    std::vector<std::unique_ptr<ChatClient>> members;
    const QString digest = loginpkt::PasswordDigest(LoadPassword);
    for (int r = 0; r < 3; ++r) {
        runs.push_back(std::make_unique<Run>(o.members, o.seed + uint64_t(r)));
        runs.back()->minGapNs = int64_t(o.minGap * 1e9);
        runs.back()->maxGapNs = int64_t(o.maxGap * 1e9);
        for (int i = 0; i < o.members; ++i) {
            // Members are pushed room by room, so global = r*members + i. This indexes both the
            // account list and the source address.
            const int global = r * o.members + i;
            members.push_back(std::make_unique<ChatClient>(loop, *runs.back(), i, Rooms[r], accounts[size_t(global)], digest,
                                                           loopbackHost(2 + global / MembersPerAddress)));
            members.back()->setPort(nodeOfRoom[r]->roomPort);
        }
    }
    // Distinct nodes are listed once each, so the single-node layout reads one CPU figure. cpu0,
    // cpu1 and cpu2 are indexed the same way.
    QList<Node *> nodes;
    for (Node *n : nodeOfRoom)
        if (!nodes.contains(n))
            nodes << n;
    auto nodeCpu = [&] {
        QList<double> out;
        for (Node *n : nodes)
            out << procstat::cpuSecondsOf(n->pid);
        return out;
    };
    auto entering = [&] {
        int n = 0;
        for (const auto &r : runs)
            n += r->entering;
        return n;
    };
    const int total = 3 * o.members;
    const QList<double> cpu0 = nodeCpu();
    const double pg0 = postgresCpu(pgData);
    const int64_t entryStart = nowNs();
    size_t started = 0;
    // On each wake, clients are started in order while fewer than EnteringAtOnce are entering. The
    // loop ends at the first failure in any room, or when every member's known() equals the room
    // size. Entry is limited to 600 s.
    const bool allIn = loop.run(
        [&] {
            while (started < members.size() && entering() < EnteringAtOnce)
                members[started++]->start();
            for (const auto &r : runs)
                if (r->failed > 0)
                    return true;
            return std::all_of(members.begin(), members.end(), [&](const auto &m) { return m->known() == o.members; });
        },
        entryStart + 600 * Sec);
    const double entrySeconds = double(nowNs() - entryStart) / 1e9;
    const QList<double> cpu1 = nodeCpu();
    const double pg1 = postgresCpu(pgData);
    bool failed = !allIn;
    for (const auto &r : runs)
        failed = failed || r->failed > 0;
    if (failed) {
        std::printf("%s: entry FAILED after %.1f s\n", layout, entrySeconds);
        for (const auto &r : runs)
            for (const QString &f : r->failures)
                std::printf("  %s\n", qPrintable(f));
        return false;
    }
    // The Runs are marked as chatting before any member's first line is scheduled.
    for (const auto &r : runs)
        r->chatting = true;
    const int64_t chatStart = nowNs();
    for (size_t i = 0; i < members.size(); ++i)
        members[i]->startChatting(chatStart + runs[i / size_t(o.members)]->randomBetween(0, int64_t(o.maxGap * 1e9)));
    // This waits for `done` never holds, so the loop simply runs the chat for o.seconds.
    loop.run([] { return false; }, chatStart + int64_t(o.seconds) * Sec);
    for (const auto &r : runs)
        r->chatting = false;
    for (auto &m : members)
        m->stopChatting();
    const int64_t chatEnd = nowNs();
    // Lines still in flight get up to 15 s to arrive. Deliveries plus duplicates are compared
    // against what each Run expects.
    loop.run(
        [&] {
            return std::all_of(runs.begin(), runs.end(),
                               [](const auto &r) { return r->deliveries + r->duplicates >= r->expectedDeliveries(); });
        },
        chatEnd + 15 * Sec);
    const int64_t drainEnd = nowNs();
    const QList<double> cpu2 = nodeCpu();
    const double pg2 = postgresCpu(pgData);
    qint64 deliveries = 0, expected = 0, lines = 0;
    // Starting from chatEnd keeps the delivery window at least as long as the chat.
    int64_t lastDelivery = chatEnd;
    std::vector<uint32_t> latencies;
    for (const auto &r : runs) {
        deliveries += r->deliveries;
        expected += r->expectedDeliveries();
        lines += r->linesSent;
        lastDelivery = std::max(lastDelivery, r->lastDeliveryNs);
        latencies.insert(latencies.end(), r->latencyUs.begin(), r->latencyUs.end());
    }
    // Deliveries per second are measured from the chat's start to the last delivery. CPU shares
    // use chatWall instead, which includes the draining.
    const double window = double(lastDelivery - chatStart) / 1e9;
    const double chatWall = double(drainEnd - chatStart) / 1e9;
    std::printf("%s: entry of %d members in %.2f s (%.0f entries/s)\n", layout, total, entrySeconds, total / entrySeconds);
    std::printf("%s: chat %lld lines, %lld of %lld deliveries, %.0f deliveries/s, latency p50 %.2f ms p99 %.2f ms\n", layout,
                static_cast<long long>(lines), static_cast<long long>(deliveries), static_cast<long long>(expected),
                double(deliveries) / window, quantileMs(latencies, 0.5), quantileMs(latencies, 0.99));
    for (int i = 0; i < nodes.size(); ++i)
        std::printf("%s: node %s CPU: entry %.2f s in %.1f s, chat %.2f s in %.1f s (%.1f%% of one core)\n", layout,
                    qPrintable(nodes[i]->name), cpu1[i] - cpu0[i], entrySeconds, cpu2[i] - cpu1[i], chatWall,
                    100.0 * (cpu2[i] - cpu1[i]) / chatWall);
    std::printf("%s: PostgreSQL CPU: entry %.2f s, chat %.2f s (%.1f%% of one core)\n", layout, pg1 - pg0, pg2 - pg1,
                100.0 * (pg2 - pg1) / chatWall);
    std::fflush(stdout);
    // Connections are closed without telling the clients, so the next phase starts with none of
    // this phase's sockets.
    for (auto &m : members)
        m->closeFd();
    // The phase counts as good only when the deliveries equal the expected number exactly.
    return deliveries == expected;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Three rooms on three platform nodes against one node; a node's take-over."));
    parser.addHelpOption();
    const QCommandLineOption membersOpt("members", "Members per room (2 to 1000).", "n", "500");
    const QCommandLineOption secondsOpt("seconds", "Seconds of chat (5 to 600).", "s", "30");
    const QCommandLineOption minGapOpt("min-gap", "Least seconds between two lines of a member.", "s", "10");
    const QCommandLineOption maxGapOpt("max-gap", "Most seconds between two lines of a member.", "s", "30");
    const QCommandLineOption seedOpt("seed", "Seed of the random choices.", "x", "1");
    parser.addOptions({membersOpt, secondsOpt, minGapOpt, maxGapOpt, seedOpt});
    parser.process(app);
    Options o;
    o.members = parser.value(membersOpt).toInt();
    o.seconds = parser.value(secondsOpt).toInt();
    o.minGap = parser.value(minGapOpt).toDouble();
    o.maxGap = parser.value(maxGapOpt).toDouble();
    o.seed = parser.value(seedOpt).toULongLong();
    // At most 1000 members per room means at most 3000 accounts and source addresses up to
    // 127.0.0.151.
    if (o.members < 2 || o.members > 1000 || o.seconds < 5 || o.seconds > 600 || o.minGap < 0.3 || o.maxGap < o.minGap) {
        std::fprintf(stderr, "lease_load: a value is out of range\n");
        return 2;
    }
    // Every client of a phase lives in this process. The soft descriptor limit is therefore raised
    // to 3*members + 1024 (2524 for 500), capped at the hard limit.
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = std::min<rlim_t>(r.rlim_max, 3 * rlim_t(o.members) + 1024);
    setrlimit(RLIMIT_NOFILE, &r);

    pgtest::PostgresServer *pg = pgtest::PostgresServer::shared();
    if (!pg) {
        std::fprintf(stderr, "lease_load: no PostgreSQL server: %s\n", qPrintable(pgtest::PostgresServer::why()));
        return 2;
    }
    // Each run gets a fresh database on the shared server.
    const StoreSettings store = pg->newDatabase();
    std::vector<int32_t> accounts;
    {
        AccountStore accountStore;
        QString error;
        if (!accountStore.open(store, 1000, &error)) {
            std::fprintf(stderr, "lease_load: store: %s\n", qPrintable(error));
            return 1;
        }
        for (int i = 0; i < 3 * o.members; ++i) {
            // The index makes each account name unique. Account i belongs to room i / members.
            const auto a = accountStore.createAccount(QStringLiteral("节点%1").arg(i), LoadPassword, false, 0, &error);
            if (!a) {
                std::fprintf(stderr, "lease_load: account: %s\n", qPrintable(error));
                return 1;
            }
            accounts.push_back(int32_t(a->number));
        }
    }
    // This named connection stays registered after the block below. The lease queries later look
    // it up by name.
    const QString connection = sqlite::NewConnectionName(QStringLiteral("lease_load"));
    {
        QString error;
        QSqlDatabase db = storedb::open(connection, store, &error);
        QSqlQuery q(db);
        // This lifts every account numbered from the first created one. It relies on the load
        // accounts being numbered at or above accounts.front().
        q.prepare("UPDATE accounts SET level = 2 WHERE number >= ?"); // no newcomers' quiet time
        q.addBindValue(accounts.front());
        if (!q.exec()) {
            std::fprintf(stderr, "lease_load: levels: %s\n", qPrintable(q.lastError().text()));
            return 1;
        }
    }
    std::printf("lease_load: 3 rooms x %d members, %d s of chat, a line every %.0f-%.0f s per member, seed %llu\n", o.members,
                o.seconds, o.minGap, o.maxGap, o.seed);
    std::fflush(stdout);
    bool good = true;

    // One node serving the three rooms.
    {
        // One node carries all three rooms, so its caps are sized for 3*members.
        Node single("single", store, 3 * o.members, nullptr);
        if (!single.start())
            return 1;
        // The call comes before `&& good` so the phase runs even when an earlier one failed. The
        // postmaster.pid file is read from the server's data folder under its socket folder.
        good = chatPhase("1 node", o, accounts, {&single, &single, &single}, pg->socketFolder() + QStringLiteral("/data")) && good;
    }
    // Three nodes, a room each; then the first is killed.
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < 3; ++i) {
        // The nodes are named n1 to n3. n2 and n3 copy n1's keys, so members can enter any node.
        nodes.push_back(std::make_unique<Node>(QStringLiteral("n%1").arg(i + 1), store, o.members, i ? nodes[0].get() : nullptr));
        if (!nodes.back()->start())
            return 1;
    }
    good = chatPhase("3 nodes", o, accounts, {nodes[0].get(), nodes[1].get(), nodes[2].get()}, pg->socketFolder() + QStringLiteral("/data")) && good;

    // Take-over: room 1001's members in again, then its node killed; they enter through the second node.
    loadnet::Loop loop;
    const QString digest = loginpkt::PasswordDigest(LoadPassword);
    // Both Runs use the same seed. `before` counts the entry through n1, and `after` counts every
    // re-entry through n2.
    Run before(o.members, o.seed), after(o.members, o.seed);
    std::vector<std::unique_ptr<ChatClient>> first, again, spent;
    for (int i = 0; i < o.members; ++i) {
        first.push_back(std::make_unique<ChatClient>(loop, before, i, 1001, accounts[size_t(i)], digest,
                                                     loopbackHost(2 + i / MembersPerAddress)));
        first.back()->setPort(nodes[0]->roomPort);
    }
    size_t started = 0;
    // All of room 1001's members (accounts 0 to members-1) must be in through n1 within 300 s
    // before the kill.
    if (!loop.run(
            [&] {
                while (started < first.size() && before.entering < EnteringAtOnce)
                    first[started++]->start();
                return before.entered == o.members || before.failed > 0;
            },
            nowNs() + 300 * Sec)
        || before.failed > 0) {
        std::printf("take-over: the members did not enter before the kill\n");
        return 1;
    }
    // This holds the seconds left on the lease by the store's own clock. It stays -1 when the
    // query fails or finds no row.
    qint64 leaseLeft = -1;
    {
        QSqlQuery q(QSqlDatabase::database(connection, false));
        if (q.exec(QStringLiteral("SELECT expires - %1 FROM room_leases WHERE room = 1001")
                       .arg(storedb::nowSeconds(QSqlDatabase::database(connection, false))))
            && q.next())
            leaseLeft = q.value(0).toLongLong();
    }
    nodes[0]->kill();
    const int64_t killedAt = nowNs();
    // The old clients are closed without their onClosed, so they make no attempt of their own.
    for (auto &m : first)
        m->closeFd();
    // Starting at INT64_MIN/2 lets the first attempt happen at once, without now - lastTry
    // overflowing.
    std::vector<int64_t> lastTry(size_t(o.members), INT64_MIN / 2);
    std::vector<bool> in(size_t(o.members), false);
    again.resize(size_t(o.members));
    int64_t firstIn = -1, lastIn = -1;
    int attempts = 0;
    const bool back = loop.run(
        [&] {
            const int64_t now = nowNs();
            int inCount = 0;
            int tryingNow = 0;
            // The first pass notes when each member is first seen in the room, and counts clients
            // still trying, meaning those that have not failed.
            for (int i = 0; i < o.members; ++i) {
                ChatClient *c = again[size_t(i)].get();
                if (c && c->inRoom()) {
                    if (!in[size_t(i)]) {
                        in[size_t(i)] = true;
                        lastIn = now;
                        if (firstIn < 0)
                            firstIn = now;
                    }
                    ++inCount;
                } else if (c && !c->failedOnce()) {
                    ++tryingNow;
                }
            }
            // A member gets a new client only when it is not in, its current client has failed or
            // it has none, and at least 1 s has passed since its last try. No more than
            // EnteringAtOnce clients try at a time.
            for (int i = 0; i < o.members && tryingNow < EnteringAtOnce; ++i) {
                ChatClient *c = again[size_t(i)].get();
                if (in[size_t(i)] || (c && !c->failedOnce()) || now - lastTry[size_t(i)] < Sec)
                    continue;
                // What the room window's reconnect timer does: enter again, here through the second node.
                if (c) {
                    c->closeFd();
                    // Moving the old client into `spent` keeps the object alive until the end of
                    // main.
                    spent.push_back(std::move(again[size_t(i)])); // the loop may still name it in a timer
                }
                again[size_t(i)] = std::make_unique<ChatClient>(loop, after, i, 1001, accounts[size_t(i)], digest,
                                                                loopbackHost(2 + i / MembersPerAddress));
                again[size_t(i)]->setPort(nodes[1]->roomPort);
                again[size_t(i)]->start();
                lastTry[size_t(i)] = now;
                ++attempts;
                ++tryingNow;
            }
            return inCount == o.members;
        },
        killedAt + 120 * Sec);
    if (!back) {
        std::printf("take-over: FAILED, not every member came back within 120 s\n");
        return 1;
    }
    // Both times are relative to the kill. Subtracting leaseLeft gives the time past expiry: for
    // 20 s left and a last entry at 21.5 s, that is 1.5 s.
    const double firstS = double(firstIn - killedAt) / 1e9, lastS = double(lastIn - killedAt) / 1e9;
    std::printf("take-over: lease of room 1001 had %lld s left at the kill; first member back %.2f s after the kill, "
                "last %.2f s after (%.2f s after the lease's expiry), %d entries tried\n",
                static_cast<long long>(leaseLeft), firstS, lastS, lastS - double(leaseLeft), attempts);
    {
        QSqlQuery q(QSqlDatabase::database(connection, false));
        // This reads which node holds room 1001's lease after the take-over.
        if (q.exec("SELECT node FROM room_leases WHERE room = 1001") && q.next())
            std::printf("take-over: room 1001 is served by %s now\n", qPrintable(q.value(0).toString()));
    }
    for (auto &m : again)
        if (m)
            m->closeFd();
    // The result reflects only the two chat phases. A take-over failure has already returned 1.
    std::printf("result: %s\n", good ? "every member received every line" : "FAILED: lines lost");
    return good ? 0 : 1;
}
