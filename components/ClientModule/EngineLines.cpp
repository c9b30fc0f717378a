/*
 * Builds the display-ready HTML lines of the room view. The functions keep no state and only build
 * strings. User names go through userLink, which escapes them and makes an "id:" link. Chat and
 * horn bodies go through chatBody, which sanitizes the text and then turns emotion codes into
 * pictures from `folder`. System-style lines are wrapped by SystemLine. Link schemes such as
 * "zb:", "mic:" and "rm:" carry the account number, so whoever handles the links can act on that
 * user.
 */
#include "EngineLines.h"

#include "ChatCodes.h"
#include "HtmlEscape.h"

namespace enginelines {

namespace {

// The escaped name appears in the href and in the visible text. For account 1001 and name Tom with
// class "red" the result is <a href="id:1001:Tom" class="red">Tom(1001)</a>. The arguments are
// filled in one multi-argument arg() call, so a "%1" inside a name is not substituted again.
QString userLink(int32_t account, const QString &name, const char *cls)
{
    const QString n = EscapeHtml(name);
    return QStringLiteral("<a href=\"id:%1:%2\" class=\"%3\">%2(%1)</a>").arg(QString::number(account), n, QLatin1String(cls));
}

// Sanitizing runs before emotion decoding, so the picture markup that DecodeEmotions inserts is
// never passed through the sanitizer.
QString chatBody(const QString &html, const QString &folder)
{
    return chatcodes::DecodeEmotions(roomproto::SanitizeChatText(html), folder);
}

} // namespace

// `html` is inserted as is, so callers escape any user text before passing it here.
QString SystemLine(const QString &html)
{
    return QStringLiteral("<FONT STYLE=\"FONT:bold; color: black\">【系统消息】</FONT><FONT STYLE=\"color: black\">")
           + html + QStringLiteral("</FONT>");
}

QString SystemTextLine(const QString &text) { return SystemLine(EscapeHtml(text)); }

// The private case is checked first, so a private message is always shown as whispered to "您",
// whatever its receiver is. Receiver 0 means a message to everyone. Any other receiver is a
// directed line, which names the receiver "您" when it is `me`. The auto-reply tag, when set,
// always sits directly before the body.
QString ChatLine(const roomproto::ChatMessage &m, int32_t me, const QString &folder)
{
    const QString body = chatBody(m.html, folder);
    const QString tag = m.autoReply ? QStringLiteral("[自动回复]") : QString();
    if (m.isPrivate) {
        return userLink(m.sender, m.senderName, "red") + QStringLiteral("<FONT class=\"red\"> 对 您 悄悄说: </FONT>")
               + tag + body;
    }
    if (m.receiver == 0) {
        return userLink(m.sender, m.senderName, "nickrgb")
               + QStringLiteral("<FONT class=\"nickrgb\"> 对 大家 说: </FONT>") + tag + body;
    }
    const QString to = m.receiver == me ? QStringLiteral("<FONT class=\"nickrgb\">您</FONT>")
                                        : userLink(m.receiver, m.receiverName, "nickrgb");
    return userLink(m.sender, m.senderName, "nickrgb") + QStringLiteral("<FONT class=\"nickrgb\"> 对 </FONT>") + to
           + QStringLiteral("<FONT class=\"nickrgb\"> 说: </FONT>") + tag + body;
}

// The relay link "zb:enterroom_<account>" is appended only when offerRelay is set. For account
// 1001 it reads zb:enterroom_1001.
QString EnterLine(int32_t account, const QString &name, bool offerRelay)
{
    QString line = QStringLiteral("<FONT class=\"nickrgb\">欢迎 </FONT>") + userLink(account, name, "nickrgb")
                   + QStringLiteral("<FONT class=\"nickrgb\"> 进入房间</FONT>");
    if (offerRelay)
        line += QStringLiteral(" <a href=\"zb:enterroom_%1\">[转播]</a>").arg(account);
    return line;
}

QString LeaveLine(int32_t account, const QString &name)
{
    return userLink(account, name, "nickrgb") + QStringLiteral("<FONT class=\"nickrgb\"> 离开了房间</FONT>");
}

// Only the WorldHorn kind gets the world-horn title. Every other kind is labelled as a small horn.
QString HornLine(const roomproto::Broadcast &b, const QString &folder)
{
    const QString title = b.kind == roomproto::Broadcast::WorldHorn ? QStringLiteral("【世界喇叭】")
                                                                    : QStringLiteral("【小喇叭】");
    return QStringLiteral("<FONT class=\"red\">%1</FONT>").arg(title) + userLink(b.sender, b.senderName, "nickrgb")
           + QStringLiteral("<FONT class=\"nickrgb\">: </FONT>") + chatBody(b.html, folder);
}

QString RoomNoticeLine(const roomproto::Broadcast &b, const QString &folder)
{
    return QStringLiteral("<FONT class=\"red\">【临时公告】</FONT>") + userLink(b.sender, b.senderName, "nickrgb")
           + QStringLiteral("<FONT class=\"nickrgb\">: </FONT>") + chatBody(b.html, folder);
}

// No sender link is added, so the line is the sanitized, emotion-decoded body alone.
QString SystemNoticeLine(const roomproto::Broadcast &b, const QString &folder)
{
    // The sender's dialog has put the red "【系统通知】：" prefix in front already.
    return chatBody(b.html, folder);
}

// The points are inserted as a number, so points 6 give "掷出了 6 点。" after the user link, all inside
// a system line.
QString DiceLine(int32_t account, const QString &name, int32_t points)
{
    return SystemLine(userLink(account, name, "nickrgb") + QStringLiteral(" 掷骰子掷出了 %1 点。").arg(points));
}

QString ShakeLine(int32_t account, const QString &name)
{
    // The name is shown as plain escaped text with the account in parentheses, not as a link. The
    // two-argument arg() keeps a "%2" inside the name from being filled.
    return SystemLine(QStringLiteral("%1(%2)向您发送了一个窗口抖动。").arg(EscapeHtml(name), QString::number(account)));
}

// Kinds other than MicPrivateVip and MicPrivateConsent fall through to the all-may-connect
// wording. The link carries the raw kind number, so account 1001 with kind 3 gives "mic:1001_3".
QString PrivateMicLine(int32_t account, const QString &name, int16_t kind)
{
    QString what;
    switch (kind) {
    case roomproto::MicPrivateVip: what = QStringLiteral("私麦(仅VIP可连接麦)"); break;
    case roomproto::MicPrivateConsent: what = QStringLiteral("私麦(需确认可连接麦)"); break;
    default: what = QStringLiteral("私麦(所有人可连接麦)"); break;
    }
    return SystemLine(userLink(account, name, "nickrgb") + QStringLiteral(" 上了%1，").arg(what)
                      + QStringLiteral("<a href=\"mic:%1_%2\">[连接私麦]</a>").arg(QString::number(account), QString::number(kind)));
}

// The trailing arg() binds to the joined link literal alone, not to the user link before it, so a
// name containing "%1" stays untouched. Account 1001 gives rm:agree_1001, rm:refuse_1001 and a
// span with the id action_1001.
QString PrivateMicRequestLine(int32_t account, const QString &name)
{
    return SystemLine(QStringLiteral("<span id=\"action_%1\">").arg(account) + userLink(account, name, "nickrgb")
                      + QStringLiteral(" 请求连接您的私麦 <a href=\"rm:agree_%1\">[同意]</a> "
                                       "<a href=\"rm:refuse_%1\">[拒绝]</a></span>")
                            .arg(account));
}

// The text is split at the first "{style}". For example, "Hi\r\nall{style} color: red" gives <FONT
// STYLE="color: red">Hi<BR>all</FONT>. Without the marker, or with a style left empty after
// trimming and filtering, the escaped text is returned alone.
QString WelcomeLine(const QString &stored)
{
    const QString marker = QStringLiteral("{style}");
    const qsizetype at = stored.indexOf(marker);
    QString text = at < 0 ? stored : stored.left(at);
    QString style = at < 0 ? QString() : stored.mid(at + marker.size()).trimmed();
    text = EscapeHtml(text);
    // "\r\n" is replaced before a lone "\n", so a Windows line break becomes one <BR> with no
    // stray carriage return left.
    text.replace(QLatin1String("\r\n"), QLatin1String("<BR>"));
    text.replace(QLatin1Char('\n'), QLatin1String("<BR>"));
    // A style is a plain declaration list; anything that could leave the attribute is dropped.
    style.remove(QLatin1Char('"'));
    style.remove(QLatin1Char('<'));
    style.remove(QLatin1Char('>'));
    if (style.isEmpty())
        return text;
    return QStringLiteral("<FONT STYLE=\"%1\">%2</FONT>").arg(style, text);
}

// Count, unit and gift name are joined with no spaces: 520, 朵 and 玫瑰 give " 520朵玫瑰". The world
// prefix is put in front only after the line is built. A non-empty message is appended escaped.
QString GiftLine(const roomproto::GiftRecord &g, const QString &unit, int32_t me)
{
    const QString to = g.receiver == me ? QStringLiteral("<FONT class=\"nickrgb\">您</FONT>")
                                        : userLink(g.receiver, g.receiverName, "nickrgb");
    QString line = userLink(g.sender, g.senderName, "nickrgb") + QStringLiteral("<FONT class=\"nickrgb\"> 送给 </FONT>") + to
                   + QStringLiteral("<FONT class=\"red\"> %1%2%3</FONT>")
                         .arg(QString::number(g.count), EscapeHtml(unit), EscapeHtml(g.giftName));
    if (g.world)
        line = QStringLiteral("<FONT class=\"red\">【世界道具】</FONT>") + line;
    if (!g.message.isEmpty())
        line += QStringLiteral("<FONT class=\"nickrgb\">，赠言：%1</FONT>").arg(EscapeHtml(g.message));
    return line;
}

// The placeholders are filled in a single call: user link, escaped gift name, multiple and bonus.
// The already-built link HTML in %1 is therefore not re-scanned for placeholders.
QString LuckyLine(const roomproto::GiftRecord &g)
{
    return SystemLine(QStringLiteral("恭喜 %1 送出幸运礼物%2，获得%3倍奖励，共%4金币！")
                          .arg(userLink(g.sender, g.senderName, "nickrgb"), EscapeHtml(g.giftName),
                               QString::number(g.bonusMultiple), QString::number(g.bonus)));
}

// `what` is the readable relay sentence, built unescaped, for example "Tom(1001) 送给我 3朵玫瑰". It is
// escaped and its double quotes become &quot; so that it stays inside the href attribute of the
// "zb:recvgift_" link.
QString ReceivedGiftLine(const roomproto::GiftRecord &g, const QString &unit)
{
    const QString what = QStringLiteral("%1(%2) 送给我 %3%4%5")
                             .arg(g.senderName, QString::number(g.sender), QString::number(g.count), unit, g.giftName);
    return SystemLine(QStringLiteral("您收到 %1 赠送的 %2%3%4 <a href=\"zb:recvgift_%5\">[转播]</a>")
                          .arg(userLink(g.sender, g.senderName, "nickrgb"), QString::number(g.count), EscapeHtml(unit),
                               EscapeHtml(g.giftName), EscapeHtml(what).replace(QLatin1Char('"'), QStringLiteral("&quot;"))));
}

// Unlike GiftLine, the receiver is always shown as a link, never as "您".
QString TopGiftLine(const roomproto::GiftRecord &g, const QString &unit)
{
    return QStringLiteral("<FONT class=\"red\">【豪华礼物】</FONT>") + userLink(g.sender, g.senderName, "nickrgb")
           + QStringLiteral("<FONT class=\"nickrgb\"> 送给 </FONT>") + userLink(g.receiver, g.receiverName, "nickrgb")
           + QStringLiteral("<FONT class=\"red\"> %1%2%3</FONT>").arg(QString::number(g.count), EscapeHtml(unit), EscapeHtml(g.giftName));
}

// The text is sanitized only. No emotion folder is given, so emotion codes are not turned into
// pictures here.
QString WorldGiftLine(const roomproto::Broadcast &b)
{
    return QStringLiteral("<FONT class=\"red\">【世界道具】</FONT>") + roomproto::SanitizeChatText(b.html);
}

} // namespace enginelines
