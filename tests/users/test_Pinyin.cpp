// Pinyin of GBK text: the special rows, the syllable table and the byte walk.
#include "Gbk.h"
#include "UserTestSupport.h"
#include "Pinyin.h"

#include <gtest/gtest.h>

namespace {

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

TEST(Pinyin, NicknameAndAccountGiveInitialsAndFullForms)
{
    EXPECT_EQ(pinyin::initials(QStringLiteral("张三\t12345")), QStringLiteral("ZS12345"));
    EXPECT_EQ(pinyin::full(QStringLiteral("张三\t12345")), QStringLiteral("ZHANGSAN12345"));
}

TEST(Pinyin, TextsAndTheirTwoForms)
{
    struct Case
    {
        const char *text;
        const char *initials;
        const char *full;
    };
    const Case cases[] = {
        {"Ab c-9", "ABC9", "ABC9"},                     // Latin kept upper-cased, signs dropped
        {"Ａｂ１！", "AB1", "AB1"},                      // full-width letters and digits; the sign gives nothing
        {"αβγδεζΩ", "ABGDEZO", "ABGDEZO"},              // Greek letters by the first letter of their names
        {"①⑩ⅫⅰⅤ", "11012" "1" "5", "11012" "1" "5"},    // enclosed and roman numbers as digits
        {"长重行乐", "CZXL", "CHANGZHONGXINGLE"},        // a character of several readings has one
        {"吕女略居", "LNLJ", "LVNVLVEJU"},               // ü written v; after j, q and x it is u
        {"★小★", "?X?", "XIAO"},                        // a character without a reading: "?" or nothing
        {"〇", "L", "LING"},                             // the ideographic zero has its reading
        {"", "", ""},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(pinyin::initials(text), QString::fromUtf8(c.initials)) << c.text;
        EXPECT_EQ(pinyin::full(text), QString::fromUtf8(c.full)) << c.text;
    }
}

TEST(Pinyin, ByteWalkOnBrokenAndUnusualBytes)
{
    using pinyin::Form;
    struct Case
    {
        QByteArray in;
        const char *marked;
        const char *plain;
    };
    const Case cases[] = {
        {bytes({0xD5}), "", ""},                       // a lead byte at the end is a single, dropped
        {bytes({0xD5, 0x31, 0xC8, 0xFD}), "1S", "1SAN"}, // a lead before a byte below 0x40 is a single
        {bytes({0x80, 0x41}), "A", "A"},               // 0x80 is a single byte
        {bytes({0xA2, 0xA0}), "?", ""},                // row A2 below its numbers
        {bytes({0xA2, 0xAB}), "?", ""},                // row A2, a code without a number
        {bytes({0xA3, 0xA1, 0xA3, 0xDA}), "Z", "Z"},   // full-width "!" gives nothing, "Z" is kept
        {bytes({0xA6, 0xB9, 0xA6, 0xC1}), "A", "A"},   // row A6 between the two alphabets gives nothing
        {bytes({0xFF, 0xFF, 0x41}), "?A", "A"},        // codes outside the table have no reading
        {bytes({0xFE, 0x7F}), "?", ""},                // 0x7F is no GBK trail byte
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pinyin::fromGbk(c.in, Form::Initials, true), QLatin1String(c.marked)) << c.in.toHex().constData();
        EXPECT_EQ(pinyin::fromGbk(c.in, Form::Full, false), QLatin1String(c.plain)) << c.in.toHex().constData();
    }
}

TEST(Pinyin, ResultIsCutTo255Characters)
{
    EXPECT_EQ(pinyin::full(QString(300, QLatin1Char('a'))), QString(255, QLatin1Char('A')));
    const QString longName = QString(60, QChar(0x5F20)); // 张 x 60: 300 letters in full
    const QString full = pinyin::full(longName);
    EXPECT_EQ(full.size(), 255);
    EXPECT_TRUE(full.startsWith(QStringLiteral("ZHANGZHANG")));
    EXPECT_EQ(pinyin::initials(longName), QString(60, QLatin1Char('Z')));
}

TEST(PinyinTable, SyllablesAreToneless)
{
    ASSERT_GT(pinyin::syllableCount(), 380);
    bool seenV = false;
    for (int n = 1; n <= pinyin::syllableCount(); ++n) {
        const QByteArray s(pinyin::syllable(n));
        ASSERT_FALSE(s.isEmpty()) << n;
        ASSERT_LE(s.size(), 6) << s.constData();
        for (char c : s)
            ASSERT_TRUE(c >= 'a' && c <= 'z') << s.constData();
        // Alphabetical, with the syllables written with v last.
        const bool hasV = s.contains('v');
        EXPECT_FALSE(seenV && !hasV) << s.constData();
        seenV = seenV || hasV;
        if (n > 1 && hasV == QByteArray(pinyin::syllable(n - 1)).contains('v'))
            EXPECT_LT(QByteArray(pinyin::syllable(n - 1)), s);
    }
    EXPECT_EQ(QByteArray(pinyin::syllable(1)), "a");
    EXPECT_EQ(QByteArray(pinyin::syllable(0)), "");
    EXPECT_EQ(QByteArray(pinyin::syllable(pinyin::syllableCount() + 1)), "");
}

// GB2312 orders its 3755 level-1 characters by reading: the table must follow that order, which catches a
// shifted index or a code read through the wrong code page. Every GB2312 character has a reading.
TEST(PinyinTable, Gb2312CharactersHaveReadingsInTheStandardsOrder)
{
    QByteArray previous;
    int level1 = 0;
    for (int lead = 0xB0; lead <= 0xF7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail > 0xF9)
                continue; // unassigned
            const int n = pinyin::syllableNumber(uchar(lead), uchar(trail));
            ASSERT_NE(n, 0) << QByteArray(bytes({lead, trail})).toHex().constData();
            if (lead > 0xD7)
                continue;
            ++level1;
            QByteArray key(pinyin::syllable(n));
            key.replace('v', 'u'); // the standard sorts lü right after lu
            EXPECT_LE(previous, key) << gbk::decode(bytes({lead, trail})).toStdString();
            previous = key;
        }
    EXPECT_EQ(level1, 3755);
    EXPECT_EQ(previous, "zuo");
}

TEST(PinyinTable, TableReadsTheCodeOfTheProgramsCodec)
{
    // A few characters outside GB2312 (GBK only) and the ends of the table.
    const struct
    {
        const char *text;
        const char *syllable;
    } cases[] = {{"啊", "a"}, {"座", "zuo"}, {"亍", "chu"}, {"丂", "kao"}, {"镕", "rong"}, {"喆", "zhe"}};
    for (const auto &c : cases) {
        const QByteArray code = gbk::encode(QString::fromUtf8(c.text));
        ASSERT_EQ(code.size(), 2) << c.text;
        EXPECT_EQ(QByteArray(pinyin::syllable(pinyin::syllableNumber(uchar(code[0]), uchar(code[1])))),
                  QByteArray(c.syllable))
            << c.text;
    }
    EXPECT_EQ(pinyin::syllableNumber(0x80, 0x40), 0);
    EXPECT_EQ(pinyin::syllableNumber(0x81, 0x3F), 0);
    EXPECT_EQ(pinyin::syllableNumber(0xFF, 0x40), 0);
}

} // namespace
