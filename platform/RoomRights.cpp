/*
 * Yes-or-no rights checks. Each check reduces a level with LevelByte and compares it, often
 * together with the rank, to fixed thresholds or lists. RoomLevel lifts the stored level to the
 * level of the account's room role.
 */
#include "RoomRights.h"

#include <algorithm>
#include <initializer_list>

namespace roomrights {

namespace {
// A linear search of a short literal list; true when v equals any entry.
bool oneOf(int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); }
} // namespace


int16_t RoomLevel(int accountLevel, const RoomRoles &roles)
{
    // Roles are checked in order and only the highest counts, so a master who is also a room
    // manager gets 50. The result is the larger of that and the stored level: level 10 as room
    // manager gives 30, while 235 as master stays 235.
    int role = 0;
    if (roles.master)
        role = 50;
    else if (roles.viceMaster)
        role = 49;
    else if (roles.roomManager)
        role = 30;
    else if (roles.tempManager)
        role = 29;
    return int16_t(std::max(LevelByte(accountLevel), role));
}

bool MayEnterInvisibly(int accountLevel, int rank)
{
    const int l = LevelByte(accountLevel);
    // Level 10 alone is not enough; it also needs a rank of 1040 or more.
    return oneOf(l, {70, 80, 235, 255}) || (l == 10 && rank >= 1040);
}

bool SeesInvisible(int level) { return oneOf(LevelByte(level), {70, 235, 255}); }

bool SkipsRoomPassword(int accountLevel, int rank, bool masterOrVice)
{
    return MayEnterInvisibly(accountLevel, rank) || masterOrVice;
}

bool MayEditRoom(int level) { return oneOf(LevelByte(level), {49, 50, 235, 255}); }

bool MayChangeMaster(int level) { return LevelByte(level) == 255; }

bool MayChangeViceMaster12(int level, int rank)
{
    const int l = LevelByte(level);
    return l >= MasterLevel && MayChangeRoomNameOrPassword(level, rank);
}

bool MayChangeNameOrPassword(int level, int rank) { return MayChangeRoomNameOrPassword(level, rank); }

bool MayKick(int mode, int level, int rank)
{
    const int l = LevelByte(level);
    // Mode 1 is open from temporary manager (29) up. Modes 2 and 4 need vice master level or a VIP
    // rank of 1080 or more. Mode 3 takes only the listed levels or ranks, so levels 29 and 30 may
    // kick but not ban an address.
    switch (mode) {
    case 1:
        return l >= 29;
    case 2:
    case 4:
        return l >= 49 || (IsVipRank(rank) && rank >= 1080);
    case 3:
        return oneOf(l, {49, 50, 70, 80, 100, 200, 235, 255}) || oneOf(rank, {1080, 1090});
    default:
        return false;
    }
}

bool MayBanChat(int level) { return LevelByte(level) >= 29; }
bool MaySetTempManager(int level) { return LevelByte(level) >= 30; }

bool MaySetRoomManager(int level, int rank, bool masterOrVice)
{
    return oneOf(LevelByte(level), {49, 50, 70, 80, 100, 200, 235, 255}) || oneOf(rank, {1070, 1080, 1090})
           || masterOrVice;
}

bool MayQueryAddress(int level, int rank) { return (IsVipRank(rank) && rank >= 1070) || LevelByte(level) > 49; }

bool MayViewDetail(int level, int rank)
{
    return LevelByte(level) >= 235 || rank == 2025 || (IsVipRank(rank) && rank >= 1060);
}

// The comparison is strict, so equal levels cannot act on each other.
bool Outranks(int actorLevel, int targetLevel) { return LevelByte(actorLevel) > LevelByte(targetLevel); }

bool MaySendRoomNotice(int level, bool roomNoticesEnabled)
{
    const int l = LevelByte(level);
    // Allowed from 30 up while the room allows notices, and from 235 up whatever the switch says.
    return l >= 30 && (roomNoticesEnabled || l >= 235);
}

bool MaySendSystemNotice(int level) { return LevelByte(level) >= 235; }
bool MayShake(int level) { return LevelByte(level) >= 10; }

bool MayChat(bool isPrivate, int level, bool pubChatEnabled, bool priChatEnabled)
{
    // Level 255 may chat even where the room has switched chat off.
    if (LevelByte(level) == 255)
        return true;
    return isPrivate ? priChatEnabled : pubChatEnabled;
}

bool MayQueueForPublicMic(int level, bool freePubMicQueue) { return freePubMicQueue || LevelByte(level) >= 29; }

bool MayOpenPrivateMic(int level, int rank, bool freePriMic)
{
    return freePriMic || LevelByte(level) >= 29 || IsPaidRank(rank);
}

bool MayInviteToMic(int kind, int level, int rank)
{
    const int l = LevelByte(level);
    switch (kind) {
    case 1:
        return l >= 30;
    case 3:
        return l >= 49 || (IsVipRank(rank) && rank >= 1060);
    default:
        return false;
    }
}

bool MayRemoveFromMic(int level, int rank) { return LevelByte(level) >= 30 || (IsVipRank(rank) && rank >= 1060); }

bool MayWatchVipMic(int level, int rank) { return IsPaidRank(rank) || LevelByte(level) >= 29; }

// The speed is compared as an int against the fixed list of codes.
bool IsGiftSpeed(uint32_t speed) { return oneOf(int(speed), {0, 20, 40, 66, 100, 200}); }

} // namespace roomrights
