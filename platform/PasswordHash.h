#pragma once
// Salted PBKDF2-HMAC-SHA256 password records. The secret that is hashed is the password digest the login
// packets carry (32 hexadecimal digits of MD5 over the password), so that every request that proves the
// password (sign-in, bank) can be checked against one record; plain passwords are never stored.
#include <QByteArray>
#include <QString>

namespace passwordhash {

constexpr int DefaultIterations = 120000;
constexpr int MinimumIterations = 1000;

// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>" for a digest, with a fresh 16-byte salt.
QString MakeRecord(const QString &digest, int iterations);
// True when the record was made from this digest (compared in constant time). A malformed record or a
// digest that is not 32 hexadecimal digits never verifies.
bool Verify(const QString &digest, const QString &record);
// A digest is 32 hexadecimal digits; upper case is accepted and folded.
bool IsDigest(const QString &digest);

// A random password of `length` characters from letters and digits that are hard to confuse.
QString RandomPassword(int length = 8);

} // namespace passwordhash
