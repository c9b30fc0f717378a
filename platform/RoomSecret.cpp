/*
 * Loads or creates the 32-byte key, then seals and unseals room passwords with AES-256-GCM through
 * OpenSSL. open or useEphemeralKey must run first: until m_key holds exactly 32 bytes, seal
 * returns an empty string and unseal returns nothing. seal draws a random nonce, binds the room
 * text in as associated data and emits the prefix followed by base64 of nonce, cipher text and
 * tag. unseal splits that layout apart and relies on the tag check to reject another key, another
 * room or changed bytes.
 */
#include "RoomSecret.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr int KeyBytes = 32;
constexpr int NonceBytes = 12;
constexpr int TagBytes = 16;

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Room 7 gives "quilvane room 7", so a text sealed for room 7 fails the tag check when it is
// opened as any other room.
QByteArray associated(qint32 room) { return QByteArray("quilvane room ") + QByteArray::number(room); }

// Creates the file with owner-only permissions from the start, never over an existing one.
bool writeNewKey(const QString &path, const QByteArray &key)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the open fail when the file already exists, even one created after the
    // existence check, so a key is never overwritten.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, key.constData(), size_t(key.size())) == key.size();
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    // After a short write or a failed sync the file is removed, so the next start makes a new key
    // instead of reading a damaged one.
    if (!written || !synced) {
        QFile::remove(path);
        return false;
    }
    return true;
}

} // namespace

bool RoomSecret::open(const QString &keyFile, QString *error)
{
    // Cleared first, so any failure below leaves the object closed.
    m_key.clear();
    if (!QFileInfo::exists(keyFile)) {
        QByteArray key(KeyBytes, Qt::Uninitialized);
        if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), KeyBytes) != 1 || !writeNewKey(keyFile, key)) {
            if (error)
                *error = QStringLiteral("cannot make the room password key %1").arg(keyFile);
            return false;
        }
    }
    QFile f(keyFile);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read the room password key %1").arg(keyFile);
        return false;
    }
    // One byte more than a key is read so that a longer file is caught as well: 33 bytes fail the
    // size check just as 31 do.
    const QByteArray key = f.read(KeyBytes + 1);
    if (key.size() != KeyBytes) {
        if (error)
            *error = QStringLiteral("the room password key %1 is damaged (it must hold %2 bytes)")
                         .arg(keyFile, QString::number(KeyBytes));
        return false;
    }
    // A key file that others may read is narrowed to its owner.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_key = key;
    return true;
}

void RoomSecret::useEphemeralKey()
{
    m_key = QByteArray(KeyBytes, Qt::Uninitialized);
    // When no random bytes come, the key is cleared and the object stays closed.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(m_key.data()), KeyBytes) != 1)
        m_key.clear();
}

QString RoomSecret::seal(qint32 room, const QString &password) const
{
    if (password.isEmpty() || !isOpen())
        return QString();
    const QByteArray plain = password.toUtf8();
    const QByteArray aad = associated(room);
    QByteArray nonce(NonceBytes, Qt::Uninitialized);
    // A fresh nonce for each call, so sealing the same password twice gives different texts.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), NonceBytes) != 1)
        return QString();
    Ctx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // GCM output is as long as its input; the extra 16 bytes are only headroom.
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    QByteArray tag(TagBytes, Qt::Uninitialized);
    int len = 0, total = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(m_key.constData());
    const auto *n = reinterpret_cast<const unsigned char *>(nonce.constData());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceBytes, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k, n) != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(aad.constData()),
                             int(aad.size())) != 1
        || EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len,
                             reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size())) != 1)
        return QString();
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + total, &len) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagBytes, tag.data()) != 1)
        return QString();
    total += len;
    out.truncate(total);
    // A 5-byte password gives 12 + 5 + 16 = 33 bytes, which is 44 base64 characters and 54 with
    // the prefix.
    return prefix() + QString::fromLatin1((nonce + out + tag).toBase64());
}

std::optional<QString> RoomSecret::unseal(qint32 room, const QString &stored) const
{
    // An empty stored value means a room without a password and opens to an empty string. This is
    // checked before the key, so it works even on a closed object.
    if (stored.isEmpty())
        return QString();
    if (!isSealed(stored) || !isOpen())
        return std::nullopt;
    const QByteArray raw = QByteArray::fromBase64(stored.mid(prefix().size()).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    // A base64 error yields an empty array, which this check rejects along with anything shorter
    // than nonce plus tag (28 bytes).
    if (raw.size() < NonceBytes + TagBytes)
        return std::nullopt;
    const QByteArray nonce = raw.left(NonceBytes);
    const QByteArray cipher = raw.mid(NonceBytes, raw.size() - NonceBytes - TagBytes);
    QByteArray tag = raw.right(TagBytes);
    const QByteArray aad = associated(room);
    Ctx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray out(cipher.size() + 16, Qt::Uninitialized);
    int len = 0, total = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(m_key.constData());
    const auto *n = reinterpret_cast<const unsigned char *>(nonce.constData());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceBytes, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k, n) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(aad.constData()),
                             int(aad.size())) != 1
        || EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len,
                             reinterpret_cast<const unsigned char *>(cipher.constData()), int(cipher.size())) != 1)
        return std::nullopt;
    total = len;
    // The expected tag must be set before the final call, which checks it against key, nonce, room
    // text and cipher text. On any mismatch the deciphered bytes are dropped and nothing is
    // returned.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagBytes, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + total, &len) != 1)
        return std::nullopt;
    total += len;
    out.truncate(total);
    return QString::fromUtf8(out);
}
