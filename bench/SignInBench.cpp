// Sign-in on loopback: from the start of a sign-in (what the Login button does) to the accepted login reply
// that makes the hall call FinishLogin, through the real hall socket component and the platform's login
// service; against a bare TCP connect plus one request/reply round trip to the same service, in one run.
#include "ClientSocketInf.h"
#include "CommonServices.h"
#include "IniFile.h"
#include "LoginPackets.h"
#include "Platform.h"
#include "SignInExchange.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

    Fixture()
    {
        PlatformConfig c;
        QString error;
        PlatformConfig::load(QString(), data.path(), c, &error);
        c.loginPort = 0;
        c.webPort = 0;
        c.roomPort = 0;
        c.passwordIterations = 1000;
        platform = std::make_unique<Platform>(c);
        if (!platform->start(&error))
            qFatal("platform: %s", qPrintable(error));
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
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    if (!done())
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
