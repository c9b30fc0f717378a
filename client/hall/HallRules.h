#pragma once
// The hall's rules as plain functions and one plain class, so that tests run them without a window:
// room links of the web hall page, the privileged users, how many rooms a user may keep open, the
// addresses the hall navigates to, and the flow that turns a room link into an opened room.
#include <QString>
#include <QStringList>

#include <climits>
#include <optional>

namespace hallrules {

// Splits a delimited text the way the hall's link fields are split: fields end at the delimiter or at any
// blank or control character, blanks around fields are skipped, a field may be quoted with '"' (a doubled
// quote inside stands for one), two delimiters in a row give an empty field, and a delimiter at the very
// end gives a last empty field.
QStringList SplitDelimited(const QString &text, QChar delimiter = QLatin1Char(','));

// A room link of the hall page: "room:" followed by comma-separated fields.
//   0 room number (0 when not a number), 1 unused, 2 port (10086 when not a port number),
//   3 "1" when the room has a password, 4 (optional) "1" to enter invisibly.
struct TRoomLink
{
    qint32 RoomNumber = 0;
    quint16 Port = 10086;
    bool HasPassword = false;
    int FieldCount = 0;
    bool Invisible = false; // field 4; meaningful only when FieldCount >= 5
};
constexpr quint16 DefaultRoomPort = 10086;

enum class LinkKind {
    NotRoom, // any other address: the navigation goes ahead
    Ignored, // a room link that opens nothing (no fields, or a negative room number); navigation cancelled
    Room,    // a room link to act on; navigation cancelled
};
// Classifies an address (as the browser reports it; percent-encoded text is decoded first).
LinkKind ParseRoomLink(const QString &address, TRoomLink *link = nullptr);

// Users who may enter rooms invisibly and are never asked for a room password.
bool IsPrivilegedUser(int level, int rank);

// How many rooms a user may keep open at once; AnyNumberOfRooms when there is no limit.
constexpr int AnyNumberOfRooms = INT_MAX;
int RoomAllowance(int level, int rank);
// Whether one more room may be opened while `openRooms` are open.
bool CanOpenRoom(int level, int rank, int openRooms);
// The refusal shown when CanOpenRoom says no.
QString RoomLimitText(int level);

// The hall header's name: "nickname(number)", or the nickname alone when it already carries the number
// (a visitor's "游客100000").
QString HeaderName(const QString &nickname, quint32 number);
// The hall header's "等 级:" value: the user's title, "游客" for a visitor (level 0 with no rank).
QString HeaderTitle(quint8 level, int rank, int star);

// The directory entry's address with the user's number and password digest appended as "UserID" and
// "UserPass" (after "?" or "&"); the entry's own address is not altered.
QString DirectoryPageUrl(const QString &entryAddress, quint32 userNumber, const QString &digest);
// The search page: the web address format (three text placeholders) filled with the search text
// percent-encoded as UTF-8, the user number and the password digest.
QString SearchPageUrl(const QString &format, const QString &searchText, quint32 userNumber, const QString &digest);

} // namespace hallrules

// What the room opening needs of the hall; the hall implements it with windows, tests with fakes.
class IHallRoomHost
{
public:
    virtual ~IHallRoomHost() = default;
    virtual int SignedInLevel() const = 0;
    virtual int SignedInRank() const = 0;
    virtual int OpenRoomCount() const = 0;
    virtual bool RoomIsOpen(qint32 roomNumber) const = 0;
    // Restores the room's window if it is minimised and brings it to the foreground.
    virtual void BringRoomToFront(qint32 roomNumber) = 0;
    // "提示" box with the information icon.
    virtual void ShowRoomLimit(const QString &text) = 0;
    // The invisible-entry prompt: true for "是"; `remember` set when its box is ticked.
    virtual bool AskInvisible(bool &remember) = 0;
    // The room password prompt; nothing for Cancel.
    virtual std::optional<QString> AskRoomPassword() = 0;
    // Creates and opens the room window (the limits and duplicates are already checked).
    virtual void CreateRoomWindow(qint32 roomNumber, quint16 port, bool invisible, const QString &roomPassword) = 0;
};

// The hall's state for entering rooms and the flow from a room link to an opened room.
class THallRoomOpener
{
public:
    explicit THallRoomOpener(IHallRoomHost &host) : m_host(host) {}

    bool RememberInvisible = false; // enter invisibly without asking for the rest of the run
    bool InvisibleChoice = false;   // whether the next room is entered invisibly
    QString RoomPassword;           // password for the next room

    // Every navigation of the web hall page passes here first. True when the navigation is to be cancelled
    // (the address is a room link); the link's rules have then been applied.
    bool HandleNavigation(const QString &address);
    // Opens a room unless it is open already or the user may open no more rooms.
    void OpenRoom(qint32 roomNumber, quint16 port);

private:
    IHallRoomHost &m_host;
};
