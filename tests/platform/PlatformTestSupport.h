#pragma once
// Fixtures for the platform tests: a platform in a temporary folder on ephemeral ports, a framed client
// of the login service and a small HTTP client. Every wait is bounded.
#include "LoginPackets.h"
#include "Platform.h"
#include "PlatformTls.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

namespace platformtest {

using testsupport::waitUntil;

// Settings for a test platform: everything in `dir`, any free ports, cheap password hashing.
inline PlatformConfig testConfig(const QString &dir)
{
    PlatformConfig c;
    QString error;
    PlatformConfig::load(QString(), dir, c, &error);
    c.loginPort = 0;
    c.webPort = 0;
    c.roomPort = 0;
    c.passwordIterations = 1000;
    c.sealCatalogue.clear();       // tests that stamp seals write their own catalogue
    c.cityTitleResetWeekday = 0;   // no reset on a timer in the middle of a test
    c.mediaPort = 0;
    c.mediaEnabled = false;        // tests of sound and video turn the media server on
    // Media on loopback: no test offers anything on the machine's own network (the media tests set the
    // address of their network namespace).
    c.mediaAddress = QHostAddress(QHostAddress::LocalHost);
    c.mediaAddressChoice.clear();
    return c;
}

// The authority of the platform a test started last.
inline QString &trustedAuthority()
{
    static QString file;
    return file;
}

// The client's TLS settings: that authority and nothing else.
inline QSslConfiguration clientTls()
{
    QSslConfiguration c;
    QString error;
    platformtls::ClientConfiguration(trustedAuthority(), &c, &error);
    return c;
}

// Trusts this platform's authority from now on in this process: the test's own sockets, and the client's
// components loaded from the build (QV_PLATFORM_CA; a program folder of the end-to-end tests holds its
// own copy instead, as an installation does).
inline void trustAuthority(const QString &caFile)
{
    trustedAuthority() = caFile;
    qputenv("QV_PLATFORM_CA", caFile.toLocal8Bit());
}

// Starts a TLS connection to a service of the platform, the way the client makes one.
inline void connectSecurely(QSslSocket &socket, quint16 port, const QHostAddress &to = QHostAddress(QHostAddress::LocalHost))
{
    socket.setSslConfiguration(clientTls());
    socket.connectToHostEncrypted(to.toString(), port);
}

struct RunningPlatform
{
    QTemporaryDir dir;
    std::unique_ptr<Platform> platform;

    explicit RunningPlatform(const std::function<void(PlatformConfig &)> &adjust = {})
    {
        PlatformConfig c = testConfig(dir.path());
        if (adjust)
            adjust(c);
        platform = std::make_unique<Platform>(c);
        QString error;
        started = platform->start(&error);
        startError = error;
        if (started)
            trustAuthority(platform->authorityFile());
    }
    quint16 loginPort() const { return platform->loginService()->port(); }
    quint16 webPort() const { return platform->webService()->port(); }

    bool started = false;
    QString startError;
};

// A client of the login service: sends framed packets, takes whole reply packets.
class LoginClient
{
public:
    // from: the local address to connect from (any address of 127.0.0.0/8 is this machine).
    bool connectTo(quint16 port, const QHostAddress &from = {})
    {
        if (!from.isNull() && !m_socket.bind(from))
            return false;
        connectSecurely(m_socket, port);
        return waitUntil([&] { return m_socket.isEncrypted(); });
    }
    void sendRaw(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    void send(const QByteArray &packet) { sendRaw(loginpkt::EncodeFrame(packet)); }
    // The next reply packet, or nothing when none comes (bounded wait) or the connection ends.
    std::optional<QByteArray> reply(int ms = 5000)
    {
        QByteArray p;
        const bool got = waitUntil(
            [&] {
                m_decoder.feed(m_socket.readAll());
                return m_decoder.next(p) == loginpkt::FrameDecoder::Packet
                       || m_socket.state() == QAbstractSocket::UnconnectedState;
            },
            ms);
        if (!got || p.isEmpty())
            return std::nullopt;
        return p;
    }
    std::optional<QByteArray> request(const QByteArray &packet)
    {
        send(packet);
        return reply();
    }
    bool waitClosed(int ms = 5000)
    {
        return waitUntil([&] {
            m_socket.readAll();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        }, ms);
    }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QSslSocket m_socket;
    loginpkt::FrameDecoder m_decoder;
};

inline QByteArray loginRequest(const QString &account, const QString &password)
{
    return loginpkt::BuildLoginRequest(loginpkt::MakeLoginRequest(account, password, "00-11-22-33-44-55", 1));
}

struct HttpResult
{
    int status = 0;
    QByteArray body;
};

// GET or POST on the test platform's web service.
inline HttpResult http(quint16 port, const QString &path, const QByteArray &postBody = QByteArray(),
                       bool post = false)
{
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest req(QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(path)));
    req.setSslConfiguration(clientTls());
    QNetworkReply *r;
    if (post) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        r = nam.post(req, postBody);
    } else {
        r = nam.get(req);
    }
    HttpResult out;
    if (waitUntil([&] { return r->isFinished(); })) {
        out.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = r->readAll();
    }
    delete r;
    return out;
}

} // namespace platformtest
