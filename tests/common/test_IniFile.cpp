#include "Gbk.h"
#include "IniFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::readAll;
using testsupport::writeAll;

class IniFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name = QStringLiteral("a.ini")) const { return dir.filePath(name); }
};

TEST_F(IniFileTest, ReadsGbkTextWithCaseInsensitiveNamesAndDefaults)
{
    QByteArray content = "; comment\r\n[Server]\r\nServerCount = 2\r\nserver1=127.0.0.1\r\nName=";
    content += gbk::encode(QStringLiteral("张三"));
    content += "\r\nHex=0x1F\r\nDollar=$10\r\nBad=12abc\r\n[Other]\r\nserver1=second\r\n[SERVER]\r\nLate=1\r\n";
    ASSERT_TRUE(writeAll(path(), content));

    IniFile ini(path());
    EXPECT_EQ(ini.readString("server", "SERVER1"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ini.readString("SERVER", "name"), QStringLiteral("张三"));
    EXPECT_EQ(ini.readString("Server", "missing", "dflt"), QStringLiteral("dflt"));
    EXPECT_EQ(ini.readString("Nope", "server1", "d"), QStringLiteral("d"));
    // The first section of a name wins; a later duplicate is not merged.
    EXPECT_EQ(ini.readString("server", "Late", "none"), QStringLiteral("none"));

    struct Case { const char *key; int def; int expect; };
    const Case ints[] = {{"ServerCount", 0, 2}, {"Hex", 0, 31}, {"Dollar", 0, 16}, {"Bad", 7, 7},
                         {"Name", -1, -1}, {"Missing", 42, 42}};
    for (const Case &c : ints)
        EXPECT_EQ(ini.readInteger("Server", c.key, c.def), c.expect) << c.key;
    EXPECT_EQ(ini.keys("server"), (QStringList{"ServerCount", "server1", "Name", "Hex", "Dollar", "Bad"}));
    EXPECT_EQ(ini.sections(), (QStringList{"Server", "Other"}));
}

// One pair of enclosing quotes, double or single, is stripped; anything else about quotes stays as written.
TEST_F(IniFileTest, OnePairOfEnclosingQuotesIsStripped)
{
    ASSERT_TRUE(writeAll(path(), "[Q]\r\n"
                                 "double=\"a b\"\r\n"
                                 "single='c'\r\n"
                                 "padded =  \" d \"  \r\n"
                                 "twice=\"\"e\"\"\r\n"
                                 "empty=\"\"\r\n"
                                 "lone=\"\r\n"
                                 "open=\"f\r\n"
                                 "mixed=\"g'\r\n"
                                 "inner=h\"i\"\r\n"
                                 "number=\"12\"\r\n"));
    IniFile ini(path());
    const struct
    {
        const char *key;
        const char *value;
    } cases[] = {
        {"double", "a b"}, {"single", "c"}, {"padded", " d "}, {"twice", "\"e\""}, {"empty", ""},
        {"lone", "\""},   {"open", "\"f"}, {"mixed", "\"g'"},  {"inner", "h\"i\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ini.readString("Q", c.key, "default"), QString::fromLatin1(c.value)) << c.key;
    EXPECT_EQ(ini.readInteger("Q", "number", 0), 12);
}

TEST_F(IniFileTest, WriteKeepsEveryOtherLineInOrderWithCrLf)
{
    const QByteArray before = "; keep me\r\n[A]\r\nx=1\r\n  ; inner note\r\ny=2\r\n\r\n[B]\r\nz=3\r\ngarbage line\r\n";
    ASSERT_TRUE(writeAll(path(), before));
    IniFile ini(path());
    ASSERT_TRUE(ini.writeString("a", "Y", QStringLiteral("二")));  // replace, keep the file's spelling of the key
    ASSERT_TRUE(ini.writeInteger("A", "new", 5));                 // insert after the section's last line
    ASSERT_TRUE(ini.writeString("C", "k", "v"));                  // new section at the end
    QByteArray expect = "; keep me\r\n[A]\r\nx=1\r\n  ; inner note\r\ny=";
    expect += gbk::encode(QStringLiteral("二"));
    expect += "\r\nnew=5\r\n\r\n[B]\r\nz=3\r\ngarbage line\r\n\r\n[C]\r\nk=v\r\n";
    EXPECT_EQ(readAll(path()), expect);
    EXPECT_EQ(ini.readInteger("A", "NEW", 0), 5);

    ASSERT_TRUE(ini.deleteKey("A", "x"));
    ASSERT_TRUE(ini.eraseSection("b"));
    EXPECT_FALSE(ini.valueExists("A", "x"));
    EXPECT_FALSE(ini.sectionExists("B"));
    EXPECT_EQ(ini.readString("C", "k"), QStringLiteral("v"));
}

TEST_F(IniFileTest, NamesWithBlanksAroundThemAreTheTrimmedNames)
{
    ASSERT_TRUE(writeAll(path(), "[ Font ]\r\n Size = 9 \r\n"));
    IniFile ini(path());
    EXPECT_EQ(ini.readString("Font", "Size"), QStringLiteral("9"));
    EXPECT_EQ(ini.readString(" font ", " size "), QStringLiteral("9"));
    EXPECT_TRUE(ini.valueExists("FONT ", "\tSize"));
    // A write with a padded name finds the section and key it wrote before instead of adding them again.
    ASSERT_TRUE(ini.writeString(" Colour ", " Name ", "red"));
    ASSERT_TRUE(ini.writeString(" Colour ", " Name ", "blue"));
    EXPECT_EQ(ini.readString(" Colour ", " Name "), QStringLiteral("blue"));
    EXPECT_EQ(ini.sections(), (QStringList{"Font", "Colour"}));
    EXPECT_EQ(ini.sectionValues("colour"), QStringList{"Name=blue"});
    ASSERT_TRUE(ini.deleteKey("Colour ", " NAME"));
    EXPECT_FALSE(ini.valueExists("Colour", "Name"));
}

TEST_F(IniFileTest, WriteCreatesMissingFileAndFolder)
{
    const QString p = dir.filePath("Users/10001/Config.dat");
    IniFile ini(p);
    EXPECT_EQ(ini.readInteger("Font", "Size", 9), 9);
    ASSERT_TRUE(ini.writeString("Font", "Name", QStringLiteral("宋体")));
    EXPECT_EQ(readAll(p), QByteArray("[Font]\r\nName=") + gbk::encode(QStringLiteral("宋体")) + "\r\n");
    // A value with line breaks cannot smuggle in a new key or section.
    ASSERT_TRUE(ini.writeString("Font", "Evil", "a\r\n[X]\r\nb=c"));
    EXPECT_FALSE(ini.sectionExists("X"));
    // Nor with NUL characters, which a read takes for line breaks.
    ASSERT_TRUE(ini.writeString("Font", "Nul", QStringLiteral("a") + QChar(0) + "[Y]" + QChar(0) + "b=c"));
    EXPECT_FALSE(ini.sectionExists("Y"));
    EXPECT_EQ(ini.readString("Font", "Nul"), QStringLiteral("a [Y] b=c"));
}

TEST_F(IniFileTest, BrokenOrBinaryFilesReadAsEmptyAndNeverCrash)
{
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 7919) & 0xFF));
    const QByteArray cases[] = {
        binary,
        QByteArray("[Sect", 5),                       // truncated header
        QByteArray("[S]\r\nkey=va\x81", 12),          // truncated in a double-byte character
        QByteArray("\0\0\0[S]\0k=v\0", 12),          // NUL bytes
        QByteArray("=novalue\r\n[]\r\n=\r\n"),
    };
    for (const QByteArray &c : cases) {
        ASSERT_TRUE(writeAll(path(), c));
        IniFile ini(path());
        (void)ini.sections();
        EXPECT_EQ(ini.readInteger("Server", "ServerCount", 3), 3);
        EXPECT_EQ(ini.readString("", "", "d"), QStringLiteral("d"));
    }
    // The truncated header still names its section; a truncated double-byte value still reads its prefix.
    ASSERT_TRUE(writeAll(path(), QByteArray("[S]\r\nkey=va\x81", 12)));
    EXPECT_TRUE(IniFile(path()).readString("S", "key").startsWith(QStringLiteral("va")));
    ASSERT_TRUE(writeAll(path(), QByteArray("\0\0\0[S]\0k=v\0", 12)));
    EXPECT_EQ(IniFile(path()).readString("s", "K"), QStringLiteral("v"));
}

TEST_F(IniFileTest, WriteThatCannotHappenReportsFailure)
{
    // The target's folder is a file: the write cannot happen and must report it.
    ASSERT_TRUE(writeAll(path("blocker"), "x"));
    IniFile ini(dir.filePath("blocker/sub.ini"));
    EXPECT_FALSE(ini.writeString("A", "b", "c"));

}
