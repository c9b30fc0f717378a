/*
 * Implements the remembered-password format with OpenSSL. Encryption writes the little-endian
 * length, zero-fills the GBK bytes to whole 16-byte blocks, encrypts them and hex-encodes the
 * result. Decryption reverses these steps, but finds the end of the text by trimming instead of by
 * the stored length.
 */
#include "StoredPassword.h"

#include "CommonServices.h"
#include "Gbk.h"
#include "IniFile.h"

#include <openssl/evp.h>

#include <memory>

namespace {

QByteArray keyBytes(const QString &keyText)
{
    // The key's Latin-1 bytes are cut to 16. A 3-character key becomes its 3 bytes followed by 13
    // zero bytes.
    QByteArray key = keyText.toLatin1().left(16);
    key.append(16 - key.size(), '\0');
    return key;
}

// Runs AES-128-ECB without padding over whole blocks; empty on any failure.
QByteArray aesEcb(const QByteArray &key, const QByteArray &in, bool encrypt)
{
    if (in.isEmpty())
        return {};
    // Padding is disabled, so input that is not a whole number of blocks is refused.
    if (in.size() % 16 != 0)
        return {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx)
        return {};
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                          nullptr, encrypt ? 1 : 0) != 1)
        return {};
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // With padding off, the final step adds nothing, and the resize gives exactly the input size;
    // the extra 16 bytes are only spare room.
    QByteArray out(in.size() + 16, '\0');
    int len1 = 0, len2 = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len1,
                         reinterpret_cast<const unsigned char *>(in.constData()), int(in.size())) != 1)
        return {};
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + len1, &len2) != 1)
        return {};
    out.resize(len1 + len2);
    return out;
}

} // namespace

QString DefaultStoredPasswordKey() { return QStringLiteral("qvk"); }

QString StoredPasswordKey()
{
    const QString k = IniFile(ProgramDir() + QStringLiteral("loginsl.dat"))
                          .readString(QStringLiteral("Other"), QStringLiteral("PasswordKey"));
    return k.isEmpty() ? DefaultStoredPasswordKey() : k;
}

QString EncryptStoredPassword(const QString &password, const QString &keyText)
{
    const QByteArray plain = gbk::encode(password);
    QByteArray stream(8, '\0');
    quint64 len = quint64(plain.size());
    // The length is written lowest byte first: a 5-byte GBK text gives 05 followed by seven 00
    // bytes.
    for (int i = 0; i < 8; ++i)
        stream[i] = char((len >> (8 * i)) & 0xFF);
    // An empty password stores only the 8 length bytes, which is 16 hex digits; decryption turns
    // that back into an empty text.
    if (!plain.isEmpty()) {
        QByteArray padded = plain;
        // A 5-byte text gets 11 zero bytes to reach 16. The outer % 16 keeps a 16-byte text at 16
        // instead of adding a full block.
        padded.append((16 - padded.size() % 16) % 16, '\0');
        const QByteArray cipher = aesEcb(keyBytes(keyText), padded, true);
        if (cipher.size() != padded.size())
            return {};
        stream += cipher;
    }
    return QString::fromLatin1(stream.toHex().toUpper());
}

QString DecryptStoredPassword(const QString &stored, const QString &keyText)
{
    const QString s = stored.trimmed();
    // At least the 16 hex digits of the length prefix are needed, and the count must be even to
    // form bytes.
    if (s.size() < 16 || s.size() % 2 != 0)
        return {};
    for (QChar c : s)
        if (!isxdigit(c.toLatin1()))
            return {};
    const QByteArray stream = QByteArray::fromHex(s.toLatin1());
    const QByteArray body = stream.mid(8);
    if (body.isEmpty())
        return {};
    // A body that is not a whole number of blocks makes aesEcb return empty, so the result is
    // empty.
    const QByteArray plain = aesEcb(keyBytes(keyText), body, false);
    if (plain.isEmpty())
        return {};
    // The stored length is not trusted to cut the text; the zero fill goes with the trimming.
    QString text = gbk::decodeZ(plain.constData(), int(plain.size()));
    // Whitespace and characters below 0x20 are removed from both ends, so the zero fill goes and
    // any leading or trailing spaces of the password go with it.
    int b = 0, e = int(text.size());
    while (b < e && (text.at(b).isSpace() || text.at(b).unicode() < 0x20))
        ++b;
    while (e > b && (text.at(e - 1).isSpace() || text.at(e - 1).unicode() < 0x20))
        --e;
    return text.mid(b, e - b);
}
