/*
 * Holds the room settings dialog's rules with no widgets attached. Gift speeds map between list
 * items and stored values. The greeting is stored as text, a marker and a style text, and is split
 * and parsed when the dialog opens, then joined and rebuilt when it saves. Rights decide which
 * account, name and password boxes an editor's level and rank open, with a tool tip reason for
 * each closed one. Apply functions change the dialog's copy of the room and notice records one box
 * at a time or all at once and report whether anything changed. Notice boxes are turned back into
 * the compact HTML the notices use.
 */
#include "RoomSettingsRules.h"

#include "ChatText.h"
#include "CodeTables.h"
#include "LevelsAndRanks.h"
#include "Gbk.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>

namespace roomsettings {

// ---- Gift speed ------------------------------------------------------------------------------------------

uint32_t GiftSpeedOfItem(int item)
{
    static constexpr uint32_t speeds[SpeedItemCount] = {200, 100, 66, 40, 20};
    // Items out of range, such as the -1 of an empty selection, give 0.
    return item >= 0 && item < SpeedItemCount ? speeds[item] : 0;
}

int ItemOfGiftSpeed(uint32_t speed)
{
    // Thresholds lie between the stored speeds, so each value GiftSpeedOfItem gives maps back to
    // its own item: 66 is below 68 but at least 41, item 2; a speed of 67 shows as item 2 as well,
    // and 100 as item 1.
    if (speed >= 200)
        return 0;
    if (speed >= 68)
        return 1;
    if (speed >= 41)
        return 2;
    if (speed >= 21)
        return 3;
    return 4;
}

// ---- Greeting ---------------------------------------------------------------------------------------------

namespace {

int hexByte(const QString &two)
{
    bool ok = false;
    const int v = two.toInt(&ok, 16);
    // Anything but exactly two hex digits reads 0, so "#zz0000" gives black-red channels of 0.
    return ok && two.size() == 2 && v >= 0 ? v : 0;
}

} // namespace

QString WelcomeStyleText(const TWelcomeStyle &style)
{
    static const char *const shapes[] = {"normal ", "bold ", "italic "};
    // Shapes outside 0 to 2 write no word, and ParseWelcomeStyle reads such a text back as shape
    // 0.
    const QString shape = style.shape >= 0 && style.shape < 3 ? QLatin1String(shapes[style.shape]) : QString();
    const QColor c = style.color;
    // Shape 1, size 12, font Arial and red (255, 0, 0) give "font:bold 12pt Arial;color:#FF0000";
    // only the colour part is upper-cased.
    const QString color = QStringLiteral("#%1%2%3")
                              .arg(c.red(), 2, 16, QLatin1Char('0'))
                              .arg(c.green(), 2, 16, QLatin1Char('0'))
                              .arg(c.blue(), 2, 16, QLatin1Char('0'))
                              .toUpper();
    return QStringLiteral("font:") + shape + QStringLiteral("%1pt ").arg(style.size) + style.fontName
           + QStringLiteral(";color:") + color;
}

TWelcomeStyle ParseWelcomeStyle(const QString &styleText)
{
    TWelcomeStyle out;
    QString s = styleText.trimmed();

    // Colour: "#" and six hexadecimal digits after "color:"; then the text ends before the ";" in front of it.
    const int colorAt = s.indexOf(QLatin1String("color:"));
    if (colorAt >= 0) {
        // Seven characters: the "#" and six digits. For "font:bold 12pt Arial;color:#FF0000" the
        // colour is 255, 0, 0 and s becomes "font:bold 12pt Arial".
        const QString hex = s.mid(colorAt + 6, 7);
        if (hex.startsWith(QLatin1Char('#')))
            out.color = QColor(hexByte(hex.mid(1, 2)), hexByte(hex.mid(3, 2)), hexByte(hex.mid(5, 2)));
        else
            out.color = QColor(0, 0, 0);
        // The search runs backwards from "color:", so it finds the ";" that ends the font part;
        // without one the text is cut at "color:" itself.
        const int semicolon = s.lastIndexOf(QLatin1Char(';'), colorAt);
        s = s.left(semicolon >= 0 ? semicolon : colorAt);
    }

    // Font name: after "pt" and the blank that follows it.
    const int pt = s.indexOf(QLatin1String("pt"));
    // Continuing the example, the name is "Arial" and s becomes "font:bold 12"; a text with
    // nothing after "pt" keeps the 宋体 default.
    if (pt >= 0) {
        QString name = s.mid(pt + 2);
        if (name.startsWith(QLatin1Char(' ')))
            name.remove(0, 1);
        out.fontName = name.trimmed().isEmpty() ? QStringLiteral("宋体") : name.trimmed();
        s = s.left(pt);
    }

    // Shape: the letter after the first ":"; the size text follows the shape word.
    const int colon = s.indexOf(QLatin1Char(':'));
    QString rest = colon >= 0 ? s.mid(colon + 1) : s;
    const QChar letter = rest.isEmpty() ? QChar() : rest.at(0).toLower();
    // Only the first letter decides the shape, so "bold" and "b" both give 1 and any other letter
    // 0.
    out.shape = letter == QLatin1Char('b') ? 1 : letter == QLatin1Char('i') ? 2 : 0;
    for (const char *word : {"normal", "bold", "italic"})
        if (rest.startsWith(QLatin1String(word), Qt::CaseInsensitive)) {
            rest = rest.mid(int(qstrlen(word)));
            break;
        }

    bool ok = false;
    const int size = rest.trimmed().toInt(&ok);
    // "bold 12" loses its word, leaving "12", which the size box offers; 13 or "x" would read 9.
    out.size = ok && std::find(WelcomeSizes.begin(), WelcomeSizes.end(), size) != WelcomeSizes.end() ? size : 9;
    return out;
}

TWelcomeParts SplitWelcome(const QString &stored)
{
    TWelcomeParts parts;
    const QString marker = QLatin1String(StyleMarker);
    const int at = stored.indexOf(marker);
    if (at < 0) {
        parts.text = stored;
        return parts;
    }
    parts.hasStyle = true;
    // Up to 100 characters after the marker are taken as the style text, fewer when the string
    // ends sooner.
    parts.styleText = stored.mid(at + marker.size(), 100);
    // The marker and the 100 characters from it on go; whatever lies beyond them stays with the text.
    parts.text = stored.left(at) + stored.mid(at + 100);
    return parts;
}

QString JoinWelcome(const QString &memoText, const TWelcomeStyle &style)
{
    // The memo's line breaks may be bare LF; the first line is all that is kept either way.
    QString line = memoText;
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    line = line.section(QLatin1Char('\n'), 0, 0);
    const QString text = EscapeHtmlLine(line).trimmed();
    if (text.isEmpty())
        return QString();
    return text + QLatin1String(StyleMarker) + WelcomeStyleText(style);
}

// ---- Rights -------------------------------------------------------------------------------------------------

TRoomInfoRights RoomInfoRights(int level, int rank)
{
    // Only the low byte of the level is compared with 50 and 255; the full level goes to
    // MayChangeRoomNameOrPassword.
    const int l = level & 0xFF;
    TRoomInfoRights r;
    r.master = false;
    if (!MayChangeRoomNameOrPassword(level, rank)) {
        r.vice1 = r.vice2 = r.password = r.name = false;
        r.master = false;
    }
    if (l < 50)
        r.master = r.vice1 = r.vice2 = false;
    if (l == 255)
        r.master = true;
    return r;
}

QString RoomInfoLockReason(int level, int rank, TRoomInfoBox box)
{
    const int l = level & 0xFF;
    const TRoomInfoRights r = RoomInfoRights(level, rank);
    // Vice12 counts as open only when both vice boxes are, and NamePassword only when both the
    // name and the password are.
    const bool open = box == TRoomInfoBox::Master ? r.master
                      : box == TRoomInfoBox::Vice12 ? r.vice1 && r.vice2
                                                    : r.name && r.password;
    if (open)
        return QString();
    if (box == TRoomInfoBox::Master)
        return QStringLiteral("只有站长可以设置代理号");
    // Rank is checked before level, so an editor locked by both sees the rank's reason.
    if (IsRoomNameLockedRank(rank))
        return QStringLiteral("您的VIP等级（%1）不能修改此项").arg(RankName(rank));
    if (IsRoomNameLockedLevel(l))
        return QStringLiteral("%1不能修改此项").arg(LevelName(l));
    // The remaining closed case is a level below 50 on the vice boxes.
    return QStringLiteral("只有室主可以设置副室主1和副室主2");
}

// ---- Editing the copy -------------------------------------------------------------------------------------

uint32_t AccountOf(const TRoomData &room, int box)
{
    // Box 0 is the master; boxes 1 to 4 go to ViceMaster with the same number.
    return box == 0 ? room.MasterID : room.ViceMaster(box);
}

void SetAccount(TRoomData &room, int box, uint32_t account)
{
    if (box == 0)
        room.MasterID = account;
    else
        room.SetViceMaster(box, account);
}

namespace {

uint32_t accountFromText(const QString &text, uint32_t old)
{
    bool ok = false;
    // Trimmed digits only: " 123 " gives 123, while "", "abc" and "-1" keep the old account; "0"
    // sets account 0.
    const uint value = text.trimmed().toUInt(&ok);
    return ok ? uint32_t(value) : old;
}

QString cutName(const QString &text) { return gbk::cutText(text.trimmed(), TRoomData::RoomNameMax); }

} // namespace

bool ApplyAccountBox(TRoomData &room, int box, const QString &text)
{
    // Boxes outside 0 to 4 report no change and leave the record alone.
    if (box < 0 || box >= AccountBoxes)
        return false;
    const uint32_t old = AccountOf(room, box);
    const uint32_t next = accountFromText(text, old);
    if (next == old)
        return false;
    SetAccount(room, box, next);
    return true;
}

bool ApplyNameBox(TRoomData &room, const QString &text)
{
    // An empty or blank box, or the name the room already has, reports no change.
    const QString name = cutName(text);
    if (name.isEmpty() || name == room.RoomNameText())
        return false;
    room.SetRoomNameText(name);
    return true;
}

bool ApplyPasswordBox(TRoomData &room, const QString &text)
{
    const QString typed = gbk::cutText(text.trimmed(), TRoomData::PasswordMax);
    const bool has = !typed.isEmpty();
    // First the case where the box switches the room between having a password and having none;
    // then, while both have one, a different text.
    if (has != (room.HasPassword != 0)) {
        room.SetPasswordText(typed);
        return true;
    }
    // An empty box on a room without a password changes nothing.
    if (has && typed != room.PasswordText()) {
        room.SetPasswordText(typed);
        return true;
    }
    return false;
}

bool ApplySpeedItem(TRoomData &room, int item)
{
    const uint32_t speed = GiftSpeedOfItem(item);
    // Item -1 gives speed 0, which counts as a change only when the room's speed was not already
    // 0.
    if (speed == room.GiftSpeed)
        return false;
    room.GiftSpeed = speed;
    return true;
}

namespace {

uint8_t &switchField(TRoomData &room, TSwitch which)
{
    switch (which) {
    // Each case returns a reference into the record, so the callers read and write the very field.
    case SwBet: return room.AllowDice;
    case SwCloseRoom: return room.RoomClosed;
    case SwFreeAddPubMic: return room.FreePubMicQueue;
    case SwFreeAddPriMic: return room.FreePriMic;
    case SwSendColorWord: return room.AllowColorWord;
    case SwDisableEnterInfo: return room.EnterInfoEnabled;
    case SwDisablePubChat: return room.PubChatEnabled;
    case SwDisablePriChat: return room.PriChatEnabled;
    case SwDisableRoomNotice:
    // Values outside the enum fall to the room notice field.
    default: return room.RoomNoticeEnabled;
    }
}

// The four "屏蔽" switches follow the enabled switches in the enum and store "enabled" flags, so
// their boxes show the flag negated.
bool inverted(TSwitch which) { return which >= SwDisableEnterInfo; }

} // namespace

bool SwitchChecked(const TRoomData &room, TSwitch which)
{
    // The const_cast only reaches switchField, which returns the reference; nothing is written
    // here.
    const bool set = switchField(const_cast<TRoomData &>(room), which) != 0;
    // PubChatEnabled at 1 shows the "屏蔽公聊信息" box unchecked; at 0, checked.
    return inverted(which) ? !set : set;
}

void SetSwitchChecked(TRoomData &room, TSwitch which, bool checked)
{
    switchField(room, which) = (inverted(which) ? !checked : checked) ? 1 : 0;
}

bool ApplyAll(TRoomData &room, const TRoomInfoInput &input)
{
    const TRoomData before = room;
    for (int box = 0; box < AccountBoxes; ++box)
        SetAccount(room, box, accountFromText(input.accounts[size_t(box)], AccountOf(room, box)));
    const QString name = cutName(input.name);
    if (!name.isEmpty())
        room.SetRoomNameText(name);
    // The password as typed when there is one (the trimmed text only decides whether there is).
    room.SetPasswordText(input.password.trimmed().isEmpty() ? QString() : input.password);
    room.GiftSpeed = GiftSpeedOfItem(input.speedItem);
    for (int i = 0; i < SwitchCount; ++i)
        SetSwitchChecked(room, TSwitch(i), input.switches[size_t(i)]);
    // The byte-by-byte comparison with the earlier copy decides the result, so values rewritten
    // unchanged report false.
    return std::memcmp(&before, &room, sizeof room) != 0;
}

bool ApplyNotices(TRoomNoticeData &notices, const TNoticeInput &input)
{
    const TRoomNoticeData before = notices;
    // Slots 1 to 3 take the three notices; the greeting is rebuilt from the memo and style each
    // time.
    notices.SetWelcomeTextText(JoinWelcome(input.memoRoomNotify, input.style));
    for (int i = 0; i < 3; ++i)
        notices.SetNoticeText(i + 1, input.notices[size_t(i)]);
    // As in ApplyAll, true only if some byte of the record differs from before.
    return std::memcmp(&before, &notices, sizeof notices) != 0;
}

namespace {

// Typed text in the notice's markup: the characters of HTML escaped, a no-break space as a space and a line
// break of the editor as <BR>.
QString escapeNoticeText(const QString &text)
{
    QString plain = text;
    // A no-break space the editor inserted becomes a plain space before escaping.
    plain.replace(QChar::Nbsp, QLatin1Char(' '));
    // QTextDocument keeps a soft line break inside a block as the line separator character, which
    // becomes <BR> here.
    return EscapeHtml(plain).replace(QChar::LineSeparator, QLatin1String("<BR>"));
}

QString runStyle(const QTextCharFormat &f)
{
    QStringList parts;
    // Only properties set on the run are written, so text in the document's default format gets no
    // FONT tag.
    if (f.hasProperty(QTextFormat::FontFamilies)) {
        const QStringList families = f.fontFamilies().toStringList();
        if (!families.isEmpty() && !families.first().isEmpty())
            parts << QStringLiteral("font-family:%1").arg(families.first());
    }
    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
        parts << QStringLiteral("font-size:%1pt").arg(f.fontPointSize());
    // Weights from DemiBold up count as bold; lighter weights write nothing.
    if (f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() >= QFont::DemiBold)
        parts << QStringLiteral("font-weight:bold");
    if (f.fontItalic())
        parts << QStringLiteral("font-style:italic");
    if (f.fontUnderline())
        parts << QStringLiteral("text-decoration:underline");
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        parts << QStringLiteral("color:%1").arg(f.foreground().color().name().toUpper());
    return parts.join(QLatin1Char(';'));
}

} // namespace

QString NoticeHtml(const QTextDocument &document)
{
    QStringList paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString html;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            // A picture's name is escaped like text and written as its src.
            if (f.isImageFormat()) {
                html += QStringLiteral("<img src=\"%1\">").arg(escapeNoticeText(f.toImageFormat().name()));
                continue;
            }
            const QString text = escapeNoticeText(fragment.text());
            const QString style = runStyle(f);
            html += style.isEmpty() ? text : QStringLiteral("<FONT STYLE=\"%1\">%2</FONT>").arg(style, text);
        }
        paragraphs << html;
    }
    // Trailing empty paragraphs are dropped: blocks "a", "", "" give "a", while "a", "", "b" give
    // "a<BR><BR>b".
    while (!paragraphs.isEmpty() && paragraphs.last().isEmpty())
        paragraphs.removeLast();
    return paragraphs.join(QStringLiteral("<BR>"));
}

} // namespace roomsettings
