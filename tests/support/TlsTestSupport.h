#pragma once
// TLS for tests that stand in for a platform service: an authority of their own in a temporary folder, a
// certificate it issues for loopback, and the server settings that present it. trust() makes the client's
// components of this process trust that authority (and nothing else), as an installation's
// "platform-ca.pem" would.
#include "PlatformTls.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QTemporaryDir>

namespace tlstest {

struct TestAuthority
{
    QTemporaryDir dir;
    QSslConfiguration server; // what a server presents: a certificate for 127.0.0.1 and localhost
    QString error;
    bool ok = false;

    TestAuthority()
    {
        ok = platformtls::EnsureAuthority(dir.path(), &error)
             && platformtls::IssueServerCertificate(dir.path(), {QStringLiteral("localhost")},
                                                    {QHostAddress(QHostAddress::LocalHost)}, &error)
             && platformtls::ServerConfiguration(platformtls::ServerCertificateFile(dir.path()),
                                                 platformtls::ServerKeyFile(dir.path()), &server, &error);
    }
    QString caFile() const { return platformtls::AuthorityFile(dir.path()); }
    void trust() const { qputenv("QV_PLATFORM_CA", caFile().toLocal8Bit()); }
};

} // namespace tlstest
