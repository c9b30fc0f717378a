/*
 * Keeps the platform's own TLS trust. With OpenSSL it makes a private certificate authority and a
 * server certificate signed by it, writes both as PEM files in the data folder's tls subfolder,
 * and turns such files into Qt TLS configurations for the services and the clients. On the
 * services' side EnsureAuthority must run before IssueServerCertificate, which loads the authority
 * files, and ServerConfiguration reads the issued chain and key back. On the client side only the
 * authorities of one trust file are trusted, parsed results are cached by file identity, and one
 * session ticket per host, port and trusted set is kept in a process-wide table under a mutex.
 * IssuedByTrusted checks a chain against the trust file directly with OpenSSL.
 */
#include "PlatformTls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslKey>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <memory>
#include <optional>

namespace platformtls {

namespace {

// Deleters for unique_ptr, so every early return frees the OpenSSL objects already made.
struct PkeyFree { void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); } };
struct X509Free { void operator()(X509 *x) const { X509_free(x); } };
struct BioFree { void operator()(BIO *b) const { BIO_free(b); } };
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;
using Bio = std::unique_ptr<BIO, BioFree>;

// PEM files above 256 KiB read as empty.
constexpr qint64 MaxPemBytes = 256 * 1024;

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    // An unopenable or oversized file gives an empty array, which the PEM parsers then see as
    // holding nothing.
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxPemBytes)
        return {};
    return f.readAll();
}

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    // The pointer refers to the BIO's own memory, so the bytes are copied out before the BIO is
    // freed.
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? QByteArray(data, int(n)) : QByteArray();
}

// Written to a temporary file and renamed; key files are the owner's only from their first byte.
bool writeFile(const QString &path, const QByteArray &data, bool ownerOnly)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const auto perms = ownerOnly ? (QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                                 : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);
    if (!f.setPermissions(perms))
        return false;
    // Without commit the QSaveFile discards its temporary file, so a short write or a failed
    // commit leaves any earlier file untouched.
    return f.write(data) == data.size() && f.commit();
}

Pkey newKey()
{
    // A P-256 elliptic-curve key; null when generation fails.
    return Pkey(EVP_EC_gen("P-256"));
}

QByteArray keyPem(EVP_PKEY *key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    // Written with no cipher and no passphrase, so only the file permissions protect the key.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    return bioBytes(bio.get());
}

QByteArray certPem(X509 *cert)
{
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
        return {};
    return bioBytes(bio.get());
}

Pkey loadKey(const QString &file)
{
    const QByteArray pem = readSmallFile(file);
    // An empty or missing file gives a BIO over zero bytes, the read fails and the result is null.
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return Pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

Cert loadCert(const QString &file)
{
    const QByteArray pem = readSmallFile(file);
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return Cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

bool addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Giving the issuer and the subject lets the identifier extensions be computed from their
    // keys.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so the extension made here is freed whether or not the add
    // succeeded.
    X509_EXTENSION_free(ext);
    return ok;
}

// A certificate for `key` with a random serial and the common name `cn`, valid from an hour ago for `days`.
Cert newCert(EVP_PKEY *key, const QString &cn, long days)
{
    Cert cert(X509_new());
    // Version value 2 means X.509 v3, which is needed for the extensions.
    if (!cert || X509_set_version(cert.get(), 2) != 1)
        return nullptr;
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return nullptr;
    // Clearing the top bit keeps the 128-bit serial positive when it is encoded as a DER integer.
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    ASN1_INTEGER *asn = bn ? BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) : nullptr;
    BN_free(bn);
    if (!asn)
        return nullptr;
    // notBefore is an hour in the past, so a peer whose clock runs a little behind accepts a
    // freshly made certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
    if (X509_set_pubkey(cert.get(), key) != 1)
        return nullptr;
    X509_NAME *name = X509_get_subject_name(cert.get());
    const QByteArray cnUtf8 = cn.toUtf8();
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("Quilvane platform"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cnUtf8.constData()),
                               -1, -1, 0);
    return cert;
}

QString opensslFailure(const QString &what)
{
    return QStringLiteral("TLS: cannot make %1 (OpenSSL)").arg(what);
}

// Where the component or program holding `symbol` was loaded from.
QString moduleFolder(const void *symbol)
{
    Dl_info info{};
    // dladdr names the loaded file that holds the symbol; only an absolute path is used, otherwise
    // the current folder.
    if (symbol && dladdr(symbol, &info) != 0 && info.dli_fname && info.dli_fname[0] == '/')
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QDir::currentPath();
}

} // namespace

QString AuthorityFile(const QString &dataDir) { return QDir(dataDir).filePath(QStringLiteral("tls/ca.pem")); }
QString AuthorityKeyFile(const QString &dataDir) { return QDir(dataDir).filePath(QStringLiteral("tls/ca-key.pem")); }
QString ServerCertificateFile(const QString &dataDir) { return QDir(dataDir).filePath(QStringLiteral("tls/server.pem")); }
QString ServerKeyFile(const QString &dataDir) { return QDir(dataDir).filePath(QStringLiteral("tls/server-key.pem")); }

bool EnsureAuthority(const QString &dataDir, QString *error)
{
    const QString folder = QDir(dataDir).filePath(QStringLiteral("tls"));
    // The tls folder is restricted to its owner (read, write, enter).
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return fail(error, QStringLiteral("TLS: cannot create the folder %1").arg(folder));
    const bool haveCert = QFileInfo::exists(AuthorityFile(dataDir));
    const bool haveKey = QFileInfo::exists(AuthorityKeyFile(dataDir));
    if (haveCert && haveKey) {
        // An existing pair is only parsed, then kept as it is.
        if (!loadCert(AuthorityFile(dataDir)) || !loadKey(AuthorityKeyFile(dataDir)))
            return fail(error, QStringLiteral("TLS: %1 or %2 cannot be read; move both away to make a new authority "
                                              "(clients must then be given the new %3)")
                                   .arg(AuthorityFile(dataDir), AuthorityKeyFile(dataDir), QLatin1String(TrustFileName)));
        return true;
    }
    // Making a new authority here would overwrite the surviving file, so this case is refused.
    if (haveCert != haveKey)
        return fail(error, QStringLiteral("TLS: only one of %1 and %2 exists; move it away to make a new authority")
                               .arg(AuthorityFile(dataDir), AuthorityKeyFile(dataDir)));
    Pkey key = newKey();
    if (!key)
        return fail(error, opensslFailure(QStringLiteral("the authority's key")));
    // 3650 days is about ten years.
    Cert cert = newCert(key.get(), QStringLiteral("Quilvane platform authority"), 3650);
    // Self-signed: issuer is its own subject, and pathlen:0 lets it sign end certificates only.
    if (!cert || X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get())) != 1
        || !addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0")
        || !addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign")
        || !addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash")
        || X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return fail(error, opensslFailure(QStringLiteral("the authority's certificate")));
    const QByteArray kp = keyPem(key.get());
    const QByteArray cp = certPem(cert.get());
    if (kp.isEmpty() || cp.isEmpty() || !writeFile(AuthorityKeyFile(dataDir), kp, true)
        || !writeFile(AuthorityFile(dataDir), cp, false))
        return fail(error, QStringLiteral("TLS: cannot write %1").arg(AuthorityFile(dataDir)));
    return true;
}

bool IssueServerCertificate(const QString &dataDir, const QStringList &names, const QList<QHostAddress> &addresses,
                            QString *error)
{
    Cert ca = loadCert(AuthorityFile(dataDir));
    Pkey caKey = loadKey(AuthorityKeyFile(dataDir));
    if (!ca || !caKey)
        return fail(error, QStringLiteral("TLS: the authority in %1 cannot be read").arg(AuthorityFile(dataDir)));
    Pkey key = newKey();
    if (!key)
        return fail(error, opensslFailure(QStringLiteral("the services' key")));
    QStringList alt;
    for (const QString &n : names)
        if (!n.isEmpty() && !alt.contains(QStringLiteral("DNS:") + n))
            alt << QStringLiteral("DNS:") + n;
    for (const QHostAddress &a : addresses) {
        if (a.isNull())
            continue;
        // The scope after '%' is cut and the address reformatted, so "fe80::1%eth0" becomes
        // "IP:fe80::1" and differently written equal addresses collapse into one entry.
        const QString ip = QStringLiteral("IP:") + QHostAddress(a.toString().section(QLatin1Char('%'), 0, 0)).toString();
        if (!alt.contains(ip))
            alt << ip;
    }
    // The first name becomes the common name, "localhost" when there are none.
    const QString cn = names.isEmpty() ? QStringLiteral("localhost") : names.first();
    Cert cert = newCert(key.get(), cn, 730);
    const QByteArray altText = alt.join(QLatin1Char(',')).toLatin1();
    if (!cert || X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get())) != 1
        || !addExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE")
        || !addExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature")
        || !addExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth")
        || !addExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid")
        || (!alt.isEmpty() && !addExtension(cert.get(), ca.get(), NID_subject_alt_name, altText.constData()))
        || X509_sign(cert.get(), caKey.get(), EVP_sha256()) <= 0)
        return fail(error, opensslFailure(QStringLiteral("the services' certificate")));
    const QByteArray kp = keyPem(key.get());
    // Leaf first, then the authority; ServerConfiguration drops a self-signed authority at the end
    // before sending the chain.
    const QByteArray chain = certPem(cert.get()) + certPem(ca.get());
    if (kp.isEmpty() || !writeFile(ServerKeyFile(dataDir), kp, true)
        || !writeFile(ServerCertificateFile(dataDir), chain, false))
        return fail(error, QStringLiteral("TLS: cannot write %1").arg(ServerCertificateFile(dataDir)));
    return true;
}

bool ServerConfiguration(const QString &certificateFile, const QString &keyFile, QSslConfiguration *out,
                         QString *error)
{
    QList<QSslCertificate> chain = QSslCertificate::fromData(readSmallFile(certificateFile), QSsl::Pem);
    if (chain.isEmpty() || chain.first().isNull())
        return fail(error, QStringLiteral("TLS: no certificate in %1").arg(certificateFile));
    const QByteArray keyBytes = readSmallFile(keyFile);
    // EC is tried first, as this code makes EC keys, then RSA.
    QSslKey key(keyBytes, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyBytes, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        return fail(error, QStringLiteral("TLS: no EC or RSA private key in %1").arg(keyFile));
    {
        // OpenSSL checks that the key belongs to the leaf (the first certificate in the file); the
        // block frees both at once.
        Cert leaf = loadCert(certificateFile);
        Pkey k = loadKey(keyFile);
        if (!leaf || !k || X509_check_private_key(leaf.get(), k.get()) != 1)
            return fail(error, QStringLiteral("TLS: the key in %1 does not belong to the certificate in %2")
                                   .arg(keyFile, certificateFile));
    }
    // A self-signed authority at the end of the chain is not sent: a client that trusts it holds it already,
    // and one that does not will not trust it for being sent. Every certificate sent is parsed by the client
    // at each handshake (a large part of its cost); intermediates stay.
    if (chain.size() > 1 && chain.last().isSelfSigned())
        chain.removeLast();
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    // The services verify no peer: no authority is loaded into each connection's context (the system's
    // list would be, at a cost of milliseconds per handshake).
    c.setCaCertificates({});
    c.setLocalCertificateChain(chain);
    c.setPrivateKey(key);
    c.setProtocol(QSsl::TlsV1_2OrLater);
    c.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Authenticated encryption with forward secrecy only: TLS 1.3's suites, and TLS 1.2's ECDHE suites with
    // AES-GCM or ChaCha20-Poly1305 (no CBC with SHA-1, no static RSA key exchange).
    QList<QSslCipher> ciphers;
    for (const QSslCipher &cipher : QSslConfiguration::supportedCiphers())
        if (IsServiceCipher(cipher.name()))
            ciphers << cipher;
    c.setCiphers(ciphers);
    *out = c;
    return true;
}

bool IsServiceCipher(const QString &name)
{
    // Example: "ECDHE-RSA-AES128-GCM-SHA256" passes, "ECDHE-RSA-AES128-SHA" and
    // "AES256-GCM-SHA384" do not.
    if (name.startsWith(QLatin1String("TLS_")))
        return true; // TLS 1.3: every suite is AEAD with forward secrecy
    return name.startsWith(QLatin1String("ECDHE-"))
           && (name.contains(QLatin1String("-GCM-")) || name.contains(QLatin1String("CHACHA20-POLY1305")));
}

namespace {

// The authorities of a trust file as last parsed, with the file's identity then (device, inode, size and
// the times of its last change, to the nanosecond). A client connects to the platform often (every room
// window, every download) and parsing the file was most of preparing a connection; a file rewritten or
// replaced since is read again.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileIdentity &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
               && modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec
               && changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // st_mtim and st_ctim carry the nanoseconds that the comparison uses.
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct ParsedTrust
{
    FileIdentity identity;
    QList<QSslCertificate> cas;
};

QList<QSslCertificate> trustedAuthorities(const QString &path)
{
    static QMutex lock;
    static QHash<QString, ParsedTrust> parsed;
    const std::optional<FileIdentity> before = identityOf(path);
    // A file that cannot be examined gives no authorities and is not cached.
    if (!before)
        return {};
    {
        QMutexLocker hold(&lock);
        const auto it = parsed.constFind(path);
        // The lock covers only the lookup; parsing runs unlocked, so two threads may parse one
        // file at once and the later insert wins.
        if (it != parsed.cend() && it->identity == *before)
            return it->cas;
    }
    const QList<QSslCertificate> cas = QSslCertificate::fromData(readSmallFile(path), QSsl::Pem);
    // Remembered only when the file did not change while it was read.
    if (identityOf(path) == before) {
        QMutexLocker hold(&lock);
        // Past 16 cached files the whole cache is dropped rather than one entry.
        if (parsed.size() > 16)
            parsed.clear();
        // An empty parse is cached too, so an unchanged file holding no certificate is not
        // reparsed.
        parsed.insert(path, ParsedTrust{*before, cas});
    }
    return cas;
}

} // namespace

bool ClientConfiguration(const QString &trustFile, QSslConfiguration *out, QString *error)
{
    // One look at the file on the way that succeeds (every room connection passes here): whether it is
    // missing is asked only when it gave no certificate.
    const QList<QSslCertificate> cas = trustedAuthorities(QFileInfo(trustFile).absoluteFilePath());
    if (cas.isEmpty() && !QFileInfo::exists(trustFile))
        return fail(error, MissingTrustText(QStringLiteral("%1 is missing").arg(QDir::toNativeSeparators(trustFile))));
    if (cas.isEmpty() || cas.first().isNull())
        return fail(error, MissingTrustText(QStringLiteral("%1 holds no certificate").arg(QDir::toNativeSeparators(trustFile))));
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setCaCertificates(cas); // only these: the system's authorities are not consulted
    c.setProtocol(QSsl::TlsV1_2OrLater);
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    *out = c;
    return true;
}

namespace {

// Qt's functions that hand a connection's TLS context to another connection (looked up once).
struct ContextSharing
{
    using Get = std::shared_ptr<QSslContext> (*)(QSslSocket *);
    using Set = void (*)(QSslSocket *, std::shared_ptr<QSslContext>);
    Get get = nullptr;
    Set set = nullptr;
};

const ContextSharing &contextSharing()
{
    // A function-local static is set up once, even when several threads call at once.
    static const ContextSharing sharing = [] {
        ContextSharing s;
        s.get = reinterpret_cast<ContextSharing::Get>(
            ::dlsym(RTLD_DEFAULT, "_ZN17QSslSocketPrivate10sslContextEP10QSslSocket"));
        s.set = reinterpret_cast<ContextSharing::Set>(::dlsym(
            RTLD_DEFAULT, "_ZN17QSslSocketPrivate22checkSettingSslContextEP10QSslSocketSt10shared_ptrI11QSslContextE"));
        // Both lookups or neither are kept, so a set function implies a get function.
        if (!s.get || !s.set)
            s = {};
        return s;
    }();
    return sharing;
}

// The client's side: the last session ticket each service gave, by service and trusted authorities.
struct ClientSessions
{
    QMutex lock;
    QHash<QString, QByteArray> tickets;
};

ClientSessions &clientSessions()
{
    static ClientSessions k;
    return k;
}

// A ticket resumes without the certificate being checked again: it is offered only while the same
// authorities are trusted as when it was given.
QString sessionKey(const QString &host, quint16 port, const QSslConfiguration &tls)
{
    return host + QLatin1Char(':') + QString::number(port) + QLatin1Char(':')
        + QString::number(qHashRange(tls.caCertificates().cbegin(), tls.caCertificates().cend()));
}

} // namespace

bool CanShareTlsContexts()
{
    return contextSharing().set != nullptr;
}

std::shared_ptr<QSslContext> TlsContextOf(QSslSocket *socket)
{
    return contextSharing().get ? contextSharing().get(socket) : nullptr;
}

void UseTlsContext(QSslSocket *socket, const std::shared_ptr<QSslContext> &context)
{
    if (context && contextSharing().set)
        contextSharing().set(socket, context);
}

void PrepareConnection(QSslSocket *socket, const QSslConfiguration &tls, const QString &host, quint16 port)
{
    const QString key = sessionKey(host, port, tls);
    QSslConfiguration offer = tls;
    // Session persistence must be on for Qt to hand out the tickets it receives.
    offer.setSslOption(QSsl::SslOptionDisableSessionPersistence, false); // the tickets given are kept
    {
        ClientSessions &k = clientSessions();
        QMutexLocker hold(&k.lock);
        // Each ticket is offered once: the connection offering it is given new ones.
        const QByteArray ticket = k.tickets.take(key);
        if (!ticket.isEmpty())
            offer.setSessionTicket(ticket);
    }
    socket->setSslConfiguration(offer);
    // Connected with the socket as context, so the handler goes away with the socket; the key is
    // the one computed here.
    QObject::connect(socket, &QSslSocket::newSessionTicketReceived, socket, [socket, key] {
        const QByteArray ticket = socket->sslConfiguration().sessionTicket();
        // Empty tickets and tickets over 16 KiB are not kept.
        if (ticket.isEmpty() || ticket.size() > 16 * 1024)
            return;
        ClientSessions &k = clientSessions();
        QMutexLocker hold(&k.lock);
        // The table holds at most 64 keys: a new key beyond that clears everything, while
        // replacing an existing key never does.
        if (k.tickets.size() >= 64 && !k.tickets.contains(key))
            k.tickets.clear();
        k.tickets.insert(key, ticket);
    });
}

void ForgetSessions()
{
    ClientSessions &k = clientSessions();
    QMutexLocker hold(&k.lock);
    k.tickets.clear();
}

QString TrustFileBeside(const void *symbolInModule)
{
    // The environment variable, when set, replaces the file beside the module.
    const QString env = qEnvironmentVariable("QV_PLATFORM_CA");
    if (!env.isEmpty())
        return env;
    return QDir(moduleFolder(symbolInModule)).filePath(QLatin1String(TrustFileName));
}

bool IssuedByTrusted(const QList<QSslCertificate> &chain, const QString &trustFile, const QString &host, QString *why)
{
    if (chain.isEmpty())
        return fail(why, QStringLiteral("no certificate"));
    // The trust file is read at every call, without the cache used by ClientConfiguration.
    const QList<QSslCertificate> cas = QSslCertificate::fromData(readSmallFile(trustFile), QSsl::Pem);
    if (cas.isEmpty())
        return fail(why, QStringLiteral("%1 is missing or holds no certificate").arg(QDir::toNativeSeparators(trustFile)));
    auto toX509 = [](const QSslCertificate &c) {
        const QByteArray der = c.toDer();
        const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
        // d2i_X509 advances p; the conversion goes through DER.
        return Cert(d2i_X509(nullptr, &p, long(der.size())));
    };
    struct StoreFree { void operator()(X509_STORE *s) const { X509_STORE_free(s); } };
    struct CtxFree { void operator()(X509_STORE_CTX *c) const { X509_STORE_CTX_free(c); } };
    // The stack owns its certificates, and sk_X509_pop_free frees each one with the stack.
    struct StackFree { void operator()(STACK_OF(X509) *s) const { sk_X509_pop_free(s, X509_free); } };
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
    if (!store || !untrusted)
        return fail(why, QStringLiteral("out of memory"));
    for (const QSslCertificate &ca : cas) {
        Cert x = toX509(ca);
        if (!x || X509_STORE_add_cert(store.get(), x.get()) != 1)
            return fail(why, QStringLiteral("%1 cannot be read").arg(QDir::toNativeSeparators(trustFile)));
    }
    Cert leaf = toX509(chain.first());
    if (!leaf)
        return fail(why, QStringLiteral("the certificate cannot be read"));
    for (qsizetype i = 1; i < chain.size(); ++i)
        if (X509 *x = toX509(chain[i]).release())
            sk_X509_push(untrusted.get(), x);
    // Declared last, the context is destroyed before the store, leaf and stack it refers to.
    std::unique_ptr<X509_STORE_CTX, CtxFree> ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), untrusted.get()) != 1)
        return fail(why, QStringLiteral("out of memory"));
    // Purpose SSL server makes verification require a leaf usable for server authentication.
    X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
    if (X509_verify_cert(ctx.get()) != 1)
        return fail(why, QString::fromLatin1(X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()))));
    const QByteArray h = host.toUtf8();
    // An IP literal is matched against the certificate's IP entries, anything else as a host name.
    const bool matches = QHostAddress(host).isNull() ? X509_check_host(leaf.get(), h.constData(), size_t(h.size()), 0, nullptr) == 1
                                                    : X509_check_ip_asc(leaf.get(), h.constData(), 0) == 1;
    if (!matches)
        return fail(why, QStringLiteral("the certificate is not for %1").arg(host));
    return true;
}

QString RefusalText(const QList<QSslError> &errors)
{
    QStringList why;
    // Repeated messages are kept once, in first-seen order.
    for (const QSslError &e : errors)
        if (!why.contains(e.errorString()))
            why << e.errorString();
    // Joined with "; "; with no errors a generic handshake text is used.
    return QStringLiteral("服务器的证书不是本平台签发的，连接已拒绝（%1）")
        .arg(why.isEmpty() ? QStringLiteral("TLS handshake failed") : why.join(QStringLiteral("; ")));
}

QString MissingTrustText(const QString &detail)
{
    return QStringLiteral("缺少平台证书，无法建立加密连接（%1）").arg(detail);
}

} // namespace platformtls
