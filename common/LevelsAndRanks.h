#pragma once
// The level and rank codes of the users as both the client and the room service test them. A level field
// keeps the level in its low byte; ranks group by their hundreds (VIP ranks are 1000 to 1099).
//
// Levels: 1 registered user, 25 agent, 29 temporary manager, 30 room manager, 49 vice master, 50 master,
// 60 district head, 70 patrol, 80 operations, 100 city lord, 200 city lady, 235 customer service, 255 site
// master (their display names are in CodeTables).

inline constexpr int TempManagerLevel = 29;
inline constexpr int ManagerLevel = 30;
inline constexpr int ViceMasterLevel = 49;
inline constexpr int MasterLevel = 50;
inline constexpr int CityLordLevel = 100;
inline constexpr int CityLadyLevel = 200;
inline constexpr int StaffLevel = 235;
inline constexpr int SiteMasterLevel = 255;

inline constexpr int SuperManagerRank = 1060;
inline constexpr int SupremeRank = 1070;

// The level of a level field: its low byte.
inline constexpr int LevelByte(int level) { return level & 0xFF; }
// Rank divided by 100 (rounded toward zero) is 10.
inline constexpr bool IsVipRank(int rank) { return rank / 100 == 10; }
// A rank above 1009 is a paid rank.
inline constexpr bool IsPaidRank(int rank) { return rank > 1009; }

// The two VIP ranks and the two levels that may never change a room's name, password or vice masters 1
// and 2, whatever else they may edit.
inline constexpr bool IsRoomNameLockedRank(int rank) { return rank == SuperManagerRank || rank == SupremeRank; }
inline constexpr bool IsRoomNameLockedLevel(int level)
{
    return LevelByte(level) == CityLordLevel || LevelByte(level) == CityLadyLevel;
}
inline constexpr bool MayChangeRoomNameOrPassword(int level, int rank)
{
    return !IsRoomNameLockedRank(rank) && !IsRoomNameLockedLevel(level);
}
