/*
 * Holds the fixed Chinese texts the room service shows members when it refuses a request or
 * reports a result, one inline function per message. Each call builds a new QString from a
 * literal. Texts with %1, %2 or %3 are templates that callers fill with QString::arg in order. The
 * settings code uses several of them, for example serviceFault after every failed store write and
 * noRight when a rights check fails.
 */
#pragma once
// The room service's texts: what a member reads when the service refuses or reports something.
#include <QString>

namespace roomtext {
// Shown when a room name, notice or nickname fails HasForbiddenCharacters. The text names control
// and text-direction characters.
inline QString forbiddenCharacters() { return QStringLiteral("内容含有不允许的字符（控制字符或文字方向字符）。"); }
inline QString noRoom() { return QStringLiteral("房间不存在！"); }
inline QString noAccount() { return QStringLiteral("用户不存在！"); }
inline QString wrongPassword() { return QStringLiteral("密码错误，无法进入房间！"); }
inline QString wrongRoomPassword() { return QStringLiteral("房间密码错误！"); }
inline QString blacklisted() { return QStringLiteral("您已被列入本房间的黑名单，不能进入！"); }
inline QString addressBanned() { return QStringLiteral("您的IP已被禁止进入本房间！"); }
inline QString roomClosed() { return QStringLiteral("本房间已关闭！"); }
inline QString roomFull() { return QStringLiteral("房间人数已满，请稍后再来！"); }
inline QString badVersion() { return QStringLiteral("客户端版本不兼容，请升级客户端！"); }
inline QString roomUnavailable() { return QStringLiteral("房间服务器繁忙，请稍后再试！"); }
inline QString roomMoved() { return QStringLiteral("房间已转到另一台服务器，正在重新进入……"); }
inline QString enteredElsewhere() { return QStringLiteral("您的帐号已在别处进入本房间！"); }
inline QString noInvisibleRight() { return QStringLiteral("您没有隐身进入房间的权限，已正常进入房间。"); }
inline QString chatBanned() { return QStringLiteral("您在本房间被禁止发言，请联系房主或巡管申请解禁。"); }
inline QString newcomerQuiet() { return QStringLiteral("游客进房间十秒后才能发言!"); }
inline QString tooFast() { return QStringLiteral("对不起，您说话太快了，请坐下来休息会！"); }
inline QString noPrivateChat() { return QStringLiteral("本房间不允许私聊！"); }
inline QString noPublicChat() { return QStringLiteral("本房间不允许公聊！"); }
inline QString noColorWord() { return QStringLiteral("本房间屏蔽了彩字功能。"); }
inline QString emptyMessage() { return QStringLiteral("不能发送空消息。"); }
inline QString userGone() { return QStringLiteral("该用户已经不在房间里。"); }
// Returned by setRoomManager, userDetail and queryAddress when the rights check fails.
inline QString noRight() { return QStringLiteral("您没有执行此操作的权限。"); }
inline QString notAboveTarget() { return QStringLiteral("您不能对级别不低于您的用户执行此操作。"); }
inline QString notYourself() { return QStringLiteral("不能对自己执行此操作。"); }
inline QString vipOnly() { return QStringLiteral("注册用户暂时无法使用此功能，请升级成VIP用户！"); }
inline QString noDice() { return QStringLiteral("本房间不允许玩骰子。"); }
inline QString noShakeRight() { return QStringLiteral("您没有发送窗口抖动的权限。"); }
inline QString shakeTarget() { return QStringLiteral("请选择一个有效用户。"); }
inline QString shakeTooOften() { return QStringLiteral("您发送窗口抖动过于频繁，请稍候再发。"); }
inline QString notEnoughCoins() { return QStringLiteral("您的金币不足！"); }
inline QString exchangeNegative() { return QStringLiteral("兑换的礼品价值不能小于0！"); }
inline QString exchangeTooMuch() { return QStringLiteral("兑换的积分不能超过现有礼品积分！"); }
inline QString exchangeTooLittle() { return QStringLiteral("积分大于1000才能兑换！"); }
// The fallback for modifyInfo when the password check fails without its own refusal text.
inline QString oldPasswordWrong() { return QStringLiteral("原密码错误，个人资料没有修改！"); }
inline QString badProfile() { return QStringLiteral("昵称、头像或新密码不正确，个人资料没有修改！"); }
inline QString profileSaved() { return QStringLiteral("个人资料修改成功。"); }
inline QString noRoomNoticeRight() { return QStringLiteral("您没有发送临时公告的权限。"); }
inline QString roomNoticesOff() { return QStringLiteral("本房间目前不允许发送临时公告。"); }
// Sent when the caller fails rr::MayEditRoom; nothing else is checked after it.
inline QString notEditor() { return QStringLiteral("您不是本房间房主，不能修改房间信息！"); }
inline QString settingsSaved() { return QStringLiteral("房间设置已保存。"); }
// Sent when any field the user may not change differs; the whole settings change is then dropped.
inline QString settingsNotAllowed() { return QStringLiteral("您无权修改其中的部分房间设置，房间设置没有保存。"); }
// Sent when a non-zero master or vice number has no account in the store.
inline QString settingsBadAccount() { return QStringLiteral("设置的室主或副室主帐号不存在，房间设置没有保存。"); }
inline QString noSuchGift() { return QStringLiteral("该礼物不存在。"); }
inline QString badGiftCount() { return QStringLiteral("赠送数量必须在1到999999之间。"); }
inline QString giftToSelf() { return QStringLiteral("不能给自己赠送礼物。"); }
inline QString chequeByDialog() { return QStringLiteral("支票请通过支票对话框赠送。"); }
inline QString badGiftTarget() { return QStringLiteral("请选择有效的赠送对象。"); }
inline QString emptyGiftGroup() { return QStringLiteral("没有符合条件的用户可以接收这个礼物。"); }
// Template: %1 is the coins needed, %2 the coins the sender has.
inline QString giftTooDear() { return QStringLiteral("您的金币不足，赠送失败！需要%1金币，您现有%2金币。"); }
inline QString receiverFull() { return QStringLiteral("对方的金币或积分已达上限，赠送失败。"); }
// The text states the allowed cheque range of 50 to 50 million.
inline QString badCheque() { return QStringLiteral("提示：支票金额只能是50到5000万"); }
inline QString giftMessageTooLong() { return QStringLiteral("赠言不能超过20个字。"); }
inline QString noRequest() { return QStringLiteral("没有需要答复的请求。"); }
inline QString micTooFast() { return QStringLiteral("您上下麦太频繁了，请稍候再试。"); }
inline QString watchInvisible() { return QStringLiteral("隐身状态下不能连接私麦。"); }
inline QString requestTooOften() { return QStringLiteral("请求太频繁，请稍候再试。"); }
inline QString micInvisible() { return QStringLiteral("隐身状态下不能上麦。"); }
inline QString alreadyOnMic() { return QStringLiteral("您已经在麦上了。"); }
// Template: %1 is the member's position in the queue. queued uses the same placeholder.
inline QString alreadyQueued() { return QStringLiteral("您已经在麦序中了，排在第%1位。"); }
inline QString queued() { return QStringLiteral("公麦已满，您已排在麦序第%1位。"); }
inline QString queueFull() { return QStringLiteral("麦序已满，请稍后再试！"); }
inline QString noFreeQueue() { return QStringLiteral("本房间不允许自由排麦，请等待管理员邀请上麦。"); }
inline QString noFreePriMic() { return QStringLiteral("本房间不允许自由上私麦。"); }
inline QString targetInvisible() { return QStringLiteral("%1 处于隐身状态，不能上麦。"); }
inline QString targetOnPublicMic() { return QStringLiteral("%1 已经在公麦上了。"); }
inline QString targetNotOnMic() { return QStringLiteral("%1 不在麦上。"); }
inline QString publicMicFull() { return QStringLiteral("公麦已满，不能邀请 %1 上麦。"); }
// Template: %1 is the invited member, %2 the inviter. invitedToVipMic and removedFromMic follow
// the same order.
inline QString invitedToPublic() { return QStringLiteral("%1 被 %2 邀请上了公麦。"); }
inline QString invitedToVipMic() { return QStringLiteral("%1 被 %2 邀请上了VIP私麦。"); }
inline QString removedFromMic() { return QStringLiteral("%1 被 %2 请下了麦。"); }
inline QString noPrivateMic() { return QStringLiteral("%1 没有上私麦。"); }
inline QString alreadyWatching() { return QStringLiteral("您已经连接了 %1 的私麦。"); }
inline QString viewersFull() { return QStringLiteral("%1 的私麦观看人数已满。"); }
inline QString vipMicOnly() { return QStringLiteral("%1 的私麦只允许VIP用户连接。"); }
inline QString requestSent() { return QStringLiteral("已向 %1 发出私麦连接请求，请等待对方同意。"); }
inline QString requestPending() { return QStringLiteral("您已向 %1 发出过请求，请等待对方同意。"); }
inline QString requestRefused() { return QStringLiteral("%1 拒绝了您的私麦连接请求。"); }
inline QString noSuchSeal() { return QStringLiteral("该印章不存在。"); }
inline QString alreadySealed() { return QStringLiteral("%1 已经有印章了，请先清除。"); }
inline QString notSealed() { return QStringLiteral("%1 没有印章。"); }
// Template: %1 is who stamps, %2 the target, %3 the seal's name.
inline QString sealStamped() { return QStringLiteral("%1 给 %2 盖上了“%3”印章。"); }
inline QString sealCleared() { return QStringLiteral("%1 清除了 %2 的印章。"); }
inline QString unsupported() { return QStringLiteral("不支持的操作。"); }
// The settings code's reply to every failed store write: room save, manager, blacklist, address
// ban, favourite and profile writes.
inline QString serviceFault() { return QStringLiteral("服务器忙，请稍后再试！"); }
inline QString tooManyFailures() { return QStringLiteral("进入房间失败的次数太多，请稍后再试！"); }
} // namespace roomtext
