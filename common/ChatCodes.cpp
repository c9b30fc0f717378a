/*
 * Turns emotion codes in chat text into image tags and builds emotion and colour word codes.
 * Decoding scans for one marker at a time, copying the text between hits, and a colour word is
 * recognised by the digits after its marker.
 */
#include "ChatCodes.h"

namespace chatcodes {

namespace {

// The digits of s as a number, or -1 when s is empty or holds anything but ASCII digits.
int digitsValue(QStringView s)
{
    if (s.isEmpty())
        return -1;
    int v = 0;
    for (QChar c : s) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return -1;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// One pass of the emotion decoder for one marker.
QString decodePass(const QString &text, QLatin1StringView marker, const QString &folder)
{
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(marker, from);
        if (at < 0) {
            out += QStringView(text).mid(from);
            return out;
        }
        // Up to three characters after the two-character marker; fewer when the text ends, which
        // makes the code invalid.
        const QStringView digits = QStringView(text).mid(at + 2, 3);
        const int number = digits.size() == 3 ? digitsValue(digits) : -1;
        out += QStringView(text).mid(from, at - from);
        // Example: "\e107" gives 107, so the tag names 7.gif; 000 to 100 stay as text.
        if (number >= 101)
            out += QStringLiteral("<img src=\"%1%2.gif\">").arg(folder, QString::number(number - 100));
        else
            out += QStringView(text).mid(at, 2 + digits.size());
        // Skips five characters even for an invalid code, so in "\e\e101" the second marker is
        // copied as text and never decoded.
        from = at + 5;
        if (from >= text.size())
            return out;
    }
}

} // namespace

QString DecodeEmotions(const QString &text, const QString &programDir)
{
    // The member pass scans the output of the standard pass.
    const QString standard = decodePass(text, QLatin1StringView("\\e"), programDir + QStringLiteral("Emotions/"));
    return decodePass(standard, QLatin1StringView("\\E"), programDir + QStringLiteral("VIPEmotions/"));
}

QString EmotionCode(int number, bool member)
{
    return (member ? QStringLiteral("\\E") : QStringLiteral("\\e")) + QString::number(number + 100);
}

int ColorWordIndex(const QString &text)
{
    static const QLatin1StringView marker("\\ColorWord");
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return -1;
    // mid clips at the text's end, so one trailing digit is enough: "\ColorWord7" gives 7.
    return digitsValue(QStringView(text).mid(at + marker.size(), 2));
}

QString ColorWordMessage(int k)
{
    return QStringLiteral("\\ColorWord%1").arg(k);
}

bool IsColorWordMessage(const QString &text)
{
    return ColorWordIndex(text) >= 0 && !text.contains(QLatin1Char('<')) && !text.contains(QLatin1Char('>'));
}

} // namespace chatcodes
