#pragma once
// The display-ready HTML lines the room engine delivers: chat of other users, enter and leave lines, horn
// and notice lines, greetings and system lines. Names are escaped; chat texts pass the editor-text check
// (foreign markup is shown as text) and their emotion codes become pictures of the program folder
// (common/ChatCodes.h).
#include "RoomProtocol.h"

#include <QString>

namespace enginelines {

// "<FONT STYLE="FONT:bold; color: black">【系统消息】</FONT><FONT STYLE="color: black">%s</FONT>" with the text
// (already HTML) in place of %s.
QString SystemLine(const QString &html);
// A system line from plain text (escaped first).
QString SystemTextLine(const QString &text);

// A chat message of another user, as the receiver `me` sees it.
QString ChatLine(const roomproto::ChatMessage &m, int32_t me, const QString &folder);
QString EnterLine(int32_t account, const QString &name, bool offerRelay);
QString LeaveLine(int32_t account, const QString &name);
QString HornLine(const roomproto::Broadcast &b, const QString &folder);
QString RoomNoticeLine(const roomproto::Broadcast &b, const QString &folder);
QString SystemNoticeLine(const roomproto::Broadcast &b, const QString &folder);
QString DiceLine(int32_t account, const QString &name, int32_t points);
QString ShakeLine(int32_t account, const QString &name);
// Another user opened a private microphone of a kind (2 to 4): a line with the link that connects to it.
QString PrivateMicLine(int32_t account, const QString &name, int16_t kind);
// A user asks for consent to watch the own private microphone: the agree and refuse links inside the element
// "action_" + account, which the room turns into plain text once answered.
QString PrivateMicRequestLine(int32_t account, const QString &name);
// A gift in the room: "A 送给 B 520朵 玫瑰" (the receiver is "您" for himself), with the sender's message.
QString GiftLine(const roomproto::GiftRecord &g, const QString &unit, int32_t me);
// A lucky gift paid its sender a multiple of its price.
QString LuckyLine(const roomproto::GiftRecord &g);
// The receiver's own line in the private view, with a link that relays it as a temporary notice.
QString ReceivedGiftLine(const roomproto::GiftRecord &g, const QString &unit);
// A top gift told in the horn view.
QString TopGiftLine(const roomproto::GiftRecord &g, const QString &unit);
// A world prop given somewhere, told in every room's horn view (the service's line, shown as text).
QString WorldGiftLine(const roomproto::Broadcast &b);
// The greeting: "text{style}style" shows the text in that style; without a style the text alone.
QString WelcomeLine(const QString &stored);

} // namespace enginelines
