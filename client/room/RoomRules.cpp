/*
 * Implements the room window's rules without widgets. A lifecycle state machine answers each event
 * with a bit set of TRoomAction for the window to carry out. Pure functions decide placement,
 * rights, chat line routing, send checks and chat link parsing. TRoomLifecycle holds the only
 * state, and Closed is final: no method leaves it. Level checks look only at the low byte.
 */
#include "RoomRules.h"

#include <QtGlobal>

namespace roomrules {

int ReconnectInterval(int serverCount)
{
    // Example: 0 or fewer servers give 8000 ms, and 3 servers give 24000 ms.
    return qMax(1, serverCount) * ReconnectStepMs;
}

TRoomActions TRoomLifecycle::Start()
{
    if (m_state == State::Closed)
        return NoAction;
    // Start moves any state other than Closed to Connecting, including InRoom and Reconnecting.
    m_state = State::Connecting;
    return Connect;
}

TRoomActions TRoomLifecycle::Entered()
{
    if (m_state == State::Closed)
        return NoAction;
    // The "reconnected" line is added only when the room is entered after a loss.
    const bool again = m_state == State::Reconnecting;
    m_state = State::InRoom;
    return StopReconnect | ShowEntered | (again ? ReenteredLine : NoAction);
}

TRoomActions TRoomLifecycle::LoginFailed()
{
    if (m_state == State::Closed)
        return NoAction;
    // While reconnecting, a failed login only hides the hint. The state stays Reconnecting, so the
    // timer keeps trying.
    if (m_state == State::Reconnecting)
        return HideHint;
    return HideHint | FailureBox | CloseWindow;
}

TRoomActions TRoomLifecycle::ConnectionEnded(int kind)
{
    if (m_state == State::Closed)
        return NoAction;
    switch (kind) {
    case 0:
        // Kind 0 leaves the state unchanged. The state becomes Closed only through the
        // CloseRequest that follows CloseWindow.
        return ClearLiveState | LeaveRoom | EndedBox | CloseWindow;
    case 1:
        m_state = State::Reconnecting;
        // Only this change makes ReconnectTick answer.
        return ClearLiveState | LostLine | RecreateEngine | StartReconnect;
    default:
        return ClearLiveState;
    }
}

TRoomActions TRoomLifecycle::ReconnectTick()
{
    if (m_state != State::Reconnecting)
        return NoAction;
    // Every tick connects again until Entered moves the state to InRoom.
    return ReconnectLine | Connect;
}

TRoomActions TRoomLifecycle::CloseRequest()
{
    if (m_state == State::Closed)
        return RefuseClose;
    // Only the first close request is carried out; later ones get RefuseClose.
    m_state = State::Closed;
    return LeaveRoom | StopReconnect | HideHint | StopVideo | CloseCallback;
}

QRect RoomPlacement(const QRect &workArea, int screenWidth, const QSize &frameSize)
{
    // Example: a 1280-wide screen, a work area of (0,0,1280x1000) and a 1000x700 frame give a
    // rectangle at (140,150). A width of exactly 1024 gets the whole work area.
    if (screenWidth > 1024) {
        QRect r(QPoint(0, 0), frameSize);
        r.moveCenter(workArea.center());
        return r;
    }
    return workArea;
}

bool ShowsOwnerSetting(int level)
{
    // Example: level 0x131 has the low byte 0x31, which is 49, so the button shows.
    switch (level & 0xFF) {
    case 49:
    case 50:
    case 235:
    case 255:
        return true;
    default:
        return false;
    }
}

TLineRoute RouteChatLine(bool isPublic, int kind, const std::function<bool(int)> &masked)
{
    // A null mask means nothing is blocked.
    auto on = [&](int index) { return masked && masked(index); };
    TLineRoute r;
    // Example: kind 0x100 has the low byte 0, so it is not filtered, and it matches none of kinds
    // 1 to 4, so it is never dropped.
    r.filterWords = (kind & 0xFF) != 0;
    if (isPublic) {
        // Blocking compares the whole kind, not its low byte.
        const bool blocked = (kind == 1 && on(0)) || (kind == 3 && on(2)) || (kind == 4 && on(3));
        r.target = blocked ? TLineTarget::Drop : TLineTarget::Public;
    } else {
        r.target = (kind == 2 && on(1)) ? TLineTarget::Drop : TLineTarget::Private;
    }
    return r;
}

TSendRefusal CheckSend(const TSendCheck &c)
{
    if (!c.inRoom)
        return TSendRefusal::NotInRoom;
    if (c.chatBanned)
        return TSendRefusal::ChatBanned;
    if ((c.roomLevel & 0xFF) <= 1 && c.now - c.enteredTick < VisitorQuietMs)
        return TSendRefusal::VisitorQuiet;
    // A lastSendTick of 0 skips this check. Example: a send at 1000 and now 1200 gives 200 < 300,
    // so TooFast.
    if (c.lastSendTick != 0 && c.now - c.lastSendTick < SendIntervalMs)
        return TSendRefusal::TooFast;
    // The first failing check is the one reported, so for example a banned user is never told of
    // the length.
    if (c.textLength > c.maxLength)
        return TSendRefusal::TooLong;
    return TSendRefusal::None;
}

QString SendRefusalText(TSendRefusal r)
{
    switch (r) {
    case TSendRefusal::NotInRoom:
        return QStringLiteral("与服务器的连接已断开，消息没有发出，正在重连服务器....");
    case TSendRefusal::ChatBanned:
        return QStringLiteral("您在本房间被禁止发言，请联系房主或巡管申请解禁。");
    case TSendRefusal::VisitorQuiet:
        return QStringLiteral("游客进房间十秒后才能发言!");
    case TSendRefusal::TooFast:
        return QStringLiteral("对不起，您说话太快了，请坐下来休息会！");
    case TSendRefusal::TooLong:
        return QStringLiteral("您输入的字数超过最大字符限制！");
    case TSendRefusal::None:
        break;
    }
    return QString();
}

TSendPermit PermitSend(const QString &html, bool isPrivate, bool pubChatEnabled, bool priChatEnabled, int roomLevel)
{
    // HTML that is only whitespace counts as empty.
    if (html.trimmed().isEmpty())
        return TSendPermit::Nothing;
    const bool siteMaster = (roomLevel & 0xFF) == 255;
    if (isPrivate)
        return priChatEnabled || siteMaster ? TSendPermit::Send : TSendPermit::NoPrivateChat;
    return pubChatEnabled || siteMaster ? TSendPermit::Send : TSendPermit::NoPublicChat;
}

QString SendPermitText(TSendPermit p)
{
    switch (p) {
    case TSendPermit::NoPrivateChat:
        return QStringLiteral("本房间不允许私聊！");
    case TSendPermit::NoPublicChat:
        return QStringLiteral("本房间不允许公聊！");
    default:
        return QString();
    }
}

int SlotRankPicture(int level, int rank)
{
    const int low = level & 0xFF;
    // Examples: level 50 with rank 1005 gives 50; level 3 with rank 1005 gives 1005 (1005/100 =
    // 10); level 3 with rank 1500 gives 3.
    if (low == 49 || low == 50 || low == 100 || low == 200)
        return low;
    if (rank / 100 == 10 || rank / 100 == 20)
        return rank;
    return low;
}

bool SplitLink(const QString &address, QString &scheme, QString &rest)
{
    const int colon = address.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    // Only the scheme is trimmed and lower-cased; the rest is kept as written.
    scheme = address.left(colon).trimmed().toLower();
    rest = address.mid(colon + 1);
    return true;
}

int IdLinkAccount(const QString &address)
{
    QString scheme, rest;
    if (!SplitLink(address, scheme, rest) || scheme != QLatin1String("id"))
        return 0;
    const int colon = rest.indexOf(QLatin1Char(':'));
    bool ok = false;
    // Example: "ID: 56:Tom" has the rest " 56:Tom", which gives 56; "id:abc" gives 0.
    const int account = (colon < 0 ? rest : rest.left(colon)).trimmed().toInt(&ok);
    return ok ? account : 0;
}

namespace {

// "<head>_<tail>": the text before the first '_' and the text after it (empty without one).
void splitUnderscore(const QString &rest, QString &head, QString &tail)
{
    const int bar = rest.indexOf(QLatin1Char('_'));
    head = bar < 0 ? rest : rest.left(bar);
    tail = bar < 0 ? QString() : rest.mid(bar + 1);
}

int accountOf(const QString &text)
{
    bool ok = false;
    const int account = text.trimmed().toInt(&ok);
    return ok ? account : 0;
}

} // namespace

TChatLinkAction ChatLinkAction(const QString &address, int ownAccount)
{
    TChatLinkAction a;
    QString scheme, rest;
    if (!SplitLink(address, scheme, rest))
        return a;
    // An account counts only when it is positive and not the signed-in user's own.
    auto other = [ownAccount](int account) { return account > 0 && account != ownAccount; };
    if (scheme == QLatin1String("id")) {
        const int account = IdLinkAccount(address);
        if (other(account)) {
            a.kind = TChatLinkAction::LocateUser;
            a.account = account;
        }
    } else if (scheme == QLatin1String("rm")) {
        QString verb, accountText;
        splitUnderscore(rest, verb, accountText);
        const int account = accountOf(accountText);
        verb = verb.trimmed().toLower();
        if (other(account) && (verb == QLatin1String("agree") || verb == QLatin1String("refuse"))) {
            a.kind = TChatLinkAction::AnswerRequest;
            a.account = account;
            a.agree = verb == QLatin1String("agree") ? 1 : 0;
        }
        // The element is named even when no action is chosen, using the account text exactly as
        // written.
        if (!accountText.isEmpty())
            a.textElement = QStringLiteral("action_") + accountText;
    } else if (scheme == QLatin1String("mic") || scheme == QLatin1String("mic1")) {
        QString accountText, number;
        // Example: "mic1:1234_7" gives account 1234 and empties "need_arrow_7".
        splitUnderscore(rest, accountText, number);
        const int account = accountOf(accountText);
        if (other(account)) {
            a.kind = TChatLinkAction::RequestPriVideo;
            a.account = account;
        }
        if (scheme == QLatin1String("mic1") && !number.isEmpty())
            a.emptyElement = QStringLiteral("need_arrow_") + number;
    } else if (scheme == QLatin1String("zb")) {
        QString verb, tail;
        splitUnderscore(rest, verb, tail);
        verb = verb.trimmed().toLower();
        if (verb == QLatin1String("enterroom")) {
            const int account = accountOf(tail);
            // Only a positive account is checked here; the signed-in user's own account is not
            // excluded.
            if (account > 0) {
                a.kind = TChatLinkAction::RelayEnterRoom;
                a.account = account;
            }
        } else if (verb == QLatin1String("recvgift") && !tail.trimmed().isEmpty()) {
            a.kind = TChatLinkAction::RelayText;
            a.relayText = tail;
        }
    }
    return a;
}

} // namespace roomrules
