// The encrypted connections between the client and the platform: the login dialog through the hall socket
// component refuses a login service it cannot trust and says why, a man in the middle with a certificate of
// its own is refused, what passes on loopback during a sign-in holds neither the password nor its digest,
// and the browser engine takes the platform's pages but no other self-signed certificate.
#include "E2eSupport.h"
#include "LoginClient.h"
#include "HallForm.h"
#include "LoginForm.h"
#include "SecureServer.h"
#include "SignInExchange.h"
#include "TlsTestSupport.h"
#include "WebTrust.h"

#include <QLineEdit>
#include <QComboBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEnginePage>

#include <gtest/gtest.h>

using platformtest::RunningPlatform;
using platformtest::waitUntil;

namespace {

// The browser engine is only started where a test asks for it.
struct Client : e2e::LoginClient
{
    Client() { TfrmLogin::WebBannerEnabled = false; }
};

// Relays every connection it takes to 127.0.0.1:target, byte for byte, and keeps what passes both ways.
class Relay
{
public:
    explicit Relay(quint16 target) : m_target(target) {}

    // Listens in clear (what a packet capture on loopback sees), or presents `tls` as a man in the middle
    // that would read and pass on what a client sends it once the client accepted its certificate.
    bool listen(const QSslConfiguration &tls = {})
    {
        QTcpServer *server = &m_plain;
        if (!tls.isNull()) {
            m_secure.setSecurity({tls});
            server = &m_secure;
        }
        QObject::connect(server, &QTcpServer::newConnection, [this, server] {
            while (QTcpSocket *in = server->nextPendingConnection())
                relay(in);
        });
        return server->listen(QHostAddress(QHostAddress::LocalHost), 0);
    }
    quint16 port() const { return m_plain.isListening() ? m_plain.serverPort() : m_secure.serverPort(); }

    QByteArray seen;
    int relayed = 0; // connections passed on to the target

private:
    void relay(QTcpSocket *in)
    {
        ++relayed;
        auto *out = new QTcpSocket(in);
        out->connectToHost(QHostAddress(QHostAddress::LocalHost), m_target);
        QObject::connect(in, &QTcpSocket::readyRead, [this, in, out] {
            const QByteArray b = in->readAll();
            seen += b;
            out->write(b);
        });
        QObject::connect(out, &QTcpSocket::readyRead, [this, in, out] {
            const QByteArray b = out->readAll();
            seen += b;
            in->write(b);
        });
        QObject::connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
        QObject::connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
    }

    quint16 m_target;
    QTcpServer m_plain;
    SecureServer m_secure;
};

void pointLoginAt(const e2e::ProgramFolder &folder, quint16 port)
{
    IniFile(folder.path("loginsl.dat")).writeInteger("server", "ServerPort", port);
}

} // namespace

// Without the platform's authority, or with another one in its place, the sign-in is refused with the
// reason, and nothing about the account is sent.
TEST(TlsEndToEnd, SignInWithAWrongOrMissingAuthorityIsRefusedWithTheReason)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started) << p.startError.toStdString();
    tlstest::TestAuthority other;
    ASSERT_TRUE(other.ok);
    struct Case
    {
        const char *name;
        bool replace; // another authority's certificate in place of the platform's (else none at all)
        QString text;
    };
    const Case cases[] = {
        {"another authority", true, TSignInExchange::UntrustedText()},
        {"no authority", false, TSignInExchange::NoTrustText()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e2e::ProgramFolder folder(p);
        const QString trust = folder.path(platformtls::TrustFileName);
        ASSERT_TRUE(QFile::remove(trust));
        if (c.replace)
            ASSERT_TRUE(QFile::copy(other.caFile(), trust));
        e2e::BoxWatcher boxes;
        Client client;
        client.signIn("10001", "demo10001");
        ASSERT_TRUE(waitUntil([&] { return !boxes.seen.isEmpty() && client.unlocked(); }, 15000));
        EXPECT_EQ(boxes.seen[0], QStringLiteral("登录失败|") + c.text);
        EXPECT_FALSE(client.hall.SignedIn());
    }
    EXPECT_EQ(p.platform->loginService()->connectionCount(), 0);
}

// A man in the middle that presents a certificate of its own (issued for 127.0.0.1 by another authority)
// is refused by the client: nothing reaches the login service through it.
TEST(TlsEndToEnd, ManInTheMiddleWithAnotherCertificateIsRefused)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    tlstest::TestAuthority other;
    ASSERT_TRUE(other.ok);
    Relay mitm(p.loginPort());
    ASSERT_TRUE(mitm.listen(other.server));
    e2e::ProgramFolder folder(p);
    pointLoginAt(folder, mitm.port());
    e2e::BoxWatcher boxes;
    Client client;
    client.signIn("10001", "demo10001");
    ASSERT_TRUE(waitUntil([&] { return !boxes.seen.isEmpty() && client.unlocked(); }, 15000));
    EXPECT_EQ(boxes.seen[0], QStringLiteral("登录失败|") + TSignInExchange::UntrustedText());
    EXPECT_EQ(mitm.relayed, 0) << "the client finished a handshake with the man in the middle";
    EXPECT_FALSE(client.hall.SignedIn());
}

// What passes between the client and the login service during a whole sign-in (read on a relaying socket
// pair on loopback) is TLS: the sign-in succeeds through it, and neither the password nor its digest, in
// any spelling, is among the bytes.
TEST(TlsEndToEnd, CaptureOfASignInHoldsNeitherThePasswordNorItsDigest)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    Relay tap(p.loginPort());
    ASSERT_TRUE(tap.listen());
    e2e::ProgramFolder folder(p);
    pointLoginAt(folder, tap.port());
    e2e::BoxWatcher boxes;
    Client client;
    const QString password = QStringLiteral("demo10004");
    client.signIn("10004", password);
    ASSERT_TRUE(waitUntil([&] { return client.login.result() == QDialog::Accepted; }, 15000))
        << boxes.seen.join("\n").toStdString();
    EXPECT_EQ(client.hall.UserNumber(), 10004u);
    ASSERT_GE(tap.relayed, 1);
    ASSERT_GT(tap.seen.size(), 200);
    EXPECT_TRUE(tap.seen.startsWith("\x16\x03")) << "the connection does not start with a TLS handshake";

    const QString digest = loginpkt::PasswordDigest(password);
    const QList<QByteArray> secrets = {password.toLatin1(), password.toUtf8().toBase64(), digest.toLower().toLatin1(),
                                       digest.toUpper().toLatin1(), QByteArray::fromHex(digest.toLatin1())};
    for (const QByteArray &s : secrets)
        EXPECT_FALSE(tap.seen.contains(s)) << "found on the wire: " << s.toHex().constData();
}

// The browser engine loads the platform's pages over HTTPS with the installation's authority, and refuses
// the same pages when the installation trusts another authority.
TEST(TlsEndToEnd, BrowserEngineTakesOnlyThePlatformsCertificate)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    tlstest::TestAuthority other;
    ASSERT_TRUE(other.ok);
    e2e::ProgramFolder folder(p);
    auto load = [&](const QString &trustFile) {
        const QString trust = folder.path(platformtls::TrustFileName);
        QFile::remove(trust);
        QFile::copy(trustFile, trust);
        QWebEnginePage page;
        TrustPlatformCertificate(&page);
        int result = -1;
        QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { result = ok ? 1 : 0; });
        page.load(QUrl(GetWebUrl(8))); // the login banner
        waitUntil([&] { return result >= 0; }, 30000);
        return result;
    };
    EXPECT_TRUE(GetWebUrl(8).startsWith("https://"));
    EXPECT_EQ(load(other.caFile()), 0) << "a certificate the installation does not trust was taken";
    EXPECT_EQ(load(p.platform->authorityFile()), 1);
}
