/*
 * Plain functions with no state: each one masks the level to its low byte and compares it with
 * fixed thresholds, or turns a rank test into a yes or no.
 */
#include "NoticeRules.h"

#include "ChatText.h"
#include "EngineRecords.h"

namespace roomrules {

namespace {
// For example, 0x1EB gives 0xEB, which is 235.
int low(int level) { return level & 0xFF; }
} // namespace

QString VipOnlyLine()
{
    return QStringLiteral("<a href=\"\" target=\"_blank\">注册用户暂时无法使用此功能，请升级成VIP用户！</a>");
}

THornButton HornButtonAction(int roomLevel)
{
    return low(roomLevel) < 235 ? THornButton::HornItem : THornButton::NotifyMenu;
}

bool SystemNoticeAllowed(int roomLevel) { return low(roomLevel) >= 235; }
bool HornAllowed(int rank) { return IsPaidRank(rank); }
bool AutoReplyAllowed(int rank) { return IsPaidRank(rank); }

// Below 30 the user is always refused. From 30 to 234 he is refused only while notices are off.
// From 235 up he is never refused.
QString RoomNoticeRefusal(int roomLevel, bool roomNoticeEnabled)
{
    if (low(roomLevel) < 30)
        return QStringLiteral("您没有发送临时公告的权限。");
    if (!roomNoticeEnabled && low(roomLevel) <= 234)
        return QStringLiteral("本房间目前不允许发送临时公告。");
    return QString();
}

// The same thresholds as RoomNoticeRefusal, with refusal texts that add "不能转播".
QString RelayRefusal(int roomLevel, bool roomNoticeEnabled)
{
    if (low(roomLevel) <= 29)
        return QStringLiteral("您没有发送临时公告的权限，不能转播");
    if (!roomNoticeEnabled && low(roomLevel) < 235)
        return QStringLiteral("本房间目前不允许发送临时公告，不能转播");
    return QString();
}

QString EnterRoomRelayText(const QString &name, int account, const QString &title)
{
    // left(31) keeps at most 31 characters, so the name and "(" hold at most 32.
    return EscapeHtml(name.left(31)) + QLatin1Char('(') + QString::number(account) + QLatin1Char(')')
           + EscapeHtml(title) + QStringLiteral("进入房间");
}

TTipStrip TipStripFor(int number)
{
    // 499999 goes to the lower strip and 500000 to the upper one.
    return number < 500000 ? TTipStrip::Lower : TTipStrip::Upper;
}

} // namespace roomrules
