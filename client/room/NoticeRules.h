#pragma once
// The rules of the room's broadcast controls, as plain functions of the signed-in user's room level and
// rank and the room's switches: which dialog the horn button opens, who may send temporary and system
// notices, relays, the two tip strips and the auto reply's rank check. Levels count by their low byte.
#include <QString>

namespace roomrules {

// The refusal line for a user without a paid rank (shown through FormatSystemLine).
QString VipOnlyLine();

// The horn button: below level 235 the horn item's command, otherwise the horn menu (horn and system
// notice), so that every level that may send a system notice reaches it from the button.
enum class THornButton { HornItem, NotifyMenu };
THornButton HornButtonAction(int roomLevel);
// The horn menu's item "系统公告" shows for levels 235 and above.
bool SystemNoticeAllowed(int roomLevel);
// The horn item, and the auto reply button: a rank above 1009.
bool HornAllowed(int rank);
bool AutoReplyAllowed(int rank);

// The temporary notice button: empty when the dialog may open, else the refusal shown as a system line.
QString RoomNoticeRefusal(int roomLevel, bool roomNoticeEnabled);
// Relaying a text as a temporary notice: empty when it may be sent, else the refusal.
QString RelayRefusal(int roomLevel, bool roomNoticeEnabled);
// The text a "zb:enterroom" link relays: the name cut so that it and "(" hold at most 32 characters, the
// account, ")", the user's title and "进入房间". The name is escaped (it goes into the notice box as HTML).
QString EnterRoomRelayText(const QString &name, int account, const QString &title);

// Tips numbered below 500000 roll in the strip under the public view, the others in the strip at the top.
enum class TTipStrip { Lower, Upper };
TTipStrip TipStripFor(int number);

} // namespace roomrules
