// The user menu without a window: the state of every item for the signed-in user's level and rank, the
// room's masters and the selected user, and the engine operation each item sends.
#include "FakeEngine.h"
#include "UserMenuRules.h"

#include <gtest/gtest.h>

using namespace usermenu;

namespace {

// Own is the signed-in user's account in every case. Other is any other account. A case targets
// the user himself by choosing Own as the selected account, and it makes him the room's master or
// vice master 4 by putting Own in master or vice4.
constexpr int Own = 100;
constexpr int Other = 500;

// Every item as one letter in display order (groups as the separators cut them; spaces are ignored):
// E visible and enabled, D visible and disabled, H hidden.
QString letters(const TUserMenuState &s)
{
    // One letter per item in index order. A space goes in front of each item for which
    // SeparatorBefore is true, so the expected strings must have their spaces exactly where the
    // menu has separators, because the whole string is compared.
    QString out;
    for (int i = 0; i < ItemCount; ++i) {
        if (SeparatorBefore(TUserMenuItem(i)))
            out += QLatin1Char(' ');
        // visible is tested first, so a hidden item reads H whatever its enabled flag holds.
        const TItemState &it = s.items[size_t(i)];
        out += !it.visible ? QLatin1Char('H') : it.enabled ? QLatin1Char('E') : QLatin1Char('D');
    }
    return out;
}

// The own fields describe the signed-in user. master and vice4 are account numbers for the room.
// account, level, micState, banned and seal describe the selected user, and seal is -1 in the
// cases that have no seal. The three captions are the expected texts of the three items whose
// captions depend on the input.
struct MenuCase
{
    const char *what;
    int ownLevel, ownRank;
    uint32_t master, vice4;
    int account, level, micState;
    bool banned;
    int seal;
    // miAddMic ... miUserInfo | miSelectGiveUser ... miReqMic | miBanChat miAddVIPMic
    const char *expected;
    const char *tmpCaption, *banCaption, *micCaption;
};

// Cases that differ in a single input show which rule that input drives. For example, 0x0132 has
// the low byte 0x32, which is 50, and it yields the same letters as the room master at level 50.
// Level 29 against level 30 separates a temporary manager from a room manager.
const MenuCase kMenuCases[] = {
    {"room manager on a visitor", 30, 100, 0, 0, Other, 0, 0, false, -1, "EDEDEDDHDH EEEEDED ED",
     "任命临时管理员", "添加房间禁言", "邀请主持节目"},
    {"temporary manager on a visitor", 29, 100, 0, 0, Other, 0, 0, false, -1, "DDDDEDDHDH EEEEDED ED",
     "任命临时管理员", "添加房间禁言", "邀请主持节目"},
    {"registered user of rank 1080", 1, 1080, 0, 0, Other, 0, 0, false, -1, "HHHHHHHHHH EEEEDED HH",
     "任命临时管理员", "添加房间禁言", "邀请主持节目"},
    {"registered user of rank 1070", 1, 1070, 0, 0, Other, 0, 0, false, -1, "HHHHHHHHHH EEEEDED HH",
     "任命临时管理员", "添加房间禁言", "邀请主持节目"},
    {"room manager on himself", 30, 100, 0, 0, Own, 30, 0, false, -1, "DDDDDDDHDH DDDEDDD DD",
     "任命临时管理员", "添加房间禁言", "邀请主持节目"},
    {"site master on himself with a seal", 255, 100, 0, 0, Own, 255, 0, false, 3, "DEDEDDDEDE DDDDEDD DD",
     "任命临时管理员", "添加房间禁言", "邀请主持节目"},
    {"room master on a visitor", 50, 100, 0, 0, Other, 0, 0, false, -1, "EEEEEEEEDH EEEEDED EE",
     "任命临时管理员", "添加房间禁言", "邀请主持节目"},
    {"a level code whose low byte is the master's", 0x0132, 100, 0, 0, Other, 0, 0, false, -1,
     "EEEEEEEEDH EEEEDED EE", "任命临时管理员", "添加房间禁言", "邀请主持节目"},
    {"room master on a banned temporary manager on a private microphone with a seal", 50, 100, 0, 0, Other, 29, 2,
     true, 1, "EEEEEEEEEH EEEDEEE EE", "取消临时管理员", "取消房间禁言", "邀请主持节目"},
    {"room master on a manager", 50, 100, 0, 0, Other, 40, 0, false, -1, "EEDEEEEEDH EEEEDED EE",
     "任命临时管理员", "添加房间禁言", "邀请主持节目"},
    {"vice master 4 of rank 1060 as a manager", 30, 1060, 0, Own, Other, 0, 0, false, -1, "EEEDEDDHEH EEEEDED EE",
     "任命临时管理员", "添加房间禁言", "邀请主持节目"},
    {"the room's master account as a manager", 30, 100, Own, 0, Other, 0, 0, false, -1, "EEEDEDDHDH EEEEDED ED",
     "任命临时管理员", "添加房间禁言", "邀请主持节目"},
    {"staff on the public microphone holder", 235, 100, 0, 0, Other, 0, 1, false, -1, "EEEEEEEEDE EEEEDED EE",
     "任命临时管理员", "添加房间禁言", "取消主持节目"},
    {"rank 1090 manager: the rank adds the address ban and the room manager", 30, 1090, 0, 0, Other, 0, 0, false, -1,
     "EEEEEEEEEH EEEEDED EE", "任命临时管理员", "添加房间禁言", "邀请主持节目"},
};

// ownAccount is always Own. Only the fourth vice master slot is filled, and the other three stay
// 0.
TUserMenuInput inputOf(const MenuCase &c)
{
    TUserMenuInput in;
    in.ownLevel = c.ownLevel;
    in.ownRank = c.ownRank;
    in.ownAccount = Own;
    in.masterID = c.master;
    in.viceMasters = {0, 0, 0, c.vice4};
    in.account = c.account;
    in.level = c.level;
    in.micState = c.micState;
    in.chatBanned = c.banned;
    in.sealImage = c.seal;
    return in;
}

} // namespace

// SCOPED_TRACE puts the case's description on any failure, so the looping test still names the row
// that broke.
TEST(UserMenuRules, EveryItemFollowsLevelRankMastersAndTheSelectedUser)
{
    for (const MenuCase &c : kMenuCases) {
        SCOPED_TRACE(c.what);
        const TUserMenuState s = PrepareUserMenu(inputOf(c));
        EXPECT_EQ(letters(s).toStdString(), std::string(c.expected));
        EXPECT_EQ(s[miAddTmpManager].caption, QString::fromUtf8(c.tmpCaption));
        EXPECT_EQ(s[miBanChat].caption, QString::fromUtf8(c.banCaption));
        EXPECT_EQ(s[miAddMic].caption, QString::fromUtf8(c.micCaption));
    }
}

// The designed name is kept exactly as the item's identifier is spelled.
TEST(UserMenuRules, ItemsCarryTheirDesignedNamesAndCaptions)
{
    EXPECT_EQ(ItemName(miDropAndBalckUser), QStringLiteral("miDropAndBalckUser"));
    EXPECT_EQ(DesignedCaption(miDropAndBlackIP), QStringLiteral("踢出房间并封IP"));
    EXPECT_EQ(DesignedCaption(miReqMic), QStringLiteral("私麦视频连接"));
    const TUserMenuState s = PrepareUserMenu(inputOf(kMenuCases[0]));
    // Captions that no rule changes stay as designed.
    EXPECT_EQ(s[miSeal].caption, QStringLiteral("盖章"));
    EXPECT_EQ(s[miClearSeal].caption, QStringLiteral("清除印章"));
}

// Each row gives the item, the signed-in level and rank, and the selected user's account, level,
// mic state and ban flag. masterID and viceMasters stay at their defaults here. Rows that differ
// only in one value pin its boundary. Temporary manager level 10 sets, 29 cancels and 40 sends
// nothing. User info rank 1060 sends and 1059 does not. The last BanChat argument is 1 to ban and
// 0 when the user is already banned.
TEST(UserMenuRules, EachCommandSendsItsEngineOperation)
{
    struct CommandCase
    {
        TUserMenuItem item;
        int ownLevel, ownRank, account, level, micState;
        bool banned;
        const char *expected; // "" when nothing is sent
    };
    const CommandCase cases[] = {
        {miAddMic, 50, 100, Other, 0, 0, false, "InviteToMic(1,500)"},
        {miAddMic, 50, 100, Other, 0, 1, false, "RemoveFromMic(500)"},
        {miAddRoomManager, 50, 100, Other, 0, 0, false, "SetRoomManager(500)"},
        {miAddTmpManager, 50, 100, Other, 10, 0, false, "SetTempManager(500)"},
        {miAddTmpManager, 50, 100, Other, 29, 0, false, "CancelTempManager(500)"},
        {miAddTmpManager, 50, 100, Other, 40, 0, false, ""},
        {miInquiryIP, 50, 100, Other, 0, 0, false, "QueryUserIP(500)"},
        {miDropUser, 50, 100, Other, 0, 0, false, "KickUser(1,500)"},
        {miBlackUser, 50, 100, Other, 0, 0, false, "KickUser(4,500)"},
        {miDropAndBalckUser, 50, 100, Other, 0, 0, false, "KickUser(2,500)"},
        {miDropAndBlackIP, 50, 100, Other, 0, 0, false, "KickUser(3,500)"},
        {miCancelPriMic, 50, 100, Other, 0, 2, false, "RemoveFromMic(500)"},
        {miUserInfo, 235, 100, Other, 0, 0, false, "RequestUserDetail(500)"},
        {miUserInfo, 50, 2025, Other, 0, 0, false, "RequestUserDetail(500)"},
        {miUserInfo, 50, 1060, Other, 0, 0, false, "RequestUserDetail(500)"},
        {miUserInfo, 50, 1059, Other, 0, 0, false, ""},
        {miUserInfo, 235, 100, Own, 235, 0, false, ""},
        {miReqMic, 1, 0, Other, 0, 4, false, "RequestPriVideo(500)"},
        {miBanChat, 30, 100, Other, 0, 0, false, "BanChat(500,2,86400000,1)"},
        {miBanChat, 30, 100, Other, 0, 0, true, "BanChat(500,2,86400000,0)"},
        {miAddVIPMic, 50, 100, Other, 0, 2, false, "InviteToMic(3,500)"},
        {miAddVIPMic, 50, 100, Other, 0, 3, false, ""},
        // Items of the window itself send nothing from here.
        {miSeal, 50, 100, Other, 0, 0, false, ""},
        {miClearSeal, 50, 100, Other, 0, 0, false, ""},
        {miSelectToChat, 50, 100, Other, 0, 0, false, ""},
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(ItemName(c.item).toStdString() + " " + c.expected);
        // A fresh FakeEngine for each row, so calls holds only this command's operation.
        FakeEngine engine;
        TUserMenuInput in;
        in.ownLevel = c.ownLevel;
        in.ownRank = c.ownRank;
        in.ownAccount = Own;
        in.account = c.account;
        in.level = c.level;
        in.micState = c.micState;
        in.chatBanned = c.banned;
        const bool sent = RunEngineCommand(engine, c.item, in);
        const QString expected = QString::fromUtf8(c.expected);
        // The returned flag must be true exactly when an operation was expected, and then exactly
        // one call must have been recorded.
        EXPECT_EQ(sent, !expected.isEmpty());
        EXPECT_EQ(engine.calls, expected.isEmpty() ? QStringList() : QStringList{expected});
    }
}
