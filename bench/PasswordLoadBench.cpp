// Room ping latency while password checks are in flight: a quilvane-platform process (real key stretching,
// 120000 iterations) has a member in a room who pings it; meanwhile waves of N requests with wrong
// passwords arrive at once, as hall pages with a wrong key or as sign-ins, from four loopback addresses.
//
//   password_load [--kind web|login] [--requests N] [--waves W] [--open] [--platform PATH]
//
// --open lifts the limits on guessing (free failures, checks per address), so that every request is
// checked: what the checking threads alone do for the service. Without it the platform's defaults apply.
// --platform runs another build of the platform (settings it does not know are ignored by it).
//
// Prints the ping round trips (median, 95th percentile, maximum) before and during the waves, how long a
// wave took to be answered and how its requests were answered.
#include "EventWait.h"
#include "LoginPackets.h"
#include "PlatformTls.h"
#include "RoomProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using benchwait::waitUntil;

// Collects samples in milliseconds; it serves both ping round trips and whole-wave times.
struct Stats
{
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    QString text()
    {
        if (ms.empty())
            return QStringLiteral("no pings");
        // The sort is done in place, so the samples stay sorted after the report.
        std::sort(ms.begin(), ms.end());
        // The index is floor(q × count), capped at the last sample: with 200 samples the median is
        // element 100 and p95 is element 190; with one sample every quantile is element 0. For an
        // even count the median is the upper of the two middle values.
        const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
        return QStringLiteral("%1 pings: median %2 ms, p95 %3 ms, max %4 ms")
            .arg(ms.size())
            .arg(at(0.5), 0, 'f', 2)
            .arg(at(0.95), 0, 'f', 2)
            .arg(ms.back(), 0, 'f', 2);
    }
};

// The member who pings: one ping at a time, the round trip measured.
struct Member
{
    QSslSocket socket;
    roomproto::FrameDecoder decoder;
    bool entered = false;
    int pongs = 0;

    // Takes every byte buffered so far and decodes all complete frames; frames other than Entered
    // and Pong are dropped, and a partial frame waits in the decoder for the next call.
    void poll()
    {
        decoder.feed(socket.readAll());
        roomproto::Frame f;
        while (decoder.next(f) == roomproto::FrameDecoder::Got) {
            if (f.command == roomproto::evt::Entered)
                entered = true;
            else if (f.command == roomproto::evt::Pong)
                ++pongs;
        }
    }
    // One round trip in milliseconds; negative when no answer comes.
    double ping()
    {
        // The pong count before sending; the wait ends on the first pong counted after the write.
        const int before = pongs;
        QElapsedTimer t;
        t.start();
        socket.write(roomproto::Encode(roomproto::req::Ping, roomproto::Empty{}));
        socket.flush();
        if (!waitUntil([&] {
                poll();
                return pongs > before;
            }, 30000))
            return -1;
        return double(t.nsecsElapsed()) / 1e6;
    }
};

// received keeps every byte read so far, because each check reads the socket again and a reply may
// arrive in pieces.
struct Request
{
    QSslSocket socket;
    QByteArray received;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Gives the argument that follows the flag, or the default when the flag is absent or is the
    // last argument.
    const auto option = [&](const QString &name, const QString &def) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : def;
    };
    const bool web = option(QStringLiteral("--kind"), QStringLiteral("web")) == QLatin1String("web");
    // toInt gives 0 for text that is not a number, so the clamp turns it into 1; values above 1000
    // become 1000.
    const int requests = qBound(1, option(QStringLiteral("--requests"), QStringLiteral("32")).toInt(), 1000);
    const int waves = qBound(1, option(QStringLiteral("--waves"), QStringLiteral("5")).toInt(), 100);
    const bool open = args.contains(QStringLiteral("--open"));
    const QString program = option(QStringLiteral("--platform"), QStringLiteral(QV_PROGRAM_DIR "/quilvane-platform"));

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("platform.ini"));
    QFile f(ini);
    f.open(QIODevice::WriteOnly);
    // Every port is 0 so that the service picks free ones and prints them. The per-address
    // connection limit is requests + 16, above the quarter of a wave each address opens, so no
    // connection is refused.
    QString settings = QStringLiteral("[Login]\r\nPort=0\r\nMaxConnectionsPerAddress=%1\r\n[Web]\r\nPort=0\r\nBuildUpdate=0\r\n"
                                      "[Room]\r\nPort=0\r\n[Media]\r\nPort=0\r\nEnabled=0\r\n[Security]\r\n")
                           .arg(requests + 16);
    if (open)
        settings += QStringLiteral("AddressFreeFailures=1000000\r\nAccountFreeFailures=1000000\r\nCheckBurst=1000000\r\nPasswordQueue=%1\r\n").arg(requests + 16);
    f.write(settings.toLatin1());
    f.close();

    QProcess service;
    service.setProgram(program);
    service.setArguments({QStringLiteral("--config"), ini, QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("data"))});
    // Stdout is kept apart from stderr, so that only stdout is searched for the listening lines.
    service.setProcessChannelMode(QProcess::SeparateChannels);
    service.start();
    QByteArray out;
    const QRegularExpression loginLine(QStringLiteral("login service listening on 127\\.0\\.0\\.1:(\\d+)"));
    const QRegularExpression webLine(QStringLiteral("web service listening on https://127\\.0\\.0\\.1:(\\d+)/"));
    const QRegularExpression roomLine(QStringLiteral("room service listening on 127\\.0\\.0\\.1:(\\d+)"));
    // Start-up is taken as done once the room line has appeared; the login and web ports are read
    // from the same collected text.
    if (!service.waitForStarted(5000) || !waitUntil([&] {
            out += service.readAllStandardOutput();
            return roomLine.match(QString::fromUtf8(out)).hasMatch();
        }, 30000)) {
        std::fprintf(stderr, "the platform did not start\n%s", out.constData());
        return 1;
    }
    const QString text = QString::fromUtf8(out);
    const quint16 loginPort = quint16(loginLine.match(text).captured(1).toUInt());
    const quint16 webPort = quint16(webLine.match(text).captured(1).toUInt());
    const quint16 roomPort = quint16(roomLine.match(text).captured(1).toUInt());

    // Every connection is TLS, trusting the platform's authority only.
    QSslConfiguration tls;
    QString tlsError;
    // The authority file is read from the data directory the platform was given, so every
    // connection trusts only this run's certificates.
    if (!platformtls::ClientConfiguration(platformtls::AuthorityFile(dir.filePath(QStringLiteral("data"))), &tls, &tlsError)) {
        std::fprintf(stderr, "%s\n", qPrintable(tlsError));
        return 1;
    }
    Member member;
    member.socket.setSslConfiguration(tls);
    member.socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), roomPort);
    roomproto::EnterRoom e;
    e.room = 1003;
    e.account = 10001;
    e.digest = loginpkt::PasswordDigest(QStringLiteral("demo10001"));
    // The Enter request is written only after the handshake has completed.
    if (!waitUntil([&] { return member.socket.isEncrypted(); }, 5000)) {
        std::fprintf(stderr, "no room connection\n");
        return 1;
    }
    member.socket.write(roomproto::Encode(roomproto::req::Enter, e));
    if (!waitUntil([&] {
            member.poll();
            return member.entered;
        }, 10000)) {
        std::fprintf(stderr, "the member did not enter\n");
        return 1;
    }

    // The baseline: 200 pings before any wave, with no password work running.
    Stats idle;
    for (int i = 0; i < 200; ++i)
        idle.add(member.ping());

    Stats loaded;
    Stats waveMs;
    QMap<QString, int> answers;
    int serial = 0;
    for (int w = 0; w < waves; ++w) {
        // The requests are held by pointer because a QSslSocket cannot be copied or moved.
        std::vector<std::unique_ptr<Request>> wave;
        for (int i = 0; i < requests; ++i) {
            auto r = std::make_unique<Request>();
            // Request i binds 127.0.0.(1 + i % 4): with 32 requests, .1 through .4 get 8
            // connections each. All of them connect to 127.0.0.1.
            r->socket.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(1 + i % 4)));
            r->socket.setSslConfiguration(tls);
            r->socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), web ? webPort : loginPort);
            wave.push_back(std::move(r));
        }
        // Every connection must be encrypted before any request is sent, so the wave time that
        // follows holds no TLS handshakes.
        if (!waitUntil([&] {
                for (const auto &r : wave)
                    if (!r->socket.isEncrypted())
                        return false;
                return true;
            }, 10000)) {
            std::fprintf(stderr, "wave %d: not connected\n", w);
            return 1;
        }
        // A web answer counts as complete once its header block has ended; a sign-in answer counts
        // once one whole frame decodes. A fresh decoder is used each time because received holds
        // all bytes from the start.
        const auto answered = [&](Request &r) {
            r.received += r.socket.readAll();
            if (web)
                return r.received.contains("\r\n\r\n");
            loginpkt::FrameDecoder d;
            QByteArray packet;
            d.feed(r.received);
            return d.next(packet) == loginpkt::FrameDecoder::Packet;
        };
        QElapsedTimer t;
        t.start();
        for (const auto &r : wave) {
            // serial keeps counting across waves, so every request carries a different wrong
            // password: guess1 … guess(waves × requests). The hall page sends its digest as the
            // key, while the sign-in passes the plain text with the same number.
            const QString wrong = loginpkt::PasswordDigest(QStringLiteral("guess%1").arg(++serial));
            if (web)
                r->socket.write(QStringLiteral("GET /mini/hall?uid=10002&key=%1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                                    .arg(wrong)
                                    .toLatin1());
            else
                r->socket.write(loginpkt::EncodeFrame(loginpkt::BuildLoginRequest(loginpkt::MakeLoginRequest(
                    QStringLiteral("10002"), QStringLiteral("guess%1").arg(serial), "00-11-22-33-44-55", 1))));
            r->socket.flush();
        }
        const auto allAnswered = [&] {
            for (const auto &r : wave)
                if (!answered(*r))
                    return false;
            return true;
        };
        // Answers are checked only between pings, so the time of a wave is rounded up to the end
        // of the ping in progress. The wait gives up after 60 s.
        while (!allAnswered() && t.elapsed() < 60000)
            loaded.add(member.ping());
        // Measured from the first write of the wave to the check that found every request
        // answered.
        waveMs.add(double(t.elapsed()));
        for (const auto &r : wave) {
            QString kind;
            if (web) {
                // The first 12 bytes are the status line up to the code, e.g. "HTTP/1.1 NNN".
                kind = QString::fromLatin1(r->received.left(12));
            } else {
                loginpkt::FrameDecoder d;
                QByteArray packet;
                d.feed(r->received);
                d.next(packet);
                const auto reply = loginpkt::ParseLoginReply(packet);
                kind = reply ? reply->error : QStringLiteral("<no reply>");
            }
            // QMap keeps the kinds sorted, so the answer lines are printed in key order.
            ++answers[kind.isEmpty() ? QStringLiteral("<none>") : kind];
        }
    }

    std::printf("platform %s\n", qPrintable(program));
    std::printf("%d waves of %d %s with wrong passwords from 4 addresses, limits %s\n", waves, requests,
                web ? "hall pages" : "sign-ins", open ? "lifted" : "as configured by default");
    std::printf("room ping, idle:        %s\n", qPrintable(idle.text()));
    std::printf("room ping, under waves: %s\n", qPrintable(loaded.text()));
    // The ping report is reused for wave times by renaming its count.
    std::printf("time to answer a wave:  %s\n", qPrintable(waveMs.text().replace(QStringLiteral("pings"), QStringLiteral("waves"))));
    for (auto it = answers.cbegin(); it != answers.cend(); ++it)
        std::printf("  answered %4d x  %s\n", it.value(), qPrintable(it.key()));
    // The service is asked to end and given up to 5 s. The temporary directory is removed
    // afterwards, when dir goes out of scope.
    service.terminate();
    service.waitForFinished(5000);
    return 0;
}
