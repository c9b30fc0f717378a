#pragma once
// The chat vocabulary: the chat text that the editor produces and the room engine carries (a font
// wrapper around escaped text with emotion codes), the HTML lines the client builds itself (own echo,
// system lines, colour word lines), the helpers that transform them, the word filter, the font text of
// the font bar and the small HTML helpers the chat views use to edit lines they already show.
//
// Everything here is a plain function of strings and integers and keeps no state. Picture paths start
// with the program folder (ProgramDir(), with its trailing '/'); the overloads that take a folder exist
// for callers and tests that need another one.
#include "ChatCodes.h"
#include "HtmlEscape.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Every line handed to a chat view ends with this; the views append lines with no other separator.
inline constexpr char ChatLineEnd[] = "<BR>";
// The editor's font style before the user changes the font.
inline constexpr char DefaultFontStyle[] = "font:10pt 宋体; color:#000000";
// Put in front of a system notice's chat text by the system notice dialog.
inline constexpr char SystemNoticePrefix[] = "<FONT STYLE=\"FONT:bold 11pt 宋体; color: red\">【系统通知】：</FONT>";

// "<FONT STYLE="style">body</FONT>": what a user sends.
QString WrapChatText(const QString &fontStyle, const QString &body);

// The system line around an HTML text (the text is not escaped: callers put links into it; a caller
// that fills in user text escapes that text first with EscapeHtml).
QString FormatSystemLine(const QString &html);

// Prefix of the sender's own echo: to everybody (targetId 0), to one user, or privately to one user
// (private needs targetId > 0; with targetId <= 0 the public form is used).
QString FormatOwnEcho(int targetId, const QString &targetName, bool isPrivate);
// The whole echo line: prefix, the filtered chat text with its emotion codes decoded, ChatLineEnd.
QString FormatOwnEchoLine(int targetId, const QString &targetName, bool isPrivate, const QString &chatText,
                          const QStringList &filterList);

// One party of a colour word message.
struct TColorWordParty
{
    int id = 0;
    QString nickName;
    int seal = -1;
    int roomLevel = 0;
    int rank = 0;
};
// The public line that shows a received colour word.
QString FormatColorWordLine(const TColorWordParty &from, const TColorWordParty &to, const QString &colorWordHtml);
QString FormatColorWordLine(const TColorWordParty &from, const TColorWordParty &to, const QString &colorWordHtml,
                            const QString &programDir);

// "<img src="<dir>Seal/<n>.png">" with n = seal mod 1000; empty for a negative seal. No file test.
QString SealImageTag(int seal);
QString SealImageTag(int seal, const QString &programDir);
// Badge of a room level (low 8 bits) or rank (16 bits): "<img src="<dir>Dat/<code>.gif">" when the
// code has a badge and its file exists, else empty. A badge level wins over a badge rank.
QString RankIconTag(int roomLevel, int rank);
QString RankIconTag(int roomLevel, int rank, const QString &programDir);

// Emotion codes and colour word messages (common/ChatCodes.h); the one-argument DecodeEmotions decodes
// into pictures of the program folder.
using chatcodes::DecodeEmotions;
using chatcodes::EmotionCode;
using chatcodes::ColorWordIndex;
using chatcodes::ColorWordMessage;
QString DecodeEmotions(const QString &text);

// < and > become "&lt;" and "&gt;"; everything from the first CR LF on is dropped.
QString EscapeHtmlLine(const QString &text);

// A Windows colour value (red in the low byte) as "#RRGGBB", upper-case digits.
QString ColorToHtml(quint32 color);

// Each entry of the list, in order, replaced by "***" wherever it occurs (case-sensitive); later
// entries see the result of earlier ones; an empty entry changes nothing.
QString FilterWords(const QString &text, const QStringList &filterList);

// The font of a font bar and its font text: six fields joined by ",": name, size in points, colour as a
// decimal Windows colour value, bold, italic, underline ("1" or "0"). Default "宋体,9,0,0,0,0".
struct TChatFont
{
    QString name = QStringLiteral("宋体");
    int size = 9;
    qint32 color = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const TChatFont &) const = default;
};
// An empty name writes "宋体", a size of 0 writes "9".
QString ChatFontToText(const TChatFont &font);
// Reads a font text into `font`. A text with fewer than six fields or a size or colour that is no
// number is refused: false, and `font` keeps its previous value.
bool ChatFontFromText(const QString &text, TChatFont &font);
// The font style text: "font:" ["bold "] ["italic "] "<size>pt " name "; color:#RRGGBB"
// ["; text-decoration:underline"].
QString ChatFontStyle(const TChatFont &font);

// The last lines a chat view appended, at most `capacity`; adding to a full array drops the oldest.
class TMsgArray
{
public:
    explicit TMsgArray(int capacity = 5) : m_capacity(capacity) {}
    void add(const QString &line);
    int count() const { return int(m_lines.size()); }
    const QString &at(int i) const { return m_lines.at(i); }
    QString &operator[](int i) { return m_lines[i]; }
    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    int m_capacity;
    QStringList m_lines;
};

// Element edits of a line already shown: find the first element whose id attribute equals `id` and
// change it in place. The element loses its id; KeepText replaces its content by the content's text
// (tags dropped, character references kept), Empty removes its content. False (html unchanged) when no
// element carries the id. Unbalanced markup never fails: an element without end tag runs to the end.
enum class TElementEdit { KeepText, Empty };
bool EditElementById(QString &html, const QString &id, TElementEdit edit);
// The text of an HTML fragment: tags and comments removed, character references kept as written.
QString StripHtmlTags(const QString &html);
