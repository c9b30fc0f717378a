#pragma once
// The room service's rights, decided from levels the service computes itself (the account's stored level
// and rank, and the room's masters and managers), never from what a client claims. Plain functions so that
// the tests can go through their tables.
#include "LevelsAndRanks.h"

#include <cstdint>

namespace roomrights {

// The level of an account in a room: the higher of its stored level and its role in the room (master 50,
// vice master 49, room manager 30, temporary manager 29).
struct RoomRoles
{
    bool master = false;
    bool viceMaster = false;
    bool roomManager = false;
    bool tempManager = false;
};
int16_t RoomLevel(int accountLevel, const RoomRoles &roles);

using ::IsPaidRank;
using ::IsVipRank;
using ::LevelByte;

// Entering invisibly: levels 70, 80, 235, 255, or level 10 with a rank of 1040 or more.
bool MayEnterInvisibly(int accountLevel, int rank);
// Seeing invisible users: levels 70, 235, 255.
bool SeesInvisible(int level);
// Entering a room with a password without giving it (the privileged, and the room's masters).
bool SkipsRoomPassword(int accountLevel, int rank, bool masterOrVice);
// Opening and saving the room settings; such users also receive the room password.
bool MayEditRoom(int level);

// Settings fields that an editor may change (besides the switches, the speed, vice masters 3 and 4 and
// the notices, which every editor may change).
bool MayChangeMaster(int level);
bool MayChangeViceMaster12(int level, int rank);
bool MayChangeNameOrPassword(int level, int rank);

// Management commands. KickUser modes: 1 kick, 2 kick and blacklist, 3 kick and ban the address, 4 blacklist.
bool MayKick(int mode, int level, int rank);
bool MayBanChat(int level);
bool MaySetTempManager(int level);
bool MaySetRoomManager(int level, int rank, bool masterOrVice);
bool MayQueryAddress(int level, int rank);
bool MayViewDetail(int level, int rank);
// An actor may act on a target only when his level is above the target's.
bool Outranks(int actorLevel, int targetLevel);

bool MaySendRoomNotice(int level, bool roomNoticesEnabled);
bool MaySendSystemNotice(int level);
bool MayShake(int level);
bool MayChat(bool isPrivate, int level, bool pubChatEnabled, bool priChatEnabled);

// Microphones. Taking the public microphone or opening a private one without a manager's invitation needs
// the room's switch, a manager's level (29 and above) or, for a private microphone, a paid rank.
bool MayQueueForPublicMic(int level, bool freePubMicQueue);
bool MayOpenPrivateMic(int level, int rank, bool freePriMic);
// Inviting to the public microphone (kind 1) or to a VIP private microphone (kind 3).
bool MayInviteToMic(int kind, int level, int rank);
bool MayRemoveFromMic(int level, int rank);
// Watching a private microphone open to VIP users only.
bool MayWatchVipMic(int level, int rank);

// Gift speed codes the settings may hold.
bool IsGiftSpeed(uint32_t speed);

} // namespace roomrights
