/*
 * Builds the HTML of chat lines: system lines, echoes of one's own messages, and colour-word lines
 * with seal and rank icons and "id:" person links. It also writes a chat font to and from
 * comma-separated text and a CSS style, masks filtered words, and keeps a bounded list of lines. A
 * small tag scanner, readTag, serves EditElementById, which removes an element's id and empties or
 * strips its content, and StripHtmlTags, which drops every tag and comment.
 */
#include "ChatText.h"

#include "CommonServices.h"

#include <QFileInfo>

namespace {

// A whole text read as a decimal number with an optional sign; false when it is not one.
bool readDecimal(QStringView s, int &value)
{
    // Empty text and a lone sign are rejected.
    if (s.isEmpty())
        return false;
    qsizetype i = 0;
    bool negative = false;
    if (s[0] == QLatin1Char('+') || s[0] == QLatin1Char('-')) {
        negative = s[0] == QLatin1Char('-');
        i = 1;
    }
    if (i >= s.size())
        return false;
    // The magnitude may reach 2^31 for a negative number: every int that ChatFontToText writes reads back.
    const qint64 limit = negative ? qint64(0x80000000) : qint64(0x7fffffff);
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        if (v > limit)
            return false;
    }
    // For v = 2^31, negating in qint64 gives -2^31, which fits an int.
    value = int(negative ? -v : v);
    return true;
}

int decimalOr(QStringView s, int fallback)
{
    int v = 0;
    // Any text that is not a whole decimal, such as "yes" or an empty field, gives the fallback.
    return readDecimal(s, v) ? v : fallback;
}

QString personLink(int id, const QString &nick, const QString &cssClass, const QString &shown)
{
    // The nickname lands inside the href attribute as well, so callers pass it already escaped.
    return QStringLiteral("<a href=\"id:%1:%2\" class=\"%3\">%4</a>").arg(QString::number(id), nick, cssClass, shown);
}

// A nickname as it may stand in a line: its first line only, every markup character escaped.
QString escapedNick(const QString &nick)
{
    // Only a "\r\n" pair cuts the nickname; a lone "\n" stays.
    const qsizetype crlf = nick.indexOf(QLatin1String("\r\n"));
    return EscapeHtml(crlf < 0 ? nick : nick.left(crlf));
}

bool isNameChar(QChar c)
{
    // ':' and '-' are accepted so namespaced or hyphenated names read as one name.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char(':');
}

bool isVoidElement(const QString &lowerName)
{
    // These elements have no end tag, so EditElementById takes their content as empty.
    static const QStringList voids = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                      "link", "meta", "param", "source", "wbr"};
    return voids.contains(lowerName);
}

// One tag of a fragment as the scanner sees it.
struct Tag
{
    qsizetype start = 0;    // '<'
    qsizetype end = 0;      // one past '>'
    QString name;           // lower case
    bool closing = false;   // </name>
    bool selfClosing = false;
    qsizetype idStart = -1; // the id attribute with its leading blanks, when present
    qsizetype idEnd = -1;
    QString idValue;
};

// Reads the tag or comment at html[pos] == '<'. Returns the position to continue at and fills `tag`
// when a start or end tag was read (tag.name empty otherwise). A tag without its '>' ends the scan
// (returns html.size()).
qsizetype readTag(const QString &html, qsizetype pos, Tag &tag)
{
    tag = Tag{};
    const qsizetype n = html.size();
    // A comment is skipped whole; one without "-->" ends the scan.
    if (html.mid(pos, 4) == QLatin1String("<!--")) {
        const qsizetype close = html.indexOf(QLatin1String("-->"), pos + 4);
        return close < 0 ? n : close + 3;
    }
    qsizetype i = pos + 1;
    if (i < n && html[i] == QLatin1Char('/')) {
        tag.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < n && isNameChar(html[i]))
        ++i;
    // "<" followed by a blank, a digit or nothing, as in "a <3", is text, and scanning resumes one
    // character later.
    if (i == nameStart || !html[nameStart].isLetter())
        return pos + 1; // a lone '<' is text
    tag.name = html.mid(nameStart, i - nameStart).toLower();
    tag.start = pos;
    // Attributes up to the closing '>', quotes respected.
    while (i < n) {
        // The blanks before an attribute are recorded, so removing the id also removes the space
        // that led it.
        const qsizetype blankStart = i;
        while (i < n && html[i].isSpace())
            ++i;
        if (i >= n)
            break;
        if (html[i] == QLatin1Char('>')) {
            tag.end = i + 1;
            return tag.end;
        }
        // A '/' anywhere among the attributes marks the tag self-closing, as in "<br/>".
        if (html[i] == QLatin1Char('/')) {
            tag.selfClosing = true;
            ++i;
            continue;
        }
        const qsizetype attrStart = i;
        while (i < n && !html[i].isSpace() && html[i] != QLatin1Char('=') && html[i] != QLatin1Char('>'))
            ++i;
        const QString attrName = html.mid(attrStart, i - attrStart);
        QString value;
        qsizetype j = i;
        while (j < n && html[j].isSpace())
            ++j;
        if (j < n && html[j] == QLatin1Char('=')) {
            ++j;
            while (j < n && html[j].isSpace())
                ++j;
            // A quoted value may hold '>' or blanks; a quote that never closes ends the scan with
            // no tag.
            if (j < n && (html[j] == QLatin1Char('"') || html[j] == QLatin1Char('\''))) {
                const QChar quote = html[j];
                const qsizetype close = html.indexOf(quote, j + 1);
                if (close < 0) {
                    tag = Tag{};
                    return n;
                }
                value = html.mid(j + 1, close - j - 1);
                j = close + 1;
            } else {
                // An unquoted value runs to the next blank or '>'.
                const qsizetype vs = j;
                while (j < n && !html[j].isSpace() && html[j] != QLatin1Char('>'))
                    ++j;
                value = html.mid(vs, j - vs);
            }
            i = j;
        }
        if (i == attrStart) // a stray character: step over it
            ++i;
        // Only the first id of an opening tag is kept; the attribute name is matched in any case,
        // while the value is later compared exactly.
        if (!tag.closing && attrName.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0 && tag.idStart < 0) {
            tag.idStart = blankStart;
            tag.idEnd = i;
            tag.idValue = value;
        }
    }
    // A tag cut off before its '>' is cleared, so callers see no tag.
    tag = Tag{};
    return n; // no '>': the rest is no tag
}

} // namespace

QString WrapChatText(const QString &fontStyle, const QString &body)
{
    // The body is inserted as given; escaping it is up to the caller.
    return QStringLiteral("<FONT STYLE=\"%1\">%2</FONT>").arg(fontStyle, body);
}

QString FormatSystemLine(const QString &html)
{
    // The message HTML is inserted unescaped.
    return QStringLiteral("<FONT STYLE=\"FONT:bold; color: black\">【系统消息】</FONT><FONT STYLE=\"color: black\">%1</FONT>")
        .arg(html);
}

QString FormatOwnEcho(int targetId, const QString &targetName, bool isPrivate)
{
    // The nickname is another user's text: it is escaped both inside the link address and as shown.
    const QString nick = EscapeHtml(targetName);
    // Example: id 123 with "Ann" shows "Ann(123)"; an id of 0 or below shows the nickname alone.
    const QString shown = targetId <= 0 ? nick : QStringLiteral("%1(%2)").arg(nick, QString::number(targetId));
    // A private echo needs a positive id; id 0 gives the everyone form, and a negative id falls
    // through to the ordinary form with a link.
    if (isPrivate && targetId > 0)
        return QStringLiteral("<FONT class=\"red\">您 对 </FONT>") + personLink(targetId, nick, "red", shown) +
               QStringLiteral("<FONT class=\"red\"> 悄悄说: </FONT>");
    if (targetId == 0)
        return QStringLiteral("<FONT class=\"nickrgb\">您 对 大家 说:</FONT> ");
    return QStringLiteral("<FONT class=\"nickrgb\">您 对 </FONT>") + personLink(targetId, nick, "nickrgb", shown) +
           QStringLiteral("<FONT class=\"nickrgb\"> 说:</FONT> ");
}

QString FormatOwnEchoLine(int targetId, const QString &targetName, bool isPrivate, const QString &chatText,
                          const QStringList &filterList)
{
    // Words are filtered in the raw text before emotions are decoded, so filter entries never
    // match the decoded markup.
    return FormatOwnEcho(targetId, targetName, isPrivate) + DecodeEmotions(FilterWords(chatText, filterList)) +
           QLatin1String(ChatLineEnd);
}

QString FormatColorWordLine(const TColorWordParty &from, const TColorWordParty &to, const QString &colorWordHtml)
{
    return FormatColorWordLine(from, to, colorWordHtml, ProgramDir());
}

QString FormatColorWordLine(const TColorWordParty &from, const TColorWordParty &to, const QString &colorWordHtml,
                            const QString &programDir)
{
    // Nicknames are other users' texts; inside the link address a quote would end the attribute, so they
    // are escaped fully, which shows them exactly as typed.
    const QString fromNick = escapedNick(from.nickName);
    // The sender is shown as "nick(id)", the recipient by nickname only; a recipient id of 0
    // leaves out the recipient's icons and link.
    const QString sender = SealImageTag(from.seal, programDir) + RankIconTag(from.roomLevel, from.rank, programDir) +
                           personLink(from.id, fromNick, "nickrgb", QStringLiteral("%1(%2)").arg(fromNick, QString::number(from.id)));
    if (to.id == 0)
        return sender + QStringLiteral("<FONT class=\"nickrgb\"> 对 大家 </FONT><FONT class=\"nickrgb\"> 说: </FONT>") +
               colorWordHtml;
    const QString toNick = escapedNick(to.nickName);
    return sender + QStringLiteral("<FONT class=\"nickrgb\"> 对 </FONT>") + SealImageTag(to.seal, programDir) +
           RankIconTag(to.roomLevel, to.rank, programDir) + personLink(to.id, toNick, "nickrgb", toNick) +
           QStringLiteral("<FONT class=\"nickrgb\"> 说: </FONT>") + colorWordHtml;
}

QString SealImageTag(int seal)
{
    return SealImageTag(seal, ProgramDir());
}

QString SealImageTag(int seal, const QString &programDir)
{
    // A negative seal shows nothing. Example: seal 5 gives "005.png", seal 1234 gives "234.png".
    // programDir is put directly before "Seal/", so it is expected to end with a folder separator.
    if (seal < 0)
        return QString();
    // The installation names its seal pictures with three digits (005.png), as the seal catalogue does.
    return QStringLiteral("<img src=\"%1Seal/%2.png\">").arg(programDir).arg(seal % 1000, 3, 10, QLatin1Char('0'));
}

QString RankIconTag(int roomLevel, int rank)
{
    return RankIconTag(roomLevel, rank, ProgramDir());
}

QString RankIconTag(int roomLevel, int rank, const QString &programDir)
{
    // Only the low byte of the room level and the low 16 bits of the rank count. A listed level
    // overrides the rank: roomLevel 0x132 gives level 50 and icon 50 even when rank is 1040.
    const int level = roomLevel & 0xff;
    const int rank16 = rank & 0xffff;
    int code = -1;
    if ((rank16 >= 1030 && rank16 <= 1090) || rank16 == 2025 || rank16 == 2030)
        code = rank16;
    static const int badgeLevels[] = {25, 49, 50, 70, 80, 100, 200, 235, 255};
    for (int l : badgeLevels)
        if (level == l)
            code = level;
    if (code < 0)
        return QString();
    const QString path = QStringLiteral("%1Dat/%2.gif").arg(programDir, QString::number(code));
    // A missing icon file gives no tag rather than a broken picture.
    if (!QFileInfo(path).isFile())
        return QString();
    return QStringLiteral("<img src=\"%1\">").arg(path);
}

QString DecodeEmotions(const QString &text)
{
    return DecodeEmotions(text, ProgramDir());
}

QString EscapeHtmlLine(const QString &text)
{
    QString out = text;
    // Only '<' and '>' are escaped; the text is then cut at its first "\r\n".
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    const qsizetype crlf = out.indexOf(QLatin1String("\r\n"));
    if (crlf >= 0)
        out.truncate(crlf);
    return out;
}

QString ColorToHtml(quint32 color)
{
    // The colour holds red in its low byte: 0x123456 gives r 0x56, g 0x34, b 0x12 and "#563412".
    const quint32 r = color & 0xff, g = (color >> 8) & 0xff, b = (color >> 16) & 0xff;
    return QStringLiteral("#%1").arg((r << 16) | (g << 8) | b, 6, 16, QLatin1Char('0')).toUpper();
}

QString FilterWords(const QString &text, const QStringList &filterList)
{
    QString out = text;
    // Entries are applied in list order and match case-sensitively, so later entries see the "***"
    // left by earlier ones; empty entries are skipped.
    for (const QString &entry : filterList)
        if (!entry.isEmpty())
            out.replace(entry, QLatin1String("***"), Qt::CaseSensitive);
    return out;
}

QString ChatFontToText(const TChatFont &font)
{
    const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    // An empty name and size 0 are written as the defaults; color is written signed, and
    // readDecimal reads every int back.
    return QStringList{font.name.isEmpty() ? QStringLiteral("宋体") : font.name,
                       QString::number(font.size == 0 ? 9 : font.size), QString::number(font.color),
                       flag(font.bold), flag(font.italic), flag(font.underline)}
        .join(QLatin1Char(','));
}

bool ChatFontFromText(const QString &text, TChatFont &font)
{
    // Fewer than six fields fail and extra fields are ignored. Size and colour must be strict
    // decimals, while a flag that does not read counts as off; the name is kept untrimmed, and
    // font is changed only on success.
    const QStringList f = text.split(QLatin1Char(','));
    if (f.size() < 6)
        return false;
    int size = 0, color = 0;
    if (!readDecimal(f[1].trimmed(), size) || !readDecimal(f[2].trimmed(), color))
        return false;
    TChatFont read;
    read.name = f[0];
    read.size = size;
    read.color = color;
    read.bold = decimalOr(f[3].trimmed(), 0) != 0;
    read.italic = decimalOr(f[4].trimmed(), 0) != 0;
    read.underline = decimalOr(f[5].trimmed(), 0) != 0;
    font = read;
    return true;
}

QString ChatFontStyle(const TChatFont &font)
{
    // Example: a bold 12pt red font gives "font:bold 12pt Name; color:#FF0000".
    QString style = QStringLiteral("font:");
    if (font.bold)
        style += QLatin1String("bold ");
    if (font.italic)
        style += QLatin1String("italic ");
    style += QStringLiteral("%1pt ").arg(font.size) + font.name;
    style += QStringLiteral("; color:") + ColorToHtml(quint32(font.color));
    if (font.underline)
        style += QLatin1String("; text-decoration:underline");
    return style;
}

void TMsgArray::add(const QString &line)
{
    // A capacity of 0 or below keeps nothing; otherwise the oldest lines are dropped until the new
    // one fits.
    if (m_capacity <= 0)
        return;
    while (m_lines.size() >= m_capacity)
        m_lines.removeFirst();
    m_lines.append(line);
}

bool EditElementById(QString &html, const QString &id, TElementEdit edit)
{
    const qsizetype n = html.size();
    qsizetype pos = 0;
    Tag tag;
    while (pos < n) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), pos);
        if (lt < 0)
            return false;
        pos = readTag(html, lt, tag);
        // Only the first opening tag whose id equals `id` exactly is edited; it returns false when
        // none matches.
        if (tag.name.isEmpty() || tag.closing || tag.idStart < 0 || tag.idValue != id)
            continue;
        // Found: the content runs to the matching end tag, or to the end of the line.
        const Tag found = tag;
        qsizetype contentEnd = found.end, resume = found.end;
        if (found.selfClosing || isVoidElement(found.name)) {
            contentEnd = found.end;
        } else {
            // depth counts nested tags of the same name: in "<span id=a><span>x</span>y</span>"
            // the inner pair brings it to 2 and back to 1, and the outer end tag to 0. With no
            // match the content runs to the end of the text.
            int depth = 1;
            contentEnd = n;
            qsizetype p = found.end;
            while (p < n) {
                const qsizetype next = html.indexOf(QLatin1Char('<'), p);
                if (next < 0)
                    break;
                p = readTag(html, next, tag);
                if (tag.name != found.name)
                    continue;
                if (!tag.closing && !tag.selfClosing)
                    ++depth;
                else if (tag.closing && --depth == 0) {
                    contentEnd = tag.start;
                    break;
                }
            }
            // Resuming at the end tag's start keeps the end tag in the result.
            resume = contentEnd;
        }
        const QString content = html.mid(found.end, contentEnd - found.end);
        const QString newContent = edit == TElementEdit::KeepText ? StripHtmlTags(content) : QString();
        // The open tag is kept minus the id attribute and its leading blanks.
        const QString openTag = html.mid(found.start, found.idStart - found.start) +
                                html.mid(found.idEnd, found.end - found.idEnd);
        html = html.left(found.start) + openTag + newContent + html.mid(resume);
        return true;
    }
    return false;
}

QString StripHtmlTags(const QString &html)
{
    QString out;
    const qsizetype n = html.size();
    qsizetype pos = 0;
    Tag tag;
    while (pos < n) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), pos);
        if (lt < 0) {
            out += QStringView(html).mid(pos);
            break;
        }
        out += QStringView(html).mid(pos, lt - pos);
        const qsizetype next = readTag(html, lt, tag);
        // A '<' that starts no tag is escaped, so the result opens no tag; comments and tags are
        // dropped, and a tag cut off before its '>' drops the rest of the text.
        if (next == lt + 1) // a '<' that starts no tag stays text
            out += QLatin1String("&lt;");
        pos = next;
    }
    return out;
}
