#pragma once
// The rules of the room's user list, without widgets: the entries and their table, sort keys, icons,
// view filters, row insertion by key, the three counters, and the effect of every update on the rows.
// TUserListPanel shows a TUserListState through an item model and only applies what it decides.
#include "LevelsAndRanks.h"

#include <QRgb>
#include <QString>
#include <QtGlobal>

#include <QHash>

#include <memory>
#include <vector>

// Image indexes of imgLstUserOrder used by the list.
namespace userorder {
constexpr int FaceCount = 39;     // 0..38: small head pictures
constexpr int ChatBannedMark = 39;
constexpr int CameraMark = 41;    // 41 + MicState: microphone marks 42..45
constexpr int ViceMasterFace = 123;
constexpr int MasterFace = 151;
} // namespace userorder

// One icon of a row: a still picture (First = Last = Current), four animated frames (Last = First + 3,
// Current the frame on show) or none (-1 in all three).
struct TIconCycle
{
    qint16 First = -1;
    qint16 Last = -1;
    qint16 Current = -1;

    static TIconCycle None() { return {}; }
    static TIconCycle Still(int index) { return {qint16(index), qint16(index), qint16(index)}; }
    static TIconCycle Animated(int base) { return {qint16(base), qint16(base + 3), qint16(base)}; }
    // Next frame: back to First after Last; a still icon stays.
    void Advance() { Current = (Current == Last) ? First : qint16(Current + 1); }
    bool operator==(const TIconCycle &) const = default;
};

// The list's own copy of one user.
struct TUserListEntry
{
    qint32 UserID = 0;
    QString UserName; // at most NameMaxBytes GBK bytes, never a split character
    qint16 RoomLevel = 0; // rules read its low byte
    qint16 Rank = 0;
    qint16 Star = 0;
    qint16 MicState = 0; // 1 public, 2..4 private microphones; 0 or less: none
    qint16 SortKey = 0;
    qint16 FaceIndex = 0;
    quint8 HasCamera = 0;
    quint8 Invisible = 0;
    quint8 ChatBanned = 0;
    qint32 SealImage = -1; // index in the seal pictures, -1 for none
    quint8 ManagerMark = 0;
    TIconCycle RankIcon; // column 0
    TIconCycle MicIcon;  // column 1
    TIconCycle FaceIcon; // column 2
    bool Listed = false; // has a row in the current view (kept by TUserListState)
};

namespace userlist {

constexpr int NameMaxBytes = 30;

enum View { ViewAll = 0, ViewManagers = 1, ViewMicOrder = 2 };

// A microphone state that counts as "on a microphone" (view 2 and the microphone counter).
inline bool IsOnMic(qint16 state) { return state >= 1 && state <= 20; }

// The name as stored: cut to NameMaxBytes GBK bytes at a character boundary.
QString CutUserName(const QString &name);

// Precedence of a user in the list; higher comes first.
qint16 SortKeyFor(qint16 level, qint16 rank, qint16 star);
// 1 when the manager badge is drawn over column 2.
quint8 ManagerMarkFor(qint16 level, qint16 rank);
// Base of the four-frame level icon, or -1 when the user has none.
int LevelIconBase(qint16 level, qint16 rank, qint16 star);
bool IsPrestige(const TUserListEntry &e);

// The three icons as a row shows them.
TIconCycle RankIconFor(const TUserListEntry &e);
TIconCycle MicIconFor(const TUserListEntry &e);
TIconCycle FaceIconFor(const TUserListEntry &e);
void BuildRowIcons(TUserListEntry &e);

// Whether the entry has a row in the view (0 all, 1 managers, 2 microphone order).
bool PassesView(const TUserListEntry &e, int view);

// Text colour of a row: green for an invisible user, red from level 30, black below.
QRgb TextColor(const TUserListEntry &e);

// Hover hint of a column (0..4); empty for no hint. Columns 3 and 4 give "name\r(account)".
QString HintText(const TUserListEntry &e, int column);

// Microphone name when on a microphone, "摄像头" with a camera, else empty.
QString MicText(const TUserListEntry &e);
// Texts the search collection indexes: "name\taccount" and "microphone text\ttitle".
QString SearchText(const TUserListEntry &e);
QString SearchExtra(const TUserListEntry &e);

// "全部/%d", "管理/%d", "麦序/%d".
QString TabCaption(int view, int count);

// The room's rule before adding a user: an invisible user is listed only for own levels 70, 235 and 255.
bool MayListUser(bool invisible, qint16 ownLevel);

} // namespace userlist

// The users present, in arrival order, each under the decimal text of its account number.
class TUserTable
{
public:
    int Count() const { return int(m_entries.size()); }
    TUserListEntry *Entry(int index) const { return m_entries.at(size_t(index)).get(); }
    QString Key(int index) const { return QString::number(Entry(index)->UserID); }
    int IndexOf(qint32 userId) const;
    TUserListEntry *Find(qint32 userId) const;

private:
    friend class TUserListState;
    std::vector<std::unique_ptr<TUserListEntry>> m_entries;
    QHash<qint32, TUserListEntry *> m_byId; // every entry of m_entries under its account number
};

// One row of the list: its entry and the images its columns 0 to 2 show.
struct TUserListRow
{
    TUserListEntry *Entry = nullptr;
    qint16 Images[3] = {-1, -1, -1};
};

// Told of every change of the rows, so that an item model can follow them.
class TUserListObserver
{
public:
    virtual ~TUserListObserver() = default;
    virtual void BeginInsertRow(int /*row*/) {}
    virtual void EndInsertRow() {}
    virtual void BeginRemoveRow(int /*row*/) {}
    virtual void EndRemoveRow() {}
    // Every row replaced at once (removed all, rebuilt, cleared).
    virtual void BeginResetRows() {}
    virtual void EndResetRows() {}
    // The images of columns 0 to 2 changed for rows first..last.
    virtual void RowImagesChanged(int /*first*/, int /*last*/) {}
    // Something drawn changed for a row (its seal).
    virtual void RowChanged(int /*row*/) {}
    virtual void CountersChanged() {}
};

class TUserListState
{
public:
    explicit TUserListState(TUserListObserver *observer = nullptr) : m_observer(observer) {}
    TUserListState(const TUserListState &) = delete;
    TUserListState &operator=(const TUserListState &) = delete;

    void SetObserver(TUserListObserver *observer) { m_observer = observer; }

    const TUserTable &UserList() const { return m_table; }
    TUserListEntry *FindUser(qint32 userId) const { return m_table.Find(userId); }

    // False and nothing changed when the account number is already listed.
    bool AddUser(qint32 userId, const QString &name, qint16 roomLevel, qint16 rank, qint16 star, qint16 micState,
                 qint16 faceIndex, bool hasCamera, bool invisible, bool chatBanned, qint32 sealImage);
    void RemoveUser(qint32 userId);
    void ClearUsers();

    // Updates; an account number that is not listed changes nothing.
    void SetUserMicState(qint32 userId, qint16 state); // neither moves nor re-filters the row
    void SetUserLevel(qint32 userId, qint16 level);
    void SetUserNameFace(qint32 userId, const QString &name, qint16 faceIndex);
    void SetUserSeal(qint32 userId, qint32 sealImage);
    void SetUserChatBanned(qint32 userId, bool banned);
    void ResetCityTitles();

    // Rows.
    int View() const { return m_view; }
    // Sets the view and rebuilds the rows from the whole table.
    void SetView(int view);
    void Rebuild();
    // Adds a row for the entry when it passes the view's filter, behind every row of equal or higher key.
    // Returns the row, or -1 when filtered out or already shown.
    int AddRow(TUserListEntry *entry);
    // Replaces every row by the given entries that pass the view, ordered as AddRow would order them
    // added one by one; the observer sees one reset.
    void SetRows(const std::vector<TUserListEntry *> &entries);
    void RemoveAllRows();
    int RowCount() const { return int(m_rows.size()); }
    const TUserListRow &Row(int row) const { return m_rows.at(size_t(row)); }
    int RowOf(const TUserListEntry *entry) const;
    // The 250 ms animation step: every row's three icons advance one frame.
    void AdvanceIcons();

    // Counters of the tab captions.
    int AllCount() const { return m_allCount; }
    int ManagerCount() const { return m_managerCount; }
    int MicCount() const { return m_micCount; }
    int Counter(int view) const;

    // Grows with every change of a user's data (arrivals, departures, names, levels, microphones), so that
    // whatever is derived from the users can tell whether it is still current.
    quint64 Revision() const { return m_revision; }

private:
    void deleteRow(TUserListEntry *entry);
    void clearRows();
    // Where AddRow puts an entry: behind every row of equal or higher key.
    size_t insertPosition(qint16 sortKey) const;
    void readd(TUserListEntry *entry);
    void count(const TUserListEntry &e, int sign);

    TUserListObserver *m_observer = nullptr;
    TUserTable m_table;
    std::vector<TUserListRow> m_rows;
    int m_view = userlist::ViewAll;
    int m_allCount = 0;
    int m_managerCount = 0;
    int m_micCount = 0;
    quint64 m_revision = 0;
};
