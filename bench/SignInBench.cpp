// Sign-in on loopback: from the start of a sign-in (what the Login button does) to the accepted login reply
// that makes the hall call FinishLogin, through the real hall socket component and the platform's login
// service; against a bare TCP connect plus one request/reply round trip to the same service, in one run.
// The sign-in speaks TLS, a full handshake each time (the services grant no resumption: each of their
// connections has a TLS context of its own); the service also allows plain connections here, so that
// connect and round trip can be timed in clear, with a full TLS handshake and offering the session of an
// earlier connection against the same service, and one round trip on an open TLS connection.
#include "ClientSocketInf.h"
#include "CommonServices.h"
#include "EventWait.h"
#include "IniFile.h"
#include "LoginPackets.h"
#include "Platform.h"
#include "PlatformTls.h"
#include "SignInExchange.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Fixture
{
    QTemporaryDir data;
    QTemporaryDir program;
    std::unique_ptr<Platform> platform;
    TClientSocketHelper sockets{QStringLiteral(QV_PROGRAM_DIR)};
    TSignInExchange exchange;
    quint16 port = 0;
    QSslConfiguration tls;
    QByteArray ticket; // the session the service gave the last full handshake

    Fixture()
    {
        PlatformConfig c;
        QString error;
        PlatformConfig::load(QString(), data.path(), c, &error);
        c.loginPort = 0;
        c.webPort = 0;
        c.roomPort = 0;
        c.passwordIterations = 1000;
        c.allowPlain = true; // for the plain baseline only; the hall socket speaks TLS
        // No media server, and nothing on the machine's own network.
        c.mediaEnabled = false;
        c.mediaAddress = QHostAddress(QHostAddress::LocalHost);
        c.mediaPort = 0;
        platform = std::make_unique<Platform>(c);
        if (!platform->start(&error))
            qFatal("platform: %s", qPrintable(error));
        qputenv("QV_PLATFORM_CA", platform->authorityFile().toLocal8Bit());
        platformtls::ClientConfiguration(platform->authorityFile(), &tls, &error);
        port = platform->loginService()->port();
        IniFile ini(program.filePath("loginsl.dat"));
        ini.writeInteger("server", "ServerCount", 1);
        ini.writeInteger("server", "ServerPort", port);
        ini.writeString("server", "Server1", "127.0.0.1");
        if (!sockets.CreateInstance())
            qFatal("hall socket: %s", qPrintable(sockets.ErrorString()));
        exchange.SetSocket(sockets.Socket());
        exchange.SetLoginServersFile(program.filePath("loginsl.dat"));
        exchange.SetClientVersion(c.requiredVersion);
        exchange.AccountText = [] { return QStringLiteral("10001"); };
        exchange.PasswordText = [] { return QStringLiteral("demo10001"); };
        exchange.MacAddress = [] { return QStringLiteral("00-11-22-33-44-55"); };
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

template <typename Done>
void spin(Done done)
{
    if (!benchwait::waitUntil(done, 10000))
        qFatal("timed out");
}

void BM_SignIn(benchmark::State &state)
{
    Fixture &f = fixture();
    bool accepted = false;
    QString failure;
    f.exchange.OnAccepted = [&](const loginpkt::LoginReply &, const QList<loginpkt::RoomServer> &) { accepted = true; };
    f.exchange.OnLoginFailed = [&](const QString &m) { failure = m; };
    for (auto _ : state) {
        accepted = false;
        f.exchange.StartLogin(1);
        spin([&] { return accepted || !failure.isEmpty(); });
        if (!failure.isEmpty())
            qFatal("sign-in failed: %s", qPrintable(failure));
        state.PauseTiming();
        f.sockets.Socket()->Close(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SignIn)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Baseline: connect and one version request/reply round trip with a plain socket.
void BM_ConnectAndRoundTrip(benchmark::State &state)
{
    Fixture &f = fixture();
    const QByteArray frame = loginpkt::EncodeFrame(loginpkt::BuildVersionRequest({0x0100007F, f.port, 10001}));
    // The service runs in this thread, so the socket is driven by the event loop, not by blocking waits.
    for (auto _ : state) {
        QTcpSocket s;
        loginpkt::FrameDecoder d;
        QByteArray packet;
        bool replied = false;
        QObject::connect(&s, &QTcpSocket::connected, [&] { s.write(frame); });
        QObject::connect(&s, &QTcpSocket::readyRead, [&] {
            d.feed(s.readAll());
            replied = d.next(packet) == loginpkt::FrameDecoder::Packet;
        });
        s.connectToHost(QHostAddress::LocalHost, f.port);
        spin([&] { return replied; });
        benchmark::DoNotOptimize(packet);
        s.abort();
    }
}
BENCHMARK(BM_ConnectAndRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The same over TLS: a full handshake (state.range(0) == 0) or a resumed session (1).
void BM_TlsConnectAndRoundTrip(benchmark::State &state)
{
    Fixture &f = fixture();
    const bool resume = state.range(0) == 1;
    const QByteArray frame = loginpkt::EncodeFrame(loginpkt::BuildVersionRequest({0x0100007F, f.port, 10001}));
    int resumed = 0;
    for (auto _ : state) {
        QSslSocket s;
        QSslConfiguration c = f.tls;
        c.setSslOption(QSsl::SslOptionDisableSessionPersistence, false); // the client keeps none of its own
        if (resume)
            c.setSessionTicket(f.ticket);
        s.setSslConfiguration(c);
        loginpkt::FrameDecoder d;
        QByteArray packet;
        bool replied = false;
        QObject::connect(&s, &QSslSocket::encrypted, [&] { s.write(frame); });
        QObject::connect(&s, &QSslSocket::newSessionTicketReceived, [&] {
            if (!resume)
                f.ticket = s.sslConfiguration().sessionTicket();
        });
        QObject::connect(&s, &QSslSocket::readyRead, [&] {
            d.feed(s.readAll());
            replied = replied || d.next(packet) == loginpkt::FrameDecoder::Packet;
        });
        s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), f.port);
        spin([&] { return replied; });
        resumed += resume && !f.ticket.isEmpty() ? 1 : 0;
        benchmark::DoNotOptimize(packet);
        s.abort();
    }
    state.counters["with_ticket"] = benchmark::Counter(resumed, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TlsConnectAndRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// One request/reply round trip on an open TLS connection: the unit the handshake is measured in.
void BM_TlsRoundTripOnOpenConnection(benchmark::State &state)
{
    Fixture &f = fixture();
    const QByteArray frame = loginpkt::EncodeFrame(loginpkt::BuildVersionRequest({0x0100007F, f.port, 10001}));
    QSslSocket s;
    s.setSslConfiguration(f.tls);
    s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), f.port);
    spin([&] { return s.isEncrypted() || s.state() == QAbstractSocket::UnconnectedState; });
    if (!s.isEncrypted())
        qFatal("no TLS connection: %s", qPrintable(s.errorString()));
    loginpkt::FrameDecoder d;
    QByteArray packet;
    for (auto _ : state) {
        s.write(frame);
        bool replied = false; // spin() asks more than once: the packet is taken only once
        spin([&] {
            d.feed(s.readAll());
            replied = replied || d.next(packet) == loginpkt::FrameDecoder::Packet;
            return replied || s.state() == QAbstractSocket::UnconnectedState;
        });
        if (s.state() == QAbstractSocket::UnconnectedState)
            qFatal("the login service closed the connection: %s", qPrintable(s.errorString()));
        benchmark::DoNotOptimize(packet);
    }
}
BENCHMARK(BM_TlsRoundTripOnOpenConnection)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
