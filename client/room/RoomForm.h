#pragma once
// The window of one chat room. The hall creates one per room the user enters (any number may be open),
// each with its own room engine: the window creates the engine, hands itself over as the engine's callback
// interface, enters the room, shows what the engine reports in its panels (chat views, user list, video
// slots, gift area), reconnects on a timer when the connection is lost and closes when the room is over.
//
// Opening a room from the hall:
//   TfrmRoom *room = TfrmRoom::Create(&error);         // null when the engine cannot be created
//   room->SetOwnerWindow(hall);                        // owner of the boxes the room shows
//   room->SetCloseCallback([](TGiftStatistic *s) { ... });
//   room->AddServer(address);                          // each room server, in the hall's order
//   room->SetReconnectInterval(roomrules::ReconnectInterval(count));
//   room->Start(roomNumber, account, hidden, port, passwordDigest, roomPassword);
// OpenRoom() below does all of it, with the creation hint and the checks of the hall's opening.
//
// The window shows itself once the room is entered; it frees itself when closed.
#include "ClientEngineInf.h"
#include "ClientViewSinkInf.h"
#include "PersonMicManage.h"
#include "PriMicMng.h"
#include "RoomRules.h"
#include "UserMenuRules.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTextBrowser;
class QTimer;
class QToolButton;
class TGiftStatistic;
class THtmlChatView;
class TRoomGiftArea;
class TRoomMicStrip;
class TRoomMics;
class TframeAVShow;
class TUserListPanel;
class TfrmClearSeal;
class TfrmPersonMic;
class TfrmUserInfo;
class TfrmSeal;
class TframeChatView;
struct TUserListEntry;

// Called once when the room window closes, with the room's gift statistics (valid during the call only).
using TRoomCloseCallback = std::function<void(TGiftStatistic *statistics)>;

class TfrmRoom : public QWidget, public IClientViewSink
{
    Q_OBJECT
public:
    // Runs the creation steps (hint texts, seal table, panels, engine). Null, with the reason in `error`,
    // when the room engine cannot be created.
    static TfrmRoom *Create(QString *error = nullptr);
    // The same around an engine that the caller owns and keeps alive longer than the window (tools and
    // tests that stand in for the room engine). A lost connection keeps this engine.
    static TfrmRoom *CreateWithEngine(IClientEngine *engine);
    ~TfrmRoom() override;

    // ---- Set-up by the hall ----
    // The window that owns the room's message boxes (the hall); may stay unset.
    void SetOwnerWindow(QWidget *owner) { m_owner = owner; }
    void SetCloseCallback(TRoomCloseCallback callback) { m_closeCallback = std::move(callback); }
    // Appends a room server address (IPv4 in network byte order); kept for every reconnection.
    void AddServer(uint32_t address) { m_entry.Servers.append(address); }
    // The reconnect timer's interval (its designed value is 15000 ms); 0 or less keeps one step of 8000 ms.
    void SetReconnectInterval(int ms);
    // Stores the connection parameters and connects.
    void Start(int roomNumber, int account, bool hidden, uint16_t port, const QString &passwordDigest,
               const QString &roomPassword);

    // ---- Open rooms ----
    // The open (not closing) room window of a room number, or null.
    static TfrmRoom *FindRoom(int roomNumber);
    static QList<TfrmRoom *> OpenRooms();

    // ---- State, for the hall and for tests ----
    int RoomNumber() const { return m_entry.RoomNumber; }
    const TRoomEntry &Entry() const { return m_entry; }
    const roomrules::TRoomLifecycle &Lifecycle() const { return m_life; }
    IClientEngine *Engine() const { return FClientEngine; }
    TGiftStatistic *GiftStatistic() const { return m_giftStatistic.get(); }
    qint64 EnteredTick() const { return FEnterTick; }

    // Milliseconds of a monotonic clock (the send limits use it); replaceable.
    std::function<qint64()> Now;
    // Draws the user's attention to the window's taskbar button; replaceable.
    std::function<void(QWidget *window)> Alert;

    // ---- Controls, by their component names ----
    QWidget *pnlTop = nullptr;
    QLabel *imgHead = nullptr;
    QLabel *lblName = nullptr;
    QLabel *lbID = nullptr;
    QLabel *lblRoomName = nullptr;
    QToolButton *btnLookMe = nullptr;
    QToolButton *btnModifyInfo = nullptr;
    QToolButton *btnAddCards = nullptr;
    QToolButton *btnRoomOwnerSetting = nullptr;
    QTextBrowser *HTMLRoomNote = nullptr;
    THtmlChatView *ChatHorn = nullptr;
    TframeChatView *frameChatView = nullptr;
    TUserListPanel *pnlUserList = nullptr;
    TframeAVShow *frameAV1 = nullptr;
    TframeAVShow *frameAV2 = nullptr;
    TframeAVShow *frameAV3 = nullptr;
    TRoomMicStrip *frameUserCtr = nullptr;
    TRoomGiftArea *pnlGift = nullptr;
    QWidget *pnlStatus = nullptr;
    QLabel *lbName = nullptr;
    QTimer *tmrReConnect = nullptr;
    // The user list's menu and its items (usermenu::TUserMenuItem order).
    QMenu *popUserList = nullptr;
    QAction *UserMenuAction(usermenu::TUserMenuItem item) const { return m_userMenuActions[item]; }
    // Created on first use, kept while the window lives.
    TfrmSeal *frmSeal = nullptr;
    TfrmClearSeal *frmClearSeal = nullptr;
    TfrmUserInfo *frmUserInfo = nullptr;

    // "我的私麦", created on first use of btnPersonMicmanager.
    TfrmPersonMic *frmPersonMic = nullptr;

    // ---- Microphones ----
    // The slot the signed-in user's own microphone is shown in (a fixed slot, or his floating private
    // microphone slot), or null.
    TframeAVShow *OwnVideoSlot() const;
    // The floating slots of private microphones, and the viewers of the own private microphone.
    const TPriMicMng &PriMicMng() const { return m_priMicMng; }
    const TPersonMicManage &PersonMicManage() const { return m_personMicManage; }
    // The floating slot showing a user's private microphone, or null.
    TframeAVShow *FloatingSlot(int account) const;
    // The local time a viewer's connection is stamped with; replaceable.
    std::function<QDateTime()> LocalTime;

    // ---- Handlers ----
    // Hint text, BeginConnect, AddServer for every server, EnterRoom.
    void Connect();
    void tmrReConnectTimer();
    // The send button and Enter in the input box: the send checks, then the chat frame sends.
    void btnSendMsgClick();
    // The chat frame's OnSendChat: the room's chat switches, then SendChat.
    void SendChatHandler(int AUserIDTo, const QString &ANickNameTo, bool AIsStealthily, bool AIsAutoReply,
                         const QString &AHtml);
    // The chat frame's OnChangeFont: stored in UserFonts and in the user's Config.dat.
    void ChatFontChange(const QString &fontText);
    // The chat-line routine: word filter, blocking switches, public or private view, taskbar alert.
    void ShowChatLine(const QString &html, bool isPublic, int kind);
    // A system line (FormatSystemLine of the HTML) through the chat-line routine, into the private view.
    void ShowSystemLine(const QString &html);
    // A link clicked in either chat view.
    void ChatViewSelect(const QString &address);
    void btnLookMeClick();
    // The user menu: prepares every item for the selected user when it opens, and carries out a chosen item.
    void popUserListPopup();
    void UserMenuClick(usermenu::TUserMenuItem item);
    // The microphone strip's request with a kind: above 0 takes that microphone, 0 or less leaves it.
    void MicRequest(int kind);
    void btnPersonMicmanagerClick();
    // "我的私麦"'s "断开" for one viewer.
    void PersonMicCutViewer(int account);
    // The video slots' events (fixed and floating slots alike).
    void VideoSelectUserToChat(int account, const QString &name);
    void VideoSelectUserToGift(int account, const QString &name);
    void VideoFindUserInUserList(int account, const QString &name);
    void VideoCancelMic(int account, const QString &name);
    void VideoCloseVideo(int account);
    // The fixed slot of a slot index (0 to 2), or null.
    TframeAVShow *FixedSlot(int index) const;

    // ---- IClientViewSink ----
    void OnChatLine(const char *html, uint8_t isPublic, int16_t kind) override;
    void OnRoomEntered(const char *roomName, int32_t ignored1, int32_t roomNumber, int32_t coins, int32_t points,
                       int16_t level, int32_t ignored2) override;
    void OnBalance(int32_t coins, int32_t points) override;
    void OnLoginFailed(const char *text) override;
    void OnRollingTip(const char *text, int32_t number) override;
    void OnRoomNote(const char *text) override;
    void OnHornLine(const char *html) override;
    void OnUserEnter(int32_t account, const char *name, int16_t face, int16_t level, int16_t rank, int16_t star,
                     int16_t micState, uint8_t camera, uint8_t invisible, uint8_t chatBanned,
                     int32_t sealNumber) override;
    void OnUserLeave(int32_t account) override;
    void OnUserMicState(int32_t account, int32_t ignored1, int32_t ignored2, int32_t ignored3,
                        int16_t state) override;
    void OnUserLevel(int32_t account, int16_t level) override;
    void OnUserRename(int32_t account, const char *name, int16_t face) override;
    void OnUserDetail(int32_t account, int32_t giftPoints, int32_t coins, uint32_t ipAddress) override;
    void OnRoomRename(int32_t roomNumber, const char *roomName) override;
    void OnMicTaken(uint8_t own, int32_t account, const char *name, int16_t level, int16_t rank, int16_t micKind,
                    uint16_t slotIndex, uint32_t serverAddress, uint32_t alternateAddress, uint16_t port) override;
    void OnMicLeft(int32_t account, uint16_t slotIndex) override;
    void OnPriMicCut(int32_t account, const char *name) override;
    void OnConnectionEnded(const char *text, int32_t kind) override;
    void OnReplyRequest(int32_t account, const char *name, int32_t ignored) override;
    void OnColorWord(const char *senderName, const char *receiverName, const char *chatText, int32_t senderAccount,
                     int32_t receiverAccount, int16_t senderLevel, int16_t senderRank, int16_t receiverLevel,
                     int16_t receiverRank, int32_t senderSeal, int32_t receiverSeal) override;
    void OnUserChatBan(int32_t account, int32_t ignored, uint8_t banned) override;
    void OnGiftRecord(int32_t senderAccount, int32_t receiverAccount, const char *senderName,
                      const char *receiverName, int32_t giftNumber, int32_t giftKind, int32_t count,
                      const char *giftName, int32_t amount1, int32_t amount2) override;
    void OnPriMicViewer(int32_t account, const char *name, int16_t rank, int16_t second, int16_t change) override;
    void OnUserSeal(int32_t account, int32_t sealNumber) override;
    void OnShake() override;
    bool QueryTopGift(int32_t giftNumber) override;
    const char *QueryGiftUnit(int32_t giftNumber) override;
    void OnCityTitleReset() override;
    bool QueryMaskSwitch(int32_t index) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TfrmRoom();
    void buildWindow();
    void buildUserMenu();
    bool FormCreate(QString *error, IClientEngine *givenEngine);
    void hintText(const QString &text);
    // Carries out the lifecycle's actions; `text` is the engine's text of the event.
    void apply(roomrules::TRoomActions actions, const QString &text);
    void recreateEngine();
    void clearLiveState();
    void stopVideo();
    void placeWindow();
    int ownLevel() const;
    // The menu's view of the selected user; false when no user is selected.
    bool userMenuInput(usermenu::TUserMenuInput &in, QString *name = nullptr) const;
    void wireVideoSlot(TframeAVShow *slot);
    // The signed-in user's media key of this connection, for the video slots' engines.
    QByteArray mediaKey() const;
    // Creates, places and starts the floating slot of a private microphone.
    void showPrivateMic(bool own, int account, const QString &name, int level, int rank, int micKind,
                        const QString &address, int port);
    // Removes the floating slot of a user (and forgets it as the own slot).
    void removeFloatingSlot(int account);
    void removeAllFloatingSlots();
    // Refills "我的私麦" when it exists.
    void refreshPersonMic();

    roomrules::TRoomLifecycle m_life;
    TRoomEntry m_entry;
    QPointer<QWidget> m_owner;
    TRoomCloseCallback m_closeCallback;
    std::unique_ptr<TClientEngineHelper> FClientEngineHelper;
    IClientEngine *FClientEngine = nullptr;
    std::unique_ptr<TGiftStatistic> m_giftStatistic;
    qint64 FEnterTick = 0;
    qint64 FLastSendTick = 0;
    bool m_firstShown = false;
    // Entered event values the entered steps use.
    QString m_enteredRoomName;
    int m_enteredRoomNumber = 0;
    int m_enteredCoins = 0;
    int m_enteredPoints = 0;
    int m_enteredLevel = 0;
    // Gift unit texts handed to the engine, kept while the window lives.
    QHash<int32_t, QByteArray> m_giftUnits;
    QAction *m_userMenuActions[usermenu::ItemCount] = {};
    QPointer<TframeAVShow> m_ownVideoSlot;
    // The answers to the slots' snapshot, gift and engine events.
    std::unique_ptr<TRoomMics> m_mics;
    TPersonMicManage m_personMicManage;
    // Last of the members: destroyed first, it removes the floating slots while the window is whole.
    TPriMicMng m_priMicMng;
};

// The hall's opening of a room (room number, the signed-in account, the invisible flag, the port, the
// password digest, the room password), with the room servers in the hall's order and the hall's close
// callback. `hall` is disabled while the room is being created and owns the boxes.
struct TRoomOpening
{
    int RoomNumber = 0;
    int Account = 0;
    bool Hidden = false;
    uint16_t Port = DefaultRoomPort;
    QString PasswordDigest;
    QString RoomPassword;
    QList<uint32_t> Servers;
    TRoomCloseCallback OnClose;
};

// Shows a message box with "确定" and returns at once: application-modal like exec(), but without an event
// loop of its own, so it may be opened from inside an engine callback. The box deletes itself when closed.
void ShowBoxWithoutLoop(QMessageBox::Icon icon, const QString &caption, const QString &text, QWidget *parent);

// Opens a room window: nothing when one for the room is open already (the hall brings that one to the
// front); otherwise disables the hall, shows the creation hint, creates the window (a failure is told in
// "重要组件丢失，创建房间失败，请重新安装软件！"), attaches it to the hint, sets it up with the servers and the
// reconnect interval of roomrules::ReconnectInterval and starts it. Returns the new window or null.
TfrmRoom *OpenRoom(QWidget *hall, const TRoomOpening &opening);
