/*
 * Derives salted PBKDF2-HMAC-SHA256 hashes of a lower-cased password digest. MakeRecord packs
 * iterations, a fresh random salt and the hash into a '$'-separated record; Verify splits such a
 * record, re-derives with its salt and iteration count, and compares the hashes in constant time.
 * IsDigest is the format gate Verify applies first, and RandomPassword draws characters from the
 * operating system's generator.
 */
#include "PasswordHash.h"

#include <QRandomGenerator>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace passwordhash {

namespace {

constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;
// Bounds the work one record can demand: MakeRecord clamps to it, Verify rejects anything above
// it.
constexpr int MaximumIterations = 10000000;

// Yields an empty array when OpenSSL fails; both callers treat empty as failure.
QByteArray derive(const QByteArray &secret, const QByteArray &salt, int iterations)
{
    QByteArray out(HashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), HashBytes, reinterpret_cast<unsigned char *>(out.data()))
        != 1)
        return {};
    return out;
}

} // namespace

bool IsDigest(const QString &digest)
{
    if (digest.size() != 32)
        return false;
    for (QChar c : digest) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

QString MakeRecord(const QString &digest, int iterations)
{
    // A requested count of 500, for example, is raised to MinimumIterations (1000).
    iterations = qBound(MinimumIterations, iterations, MaximumIterations);
    QByteArray salt(SaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), SaltBytes) != 1)
        return {};
    // Lower-casing makes an upper-case digest hash to the same record as its lower-case form.
    const QByteArray hash = derive(digest.toLower().toLatin1(), salt, iterations);
    if (hash.isEmpty())
        return {};
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(QString::number(iterations), QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool Verify(const QString &digest, const QString &record)
{
    if (!IsDigest(digest))
        return false;
    const QStringList parts = record.split(QLatin1Char('$'));
    // Base64 never contains '$', so a well-formed record splits into exactly four fields.
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > MaximumIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto expected = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Any base64 error, an empty salt or a hash that is not 32 bytes fails verification.
    if (!salt || !expected || salt.decoded.isEmpty() || expected.decoded.size() != HashBytes)
        return false;
    const QByteArray actual = derive(digest.toLower().toLatin1(), salt.decoded, iterations);
    return actual.size() == HashBytes && CRYPTO_memcmp(actual.constData(), expected.decoded.constData(), HashBytes) == 0;
}

QString RandomPassword(int length)
{
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
    // sizeof counts the terminating NUL, which must not be drawn.
    const int n = int(sizeof alphabet) - 1;
    QString out;
    // A length of zero or less still yields one character.
    for (int i = 0; i < qMax(1, length); ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(n)]);
    return out;
}

} // namespace passwordhash
