#include "BytePack.h"
#include "Gbk.h"

#include <gtest/gtest.h>

TEST(BytePack, WritesLittleEndianFields)
{
    ByteWriter w;
    w.u32(0x2030).u16(0x1234).u8(7).i32(-2).u64(0x0102030405060708ull);
    const QByteArray expect("\x30\x20\x00\x00\x34\x12\x07\xFE\xFF\xFF\xFF\x08\x07\x06\x05\x04\x03\x02\x01", 19);
    EXPECT_EQ(w.data(), expect);

    ByteReader r(w.data());
    EXPECT_EQ(r.u32(), 0x2030u);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u8(), 7);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.u64(), 0x0102030405060708ull);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

TEST(BytePack, ShortStringIsLengthByteTextAndPaddingOfFixedWidth)
{
    ByteWriter w;
    w.shortString(QStringLiteral("张三x"), 8);
    ASSERT_EQ(w.size(), 8);
    EXPECT_EQ(w.data(), QByteArray("\x05\xD5\xC5\xC8\xFDx\x00\x00", 8));

    // Cut to width - 1 bytes without splitting a character.
    ByteWriter cut;
    cut.shortString(QStringLiteral("a张三"), 5); // room 4: "a" + 张 (3 bytes); 三 would split
    EXPECT_EQ(cut.data(), QByteArray("\x03" "a\xD5\xC5\x00", 5));

    const QByteArray both = w.data() + cut.data();
    ByteReader r(both);
    EXPECT_EQ(r.shortString(8), QStringLiteral("张三x"));
    EXPECT_EQ(r.shortString(5), QStringLiteral("a张"));
    EXPECT_TRUE(r.ok());
}

TEST(BytePack, ReaderRefusesEverythingPastTheEnd)
{
    const QByteArray three("\x01\x02\x03", 3);
    ByteReader r(three);
    EXPECT_EQ(r.u16(), 0x0201);
    EXPECT_EQ(r.u32(), 0u); // only one byte left
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.u8(), 0);   // stays failed
    EXPECT_EQ(r.remaining(), 0);

    // A length byte larger than its field, a field longer than the data, a string16 past the end.
    struct Case { QByteArray data; int width; };
    const Case bad[] = {{QByteArray("\x09" "abcd", 5), 5}, {QByteArray("\x01" "a", 2), 8}};
    for (const Case &c : bad) {
        ByteReader br(c.data);
        EXPECT_EQ(br.shortString(c.width), QString());
        EXPECT_TRUE(br.failed());
    }
    const QByteArray shortText("\x10\x00" "abc", 5);
    ByteReader s16(shortText);
    EXPECT_EQ(s16.string16(), QString());
    EXPECT_TRUE(s16.failed());
    ByteReader neg(three);
    neg.skip(-1);
    EXPECT_TRUE(neg.failed());
}

TEST(BytePack, FixedZStringAndString16RoundTrip)
{
    ByteWriter w;
    w.fixedZString(QStringLiteral("房间一"), 6).string16(QStringLiteral("公告"), 3);
    // "房间一" is 6 bytes; the field keeps 5 and a terminator, so only "房间" survives.
    EXPECT_EQ(w.size(), 6 + 2 + 2);
    ByteReader r(w.data());
    EXPECT_EQ(r.fixedZString(6), QStringLiteral("房间"));
    EXPECT_EQ(r.string16(), QStringLiteral("公"));
    EXPECT_TRUE(r.ok());

    ByteWriter p;
    p.u32(0).u32(9);
    p.patchU32(0, 0xAABBCCDD);
    p.patchU32(6, 1); // out of range: ignored
    EXPECT_EQ(readLE32(p.data().constData()), 0xAABBCCDDu);
    EXPECT_EQ(readLE32(p.data().constData() + 4), 9u);
}
