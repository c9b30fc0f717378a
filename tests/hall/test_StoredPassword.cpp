#include "StoredPassword.h"

#include <gtest/gtest.h>

TEST(StoredPassword, AbcIsLengthFieldAndOneBlockInUpperCaseHex)
{
    const QString s = EncryptStoredPassword("abc", DefaultStoredPasswordKey());
    ASSERT_EQ(s.size(), 48);
    EXPECT_TRUE(s.startsWith("0300000000000000"));
    EXPECT_EQ(s, s.toUpper());
    EXPECT_EQ(DecryptStoredPassword(s, DefaultStoredPasswordKey()), QStringLiteral("abc"));
    // Lower-case digits are accepted when reading.
    EXPECT_EQ(DecryptStoredPassword(s.toLower(), DefaultStoredPasswordKey()), QStringLiteral("abc"));
}

TEST(StoredPassword, RoundTripsAcrossBlockBoundariesAndTrimsBlanks)
{
    const QString cases[] = {"a", "0123456789abcdef", "0123456789abcdefX", "密码12", "  spaced  "};
    for (const QString &p : cases) {
        const QString enc = EncryptStoredPassword(p, "key");
        EXPECT_EQ(DecryptStoredPassword(enc, "key"), p.trimmed()) << p.toStdString();
    }
    // A 16-byte password fills exactly one block: 8 + 16 bytes.
    EXPECT_EQ(EncryptStoredPassword("0123456789abcdef", "key").size(), 48);
    EXPECT_EQ(EncryptStoredPassword("", "key"), QStringLiteral("0000000000000000"));
}

TEST(StoredPassword, UnreadableValuesGiveNoPassword)
{
    const QString good = EncryptStoredPassword("secret", "key");
    const QString bad[] = {"", "XYZ", "0300000000000000", good.left(good.size() - 1), good.left(40),
                           QString(good).replace(20, 1, "G")};
    for (const QString &b : bad)
        EXPECT_EQ(DecryptStoredPassword(b, "key"), QString()) << b.toStdString();
    // Another key gives garbage, never the password.
    EXPECT_NE(DecryptStoredPassword(good, "other"), QStringLiteral("secret"));
}

// Fixed values of the format for the built-in key "qvk" (zero-filled to 16 bytes), made outside this code
// with `openssl enc -aes-128-ecb -nopad` over the zero-filled GBK text: the length field, then the blocks.
TEST(StoredPassword, KnownPasswordsGiveTheirFixedCiphertext)
{
    const struct
    {
        QString password;
        QString stored;
    } cases[] = {
        {"abc", "0300000000000000" "1EFE71FFC26A44A9ADBD384B9F3C6DB8"},
        {"0123456789abcdefX", "1100000000000000" "54FEFB830EAA5BD749BA75CE65761552"
                              "464076CD11281628747203F01A45E5C9"},
        {QStringLiteral("密码"), "0400000000000000" "6F8F31FE8FEBE555A7068502C87F84B2"},
    };
    ASSERT_EQ(DefaultStoredPasswordKey(), QStringLiteral("qvk"));
    for (const auto &c : cases) {
        EXPECT_EQ(EncryptStoredPassword(c.password, DefaultStoredPasswordKey()), c.stored) << c.password.toStdString();
        EXPECT_EQ(DecryptStoredPassword(c.stored, DefaultStoredPasswordKey()), c.password) << c.password.toStdString();
    }
}
