#pragma once
// The remembered password of an account as kept in "[user] path" of its Config.dat: an 8-byte
// little-endian plaintext length, then the GBK text in zero-filled 16-byte blocks each encrypted with
// AES-128 ECB, every byte written as two upper-case hexadecimal digits.
#include <QString>

// The key text (at most 16 bytes are used, zero-filled to 16). The installation may set it in loginsl.dat
// [Other] PasswordKey; the built-in default applies when it is absent.
QString StoredPasswordKey();
QString DefaultStoredPasswordKey();

QString EncryptStoredPassword(const QString &password, const QString &keyText);
// Decrypted text with the zero fill and surrounding blanks/control characters trimmed; an empty text
// when the stored value is not valid hexadecimal or cannot be decrypted.
QString DecryptStoredPassword(const QString &stored, const QString &keyText);
