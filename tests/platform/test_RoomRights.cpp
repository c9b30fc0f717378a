// The room service's rights as a table: one row per kind of user at the edges of the level and rank
// groups, each with every right the service decides from level and rank alone.
#include "RoomRights.h"

#include <gtest/gtest.h>

namespace rr = roomrights;

namespace {

struct RightsRow
{
    const char *who;
    int level; // the high byte is noise the rules must ignore
    int rank;
    bool kick, kickAndBlacklist, kickAndBanAddress, banChat, setTempManager, queryAddress, viewDetail,
        systemNotice, editRoom, nameOrPassword, viceMaster12, enterInvisibly, seesInvisible, openPrivateMic,
        watchVipMic, inviteToPublicMic, inviteToVipMic, removeFromMic;
};

// clang-format off
const RightsRow kRows[] = {
    //  who                       level   rank  kick  k+bl  k+ip  ban   temp  ip    detl  sys   edit  name  vice  invs  sees  priv  watch inv1  inv3  rmv
    {"registered user",             1,   100, false,false,false,false,false,false,false,false,false,true, false,false,false,false,false,false,false,false},
    {"rank 1009 is not paid",       1,  1009, false,false,false,false,false,false,false,false,false,true, false,false,false,false,false,false,false,false},
    {"first paid rank 1010",        1,  1010, false,false,false,false,false,false,false,false,false,true, false,false,false,true, true, false,false,false},
    {"rank 1059",                   1,  1059, false,false,false,false,false,false,false,false,false,true, false,false,false,true, true, false,false,false},
    {"rank 1060",                   1,  1060, false,false,false,false,false,false,true, false,false,false,false,false,false,true, true, false,true, true },
    {"rank 1070",                   1,  1070, false,false,false,false,false,true, true, false,false,false,false,false,false,true, true, false,true, true },
    {"rank 1080",                   1,  1080, false,true, true, false,false,true, true, false,false,true, false,false,false,true, true, false,true, true },
    {"star host 2025",              1,  2025, false,false,false,false,false,false,true, false,false,true, false,false,false,true, true, false,false,false},
    {"level 10 rank 1039",         10,  1039, false,false,false,false,false,false,false,false,false,true, false,false,false,true, true, false,false,false},
    {"level 10 rank 1040",         10,  1040, false,false,false,false,false,false,false,false,false,true, false,true, false,true, true, false,false,false},
    {"level 28",                   28,   100, false,false,false,false,false,false,false,false,false,true, false,false,false,false,false,false,false,false},
    {"temporary manager 29",       29,   100, true, false,false,true, false,false,false,false,false,true, false,false,false,true, true, false,false,false},
    {"room manager 30",            30,   100, true, false,false,true, true, false,false,false,false,true, false,false,false,true, true, true, false,true },
    {"level 48",                   48,   100, true, false,false,true, true, false,false,false,false,true, false,false,false,true, true, true, false,true },
    {"vice master 49",             49,   100, true, true, true, true, true, false,false,false,true, true, false,false,false,true, true, true, true, true },
    {"master 50 (high byte set)", 0x0132, 100, true, true, true, true, true, true, false,false,true, true, true, false,false,true, true, true, true, true },
    {"master 50 of rank 1060",     50,  1060, true, true, true, true, true, true, true, false,true, false,false,false,false,true, true, true, true, true },
    {"patrol 70",                  70,   100, true, true, true, true, true, true, false,false,false,true, true, true, true, true, true, true, true, true },
    {"city lord 100",             100,   100, true, true, true, true, true, true, false,false,false,false,false,false,false,true, true, true, true, true },
    {"city lady 200",             200,   100, true, true, true, true, true, true, false,false,false,false,false,false,false,true, true, true, true, true },
    {"level 234",                 234,   100, true, true, false,true, true, true, false,false,false,true, true, false,false,true, true, true, true, true },
    {"customer service 235",      235,   100, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true },
    {"site master 255",           255,   100, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true },
};
// clang-format on

} // namespace

TEST(RoomRights, RightsByLevelAndRank)
{
    for (const RightsRow &r : kRows) {
        SCOPED_TRACE(r.who);
        EXPECT_EQ(rr::MayKick(1, r.level, r.rank), r.kick);
        EXPECT_EQ(rr::MayKick(2, r.level, r.rank), r.kickAndBlacklist);
        EXPECT_EQ(rr::MayKick(4, r.level, r.rank), r.kickAndBlacklist); // blacklisting alone: the same right
        EXPECT_EQ(rr::MayKick(3, r.level, r.rank), r.kickAndBanAddress);
        EXPECT_FALSE(rr::MayKick(5, r.level, r.rank)); // no such mode
        EXPECT_EQ(rr::MayBanChat(r.level), r.banChat);
        EXPECT_EQ(rr::MaySetTempManager(r.level), r.setTempManager);
        EXPECT_EQ(rr::MayQueryAddress(r.level, r.rank), r.queryAddress);
        EXPECT_EQ(rr::MayViewDetail(r.level, r.rank), r.viewDetail);
        EXPECT_EQ(rr::MaySendSystemNotice(r.level), r.systemNotice);
        EXPECT_EQ(rr::MayEditRoom(r.level), r.editRoom);
        EXPECT_EQ(rr::MayChangeNameOrPassword(r.level, r.rank), r.nameOrPassword);
        EXPECT_EQ(rr::MayChangeViceMaster12(r.level, r.rank), r.viceMaster12);
        EXPECT_EQ(rr::MayEnterInvisibly(r.level, r.rank), r.enterInvisibly);
        EXPECT_EQ(rr::SkipsRoomPassword(r.level, r.rank, false), r.enterInvisibly);
        EXPECT_TRUE(rr::SkipsRoomPassword(r.level, r.rank, true)); // the room's masters always
        EXPECT_EQ(rr::SeesInvisible(r.level), r.seesInvisible);
        EXPECT_EQ(rr::MayOpenPrivateMic(r.level, r.rank, false), r.openPrivateMic);
        EXPECT_TRUE(rr::MayOpenPrivateMic(r.level, r.rank, true)); // the room's switch opens it to all
        EXPECT_EQ(rr::MayWatchVipMic(r.level, r.rank), r.watchVipMic);
        EXPECT_EQ(rr::MayInviteToMic(1, r.level, r.rank), r.inviteToPublicMic);
        EXPECT_EQ(rr::MayInviteToMic(3, r.level, r.rank), r.inviteToVipMic);
        EXPECT_FALSE(rr::MayInviteToMic(2, r.level, r.rank));
        EXPECT_EQ(rr::MayRemoveFromMic(r.level, r.rank), r.removeFromMic);
    }
}

TEST(RoomRights, LevelsInTheRoomAndBetweenUsers)
{
    // The role in the room raises the stored level, never lowers it; only the low byte counts.
    struct LevelRow
    {
        int account;
        rr::RoomRoles roles;
        int roomLevel;
    };
    const LevelRow levels[] = {
        {1, {}, 1},
        {1, {true, false, false, false}, 50},
        {1, {false, true, false, false}, 49},
        {1, {false, false, true, false}, 30},
        {1, {false, false, false, true}, 29},
        {1, {false, true, true, true}, 49}, // the highest role counts
        {235, {true, false, false, false}, 235},
        {0x0101, {false, false, true, false}, 30},
    };
    for (const LevelRow &l : levels)
        EXPECT_EQ(rr::RoomLevel(l.account, l.roles), l.roomLevel) << l.account;

    // Acting on another user needs a higher level: equal levels never do (a manager cannot kick a manager).
    EXPECT_TRUE(rr::Outranks(50, 49));
    EXPECT_FALSE(rr::Outranks(49, 49));
    EXPECT_FALSE(rr::Outranks(30, 49));
    EXPECT_FALSE(rr::Outranks(0x0131, 0x0032)); // 49 against 50 whatever the high bytes say
    EXPECT_TRUE(rr::Outranks(0x0032, 0x0231));

    // Room notices: managers while the room allows them, staff always; chat: the switches, except level 255.
    EXPECT_FALSE(rr::MaySendRoomNotice(29, true));
    EXPECT_TRUE(rr::MaySendRoomNotice(30, true));
    EXPECT_FALSE(rr::MaySendRoomNotice(234, false));
    EXPECT_TRUE(rr::MaySendRoomNotice(235, false));
    EXPECT_FALSE(rr::MayChat(false, 254, false, true));
    EXPECT_TRUE(rr::MayChat(true, 254, false, true));
    EXPECT_TRUE(rr::MayChat(false, 255, false, false));
    EXPECT_FALSE(rr::MayQueueForPublicMic(28, false));
    EXPECT_TRUE(rr::MayQueueForPublicMic(29, false));
    EXPECT_TRUE(rr::MayQueueForPublicMic(1, true));
}
