// Emotion codes and colour word messages, as the client, the room engine and the room service read them.
#include "ChatCodes.h"

#include <gtest/gtest.h>

using namespace chatcodes;

namespace {

const QString Dir = QStringLiteral("/prog/");

QString img(const QString &path)
{
    return QStringLiteral("<img src=\"%1\">").arg(path);
}

} // namespace

TEST(ChatCodes, DecodeEmotionsConsumesFiveCharactersAndChecksTheRange)
{
    const struct
    {
        const char *text;
        QString expected;
    } cases[] = {
        {"\\e105", img(Dir + "Emotions/5.gif")},
        {"\\E105", img(Dir + "VIPEmotions/5.gif")},
        {"\\e101", img(Dir + "Emotions/1.gif")},
        {"\\e999", img(Dir + "Emotions/899.gif")},
        {"a\\e105b\\E110c", "a" + img(Dir + "Emotions/5.gif") + "b" + img(Dir + "VIPEmotions/10.gif") + "c"},
        {"a\\e999b\\E101", "a" + img(Dir + "Emotions/899.gif") + "b" + img(Dir + "VIPEmotions/1.gif")},
        {"\\e100", "\\e100"},
        {"\\e099", "\\e099"},
        {"\\eabc", "\\eabc"},
        {"\\e-12", "\\e-12"},
        {"\\e+99", "\\e+99"},
        {"\\e１０５", "\\e１０５"},  // only ASCII digits make a number
        {"\\e100 \\e099 \\eabc \\e-12", "\\e100 \\e099 \\eabc \\e-12"},
        {"x\\e1", "x\\e1"},         // a code cut off at the end of the text stays text
        {"x\\e10", "x\\e10"},
        {"\\e12a\\e105", "\\e12a" + img(Dir + "Emotions/5.gif")}, // scanning resumes after an invalid code
        {"\\e1055", img(Dir + "Emotions/5.gif") + "5"},
        {"\\e\\E105", "\\e" + img(Dir + "VIPEmotions/5.gif")}, // the first pass skips "\e\E1", the second reads "\E105"
        {"\\E\\e105", "\\E" + img(Dir + "Emotions/5.gif")}, // an image tag never yields a member code
        {"\\ColorWord3", "\\ColorWord3"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeEmotions(QString::fromUtf8(c.text), Dir), c.expected) << c.text;
}

TEST(ChatCodes, EmotionCodesAreTheNumberPlusOneHundred)
{
    EXPECT_EQ(EmotionCode(5, false), "\\e105");
    EXPECT_EQ(EmotionCode(5, true), "\\E105");
    EXPECT_EQ(DecodeEmotions(EmotionCode(899, true), Dir), img(Dir + "VIPEmotions/899.gif"));
    EXPECT_EQ(DecodeEmotions(EmotionCode(1, false), Dir), img(Dir + "Emotions/1.gif"));
}

// The number is the two characters after the marker as decimal digits; a message is a colour word only
// with a number and no markup.
TEST(ChatCodes, ColorWordNumberAndMessage)
{
    const struct
    {
        const char *text;
        int index;
        bool message;
    } cases[] = {
        {"\\ColorWord3", 3, true},
        {"\\ColorWord12", 12, true},
        {"\\ColorWord123", 12, true},
        {"x\\ColorWord07", 7, true},
        {"\\ColorWord00", 0, true},
        {"\\ColorWord", -1, false},
        {"\\ColorWord3x", -1, false},
        {"\\ColorWordab", -1, false},
        {"\\ColorWord 3", -1, false},
        {"\\ColorWord3 ", -1, false},
        {"\\ColorWord+3", -1, false},
        {"\\ColorWord-1", -1, false},
        {"hello", -1, false},
        {"\\colorword3", -1, false},
        {"<FONT STYLE=\"x\">\\ColorWord12</FONT>", 12, false},
        {"\\ColorWord3>", -1, false}, // "3>" is no number
        {"\\ColorWord12>", 12, false},
        {"<b>\\ColorWord12", 12, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ColorWordIndex(c.text), c.index) << c.text;
        EXPECT_EQ(IsColorWordMessage(c.text), c.message) << c.text;
    }
    for (int k : {1, 9, 10, 99})
        EXPECT_EQ(ColorWordIndex(ColorWordMessage(k)), k);
}
