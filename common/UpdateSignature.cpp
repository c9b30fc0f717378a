/*
 * Creates, stores and uses an Ed25519 key pair through OpenSSL's EVP interface to sign and check
 * update offers. EnsureKeyPair loads the existing private key or generates one and writes it as
 * owner-only PEM, then rewrites the public PEM from it. Sign reloads the private key from its file
 * on every call, while Verify takes the public key as PEM bytes already in memory. OfferMessage
 * builds the signed bytes, and SignOffer and VerifyOffer wrap Sign and Verify around it, so both
 * sides must pass the same version and program bytes.
 */
#include "UpdateSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace updatesig {

namespace {

// Deleters that let unique_ptr own OpenSSL objects, so every early return in the functions below
// frees what was allocated.
struct PkeyFree { void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); } };
struct BioFree { void operator()(BIO *b) const { BIO_free(b); } };
struct MdCtxFree { void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); } };
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Copies out the bytes gathered so far in a memory BIO; a BIO with no data gives an empty array.
QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? QByteArray(data, int(n)) : QByteArray();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // Key files are small PEM text, so a file over 64 KiB reads as empty, just like an unreadable
    // one, and callers treat either as no key.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 64 * 1024)
        return {};
    return f.readAll();
}

Pkey loadPrivateKey(const QString &file)
{
    const QByteArray pem = readFile(file);
    if (pem.isEmpty())
        return nullptr;
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return nullptr;
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    // Only Ed25519 keys are accepted; a valid PEM holding another key type is rejected the same
    // way as a broken one.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

bool writeFile(const QString &path, const QByteArray &data, bool ownerOnly)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Permissions are narrowed right after open, before any key bytes go into the file.
    if (ownerOnly && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    // Success needs every byte written and flushed; a short write counts as failure.
    return f.write(data) == data.size() && f.flush();
}

} // namespace

QString PrivateKeyFile(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("update-signing-key.pem"));
}

QString PublicKeyFile(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("update-signing-key.pub.pem"));
}

bool EnsureKeyPair(const QString &dataDir, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QDir().mkpath(dataDir))
        return fail(QStringLiteral("cannot create %1").arg(dataDir));
    const QString privFile = PrivateKeyFile(dataDir);
    Pkey key;
    // An existing private key is never replaced: if it cannot be read as Ed25519 the call fails
    // instead of generating a new key over it.
    if (QFileInfo::exists(privFile)) {
        key = loadPrivateKey(privFile);
        if (!key)
            return fail(QStringLiteral("%1 is not an Ed25519 private key").arg(privFile));
    } else {
        key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
        if (!key)
            return fail(QStringLiteral("cannot generate a signing key"));
        Bio out(BIO_new(BIO_s_mem()));
        if (!out || PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1
            || !writeFile(privFile, bioBytes(out.get()), true))
            return fail(QStringLiteral("cannot write %1").arg(privFile));
    }
    // The public key is derived from the private one on every successful call, so a missing or
    // altered public file is written again.
    Bio pub(BIO_new(BIO_s_mem()));
    if (!pub || PEM_write_bio_PUBKEY(pub.get(), key.get()) != 1
        || !writeFile(PublicKeyFile(dataDir), bioBytes(pub.get()), false))
        return fail(QStringLiteral("cannot write %1").arg(PublicKeyFile(dataDir)));
    return true;
}

QByteArray Sign(const QByteArray &data, const QString &privateKeyFile, QString *error)
{
    Pkey key = loadPrivateKey(privateKeyFile);
    if (!key) {
        if (error)
            *error = QStringLiteral("no signing key in %1").arg(privateKeyFile);
        return {};
    }
    MdCtx ctx(EVP_MD_CTX_new());
    // Ed25519 signs the whole message in one pass without a separate digest, so EVP_DigestSign is
    // called once with a buffer of exactly SignatureSize bytes; len returns the written size, and
    // anything other than 64 is treated as failure.
    QByteArray sig(SignatureSize, '\0');
    size_t len = size_t(sig.size());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &len,
                          reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
               != 1
        || len != size_t(SignatureSize)) {
        if (error)
            *error = QStringLiteral("signing failed");
        return {};
    }
    return sig;
}

bool Verify(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKeyPem)
{
    // A signature of the wrong length or an empty key PEM is rejected before any OpenSSL object is
    // created.
    if (signature.size() != SignatureSize || publicKeyPem.isEmpty())
        return false;
    Bio bio(BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())));
    if (!bio)
        return false;
    Pkey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return false;
    MdCtx ctx(EVP_MD_CTX_new());
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1
           && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                               size_t(signature.size()),
                               reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
                  == 1;
}

QByteArray OfferMessage(quint32 version, const QByteArray &program)
{
    // The layout is a fixed 22-byte prefix that includes its trailing NUL, then the 4 version
    // bytes with the most significant first, then the program. For example, version 0x01020304
    // appends the bytes 01 02 03 04.
    QByteArray message("quilvane update offer\0", 22);
    for (int shift = 24; shift >= 0; shift -= 8)
        message.append(char((version >> shift) & 0xff));
    return message + program;
}

QByteArray SignOffer(quint32 version, const QByteArray &program, const QString &privateKeyFile, QString *error)
{
    return Sign(OfferMessage(version, program), privateKeyFile, error);
}

bool VerifyOffer(quint32 version, const QByteArray &program, const QByteArray &signature,
                 const QByteArray &publicKeyPem)
{
    return Verify(OfferMessage(version, program), signature, publicKeyPem);
}

} // namespace updatesig
