/*
 * Members enter one room, send lines stamped with their index, line number and send time, and
 * check every line they receive against the shared Run, which collects lost, duplicated and
 * unreadable lines, latencies and failures. The hostile parties and the web probe each hold one
 * connection at a time and drive it from their timer: open, send, wait for the service to answer
 * or close, pause, then repeat, counting outcomes in an AttackTally or in counters of their own.
 * Every party reschedules itself through loop().at, and stop() sets a flag that keeps later timer
 * and close callbacks from opening again. The driver builds all parties, runs the loop in phases
 * and reads the counts afterwards.
 */
#pragma once
// The parties of chat_load: chatting members of a room, the attackers of the login, room and web services,
// and a probe of the web service. All of them run on one loadnet::Loop in one thread.
#include "LoadNet.h"

#include "LoginPackets.h"
#include "RoomProtocol.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace chatload {

using loadnet::Ms;
using loadnet::nowNs;
using loadnet::Sec;

// One line that did not reach a member.
struct LostLine
{
    // Member indices, not account numbers; seq counts the sender's lines from 1.
    int receiver;
    int sender;
    int seq;
};

// What every party reports to, and the expectations the report is checked against.
struct Run
{
    // lastSeq has one entry per receiver and sender pair, so 500 members make 250,000 entries;
    // sentAt has one list per sender.
    explicit Run(int clients, uint64_t seed)
        : clients(clients), rng(seed), lastSeq(size_t(clients) * size_t(clients), 0), sentAt(size_t(clients))
    {
    }

    const int clients;
    // One generator serves every party, so each draw depends on the order in which events happen,
    // not on the seed alone.
    std::mt19937_64 rng;
    int64_t start = nowNs();

    // Entering.
    int entering = 0; // connected or connecting, not yet in the room
    // Members that got their first Entered event; this count never goes down.
    int entered = 0;
    // Counts each member that failed once, however many times it failed; failures keeps the texts
    // of only the first 20.
    int failed = 0;
    QStringList failures;

    // Chat. lastSeq[receiver * clients + sender]: the last line of that sender the receiver got (lines of a
    // sender are numbered from 1 and arrive in order).
    bool chatting = false;
    int64_t minGapNs = 10 * Sec;
    int64_t maxGapNs = 30 * Sec;
    std::vector<uint16_t> lastSeq;
    std::vector<std::vector<int64_t>> sentAt; // per sender, the send time of each line
    qint64 linesSent = 0;
    qint64 deliveries = 0;
    qint64 duplicates = 0;
    qint64 unreadable = 0; // chat lines without our stamp
    int64_t lastDeliveryNs = 0;
    // One entry per delivery, in microseconds.
    std::vector<uint32_t> latencyUs;
    std::vector<LostLine> lost;
    std::map<QString, int> serviceTexts; // system texts the members were sent while chatting

    // Uniform over lo to hi, both ends included; when hi is not above lo it returns lo without
    // drawing.
    int64_t randomBetween(int64_t lo, int64_t hi)
    {
        return hi <= lo ? lo : std::uniform_int_distribution<int64_t>(lo, hi)(rng);
    }

    // Each line should reach every member but its sender: 100 lines among 500 members make 49,900
    // deliveries.
    qint64 expectedDeliveries() const { return linesSent * (clients - 1); }
};

// ---- A member of the room ------------------------------------------------------------------------------------

class ChatClient final : public loadnet::Conn
{
public:
    // The member only stores its settings; nothing connects until start().
    ChatClient(loadnet::Loop &loop, Run &run, int index, int room, int32_t account, const QString &digest,
               uint32_t source)
        : Conn(loop), m_run(run), m_index(index), m_room(room), m_account(account), m_digest(digest), m_source(source)
    {
    }

    int index() const { return m_index; }
    int32_t account() const { return m_account; }
    // False after any failure, even if the room had let the member in.
    bool inRoom() const { return m_inRoom && !m_failed; }
    bool failedOnce() const { return m_failed; }
    const QString &failure() const { return m_failure; }
    int known() const { return m_known; }

    // entering is raised before connecting, so that fail(), which lowers it for a member not yet
    // in the room, keeps the count balanced on an immediate connect error.
    void start()
    {
        ++m_run.entering;
        if (!open(m_source, m_port))
            fail(QStringLiteral("cannot connect: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    }
    void setPort(uint16_t port) { m_port = port; }

    // The first line goes at `firstAt`; then one every minGap to maxGap of the run.
    void startChatting(int64_t firstAt)
    {
        m_nextLine = firstAt;
        schedule();
    }
    void stopChatting() { m_nextLine = -1; }

    // A failed or disconnected member does not reschedule, so its timer chain ends here. A due
    // line is sent only while the run is chatting, and the gap to the next one is drawn anew each
    // time.
    void onTimer() override
    {
        if (m_failed || !isConnected())
            return;
        const int64_t now = nowNs();
        if (m_nextLine >= 0 && now >= m_nextLine && m_run.chatting) {
            sendLine(now);
            m_nextLine = now + m_run.randomBetween(m_run.minGapNs, m_run.maxGapNs);
        }
        // A ping goes every 30 s, counted from entry.
        if (now >= m_nextPing) {
            send(roomproto::Encode(roomproto::req::Ping, roomproto::Empty{}));
            m_nextPing = now + 30 * Sec;
        }
        schedule();
    }

protected:
    // The entry request is the first thing sent on each connection.
    void onConnected() override
    {
        roomproto::EnterRoom e;
        e.room = m_room;
        e.account = m_account;
        e.digest = m_digest;
        send(roomproto::Encode(roomproto::req::Enter, e));
    }

    // Incoming bytes may hold part of a frame or several frames; each whole frame is handled in
    // turn, and a malformed one fails the member.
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
            // frame() closes the connection on refusal or end, after which any remaining bytes are
            // left unread.
            if (!isOpen())
                return;
        }
    }

    // A close not made by the peer is reported as a failed connect.
    void onClosed(bool byPeer, int err) override
    {
        fail(byPeer ? QStringLiteral("the service closed the connection%1")
                          .arg(err ? QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(strerror(err))) : QString())
                    : QStringLiteral("cannot connect: %1").arg(QString::fromLocal8Bit(strerror(err))));
    }

private:
    void frame(const roomproto::Frame &f)
    {
        using namespace roomproto;
        switch (f.command) {
        case evt::Entered:
            // The guard keeps a repeated Entered from counting the member twice.
            if (!m_inRoom) {
                m_inRoom = true;
                --m_run.entering;
                ++m_run.entered;
                // Pings begin only once the member is in the room; until then m_nextPing stays at
                // INT64_MAX.
                m_nextPing = nowNs() + 30 * Sec;
                schedule();
            }
            break;
        case evt::EnterRefused:
            closeFd();
            fail(QStringLiteral("entry refused: %1").arg(Decode<Text>(f.payload).value_or(Text{}).text));
            break;
        case evt::Ended:
            closeFd();
            fail(QStringLiteral("ended by the service: %1").arg(Decode<Ended>(f.payload).value_or(Ended{}).text));
            break;
        // main treats known() equal to the member count as knowing everyone; each announced
        // arrival counts up here and each departure counts down.
        case evt::UserEnter:
            ++m_known;
            break;
        case evt::UserLeave:
            --m_known;
            break;
        case evt::Chat:
            chat(f.payload);
            break;
        // System texts are tallied by text only while chatting, so those sent during entry are not
        // reported.
        case evt::SystemText:
            if (m_run.chatting)
                ++m_run.serviceTexts[Decode<SystemText>(f.payload).value_or(SystemText{}).text];
            break;
        default:
            break;
        }
    }

    // A line as a client's editor makes it, with the sender, its number and the send time in its text.
    void sendLine(int64_t now)
    {
        static const char *const phrases[] = {"大家好", "欢迎新朋友", "今天天气不错", "这首歌真好听", "哈哈",
                                              "晚上好，各位", "有人在吗", "支持主播"};
        const int seq = int(m_run.sentAt[size_t(m_index)].size()) + 1;
        if (seq > 0xFFFF)
            return; // the receivers count lines of a sender in 16 bits
        roomproto::SendChat m;
        m.html = QStringLiteral("<FONT STYLE=\"font-size:9pt;color:#000080\">%1 ld %2 %3 %4</FONT>")
                     .arg(QString::fromUtf8(phrases[m_run.rng() % (sizeof phrases / sizeof *phrases)]),
                          QString::number(m_index), QString::number(seq), QString::number(now));
        // The send time and the count are recorded before sending, so a receiver's range check
        // finds the line among those sent.
        m_run.sentAt[size_t(m_index)].push_back(now);
        ++m_run.linesSent;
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
        // The text after " ld ", up to the next '<', splits on spaces into sender, line number and
        // send time.
        const QStringList parts = m->html.mid(at + 4).section(QLatin1Char('<'), 0, 0).split(QLatin1Char(' '));
        bool ok1 = false, ok2 = false, ok3 = false;
        const int sender = parts.value(0).toInt(&ok1);
        const int seq = parts.value(1).toInt(&ok2);
        const qint64 sentNs = parts.value(2).toLongLong(&ok3);
        if (!ok1 || !ok2 || !ok3 || sender < 0 || sender >= m_run.clients || seq < 1
            || seq > int(m_run.sentAt[size_t(sender)].size())) {
            ++m_run.unreadable;
            return;
        }
        uint16_t &last = m_run.lastSeq[size_t(m_index) * size_t(m_run.clients) + size_t(sender)];
        if (seq <= last) {
            ++m_run.duplicates;
            return;
        }
        for (int missing = last + 1; missing < seq; ++missing)
            m_run.lost.push_back({m_index, sender, missing});
        last = uint16_t(seq);
        ++m_run.deliveries;
        m_run.lastDeliveryNs = now;
        // Latency from the sender's stamp to now, in microseconds, clamped to 32 bits.
        m_run.latencyUs.push_back(uint32_t(std::min<int64_t>((now - sentNs) / 1000, UINT32_MAX)));
    }

    // Only the first failure of a member counts; later calls return at once.
    void fail(const QString &why)
    {
        if (m_failed)
            return;
        m_failed = true;
        m_failure = why;
        if (!m_inRoom)
            --m_run.entering;
        ++m_run.failed;
        if (m_run.failures.size() < 20)
            m_run.failures << QStringLiteral("client %1 (account %2): %3").arg(m_index).arg(m_account).arg(why);
    }

    // Wakes at the earlier of the next ping and the next line; once chatting has stopped, only the
    // ping is left.
    void schedule()
    {
        int64_t next = m_nextPing;
        if (m_nextLine >= 0)
            next = std::min(next, m_nextLine);
        loop().at(this, next);
    }

    Run &m_run;
    const int m_index;
    const int m_room;
    const int32_t m_account;
    const QString m_digest;
    const uint32_t m_source;
    uint16_t m_port = 0;
    roomproto::FrameDecoder m_decoder;
    bool m_inRoom = false;
    bool m_failed = false;
    QString m_failure;
    int m_known = 0;
    // -1 means no line is due.
    int64_t m_nextLine = -1;
    int64_t m_nextPing = INT64_MAX;
};

// ---- Attackers --------------------------------------------------------------------------------------------

// What one kind of attack met: counted per variant.
struct AttackTally
{
    QString name;
    // Counts attempts, including those that could not connect.
    qint64 connections = 0;
    qint64 closedByService = 0; // the service closed (or reset) the connection
    qint64 heldToOurLimit = 0;  // still open when we let go
    qint64 refused = 0;         // connecting failed
    std::map<QString, std::pair<qint64, qint64>> variants; // name -> (sent, closed by the service)
};

// One bad thing sent on a connection of its own.
struct BadFrame
{
    // The name keys the variants map of the tally.
    QString name;
    QByteArray bytes;
};

// Opens a connection, sends one bad frame, waits up to a hold time for the service to close it, lets go,
// pauses and does it again with the next variant.
class FrameAttacker final : public loadnet::Conn
{
public:
    FrameAttacker(loadnet::Loop &loop, Run &run, AttackTally &tally, QList<BadFrame> variants, uint32_t source,
                  uint16_t port)
        : Conn(loop), m_run(run), m_tally(tally), m_variants(std::move(variants)), m_source(source), m_port(port)
    {
    }
    // Only arms the timer; the first connection opens when it fires.
    void startAt(int64_t when) { loop().at(this, when); }
    void stop()
    {
        m_stopped = true;
        if (isOpen()) {
            ++m_tally.heldToOurLimit;
            closeFd();
        }
        loop().at(this, -1);
    }

    void onTimer() override
    {
        if (m_stopped)
            return;
        if (isOpen()) { // the hold is over and the service kept the connection
            ++m_tally.heldToOurLimit;
            closeFd();
            pause();
            return;
        }
        // Variants are taken round-robin, each on a fresh connection.
        m_current = m_variants.at(m_next++ % m_variants.size());
        ++m_tally.connections;
        if (!open(m_source, m_port)) {
            ++m_tally.refused;
            pause();
            return;
        }
        // The service has two seconds from the attempt to close the connection; if it is still
        // open when this timer fires, it counts as held.
        loop().at(this, nowNs() + 2 * Sec);
    }

protected:
    // A variant counts as sent only once connected; a failed connect is counted under refused
    // instead.
    void onConnected() override
    {
        ++m_tally.variants[m_current.name].first;
        send(m_current.bytes);
    }
    // Replies are ignored; only whether the service ends the connection is counted.
    void onData(const char *, size_t) override {}
    void onClosed(bool byPeer, int) override
    {
        if (byPeer) {
            ++m_tally.closedByService;
            ++m_tally.variants[m_current.name].second;
        } else {
            ++m_tally.refused;
        }
        // After any close the next attempt follows a pause of 100 to 300 ms.
        if (!m_stopped)
            pause();
    }

private:
    void pause() { loop().at(this, nowNs() + m_run.randomBetween(100 * Ms, 300 * Ms)); }

    Run &m_run;
    AttackTally &m_tally;
    const QList<BadFrame> m_variants;
    const uint32_t m_source;
    const uint16_t m_port;
    BadFrame m_current;
    int m_next = 0;
    bool m_stopped = false;
};

// A slow HTTP client: the request line and then header lines one byte at a time, about one a second,
// never ending the headers.
class SlowWebClient final : public loadnet::Conn
{
public:
    SlowWebClient(loadnet::Loop &loop, Run &run, AttackTally &tally, uint32_t source, uint16_t port)
        : Conn(loop), m_run(run), m_tally(tally), m_source(source), m_port(port)
    {
    }
    void startAt(int64_t when) { loop().at(this, when); }
    void stop()
    {
        m_stopped = true;
        if (isOpen()) {
            ++m_tally.heldToOurLimit;
            m_longestNs = std::max(m_longestNs, nowNs() - m_openedAt);
            closeFd();
        }
        loop().at(this, -1);
    }
    int64_t longestNs() const { return m_longestNs; }
    qint64 responses() const { return m_responses; }

    // Each tick, roughly one a second, either opens a connection or sends one more byte. m_sent
    // goes back to 0 on each new connection, so every connection replays the stream from its first
    // byte.
    void onTimer() override
    {
        if (m_stopped)
            return;
        if (!isOpen()) {
            ++m_tally.connections;
            m_sent = 0;
            m_openedAt = nowNs();
            if (!open(m_source, m_port)) {
                ++m_tally.refused;
                loop().at(this, nowNs() + Sec);
                return;
            }
        } else if (isConnected()) {
            // When every byte so far has gone out, another header line named by the byte count is
            // appended, so the blank line that ends the headers never comes. m_stream keeps
            // growing and is kept across connections.
            if (m_sent >= m_stream.size())
                m_stream += QByteArrayLiteral("X-Slow-") + QByteArray::number(m_sent) + QByteArrayLiteral(": a\r\n");
            send(m_stream.mid(m_sent, 1));
            ++m_sent;
        }
        loop().at(this, nowNs() + m_run.randomBetween(800 * Ms, 1200 * Ms));
    }

protected:
    // Counts arrivals of data, not their size.
    void onData(const char *, size_t) override { ++m_responses; }
    void onClosed(bool byPeer, int) override
    {
        if (byPeer) {
            ++m_tally.closedByService;
            // The time open is measured from the connect attempt until the service closes.
            m_longestNs = std::max(m_longestNs, nowNs() - m_openedAt);
        } else {
            ++m_tally.refused;
        }
        if (!m_stopped)
            loop().at(this, nowNs() + m_run.randomBetween(100 * Ms, 300 * Ms));
    }

private:
    Run &m_run;
    AttackTally &m_tally;
    const uint32_t m_source;
    const uint16_t m_port;
    // The request line and Host header, with no blank line after them.
    QByteArray m_stream = QByteArrayLiteral("GET /mini/rooms HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    qsizetype m_sent = 0;
    int64_t m_openedAt = 0;
    int64_t m_longestNs = 0;
    qint64 m_responses = 0;
    bool m_stopped = false;
};

// Sign-ins with wrong passwords for the members' accounts, a few a second, on one connection until the
// service ends it.
class PasswordGuesser final : public loadnet::Conn
{
public:
    PasswordGuesser(loadnet::Loop &loop, Run &run, AttackTally &tally, const std::vector<int32_t> &accounts,
                    uint32_t source, uint16_t port)
        : Conn(loop), m_run(run), m_tally(tally), m_accounts(accounts), m_source(source), m_port(port)
    {
    }
    void startAt(int64_t when) { loop().at(this, when); }
    void stop()
    {
        m_stopped = true;
        if (isOpen()) {
            ++m_tally.heldToOurLimit;
            closeFd();
        }
        loop().at(this, -1);
    }
    qint64 refusals() const { return m_refusals; }
    qint64 accepted() const { return m_accepted; }

    // Without a connection it opens one and leaves the first guess to onConnected, retrying a
    // second later if opening fails. With a connection, each timer that fires sends the next
    // guess.
    void onTimer() override
    {
        if (m_stopped)
            return;
        if (!isOpen()) {
            ++m_tally.connections;
            // The decoder is cleared so that bytes left from an earlier connection do not mix with
            // the new one.
            m_decoder.reset();
            if (!open(m_source, m_port)) {
                ++m_tally.refused;
                loop().at(this, nowNs() + Sec);
            }
            return; // the first guess goes when connected
        }
        if (isConnected())
            guess();
    }

protected:
    void onConnected() override { guess(); }
    void onData(const char *data, size_t len) override
    {
        m_decoder.feed(data, qsizetype(len));
        QByteArray packet;
        // For each whole reply, an empty error text counts as accepted, and anything else,
        // including a reply that does not parse, as a refusal. Each reply also schedules the next
        // guess 100 to 300 ms later.
        while (m_decoder.next(packet) == loginpkt::FrameDecoder::Packet) {
            const auto reply = loginpkt::ParseLoginReply(packet);
            if (reply && reply->error.isEmpty())
                ++m_accepted;
            else
                ++m_refusals;
            loop().at(this, nowNs() + m_run.randomBetween(100 * Ms, 300 * Ms));
        }
    }
    void onClosed(bool byPeer, int) override
    {
        if (byPeer)
            ++m_tally.closedByService;
        else
            ++m_tally.refused;
        if (!m_stopped)
            loop().at(this, nowNs() + m_run.randomBetween(100 * Ms, 300 * Ms));
    }

private:
    void guess()
    {
        // A random member account and a password of "guess" followed by a number below 1,000,000.
        const int32_t account = m_accounts.at(size_t(m_run.rng() % m_accounts.size()));
        const QString password = QStringLiteral("guess%1").arg(m_run.rng() % 1000000);
        send(loginpkt::EncodeFrame(loginpkt::BuildLoginRequest(
            loginpkt::MakeLoginRequest(QString::number(account), password, QStringLiteral("00-11-22-33-44-55"), 1))));
    }

    Run &m_run;
    AttackTally &m_tally;
    // A reference to the caller's list, which must outlive the guesser; main's accounts vector
    // does.
    const std::vector<int32_t> &m_accounts;
    const uint32_t m_source;
    const uint16_t m_port;
    loginpkt::FrameDecoder m_decoder;
    qint64 m_refusals = 0;
    qint64 m_accepted = 0;
    bool m_stopped = false;
};

// ---- A well-behaved visitor of the web service ---------------------------------------------------------------

// Every five seconds one GET of the room directory; how long the whole answer took and whether it was a 200.
class WebProbe final : public loadnet::Conn
{
public:
    WebProbe(loadnet::Loop &loop, uint16_t port) : Conn(loop), m_port(port) {}
    void startAt(int64_t when) { loop().at(this, when); }
    void stop()
    {
        m_stopped = true;
        if (isOpen()) {
            ++m_failed;
            closeFd();
        }
        loop().at(this, -1);
    }
    qint64 probes() const { return m_probes; }
    qint64 answered() const { return m_answered; }
    qint64 failed() const { return m_failed; }
    int64_t slowestNs() const { return m_slowestNs; }

    void onTimer() override
    {
        if (m_stopped)
            return;
        if (isOpen()) { // no whole answer within the time allowed
            ++m_failed;
            closeFd();
            loop().at(this, nowNs() + 5 * Sec);
            return;
        }
        ++m_probes;
        m_reply.clear();
        m_startedAt = nowNs();
        if (!open(loadnet::loopbackHost(1), m_port)) {
            ++m_failed;
            loop().at(this, nowNs() + 5 * Sec);
            return;
        }
        loop().at(this, nowNs() + 10 * Sec);
    }

protected:
    void onConnected() override
    {
        send(QByteArrayLiteral("GET /mini/rooms HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    }
    void onData(const char *data, size_t len) override
    {
        m_reply.append(data, qsizetype(len));
        // A whole answer: its headers and as many body bytes as they announce.
        const qsizetype end = m_reply.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = -1;
        for (const QByteArray &line : m_reply.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // With the headers ending at offset 120 and announcing 300 bytes, the answer is whole once
        // 424 bytes are in. Without a Content-Length, the answer ends only when the connection
        // closes.
        if (length >= 0 && m_reply.size() - end - 4 >= length)
            finish(m_reply.startsWith("HTTP/1.1 200"));
    }
    // On a close, the probe counts as answered only if the service closed and the status line was
    // 200.
    void onClosed(bool byPeer, int) override { finish(byPeer && m_reply.startsWith("HTTP/1.1 200")); }

private:
    // Only answered probes count toward the slowest time. The next probe is due five seconds after
    // this one started, not after it ended, so probes keep a five-second rhythm.
    void finish(bool ok)
    {
        closeFd();
        if (ok) {
            ++m_answered;
            m_slowestNs = std::max(m_slowestNs, nowNs() - m_startedAt);
        } else {
            ++m_failed;
        }
        if (!m_stopped)
            loop().at(this, m_startedAt + 5 * Sec);
    }

    const uint16_t m_port;
    QByteArray m_reply;
    int64_t m_startedAt = 0;
    int64_t m_slowestNs = 0;
    qint64 m_probes = 0;
    qint64 m_answered = 0;
    qint64 m_failed = 0;
    bool m_stopped = false;
};

} // namespace chatload
