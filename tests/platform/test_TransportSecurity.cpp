// TLS on the platform's services: plain connections only when the configuration allows them, handshakes
// bounded in time, an operator's certificate in place of the platform's own, and the first bytes that tell
// a TLS client from an old one.
#include "PlatformTestSupport.h"
#include "PlatformTls.h"
#include "SecureServer.h"
#include "OpenSslPeer.h"
#include "TlsTestSupport.h"

#include <QSslCertificate>
#include <QSslCipher>

#include <future>

#include <gtest/gtest.h>

using namespace platformtest;

namespace {

// One version request in clear on a fresh connection: the reply, or nothing when the service closes.
std::optional<QByteArray> plainVersionRequest(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }))
        return std::nullopt;
    s.write(loginpkt::EncodeFrame(loginpkt::BuildVersionRequest({0, port, 0})));
    loginpkt::FrameDecoder d;
    QByteArray packet;
    const bool got = waitUntil([&] {
        d.feed(s.readAll());
        return d.next(packet) == loginpkt::FrameDecoder::Packet || s.state() == QAbstractSocket::UnconnectedState;
    });
    if (!got || packet.isEmpty())
        return std::nullopt;
    return packet;
}

// Runs work on a thread of its own while this thread handles its events (the Qt side of the connection).
template <typename Work>
auto besideEventLoop(Work work) -> decltype(work())
{
    auto done = std::async(std::launch::async, work);
    waitUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
    return done.get();
}

} // namespace

// By default a client in clear gets nothing (the service closes); with [TLS] AllowPlain it is served on the
// same port as TLS clients are.
TEST(TransportSecurity, PlainClientsOnlyWhenAllowed)
{
    for (const bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "AllowPlain=1" : "default");
        RunningPlatform p([allow](PlatformConfig &c) { c.allowPlain = allow; });
        ASSERT_TRUE(p.started) << p.startError.toStdString();
        EXPECT_EQ(plainVersionRequest(p.loginPort()).has_value(), allow);
        LoginClient tls;
        ASSERT_TRUE(tls.connectTo(p.loginPort()));
        EXPECT_TRUE(tls.request(loginpkt::BuildVersionRequest({0, p.loginPort(), 0})).has_value());
    }
}

// A connection that never finishes its handshake is closed after HandshakeSeconds and never reaches the
// service; others are served meanwhile.
TEST(TransportSecurity, HandshakesAreBoundedInTime)
{
    RunningPlatform p([](PlatformConfig &c) { c.tlsHandshakeSeconds = 1; });
    ASSERT_TRUE(p.started);
    QTcpSocket silent;
    silent.connectToHost(QHostAddress(QHostAddress::LocalHost), p.platform->roomService()->port());
    ASSERT_TRUE(waitUntil([&] { return silent.state() == QAbstractSocket::ConnectedState; }));
    LoginClient other;
    ASSERT_TRUE(other.connectTo(p.loginPort()));
    EXPECT_FALSE(waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 500));
    EXPECT_TRUE(waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 3000));
    EXPECT_EQ(p.platform->roomService()->connectionCount(), 0);
}

// [TLS] CertificateFile and KeyFile: the services present the operator's certificate, and the client
// trusts the authority that issued it; a key that does not belong to it, or only one of the two, stops the
// start with the reason.
TEST(TransportSecurity, AnOperatorsCertificateTakesThePlaceOfTheOwn)
{
    tlstest::TestAuthority op;
    ASSERT_TRUE(op.ok);
    tlstest::TestAuthority other;
    ASSERT_TRUE(other.ok);
    {
        RunningPlatform p([&](PlatformConfig &c) {
            c.tlsCertificateFile = platformtls::ServerCertificateFile(op.dir.path());
            c.tlsKeyFile = platformtls::ServerKeyFile(op.dir.path());
        });
        ASSERT_TRUE(p.started) << p.startError.toStdString();
        EXPECT_TRUE(p.platform->authorityFile().isEmpty());
        EXPECT_FALSE(QFile::exists(platformtls::AuthorityFile(p.platform->config().dataDir)));
        trustAuthority(op.caFile());
        QSslSocket s;
        connectSecurely(s, p.loginPort());
        ASSERT_TRUE(waitUntil([&] { return s.isEncrypted(); }));
        EXPECT_EQ(s.peerCertificate(), QSslCertificate::fromPath(platformtls::ServerCertificateFile(op.dir.path())).first());
    }
    RunningPlatform mismatched([&](PlatformConfig &c) {
        c.tlsCertificateFile = platformtls::ServerCertificateFile(op.dir.path());
        c.tlsKeyFile = platformtls::ServerKeyFile(other.dir.path());
    });
    EXPECT_FALSE(mismatched.started);
    EXPECT_TRUE(mismatched.startError.contains("does not belong")) << mismatched.startError.toStdString();

    QTemporaryDir dir;
    const QString ini = dir.filePath("platform.ini");
    ASSERT_TRUE(testsupport::writeAll(ini, "[TLS]\r\nCertificateFile=server.pem\r\n"));
    PlatformConfig c;
    QString error;
    EXPECT_FALSE(PlatformConfig::load(ini, dir.path(), c, &error));
    EXPECT_TRUE(error.contains("KeyFile")) << error.toStdString();
}

TEST(TransportSecurity, FirstBytesTellTlsFromTheServicesOwnFrames)
{
    const struct
    {
        QByteArray first;
        std::optional<bool> tls;
    } cases[] = {
        {QByteArray(), std::nullopt},
        {QByteArray("\x16", 1), std::nullopt},
        {QByteArray("\x16\x03", 2), std::nullopt},
        {QByteArray("\x16\x03\x01", 3), true},
        {QByteArray("\x16\x03\x03", 3), true},
        {QByteArray("\x16\x03\x00\x00", 4), false}, // a frame of 790 bytes
        {QByteArray("\x16\x00\x00\x00", 4), false}, // a frame of 22 bytes
        {QByteArray("GET / HTTP/1.1"), false},
        {loginpkt::EncodeFrame(loginpkt::BuildVersionRequest({0, 7400, 0})), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SecureServer::looksLikeTls(c.first), c.tls) << c.first.toHex().constData();
}

// Every connection a service takes, over TLS or in clear, sends its small writes at once (no waiting for
// the acknowledgement of the previous one, which a client with nothing to send delays by up to 40 ms).
TEST(TransportSecurity, ServedConnectionsSendWithoutDelay)
{
    tlstest::TestAuthority authority;
    ASSERT_TRUE(authority.ok) << authority.error.toStdString();
    SecureServer server;
    TransportSecurity security;
    security.tls = authority.server;
    security.allowPlain = true;
    server.setSecurity(security);
    ASSERT_TRUE(server.listen(QHostAddress(QHostAddress::LocalHost), 0));
    trustAuthority(authority.caFile());
    for (const bool tls : {true, false}) {
        SCOPED_TRACE(tls ? "TLS" : "in clear");
        QSslSocket client;
        if (tls) {
            connectSecurely(client, server.serverPort());
        } else {
            client.connectToHost(QHostAddress(QHostAddress::LocalHost), server.serverPort());
            ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
            client.write("hello"); // the first bytes tell a plain client
        }
        ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
        std::unique_ptr<QTcpSocket> served(server.nextPendingConnection());
        EXPECT_EQ(served->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    }
}

// The services present their certificate with any intermediates but without the self-signed authority at
// the end of the file: a client trusts that one only from its own copy.
TEST(TransportSecurity, TheAuthorityAtTheEndOfTheChainIsNotSent)
{
    tlstest::TestAuthority own;
    ASSERT_TRUE(own.ok) << own.error.toStdString();
    tlstest::TestAuthority other; // its services' certificate stands in for an intermediate
    ASSERT_TRUE(other.ok) << other.error.toStdString();
    const auto pem = [](const QString &file) { return QSslCertificate::fromPath(file).first().toPem().toStdString(); };
    const std::string leaf = pem(platformtls::ServerCertificateFile(own.dir.path()));
    const std::string intermediate = pem(platformtls::ServerCertificateFile(other.dir.path()));
    const std::string root = pem(own.caFile());
    const struct
    {
        const char *what;
        std::string file;
        std::vector<std::string> presented;
    } cases[] = {
        {"leaf and authority", leaf + root, {leaf}},
        {"leaf alone", leaf, {leaf}},
        {"leaf, intermediate and authority", leaf + intermediate + root, {leaf, intermediate}},
        {"leaf and intermediate", leaf + intermediate, {leaf, intermediate}},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString chainFile = dir.filePath("chain.pem");
        ASSERT_TRUE(testsupport::writeAll(chainFile, QByteArray::fromStdString(c.file)));
        QSslConfiguration server;
        QString error;
        ASSERT_TRUE(platformtls::ServerConfiguration(chainFile, platformtls::ServerKeyFile(own.dir.path()), &server, &error))
            << error.toStdString();
        std::vector<std::string> presented;
        for (const QSslCertificate &cert : server.localCertificateChain())
            presented.push_back(cert.toPem().toStdString());
        EXPECT_EQ(presented, c.presented);
    }
}

// The client reads its trust file again once it is rewritten in place or replaced, however soon: the
// authority it trusts is always the file's.
TEST(TransportSecurity, TheClientTrustsWhatTheTrustFileHoldsNow)
{
    tlstest::TestAuthority first, second;
    ASSERT_TRUE(first.ok && second.ok);
    const QByteArray a = QSslCertificate::fromPath(first.caFile()).first().toPem();
    const QByteArray b = QSslCertificate::fromPath(second.caFile()).first().toPem();
    QTemporaryDir dir;
    const QString trust = dir.filePath("platform-ca.pem");
    const auto trusted = [&]() -> std::string {
        QSslConfiguration c;
        QString error;
        if (!platformtls::ClientConfiguration(trust, &c, &error))
            return "refused: " + error.toStdString();
        return c.caCertificates().size() == 1 ? c.caCertificates().first().toPem().toStdString() : "not one authority";
    };
    ASSERT_TRUE(testsupport::writeAll(trust, a));
    EXPECT_EQ(trusted(), a.toStdString());
    EXPECT_EQ(trusted(), a.toStdString());
    {
        QFile f(trust); // rewritten in place, right away
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(b), b.size());
    }
    EXPECT_EQ(trusted(), b.toStdString());
    ASSERT_TRUE(testsupport::writeAll(dir.filePath("next.pem"), a));
    ASSERT_TRUE(QFile::remove(trust) && QFile::rename(dir.filePath("next.pem"), trust)); // replaced
    EXPECT_EQ(trusted(), a.toStdString());
    ASSERT_TRUE(testsupport::writeAll(trust, "no certificate here"));
    EXPECT_EQ(trusted().rfind("refused", 0), 0u) << trusted();
    ASSERT_TRUE(QFile::remove(trust));
    EXPECT_EQ(trusted().rfind("refused", 0), 0u) << trusted();
}

// TLS 1.2 is offered with AEAD suites and forward secrecy only: a client that speaks only the others (CBC
// with SHA-1, static RSA) does not get through; one with an ECDHE GCM suite does.
TEST(TransportSecurity, OnlyAeadSuitesAreOffered)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    const auto handshake = [&](const QList<QSslCipher> &ciphers) {
        QSslSocket s;
        QSslConfiguration c = clientTls();
        c.setProtocol(QSsl::TlsV1_2);
        c.setCiphers(ciphers);
        s.setSslConfiguration(c);
        s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), p.loginPort());
        waitUntil([&] { return s.isEncrypted() || s.state() == QAbstractSocket::UnconnectedState; });
        return s.isEncrypted() ? s.sessionCipher().name() : QString();
    };
    QList<QSslCipher> others, aead;
    for (const QSslCipher &c : QSslConfiguration::supportedCiphers()) {
        if (c.name().startsWith(QLatin1String("TLS_")))
            continue;
        (platformtls::IsServiceCipher(c.name()) ? aead : others) << c;
    }
    ASSERT_FALSE(others.isEmpty());
    ASSERT_FALSE(aead.isEmpty());
    EXPECT_EQ(handshake(others), QString());
    const QString chosen = handshake(aead);
    EXPECT_TRUE(platformtls::IsServiceCipher(chosen)) << chosen.toStdString();
    EXPECT_TRUE(chosen.contains(QLatin1String("GCM")) || chosen.contains(QLatin1String("CHACHA20"))) << chosen.toStdString();
}

// A service's connections share one TLS context: a client that offers the session ticket of its previous
// connection gets a short handshake, while the certificate is still checked on every full one. After the
// ticket key's lifetime a new key makes old tickets useless: such a client gets a full handshake, and its
// connection works as before.
TEST(TransportSecurity, ServicesResumeTheSessionsTheyGave)
{
    ASSERT_TRUE(SecureServer::sharesTlsContexts()) << "this Qt gives every connection a context of its own";
    tlstest::TestAuthority authority;
    ASSERT_TRUE(authority.ok) << authority.error.toStdString();
    tlstest::TestAuthority stranger;
    ASSERT_TRUE(stranger.ok) << stranger.error.toStdString();
    SecureServer server;
    TransportSecurity security;
    security.tls = authority.server;
    security.ticketKeySeconds = 2;
    server.setSecurity(security);
    ASSERT_TRUE(server.listen(QHostAddress(QHostAddress::LocalHost), 0));
    std::vector<std::unique_ptr<QTcpSocket>> served;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (server.hasPendingConnections())
            served.emplace_back(server.nextPendingConnection());
    });
    const unsigned short port = server.serverPort();
    opensslpeer::Client client(authority.caFile().toStdString());
    opensslpeer::Client distrusting(stranger.caFile().toStdString());

    const struct
    {
        const char *what;
        bool offer;
        bool keyExpires; // the ticket key's lifetime is over before this connection
        bool resumed;
    } steps[] = {
        {"first connection", false, false, false},
        {"offering its ticket", true, false, true},
        {"offering the ticket given then", true, false, true},
        {"offering a ticket of the old key", true, true, false},
        {"offering a ticket of the new key", true, false, true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.keyExpires)
            waitUntil([] { return false; }, security.ticketKeySeconds * 1000 + 100);
        const opensslpeer::Handshake h = besideEventLoop([&] { return client.connect(port, step.offer, 100); });
        ASSERT_TRUE(h.ok) << h.error;
        EXPECT_EQ(h.resumed, step.resumed);
        EXPECT_TRUE(client.hasSession());
    }
    const opensslpeer::Handshake refused = besideEventLoop([&] { return distrusting.connect(port, false, 0); });
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(served.size(), std::size(steps));

    // Without a ticket key every connection has a context of its own: nothing resumes.
    security.ticketKeySeconds = 0;
    server.setSecurity(security);
    for (int i = 0; i < 2; ++i) {
        const opensslpeer::Handshake h = besideEventLoop([&] { return client.connect(port, true, 100); });
        ASSERT_TRUE(h.ok) << h.error;
        EXPECT_FALSE(h.resumed);
    }
}

// The client keeps the last ticket each service gave and offers it on its next connection there, once,
// and only while it trusts the same authority.
TEST(TransportSecurity, TheClientOffersTheLastTicketOfTheService)
{
    tlstest::TestAuthority authority;
    ASSERT_TRUE(authority.ok) << authority.error.toStdString();
    tlstest::TestAuthority other;
    ASSERT_TRUE(other.ok) << other.error.toStdString();
    opensslpeer::Server server(platformtls::ServerCertificateFile(authority.dir.path()).toStdString(),
                               platformtls::ServerKeyFile(authority.dir.path()).toStdString());
    ASSERT_TRUE(server.ok());
    platformtls::ForgetSessions();
    const QString host = QStringLiteral("127.0.0.1");
    QSslConfiguration trusting, trustingMore;
    QString error;
    ASSERT_TRUE(platformtls::ClientConfiguration(authority.caFile(), &trusting, &error)) << error.toStdString();
    trustingMore = trusting;
    trustingMore.setCaCertificates(trusting.caCertificates() + QSslCertificate::fromPath(other.caFile()));

    // One connection the way the engines make one: true when it was encrypted and got a ticket.
    auto connectOnce = [&](const QSslConfiguration &base) {
        QSslSocket s;
        platformtls::PrepareConnection(&s, base, host, server.port());
        bool ticket = false;
        QObject::connect(&s, &QSslSocket::newSessionTicketReceived, [&] { ticket = true; });
        s.connectToHostEncrypted(host, server.port());
        const bool ok = waitUntil([&] { return s.isEncrypted() && ticket; }, 5000);
        s.abort();
        return ok;
    };
    const struct
    {
        const char *what;
        const QSslConfiguration *tls;
        bool forgetFirst;
        bool resumed;
    } steps[] = {
        {"first connection", &trusting, false, false},
        {"next connection", &trusting, false, true},
        {"and the next", &trusting, false, true},
        {"trusting another authority too", &trustingMore, false, false},
        {"back to the first authority, whose ticket was kept apart", &trusting, false, true},
        {"after the tickets are forgotten", &trusting, true, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.forgetFirst)
            platformtls::ForgetSessions();
        auto served = std::async(std::launch::async, [&] { return server.serveOne(5000); });
        EXPECT_TRUE(connectOnce(*step.tls));
        waitUntil([&] { return served.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 6000);
        const opensslpeer::Handshake h = served.get();
        ASSERT_TRUE(h.ok) << h.error;
        EXPECT_EQ(h.resumed, step.resumed);
    }
}
