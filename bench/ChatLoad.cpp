// Chat under attack: N members in one room of a quilvane-platform process on loopback chat at the pace of
// people (each a line every 10 to 30 seconds, at random), while M attackers send malformed, truncated and
// oversized frames to the login and room services, hold slow connections open on the web service (headers
// a byte at a time) and try wrong passwords on the login service.
//
//   chat_load [--clients N] [--attackers M] [--seconds S] [--min-gap s] [--max-gap s] [--seed X]
//             [--attacks login,room,web,passwords]
//   (defaults: 500 clients, 50 attackers, 60 seconds of chat, gaps of 10 to 30 s, seed 1, every attack; the
//   attackers take the chosen kinds in turn)
//
// Members and attackers are non-blocking sockets of this one process on one epoll loop. Members come from
// 127.0.0.2, 127.0.0.3, ... (20 per address: the password checks one address may start at once, [Security]
// CheckBurst), attackers from 127.0.0.150 and up, so that the per-address caps of the services ([Login]/[Room]
// MaxConnectionsPerAddress, left at their defaults) and the check rate hold for both. The
// members' accounts have level 2, which the newcomers' quiet time does not apply to, and a member's lines
// are seconds apart, far above the service's least interval between two lines: the limits of the service
// are not what is measured.
//
// Each line carries its sender, its number and its send time. Printed: the lines delivered per second
// (deliveries to receivers), the latency from send to receipt (p50, p99, max), the service process's CPU
// time (utime + stime of /proc/<pid>/stat) and peak resident memory (VmHWM), what each attack met, the
// answers of a plain web request made every five seconds during the attack, and every line some member did
// not receive. The exit status is 1 when any line was lost or duplicated or a member was dropped.
#include "ChatLoadActors.h"
#include "ProcStat.h"

#include "AccountStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <tuple>

using namespace chatload;
using loadnet::loopbackHost;

namespace {

// Every member account is created with this password. Members enter with its digest, while the
// guessers always send other passwords.
const QString LoadPassword = QStringLiteral("load-pass");
// The one room all members enter; the bad room frames also name it in their entry request.
constexpr int Room = 1003;
constexpr int MembersPerAddress = 20;
// Hostile party i comes from loopback host 150 + i % 100, so parties 100 apart share an address.
constexpr int FirstAttackerAddress = 150;
// Each slow-web party holds this many connections at once, all from its one address. The open-file
// need below reserves this many for every hostile party, whatever its kind.
constexpr int SlowConnectionsPerAttacker = 8;
// During entry, at most this many members are between start() and their Entered event at the same
// time.
constexpr int EnteringAtOnce = 64;

// The four bytes of v in little-endian order. It serves as a hand-made length prefix for frames
// the encoders would never produce.
QByteArray le32(uint32_t v)
{
    QByteArray b(4, '\0');
    writeLE32(b.data(), v);
    return b;
}

// n bytes drawn from the run's shared generator, so this content depends on the seed and on every
// draw made before it.
QByteArray randomBytes(Run &run, int n)
{
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(run.rng() & 0xFF);
    return b;
}

// The variants a login-frame party cycles through, each tallied under its name. Most are built
// from a real sign-in request for account 100000, so the damaged frames start like a genuine
// sign-in.
QList<BadFrame> loginAttacks(Run &run)
{
    const QByteArray login = loginpkt::BuildLoginRequest(
        loginpkt::MakeLoginRequest(QStringLiteral("100000"), QStringLiteral("x"), QStringLiteral("00-11-22-33-44-55"), 1));
    // Twenty-four bytes: the packet family in the first word, 0x7777 in the second as the command,
    // and zeros after that.
    QByteArray unknown(24, '\0');
    writeLE32(unknown.data(), loginpkt::PacketFamily);
    writeLE32(unknown.data() + 4, 0x7777);
    return {
        {QStringLiteral("zero-length frame"), le32(0)},
        {QStringLiteral("oversized frame (1 MiB announced)"), le32(1u << 20) + QByteArray(1024, 'A')},
        {QStringLiteral("frame cut short"), le32(uint32_t(login.size())) + login.left(60)},
        {QStringLiteral("sign-in packet cut short"), loginpkt::EncodeFrame(login.left(40))},
        {QStringLiteral("unknown command"), loginpkt::EncodeFrame(unknown)},
        {QStringLiteral("random bytes"), randomBytes(run, 256)},
    };
}

// The variants a room-frame party cycles through, built around an entry to the load room that
// carries a wrong password digest.
QList<BadFrame> roomAttacks(Run &run)
{
    using namespace roomproto;
    EnterRoom e;
    e.room = Room;
    e.account = 100000;
    e.digest = loginpkt::PasswordDigest(QStringLiteral("wrong"));
    const QByteArray enter = Encode(req::Enter, e);
    // The entry without its four-byte length prefix and without its last five bytes. Re-framed
    // below with its own smaller length, the frame is whole but the entry inside it is short.
    const QByteArray cutBody = enter.mid(4, enter.size() - 4 - 5);
    // A copy of the whole encoded entry, whose text length is then overwritten in place with 5000,
    // low byte first.
    QByteArray longText = enter;
    // The digest's byte count (after command, protocol, room, account and the empty room password).
    longText[22] = char(5000 & 0xFF);
    longText[23] = char(5000 >> 8);
    SendChat chat;
    chat.html = QStringLiteral("hello");
    return {
        {QStringLiteral("length below the command"), le32(2) + QByteArray("ab")},
        {QStringLiteral("oversized frame (70000 announced)"), le32(70000) + QByteArray(1024, 'B')},
        {QStringLiteral("entry cut short"), le32(uint32_t(cutBody.size())) + cutBody},
        {QStringLiteral("text longer than its field"), longText},
        {QStringLiteral("chat before entering"), Encode(req::Chat, chat)},
        {QStringLiteral("unknown command"), Encode(0x7777u, Empty{})},
        {QStringLiteral("frame cut short"), le32(100) + QByteArray(10, 'C')},
        {QStringLiteral("random bytes"), randomBytes(run, 256)},
    };
}

// Reads the peak resident set of a process from its status file: a line such as "VmHWM:   12345
// kB" gives 12345. Returns -1 when the file cannot be read or has no such line.
long peakKiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Raises the open-file limit to at least `need` (up to the hard limit); false when that is not enough.
bool raiseFileLimit(rlim_t need)
{
    rlimit r;
    if (getrlimit(RLIMIT_NOFILE, &r) != 0)
        return false;
    if (r.rlim_cur < need) {
        r.rlim_cur = std::min(r.rlim_max, std::max(need, r.rlim_cur));
        // Reading the limit back shows what actually took effect, and that value is what the
        // comparison below tests.
        setrlimit(RLIMIT_NOFILE, &r);
        getrlimit(RLIMIT_NOFILE, &r);
    }
    return r.rlim_cur >= need;
}

// Accounts for the members, of level 2, made in the store before the platform starts on it.
bool makeAccounts(const QString &data, int count, std::vector<int32_t> &accounts)
{
    QString error;
    {
        // The store lives only in this block, which ends before the same file is opened again
        // below under a connection name of its own.
        AccountStore store;
        if (!store.open(data + QStringLiteral("/platform.sqlite"), 1000, &error)) {
            std::fprintf(stderr, "chat_load: store: %s\n", qPrintable(error));
            return false;
        }
        for (int i = 0; i < count; ++i) {
            // Accounts are created in member order, so accounts[i] belongs to member i.
            const auto a = store.createAccount(QStringLiteral("聊天%1").arg(i), LoadPassword, false, 0, &error);
            if (!a) {
                std::fprintf(stderr, "chat_load: account: %s\n", qPrintable(error));
                return false;
            }
            accounts.push_back(int32_t(a->number));
        }
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("chat_load_levels"));
        db.setDatabaseName(data + QStringLiteral("/platform.sqlite"));
        bool ok = db.open();
        if (ok) {
            QSqlQuery q(db);
            // Every account numbered at or above the first member's gets level 2. Because the
            // affected row count must equal the member count, any other account in that range
            // makes this step fail.
            q.prepare(QStringLiteral("UPDATE accounts SET level = 2 WHERE number >= ?"));
            q.addBindValue(accounts.front());
            ok = q.exec() && q.numRowsAffected() == count;
        }
        db.close();
        if (!ok) {
            std::fprintf(stderr, "chat_load: the members' level could not be set\n");
            return false;
        }
    }
    // The named connection is removed only once the block that held db has ended.
    QSqlDatabase::removeDatabase(QStringLiteral("chat_load_levels"));
    return true;
}

// The listening ports that readPorts takes from the platform's output; each stays 0 until then.
struct Ports
{
    uint16_t login = 0;
    uint16_t web = 0;
    uint16_t room = 0;
};

// Waits for the platform's start lines in its output file and takes the ports from them.
bool readPorts(const QString &outFile, QProcess &service, Ports &ports)
{
    const QRegularExpression login(QStringLiteral("login service listening on 127\\.0\\.0\\.1:(\\d+)"));
    const QRegularExpression web(QStringLiteral("web service listening on https://127\\.0\\.0\\.1:(\\d+)/"));
    const QRegularExpression room(QStringLiteral("room service listening on 127\\.0\\.0\\.1:(\\d+)"));
    // Up to 300 rounds, each waiting about 50 ms, so roughly 15 s in all. Every round re-reads the
    // whole output file until all three start lines are in it.
    for (int i = 0; i < 300; ++i) {
        QFile f(outFile);
        const QString out = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        const auto l = login.match(out), w = web.match(out), r = room.match(out);
        if (l.hasMatch() && w.hasMatch() && r.hasMatch()) {
            ports = {uint16_t(l.captured(1).toUInt()), uint16_t(w.captured(1).toUInt()), uint16_t(r.captured(1).toUInt())};
            return true;
        }
        // waitForFinished returns true only when the process has ended, so a dead process ends the
        // wait with false, while a running one just costs the 50 ms pause.
        if (service.state() == QProcess::NotRunning || service.waitForFinished(50))
            return false;
    }
    return false;
}

// The part as a percentage of the whole, with one decimal: 1.5 s of CPU in 3.0 s gives "50.0", and
// a zero whole gives "0.0".
QString percent(double part, double whole) { return QString::number(whole > 0 ? 100.0 * part / whole : 0.0, 'f', 1); }

// The q-quantile of microsecond values, in milliseconds, taken at index min(n - 1, floor(q * n)):
// with 200 values, q 0.99 picks index 198 and q 0.5 picks index 100. nth_element reorders the
// vector, and an empty vector gives 0.
double quantileMs(std::vector<uint32_t> &us, double q)
{
    if (us.empty())
        return 0;
    const size_t k = std::min(us.size() - 1, size_t(q * double(us.size())));
    std::nth_element(us.begin(), us.begin() + qsizetype(k), us.end());
    return us[k] / 1000.0;
}

// Prints one kind's totals, then each variant's sent and service-ended counts in the map's name
// order.
void printTally(const AttackTally &t)
{
    std::printf("  %-22s %lld connections: %lld ended by the service, %lld still open when let go, %lld not "
                "accepted\n",
                qPrintable(t.name), static_cast<long long>(t.connections), static_cast<long long>(t.closedByService),
                static_cast<long long>(t.heldToOurLimit), static_cast<long long>(t.refused));
    for (const auto &[name, v] : t.variants)
        std::printf("      %-34s sent %lld, ended by the service %lld\n", qPrintable(name),
                    static_cast<long long>(v.first), static_cast<long long>(v.second));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Chat in one room of a quilvane-platform process under attack."));
    parser.addHelpOption();
    // Defaults are given as strings and parsed below, where the ranges named in the help texts are
    // enforced.
    const QCommandLineOption clientsOpt(QStringLiteral("clients"), QStringLiteral("Members chatting (2 to 5000)."),
                                        QStringLiteral("n"), QStringLiteral("500"));
    const QCommandLineOption attackersOpt(QStringLiteral("attackers"), QStringLiteral("Attackers (0 to 400)."),
                                          QStringLiteral("n"), QStringLiteral("50"));
    const QCommandLineOption secondsOpt(QStringLiteral("seconds"), QStringLiteral("Seconds of chat (5 to 3600)."),
                                        QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption minGapOpt(QStringLiteral("min-gap"), QStringLiteral("Least seconds between two lines of a member."),
                                       QStringLiteral("s"), QStringLiteral("10"));
    const QCommandLineOption maxGapOpt(QStringLiteral("max-gap"), QStringLiteral("Most seconds between two lines of a member."),
                                       QStringLiteral("s"), QStringLiteral("30"));
    const QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("Seed of the random choices."),
                                     QStringLiteral("x"), QStringLiteral("1"));
    const QCommandLineOption attacksOpt(QStringLiteral("attacks"),
                                        QStringLiteral("Kinds of attack, taken in turn: login (bad frames to the login "
                                                       "service), room (bad frames to the room service), web (slow "
                                                       "requests), passwords (wrong passwords at sign-in)."),
                                        QStringLiteral("kinds"), QStringLiteral("login,room,web,passwords"));
    parser.addOptions({clientsOpt, attackersOpt, secondsOpt, minGapOpt, maxGapOpt, seedOpt, attacksOpt});
    parser.process(app);

    // One parse flag per numeric option; any value that does not parse fails the whole check
    // below.
    bool ok[6] = {};
    const int clients = parser.value(clientsOpt).toInt(&ok[0]);
    const int attackers = parser.value(attackersOpt).toInt(&ok[1]);
    const int seconds = parser.value(secondsOpt).toInt(&ok[2]);
    const double minGap = parser.value(minGapOpt).toDouble(&ok[3]);
    const double maxGap = parser.value(maxGapOpt).toDouble(&ok[4]);
    const qulonglong seed = parser.value(seedOpt).toULongLong(&ok[5]);
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || clients < 2 || clients > 5000
        || attackers < 0 || attackers > 400 || seconds < 5 || seconds > 3600 || minGap < 0.3 || maxGap < minGap) {
        std::fprintf(stderr, "chat_load: a value is out of range (clients 2-5000, attackers 0-400, seconds 5-3600, "
                             "0.3 <= min-gap <= max-gap)\n");
        // Exit status 2 means bad arguments or an unusable environment; 1 means a run that failed
        // or could not start.
        return 2;
    }
    enum Attack { LoginFrames, RoomFrames, SlowWeb, Passwords };
    QList<Attack> kinds;
    for (const QString &k : parser.value(attacksOpt).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString kind = k.trimmed();
        if (kind == QLatin1String("login"))
            kinds << LoginFrames;
        else if (kind == QLatin1String("room"))
            kinds << RoomFrames;
        else if (kind == QLatin1String("web"))
            kinds << SlowWeb;
        else if (kind == QLatin1String("passwords"))
            kinds << Passwords;
        else {
            std::fprintf(stderr, "chat_load: unknown attack \"%s\" (login, room, web, passwords)\n", qPrintable(kind));
            return 2;
        }
    }
    // An empty kind list is allowed only with no hostile parties, since party i takes kinds[i %
    // kinds.size()].
    if (kinds.isEmpty() && attackers > 0) {
        std::fprintf(stderr, "chat_load: --attacks names no attack\n");
        return 2;
    }
    // One descriptor per member, eight per hostile party (as if each were a slow-web one), plus
    // 256 spare: 500 members and 50 parties need 1156.
    const rlim_t needFiles = rlim_t(clients) + rlim_t(attackers) * SlowConnectionsPerAttacker + 256;
    if (!raiseFileLimit(needFiles)) {
        std::fprintf(stderr, "chat_load: %llu open files are needed; the hard limit is lower\n",
                     static_cast<unsigned long long>(needFiles));
        return 2;
    }

    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    std::vector<int32_t> accounts;
    // The member accounts must exist, with level 2, before the platform opens the same data
    // directory.
    if (!QDir().mkpath(data) || !makeAccounts(data, clients, accounts))
        return 1;

    // Caps that fit the members and the attackers: at most 50 members and one attacker's connections per
    // address, so the per-address caps stay at their defaults.
    const QString ini = dir.filePath(QStringLiteral("platform.ini"));
    {
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "chat_load: cannot write %s\n", qPrintable(ini));
            return 1;
        }
        // Each section gets Port=0, and readPorts then takes the real ports from the platform's
        // output. With the defaults the login cap is max(256, 200) = 256, the room cap 500 + 200 +
        // 256 = 956, and MaxUsers 510.
        f.write(QStringLiteral("[Login]\r\nPort=0\r\nMaxConnections=%1\r\nMaxConnectionsPerAddress=16\r\n"
                               "[Web]\r\nPort=0\r\nBuildUpdate=0\r\n"
                               "[Room]\r\nPort=0\r\nMaxConnections=%2\r\nMaxConnectionsPerAddress=64\r\nMaxUsers=%3\r\n"
                               "[Media]\r\nEnabled=0\r\nPort=0\r\n"
                               "[Security]\r\nPasswordIterations=1000\r\n"
                               // The load's members and attackers are raw non-blocking sockets without TLS:
                               // they measure the services' own work, as old clients in clear would.
                               "[TLS]\r\nAllowPlain=1\r\n")
                    .arg(qMax(256, attackers * 4))
                    .arg(clients + attackers * 4 + 256)
                    .arg(clients + 10)
                    .toLatin1());
    }

    QProcess service;
    const QString outFile = dir.filePath(QStringLiteral("platform.out"));
    const QString errFile = dir.filePath(QStringLiteral("platform.err"));
    service.setStandardOutputFile(outFile);
    service.setStandardErrorFile(errFile);
    // The platform binary is looked for in the directory the build gives as QV_PROGRAM_DIR.
    service.setProgram(QStringLiteral(QV_PROGRAM_DIR "/quilvane-platform"));
    service.setArguments({QStringLiteral("--config"), ini, QStringLiteral("--data-dir"), data});
    service.start();
    Ports ports;
    // If the platform fails to start or never reports all three ports, its standard error file is
    // printed to explain why.
    if (!service.waitForStarted(10000) || !readPorts(outFile, service, ports)) {
        QFile e(errFile);
        e.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "chat_load: the platform did not start\n%s", e.readAll().constData());
        return 1;
    }
    // The pid is used for the CPU and peak-memory readings from /proc.
    const qint64 pid = service.processId();

    loadnet::Loop loop;
    Run run(clients, seed);
    // The gaps are turned into nanoseconds, the unit of nowNs and of every scheduled time.
    run.minGapNs = int64_t(minGap * 1e9);
    run.maxGapNs = int64_t(maxGap * 1e9);
    const QString digest = loginpkt::PasswordDigest(LoadPassword);
    std::vector<std::unique_ptr<ChatClient>> members;
    for (int i = 0; i < clients; ++i) {
        members.push_back(std::make_unique<ChatClient>(loop, run, i, Room, accounts[size_t(i)], digest,
                                                       loopbackHost(2 + i / MembersPerAddress)));
        // The port is set here, before start() is called in the entry loop below.
        members.back()->setPort(ports.room);
    }

    // The attackers, by kind in turn, each from an address of its own.
    AttackTally loginTally{QStringLiteral("login frames")}, roomTally{QStringLiteral("room frames")},
        slowTally{QStringLiteral("slow web requests")}, guessTally{QStringLiteral("wrong passwords")};
    std::vector<std::unique_ptr<FrameAttacker>> frameAttackers;
    std::vector<std::unique_ptr<SlowWebClient>> slowClients;
    std::vector<std::unique_ptr<PasswordGuesser>> guessers;
    // Each hostile party starts at a random moment in the first second after this, and the probe
    // one second after it, so the disturbance covers entry as well as chat.
    const int64_t attackStart = nowNs();
    for (int i = 0; i < attackers; ++i) {
        const uint32_t source = loopbackHost(FirstAttackerAddress + i % 100);
        const int64_t at = attackStart + run.randomBetween(0, Sec);
        // Kinds are dealt round-robin: with the four default kinds and 50 parties, login and room
        // frames get 13 each, and slow web and passwords 12 each.
        switch (kinds.at(i % kinds.size())) {
        case LoginFrames:
            frameAttackers.push_back(std::make_unique<FrameAttacker>(loop, run, loginTally, loginAttacks(run), source, ports.login));
            frameAttackers.back()->startAt(at);
            break;
        case RoomFrames:
            frameAttackers.push_back(std::make_unique<FrameAttacker>(loop, run, roomTally, roomAttacks(run), source, ports.room));
            frameAttackers.back()->startAt(at);
            break;
        case SlowWeb:
            // All eight slow connections of this party share its source address and its start
            // time.
            for (int k = 0; k < SlowConnectionsPerAttacker; ++k) {
                slowClients.push_back(std::make_unique<SlowWebClient>(loop, run, slowTally, source, ports.web));
                slowClients.back()->startAt(at);
            }
            break;
        case Passwords:
            guessers.push_back(std::make_unique<PasswordGuesser>(loop, run, guessTally, accounts, source, ports.login));
            guessers.back()->startAt(at);
            break;
        }
    }
    WebProbe probe(loop, ports.web);
    probe.startAt(attackStart + Sec);

    // The highest member address is 2 + (clients - 1) / 20, so 500 members end at 127.0.0.26.
    std::printf("chat_load: %d members in room %d from 127.0.0.2-127.0.0.%d, %d attackers (%s) from 127.0.0.%d up, "
                "%d s of chat, a line every %.0f-%.0f s per member, seed %llu\n",
                clients, Room, 2 + (clients - 1) / MembersPerAddress, attackers, qPrintable(parser.value(attacksOpt)),
                FirstAttackerAddress, seconds, minGap, maxGap, static_cast<unsigned long long>(seed));
    std::fflush(stdout);

    // Entering, a few at a time, until every member knows every other.
    const double cpuAtStart = procstat::cpuSecondsOf(pid);
    const int64_t entryStart = nowNs();
    size_t started = 0;
    const bool allIn = loop.run(
        [&] {
            while (started < members.size() && run.entering < EnteringAtOnce)
                members[started++]->start();
            if (run.failed > 0)
                return true;
            if (run.entered < clients)
                return false;
            return std::all_of(members.begin(), members.end(), [&](const auto &m) { return m->known() == clients; });
        },
        entryStart + 600 * Sec) && run.failed == 0;
    const double entrySeconds = double(nowNs() - entryStart) / 1e9;
    const double cpuAfterEntry = procstat::cpuSecondsOf(pid);
    if (!allIn) {
        std::printf("entry: FAILED after %.1f s: %d of %d in the room, %d failed\n", entrySeconds, run.entered, clients,
                    run.failed);
        for (const QString &f : run.failures)
            std::printf("  %s\n", qPrintable(f));
        service.terminate();
        service.waitForFinished(5000);
        return 1;
    }
    std::printf("entry: %d members in %.2f s, each knows all %d\n", clients, entrySeconds, clients);
    std::fflush(stdout);

    // Chat.
    run.chatting = true;
    const int64_t chatStart = nowNs();
    // Each member's first line falls at random within the first max-gap of the chat, so that
    // members do not all start together.
    for (auto &m : members)
        m->startChatting(chatStart + run.randomBetween(0, run.maxGapNs));
    // A check that never holds keeps the loop running for the whole chat time.
    loop.run([] { return false; }, chatStart + int64_t(seconds) * Sec);
    // Clearing the flag stops new lines at once, even where one is due; stopChatting then drops
    // each member's next-line time.
    run.chatting = false;
    for (auto &m : members)
        m->stopChatting();
    const int64_t chatEnd = nowNs();
    // The lines on their way still arrive.
    loop.run([&] { return run.deliveries + run.duplicates >= run.expectedDeliveries(); }, chatEnd + 15 * Sec);
    const int64_t drainEnd = nowNs();
    const double cpuAfterChat = procstat::cpuSecondsOf(pid);
    // Peak memory is read while the platform is still running and the hostile parties are still
    // connected.
    const long serviceKiB = peakKiB(pid);

    // A party whose connection is still open at stop counts it as held to our limit.
    for (auto &a : frameAttackers)
        a->stop();
    for (auto &s : slowClients)
        s->stop();
    for (auto &g : guessers)
        g->stop();
    probe.stop();
    // For the slow connections, the longest time any stayed open and the total of reply arrivals
    // over all of them.
    int64_t longestSlow = 0;
    qint64 slowResponses = 0;
    for (auto &s : slowClients) {
        longestSlow = std::max(longestSlow, s->longestNs());
        slowResponses += s->responses();
    }
    qint64 refusals = 0, accepted = 0;
    for (auto &g : guessers) {
        refusals += g->refusals();
        accepted += g->accepted();
    }

    // Every line a member should have had: those of every other member, up to the last one sent.
    for (int r = 0; r < clients; ++r)
        for (int s = 0; s < clients; ++s) {
            if (r == s)
                continue;
            const int sent = int(run.sentAt[size_t(s)].size());
            for (int q = run.lastSeq[size_t(r) * size_t(clients) + size_t(s)] + 1; q <= sent; ++q)
                run.lost.push_back({r, s, q});
        }
    int stillIn = 0;
    // A member counts only if it never failed, is in the room and still knows every member.
    for (const auto &m : members)
        stillIn += m->inRoom() && m->known() == clients;

    const double chatSeconds = double(chatEnd - chatStart) / 1e9;
    // The rate window runs from the chat start to the last delivery, or to the end of chat if
    // deliveries stopped before it.
    const double window = double(std::max(run.lastDeliveryNs, chatEnd) - chatStart) / 1e9;
    // A copy, because quantileMs reorders what it is given.
    std::vector<uint32_t> latencies = run.latencyUs;
    const double p50 = quantileMs(latencies, 0.50);
    const double p99 = quantileMs(latencies, 0.99);
    const double maxMs = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end()) / 1000.0;
    const double cpuEntry = cpuAfterEntry - cpuAtStart;
    const double cpuChat = cpuAfterChat - cpuAfterEntry;
    // Chat CPU was read after the drain, so it is set against the chat time plus the drain.
    const double chatWall = double(drainEnd - chatStart) / 1e9;

    std::printf("chat: %lld lines sent in %.1f s (%.1f lines/s), %lld of %lld deliveries to receivers\n",
                static_cast<long long>(run.linesSent), chatSeconds, double(run.linesSent) / chatSeconds,
                static_cast<long long>(run.deliveries), static_cast<long long>(run.expectedDeliveries()));
    std::printf("delivered lines per second (to receivers): %.0f\n", double(run.deliveries) / window);
    std::printf("latency send to receipt: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", p50, p99, maxMs);
    std::printf("service CPU: entry %.2f s in %.1f s (%s%% of one core); chat %.2f s in %.1f s (%s%% of one core)\n",
                cpuEntry, entrySeconds, qPrintable(percent(cpuEntry, entrySeconds)), cpuChat, chatWall,
                qPrintable(percent(cpuChat, chatWall)));
    std::printf("service peak resident memory (VmHWM): %ld KiB\n", serviceKiB);
    rusage self{};
    // The tool's own CPU shows how much of the loopback load is spent generating it.
    getrusage(RUSAGE_SELF, &self);
    std::printf("this tool's CPU: %.2f s\n", double(self.ru_utime.tv_sec + self.ru_stime.tv_sec)
                                               + double(self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6);
    std::printf("attacks:\n");
    printTally(loginTally);
    printTally(roomTally);
    printTally(slowTally);
    std::printf("      %lld header bytes answered, longest slow connection %.1f s\n",
                static_cast<long long>(slowResponses), double(longestSlow) / 1e9);
    printTally(guessTally);
    std::printf("      %lld wrong passwords refused, %lld accepted\n", static_cast<long long>(refusals),
                static_cast<long long>(accepted));
    std::printf("web service during the attack: %lld requests, %lld answered 200, %lld failed, slowest %.1f ms\n",
                static_cast<long long>(probe.probes()), static_cast<long long>(probe.answered()),
                static_cast<long long>(probe.failed()), double(probe.slowestNs()) / 1e6);
    for (const auto &[text, n] : run.serviceTexts)
        std::printf("service text to members while chatting (%dx): %s\n", n, qPrintable(text));
    std::printf("members in the room at the end, knowing all: %d of %d\n", stillIn, clients);
    for (const QString &f : run.failures)
        std::printf("  dropped: %s\n", qPrintable(f));
    if (run.duplicates || run.unreadable)
        std::printf("duplicated lines %lld, lines without a readable stamp %lld\n",
                    static_cast<long long>(run.duplicates), static_cast<long long>(run.unreadable));
    std::printf("lost lines: %zu\n", run.lost.size());
    // Sorting by sender and line first lists together all the receivers that missed the same line;
    // only the first 50 losses are printed.
    std::sort(run.lost.begin(), run.lost.end(),
              [](const LostLine &a, const LostLine &b) { return std::tie(a.sender, a.seq, a.receiver) < std::tie(b.sender, b.seq, b.receiver); });
    for (size_t i = 0; i < run.lost.size() && i < 50; ++i) {
        const LostLine &l = run.lost[i];
        // sentAt is indexed from zero, while lines are numbered from one.
        std::printf("  lost: line %d of member %d (account %d, sent at +%.3f s) did not reach member %d (account %d)\n",
                    l.seq, l.sender, accounts[size_t(l.sender)],
                    double(run.sentAt[size_t(l.sender)][size_t(l.seq - 1)] - chatStart) / 1e9, l.receiver,
                    accounts[size_t(l.receiver)]);
    }
    if (run.lost.size() > 50)
        std::printf("  ... and %zu more\n", run.lost.size() - 50);

    // The members' sockets are closed before the platform is told to end.
    for (auto &m : members)
        m->closeFd();
    service.terminate();
    // The platform has 10 s to exit after the terminate request, and is then killed.
    if (!service.waitForFinished(10000))
        service.kill();
    // Success needs no lost, duplicated or unreadable line, no failed member, no accepted wrong
    // password, and every member still in the room knowing all the others.
    const bool good = run.lost.empty() && run.duplicates == 0 && run.unreadable == 0 && run.failed == 0 && accepted == 0
                      && stillIn == clients;
    std::printf("result: %s\n", good ? "every member received every line" : "FAILED");
    return good ? 0 : 1;
}
