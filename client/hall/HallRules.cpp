/*
 * Parses room links, splits delimited text and holds the hall's room rules. ParseRoomLink decodes
 * a room: address and splits it with SplitDelimited into room number, port, password flag and
 * invisible flag. THallRoomOpener::HandleNavigation takes that link and asks its host whether the
 * room is open. It then checks the level and rank against RoomAllowance, settles the invisible
 * choice and password, and ends in OpenRoom, which has the host create the window.
 * InvisibleChoice, RememberInvisible and RoomPassword persist between calls.
 */
#include "HallRules.h"

#include "CodeTables.h"

#include "CommonServices.h"

#include <QUrl>

namespace hallrules {

namespace {

// Codes 1 to 32 count as blank; NUL is not blank and is handled separately by SplitDelimited.
bool isBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= ' ';
}

// A quoted field starting at text[pos] == '"'; pos ends after the closing quote (or at the end).
QString quotedField(const QString &text, int &pos)
{
    QString out;
    // Skips the opening quote. A doubled quote gives one quote in the field, and a missing closing
    // quote takes the rest of the text: "a""b" gives a"b.
    ++pos;
    while (pos < text.size()) {
        const QChar c = text.at(pos);
        if (c == QLatin1Char('"')) {
            if (pos + 1 < text.size() && text.at(pos + 1) == QLatin1Char('"')) {
                out += c;
                pos += 2;
                continue;
            }
            ++pos;
            return out;
        }
        out += c;
        ++pos;
    }
    return out;
}

// Decimal integer of the whole (trimmed) text, or nothing.
std::optional<qint64> integerOf(const QString &text)
{
    bool ok = false;
    // Surrounding whitespace is allowed; empty or non-numeric text, or a number beyond qint64,
    // gives nothing.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace

// Fields end at the delimiter and also at blanks, so a b gives two fields. With ',' the text  a ,
// "b""c", gives a, b"c and an empty last field, because a delimiter that is the last character
// adds one; two delimiters in a row give an empty field between them.
QStringList SplitDelimited(const QString &text, QChar delimiter)
{
    QStringList fields;
    int pos = 0;
    const int n = int(text.size());
    while (pos < n && isBlank(text.at(pos)))
        ++pos;
    while (pos < n) {
        QString field;
        if (text.at(pos) == QLatin1Char('"')) {
            field = quotedField(text, pos);
        } else {
            const int start = pos;
            while (pos < n && !isBlank(text.at(pos)) && text.at(pos) != delimiter && text.at(pos).unicode() != 0)
                ++pos;
            field = text.mid(start, pos - start);
            if (pos < n && text.at(pos).unicode() == 0)
                pos = n; // a NUL ends the text
        }
        fields.append(field);
        while (pos < n && isBlank(text.at(pos)))
            ++pos;
        if (pos < n && text.at(pos) == delimiter) {
            if (pos + 1 == n)
                fields.append(QString());
            do
                ++pos;
            while (pos < n && isBlank(text.at(pos)));
        }
    }
    return fields;
}

LinkKind ParseRoomLink(const QString &address, TRoomLink *link)
{
    // The browser hands over addresses percent-encoded; the fields are read from the decoded text.
    const QString decoded = QUrl::fromPercentEncoding(address.toUtf8());
    // The scheme is the text before the first colon, compared without case, so ROOM:12 counts and
    // an address without a colon does not.
    const int colon = int(decoded.indexOf(QLatin1Char(':')));
    if (colon < 0 || decoded.left(colon).compare(QLatin1String("room"), Qt::CaseInsensitive) != 0)
        return LinkKind::NotRoom;

    // Field 0 is the room number, 2 the port, 3 the password flag and 4 the invisible flag; field
    // 1 is not read, and missing fields read as empty through value().
    const QStringList fields = SplitDelimited(decoded.mid(colon + 1));
    TRoomLink l;
    l.FieldCount = int(fields.size());
    // A bare room: is cancelled but opens nothing.
    if (fields.isEmpty())
        return LinkKind::Ignored;
    const auto room = integerOf(fields.value(0));
    // An unreadable number or one outside the qint32 range becomes room 0; only a negative number
    // is ignored.
    l.RoomNumber = room && *room >= INT_MIN && *room <= INT_MAX ? qint32(*room) : 0;
    if (l.RoomNumber < 0)
        return LinkKind::Ignored;
    const auto port = integerOf(fields.value(2));
    // An absent port or one outside 1 to 65535 falls back to DefaultRoomPort; only the exact text
    // 1 sets either flag.
    l.Port = port && *port >= 1 && *port <= 65535 ? quint16(*port) : DefaultRoomPort;
    l.HasPassword = fields.value(3) == QLatin1String("1");
    l.Invisible = fields.value(4) == QLatin1String("1");
    if (link)
        *link = l;
    return LinkKind::Room;
}

bool IsPrivilegedUser(int level, int rank)
{
    // Level 10 with rank 1040 is privileged, with rank 1039 not; unlisted levels never are.
    switch (level) {
    case 70:
    case 80:
    case 235:
    case 255:
        return true;
    case 10:
        return rank >= 1040;
    default:
        return false;
    }
}

int RoomAllowance(int level, int rank)
{
    switch (level) {
    case 60:
    case 70:
    case 80:
    case 100:
    case 200:
    case 235:
    case 255:
        return AnyNumberOfRooms;
    default:
        break;
    }
    // Unlisted levels depend on rank: rank 2011 allows 2 rooms, 2020 allows 3, 1050 any number,
    // any other rank 1.
    if (rank == 1010 || rank == 1020 || (rank >= 2010 && rank <= 2012))
        return 2;
    if (rank == 1030 || (rank >= 2013 && rank <= 2023))
        return 3;
    if ((rank >= 1040 && rank <= 1090) || rank == 2025 || rank == 2030)
        return AnyNumberOfRooms;
    return 1;
}

bool CanOpenRoom(int level, int rank, int openRooms)
{
    const int allowance = RoomAllowance(level, rank);
    return allowance == AnyNumberOfRooms || openRooms < allowance;
}

QString RoomLimitText(int level)
{
    if (level == 1)
        return QStringLiteral("不能进入更多的房间了！\n\r如需进入更多房间，请购买会员.");
    return QStringLiteral("不能进入更多的房间了！请提升您的用户等级.");
}

QString DirectoryPageUrl(const QString &entryAddress, quint32 userNumber, const QString &digest)
{
    // The user parameters are joined with & when the entry address already has a query, else with
    // ?.
    const QString suffix = entryAddress.contains(QLatin1Char('?')) ? QStringLiteral("&UserID=%s&UserPass=%s")
                                                                   : QStringLiteral("?UserID=%s&UserPass=%s");
    return entryAddress + FillWebUrl(suffix, {QString::number(userNumber), digest});
}

QString SearchPageUrl(const QString &format, const QString &searchText, quint32 userNumber, const QString &digest)
{
    return FillWebUrl(format, {QString::fromLatin1(QUrl::toPercentEncoding(searchText)), QString::number(userNumber),
                               QString::fromLatin1(QUrl::toPercentEncoding(digest))});
}

QString HeaderName(const QString &nickname, quint32 number)
{
    const QString digits = QString::number(number);
    if (nickname.isEmpty())
        return digits;
    // With number 123: Tom gives Tom(123), Tom123 stays as is, and an empty nickname gives 123.
    return nickname.endsWith(digits) ? nickname : QStringLiteral("%1(%2)").arg(nickname, digits);
}

QString HeaderTitle(quint8 level, int rank, int star)
{
    const QString title = UserTitle(level, rank, star);
    return title.isEmpty() && level == 0 ? QStringLiteral("游客") : title;
}

} // namespace hallrules

bool THallRoomOpener::HandleNavigation(const QString &address)
{
    // Cleared first so an earlier link's password never carries over. True cancels the browser's
    // navigation; false lets it go on.
    RoomPassword.clear();
    hallrules::TRoomLink link;
    switch (hallrules::ParseRoomLink(address, &link)) {
    case hallrules::LinkKind::NotRoom:
        return false;
    case hallrules::LinkKind::Ignored:
        return true;
    case hallrules::LinkKind::Room:
        break;
    }

    // This comes before the limit check, so a user at the limit can still switch to a room already
    // open.
    if (m_host.RoomIsOpen(link.RoomNumber)) {
        m_host.BringRoomToFront(link.RoomNumber);
        return true;
    }
    const int level = m_host.SignedInLevel();
    const int rank = m_host.SignedInRank();
    if (!hallrules::CanOpenRoom(level, rank, m_host.OpenRoomCount())) {
        m_host.ShowRoomLimit(hallrules::RoomLimitText(level));
        return true;
    }

    const bool privileged = hallrules::IsPrivilegedUser(level, rank);
    // A five-field link decides visibility. Otherwise only privileged users are asked, and a yes
    // with remember ticked skips the question from then on.
    if (link.FieldCount >= 5) {
        InvisibleChoice = link.Invisible;
    } else if (privileged) {
        if (RememberInvisible) {
            InvisibleChoice = true;
        } else {
            bool remember = false;
            InvisibleChoice = m_host.AskInvisible(remember);
            if (InvisibleChoice && remember)
                RememberInvisible = true;
        }
    } else {
        InvisibleChoice = false;
    }

    QString password;
    // A cancelled or empty answer stops the opening while still cancelling the navigation.
    if (link.HasPassword && !privileged) {
        const std::optional<QString> answer = m_host.AskRoomPassword();
        if (!answer || answer->isEmpty())
            return true;
        password = *answer;
    }
    RoomPassword = password;
    OpenRoom(link.RoomNumber, link.Port);
    return true;
}

void THallRoomOpener::OpenRoom(qint32 roomNumber, quint16 port)
{
    // Also reached directly through TfrmHall::OpenRoom, hence the repeated checks; here the limit
    // fails silently. It passes InvisibleChoice and RoomPassword as the last HandleNavigation left
    // them.
    if (m_host.RoomIsOpen(roomNumber))
        return;
    if (!hallrules::CanOpenRoom(m_host.SignedInLevel(), m_host.SignedInRank(), m_host.OpenRoomCount()))
        return;
    m_host.CreateRoomWindow(roomNumber, port, InvisibleChoice, RoomPassword);
}
