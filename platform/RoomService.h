#pragma once
// The room service: TCP, the room protocol of common/RoomProtocol.h. Clients enter a room with their
// account's password digest (and the room password when the room has one), see who is present, chat, and
// run the room within the rights their stored level and rank and their role in the room give them: every
// right is decided here, never taken from the client.
//
// Everything runs in the thread of the event loop, but for the key stretching of password checks, which
// runs on PasswordChecker's workers while the connection's further frames wait. Nothing blocks on a
// client: what a client is sent waits in its own socket buffer, and a client that lets more than the
// configured amount pile up is dropped; a client that sends nothing for the idle time is dropped; a
// malformed frame or message closes that connection only.
#include "PlatformConfig.h"
#include "RoomProtocol.h"
#include "RoomStore.h"
#include "TcpListen.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include "SecureServer.h"

#include <QTcpServer>
#include <QTimer>

#include "GiftCatalogue.h"
#include "GiftLedger.h"
#include "LuckyDraw.h"
#include "MediaBroker.h"
#include "MicBoard.h"
#include "PasswordChecker.h"

#include <functional>
#include <memory>
#include <optional>

class AccountStore;
struct AccountRecord;
class QTcpSocket;

// The service's own texts.
namespace roomtext {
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
inline QString oldPasswordWrong() { return QStringLiteral("原密码错误，个人资料没有修改！"); }
inline QString badProfile() { return QStringLiteral("昵称、头像或新密码不正确，个人资料没有修改！"); }
inline QString profileSaved() { return QStringLiteral("个人资料修改成功。"); }
inline QString noRoomNoticeRight() { return QStringLiteral("您没有发送临时公告的权限。"); }
inline QString roomNoticesOff() { return QStringLiteral("本房间目前不允许发送临时公告。"); }
inline QString notEditor() { return QStringLiteral("您不是本房间房主，不能修改房间信息！"); }
inline QString settingsSaved() { return QStringLiteral("房间设置已保存。"); }
inline QString settingsNotAllowed() { return QStringLiteral("您无权修改其中的部分房间设置，房间设置没有保存。"); }
inline QString settingsBadAccount() { return QStringLiteral("设置的室主或副室主帐号不存在，房间设置没有保存。"); }
inline QString noSuchGift() { return QStringLiteral("该礼物不存在。"); }
inline QString badGiftCount() { return QStringLiteral("赠送数量必须在1到999999之间。"); }
inline QString giftToSelf() { return QStringLiteral("不能给自己赠送礼物。"); }
inline QString chequeByDialog() { return QStringLiteral("支票请通过支票对话框赠送。"); }
inline QString badGiftTarget() { return QStringLiteral("请选择有效的赠送对象。"); }
inline QString emptyGiftGroup() { return QStringLiteral("没有符合条件的用户可以接收这个礼物。"); }
inline QString giftTooDear() { return QStringLiteral("您的金币不足，赠送失败！需要%1金币，您现有%2金币。"); }
inline QString receiverFull() { return QStringLiteral("对方的金币或积分已达上限，赠送失败。"); }
inline QString badCheque() { return QStringLiteral("提示：支票金额只能是50到5000万"); }
inline QString giftMessageTooLong() { return QStringLiteral("赠言不能超过20个字。"); }
inline QString noRequest() { return QStringLiteral("没有需要答复的请求。"); }
inline QString micTooFast() { return QStringLiteral("您上下麦太频繁了，请稍候再试。"); }
inline QString watchInvisible() { return QStringLiteral("隐身状态下不能连接私麦。"); }
inline QString requestTooOften() { return QStringLiteral("请求太频繁，请稍候再试。"); }
inline QString micInvisible() { return QStringLiteral("隐身状态下不能上麦。"); }
inline QString alreadyOnMic() { return QStringLiteral("您已经在麦上了。"); }
inline QString alreadyQueued() { return QStringLiteral("您已经在麦序中了，排在第%1位。"); }
inline QString queued() { return QStringLiteral("公麦已满，您已排在麦序第%1位。"); }
inline QString queueFull() { return QStringLiteral("麦序已满，请稍后再试！"); }
inline QString noFreeQueue() { return QStringLiteral("本房间不允许自由排麦，请等待管理员邀请上麦。"); }
inline QString noFreePriMic() { return QStringLiteral("本房间不允许自由上私麦。"); }
inline QString targetInvisible() { return QStringLiteral("%1 处于隐身状态，不能上麦。"); }
inline QString targetOnPublicMic() { return QStringLiteral("%1 已经在公麦上了。"); }
inline QString targetNotOnMic() { return QStringLiteral("%1 不在麦上。"); }
inline QString publicMicFull() { return QStringLiteral("公麦已满，不能邀请 %1 上麦。"); }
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
inline QString sealStamped() { return QStringLiteral("%1 给 %2 盖上了“%3”印章。"); }
inline QString sealCleared() { return QStringLiteral("%1 清除了 %2 的印章。"); }
inline QString unsupported() { return QStringLiteral("不支持的操作。"); }
inline QString serviceFault() { return QStringLiteral("服务器忙，请稍后再试！"); }
inline QString tooManyFailures() { return QStringLiteral("进入房间失败的次数太多，请稍后再试！"); }
} // namespace roomtext

class RoomService : public QObject
{
    Q_OBJECT
public:
    RoomService(const PlatformConfig &config, AccountStore &accounts, RoomStore &rooms, PasswordChecker &checker,
                QObject *parent = nullptr);
    ~RoomService() override;

    // The TLS settings to listen with (before listen()).
    void setSecurity(const TransportSecurity &security) { m_server.setSecurity(security); }
    bool listen(QString *error);
    quint16 port() const { return m_server.serverPort(); }
    QHostAddress address() const { return m_server.serverAddress(); }

    int connectionCount() const { return int(m_connections.size()); }
    // Users present in a room (invisible ones included).
    int memberCount(qint32 room) const;
    // Users present in a room whom the others can see (the head count the room directory shows).
    int visibleMemberCount(qint32 room) const;

    // Media: who may publish and receive which stream, for the media signalling; and the signalling that is
    // told of every change (nullptr = none: no media keys are issued). signalPort goes into the keys.
    MediaBroker::Policy mediaPolicy();
    void setMediaBroker(MediaBroker *broker, quint16 signalPort);
    // The TURN relay's credentials for an account: sent after each media key and to every holder of a key
    // again each `refreshSeconds`, before they expire. Not set: no relay is offered.
    void setMediaRelay(std::function<roomproto::MediaRelay(qint32 account)> issue, int refreshSeconds);
    // The stream number of a user's microphone in a room, 0 when he holds none (for tests).
    quint16 mediaStreamOf(qint32 room, qint32 account) const;

    // Tells every room connection of the account its coins and gift points as the store holds them now
    // (after the bank moved coins, say).
    void reportStoredBalance(quint32 account);

    // The gift transactions (for tests and the benchmarks: what each moved).
    GiftLedger &giftLedger() { return m_ledger; }
    int giftCount(bool world) const { return int((world ? m_worldGifts : m_gifts).size()); }

signals:
    void connectionClosed(); // for tests and diagnostics

private:
    class Connection;
    struct Room;

    void acceptConnections();
    void closeConnection(Connection *c, const char *why, bool graceful = false);
    void readFrames(Connection *c);
    // False for a malformed message (the connection is closed).
    bool handle(Connection *c, const roomproto::Frame &f);

    // One handler per request of a room member; false closes the connection (a malformed message).
    using RequestHandler = std::function<bool(RoomService &, Connection *, const roomproto::Frame &)>;
    static const QHash<uint32_t, RequestHandler> &requestHandlers();
    template <class M> static RequestHandler on(void (*act)(RoomService &, Connection *, const M &));
    static RequestHandler refused(QString (*text)());

    // Entering, in steps (RoomServiceEntry.cpp).
    struct Refusal
    {
        QString text; // empty: no refusal
        bool failedEntry = false; // counts towards the address's failed entries
    };
    void enter(Connection *c, const roomproto::EnterRoom &m);
    // The entry with its account password checked.
    void enterChecked(Connection *c, const roomproto::EnterRoom &m, const PasswordChecker::Result &checked);
    Refusal checkEntrant(const Connection *c, const roomproto::EnterRoom &m);
    Refusal checkMember(const Connection *c, const Room &room, const AccountRecord &account) const;
    void refuseEntry(Connection *c, const Refusal &refusal);
    qint16 entryLevel(const Room &room, const AccountRecord &account) const;
    Refusal checkRoomAdmits(const Connection *c, const Room &room, const AccountRecord &account, qint16 level,
                            const roomproto::EnterRoom &m);
    void welcome(Connection *c, Room &room);
    void join(Connection *c, Room &room);
    void sendRoomNotes(Connection *c, const Room &room);
    // Every room connection of the balance's account learns it (a user may sit in several rooms).
    void reportBalance(const AccountRecord &after);
    void chat(Connection *c, const roomproto::SendChat &m);
    void shake(Connection *c, qint32 account);
    void dice(Connection *c);
    void exchangePoints(Connection *c, qint32 points);
    void modifyInfo(Connection *c, const roomproto::ModifyMyInfo &m);
    void modifyInfoChecked(Connection *c, const roomproto::ModifyMyInfo &m);
    void userDetail(Connection *c, qint32 account);
    void queryAddress(Connection *c, qint32 account);
    void setTempManager(Connection *c, qint32 account, bool set);
    void setRoomManager(Connection *c, qint32 account);
    void kick(Connection *c, qint32 mode, qint32 account);
    void banChat(Connection *c, const roomproto::BanChat &m);
    // A notice's text sanitised like chat; nothing (the sender told why) when it holds forbidden
    // characters, is empty or too long.
    std::optional<QString> noticeText(Connection *c, const QString &html);
    void roomNotice(Connection *c, const QString &html);
    void systemNotice(Connection *c, const QString &html);
    void horn(Connection *c, const roomproto::SendHorn &m);
    void saveSettings(Connection *c, const roomproto::SaveRoomSettings &m);
    void applyRoomChanges(const Connection *c, const roomproto::RoomInfo &in, roomproto::RoomInfo &out,
                          bool &ignored) const;
    void addFavorite(Connection *c);

    // Microphones (RoomServiceMedia.cpp).
    void openMic(Connection *c, qint32 kind);
    void closeMic(Connection *c);
    void inviteToMic(Connection *c, qint32 kind, qint32 account);
    void removeFromMic(Connection *c, qint32 account);
    void requestPriVideo(Connection *c, qint32 account);
    void stopVideo(Connection *c, qint32 account);
    void cutViewer(Connection *c, qint32 account);
    void answerRequest(Connection *c, qint32 account, qint32 agree);
    // Public slot taken: everybody is told and receives the holder.
    void announcePublic(Connection *holder, int slot);
    // A private microphone opened: everybody sees the state, the holder receives himself.
    void announcePrivate(Connection *holder, int16_t kind);
    // What a member's leaving a microphone means to the room (including the user promoted from the order).
    void announceMicLeft(Room &room, qint32 account, const MicBoard::Left &left);
    void connectViewer(Connection *holder, Connection *viewer);
    roomproto::MicTaken micTaken(const Connection *holder, int16_t kind, uint16_t slot) const;
    // A member leaves the room: his microphone, what he watched and what he asked for end.
    void micMemberGone(Connection *c);
    // A holder's stream number: given when he takes a microphone, freed when he leaves it.
    void assignStream(Connection *holder);
    void releaseStream(Connection *holder);
    // Tells the media signalling that who may publish or receive has changed.
    void mediaChanged();
    // Media keys: issued at entry, withdrawn when the connection leaves.
    void issueMediaKey(Connection *c);
    void sendMediaRelay(Connection *c);

    // Seals (RoomServiceMedia.cpp).
    void loadSeals();
    void stampSeal(Connection *c, const roomproto::StampSeal &m);
    void clearSeal(Connection *c, const roomproto::ClearSeal &m);
    qint32 activeSeal(quint32 account) const;
    // Tells every room where the account is present.
    void announceSeal(quint32 account, qint32 seal);
    void sweepSeals();

    // Gifts (RoomServiceGifts.cpp).
    void loadGifts();
    void giveGift(Connection *c, const roomproto::GiveGift &m);
    void giveCheque(Connection *c, const roomproto::GiveCheque &m);
    // The members of the sender's room a group code reaches (never the sender, never an invisible user).
    QList<Connection *> giftGroup(const Connection *sender, qint32 group) const;
    // Moves the money of one transaction and tells everybody concerned; false (the sender told why) when
    // nothing moved.
    bool carryOutGift(Connection *sender, const GiftDefinition &gift, qint32 count, const QList<Connection *> &to,
                      qint64 costEach, bool world, const QString &message);

    // City titles end on a weekly schedule (RoomServiceMedia.cpp).
    void scheduleCityTitleReset();
public:
    // Ends every seal whose time is up at the given moment (seconds since the epoch); runs every 30 seconds
    // with the current time.
    void expireSeals(qint64 atSeconds);
    // Ends the city titles (levels 100 and 200) now: the accounts take the level of their rank and every
    // room is told.
    void resetCityTitles();
private:

    Room *loadRoom(qint32 number);
    // A member of the actor's room by account; refuses (system line) and gives nullptr when absent.
    Connection *target(Connection *actor, qint32 account, bool allowSelf = false);
    // A member the actor may manage: he has the right, the member is present (not the actor) and, when
    // mustOutrank, of a lower level; otherwise a system line says why and the result is nullptr.
    Connection *managedTarget(Connection *actor, bool allowed, qint32 account, bool mustOutrank);
    // Checks an account password for a connection (PasswordChecker) and runs `then` with the answer. The
    // connection's further frames wait until then, so that they are served in order; `then` does not run
    // when the connection closes first.
    void checkPassword(Connection *c, quint32 account, const QString &digest,
                       std::function<void(const PasswordChecker::Result &)> then);
    // Failed entries per address within the current minute: beyond the limit an address is refused before
    // any password is checked, so that guessing costs the service nothing.
    bool entryThrottled(quint32 address);
    void entryFailed(quint32 address);

    roomproto::UserInfo userInfo(const Connection *c) const; // in c's room, if any
    roomproto::UserInfo userInfo(const Connection *c, const Room *room) const;
    roomproto::RoomState roomStateFor(const Room &room, const Connection *c) const;
    void systemText(Connection *c, const QString &text, bool isPublic = false);
    // A public line about what an actor did to a target. When either of them is invisible only those who see
    // invisible users read it, and the two parties themselves.
    void actionLine(Room &room, const Connection *actor, const Connection *target, const QString &line,
                    const Connection *except = nullptr);
    void sendToRoom(Room &room, const QByteArray &frame, const Connection *except = nullptr,
                    bool onlySeers = false);
    void announceLeave(Connection *c);
    // Recomputes a member's level from his account and roles; announces a change to the room.
    void refreshLevel(Connection *c);
    void liftChatBan(qint32 room, quint32 account);
    qint64 now() const { return m_clock.elapsed(); }
    void log(const QString &line) const;

    PlatformConfig m_config;
    AccountStore &m_accounts;
    RoomStore &m_store;
    PasswordChecker &m_checker;
    SecureServer m_server;
    AddressCounts m_perAddress;
    RefusalLog m_refusals{QStringLiteral("room service")};
    // Wrong room passwords, counted per room as an account's are (the room's number in place of the account).
    GuessGuard m_roomGuesses;
    QSet<Connection *> m_connections;
    QHash<qint32, Room *> m_rooms;
    struct SealPrice
    {
        QString name;
        qint32 value = 0;
        qint32 minutes = 0;
    };
    QHash<qint32, SealPrice> m_sealCatalogue; // by seal number
    QHash<qint32, GiftDefinition> m_gifts;      // the main catalogue by gift number (first of a number)
    QHash<qint32, GiftDefinition> m_worldGifts; // the world props
    GiftLedger m_ledger;
    LuckyDraw m_lucky;
    QHash<quint32, StoredSeal> m_seals;       // by account
    QTimer m_sealSweep;
    QTimer m_cityTitleTimer;
    struct Failures
    {
        qint64 windowStart = 0;
        int count = 0;
    };
    QHash<quint32, Failures> m_failures;
    QElapsedTimer m_clock;
    quint32 m_serial = 0;
    MediaBroker *m_media = nullptr;
    quint16 m_mediaSignalPort = 0;
    QHash<QString, Connection *> m_mediaKeys;
    std::function<roomproto::MediaRelay(qint32 account)> m_mediaRelay;
    QTimer m_mediaRelayRefresh;
    QHash<quint16, Connection *> m_streams; // stream number -> holder
    quint16 m_lastStream = 0;
};
