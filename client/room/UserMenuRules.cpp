/*
 * Decides the user list menu's state for one opening and carries out the engine commands of its
 * items. A table gives each item's component name and designed caption by enum position.
 * PrepareUserMenu starts every item from that caption, visible and enabled, and then applies
 * numbered rule steps in order. A later step overwrites what earlier ones set, so the order of the
 * steps is part of the rules. RunEngineCommand maps a chosen item to one IClientEngine call from
 * the same input, and shares MayRequestDetail with the details item.
 */
#include "UserMenuRules.h"

#include "ClientEngineInf.h"

namespace usermenu {

namespace {

struct ItemText
{
    const char *name;
    const char *caption;
};

// Indexed by TUserMenuItem, so the entries must stay in the enum's order, one per item.
constexpr ItemText kItems[ItemCount] = {
    {"miAddMic", "邀请主持节目"},
    {"miAddRoomManager", "任命房间管理员"},
    {"miAddTmpManager", "任命临时管理员"},
    {"miInquiryIP", "查看用户IP"},
    {"miDropUser", "踢出房间"},
    {"miBlackUser", "加入黑名单"},
    {"miDropAndBalckUser", "踢出并拉黑房间"},
    {"miDropAndBlackIP", "踢出房间并封IP"},
    {"miCancelPriMic", "取消私麦主持"},
    {"miUserInfo", "查看详细资料"},
    {"miSelectGiveUser", "选中赠送用户"},
    {"miGiftAttachMessage", "发送赠言道具"},
    {"miGiveWorldGiftProp", "发送世界道具"},
    {"miSeal", "盖章"},
    {"miClearSeal", "清除印章"},
    {"miSelectToChat", "选中聊天对象"},
    {"miReqMic", "私麦视频连接"},
    {"miBanChat", "屏蔽房间禁言"},
    {"miAddVIPMic", "邀请VIP私麦"},
};

// Levels are compared by their low byte only, so 0x1E3 counts as 0xE3, that is 227.
int lowByte(int level) { return level & 0xFF; }

void setEnabled(TUserMenuState &s, std::initializer_list<TUserMenuItem> items, bool enabled)
{
    for (TUserMenuItem i : items)
        s[i].enabled = enabled;
}

// True when the signed-in account is the master or one of the four vice masters. Empty places hold
// 0, and account 0 returns false first, so an empty place never matches a user without an account.
bool isRoomMaster(const TUserMenuInput &in)
{
    if (in.ownAccount == 0)
        return false;
    const auto own = uint32_t(in.ownAccount);
    if (in.masterID == own)
        return true;
    for (uint32_t vice : in.viceMasters)
        if (vice == own)
            return true;
    return false;
}

} // namespace

QString ItemName(TUserMenuItem item)
{
    // Values outside the table, ItemCount included, give an empty string instead of reading past
    // the array.
    return item >= 0 && item < ItemCount ? QString::fromLatin1(kItems[item].name) : QString();
}

QString DesignedCaption(TUserMenuItem item)
{
    return item >= 0 && item < ItemCount ? QString::fromUtf8(kItems[item].caption) : QString();
}

bool IsManagement(TUserMenuItem item)
{
    switch (item) {
    case miAddMic:
    case miAddRoomManager:
    case miAddTmpManager:
    case miInquiryIP:
    case miDropUser:
    case miBlackUser:
    case miDropAndBalckUser:
    case miDropAndBlackIP:
    case miCancelPriMic:
    case miUserInfo:
    case miBanChat:
    case miAddVIPMic:
        return true;
    default:
        return false;
    }
}

bool SeparatorBefore(TUserMenuItem item)
{
    return item == miSelectGiveUser || item == miBanChat;
}

TUserMenuState PrepareUserMenu(const TUserMenuInput &in)
{
    // L and S are the low bytes of the own and the selected user's levels. R is the own rank,
    // taken whole.
    const int L = lowByte(in.ownLevel);
    const int R = in.ownRank;
    const int S = lowByte(in.level);
    const bool vip = IsVipRank(R);

    TUserMenuState s;
    for (int i = 0; i < ItemCount; ++i)
        s.items[size_t(i)].caption = DesignedCaption(TUserMenuItem(i));

    // 1. The management group shows from the temporary manager's level on.
    const bool group = L >= TempManagerLevel;
    for (int i = 0; i < ItemCount; ++i)
        if (IsManagement(TUserMenuItem(i)))
            s.items[size_t(i)].visible = group;

    // 2. Everything enabled (the world prop item included: it opens the world prop dialog for the user).
    for (int i = 0; i < ItemCount; ++i)
        s.items[size_t(i)].enabled = true;

    // 3. A temporary manager can only be cancelled; a user below can be appointed; a higher level keeps
    // the designed caption and cannot be touched.
    if (S == TempManagerLevel)
        s[miAddTmpManager].caption = QStringLiteral("取消临时管理员");
    else if (S < TempManagerLevel)
        s[miAddTmpManager].caption = QStringLiteral("任命临时管理员");
    s[miAddTmpManager].enabled = S <= TempManagerLevel;

    // 4, 5. Captions that follow the user's state.
    s[miBanChat].caption = in.chatBanned ? QStringLiteral("取消房间禁言") : QStringLiteral("添加房间禁言");
    s[miAddMic].caption = in.micState == 1 ? QStringLiteral("取消主持节目") : QStringLiteral("邀请主持节目");

    // 6. Private microphone items need a private microphone.
    s[miCancelPriMic].enabled = in.micState > 1;
    s[miReqMic].enabled = in.micState > 1;

    // 7. User details are for the staff.
    s[miUserInfo].visible = L >= StaffLevel;

    // 8. Oneself: only the address, the details and the seal items.
    if (in.account == in.ownAccount) {
        // Disables every item for oneself. Later steps still assign or enable items on top of
        // this, so only miUserInfo and the items they touch are settled here.
        for (int i = 0; i < ItemCount; ++i)
            s.items[size_t(i)].enabled = false;
        setEnabled(s, {miInquiryIP, miUserInfo, miSeal, miClearSeal}, true);
    }

    // 9. Stamp a user without a seal, clear the seal of a user with one.
    s[miSeal].enabled = in.sealImage < 0;
    s[miClearSeal].enabled = in.sealImage >= 0;

    // 10. Addresses: high VIP ranks and levels above the vice master.
    s[miInquiryIP].enabled = (R >= 1070 && vip) || L > ViceMasterLevel;

    // 11 to 13. What each level below the thresholds cannot do.
    if (L < TempManagerLevel)
        setEnabled(s, {miAddMic, miCancelPriMic, miAddTmpManager, miBanChat, miDropUser, miBlackUser,
                       miDropAndBalckUser, miDropAndBlackIP, miAddVIPMic},
                   false);
    // The three thresholds are tested one after another without else. A level below several of
    // them loses every list whose threshold it is under.
    if (L < ManagerLevel)
        setEnabled(s, {miAddMic, miCancelPriMic, miAddTmpManager, miBlackUser, miDropAndBalckUser, miDropAndBlackIP,
                       miAddVIPMic},
                   false);
    if (L < ViceMasterLevel)
        setEnabled(s, {miCancelPriMic, miBlackUser, miDropAndBalckUser, miDropAndBlackIP, miAddVIPMic}, false);

    // 14, 15. What VIP ranks add.
    if (R >= 1060 && vip)
        setEnabled(s, {miCancelPriMic, miAddVIPMic}, true);
    // Like the rank test above it, this comes after the level steps. A qualifying VIP rank
    // therefore re-enables these items whatever the level disabled.
    if (R >= 1080 && vip)
        setEnabled(s, {miBlackUser, miDropAndBalckUser}, true);

    // 16 to 20. Appointing managers and banning addresses. The address ban belongs to the management
    // group: shown again only where the group is shown.
    s[miAddRoomManager].enabled = false;
    // Appointment starts disabled. A listed own level, or rank 1080 or 1090, enables both
    // appointment and the address ban. The master check and ranks 1070 and 1080 can still enable
    // appointment afterwards without them.
    bool banAddress = false;
    switch (L) {
    case 49: case 50: case 70: case 80: case 100: case 200: case 235: case 255:
        banAddress = true;
        break;
    default:
        break;
    }
    if (R == 1080 || R == 1090)
        banAddress = true;
    if (banAddress) {
        s[miAddRoomManager].enabled = true;
        s[miDropAndBlackIP].enabled = true;
    }
    // Visibility is recomputed here after step 1. With banAddress false the item is hidden even
    // where the rest of the management group shows.
    s[miDropAndBlackIP].visible = banAddress && group;
    // A master or vice master gets appointment rights at any level.
    if (isRoomMaster(in))
        s[miAddRoomManager].enabled = true;
    if (R == 1070 || R == 1080)
        s[miAddRoomManager].enabled = true;
    return s;
}

bool MayRequestDetail(int ownLevel, int ownRank)
{
    // The level is compared by its low byte, as elsewhere. Ranks from 1060 count only when
    // IsVipRank also holds, while rank 2025 counts on its own.
    return lowByte(ownLevel) >= StaffLevel || ownRank == 2025 || (IsVipRank(ownRank) && ownRank >= 1060);
}

// Reads only in.account, in.level, in.micState and in.chatBanned, plus the own level, rank and
// account for details. The visible and enabled flags from PrepareUserMenu are not checked again
// here.
bool RunEngineCommand(IClientEngine &engine, TUserMenuItem item, const TUserMenuInput &in)
{
    const int32_t account = in.account;
    switch (item) {
    case miAddMic:
        // The same item removes a user on the public microphone (micState 1) and otherwise invites
        // to microphone 1. This matches the caption chosen in step 5.
        if (in.micState == 1)
            engine.RemoveFromMic(account);
        else
            engine.InviteToMic(1, account);
        return true;
    case miAddRoomManager:
        engine.SetRoomManager(account);
        return true;
    case miAddTmpManager: {
        // Uses the same low byte and threshold as the caption in step 3, so the action follows the
        // caption: appoint below the level, cancel at it, nothing above it.
        const int level = lowByte(in.level);
        if (level < TempManagerLevel) {
            engine.SetTempManager(account);
            return true;
        }
        if (level == TempManagerLevel) {
            engine.CancelTempManager(account);
            return true;
        }
        return false;
    }
    case miInquiryIP:
        engine.QueryUserIP(account);
        return true;
    case miDropUser:
        // The first argument picks the kind of removal: 1 here, and 4, 2 and 3 for the three items
        // below.
        engine.KickUser(1, account);
        return true;
    case miBlackUser:
        engine.KickUser(4, account);
        return true;
    case miDropAndBalckUser:
        engine.KickUser(2, account);
        return true;
    case miDropAndBlackIP:
        engine.KickUser(3, account);
        return true;
    case miCancelPriMic:
        engine.RemoveFromMic(account);
        return true;
    case miUserInfo:
        // MayRequestDetail admits VIP ranks and rank 2025 as well as staff levels. A request about
        // oneself is refused here.
        if (!MayRequestDetail(in.ownLevel, in.ownRank) || account == in.ownAccount)
            return false;
        engine.RequestUserDetail(account);
        return true;
    case miReqMic:
        engine.RequestPriVideo(account);
        return true;
    case miBanChat:
        // Passes 0 for a user already banned and 1 otherwise, the same test that picks the caption
        // in step 4.
        engine.BanChat(account, BanChatKind, BanChatMs, in.chatBanned ? 0 : 1);
        return true;
    case miAddVIPMic:
        // A user whose micState is already 3 gets no new invitation, and false is returned.
        if (in.micState == 3)
            return false;
        engine.InviteToMic(3, account);
        return true;
    default:
        return false;
    }
}

} // namespace usermenu
