/*
 * Checks room protocol traffic and the chat HTML it carries. The client and service command lists,
 * QV_ROOM_CLIENT_COMMANDS and QV_ROOM_SERVICE_COMMANDS, are expanded into switch cases, so
 * validation and naming follow the same entries. FrameDecoder sits on a length-prefixed decoder
 * and splits each body into a 32-bit little-endian command and its payload. SanitizeChatText keeps
 * markup only when IsEditorChatText accepts it, and IsEditorChatText accepts each style attribute
 * only through IsChatStyle. Any other text is flattened to one line and escaped.
 */
#include "RoomProtocol.h"

#include "HtmlEscape.h"

#include <QRegularExpression>

namespace roomproto {

// A payload is valid when the decoder for the command's listed type accepts it. A command number
// that is not in the client list is invalid whatever its payload.
bool ClientPayloadValid(uint32_t command, const QByteArray &payload)
{
    switch (command) {
#define QV_ROOM_CHECK(name, number, type)                                                                      \
    case number:                                                                                               \
        return Decode<type>(payload).has_value();
        QV_ROOM_CLIENT_COMMANDS(QV_ROOM_CHECK)
#undef QV_ROOM_CHECK
    default:
        return false;
    }
}

// Same check, against the service's list of commands.
bool ServicePayloadValid(uint32_t command, const QByteArray &payload)
{
    switch (command) {
#define QV_ROOM_CHECK(name, number, type)                                                                      \
    case number:                                                                                               \
        return Decode<type>(payload).has_value();
        QV_ROOM_SERVICE_COMMANDS(QV_ROOM_CHECK)
#undef QV_ROOM_CHECK
    default:
        return false;
    }
}

// Gives the command's name as written in the list, or "?" for a number that is not in it.
const char *ClientCommandName(uint32_t command)
{
    switch (command) {
#define QV_ROOM_NAME(name, number, type)                                                                       \
    case number:                                                                                               \
        return #name;
        QV_ROOM_CLIENT_COMMANDS(QV_ROOM_NAME)
#undef QV_ROOM_NAME
    default:
        return "?";
    }
}

// As ClientCommandName, over the service's list.
const char *ServiceCommandName(uint32_t command)
{
    switch (command) {
#define QV_ROOM_NAME(name, number, type)                                                                       \
    case number:                                                                                               \
        return #name;
        QV_ROOM_SERVICE_COMMANDS(QV_ROOM_NAME)
#undef QV_ROOM_NAME
    default:
        return "?";
    }
}

// ---- Frames ------------------------------------------------------------------------------------------------

FrameDecoder::Result FrameDecoder::next(Frame &frame)
{
    // NeedMore and Malformed from the length layer pass straight through; only a complete body
    // goes on.
    QByteArray body;
    switch (m_frames.next(body)) {
    case LengthFrameDecoder::NeedMore:
        return NeedMore;
    case LengthFrameDecoder::Malformed:
        return Malformed;
    case LengthFrameDecoder::Frame:
        break;
    }
    // The body's first four bytes are the command, read little-endian. The rest, possibly empty,
    // is the payload.
    frame.command = readLE32(body.constData());
    frame.payload = body.mid(4);
    return Got;
}

// ---- Chat text ---------------------------------------------------------------------------------------------

bool IsChatStyle(const QString &style)
{
    // What the editor writes ("font:bold italic 10pt 宋体; color:#FF0000; text-decoration:underline") and
    // what the service's own lines use ("FONT:bold; color: black", "font-weight:bold"): these properties,
    // sizes in pt or px within what a chat line may take, colours as #hex or a name, nothing that loads or
    // computes anything.
    static const QRegularExpression number(QStringLiteral("(\\d+(?:\\.\\d*)?|\\.\\d+)\\s*([a-z%]*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression colour(QStringLiteral("^(#[0-9a-f]{3}|#[0-9a-f]{6}|[a-z]{1,20})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression word(QStringLiteral("^[a-z-]{1,16}$"), QRegularExpression::CaseInsensitiveOption);
    // The whole attribute is capped at 256 characters before it is split.
    if (style.size() > 256)
        return false;
    // Every number in the value must carry pt up to 36 or px up to 48, so a bare number or another
    // unit such as em or % fails. For example, "font:bold 10pt 宋体" passes on 10pt, while
    // "font-size:40pt" fails. A value with no numbers passes.
    const auto sizesBounded = [](const QString &value) {
        for (auto it = number.globalMatch(value); it.hasNext();) {
            const auto m = it.next();
            const double n = m.captured(1).toDouble();
            const QString unit = m.captured(2).toLower();
            if (!((unit == QLatin1String("pt") && n <= 36) || (unit == QLatin1String("px") && n <= 48)))
                return false;
        }
        return true;
    };
    // Empty declarations, such as the one after a trailing semicolon, are skipped.
    for (const QString &declaration : style.split(QLatin1Char(';'))) {
        if (declaration.trimmed().isEmpty())
            continue;
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        // A colon at or before position 0 means the declaration has no colon or an empty property
        // name; both are rejected.
        if (colon <= 0)
            return false;
        const QString property = declaration.left(colon).trimmed().toLower();
        const QString value = declaration.mid(colon + 1).trimmed();
        if (value.isEmpty() || value.size() > 80)
            return false;
        // These characters are refused in any value, so no function such as url(...), comment,
        // escape, at-rule, entity or second colon can appear.
        for (QChar c : value)
            if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('\\') || c == QLatin1Char('/')
                || c == QLatin1Char(':') || c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char('@')
                || c == QLatin1Char('&'))
                return false;
        const QString lower = value.toLower();
        // A property not listed below leaves ok false, so any unknown property rejects the whole
        // style.
        bool ok = false;
        if (property == QLatin1String("font") || property == QLatin1String("font-family"))
            ok = sizesBounded(value);
        else if (property == QLatin1String("font-size"))
            ok = number.match(value).hasMatch() && sizesBounded(value);
        else if (property == QLatin1String("color"))
            ok = colour.match(value).hasMatch();
        else if (property == QLatin1String("font-weight"))
            ok = QStringList{QStringLiteral("bold"), QStringLiteral("normal"), QStringLiteral("bolder"),
                             QStringLiteral("lighter")}.contains(lower);
        else if (property == QLatin1String("font-style"))
            ok = QStringList{QStringLiteral("italic"), QStringLiteral("normal"), QStringLiteral("oblique")}.contains(lower);
        else if (property == QLatin1String("text-decoration"))
            ok = word.match(value).hasMatch()
                 && QStringList{QStringLiteral("underline"), QStringLiteral("none"), QStringLiteral("line-through")}.contains(lower);
        if (!ok)
            return false;
    }
    return true;
}

bool IsEditorChatText(const QString &html)
{
    // Elements are <FONT STYLE="..."> ... </FONT>, matched without regard to case; no nesting is needed by
    // the editor, but the system notice prefix puts one element before another, so several may follow.
    static const QRegularExpression open(QStringLiteral("<FONT STYLE=\"([^\"<>]*)\">"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression close(QStringLiteral("</FONT>"), QRegularExpression::CaseInsensitiveOption);
    // depth counts open FONT elements. The text is rejected by more than four open at once, a
    // stray '>', a '<' that starts neither tag, or a close tag with nothing open.
    int depth = 0;
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('>'))
            return false;
        if (c != QLatin1Char('<')) {
            ++i;
            continue;
        }
        // Anchoring at i makes the tag start exactly at this '<' rather than anywhere later in the
        // text.
        const auto anchored = QRegularExpression::AnchorAtOffsetMatchOption;
        auto mo = open.match(html, i, QRegularExpression::NormalMatch, anchored);
        if (mo.hasMatch()) {
            if (!IsChatStyle(mo.captured(1)))
                return false;
            if (++depth > 4)
                return false;
            i += mo.capturedLength();
            continue;
        }
        auto mc = close.match(html, i, QRegularExpression::NormalMatch, anchored);
        if (mc.hasMatch() && depth > 0) {
            --depth;
            i += mc.capturedLength();
            continue;
        }
        return false;
    }
    // `<FONT STYLE="color:red">hi</FONT>` ends at depth 0 and passes; the same text without
    // </FONT> ends at 1 and fails.
    return depth == 0;
}

RoomNotices SanitizeRoomNotices(const RoomNotices &notices)
{
    RoomNotices out;
    out.welcome = SanitizeChatText(notices.welcome);
    // The three notices are each sanitized the same way as the welcome text.
    for (int i = 0; i < 3; ++i)
        out.notice[i] = SanitizeChatText(notices.notice[i]);
    return out;
}

bool HasForbiddenCharacters(const QString &text, bool multiLine)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Tab, LF and CR are allowed only in multi-line text. On a single line they fall into the
        // control range below and are refused.
        if (multiLine && (u == '\t' || u == '\n' || u == '\r'))
            continue;
        // C0 controls, DEL and the C1 controls.
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            return true;
        // Unicode directional marks, embeddings, overrides and isolates, plus the line and
        // paragraph separators, which can reorder or break the displayed text.
        if (u == 0x061c || u == 0x200e || u == 0x200f || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069)
            || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

QString SanitizeChatText(const QString &html)
{
    // Accepted editor markup on a single line is returned unchanged.
    if (IsEditorChatText(html) && !html.contains(QLatin1Char('\n')) && !html.contains(QLatin1Char('\r')))
        return html;
    QString flat = html;
    // CRLF is replaced first, so it becomes one space rather than two.
    flat.replace(QLatin1String("\r\n"), QLatin1String(" "));
    flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Everything else, markup included, is escaped so it shows as literal text.
    return EscapeHtml(flat, HtmlQuotes::Keep);
}

} // namespace roomproto
