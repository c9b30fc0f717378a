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

#include <memory>

class QSslContext;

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

// One TLS context shared by many connections. Qt makes a context for every connection, and making one
// (OpenSSL 3 looks up every algorithm it may use, and the trusted authorities are loaded into it) costs a
// client or a service more than the handshake's own cryptography; a service's context also holds the key of
// its session tickets, so a ticket is only accepted back by connections sharing the context that issued it.
// Qt's own HTTP client shares contexts through two functions of Qt's network library that are not part of
// its published interface: they are looked up at run time, and without them (another Qt) every connection
// keeps a context of its own, as before, and nothing else changes.
bool CanShareTlsContexts();
// The context of a connection (after its handshake), to lend to others; null without sharing.
std::shared_ptr<QSslContext> TlsContextOf(QSslSocket *socket);
// Makes a connection use `context` (made for the same configuration) instead of making its own. Before
// the handshake starts.
void UseTlsContext(QSslSocket *socket, const std::shared_ptr<QSslContext> &context);

// A connection to the service at host:port with the client's configuration `tls`: it offers the last session
// ticket that service gave (a short handshake: no certificate signed or verified; each ticket once, and only
// while the same authorities are trusted) and keeps the ones it is given (TLS 1.3 sends them after the
// handshake). Client connections do not share contexts: Qt offers a ticket only through a context made for
// the connection, and a shared one measured slower here. The caller then connects the socket.
void PrepareConnection(QSslSocket *socket, const QSslConfiguration &tls, const QString &host, quint16 port);
// Forgets the kept tickets: the next connections make full handshakes. Only the entry benchmark calls it
// today (to pair full and resumed entries); signing out keeps them, as the same authorities stay trusted.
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
