// One platform node under the load of a busy evening: N members over R rooms of a quilvane-platform process
// on loopback (SQLite store), each member a TLS connection of this process speaking the room protocol as the
// room engine does (TLS 1.2 or later, the service's certificate checked against the platform's authority, the
// last session ticket offered when it comes back). In every room a few members chat at a line every few
// seconds each, while members leave and come back at a steady rate.
//
//   node_load [--members N] [--rooms R] [--chatters C] [--gap S] [--churn E] [--seconds S] [--saturate S]
//             [--in-flight K]
//   (defaults: 5,000 members over 50 rooms, 5 chatting per room at a line every 10 s each, 20 leaves and as
//   many entries a second, 60 s of that, then 10 s of entries as fast as the node takes them, at most 128
//   under way at once)
//
// Phases, each timed on its own:
//   fill       every member enters, K at a time: entries/s with a full handshake, the node's memory at half
//              and at full, and what one member costs it (the memory added per member present);
//   steady     chat and churn for --seconds: deliveries/s, delivery latency from send to receipt (p50, p99,
//              max), the entry time of the members coming back, the node's CPU (per thread: the room
//              service's thread is the process's first);
//   saturate   chat goes on while non-chatting members leave and come back as fast as they are let in (K at
//              a time): entries/s at saturation (resumed handshakes, digests proven a while ago), latency
//              meanwhile.
// An entry the node refuses as busy (its password checks all under way) is made again a second or so later
// and counted. Then every member present must know exactly the members of his room, or the run fails.
// NODE_LOAD_PLATFORM runs another build of the node (before and after a change); NODE_LOAD_WRAP runs it
// under another program (a heap profiler); --plain has the members speak in clear (what TLS costs).
// Members come from addresses of their own in 127.1.0.0/16 (loopback), so the per-address caps and check
// rates of the node hold as for members on machines of their own. Accounts are made with 1,000 password
// iterations (as the other load tools): the key stretching of a first entry is not what is measured here.
#include "TlsLoadNet.h"

#include "AccountStore.h"
#include "LoginPackets.h"
#include "PasswordChecker.h"
#include "PlatformTls.h"
#include "RoomProtocol.h"
#include "RoomStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

using loadnet::Ms;
using loadnet::nowNs;
using loadnet::Sec;

namespace {

const QString LoadPassword = QStringLiteral("load-pass");
constexpr int FirstRoom = 2001;

// Member i's own loopback address: 127.1.x.y with y in 1..250.
uint32_t memberAddress(int i) { return (127u << 24) | (1u << 16) | (uint32_t(i / 250) << 8) | uint32_t(i % 250 + 1); }

enum class Phase { Fill, Steady, Saturate, Settle };

struct Run
{
    explicit Run(int rooms, uint64_t seed) : population(size_t(rooms), 0), rng(seed) {}

    Phase phase = Phase::Fill;
    std::vector<int> population; // members in the room, as this tool knows it (entered, not left)
    std::mt19937_64 rng;

    int entering = 0; // connecting or handshaking or waiting for Entered
    int entered = 0;  // in a room now
    int failed = 0;
    QStringList failures;

    // Per phase.
    std::map<Phase, qint64> entries;
    std::map<Phase, qint64> resumed;
    std::map<Phase, std::vector<uint32_t>> entryUs;
    std::map<Phase, std::vector<uint32_t>> latencyUs;
    std::map<Phase, qint64> linesSent;
    std::map<Phase, qint64> leaves;
    std::map<Phase, qint64> busy; // entries refused for the node's password checks all under way
    qint64 unreadable = 0;

    int64_t randomBetween(int64_t lo, int64_t hi)
    {
        return hi <= lo ? lo : std::uniform_int_distribution<int64_t>(lo, hi)(rng);
    }
};

class Member final : public loadnet::TlsConn
{
public:
    Member(loadnet::Loop &loop, const loadnet::TlsClientContext &ctx, Run &run, int index, int roomIndex,
           int32_t account, const QString &digest, uint16_t port)
        : TlsConn(loop, ctx), m_run(run), m_index(index), m_roomIndex(roomIndex), m_account(account),
          m_digest(digest), m_port(port)
    {
    }

    int roomIndex() const { return m_roomIndex; }
    bool inRoom() const { return m_state == In; }
    bool failedOnce() const { return m_failed; }
    int known() const { return m_known; }
    bool coming() const { return m_state == Entering; }

    // Connects and enters.
    void enter()
    {
        m_state = Entering;
        m_known = 0;
        m_decoder.reset();
        m_started = nowNs();
        ++m_run.entering;
        if (!open(memberAddress(m_index), m_port))
            fail(QStringLiteral("cannot connect: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    }

    // Says goodbye, closes, and enters again at once (the next person on the same account).
    void leaveAndReturn()
    {
        if (m_state != In)
            return;
        send(roomproto::Encode(roomproto::req::Leave, roomproto::Empty{}));
        closeFd();
        m_state = Out;
        --m_run.population[size_t(m_roomIndex)];
        --m_run.entered;
        ++m_run.leaves[m_run.phase];
        enter();
    }

    void chatEvery(int64_t firstAt, int64_t gapNs)
    {
        m_gap = gapNs;
        m_nextLine = firstAt;
        schedule();
    }
    void stopChatting()
    {
        m_nextLine = -1;
        schedule();
    }

    void onTimer() override
    {
        if (m_state == Out && !m_failed) {
            enter(); // back after the node was busy
            return;
        }
        if (m_state != In)
            return;
        const int64_t now = nowNs();
        if (m_nextLine >= 0 && now >= m_nextLine) {
            sendLine(now);
            m_nextLine += m_gap;
            if (m_nextLine < now)
                m_nextLine = now + m_gap;
        }
        if (now >= m_nextPing) {
            send(roomproto::Encode(roomproto::req::Ping, roomproto::Empty{}));
            m_nextPing = now + 30 * Sec;
        }
        schedule();
    }

protected:
    void onConnected() override
    {
        roomproto::EnterRoom e;
        e.room = FirstRoom + m_roomIndex;
        e.account = m_account;
        e.digest = m_digest;
        send(roomproto::Encode(roomproto::req::Enter, e));
    }

    void onData(const char *data, size_t len) override
    {
        m_decoder.feed(data, qsizetype(len));
        roomproto::Frame f;
        for (;;) {
            const auto r = m_decoder.next(f);
            if (r == roomproto::FrameDecoder::NeedMore)
                return;
            if (r == roomproto::FrameDecoder::Malformed) {
                closeFd();
                fail(QStringLiteral("the service sent a malformed frame"));
                return;
            }
            frame(f);
            if (!isOpen())
                return;
        }
    }

    void onClosed(bool byPeer, int err) override
    {
        if (!byPeer && !tlsError().empty())
            fail(QStringLiteral("TLS: %1").arg(QString::fromStdString(tlsError())));
        else
            fail(byPeer ? QStringLiteral("the service closed the connection (%1)").arg(err)
                        : QStringLiteral("cannot connect: %1").arg(QString::fromLocal8Bit(strerror(err))));
    }

private:
    enum State { Out, Entering, In, Failed };

    void frame(const roomproto::Frame &f)
    {
        using namespace roomproto;
        switch (f.command) {
        case evt::Entered:
            if (m_state == Entering) {
                m_state = In;
                --m_run.entering;
                ++m_run.entered;
                ++m_run.population[size_t(m_roomIndex)];
                ++m_run.entries[m_run.phase];
                m_run.resumed[m_run.phase] += resumed() ? 1 : 0;
                m_run.entryUs[m_run.phase].push_back(uint32_t(std::min<int64_t>((nowNs() - m_started) / 1000, UINT32_MAX)));
                m_nextPing = nowNs() + m_run.randomBetween(25 * Sec, 30 * Sec);
                schedule();
            }
            break;
        case evt::EnterRefused: {
            const QString why = Decode<Text>(f.payload).value_or(Text{}).text;
            closeFd();
            if (why == checktext::busy()) {
                // The node has as many password checks under way as it takes: come back a little later,
                // as a person would.
                ++m_run.busy[m_run.phase];
                --m_run.entering;
                m_state = Out;
                loop().at(this, nowNs() + m_run.randomBetween(500 * Ms, 1500 * Ms));
                break;
            }
            fail(QStringLiteral("entry refused: %1").arg(why));
            break;
        }
        case evt::Ended:
            closeFd();
            fail(QStringLiteral("ended by the service: %1").arg(Decode<Ended>(f.payload).value_or(Ended{}).text));
            break;
        case evt::UserEnter:
            ++m_known;
            break;
        case evt::UserLeave:
            --m_known;
            break;
        case evt::Chat:
            chat(f.payload);
            break;
        default:
            break;
        }
    }

    void sendLine(int64_t now)
    {
        roomproto::SendChat m;
        m.html = QStringLiteral("<FONT STYLE=\"font-size:9pt;color:#000080\">大家好 ld %1 %2</FONT>")
                     .arg(QString::number(m_index), QString::number(now));
        ++m_run.linesSent[m_run.phase];
        send(roomproto::Encode(roomproto::req::Chat, m));
    }

    void chat(const QByteArray &payload)
    {
        const int64_t now = nowNs();
        const auto m = roomproto::Decode<roomproto::ChatMessage>(payload);
        const qsizetype at = m ? m->html.indexOf(QLatin1String(" ld ")) : -1;
        if (at < 0) {
            ++m_run.unreadable;
            return;
        }
        const QStringList parts = m->html.mid(at + 4).section(QLatin1Char('<'), 0, 0).split(QLatin1Char(' '));
        bool ok1 = false, ok2 = false;
        const int sender = parts.value(0).toInt(&ok1);
        const qint64 sentNs = parts.value(1).toLongLong(&ok2);
        if (!ok1 || !ok2) {
            ++m_run.unreadable;
            return;
        }
        if (sender == m_index)
            return;
        m_run.latencyUs[m_run.phase].push_back(uint32_t(std::min<int64_t>((now - sentNs) / 1000, UINT32_MAX)));
    }

    void fail(const QString &why)
    {
        if (m_failed)
            return;
        m_failed = true;
        if (m_state == Entering)
            --m_run.entering;
        if (m_state == In) {
            --m_run.entered;
            --m_run.population[size_t(m_roomIndex)];
        }
        m_state = Failed;
        ++m_run.failed;
        if (m_run.failures.size() < 20)
            m_run.failures << QStringLiteral("member %1 (account %2): %3").arg(m_index).arg(m_account).arg(why);
    }

    void schedule()
    {
        int64_t next = m_nextPing;
        if (m_nextLine >= 0)
            next = std::min(next, m_nextLine);
        loop().at(this, m_state == In ? next : -1);
    }

    Run &m_run;
    const int m_index;
    const int m_roomIndex;
    const int32_t m_account;
    const QString m_digest;
    const uint16_t m_port;
    roomproto::FrameDecoder m_decoder;
    State m_state = Out;
    bool m_failed = false;
    int m_known = 0;
    int64_t m_started = 0;
    int64_t m_nextLine = -1;
    int64_t m_gap = 10 * Sec;
    int64_t m_nextPing = INT64_MAX;
};

// Leaves and entries at a steady rate: each tick one member who does not chat leaves and comes back.
class Churn final : public loadnet::Actor
{
public:
    Churn(loadnet::Loop &loop, Run &run, std::vector<Member *> candidates, double perSecond)
        : m_loop(loop), m_run(run), m_candidates(std::move(candidates)), m_step(int64_t(1e9 / perSecond))
    {
    }
    void start() { m_loop.at(this, m_next = nowNs() + m_step); }
    void stop() { m_loop.at(this, -1); }
    void onTimer() override
    {
        for (int tries = 0; tries < 20 && !m_candidates.empty(); ++tries) {
            Member *m = m_candidates[size_t(m_run.rng() % m_candidates.size())];
            if (m->inRoom()) {
                m->leaveAndReturn();
                break;
            }
        }
        m_next += m_step;
        m_loop.at(this, std::max(m_next, nowNs()));
    }

private:
    loadnet::Loop &m_loop;
    Run &m_run;
    std::vector<Member *> m_candidates;
    const int64_t m_step;
    int64_t m_next = 0;
};

// ---- The node's process --------------------------------------------------------------------------------------

long statusKiB(qint64 pid, const char *key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// CPU seconds per thread of a process, by thread id, with the thread's name.
std::map<qint64, std::pair<QString, double>> threadCpu(qint64 pid)
{
    std::map<qint64, std::pair<QString, double>> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (open < 0 || close < 0 || fields.size() < 13)
            continue;
        out[tid.toLongLong()] = {QString::fromUtf8(stat.mid(open + 1, close - open - 1)),
                                 double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK))};
    }
    return out;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

double quantileMs(std::vector<uint32_t> v, double q)
{
    if (v.empty())
        return 0;
    const size_t k = std::min(v.size() - 1, size_t(q * double(v.size())));
    std::nth_element(v.begin(), v.begin() + qsizetype(k), v.end());
    return v[k] / 1000.0;
}

double maxMs(const std::vector<uint32_t> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()) / 1000.0; }

// The CPU the node's threads used between two readings, as a share of the wall time: the process's
// first thread (the services' event loop) by itself, the others summed by name.
double printCpu(const char *phase, const std::map<qint64, std::pair<QString, double>> &before,
              const std::map<qint64, std::pair<QString, double>> &after, qint64 pid, double wallSeconds)
{
    double total = 0, main = 0;
    std::map<QString, double> byName;
    for (const auto &[tid, v] : after) {
        const auto it = before.find(tid);
        const double used = v.second - (it == before.end() ? 0 : it->second.second);
        total += used;
        if (tid == pid)
            main += used;
        else
            byName[v.first] += used;
    }
    std::printf("  node CPU (%s): %.1f%% of one core in all; the services' thread %.1f%%", phase,
                100 * total / wallSeconds, 100 * main / wallSeconds);
    for (const auto &[name, used] : byName)
        if (used / wallSeconds >= 0.005)
            std::printf(", %s %.1f%%", qPrintable(name), 100 * used / wallSeconds);
    std::printf("\n");
    return total;
}

bool raiseFileLimit(rlim_t need)
{
    rlimit r;
    if (getrlimit(RLIMIT_NOFILE, &r) != 0)
        return false;
    if (r.rlim_cur < need) {
        r.rlim_cur = std::min(r.rlim_max, std::max(need, r.rlim_cur));
        setrlimit(RLIMIT_NOFILE, &r);
        getrlimit(RLIMIT_NOFILE, &r);
    }
    return r.rlim_cur >= need;
}

// Accounts (level 2: no newcomer's quiet time) and rooms, made in the store before the node starts on it.
// One account is made the usual way; the others are copies of its row under numbers of their own.
bool makeStore(const QString &data, int members, int rooms, std::vector<int32_t> &accounts)
{
    QString error;
    quint32 first = 0;
    {
        AccountStore store;
        if (!store.open(data + QStringLiteral("/platform.sqlite"), 1000, &error)) {
            std::fprintf(stderr, "node_load: store: %s\n", qPrintable(error));
            return false;
        }
        const auto a = store.createAccount(QStringLiteral("负载0"), LoadPassword, false, 0, &error);
        if (!a) {
            std::fprintf(stderr, "node_load: account: %s\n", qPrintable(error));
            return false;
        }
        first = a->number;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("node_load"));
        db.setDatabaseName(data + QStringLiteral("/platform.sqlite"));
        bool ok = db.open() && db.transaction();
        QSqlQuery q(db);
        ok = ok && q.exec(QStringLiteral("UPDATE accounts SET level = 2 WHERE number = %1").arg(first));
        ok = ok && q.prepare(QStringLiteral(
                       "INSERT INTO accounts (number, name, nickname, password, face, points, coins, bank, level, rank,"
                       " star, net_kind, visitor, promotion, created) SELECT ?, NULL, ?, password, face, points, coins,"
                       " bank, level, rank, star, net_kind, visitor, promotion, created FROM accounts WHERE number = ?"));
        for (int i = 1; ok && i < members; ++i) {
            q.addBindValue(first + quint32(i));
            q.addBindValue(QStringLiteral("负载%1").arg(i));
            q.addBindValue(first);
            ok = q.exec();
        }
        ok = ok && db.commit();
        if (!ok)
            std::fprintf(stderr, "node_load: copying accounts: %s\n", qPrintable(q.lastError().text()));
        q.finish();
        db.close();
        if (!ok)
            return false;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("node_load"));
    for (int i = 0; i < members; ++i)
        accounts.push_back(int32_t(first) + i);

    RoomStore store;
    if (!store.open(data + QStringLiteral("/platform.sqlite"), &error)) {
        std::fprintf(stderr, "node_load: room store: %s\n", qPrintable(error));
        return false;
    }
    for (int r = 0; r < rooms; ++r) {
        RoomRecord room;
        room.info.number = FirstRoom + r;
        room.info.name = QStringLiteral("负载房间%1").arg(r + 1);
        room.info.giftSpeed = 100;
        if (!store.create(room)) {
            std::fprintf(stderr, "node_load: room %d could not be made\n", FirstRoom + r);
            return false;
        }
    }
    return true;
}

bool roomPort(const QString &outFile, QProcess &service, uint16_t &port)
{
    const QRegularExpression room(QStringLiteral("room service listening on 127\\.0\\.0\\.1:(\\d+)"));
    for (int i = 0; i < 600; ++i) {
        QFile f(outFile);
        const auto m = room.match(f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString());
        if (m.hasMatch()) {
            port = uint16_t(m.captured(1).toUInt());
            return true;
        }
        if (service.state() == QProcess::NotRunning || service.waitForFinished(50))
            return false;
    }
    return false;
}

void printEntries(Run &run, Phase p, const char *what, double seconds)
{
    const auto &us = run.entryUs[p];
    std::printf("  %s: %lld entries in %.2f s = %.0f entries/s (%lld with a resumed handshake; %lld refused as busy and "
                "made again); entry time p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                what, static_cast<long long>(run.entries[p]), seconds, double(run.entries[p]) / seconds,
                static_cast<long long>(run.resumed[p]), static_cast<long long>(run.busy[p]), quantileMs(us, 0.5),
                quantileMs(us, 0.99), maxMs(us));
}

void printLatency(Run &run, Phase p, double seconds)
{
    const auto &l = run.latencyUs[p];
    std::printf("  chat: %lld lines sent, %zu deliveries = %.0f deliveries/s; latency send to receipt p50 %.2f ms, "
                "p99 %.2f ms, max %.2f ms\n",
                static_cast<long long>(run.linesSent[p]), l.size(), double(l.size()) / seconds, quantileMs(l, 0.5),
                quantileMs(l, 0.99), maxMs(l));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("One platform node with thousands of members in many rooms."));
    parser.addHelpOption();
    const QCommandLineOption membersOpt(QStringLiteral("members"), QStringLiteral("Members (100 to 12000)."),
                                        QStringLiteral("n"), QStringLiteral("5000"));
    const QCommandLineOption roomsOpt(QStringLiteral("rooms"), QStringLiteral("Rooms (default: one per 100 members)."),
                                      QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption chattersOpt(QStringLiteral("chatters"), QStringLiteral("Members chatting per room."),
                                         QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption gapOpt(QStringLiteral("gap"), QStringLiteral("Seconds between two lines of a chatter."),
                                    QStringLiteral("s"), QStringLiteral("10"));
    const QCommandLineOption churnOpt(QStringLiteral("churn"), QStringLiteral("Leaves (and as many entries) a second."),
                                      QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption secondsOpt(QStringLiteral("seconds"), QStringLiteral("Seconds of chat and churn (10 to 600)."),
                                        QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption saturateOpt(QStringLiteral("saturate"),
                                         QStringLiteral("Seconds of entries as fast as the node takes them (0 to 120)."),
                                         QStringLiteral("s"), QStringLiteral("10"));
    const QCommandLineOption inFlightOpt(QStringLiteral("in-flight"), QStringLiteral("Entries under way at once."),
                                         QStringLiteral("n"), QStringLiteral("128"));
    const QCommandLineOption plainOpt(QStringLiteral("plain"),
                                      QStringLiteral("Members speak in clear (the node allows it): what TLS costs."));
    parser.addOptions({membersOpt, roomsOpt, chattersOpt, gapOpt, churnOpt, secondsOpt, saturateOpt, inFlightOpt, plainOpt});
    parser.process(app);

    const int members = parser.value(membersOpt).toInt();
    const int rooms = parser.value(roomsOpt).toInt() > 0 ? parser.value(roomsOpt).toInt() : std::max(1, members / 100);
    const int chatters = parser.value(chattersOpt).toInt();
    const double gap = parser.value(gapOpt).toDouble();
    const double churn = parser.value(churnOpt).toDouble();
    const int seconds = parser.value(secondsOpt).toInt();
    const int saturate = parser.value(saturateOpt).toInt();
    const int inFlight = parser.value(inFlightOpt).toInt();
    if (members < 100 || members > 12000 || rooms < 1 || rooms > members || chatters < 0 || chatters > members / rooms
        || gap < 1 || churn < 0 || churn > 1000 || seconds < 10 || seconds > 600 || saturate < 0 || saturate > 120
        || inFlight < 1 || inFlight > 1000) {
        std::fprintf(stderr, "node_load: a value is out of range (see --help)\n");
        return 2;
    }
    if (!raiseFileLimit(rlim_t(members) + 256)) {
        std::fprintf(stderr, "node_load: %d open files are needed; the hard limit is lower\n", members + 256);
        return 2;
    }

    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    std::vector<int32_t> accounts;
    if (!QDir().mkpath(data) || !makeStore(data, members, rooms, accounts))
        return 1;
    const QString ini = dir.filePath(QStringLiteral("platform.ini"));
    {
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(QStringLiteral("[Login]\r\nPort=0\r\n[Web]\r\nPort=0\r\nBuildUpdate=0\r\n"
                               "[Room]\r\nPort=0\r\nMaxConnections=%1\r\n[Media]\r\nEnabled=0\r\nPort=0\r\n"
                               "[Security]\r\nPasswordIterations=1000\r\n%2")
                    .arg(members + 512)
                    .arg(parser.isSet(plainOpt) ? QStringLiteral("[TLS]\r\nAllowPlain=1\r\n") : QString())
                    .toLatin1());
    }

    QProcess service;
    const QString outFile = dir.filePath(QStringLiteral("platform.out"));
    const QString errFile = dir.filePath(QStringLiteral("platform.err"));
    service.setStandardOutputFile(outFile);
    service.setStandardErrorFile(errFile);
    // NODE_LOAD_WRAP runs the node under another program (a heap profiler, say): its figures are then
    // those of the wrapper's process, and only the profile counts.
    QStringList command = qEnvironmentVariable("NODE_LOAD_WRAP").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // NODE_LOAD_PLATFORM names another build of the node (an earlier one, for a before-and-after pair).
    const QString program = qEnvironmentVariable("NODE_LOAD_PLATFORM", QStringLiteral(QV_PROGRAM_DIR "/quilvane-platform"));
    command << program << QStringLiteral("--config") << ini
            << QStringLiteral("--data-dir") << data;
    service.setProgram(command.takeFirst());
    service.setArguments(command);
    service.start();
    uint16_t port = 0;
    if (!service.waitForStarted(10000) || !roomPort(outFile, service, port)) {
        QFile e(errFile);
        e.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "node_load: the platform did not start\n%s", e.readAll().constData());
        return 1;
    }
    const qint64 pid = service.processId();
    loadnet::TlsClientContext tls(platformtls::AuthorityFile(data).toStdString());
    if (!tls.ok()) {
        std::fprintf(stderr, "node_load: the platform's authority could not be read\n");
        return 1;
    }

    loadnet::Loop loop;
    Run run(rooms, 1);
    const QString digest = loginpkt::PasswordDigest(LoadPassword);
    std::vector<std::unique_ptr<Member>> all;
    std::vector<Member *> talkers, quiet;
    for (int i = 0; i < members; ++i) {
        const int room = i % rooms;
        all.push_back(std::make_unique<Member>(loop, tls, run, i, room, accounts[size_t(i)], digest, port));
        all.back()->setPlain(parser.isSet(plainOpt));
        (i / rooms < chatters ? talkers : quiet).push_back(all.back().get());
    }
    std::printf("node_load: %d members over %d rooms (%d each), %d chatting per room at a line every %.0f s, %.0f "
                "leaves and entries a second, %s; load average %s\n",
                members, rooms, members / rooms, chatters, gap, churn, parser.isSet(plainOpt) ? "in clear" : "TLS",
                qPrintable(loadAverage()));
    std::fflush(stdout);
    // Let the node settle after its start before its memory is taken.
    loop.run([] { return false; }, nowNs() + Sec);
    const long rssStart = statusKiB(pid, "VmRSS:"), anonStart = statusKiB(pid, "RssAnon:");

    // ---- fill ----
    auto cpu0 = threadCpu(pid);
    int64_t t0 = nowNs();
    size_t started = 0;
    long rssHalf = -1, anonHalf = -1;
    int atHalf = 0;
    const bool filled = loop.run(
        [&] {
            while (started < all.size() && run.entering < inFlight)
                all[started++]->enter();
            if (rssHalf < 0 && run.entered >= members / 2) {
                rssHalf = statusKiB(pid, "VmRSS:");
                anonHalf = statusKiB(pid, "RssAnon:");
                atHalf = run.entered;
            }
            return run.failed > 0 || run.entered == members;
        },
        t0 + 600 * Sec) && run.failed == 0;
    double wall = double(nowNs() - t0) / 1e9;
    auto cpu1 = threadCpu(pid);
    std::printf("fill:\n");
    printEntries(run, Phase::Fill, "entries with a full handshake", wall);
    const double fillCpu = printCpu("fill", cpu0, cpu1, pid, wall);
    std::printf("  node CPU per entry: %.2f ms\n", 1000 * fillCpu / std::max<qint64>(1, run.entries[Phase::Fill]));
    if (!filled) {
        std::printf("FAILED: %d of %d in, %d failed\n", run.entered, members, run.failed);
        for (const QString &f : run.failures)
            std::printf("  %s\n", qPrintable(f));
        service.kill();
        service.waitForFinished(5000);
        return 1;
    }
    // The last announcements arrive.
    loop.run([] { return false; }, nowNs() + 2 * Sec);
    const long rssFull = statusKiB(pid, "VmRSS:"), anonFull = statusKiB(pid, "RssAnon:");
    std::printf("  node memory: %ld KiB resident at the start (%ld anonymous), %ld at %d members (%ld), %ld at %d (%ld)\n",
                rssStart, anonStart, rssHalf, atHalf, anonHalf, rssFull, members, anonFull);
    std::printf("  per member: %.1f KiB resident added (start to %d members), %.1f KiB anonymous; from %d to %d "
                "members: %.1f KiB\n",
                double(rssFull - rssStart) / members, members, double(anonFull - anonStart) / members, atHalf, members,
                double(anonFull - anonHalf) / std::max(1, members - atHalf));
    std::fflush(stdout);

    // ---- steady ----
    run.phase = Phase::Steady;
    const int64_t gapNs = int64_t(gap * 1e9);
    t0 = nowNs();
    for (Member *m : talkers)
        m->chatEvery(t0 + run.randomBetween(0, gapNs), gapNs);
    Churn churner(loop, run, quiet, std::max(0.001, churn));
    if (churn > 0)
        churner.start();
    cpu0 = threadCpu(pid);
    loop.run([&] { return run.failed > 0; }, t0 + int64_t(seconds) * Sec);
    wall = double(nowNs() - t0) / 1e9;
    cpu1 = threadCpu(pid);
    churner.stop();
    std::printf("steady (%d s):\n", seconds);
    printLatency(run, Phase::Steady, wall);
    printEntries(run, Phase::Steady, "members coming back", wall);
    const double steadyCpu = printCpu("steady", cpu0, cpu1, pid, wall);
    std::printf("  node CPU per delivery (entries, leaves and pings included): %.1f us\n",
                1e6 * steadyCpu / double(std::max<size_t>(1, run.latencyUs[Phase::Steady].size())));
    std::printf("  node memory: %ld KiB resident, peak %ld KiB\n", statusKiB(pid, "VmRSS:"), statusKiB(pid, "VmHWM:"));
    std::fflush(stdout);

    // ---- saturate ----
    if (saturate > 0 && run.failed == 0) {
        run.phase = Phase::Saturate;
        t0 = nowNs();
        cpu0 = threadCpu(pid);
        loop.run(
            [&] {
                for (int tries = 0; run.entering < inFlight && tries < 4 * inFlight; ++tries) {
                    Member *m = quiet[size_t(run.rng() % quiet.size())];
                    if (m->inRoom())
                        m->leaveAndReturn();
                }
                return run.failed > 0;
            },
            t0 + int64_t(saturate) * Sec);
        wall = double(nowNs() - t0) / 1e9;
        cpu1 = threadCpu(pid);
        std::printf("saturate (%d s, %d entries under way at once):\n", saturate, inFlight);
        printEntries(run, Phase::Saturate, "members coming back", wall);
        printLatency(run, Phase::Saturate, wall);
        const double saturateCpu = printCpu("saturate", cpu0, cpu1, pid, wall);
        std::printf("  node CPU per entry (the chat meanwhile included): %.2f ms\n",
                    1000 * saturateCpu / double(std::max<qint64>(1, run.entries[Phase::Saturate])));
    }

    // ---- settle and check ----
    run.phase = Phase::Settle;
    for (Member *m : talkers)
        m->stopChatting();
    loop.run([&] { return run.failed > 0 || run.entering == 0; }, nowNs() + 30 * Sec);
    loop.run([] { return false; }, nowNs() + 2 * Sec);
    int wrong = 0;
    for (const auto &m : all)
        if (m->inRoom() && m->known() != run.population[size_t(m->roomIndex())])
            ++wrong;
    std::printf("end: %d of %d members in their rooms, %d of them with a wrong user list; %d failed; peak node "
                "memory %ld KiB; load average %s\n",
                run.entered, members, wrong, run.failed, statusKiB(pid, "VmHWM:"), qPrintable(loadAverage()));
    for (const QString &f : run.failures)
        std::printf("  %s\n", qPrintable(f));
    if (run.unreadable)
        std::printf("  %lld chat lines without a readable stamp\n", static_cast<long long>(run.unreadable));
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("this tool: %.1f s CPU, peak %ld KiB\n",
                double(self.ru_utime.tv_sec + self.ru_stime.tv_sec) + double(self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6,
                self.ru_maxrss);

    for (auto &m : all)
        m->closeFd();
    service.terminate();
    if (!service.waitForFinished(15000)) {
        service.kill();
        service.waitForFinished(5000);
    }
    const bool good = run.failed == 0 && wrong == 0 && run.entered == members && run.unreadable == 0;
    std::printf("result: %s\n", good ? "ok" : "FAILED");
    return good ? 0 : 1;
}
