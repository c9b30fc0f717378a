#pragma once
// The user menu of the room's user list without widgets: which item is visible, enabled and how it is
// captioned for the signed-in user's level and rank, the room's masters and the selected user, and which
// engine operation each management item sends. TfrmRoom builds the menu popUserList, asks PrepareUserMenu
// when it opens and applies the answer; a chosen item goes through RunEngineCommand (or, for the items
// that open a dialog or fill a panel, through the window itself).
#include "LevelsAndRanks.h"

#include <QString>

#include <array>
#include <cstdint>

class IClientEngine;

namespace usermenu {

// The items in display order (the two separators are not items).
enum TUserMenuItem : int {
    miAddMic,
    miAddRoomManager,
    miAddTmpManager,
    miInquiryIP,
    miDropUser,
    miBlackUser,
    miDropAndBalckUser,
    miDropAndBlackIP,
    miCancelPriMic,
    miUserInfo,
    // separator
    miSelectGiveUser,
    miGiftAttachMessage,
    miGiveWorldGiftProp,
    miSeal,
    miClearSeal,
    miSelectToChat,
    miReqMic,
    // separator
    miBanChat,
    miAddVIPMic,
    ItemCount
};

// The component name ("miAddMic") and the designed caption ("邀请主持节目").
QString ItemName(TUserMenuItem item);
QString DesignedCaption(TUserMenuItem item);
// The management items, shown or hidden together by the signed-in user's level.
bool IsManagement(TUserMenuItem item);
// A separator stands before this item.
bool SeparatorBefore(TUserMenuItem item);

// Levels and ranks that the menu's rights test: LevelsAndRanks.h.

// What the menu is prepared from.
struct TUserMenuInput
{
    // The signed-in user, read from the engine when the menu opens.
    int ownLevel = 0; // RoomLevel; its low byte counts
    int ownRank = 0;
    int ownAccount = 0;
    // The room's master and vice masters (0 when the place is empty).
    uint32_t masterID = 0;
    std::array<uint32_t, 4> viceMasters{};
    // The selected user's list entry.
    int account = 0;
    int level = 0;    // RoomLevel; its low byte counts
    int micState = 0; // 1 public, 2..4 private, 0 or less none
    bool chatBanned = false;
    int sealImage = -1; // below 0: no seal
};

struct TItemState
{
    bool visible = true;
    bool enabled = true;
    QString caption;
    bool operator==(const TItemState &) const = default;
};

struct TUserMenuState
{
    std::array<TItemState, ItemCount> items;
    TItemState &operator[](TUserMenuItem i) { return items[size_t(i)]; }
    const TItemState &operator[](TUserMenuItem i) const { return items[size_t(i)]; }
};

// The state of every item for the menu about to open.
TUserMenuState PrepareUserMenu(const TUserMenuInput &in);

// "查看详细资料" asks the engine only for staff (235 and above), rank 2025 and VIP ranks from 1060.
bool MayRequestDetail(int ownLevel, int ownRank);

// Sends the engine operation of a management or microphone item for the selected user described by `in`:
// miAddMic, miAddRoomManager, miAddTmpManager, miInquiryIP, miDropUser, miBlackUser, miDropAndBalckUser,
// miDropAndBlackIP, miCancelPriMic, miUserInfo, miReqMic, miBanChat, miAddVIPMic. True when an operation
// was sent; false for the other items and for an item that does nothing for this user (a temporary
// manager item on a user above level 29, a VIP invitation to a user already on a VIP microphone, user
// details of oneself or without the right).
bool RunEngineCommand(IClientEngine &engine, TUserMenuItem item, const TUserMenuInput &in);

// A chat ban from the menu lasts one day.
inline constexpr int32_t BanChatMs = 86400000;
inline constexpr int32_t BanChatKind = 2;

} // namespace usermenu
