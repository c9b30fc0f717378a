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
// The window shows itself once the room is entered; it frees itself when closed. It keeps the layout and the
// connection's life cycle; each feature (chat, users, microphones, gifts, notices, the top bar) is a class
// of its own beside it that owns its widgets, and the engine's callbacks are forwarded to them.
#include "BoxWithoutLoop.h"
#include "ClientEngineHelper.h"
#include "ClientViewSinkInf.h"
#include "RoomContext.h"
#include "RoomRules.h"

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QTimer;
class TGiftStatistic;
class TRoomChat;
class TRoomGifts;
class TRoomMics;
class TRoomNotices;
class TRoomSettingsPane;
class TRoomUsers;
class TRoomWindowActions;

// Called once when the room window closes, with the room's gift statistics (valid during the call only).
using TRoomCloseCallback = std::function<void(TGiftStatistic *statistics)>;

class TfrmRoom : public QWidget, public IClientViewSink
{
    Q_OBJECT
public:
    // Runs the creation steps (hint texts, seal table, panels, engine) with the session's context (the
    // window sets its engine and account). Null, with the reason in `error`, when the room engine cannot
    // be created.
    static TfrmRoom *Create(const TRoomContext &context, QString *error = nullptr);
    // The same around an engine that the caller owns and keeps alive longer than the window (tools and
    // tests that stand in for the room engine). A lost connection keeps this engine.
    static TfrmRoom *CreateWithEngine(IClientEngine *engine, const TRoomContext &context);
    ~TfrmRoom() override;

    // ---- Set-up by the hall ----
    // The window that owns the room's message boxes (the hall); may stay unset.
    void SetOwnerWindow(QWidget *owner) { m_context.Owner = owner; }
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
    // The account's password digest for later entries (after a confirmed password change).
    void SetPasswordDigest(const QString &digest) { m_entry.PasswordDigest = digest; }
    const roomrules::TRoomLifecycle &Lifecycle() const { return m_life; }
    IClientEngine *Engine() const { return m_context.Engine; }
    const TRoomContext &Context() const { return m_context; }
    TGiftStatistic *GiftStatistic() const;
    qint64 EnteredTick() const;

    // ---- The features ----
    TRoomChat &Chat() const { return *m_chat; }
    TRoomUsers &Users() const { return *m_users; }
    TRoomMics &Mics() const { return *m_mics; }
    TRoomGifts &Gifts() const { return *m_gifts; }
    TRoomNotices &Notices() const { return *m_notices; }
    TRoomSettingsPane &SettingsPane() const { return *m_settingsPane; }
    TRoomWindowActions &Actions() const { return *m_actions; }
    // The window's own controls: the status strip's name and the reconnect timer.
    QLabel *lbName() const { return m_statusName; }
    QTimer *tmrReConnect() const { return m_reconnectTimer; }

    // Hint text, BeginConnect, AddServer for every server, EnterRoom.
    void Connect();
    void tmrReConnectTimer();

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
    explicit TfrmRoom(const TRoomContext &context);
    void buildWindow();
    QWidget *buildStatusStrip();
    void linkFeatures();
    bool FormCreate(QString *error, IClientEngine *givenEngine);
    void setEngine(IClientEngine *engine);
    void hintText(const QString &text);
    // Carries out the lifecycle's actions; `text` is the engine's text of the event.
    void apply(roomrules::TRoomActions actions, const QString &text);
    void showEntered();
    void recreateEngine();
    void placeWindow();

    TRoomContext m_context;
    roomrules::TRoomLifecycle m_life;
    TRoomEntry m_entry;
    TRoomCloseCallback m_closeCallback;
    std::unique_ptr<TClientEngineHelper> FClientEngineHelper;
    bool m_firstShown = false;
    // Entered event values the entered steps use.
    QString m_enteredRoomName;
    int m_enteredRoomNumber = 0;
    int m_enteredCoins = 0;
    int m_enteredPoints = 0;
    int m_enteredLevel = 0;
    QLabel *m_statusName = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    std::unique_ptr<TRoomSettingsPane> m_settingsPane;
    std::unique_ptr<TRoomNotices> m_notices;
    std::unique_ptr<TRoomChat> m_chat;
    std::unique_ptr<TRoomUsers> m_users;
    std::unique_ptr<TRoomGifts> m_gifts;
    TRoomWindowActions *m_actions = nullptr; // a child of the window
    // Last of the members: destroyed first, it removes the floating slots while the window is whole.
    std::unique_ptr<TRoomMics> m_mics;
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
    // The session's context for the room (TRoomContext::FromProcess() in the program).
    TRoomContext Context = TRoomContext::FromProcess();
};

// Opens a room window: nothing when one for the room is open already (the hall brings that one to the
// front); otherwise disables the hall, shows the creation hint, creates the window (a failure is told in
// "重要组件丢失，创建房间失败，请重新安装软件！"), attaches it to the hint, sets it up with the servers and the
// reconnect interval of roomrules::ReconnectInterval and starts it. Returns the new window or null.
TfrmRoom *OpenRoom(QWidget *hall, const TRoomOpening &opening);
