/*
 * The room window. It lays out the top bar, three columns and the status strip, and owns the
 * room's features. It links them together and serves as the engine's view sink, handing each
 * callback to the feature that owns it. Lifecycle events go to m_life, which answers with action
 * flags that apply carries out in a fixed order. The engine is either the window's own, made by
 * FClientEngineHelper and recreated after a lost connection, or a given one that is kept and
 * unhooked when the window goes. OpenRooms finds the rooms among the top-level widgets.
 */
#include "RoomForm.h"
#include "UserData.h"

#include "ChatText.h"
#include "CommonServices.h"
#include "Gbk.h"
#include "LoginHintForm.h"
#include "ResModule.h"
#include "RoomActions.h"
#include "RoomChat.h"
#include "RoomGifts.h"
#include "RoomMics.h"
#include "RoomNotices.h"
#include "RoomPanels.h"
#include "RoomSettingsPane.h"
#include "RoomUsers.h"
#include "SealTable.h"
#include "UserListPanel.h"
#include "ChatViewFrame.h"
#include "AVShowFrame.h"
#include "HtmlChatView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

using namespace roomrules;

namespace {

QString fromEngine(const char *text)
{
    // A null text from the engine gives an empty string; other text is decoded from GBK.
    return text ? gbk::decode(QByteArray(text)) : QString();
}

QVBoxLayout *column(QWidget *w, int spacing)
{
    // Zero margins let each column's panels reach its edges; spacing is the only gap.
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}

} // namespace

// ---- Creation ---------------------------------------------------------------------------------------------------

TfrmRoom::TfrmRoom(const TRoomContext &context)
    : QWidget(nullptr, Qt::Window)
    , m_context(context)
{
    setObjectName(QStringLiteral("frmRoom"));
    setProperty("skin", QStringLiteral("room"));
    // Closing deletes the window, which runs the destructor's teardown.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("房间"));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    buildWindow();
    // Every feature exists once buildWindow returns, so each Link call receives live objects.
    linkFeatures();
    resize(1008, 720);
    setMinimumSize(800, 480);
    // The skin comes last so that it reaches every widget already built.
    if (m_context.Res)
        m_context.Res->applySkin2(*this);
}

void TfrmRoom::buildWindow()
{
    // Top bar: the user's head picture, name and number, the room's name and the room buttons.
    m_settingsPane = std::make_unique<TRoomSettingsPane>(m_context, this);

    // Left column: the three public-microphone slots and the microphone strip.
    auto *left = new QWidget(this);
    left->setObjectName(QStringLiteral("pnlLeft"));
    // 248 pixels hold a slot's 242 x 206 video; a narrow window takes some of it back.
    left->setMinimumWidth(214);
    left->setMaximumWidth(248);
    m_mics = std::make_unique<TRoomMics>(m_context, this, left);
    QVBoxLayout *leftColumn = column(left, 4);
    for (int i = 0; i < 3; ++i)
        leftColumn->addWidget(m_mics->FixedSlot(i), 1);
    leftColumn->addWidget(m_mics->frameUserCtr());

    // Middle column: the room note, the horn view and the chat frame.
    auto *middle = new QWidget(this);
    middle->setObjectName(QStringLiteral("pnlMiddle"));
    // The chat is made before the notices, which are handed its pointer.
    m_chat = std::make_unique<TRoomChat>(m_context, this, middle);
    m_notices = std::make_unique<TRoomNotices>(m_context, this, m_chat.get(), middle);
    QVBoxLayout *middleColumn = column(middle, 3);
    middleColumn->addWidget(m_notices->HTMLRoomNote());
    middleColumn->addWidget(m_notices->ChatHorn());
    middleColumn->addWidget(m_chat->frameChatView(), 1);

    // Right column: the users present and the gift area.
    auto *right = new QWidget(this);
    right->setObjectName(QStringLiteral("pnlRight"));
    right->setMinimumWidth(236);
    right->setMaximumWidth(292);
    m_users = std::make_unique<TRoomUsers>(m_context, this, right);
    m_gifts = std::make_unique<TRoomGifts>(m_context, right);
    QVBoxLayout *rightColumn = column(right, 4);
    rightColumn->addWidget(m_users->pnlUserList(), 1);
    rightColumn->addWidget(m_gifts->pnlGift());

    auto *body = new QHBoxLayout;
    body->setContentsMargins(4, 4, 4, 4);
    body->setSpacing(4);
    body->addWidget(left);
    // Only the middle column takes extra width; the side columns stay within their minimum and
    // maximum.
    body->addWidget(middle, 1);
    body->addWidget(right);

    QVBoxLayout *root = column(this, 0);
    root->addWidget(m_settingsPane->pnlTop());
    root->addLayout(body, 1);
    root->addWidget(buildStatusStrip());

    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setObjectName(QStringLiteral("tmrReConnect"));
    // This is the starting interval; SetReconnectInterval can change it later.
    m_reconnectTimer->setInterval(DesignedReconnectMs);
    connect(m_reconnectTimer, &QTimer::timeout, this, &TfrmRoom::tmrReConnectTimer);
}

QWidget *TfrmRoom::buildStatusStrip()
{
    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("pnlStatus"));
    strip->setProperty("skin", QStringLiteral("panel_status"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setFixedHeight(22);
    m_statusName = new QLabel(strip);
    m_statusName->setObjectName(QStringLiteral("lbName"));
    // Plain text, so a nickname containing markup shows as typed.
    m_statusName->setTextFormat(Qt::PlainText);
    m_statusName->setStyleSheet(QStringLiteral("color: #1A5CB4; font-weight: bold;"));
    auto *status = new QHBoxLayout(strip);
    status->setContentsMargins(8, 0, 8, 0);
    status->setSpacing(0);
    status->addWidget(new QLabel(QStringLiteral("欢迎您，"), strip));
    status->addWidget(m_statusName);
    status->addWidget(new QLabel(QStringLiteral("！祝您聊天愉快。"), strip));
    status->addStretch(1);
    status->addWidget(new QLabel(QStringLiteral("Quilvane 视频聊天室"), strip));
    return strip;
}

void TfrmRoom::linkFeatures()
{
    m_chat->Link(m_users.get(), m_gifts.get());
    m_users->Link(m_chat.get(), m_gifts.get());
    m_mics->Link(m_chat.get(), m_users.get(), m_gifts.get());
    m_settingsPane->Link(m_users.get());
    // The digest is read when the pane asks for it, so a later SetPasswordDigest is seen.
    m_settingsPane->StoredDigest = [this] { return m_entry.PasswordDigest; };
    // A confirmed password change: this room and the user's other rooms reconnect with the new digest.
    m_settingsPane->KeepDigest = [this](const QString &digest) {
        SetPasswordDigest(digest);
        // OpenRooms leaves out closing rooms, so only live rooms of the same account take the new
        // digest.
        for (TfrmRoom *room : OpenRooms())
            if (room != this && room->Entry().Account == m_context.Account)
                room->SetPasswordDigest(digest);
    };
    m_actions = new TRoomWindowActions(m_context, this, m_chat.get(), m_settingsPane.get());
    m_gifts->Link(m_chat.get(), m_users.get());
}

TfrmRoom *TfrmRoom::Create(const TRoomContext &context, QString *error)
{
    auto *room = new TfrmRoom(context);
    QString why;
    // On failure the window is deleted, the reason is copied only when a place for it was given,
    // and null is returned.
    if (!room->FormCreate(&why, nullptr)) {
        delete room;
        if (error)
            *error = why;
        return nullptr;
    }
    return room;
}

TfrmRoom *TfrmRoom::CreateWithEngine(IClientEngine *engine, const TRoomContext &context)
{
    // Without an engine no window is made.
    if (!engine)
        return nullptr;
    auto *room = new TfrmRoom(context);
    QString why;
    room->FormCreate(&why, engine);
    return room;
}

bool TfrmRoom::FormCreate(QString *error, IClientEngine *givenEngine)
{
    hintText(QStringLiteral("正在创建房间..."));
    hintText(QStringLiteral("正在读取房间资源..."));
    // The seal table is read once per process; later rooms skip the read.
    LoadSealTableOnce(m_context.Res);
    hintText(QStringLiteral("正在初始化房间数据..."));
    m_entry.Servers.clear();

    // The room engine, with the window as its callback interface.
    if (givenEngine) {
        setEngine(givenEngine);
    } else {
        FClientEngineHelper = std::make_unique<TClientEngineHelper>();
        if (!FClientEngineHelper->CreateInstance()) {
            *error = FClientEngineHelper->ErrorString();
            return false;
        }
        setEngine(FClientEngineHelper->Engine());
    }
    // The notices are initialised only after the engine is set.
    m_notices->Init();
    return true;
}

void TfrmRoom::setEngine(IClientEngine *engine)
{
    m_context.Engine = engine;
    // From here on the engine calls this window's On... methods.
    if (engine)
        engine->SetViewSink(this);
}

TfrmRoom::~TfrmRoom()
{
    // The order matters: the hint lets go of this room, the mic slots go while the window is still
    // whole, and a given engine is unhooked instead of closed. Only the window's own engine
    // instance is closed.
    if (TfrmLoginHint *hint = m_context.Hint())
        hint->HideFor(this);
    m_gifts->DropStatistic();
    m_mics.reset(); // the floating slots go while the window is whole
    if (!FClientEngineHelper && m_context.Engine)
        m_context.Engine->SetViewSink(nullptr); // an engine the window was given outlives it
    m_context.Engine = nullptr;
    if (FClientEngineHelper)
        FClientEngineHelper->CloseInstance();
    FClientEngineHelper.reset();
}

TGiftStatistic *TfrmRoom::GiftStatistic() const
{
    return m_gifts->Statistic();
}

qint64 TfrmRoom::EnteredTick() const
{
    return m_chat->EnteredTick();
}

// ---- Opening and connecting ---------------------------------------------------------------------------------------

void TfrmRoom::SetReconnectInterval(int ms)
{
    // A zero or negative value falls back to ReconnectInterval(0).
    m_reconnectTimer->setInterval(ms > 0 ? ms : ReconnectInterval(0));
}

void TfrmRoom::Start(int roomNumber, int account, bool hidden, uint16_t port, const QString &passwordDigest,
                     const QString &roomPassword)
{
    m_entry.RoomNumber = roomNumber;
    m_entry.Account = account;
    m_entry.Hidden = hidden;
    m_entry.Port = port;
    m_entry.PasswordDigest = passwordDigest;
    m_entry.RoomPassword = roomPassword;
    m_context.Account = account;
    // Settings the hall supplied are kept; otherwise they are built from the user data folder and
    // the account number, for example 12345 gives the folder "12345".
    if (!m_context.Settings.IsSet())
        m_context.Settings = TUserSettings(UserDataDir(), QString::number(account));
    // Whatever m_life answers to the start is carried out, with no text.
    apply(m_life.Start(), QString());
}

void TfrmRoom::Connect()
{
    hintText(QStringLiteral("正在连接房间服务器..."));
    // The engine is null after a failed recreation; recreateEngine tries again, but only for the
    // window's own helper.
    if (!m_context.Engine)
        recreateEngine();
    // Without a counter, 0 earlier entries are reported.
    ConnectRoomEngine(m_context.Engine, m_entry, m_context.RoomsEntered ? *m_context.RoomsEntered : 0);
}

void TfrmRoom::tmrReConnectTimer()
{
    apply(m_life.ReconnectTick(), QString());
}

TfrmRoom *TfrmRoom::FindRoom(int roomNumber)
{
    for (TfrmRoom *room : OpenRooms())
        if (room->RoomNumber() == roomNumber)
            return room;
    return nullptr;
}

QList<TfrmRoom *> TfrmRoom::OpenRooms()
{
    QList<TfrmRoom *> rooms;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *room = qobject_cast<TfrmRoom *>(w); room && !room->m_life.Closing())
            rooms.append(room);
    return rooms;
}

void TfrmRoom::hintText(const QString &text)
{
    // The hint may be showing another room's progress; only this room's (or an idle hint) is written.
    TfrmLoginHint *hint = m_context.Hint();
    if (hint && (!hint->AttachedRoom() || hint->AttachedRoom() == this))
        hint->SetText(text);
}

void TfrmRoom::apply(TRoomActions actions, const QString &text)
{
    // Steps run in this order: live state is cleared before leaving, boxes come before chat lines,
    // the engine is recreated before Connect so the connection uses the new one, and the close
    // callback runs before close.
    if (actions & ClearLiveState) {
        m_mics->ClearLiveState();
        m_users->Clear();
    }
    if ((actions & LeaveRoom) && m_context.Engine)
        m_context.Engine->LeaveRoom();
    if (actions & StopReconnect)
        m_reconnectTimer->stop();
    if (TfrmLoginHint *hint = m_context.Hint(); hint && (actions & HideHint))
        hint->HideFor(this);
    // The boxes come from the engine's callbacks: shown without an event loop of their own, so the engine's
    // call returns at once and the window may close (and release the engine) while the box is up.
    if (actions & FailureBox)
        ShowBoxWithoutLoop(QMessageBox::Critical, QStringLiteral("登录失败"), text, m_context.Owner);
    if (actions & EndedBox)
        ShowBoxWithoutLoop(QMessageBox::Information, QStringLiteral("提示"), text, m_context.Owner);
    if (actions & LostLine)
        m_chat->ShowSystemLine(EscapeHtml(text));
    if (actions & RecreateEngine)
        recreateEngine();
    if (actions & StartReconnect) {
        // Marking the chat as lost stops sends and echoes until SetEnteredNow.
        m_chat->SetConnectionLost();
        m_reconnectTimer->start();
    }
    if (actions & ReconnectLine)
        m_chat->ShowSystemLine(QStringLiteral("正在重连服务器...."));
    if (actions & roomrules::Connect)
        Connect();
    if (actions & ShowEntered)
        showEntered();
    if (actions & ReenteredLine)
        m_chat->ShowSystemLine(QStringLiteral("已重新连接服务器，重新进入房间。"));
    if (actions & StopVideo)
        m_mics->StopVideo();
    if ((actions & CloseCallback) && m_closeCallback) {
        // The callback is copied first, so the call still works if the callback replaces or clears
        // m_closeCallback.
        const TRoomCloseCallback callback = m_closeCallback;
        callback(m_gifts->Statistic());
    }
    if (actions & CloseWindow)
        close();
}

void TfrmRoom::showEntered()
{
    // Uses the values OnRoomEntered stored just before m_life answered.
    hintText(QStringLiteral("连接成功,正在加载数据..."));
    IClientEngine *engine = m_context.Engine;
    const TMyUserData *me = engine ? engine->GetMyUser() : nullptr;
    const QString nick = me ? me->UserNameText() : QString();
    // Room 8001 with the nickname "abc" gives the title "8001房间(abc)".
    setWindowTitle(QStringLiteral("%1房间(%2)").arg(QString::number(m_enteredRoomNumber), nick));
    m_settingsPane->Entered(m_enteredRoomNumber, m_enteredRoomName, m_enteredLevel);
    m_gifts->SetBalance(m_enteredCoins, m_enteredPoints);
    if (me && engine)
        m_users->Entered(int(me->UserID), int(engine->GetRoomData()->MasterID));
    m_statusName->setText(nick);
    m_mics->Entered();
    show();
    ReturnFreedMemorySoon(); // the font files' pages read for the window's first drawing
    // The send limits count from this moment, after the window is shown, and the lost-connection
    // flag is cleared.
    m_chat->SetEnteredNow();
    // The counter goes up after entry, so Connect hands the engine the number of earlier entries.
    if (m_context.RoomsEntered)
        ++*m_context.RoomsEntered;
}

void TfrmRoom::recreateEngine()
{
    if (!FClientEngineHelper)
        return; // a given engine is kept
    // The engine pointer is cleared before the instance closes, so nothing reaches the closed
    // engine. If creation fails it stays null and the failure is logged.
    m_context.Engine = nullptr;
    FClientEngineHelper->CloseInstance();
    if (FClientEngineHelper->CreateInstance()) {
        setEngine(FClientEngineHelper->Engine());
    } else {
        WriteLog(QStringLiteral("room %1: the room engine cannot be created again: %2")
                     .arg(QString::number(m_entry.RoomNumber), FClientEngineHelper->ErrorString()));
    }
}

// ---- Window events ------------------------------------------------------------------------------------------------

void TfrmRoom::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Everything below runs on the first show only.
    if (m_firstShown)
        return;
    m_firstShown = true;
    m_settingsPane->ShowOwnUser();
    m_chat->InitOnFirstShow();
    if (TfrmLoginHint *hint = m_context.Hint())
        hint->HideFor(this);
    // Placing the window after it is shown means the frame margins are known.
    placeWindow();
}

void TfrmRoom::placeWindow()
{
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect work = s->availableGeometry();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // Placement works with the outer size, frame included.
    const QSize outer = size().grownBy(frame);
    const QRect r = RoomPlacement(work, s->geometry().width(), outer);
    // When the placement fills the work area, the client area is set to the work area minus the
    // frame, so the frame fits inside.
    if (r == work)
        setGeometry(work.marginsRemoved(frame));
    else
        move(r.topLeft()); // move() places the frame
}

void TfrmRoom::closeEvent(QCloseEvent *event)
{
    const TRoomActions actions = m_life.CloseRequest();
    // A refused close keeps the window open, and no action runs.
    if (actions & RefuseClose) {
        event->ignore();
        return;
    }
    apply(actions, QString());
    event->accept();
}

// ---- Engine callbacks: each goes to the feature that owns it ---------------------------------------------------

void TfrmRoom::OnChatLine(const char *html, uint8_t isPublic, int16_t kind)
{
    m_chat->OnChatLine(html, isPublic, kind);
}

void TfrmRoom::OnRoomEntered(const char *roomName, int32_t, int32_t roomNumber, int32_t coins, int32_t points,
                             int16_t level, int32_t)
{
    m_enteredRoomName = fromEngine(roomName);
    m_enteredRoomNumber = roomNumber;
    m_enteredCoins = coins;
    m_enteredPoints = points;
    m_enteredLevel = level;
    apply(m_life.Entered(), QString());
}

void TfrmRoom::OnBalance(int32_t coins, int32_t points)
{
    m_gifts->OnBalance(coins, points);
    // BalanceChanged may be empty; the room's own gift area is updated either way.
    if (m_context.BalanceChanged)
        m_context.BalanceChanged(coins, points);
}
void TfrmRoom::OnLoginFailed(const char *text) { apply(m_life.LoginFailed(), fromEngine(text)); }
void TfrmRoom::OnRollingTip(const char *text, int32_t number) { m_notices->OnRollingTip(text, number); }
void TfrmRoom::OnRoomNote(const char *text) { m_notices->OnRoomNote(text); }
void TfrmRoom::OnHornLine(const char *html) { m_notices->OnHornLine(html); }

void TfrmRoom::OnUserEnter(int32_t account, const char *name, int16_t face, int16_t level, int16_t rank,
                           int16_t star, int16_t micState, uint8_t camera, uint8_t invisible, uint8_t chatBanned,
                           int32_t sealNumber)
{
    m_users->OnUserEnter(account, name, face, level, rank, star, micState, camera, invisible, chatBanned, sealNumber);
}

void TfrmRoom::OnUserLeave(int32_t account)
{
    // A departure reaches the user list, the chat target, the gift recipients and the mic slots.
    m_users->OnUserLeave(account);
    m_chat->UserLeft(account);
    m_gifts->RemoveRecipient(account);
    m_mics->UserLeft(account);
}

void TfrmRoom::OnUserMicState(int32_t account, int32_t, int32_t, int32_t, int16_t state)
{
    m_users->OnUserMicState(account, state);
    m_mics->OnUserMicState(account, state);
}

void TfrmRoom::OnUserLevel(int32_t account, int16_t level) { m_users->OnUserLevel(account, level); }

void TfrmRoom::OnUserRename(int32_t account, const char *name, int16_t face)
{
    const QString newName = fromEngine(name);
    m_users->OnUserRename(account, newName, face);
    m_settingsPane->UserRenamed(account, newName, face);
    // Only the signed-in user's own rename changes the status name and the owner's profile; the
    // title is changed only after an entry has set a room number.
    if (account == m_context.Account) {
        m_statusName->setText(newName);
        if (m_enteredRoomNumber)
            setWindowTitle(QStringLiteral("%1房间(%2)").arg(QString::number(m_enteredRoomNumber), newName));
        // The hall and the user's other windows show the new name and face too.
        if (m_context.OwnProfileChanged)
            m_context.OwnProfileChanged(newName, face);
    }
    m_gifts->RenameRecipient(account, newName);
    m_chat->UserRenamed(account, newName);
    m_mics->UserRenamed(account, newName);
}

void TfrmRoom::OnUserDetail(int32_t account, int32_t giftPoints, int32_t coins, uint32_t address)
{
    m_users->OnUserDetail(account, giftPoints, coins, address);
}

void TfrmRoom::OnRoomRename(int32_t roomNumber, const char *roomName)
{
    m_settingsPane->OnRoomRename(roomNumber, roomName);
}

void TfrmRoom::OnMicTaken(uint8_t own, int32_t account, const char *name, int16_t level, int16_t rank,
                          int16_t micKind, uint16_t slotIndex, uint32_t serverAddress, uint32_t alternateAddress,
                          uint16_t port)
{
    m_mics->OnMicTaken(own, account, name, level, rank, micKind, slotIndex, serverAddress, alternateAddress, port);
}

void TfrmRoom::OnMicLeft(int32_t account, uint16_t slotIndex) { m_mics->OnMicLeft(account, slotIndex); }
void TfrmRoom::OnPriMicCut(int32_t account, const char *name) { m_mics->OnPriMicCut(account, name); }

void TfrmRoom::OnConnectionEnded(const char *text, int32_t kind)
{
    apply(m_life.ConnectionEnded(kind), fromEngine(text));
}

void TfrmRoom::OnReplyRequest(int32_t a, const char *n, int32_t) { m_chat->OnReplyRequest(a, gbk::decode(n)); }

void TfrmRoom::OnColorWord(const char *a, const char *b, const char *c, int32_t d, int32_t e, int16_t f, int16_t g,
                           int16_t h, int16_t i, int32_t j, int32_t k)
{
    m_chat->OnColorWord(a, b, c, d, e, f, g, h, i, j, k);
}

void TfrmRoom::OnUserChatBan(int32_t account, int32_t, uint8_t banned) { m_users->OnUserChatBan(account, banned); }

void TfrmRoom::OnGiftRecord(int32_t s, int32_t r, const char *sn, const char *rn, int32_t g, int32_t k, int32_t n,
                            const char *gn, int32_t a1, int32_t a2) { m_gifts->OnGiftRecord(s, r, sn, rn, g, k, n, gn, a1, a2); }

void TfrmRoom::OnPriMicViewer(int32_t account, const char *name, int16_t rank, int16_t second, int16_t change)
{
    m_mics->OnPriMicViewer(account, name, rank, second, change);
}

void TfrmRoom::OnUserSeal(int32_t account, int32_t sealNumber) { m_users->OnUserSeal(account, sealNumber); }
void TfrmRoom::OnShake() { m_actions->OnShake(); }
bool TfrmRoom::QueryTopGift(int32_t giftNumber) { return m_gifts->QueryTopGift(giftNumber); }
const char *TfrmRoom::QueryGiftUnit(int32_t giftNumber) { return m_gifts->QueryGiftUnit(giftNumber); }
void TfrmRoom::OnCityTitleReset() { m_users->OnCityTitleReset(); }
// Without a mask object every kind answers as not blocked.
bool TfrmRoom::QueryMaskSwitch(int32_t index) { return m_context.Masked(index); }
