/*
 * Tests the chat text helpers as pure functions: the own echo and system line templates, the badge
 * and seal picture tags, colour word lines, escaping, colour and font conversions, word filtering,
 * the recent-message buffer and editing an element by id. Most tests compare whole strings, so any
 * change to spacing, class names or order in the templates shows up here. The ChatTextFiles
 * fixture writes placeholder GIF files into a temporary folder, because badge tags are given only
 * when the picture file exists. The badge cases set files beside each range end, so that at those
 * ends only the rank check decides.
 */
#include "ChatFixture.h"
#include "ChatText.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>

namespace {

// A folder that is only used as a prefix; seal tags are built without looking at the disk.
const QString Dir = QStringLiteral("/prog/");

// The expected picture tag, in the same form the helpers produce.
QString img(const QString &path)
{
    return QStringLiteral("<img src=\"%1\">").arg(path);
}

} // namespace

TEST(ChatText, OwnEchoToEverybodyUserAndPrivately)
{
    // To everybody (account 0) the stealth flag changes nothing, and the space after the colon
    // falls outside the FONT.
    EXPECT_EQ(FormatOwnEcho(0, "大家", false), "<FONT class=\"nickrgb\">您 对 大家 说:</FONT> ");
    EXPECT_EQ(FormatOwnEcho(0, "大家", true), "<FONT class=\"nickrgb\">您 对 大家 说:</FONT> ");
    EXPECT_EQ(FormatOwnEcho(1234, "小明", false),
              "<FONT class=\"nickrgb\">您 对 </FONT><a href=\"id:1234:小明\" class=\"nickrgb\">小明(1234)</a>"
              "<FONT class=\"nickrgb\"> 说:</FONT> ");
    // A private echo uses class "red" and "悄悄说:", and its trailing space sits inside the FONT.
    EXPECT_EQ(FormatOwnEcho(1234, "小明", true),
              "<FONT class=\"red\">您 对 </FONT><a href=\"id:1234:小明\" class=\"red\">小明(1234)</a>"
              "<FONT class=\"red\"> 悄悄说: </FONT>");
}

TEST(ChatText, OwnEchoEscapesTheTargetNickname)
{
    // Each of < > " & in the target nickname is escaped, both in the href and in the link text.
    const QString echo = FormatOwnEcho(7, "<b>\"x\"&", false);
    EXPECT_TRUE(echo.contains("href=\"id:7:&lt;b&gt;&quot;x&quot;&amp;\"")) << echo.toStdString();
    EXPECT_TRUE(echo.contains(">&lt;b&gt;&quot;x&quot;&amp;(7)</a>")) << echo.toStdString();
    EXPECT_FALSE(echo.contains("<b>"));
}

TEST(ChatText, OwnEchoLineFiltersThenDecodesAndEndsTheLine)
{
    // Filtering runs on the wrapped text before emotions are decoded: "坏词" becomes "***" while
    // \e105 still turns into its picture, and the line ends with <BR>.
    const QString chat = WrapChatText(DefaultFontStyle, "坏词\\e105");
    EXPECT_EQ(FormatOwnEchoLine(0, "大家", false, chat, {"坏词"}),
              FormatOwnEcho(0, "大家", false) + "<FONT STYLE=\"font:10pt 宋体; color:#000000\">***" +
                  DecodeEmotions("\\e105") + "</FONT><BR>");
}

TEST(ChatText, SystemLineAndChatTextTemplates)
{
    EXPECT_EQ(FormatSystemLine("请选择聊天对象！"),
              "<FONT STYLE=\"FONT:bold; color: black\">【系统消息】</FONT><FONT STYLE=\"color: black\">请选择聊天对象！</FONT>");
    EXPECT_EQ(WrapChatText("font:10pt 宋体; color:#000000", "你好"),
              "<FONT STYLE=\"font:10pt 宋体; color:#000000\">你好</FONT>");
}

class ChatTextFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder path needs its trailing slash, because the tags join it directly with "Dat/".
        dir = tmp.path() + QLatin1Char('/');
        // Only the GIF header is written, because RankIconTag checks that the file exists, not
        // what is in it.
        ASSERT_TRUE(chatfixture::writeFile(dir + "Dat/50.gif", "GIF89a"));
        ASSERT_TRUE(chatfixture::writeFile(dir + "Dat/1030.gif", "GIF89a"));
        ASSERT_TRUE(chatfixture::writeFile(dir + "Dat/2025.gif", "GIF89a"));
        // Files beside the ends of the badge ranks, so that only the rank decides there.
        for (const char *code : {"1029", "1090", "1091", "2024", "2026", "2030", "2031", "24", "26"})
            ASSERT_TRUE(chatfixture::writeFile(dir + "Dat/" + code + ".gif", "GIF89a"));
    }
    QTemporaryDir tmp;
    QString dir;
};

TEST_F(ChatTextFiles, BadgeFromLevelOrRankWhenItsFileExists)
{
    const struct
    {
        int level, rank;
        QString expected; // file name in Dat, empty for none
    } cases[] = {
        {50, 1030, "50"},          // the level wins over the rank
        {1, 1030, "1030"},
        {1, 1010, ""},             // no badge rank
        {1, 1040, ""},             // badge rank, file absent
        {100, 0, ""},              // badge level, file absent
        {0x100 + 50, 0, "50"},     // only the low 8 bits are the level
        {0, 0x10000 + 1030, "1030"}, // the rank is 16 bits
        {0, 2025, "2025"},
        {0, 2026, ""},
        {0, 2024, ""},
        {0, 1029, ""},             // the ends of 1030 to 1090
        {0, 1090, "1090"},
        {0, 1091, ""},
        {0, 2030, "2030"},
        {0, 2031, ""},
        {24, 0, ""},               // a level without badge gives none, even with its file
        {26, 0, ""},
    };
    // An empty expectation means a null QString, not an empty tag. For example, level 0x100 + 50 =
    // 306 keeps only its low byte, 50, and rank 0x10000 + 1030 keeps its low 16 bits, 1030.
    for (const auto &c : cases) {
        const QString expected = c.expected.isEmpty() ? QString() : img(dir + "Dat/" + c.expected + ".gif");
        EXPECT_EQ(RankIconTag(c.level, c.rank, dir), expected) << c.level << " " << c.rank;
    }
}

TEST(ChatText, SealTagIsTheValueModuloThousandInThreeDigits)
{
    // -1 gives no tag; any other value is taken modulo 1000 and padded to three digits: 1005 gives
    // 005.png and 2999 gives 999.png.
    EXPECT_EQ(SealImageTag(-1, Dir), QString());
    EXPECT_EQ(SealImageTag(1005, Dir), img(Dir + "Seal/005.png"));
    EXPECT_EQ(SealImageTag(0, Dir), img(Dir + "Seal/000.png"));
    EXPECT_EQ(SealImageTag(2999, Dir), img(Dir + "Seal/999.png"));
}

TEST_F(ChatTextFiles, ColorWordLineToEverybodyAndToOneUser)
{
    // The sender has seal 1005 and level 50, so its part is Seal/005.png, then Dat/50.gif, then
    // the escaped link with "(1001)".
    const TColorWordParty from{1001, "甲<i>", 1005, 50, 0};
    const QString html = "<img src=\"x/a.gif\">彩虹";
    const QString sender = img(dir + "Seal/005.png") + img(dir + "Dat/50.gif") +
                           "<a href=\"id:1001:甲&lt;i&gt;\" class=\"nickrgb\">甲&lt;i&gt;(1001)</a>";
    // Receiver account 0 uses the everybody template even when a nickname is given.
    EXPECT_EQ(FormatColorWordLine(from, TColorWordParty{0, "乙", -1, 0, 0}, html, dir),
              sender + "<FONT class=\"nickrgb\"> 对 大家 </FONT><FONT class=\"nickrgb\"> 说: </FONT>" + html);
    // The receiver's nickname is cut at its first CR LF, and its link shows the name without
    // "(id)"; rank 1030 gives it the badge 1030.gif, while level 1 adds nothing.
    EXPECT_EQ(FormatColorWordLine(from, TColorWordParty{2002, "乙\r\n第二行", -1, 1, 1030}, html, dir),
              sender + "<FONT class=\"nickrgb\"> 对 </FONT>" + img(dir + "Dat/1030.gif") +
                  "<a href=\"id:2002:乙\" class=\"nickrgb\">乙</a><FONT class=\"nickrgb\"> 说: </FONT>" + html);
}

TEST(ChatText, EscapeHtmlLineEscapesAngleBracketsAndKeepsTheFirstLine)
{
    EXPECT_EQ(EscapeHtmlLine("a<b>c"), "a&lt;b&gt;c");
    // Everything from the first CR LF pair on is dropped, so "one<\r\ntwo\r\nthree" keeps only
    // "one&lt;".
    EXPECT_EQ(EscapeHtmlLine("one<\r\ntwo\r\nthree"), "one&lt;");
    EXPECT_EQ(EscapeHtmlLine("a\nb&c"), "a\nb&c"); // a lone LF is no line end here; & stays
}

TEST(ChatText, ColorToHtmlSwapsRedAndBlue)
{
    // The value is read as 0x00BBGGRR: 0x123456 has red 0x56, green 0x34 and blue 0x12, which
    // gives "#563412".
    EXPECT_EQ(ColorToHtml(0x0000FF), "#FF0000");
    EXPECT_EQ(ColorToHtml(0xFF0000), "#0000FF");
    EXPECT_EQ(ColorToHtml(0x123456), "#563412");
    EXPECT_EQ(ColorToHtml(0), "#000000");
    EXPECT_EQ(ColorToHtml(0xFF0000AB), "#AB0000"); // the high byte is no colour
}

TEST(ChatText, FilterWordsReplacesEntriesInOrder)
{
    // Each occurrence becomes exactly three asterisks whatever its length, so two "abc" give six.
    EXPECT_EQ(FilterWords("xabcabcx", {"abc"}), "x******x");
    EXPECT_EQ(FilterWords("ABC abc", {"abc"}), "ABC ***");                  // case-sensitive
    // "abcd" first becomes "***d", which the second entry then matches as a whole, leaving "***".
    EXPECT_EQ(FilterWords("abcd", {"abc", "***d"}), "***");                  // later entries see earlier results
    EXPECT_EQ(FilterWords("text", {"", "zz"}), "text");                      // an empty entry changes nothing
    EXPECT_EQ(FilterWords("<FONT>坏</FONT>", {"FONT"}), "<***>坏</***>");     // markup is no exception
    EXPECT_EQ(FilterWords("abc", QStringList{}), "abc");
}

TEST(ChatText, FontTextRoundTripAndDefaults)
{
    TChatFont font;
    // The field order is name, size, colour, bold, italic, underline; "宋体,9,0,0,0,0" equals a
    // default TChatFont.
    ASSERT_TRUE(ChatFontFromText("宋体,9,0,0,0,0", font));
    EXPECT_EQ(font, TChatFont{});
    ASSERT_TRUE(ChatFontFromText("黑体,12,255,1,0,1", font));
    EXPECT_EQ(font.name, "黑体");
    EXPECT_EQ(font.size, 12);
    EXPECT_EQ(font.color, 255);
    EXPECT_TRUE(font.bold);
    EXPECT_FALSE(font.italic);
    EXPECT_TRUE(font.underline);
    EXPECT_EQ(ChatFontToText(font), "黑体,12,255,1,0,1");
    // Bold comes before the size, the colour goes through the red-blue swap (255 gives #FF0000),
    // and underline is added as a text-decoration.
    EXPECT_EQ(ChatFontStyle(font), "font:bold 12pt 黑体; color:#FF0000; text-decoration:underline");

    TChatFont blank;
    blank.name.clear();
    blank.size = 0;
    // A blank name and size 0 are written as the defaults 宋体 and 9.
    EXPECT_EQ(ChatFontToText(blank), "宋体,9,0,0,0,0");
    EXPECT_EQ(ChatFontStyle(TChatFont{"宋体", 10, 0, false, true, false}), "font:italic 10pt 宋体; color:#000000");

    // Every font text that is written reads back, the extremes of the numbers included.
    for (const TChatFont &written : {TChatFont{"Arial", INT_MIN, INT_MIN, true, true, true},
                                     TChatFont{" 黑体 ", INT_MAX, INT_MAX, false, false, false}}) {
        TChatFont read;
        ASSERT_TRUE(ChatFontFromText(ChatFontToText(written), read)) << ChatFontToText(written).toStdString();
        EXPECT_EQ(read, written);
    }
    // One past the int range on either side is rejected rather than wrapped.
    EXPECT_FALSE(ChatFontFromText("宋体,2147483648,0,0,0,0", font));
    EXPECT_FALSE(ChatFontFromText("宋体,9,-2147483649,0,0,0", font));
}

TEST(ChatText, MalformedFontTextKeepsThePreviousFont)
{
    TChatFont font{"黑体", 14, 0xFF, true, false, false};
    const TChatFont before = font;
    // Missing fields, text in a number field and empty fields all return false and leave the font
    // as it was.
    for (const char *text : {"", "宋体,9,0,0,0", "宋体,x,0,0,0,0", "宋体,9,red,0,0,0", ",,,,,"}) {
        EXPECT_FALSE(ChatFontFromText(QString::fromUtf8(text), font)) << text;
        EXPECT_EQ(font, before) << text;
    }
}

TEST(ChatText, MsgArrayKeepsTheLastFive)
{
    // With room for 5, seven adds push out the oldest two, leaving "3" to "7" in order.
    TMsgArray recent(5);
    for (int i = 1; i <= 7; ++i)
        recent.add(QString::number(i));
    EXPECT_EQ(recent.lines(), QStringList({"3", "4", "5", "6", "7"}));
}

TEST(ChatText, ElementEditsByIdKeepTextOrEmpty)
{
    const QString actions = "<span id=\"action_123\"><a href=\"rm:agree_123\">同意</a> <a href=\"rm:refuse_123\">拒绝</a></span>";
    const struct
    {
        QString html;
        QString id;
        TElementEdit edit;
        bool found;
        QString expected;
    } cases[] = {
        {"请求" + actions + "!", "action_123", TElementEdit::KeepText, true, "请求<span>同意 拒绝</span>!"},
        {actions, "action_12", TElementEdit::KeepText, false, actions},  // ids are compared whole
        {"<FONT ID='need_arrow_4' color=red>&gt;&gt;<b>x</b></FONT>y", "need_arrow_4", TElementEdit::Empty, true,
         "<FONT color=red></FONT>y"},
        {"<span id=a><span>in</span>out</span>tail", "a", TElementEdit::Empty, true, "<span></span>tail"},
        {"<div id=\"a\">one</div><div id=\"a\">two</div>", "a", TElementEdit::KeepText, true,
         "<div>one</div><div id=\"a\">two</div>"}, // the first element only
        {"<span id=\"a\"><a href=x>open", "a", TElementEdit::KeepText, true, "<span>open"}, // no end tag
        {"<img id=\"a\" src=\"x.gif\">after", "a", TElementEdit::Empty, true, "<img src=\"x.gif\">after"},
        {"<span id=\"a", "a", TElementEdit::Empty, false, "<span id=\"a"}, // cut-off tag
        {"a < b <span title='>' id=\"k\">v</span>", "k", TElementEdit::KeepText, true,
         "a < b <span title='>'>v</span>"},
        {"<!-- <b id=\"c\">x</b> --><b id=\"c\">y</b>", "c", TElementEdit::Empty, true, "<!-- <b id=\"c\">x</b> --><b></b>"},
        {"", "a", TElementEdit::Empty, false, ""},
    };
    // Ids are matched whole, the attribute name in any case and with or without quotes. Comments
    // are skipped, and a '>' inside a quoted value does not end the tag. Only the first match is
    // edited: its id is removed, and KeepText replaces its content with the plain text while Empty
    // removes the content up to the matching end tag; with no end tag, the rest of the text is
    // taken.
    for (const auto &c : cases) {
        QString html = c.html;
        EXPECT_EQ(EditElementById(html, c.id, c.edit), c.found) << c.html.toStdString();
        EXPECT_EQ(html, c.expected) << c.html.toStdString();
    }
}
