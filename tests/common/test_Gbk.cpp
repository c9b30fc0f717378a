#include "Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

TEST(Gbk, RoundTripsChineseAndAscii)
{
    const QString text = QStringLiteral("张三 abc 聊天室！");
    const QByteArray bytes = gbk::encode(text);
    // 张 = D5 C5, 三 = C8 FD in GBK.
    EXPECT_EQ(bytes.left(4), QByteArray("\xD5\xC5\xC8\xFD"));
    EXPECT_EQ(bytes.size(), 2 + 2 + 5 + 2 * 4);
    EXPECT_EQ(gbk::decode(bytes), text);
    EXPECT_EQ(gbk::byteLength(text), bytes.size());
}

TEST(Gbk, UnmappableCharacterBecomesOneQuestionMark)
{
    // An emoji outside the code page must not vanish silently or grow into several replacement bytes.
    const QByteArray b = gbk::encode(QString::fromUtf8("a\xF0\x9F\x98\x80" "b"));
    EXPECT_EQ(b, QByteArray("a?b"));
    // The characters after an unmappable one are written as usual.
    EXPECT_EQ(gbk::encode(QString::fromUtf8("\xF0\x9F\x98\x80张\xEF\xBF\xBD三")), QByteArray("?\xD5\xC5?\xC8\xFD"));
    EXPECT_EQ(gbk::cutText(QString::fromUtf8("\xF0\x9F\x98\x80张三"), 3), QStringLiteral("?张"));
}

TEST(Gbk, CutNeverSplitsADoubleByteCharacter)
{
    const QByteArray b = gbk::encode(QStringLiteral("ab张三"));
    struct Case { int max; QByteArray expect; };
    const Case cases[] = {
        {0, {}}, {1, "a"}, {2, "ab"}, {3, "ab"}, {4, "ab\xD5\xC5"}, {5, "ab\xD5\xC5"}, {6, b}, {100, b},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gbk::cut(b, c.max), c.expect) << "max " << c.max;
    EXPECT_EQ(gbk::cutText(QStringLiteral("ab张三"), 5), QStringLiteral("ab张"));
}

TEST(Gbk, DecodeZStopsAtTerminatorAndBound)
{
    const char raw[] = {'h', 'i', '\0', 'x'};
    EXPECT_EQ(gbk::decodeZ(raw, 4), QStringLiteral("hi"));
    EXPECT_EQ(gbk::decodeZ(raw, 1), QStringLiteral("h"));
    EXPECT_EQ(gbk::decodeZ(nullptr, 4), QString());
}

TEST(Gbk, BrokenBytesDecodeWithoutFailing)
{
    // A lone lead byte at the end and an invalid trail byte.
    const QString s = gbk::decode(QByteArray("ok\x81", 3));
    EXPECT_TRUE(s.startsWith(QStringLiteral("ok")));
    // A character cut off at the end shows as a replacement character instead of vanishing.
    EXPECT_EQ(s, QStringLiteral("ok\uFFFD"));
    EXPECT_EQ(gbk::decode(QByteArray("\xFD", 1)), QStringLiteral("\uFFFD"));
    EXPECT_EQ(gbk::decode(QByteArray("\x81\x20\x81", 3)), QStringLiteral("\uFFFD \uFFFD"));
    EXPECT_EQ(gbk::decode(QByteArray("\xD5\xC5", 2)), QStringLiteral("张"));
    EXPECT_FALSE(gbk::decode(QByteArray("\xFF\xFF\x80", 3)).isNull());
}

// Plain ASCII takes a shortcut past the codec: every byte below 0x80 must come out as the codec gives it,
// and a text with one byte above stays on the codec.
TEST(Gbk, AsciiShortcutMatchesTheCodec)
{
    QByteArray all;
    for (int b = 1; b < 0x80; ++b)
        all.append(char(b));
    QStringDecoder decoder("GBK", QStringDecoder::Flag::Stateless);
    QStringEncoder encoder("GBK", QStringEncoder::Flag::Stateless);
    ASSERT_TRUE(decoder.isValid() && encoder.isValid());
    const QString byCodec = decoder.decode(all);
    ASSERT_EQ(byCodec.size(), all.size());
    EXPECT_EQ(gbk::decode(all), byCodec);
    EXPECT_EQ(gbk::encode(byCodec), QByteArray(encoder.encode(byCodec)));
    EXPECT_EQ(gbk::encode(byCodec), all);
    EXPECT_EQ(gbk::decode(all + "\xD5\xC5"), byCodec + QStringLiteral("张"));
    EXPECT_EQ(gbk::encode(byCodec + QStringLiteral("张")), all + "\xD5\xC5");
}
