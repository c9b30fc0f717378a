#pragma once
// TLS between the client and the bundled platform.
//
// The platform: at its first start it makes a small certificate authority of its own in DataDir/tls
// (ca.pem, ca-key.pem) and at every start issues from it the certificate its services present
// (server.pem with the chain, server-key.pem) for the names and addresses they are reached by. Key files
// are readable by their owner only. An operator may give a certificate and key of its own instead.
//
// The client trusts exactly one authority: the file "platform-ca.pem" of the installation (beside
// update.pub), never the system's list. Any other certificate is refused, with the reason.
#include <QHostAddress>
#include <QList>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QString>
#include <QStringList>

namespace platformtls {

// The installation's copy of the authority the client trusts.
inline constexpr char TrustFileName[] = "platform-ca.pem";

QString AuthorityFile(const QString &dataDir);    // DataDir/tls/ca.pem
QString AuthorityKeyFile(const QString &dataDir); // DataDir/tls/ca-key.pem
QString ServerCertificateFile(const QString &dataDir);
QString ServerKeyFile(const QString &dataDir);

// Makes the authority when it is missing (an EC P-256 key, ten years). False with `error` otherwise.
bool EnsureAuthority(const QString &dataDir, QString *error);

// Issues the services' certificate from the authority for these DNS names and IP addresses (two years).
bool IssueServerCertificate(const QString &dataDir, const QStringList &names, const QList<QHostAddress> &addresses,
                            QString *error);

// The services' side: the certificate (with its chain, in PEM) and its key. TLS 1.2 or later.
bool ServerConfiguration(const QString &certificateFile, const QString &keyFile, QSslConfiguration *out,
                         QString *error);
// Whether the services offer a cipher suite (by its OpenSSL name): AEAD suites with forward secrecy only.
bool IsServiceCipher(const QString &name);

// The client's side: only the authority in `trustFile` is trusted, the peer must prove it, TLS 1.2 or later.
bool ClientConfiguration(const QString &trustFile, QSslConfiguration *out, QString *error);

// Session resumption: the last session ticket the service at host:port gave a connection is offered by the
// next connection to it, for a short handshake (no certificate signed or verified). Process-wide.
// KeepSessions() remembers what `socket` is given (TLS 1.3 tickets arrive after the handshake);
// OfferSession() puts the last one kept into the configuration of a connection about to start.
void KeepSessions(QSslSocket *socket, const QString &host, quint16 port);
void OfferSession(QSslConfiguration &tls, const QString &host, quint16 port);
// Forgets every kept ticket (the trusted authority changed, or tests).
void ForgetSessions();

// Where a component in the program folder finds the trusted authority: QV_PLATFORM_CA when it is set
// (tests, relocated installations), otherwise "platform-ca.pem" beside the shared library or program that
// holds `symbolInModule`.
QString TrustFileBeside(const void *symbolInModule);

// Whether `chain` (the server's certificate first) is issued by the authority in `trustFile` for `host` (a
// name or an IP address), by the authority alone, whatever else the system trusts. For checks outside Qt's
// own sockets (the browser engine). `why` says what fails.
bool IssuedByTrusted(const QList<QSslCertificate> &chain, const QString &trustFile, const QString &host, QString *why);

// Why a connection to the platform was refused, in words for the user (Chinese, with the detail).
QString RefusalText(const QList<QSslError> &errors);
QString MissingTrustText(const QString &detail);

} // namespace platformtls
