/*
 * Turns each user's room level, rank, star, mic state and flags into what the list shows, and
 * keeps the list state in step with user changes. Free functions in userlist derive a sort key, a
 * manager mark, three icon cycles, a text colour, hints, search text and tab captions from one
 * entry. TUserTable owns the entries in arrival order, with an id index for lookups.
 * TUserListState filters entries into m_rows by the current view, keeps the rows ordered by key
 * with the highest first, and keeps the three counters. It brackets every row change with the
 * observer's begin and end calls.
 */
#include "UserListRules.h"

#include "CodeTables.h"
#include "Gbk.h"

#include <algorithm>
#include <QColor>

namespace userlist {

namespace {

// ManagerMarkFor gives no mark for these seven ranks, whatever the level; IsPrestige uses
// IsPrestigeUser instead.
bool isPrestigeRank(qint16 rank)
{
    switch (rank) {
    case 1022: case 1023: case 1040: case 1050: case 1060: case 1070: case 1080:
        return true;
    default:
        return false;
    }
}

// Star values 2016 through 2023 inclusive; SortKeyFor raises a host with one to 130, and
// LevelIconBase gives any of them icon base 107.
bool isStar(qint16 star) { return star >= 2016 && star <= 2023; }

} // namespace

// Every name that AddUser and SetUserNameFace store passes through here, cut to NameMaxBytes as
// gbk::cutText measures it.
QString CutUserName(const QString &name) { return gbk::cutText(name, NameMaxBytes); }

// The level byte decides first, and the rank is consulted only when the level byte is none of the
// ten listed values; any unlisted rank then gets key 10. Example: level byte 50 gives 170 whatever
// the rank, while level byte 30 with rank 1040 gives 220.
qint16 SortKeyFor(qint16 level, qint16 rank, qint16 star)
{
    switch (LevelByte(level)) {
    case 100: return 280;
    case 200: return 270;
    case 50: return 170;
    case 49: return 160;
    case 25: return 68;
    case 255: return 40;
    case 235: return 35;
    case 80: return 32;
    case 70: return 30;
    case 60: return 20;
    default: break;
    }
    qint16 key;
    switch (rank) {
    case 1050: key = 230; break;
    case 1040: key = 220; break;
    case 1030: key = 210; break;
    case 2030: key = 155; break;
    case 2025: key = 150; break;
    case 2015: key = 120; break;
    case 2014: key = 110; break;
    case 2013: key = 100; break;
    case 2012: key = 90; break;
    case 2011: key = 80; break;
    case 2010: key = 70; break;
    case 2500: key = 68; break;
    case 1020: key = 65; break;
    case 1010: key = 60; break;
    case 1022: key = 51; break;
    case 1060: key = 50; break;
    case 1023: key = 46; break;
    case 1070: key = 45; break;
    case 1080: key = 43; break;
    case 1090: key = 12; break;
    default: key = 10; break;
    }
    // A host with a star title ranks with the stars.
    if (isStar(star) && rank / 100 == 20 && key < 130)
        key = 130;
    // Example: rank 2012 (key 90) with star 2018 has 2012/100 == 20 and 90 < 130, so it returns
    // 130; rank 2030 keeps 155 because that is not below 130.
    return key;
}

// Gives 1 only when the level byte is above 24, is not 49, 50, 100 or 200, and the rank is not one
// of isPrestigeRank's seven.
quint8 ManagerMarkFor(qint16 level, qint16 rank)
{
    const quint8 lv = LevelByte(level);
    if (lv <= 24 || isPrestigeRank(rank))
        return 0;
    return (lv == 49 || lv == 50 || lv == 100 || lv == 200) ? 0 : 1;
}

// Returns the first image of an animated level icon, or -1 for none. The checks run in this order:
// level bytes 100 and 200, rank 2500, the other listed level bytes, any star, then the rank. So a
// star outweighs a rank: rank 1050 with star 2020 gives 107, not 75.
int LevelIconBase(qint16 level, qint16 rank, qint16 star)
{
    const quint8 lv = LevelByte(level);
    if (lv == 100)
        return 143;
    if (lv == 200)
        return 147;
    if (rank == 2500)
        return 127;
    switch (lv) {
    case 25: case 50: return 127;
    case 60: return 131;
    case 70: return 135;
    case 80: return 159;
    case 235: return 67;
    case 255: return 139;
    default: break;
    }
    if (isStar(star))
        return 107;
    switch (rank) {
    case 100: case 1090: return 47;
    case 1010: return 59;
    case 1020: return 51;
    case 1022: case 1060: return 79;
    case 1023: case 1070: return 155;
    case 1030: return 55;
    case 1040: return 71;
    case 1050: return 75;
    case 1080: return 163;
    case 2010: return 83;
    case 2011: return 87;
    case 2012: return 91;
    case 2013: return 95;
    case 2014: return 99;
    case 2015: return 103;
    case 2025: return 115;
    case 2030: return 119;
    default: break;
    }
    // Without a star, a rank in the star range reaches the same base 107.
    if (rank >= 2016 && rank <= 2023)
        return 107;
    return -1;
}

bool IsPrestige(const TUserListEntry &e) { return IsPrestigeUser(LevelByte(e.RoomLevel), e.Rank); }

static TIconCycle levelIcon(const TUserListEntry &e)
{
    const int base = LevelIconBase(e.RoomLevel, e.Rank, e.Star);
    // A negative base means no icon, so a level and rank with no listed base leave the column
    // empty.
    return base < 0 ? TIconCycle::None() : TIconCycle::Animated(base);
}

// A prestige user's level icon appears in the face column instead (see FaceIconFor), so the rank
// column stays empty for them.
TIconCycle RankIconFor(const TUserListEntry &e) { return IsPrestige(e) ? TIconCycle::None() : levelIcon(e); }

TIconCycle MicIconFor(const TUserListEntry &e)
{
    // The still image is offset from CameraMark by the state, e.g. state 2 shows CameraMark + 2.
    // The camera mark alone shows only when the user is off the mic and not prestige.
    if (e.MicState >= 1)
        return TIconCycle::Still(userorder::CameraMark + e.MicState);
    if (e.HasCamera && !IsPrestige(e))
        return TIconCycle::Still(userorder::CameraMark);
    return TIconCycle::None();
}

// The order decides which case wins: level bytes 49 and 50 get fixed animated faces, then a chat
// ban, then a prestige user's level icon, then the user's own face. A face index outside 0 to
// FaceCount - 1 falls back to face 0.
TIconCycle FaceIconFor(const TUserListEntry &e)
{
    switch (LevelByte(e.RoomLevel)) {
    case 49: return TIconCycle::Animated(userorder::ViceMasterFace);
    case 50: return TIconCycle::Animated(userorder::MasterFace);
    default: break;
    }
    if (e.ChatBanned)
        return TIconCycle::Still(userorder::ChatBannedMark);
    if (IsPrestige(e))
        return levelIcon(e);
    const bool shown = e.FaceIndex >= 0 && e.FaceIndex < userorder::FaceCount;
    return TIconCycle::Still(shown ? e.FaceIndex : 0);
}

// Called each time an entry gets a row, so the three icons always match the entry's current
// fields.
void BuildRowIcons(TUserListEntry &e)
{
    e.RankIcon = RankIconFor(e);
    e.MicIcon = MicIconFor(e);
    e.FaceIcon = FaceIconFor(e);
}

// Unknown view numbers list nobody. The managers test (>= 25) agrees with count's > 24, so the tab
// caption matches the rows shown.
bool PassesView(const TUserListEntry &e, int view)
{
    switch (view) {
    case ViewAll: return true;
    case ViewManagers: return LevelByte(e.RoomLevel) >= 25;
    case ViewMicOrder: return IsOnMic(e.MicState);
    default: return false;
    }
}

QRgb TextColor(const TUserListEntry &e)
{
    // Invisibility wins over level: an invisible user whose level byte is 30 or more still gets
    // the green colour.
    if (e.Invisible)
        return qRgb(2, 154, 55);
    return LevelByte(e.RoomLevel) >= 30 ? qRgb(255, 0, 0) : qRgb(0, 0, 0);
}

QString HintText(const TUserListEntry &e, int column)
{
    // The columns follow TUserListModel's order: 0 rank, 1 mic, 2 face, 3 name, 4 ID. Column 2
    // keeps the title for prestige users because their level icon is drawn there.
    switch (column) {
    case 0:
        if (IsPrestige(e))
            return {};
        return UserTitle(LevelByte(e.RoomLevel), e.Rank, e.Star);
    case 2:
        return UserTitle(LevelByte(e.RoomLevel), e.Rank, e.Star);
    case 1:
        if (IsPrestige(e))
            return {};
        if (e.MicState >= 1)
            return MicKindName(e.MicState);
        return e.HasCamera ? QStringLiteral("摄像头") : QString();
    case 3:
    case 4:
        // Name and ID cells share one hint: the name, a carriage return, then the id in
        // parentheses.
        return e.UserName + QLatin1Char('\r') + QLatin1Char('(') + QString::number(e.UserID) + QLatin1Char(')');
    default:
        return {};
    }
}

// Same text as the mic hint, but without the prestige check; SearchExtra builds on it.
QString MicText(const TUserListEntry &e)
{
    if (e.MicState > 0)
        return MicKindName(e.MicState);
    return e.HasCamera ? QStringLiteral("摄像头") : QString();
}

// A tab separates the name from the id, so a search can match either one.
QString SearchText(const TUserListEntry &e) { return e.UserName + QLatin1Char('\t') + QString::number(e.UserID); }

QString SearchExtra(const TUserListEntry &e)
{
    return MicText(e) + QLatin1Char('\t') + UserTitle(LevelByte(e.RoomLevel), e.Rank, e.Star);
}

// Each caption is the view's label, a slash and the count, e.g. ViewMicOrder with 4 gives the
// mic-order label followed by "/4".
QString TabCaption(int view, int count)
{
    switch (view) {
    case ViewAll: return QStringLiteral("全部/%1").arg(count);
    case ViewManagers: return QStringLiteral("管理/%1").arg(count);
    case ViewMicOrder: return QStringLiteral("麦序/%1").arg(count);
    default: return {};
    }
}

bool MayListUser(bool invisible, qint16 ownLevel)
{
    // Visible users are always listed; invisible ones are listed only when the own level byte is
    // 70, 235 or 255.
    if (!invisible)
        return true;
    const quint8 lv = LevelByte(ownLevel);
    return lv == 70 || lv == 235 || lv == 255;
}

} // namespace userlist

using namespace userlist;

// --- TUserTable ---

int TUserTable::IndexOf(qint32 userId) const
{
    // A linear scan, because RemoveUser needs the arrival position to erase from m_entries; Find
    // goes through the hash instead.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]->UserID == userId)
            return int(i);
    return -1;
}

TUserListEntry *TUserTable::Find(qint32 userId) const { return m_byId.value(userId, nullptr); }

// --- TUserListState ---

void TUserListState::count(const TUserListEntry &e, int sign)
{
    // Called with +1 on add and -1 on remove. Other changes adjust the counters themselves, so the
    // fields seen at removal match those counted on arrival. The all counter skips ids of 0 or
    // below.
    if (e.UserID > 0)
        m_allCount += sign;
    if (LevelByte(e.RoomLevel) > 24)
        m_managerCount += sign;
    if (IsOnMic(e.MicState))
        m_micCount += sign;
}

int TUserListState::Counter(int view) const
{
    switch (view) {
    case ViewAll: return m_allCount;
    case ViewManagers: return m_managerCount;
    case ViewMicOrder: return m_micCount;
    default: return 0;
    }
}

bool TUserListState::AddUser(qint32 userId, const QString &name, qint16 roomLevel, qint16 rank, qint16 star,
                             qint16 micState, qint16 faceIndex, bool hasCamera, bool invisible, bool chatBanned,
                             qint32 sealImage)
{
    // A duplicate id returns false and changes nothing.
    if (m_table.m_byId.contains(userId))
        return false;
    ++m_revision;
    auto entry = std::make_unique<TUserListEntry>();
    TUserListEntry &e = *entry;
    e.UserID = userId;
    e.UserName = CutUserName(name);
    e.RoomLevel = roomLevel;
    e.Rank = rank;
    e.Star = star;
    e.MicState = micState;
    e.FaceIndex = faceIndex;
    e.HasCamera = hasCamera ? 1 : 0;
    e.Invisible = invisible ? 1 : 0;
    e.ChatBanned = chatBanned ? 1 : 0;
    e.SealImage = sealImage;
    // SortKey and ManagerMark are derived here and again only in SetUserLevel; a name or face
    // change leaves them as they are.
    e.SortKey = SortKeyFor(roomLevel, rank, star);
    e.ManagerMark = ManagerMarkFor(roomLevel, rank);
    // m_entries owns the entry through unique_ptr. m_byId and the rows hold raw pointers to the
    // same object, which keeps its address when the vector grows.
    m_table.m_entries.push_back(std::move(entry));
    m_table.m_byId.insert(userId, &e);
    // AddRow gives no row when the current view filters the user out, but count below still counts
    // him.
    AddRow(&e);
    count(e, +1);
    if (m_observer)
        m_observer->CountersChanged();
    return true;
}

void TUserListState::RemoveUser(qint32 userId)
{
    const int index = m_table.IndexOf(userId);
    if (index < 0)
        return;
    ++m_revision;
    TUserListEntry *e = m_table.Entry(index);
    // The counter and the row go before the erase destroys the entry, since both read it through
    // its pointer.
    count(*e, -1);
    deleteRow(e);
    m_table.m_byId.remove(userId);
    m_table.m_entries.erase(m_table.m_entries.begin() + index);
    if (m_observer)
        m_observer->CountersChanged();
}

void TUserListState::ClearUsers()
{
    ++m_revision;
    // The reset notification wraps the clearing, so the model never sees rows whose entries are
    // already gone.
    if (m_observer)
        m_observer->BeginResetRows();
    clearRows();
    m_table.m_byId.clear();
    m_table.m_entries.clear();
    m_allCount = m_managerCount = m_micCount = 0;
    if (m_observer) {
        m_observer->EndResetRows();
        m_observer->CountersChanged();
    }
}

void TUserListState::SetUserMicState(qint32 userId, qint16 state)
{
    TUserListEntry *e = m_table.Find(userId);
    if (!e)
        return;
    ++m_revision;
    // One test for raising and lowering, so that the counter cannot drift.
    const int change = int(IsOnMic(state)) - int(IsOnMic(e->MicState));
    // Example: going from an off-mic state to one IsOnMic accepts gives a change of +1, and going
    // back gives -1.
    e->MicState = state;
    m_micCount += change;
    e->MicIcon = MicIconFor(*e);
    const int row = RowOf(e);
    // The row stays where it is; only image slot 1 is refreshed, and the observer repaints that
    // one row.
    if (row >= 0) {
        m_rows[size_t(row)].Images[1] = e->MicIcon.Current;
        if (m_observer)
            m_observer->RowImagesChanged(row, row);
    }
    if (change != 0 && m_observer)
        m_observer->CountersChanged();
}

void TUserListState::SetUserLevel(qint32 userId, qint16 level)
{
    TUserListEntry *e = m_table.Find(userId);
    if (!e)
        return;
    ++m_revision;
    // Manager status is read before RoomLevel changes, so the counter moves by exactly -1, 0 or
    // +1.
    const bool wasManager = LevelByte(e->RoomLevel) > 24;
    e->RoomLevel = level;
    e->SortKey = SortKeyFor(e->RoomLevel, e->Rank, e->Star);
    e->ManagerMark = ManagerMarkFor(e->RoomLevel, e->Rank);
    // readd moves the row to its new key's place, rebuilds its icons, and re-applies PassesView,
    // so the row can enter or leave the managers view.
    readd(e);
    const bool isManager = LevelByte(level) > 24;
    m_managerCount += int(isManager) - int(wasManager);
    if (isManager != wasManager && m_observer)
        m_observer->CountersChanged();
}

void TUserListState::SetUserNameFace(qint32 userId, const QString &name, qint16 faceIndex)
{
    TUserListEntry *e = m_table.Find(userId);
    if (!e)
        return;
    ++m_revision;
    e->UserName = CutUserName(name);
    e->FaceIndex = faceIndex;
    // The key is unchanged, so readd puts the row behind all other rows of the same key.
    readd(e);
}

void TUserListState::SetUserSeal(qint32 userId, qint32 sealImage)
{
    TUserListEntry *e = m_table.Find(userId);
    if (!e)
        return;
    // The seal only affects drawing, so the row stays where it is and is repainted.
    e->SealImage = sealImage;
    const int row = RowOf(e);
    if (row >= 0 && m_observer)
        m_observer->RowChanged(row);
}

void TUserListState::SetUserChatBanned(qint32 userId, bool banned)
{
    TUserListEntry *e = m_table.Find(userId);
    if (!e)
        return;
    ++m_revision;
    e->ChatBanned = banned ? 1 : 0;
    // A chat ban changes the face icon, and readd rebuilds it.
    readd(e);
}

void TUserListState::ResetCityTitles()
{
    for (int i = 0; i < m_table.Count(); ++i) {
        TUserListEntry *e = m_table.Entry(i);
        const quint8 lv = LevelByte(e->RoomLevel);
        if (lv == 100 || lv == 200)
            SetUserLevel(e->UserID, qint16(e->Rank / 100));
    }
}

void TUserListState::SetView(int view)
{
    m_view = view;
    // Rows are rebuilt from all entries in arrival order, under the new filter.
    Rebuild();
}

void TUserListState::Rebuild()
{
    std::vector<TUserListEntry *> all;
    all.reserve(m_table.m_entries.size());
    for (const auto &e : m_table.m_entries)
        all.push_back(e.get());
    SetRows(all);
}

void TUserListState::clearRows()
{
    for (TUserListRow &row : m_rows)
        row.Entry->Listed = false;
    m_rows.clear();
}

void TUserListState::SetRows(const std::vector<TUserListEntry *> &entries)
{
    if (m_observer)
        m_observer->BeginResetRows();
    clearRows();
    m_rows.reserve(entries.size());
    for (TUserListEntry *e : entries) {
        // The Listed check also skips a pointer that appears twice in the input.
        if (!e || e->Listed || !PassesView(*e, m_view))
            continue;
        BuildRowIcons(*e);
        TUserListRow row;
        row.Entry = e;
        row.Images[0] = e->RankIcon.Current;
        row.Images[1] = e->MicIcon.Current;
        row.Images[2] = e->FaceIcon.Current;
        e->Listed = true;
        m_rows.push_back(row);
    }
    // Adding one by one puts each row behind every row of equal or higher key: a stable sort by key,
    // highest first, gives the same order at once.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const TUserListRow &a, const TUserListRow &b) { return a.Entry->SortKey > b.Entry->SortKey; });
    if (m_observer)
        m_observer->EndResetRows();
}

void TUserListState::RemoveAllRows()
{
    if (m_observer)
        m_observer->BeginResetRows();
    clearRows();
    if (m_observer)
        m_observer->EndResetRows();
}

int TUserListState::RowOf(const TUserListEntry *entry) const
{
    if (!entry || !entry->Listed)
        return -1;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].Entry == entry)
            return int(i);
    return -1;
}

// Needs rows ordered highest first, as SetRows and AddRow keep them. Example: for keys 280, 170,
// 170, 10, a new key 170 goes to position 3, behind both 170s.
size_t TUserListState::insertPosition(qint16 sortKey) const
{
    // Rows are ordered by key, highest first: the first row with a lower key.
    return size_t(std::partition_point(m_rows.begin(), m_rows.end(),
                                       [sortKey](const TUserListRow &r) { return r.Entry->SortKey >= sortKey; })
                  - m_rows.begin());
}

int TUserListState::AddRow(TUserListEntry *entry)
{
    if (!entry || entry->Listed || !PassesView(*entry, m_view))
        return -1;
    BuildRowIcons(*entry);
    const size_t pos = insertPosition(entry->SortKey);
    entry->Listed = true;
    TUserListRow row;
    row.Entry = entry;
    row.Images[0] = entry->RankIcon.Current;
    row.Images[1] = entry->MicIcon.Current;
    row.Images[2] = entry->FaceIcon.Current;
    const bool notify = m_observer != nullptr;
    // Begin and end bracket the vector insert so the model's row indexes never lag behind m_rows.
    if (notify)
        m_observer->BeginInsertRow(int(pos));
    m_rows.insert(m_rows.begin() + qsizetype(pos), row);
    if (notify)
        m_observer->EndInsertRow();
    return int(pos);
}

void TUserListState::deleteRow(TUserListEntry *entry)
{
    const int row = RowOf(entry);
    if (row < 0)
        return;
    if (m_observer)
        m_observer->BeginRemoveRow(row);
    // Clearing Listed before the erase lets readd's following AddRow list the entry again.
    entry->Listed = false;
    m_rows.erase(m_rows.begin() + row);
    if (m_observer)
        m_observer->EndRemoveRow();
}

void TUserListState::readd(TUserListEntry *entry)
{
    deleteRow(entry);
    AddRow(entry);
}

void TUserListState::AdvanceIcons()
{
    // An empty list sends nothing, so the observer never receives the range 0 to -1.
    if (m_rows.empty())
        return;
    for (TUserListRow &row : m_rows) {
        TUserListEntry *e = row.Entry;
        e->RankIcon.Advance();
        e->MicIcon.Advance();
        e->FaceIcon.Advance();
        row.Images[0] = e->RankIcon.Current;
        row.Images[1] = e->MicIcon.Current;
        row.Images[2] = e->FaceIcon.Current;
    }
    if (m_observer)
        m_observer->RowImagesChanged(0, int(m_rows.size()) - 1);
}
