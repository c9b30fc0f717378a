#include "RoomForm.h"

#include "AVShowFrame.h"
#include "ChatText.h"
#include "ChatViewFrame.h"
#include "ClearSealFrom.h"
#include "CommonServices.h"
#include "Gbk.h"
#include "GiftStatistic.h"
#include "HtmlChatEdit.h"
#include "HtmlChatView.h"
#include "IniFile.h"
#include "LoginHintForm.h"
#include "MaskOffSet.h"
#include "PersonMicForm.h"
#include "ResModule.h"
#include "RoomMics.h"
#include "RoomPanels.h"
#include "SealForm.h"
#include "UserInfoForm.h"
#include "SealTable.h"
#include "Session.h"
#include "UserListPanel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

using namespace roomrules;

namespace {

QString fromEngine(const char *text)
{
    return text ? gbk::decode(QByteArray(text)) : QString();
}

QToolButton *topButton(QWidget *parent, const char *name, const QString &text, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

void ShowBoxWithoutLoop(QMessageBox::Icon icon, const QString &caption, const QString &text, QWidget *parent)
{
    auto *box = new QMessageBox(icon, caption, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal); // as modal as exec() made it, without its loop
    box->show();
}

// ---- Creation ---------------------------------------------------------------------------------------------------

TfrmRoom::TfrmRoom()
    : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("frmRoom"));
    setProperty("skin", QStringLiteral("room"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("房间"));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    Now = [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
    Alert = [](QWidget *window) { QApplication::alert(window); };
    LocalTime = [] { return QDateTime::currentDateTime(); };
    m_mics = std::make_unique<TRoomMics>([this](const QString &html) { ShowSystemLine(html); });
    buildWindow();
    resize(1008, 720);
    setMinimumSize(800, 480);
    if (gResModule)
        gResModule->applySkin2(*this);
}

void TfrmRoom::buildWindow()
{
    // Top bar: the user's head picture, name and number, the room's name and the room buttons.
    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setProperty("skin", QStringLiteral("room_top"));
    pnlTop->setAttribute(Qt::WA_StyledBackground);
    pnlTop->setFixedHeight(54);
    imgHead = new QLabel(pnlTop);
    imgHead->setObjectName(QStringLiteral("imgHead"));
    imgHead->setFixedSize(44, 44);
    imgHead->setAlignment(Qt::AlignCenter);
    imgHead->setStyleSheet(QStringLiteral("background: #FFFFE1; border: 2px solid rgba(255, 255, 255, 180); border-radius: 3px;"));
    lblName = new QLabel(pnlTop);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setTextFormat(Qt::PlainText); // a nickname is text, whatever it holds
    lblName->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13px;"));
    lbID = new QLabel(pnlTop);
    lbID->setObjectName(QStringLiteral("lbID"));
    lbID->setTextFormat(Qt::PlainText);
    auto *idCaption = new QLabel(QStringLiteral("号码："), pnlTop);
    auto *idRow = new QHBoxLayout;
    idRow->setSpacing(0);
    idRow->addWidget(idCaption);
    idRow->addWidget(lbID);
    idRow->addStretch(1);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    who->addStretch(1);
    who->addWidget(lblName);
    who->addLayout(idRow);
    who->addStretch(1);
    auto *divider = new QFrame(pnlTop);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(30);
    divider->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 110);"));
    lblRoomName = new QLabel(pnlTop);
    lblRoomName->setObjectName(QStringLiteral("lblRoomName"));
    lblRoomName->setTextFormat(Qt::PlainText);
    btnLookMe = topButton(pnlTop, "btnLookMe", QStringLiteral("我在哪儿"), QStringLiteral("我在哪儿"));
    btnModifyInfo = topButton(pnlTop, "btnModifyInfo", QStringLiteral("个人设置"), QStringLiteral("修改个人资料"));
    btnAddCards = topButton(pnlTop, "btnAddCards", QStringLiteral("充值"), QStringLiteral("金币充值"));
    btnRoomOwnerSetting = topButton(pnlTop, "btnRoomOwnerSetting", QStringLiteral("室主"), QStringLiteral("房间设置"));
    btnRoomOwnerSetting->hide();
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(8, 4, 10, 4);
    top->setSpacing(8);
    top->addWidget(imgHead);
    top->addLayout(who);
    top->addWidget(divider);
    top->addWidget(lblRoomName, 1);
    for (QToolButton *b : {btnLookMe, btnModifyInfo, btnAddCards, btnRoomOwnerSetting})
        top->addWidget(b);

    // Left column: the three public-microphone slots and the microphone strip.
    auto *left = new QWidget(this);
    left->setObjectName(QStringLiteral("pnlLeft"));
    // 248 pixels hold a slot's 242 x 206 video; a narrow window takes some of it back.
    left->setMinimumWidth(214);
    left->setMaximumWidth(248);
    frameAV1 = new TframeAVShow(1, left);
    frameAV2 = new TframeAVShow(2, left);
    frameAV3 = new TframeAVShow(3, left);
    frameUserCtr = new TRoomMicStrip(left);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(4);
    leftColumn->addWidget(frameAV1, 1);
    leftColumn->addWidget(frameAV2, 1);
    leftColumn->addWidget(frameAV3, 1);
    leftColumn->addWidget(frameUserCtr);

    // Middle column: the room note, the horn view and the chat frame.
    auto *middle = new QWidget(this);
    middle->setObjectName(QStringLiteral("pnlMiddle"));
    HTMLRoomNote = new QTextBrowser(middle);
    HTMLRoomNote->setObjectName(QStringLiteral("HTMLRoomNote"));
    HTMLRoomNote->setOpenLinks(false);
    HTMLRoomNote->setOpenExternalLinks(false);
    HTMLRoomNote->setContextMenuPolicy(Qt::NoContextMenu);
    HTMLRoomNote->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HTMLRoomNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HTMLRoomNote->setFixedHeight(28);
    HTMLRoomNote->document()->setDocumentMargin(3);
    ChatHorn = new THtmlChatView(middle);
    ChatHorn->setObjectName(QStringLiteral("ChatHorn"));
    ChatHorn->setFixedHeight(58);
    frameChatView = new TframeChatView(middle);
    auto *middleColumn = new QVBoxLayout(middle);
    middleColumn->setContentsMargins(0, 0, 0, 0);
    middleColumn->setSpacing(3);
    middleColumn->addWidget(HTMLRoomNote);
    middleColumn->addWidget(ChatHorn);
    middleColumn->addWidget(frameChatView, 1);

    // Right column: the users present and the gift area.
    auto *right = new QWidget(this);
    right->setObjectName(QStringLiteral("pnlRight"));
    right->setMinimumWidth(236);
    right->setMaximumWidth(292);
    pnlUserList = new TUserListPanel(right);
    pnlUserList->setObjectName(QStringLiteral("pnlUserList"));
    pnlGift = new TRoomGiftArea(right);
    pnlGift->setFixedHeight(236);
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(4);
    rightColumn->addWidget(pnlUserList, 1);
    rightColumn->addWidget(pnlGift);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(4, 4, 4, 4);
    body->setSpacing(4);
    body->addWidget(left);
    body->addWidget(middle, 1);
    body->addWidget(right);

    // Status strip.
    pnlStatus = new QWidget(this);
    pnlStatus->setObjectName(QStringLiteral("pnlStatus"));
    pnlStatus->setProperty("skin", QStringLiteral("panel_status"));
    pnlStatus->setAttribute(Qt::WA_StyledBackground);
    pnlStatus->setFixedHeight(22);
    lbName = new QLabel(pnlStatus);
    lbName->setObjectName(QStringLiteral("lbName"));
    lbName->setTextFormat(Qt::PlainText);
    lbName->setStyleSheet(QStringLiteral("color: #1A5CB4; font-weight: bold;"));
    auto *status = new QHBoxLayout(pnlStatus);
    status->setContentsMargins(8, 0, 8, 0);
    status->setSpacing(0);
    status->addWidget(new QLabel(QStringLiteral("欢迎您，"), pnlStatus));
    status->addWidget(lbName);
    status->addWidget(new QLabel(QStringLiteral("！祝您聊天愉快。"), pnlStatus));
    status->addStretch(1);
    status->addWidget(new QLabel(QStringLiteral("Quilvane 视频聊天室"), pnlStatus));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(pnlTop);
    root->addLayout(body, 1);
    root->addWidget(pnlStatus);

    tmrReConnect = new QTimer(this);
    tmrReConnect->setObjectName(QStringLiteral("tmrReConnect"));
    tmrReConnect->setInterval(DesignedReconnectMs);
    connect(tmrReConnect, &QTimer::timeout, this, &TfrmRoom::tmrReConnectTimer);

    buildUserMenu();
}

void TfrmRoom::buildUserMenu()
{
    using namespace usermenu;
    popUserList = new QMenu(this);
    popUserList->setObjectName(QStringLiteral("popUserList"));
    for (int i = 0; i < ItemCount; ++i) {
        const auto item = TUserMenuItem(i);
        if (SeparatorBefore(item))
            popUserList->addSeparator();
        QAction *a = popUserList->addAction(DesignedCaption(item));
        a->setObjectName(ItemName(item));
        connect(a, &QAction::triggered, this, [this, item] { UserMenuClick(item); });
        m_userMenuActions[i] = a;
    }
    // Nothing shows it: the world prop dialog is not offered from the room.
    m_userMenuActions[miGiveWorldGiftProp]->setVisible(false);
    connect(popUserList, &QMenu::aboutToShow, this, &TfrmRoom::popUserListPopup);
    pnlUserList->SetPopupMenu(popUserList);
}

TfrmRoom *TfrmRoom::Create(QString *error)
{
    auto *room = new TfrmRoom;
    QString why;
    if (!room->FormCreate(&why, nullptr)) {
        delete room;
        if (error)
            *error = why;
        return nullptr;
    }
    return room;
}

TfrmRoom *TfrmRoom::CreateWithEngine(IClientEngine *engine)
{
    if (!engine)
        return nullptr;
    auto *room = new TfrmRoom;
    QString why;
    room->FormCreate(&why, engine);
    return room;
}

bool TfrmRoom::FormCreate(QString *error, IClientEngine *givenEngine)
{
    hintText(QStringLiteral("正在创建房间..."));
    FEnterTick = 0;
    FLastSendTick = 0;

    hintText(QStringLiteral("正在读取房间资源..."));
    LoadSealTableOnce();

    hintText(QStringLiteral("正在初始化房间数据..."));
    m_giftStatistic = std::make_unique<TGiftStatistic>();
    m_entry.Servers.clear();

    // The room engine, with the window as its callback interface.
    if (givenEngine) {
        FClientEngine = givenEngine;
    } else {
        FClientEngineHelper = std::make_unique<TClientEngineHelper>();
        if (!FClientEngineHelper->CreateInstance()) {
            *error = FClientEngineHelper->ErrorString();
            return false;
        }
        FClientEngine = FClientEngineHelper->Engine();
    }
    FClientEngine->SetViewSink(this);

    // The user list: its pictures, and a chosen user becomes the chat target.
    if (gResModule)
        pnlUserList->SetImages(&gResModule->imgLstUserOrder, &gResModule->PngSeal, &gResModule->pngUserList);
    pnlUserList->OnSelectUser = [this](const QModelIndex &, int account, const QString &name) {
        frameChatView->SetChatTarget(account, name);
    };
    pnlUserList->OnSelectUserToGift = [this](const QModelIndex &, int account, const QString &name) {
        if (account != m_entry.Account)
            pnlGift->AddRecipient(account, name);
    };

    // The microphone strip.
    frameUserCtr->OnMicRequest = [this](int kind) { MicRequest(kind); };
    connect(frameUserCtr->btnPersonMicmanager, &QPushButton::clicked, this, &TfrmRoom::btnPersonMicmanagerClick);
    for (TframeAVShow *slot : {frameAV1, frameAV2, frameAV3})
        wireVideoSlot(slot);

    // The chat frame: the room applies its rules before the frame sends.
    frameChatView->OnSendChat = [this](int to, const QString &name, bool isPrivate, bool autoReply,
                                       const QString &html) { SendChatHandler(to, name, isPrivate, autoReply, html); };
    frameChatView->OnChangeFont = [this](const QString &text) { ChatFontChange(text); };
    QObject::disconnect(frameChatView->btnSendMsg, nullptr, frameChatView, nullptr);
    connect(frameChatView->btnSendMsg, &QPushButton::clicked, this, &TfrmRoom::btnSendMsgClick);
    connect(frameChatView->btnSendMsg, &QPushButton::customContextMenuRequested, this, [this](const QPoint &pos) {
        frameChatView->popShortCutReply->popup(frameChatView->btnSendMsg->mapToGlobal(pos));
    });
    frameChatView->hceChat->OnEnterChat = [this](THtmlChatEdit *) { btnSendMsgClick(); };
    for (THtmlChatView *view : {frameChatView->hcvPublic, frameChatView->hcvPrivate}) {
        view->OnSelect = [this](const QString &address) { ChatViewSelect(address); };
        view->OnSelectToChat = [this](int account, const QString &name) {
            if (account != m_entry.Account)
                frameChatView->SetChatTarget(account, name);
        };
        view->OnFindinUserList = [this](int account, const QString &) { pnlUserList->ShowUser(account); };
        view->OnSelectToGift = [this](int account, const QString &name) {
            if (account != m_entry.Account)
                pnlGift->AddRecipient(account, name);
        };
    }

    connect(btnLookMe, &QToolButton::clicked, this, &TfrmRoom::btnLookMeClick);
    connect(btnAddCards, &QToolButton::clicked, this, [this] {
        const uint32_t master = FClientEngine ? FClientEngine->GetRoomData()->MasterID : 0;
        OpenUrl(GetWebUrl(4) + QStringLiteral("?agentID=%1").arg(master));
    });

    // The room note strip: the note picture of the program folder when there is one, else the colour.
    const QString notePicture = ProgramDir() + QStringLiteral("Dat/NoteBK.bmp");
    HTMLRoomNote->setStyleSheet(
        QFileInfo::exists(notePicture)
            ? QStringLiteral("QTextBrowser#HTMLRoomNote { border: 1px solid #E8C88A; background-color: #FEE9BC;"
                             " background-image: url(\"%1\"); }")
                  .arg(notePicture)
            : QStringLiteral("QTextBrowser#HTMLRoomNote { border: 1px solid #E8C88A; background-color: #FEE9BC; }"));
    ChatHorn->Init();
    return true;
}

TfrmRoom::~TfrmRoom()
{
    if (frmLoginHint)
        frmLoginHint->HideFor(this);
    m_giftStatistic.reset();
    if (!FClientEngineHelper && FClientEngine)
        FClientEngine->SetViewSink(nullptr); // an engine the window was given outlives it
    FClientEngine = nullptr;
    if (FClientEngineHelper)
        FClientEngineHelper->CloseInstance();
    FClientEngineHelper.reset();
}

// ---- Opening and connecting ---------------------------------------------------------------------------------------

void TfrmRoom::SetReconnectInterval(int ms)
{
    tmrReConnect->setInterval(ms > 0 ? ms : ReconnectInterval(0));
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
    apply(m_life.Start(), QString());
}

void TfrmRoom::Connect()
{
    hintText(QStringLiteral("正在连接房间服务器..."));
    if (!FClientEngine)
        recreateEngine();
    ConnectRoomEngine(FClientEngine, m_entry, gRoomsEnteredCount);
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
    if (frmLoginHint && (!frmLoginHint->AttachedRoom() || frmLoginHint->AttachedRoom() == this))
        frmLoginHint->SetText(text);
}

void TfrmRoom::apply(TRoomActions actions, const QString &text)
{
    if (actions & ClearLiveState)
        clearLiveState();
    if ((actions & LeaveRoom) && FClientEngine)
        FClientEngine->LeaveRoom();
    if (actions & StopReconnect)
        tmrReConnect->stop();
    if ((actions & HideHint) && frmLoginHint)
        frmLoginHint->HideFor(this);
    // The boxes come from the engine's callbacks: shown without an event loop of their own, so the engine's
    // call returns at once and the window may close (and release the engine) while the box is up.
    if (actions & FailureBox)
        ShowBoxWithoutLoop(QMessageBox::Critical, QStringLiteral("登录失败"), text, m_owner);
    if (actions & EndedBox)
        ShowBoxWithoutLoop(QMessageBox::Information, QStringLiteral("提示"), text, m_owner);
    if (actions & LostLine)
        ShowSystemLine(EscapeHtmlText(text));
    if (actions & RecreateEngine)
        recreateEngine();
    if (actions & StartReconnect)
        tmrReConnect->start();
    if (actions & ReconnectLine)
        ShowSystemLine(QStringLiteral("正在重连服务器...."));
    if (actions & roomrules::Connect)
        Connect();
    if (actions & ShowEntered) {
        hintText(QStringLiteral("连接成功,正在加载数据..."));
        const TMyUserData *me = FClientEngine ? FClientEngine->GetMyUser() : nullptr;
        const QString nick = me ? me->UserNameText() : QString();
        setWindowTitle(QStringLiteral("%1房间(%2)").arg(QString::number(m_enteredRoomNumber), nick));
        lblRoomName->setText(QStringLiteral("(%1)%2").arg(QString::number(m_enteredRoomNumber), m_enteredRoomName));
        pnlGift->SetBalance(m_enteredCoins, m_enteredPoints);
        if (me) {
            pnlUserList->SetUserID(int(me->UserID));
            lbID->setText(QString::number(me->UserID));
        }
        if (FClientEngine)
            pnlUserList->SetRoomOwnerID(int(FClientEngine->GetRoomData()->MasterID));
        lbName->setText(nick);
        frameUserCtr->btnPersonMicmanager->setEnabled(false);
        btnRoomOwnerSetting->setVisible(ShowsOwnerSetting(m_enteredLevel));
        show();
        FEnterTick = Now();
        ++gRoomsEnteredCount;
    }
    if (actions & StopVideo)
        stopVideo();
    if ((actions & CloseCallback) && m_closeCallback) {
        const TRoomCloseCallback callback = m_closeCallback;
        callback(m_giftStatistic.get());
    }
    if (actions & CloseWindow)
        close();
}

void TfrmRoom::recreateEngine()
{
    if (!FClientEngineHelper)
        return; // a given engine is kept
    FClientEngine = nullptr;
    FClientEngineHelper->CloseInstance();
    if (FClientEngineHelper->CreateInstance()) {
        FClientEngine = FClientEngineHelper->Engine();
        FClientEngine->SetViewSink(this);
    } else {
        WriteLog(QStringLiteral("room %1: the room engine cannot be created again: %2")
                     .arg(QString::number(m_entry.RoomNumber), FClientEngineHelper->ErrorString()));
    }
}

void TfrmRoom::clearLiveState()
{
    stopVideo();
    pnlUserList->ClearUsers();
    // Whoever watched the own private microphone did so through the connection that is gone.
    m_personMicManage.Clear();
    refreshPersonMic();
}

void TfrmRoom::stopVideo()
{
    for (TframeAVShow *slot : {frameAV1, frameAV2, frameAV3})
        slot->StopShow();
    removeAllFloatingSlots();
    m_ownVideoSlot = nullptr;
    // The connection is gone and the service has ended the own microphone with it.
    frameUserCtr->SetMicState(0);
}

TframeAVShow *TfrmRoom::FixedSlot(int index) const
{
    switch (index) {
    case 0: return frameAV1;
    case 1: return frameAV2;
    case 2: return frameAV3;
    default: return nullptr;
    }
}

int TfrmRoom::ownLevel() const
{
    return FClientEngine ? LevelOf(FClientEngine->GetMyUser()->RoomLevel) : 0;
}

// ---- Window events ------------------------------------------------------------------------------------------------

void TfrmRoom::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstShown)
        return;
    m_firstShown = true;
    const TMyUserData *me = FClientEngine ? FClientEngine->GetMyUser() : nullptr;
    if (me && gResModule) {
        const QPixmap head = gResModule->FaceList.pixmap(me->FaceIndex);
        if (!head.isNull())
            imgHead->setPixmap(head);
    }
    lblName->setText(me ? me->UserNameText() : QString());
    frameChatView->hcvPublic->Init();
    frameChatView->LoadChatFont(UserFonts.Chat);
    if (frmLoginHint)
        frmLoginHint->HideFor(this);
    placeWindow();
}

void TfrmRoom::placeWindow()
{
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect work = s->availableGeometry();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize outer = size().grownBy(frame);
    const QRect r = RoomPlacement(work, s->geometry().width(), outer);
    if (r == work)
        setGeometry(work.marginsRemoved(frame));
    else
        move(r.topLeft()); // move() places the frame
}

void TfrmRoom::closeEvent(QCloseEvent *event)
{
    const TRoomActions actions = m_life.CloseRequest();
    if (actions & RefuseClose) {
        event->ignore();
        return;
    }
    apply(actions, QString());
    event->accept();
}

// ---- Chat ---------------------------------------------------------------------------------------------------------

void TfrmRoom::ShowChatLine(const QString &html, bool isPublic, int kind)
{
    const TLineRoute route = RouteChatLine(isPublic, kind, [](int index) {
        return gMaskOffSet && gMaskOffSet->IsMasked(index);
    });
    if (route.target == TLineTarget::Drop)
        return;
    const QString line = (route.filterWords ? FilterWords(html) : html) + QLatin1String(ChatLineEnd);
    if (route.target == TLineTarget::Public) {
        frameChatView->hcvPublic->AddLine(line);
    } else {
        frameChatView->hcvPrivate->AddLine(line);
        if (!isActiveWindow() && Alert)
            Alert(this);
    }
    DebugLine(line);
}

void TfrmRoom::ShowSystemLine(const QString &html)
{
    ShowChatLine(FormatSystemLine(html), false, 0);
}

void TfrmRoom::btnSendMsgClick()
{
    const TMyUserData *me = FClientEngine ? FClientEngine->GetMyUser() : nullptr;
    TSendCheck check;
    check.chatBanned = me && me->ChatBanned != 0;
    check.roomLevel = me ? me->RoomLevel : 0;
    check.now = Now();
    check.enteredTick = FEnterTick;
    check.lastSendTick = FLastSendTick;
    check.textLength = frameChatView->hceChat->TextLength();
    check.maxLength = frameChatView->hceChat->MaxLength;
    const TSendRefusal refusal = CheckSend(check);
    switch (refusal) {
    case TSendRefusal::None:
        FLastSendTick = check.now;
        frameChatView->btnSendMsgClick();
        break;
    case TSendRefusal::TooLong: {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), SendRefusalText(refusal), QMessageBox::Ok, this);
        box.exec();
        break;
    }
    default:
        frameChatView->ShowSystemMessage(SendRefusalText(refusal));
        break;
    }
}

void TfrmRoom::SendChatHandler(int AUserIDTo, const QString &ANickNameTo, bool AIsStealthily, bool AIsAutoReply,
                               const QString &AHtml)
{
    if (!FClientEngine)
        return;
    const TRoomData *room = FClientEngine->GetRoomData();
    const TSendPermit permit = PermitSend(AHtml, AIsStealthily, room->PubChatEnabled != 0, room->PriChatEnabled != 0,
                                          FClientEngine->GetMyUser()->RoomLevel);
    switch (permit) {
    case TSendPermit::Send: {
        const QByteArray name = gbk::encode(ANickNameTo);
        const QByteArray html = gbk::encode(AHtml);
        FClientEngine->SendChat(AUserIDTo, name.constData(), AIsStealthily ? 1 : 0, AIsAutoReply ? 1 : 0,
                                html.constData());
        break;
    }
    case TSendPermit::Nothing:
        break;
    default:
        ShowSystemLine(SendPermitText(permit));
        break;
    }
}

void TfrmRoom::ChatFontChange(const QString &fontText)
{
    if (fontText == UserFonts.Chat)
        return;
    UserFonts.Chat = fontText;
    const QString config = ProgramDir() + QStringLiteral("Users/") + QString::number(m_entry.Account)
                           + QStringLiteral("/Config.dat");
    if (QFileInfo::exists(config))
        IniFile(config).writeString(QStringLiteral("Font"), QStringLiteral("Chat"), fontText);
}

void TfrmRoom::ChatViewSelect(const QString &address)
{
    const TChatLinkAction a = ChatLinkAction(address, m_entry.Account);
    switch (a.kind) {
    case TChatLinkAction::LocateUser:
        pnlUserList->LocateUser(a.account);
        break;
    case TChatLinkAction::AnswerRequest:
        if (FClientEngine)
            FClientEngine->AnswerRequest(a.account, a.agree);
        break;
    case TChatLinkAction::RequestPriVideo:
        if (FClientEngine)
            FClientEngine->RequestPriVideo(a.account);
        break;
    case TChatLinkAction::None:
        break;
    }
    // The answered request loses its links; the arrow that pointed at a private microphone goes.
    if (!a.textElement.isEmpty())
        frameChatView->hcvPrivate->ElementToText(a.textElement);
    if (!a.emptyElement.isEmpty())
        frameChatView->hcvPrivate->EmptyElement(a.emptyElement);
}

void TfrmRoom::btnLookMeClick()
{
    pnlUserList->ShowUser(m_entry.Account);
}

// ---- User menu ----------------------------------------------------------------------------------------------------

bool TfrmRoom::userMenuInput(usermenu::TUserMenuInput &in, QString *name) const
{
    const TUserListEntry *s = pnlUserList->SelectedUser();
    if (!s)
        return false;
    if (FClientEngine) {
        // Rights are read from the engine at the moment of use.
        const TMyUserData *me = FClientEngine->GetMyUser();
        in.ownLevel = me->RoomLevel;
        in.ownRank = me->Rank;
        const TRoomData *room = FClientEngine->GetRoomData();
        in.masterID = room->MasterID;
        in.viceMasters = {room->ViceMaster1, room->ViceMaster2, room->ViceMaster3, room->ViceMaster4};
    }
    in.ownAccount = m_entry.Account;
    in.account = s->UserID;
    in.level = s->RoomLevel;
    in.micState = s->MicState;
    in.chatBanned = s->ChatBanned != 0;
    in.sealImage = s->SealImage;
    if (name)
        *name = s->UserName.left(31);
    return true;
}

void TfrmRoom::popUserListPopup()
{
    using namespace usermenu;
    TUserMenuInput in;
    if (!userMenuInput(in)) {
        // The list opens its menu only over a selected user; should the selection be gone by now, the menu
        // offers nothing and closes.
        for (QAction *a : m_userMenuActions)
            a->setEnabled(false);
        QTimer::singleShot(0, popUserList, &QMenu::close);
        return;
    }
    const TUserMenuState state = PrepareUserMenu(in);
    for (int i = 0; i < ItemCount; ++i) {
        QAction *a = m_userMenuActions[i];
        const TItemState &item = state.items[size_t(i)];
        a->setText(item.caption);
        a->setVisible(item.visible);
        a->setEnabled(item.enabled);
    }
}

void TfrmRoom::UserMenuClick(usermenu::TUserMenuItem item)
{
    using namespace usermenu;
    TUserMenuInput in;
    QString name;
    if (!userMenuInput(in, &name))
        return;
    const bool self = in.account == m_entry.Account;
    switch (item) {
    case miSelectGiveUser:
        if (!self)
            pnlGift->AddRecipient(in.account, name);
        break;
    case miSelectToChat:
        if (!self) {
            frameChatView->SetChatTarget(in.account, name);
            frameChatView->hceChat->setFocus();
        }
        break;
    case miGiftAttachMessage:
    case miGiveWorldGiftProp:
        // The gift dialogs come with the gift module; until then these items open nothing.
        break;
    case miSeal: {
        if (!frmSeal) {
            frmSeal = new TfrmSeal(gResModule ? gResModule->sealList() : nullptr,
                                   gResModule ? &gResModule->imgSeal : nullptr, this);
            frmSeal->OnStamp = [this](int account, int sealNumber, const QString &userName) {
                if (!FClientEngine)
                    return;
                const QByteArray gbkName = gbk::encode(userName);
                FClientEngine->StampSeal(account, sealNumber, gbkName.constData());
            };
        }
        frmSeal->SetUser(in.account, name);
        frmSeal->show();
        frmSeal->raise();
        frmSeal->activateWindow();
        break;
    }
    case miClearSeal: {
        if (!frmClearSeal)
            frmClearSeal = new TfrmClearSeal(this);
        // The user chosen now, whatever the list selects while the box is open.
        const int account = in.account;
        const QByteArray gbkName = gbk::encode(name);
        QObject::disconnect(frmClearSeal, &QDialog::accepted, this, nullptr);
        connect(frmClearSeal, &QDialog::accepted, this, [this, account, gbkName] {
            if (FClientEngine)
                FClientEngine->ClearSeal(account, gbkName.constData());
        });
        frmClearSeal->open();
        break;
    }
    default:
        if (FClientEngine)
            RunEngineCommand(*FClientEngine, item, in);
        break;
    }
}

// ---- Microphones --------------------------------------------------------------------------------------------------

void TfrmRoom::MicRequest(int kind)
{
    if (!FClientEngine)
        return;
    if (kind > 0) {
        FClientEngine->OpenMic(kind);
        return;
    }
    FClientEngine->CloseMic();
    // The own microphone's place empties now; the engine's report of the left microphone follows. A
    // floating slot is the own private microphone's: the manager removes it.
    if (m_ownVideoSlot && m_ownVideoSlot->ShownUserID() == m_entry.Account) {
        if (m_ownVideoSlot->MicKind() < 2)
            m_ownVideoSlot->StopShow();
        else
            removeFloatingSlot(m_entry.Account);
    }
    m_ownVideoSlot = nullptr;
    frameUserCtr->SetMicState(0);
}

void TfrmRoom::btnPersonMicmanagerClick()
{
    const TMyUserData *me = FClientEngine ? FClientEngine->GetMyUser() : nullptr;
    if (!me || me->PriMicState <= 1) {
        ShowSystemLine(QStringLiteral("您没有上私麦，不能查看私麦管理。"));
        return;
    }
    if (!frmPersonMic) {
        frmPersonMic = new TfrmPersonMic(this);
        frmPersonMic->OnCutViewer = [this](int account) { PersonMicCutViewer(account); };
    }
    frmPersonMic->ShowViewers(&m_personMicManage);
    frmPersonMic->show();
    frmPersonMic->raise();
    frmPersonMic->activateWindow();
}

void TfrmRoom::PersonMicCutViewer(int account)
{
    // The list changes when the engine reports the disconnection.
    if (FClientEngine && account > 0)
        FClientEngine->CutPersonMicViewer(account);
}

void TfrmRoom::refreshPersonMic()
{
    if (frmPersonMic)
        frmPersonMic->ShowViewers(&m_personMicManage);
}

// ---- Video slots --------------------------------------------------------------------------------------------------

void TfrmRoom::wireVideoSlot(TframeAVShow *slot)
{
    slot->OnSelectUserToChat = [this](int account, const QString &name) { VideoSelectUserToChat(account, name); };
    slot->OnSelectUserToGift = [this](int account, const QString &name) { VideoSelectUserToGift(account, name); };
    slot->OnFindUserInUserList = [this](int account, const QString &name) { VideoFindUserInUserList(account, name); };
    slot->OnCancelMic = [this](int account, const QString &name) { VideoCancelMic(account, name); };
    slot->OnCloseVideo = [this](int account) { VideoCloseVideo(account); };
    m_mics->WireSlot(slot);
}

QByteArray TfrmRoom::mediaKey() const
{
    const char *key = FClientEngine ? FClientEngine->GetMediaKey() : nullptr;
    return QByteArray(key ? key : "");
}

// A slot raises its events with account 0 while it is empty: nobody is selected then.
void TfrmRoom::VideoSelectUserToChat(int account, const QString &name)
{
    if (account > 0 && account != m_entry.Account)
        frameChatView->SetChatTarget(account, name);
}

void TfrmRoom::VideoSelectUserToGift(int account, const QString &name)
{
    if (account > 0 && account != m_entry.Account)
        pnlGift->AddRecipient(account, name);
}

void TfrmRoom::VideoFindUserInUserList(int account, const QString &)
{
    if (account > 0)
        pnlUserList->ShowUser(account);
}

void TfrmRoom::VideoCancelMic(int account, const QString &)
{
    // Rights are the engine's at this moment.
    if (FClientEngine && account > 0 && FClientEngine->GetMyUser()->RoomLevel > 29)
        FClientEngine->RemoveFromMic(account);
}

void TfrmRoom::VideoCloseVideo(int account)
{
    if (account <= 0)
        return;
    if (account == m_entry.Account) {
        // Closing the own private microphone's window gives the microphone up.
        MicRequest(0);
        removeFloatingSlot(account);
        return;
    }
    removeFloatingSlot(account);
    if (FClientEngine)
        FClientEngine->StopVideo(account);
}

TframeAVShow *TfrmRoom::OwnVideoSlot() const
{
    return m_ownVideoSlot;
}

TframeAVShow *TfrmRoom::FloatingSlot(int account) const
{
    return static_cast<TframeAVShow *>(m_priMicMng.FrameOf(account));
}

void TfrmRoom::showPrivateMic(bool own, int account, const QString &name, int level, int rank, int micKind,
                              const QString &address, int port)
{
    if (m_priMicMng.FrameOf(account))
        return; // his slot is showing already; the manager would refuse a second one
    // Named after the holder; a name still taken (by a slot that is not the manager's) is not given twice.
    const QString slotName = QStringLiteral("f%1").arg(account);
    auto *slot = new TframeAVShow(0, this);
    if (!findChild<TframeAVShow *>(slotName, Qt::FindDirectChildrenOnly))
        slot->setObjectName(slotName);
    else
        slot->setObjectName(QString());
    // Sized like the first fixed slot, and the places stepped by that size.
    const QSize size = frameAV1->size().expandedTo(frameAV1->minimumSize());
    slot->resize(size);
    m_priMicMng.SetFrameSize(size);
    slot->SetFloating();
    wireVideoSlot(slot);
    const int place = m_priMicMng.AddFrame(account, slot);
    if (place < 0) {
        delete slot; // never shown
        if (place == TPriMicMng::NoPlace && !own) {
            // Every place is taken: the connection the engine has just made is ended again at once.
            if (FClientEngine)
                FClientEngine->StopVideo(account);
            ShowSystemLine(QStringLiteral("最多同时观看%1个私麦，请先关闭一个私麦窗口。").arg(TPriMicMng::PlaceCount));
        }
        return;
    }
    slot->move(m_priMicMng.FrameLeft(place), m_priMicMng.FrameTop(place));
    slot->show();
    slot->raise();
    slot->SetMediaKey(mediaKey());
    slot->StartShow(own, account, name, level, rank, micKind, address, port, 100, own);
    m_mics->SlotStarted(slot);
    if (own)
        m_ownVideoSlot = slot;
}

void TfrmRoom::removeFloatingSlot(int account)
{
    if (m_ownVideoSlot && m_ownVideoSlot == FloatingSlot(account))
        m_ownVideoSlot = nullptr;
    m_priMicMng.RemoveFrame(account);
}

void TfrmRoom::removeAllFloatingSlots()
{
    if (m_ownVideoSlot && m_ownVideoSlot->IsFloating())
        m_ownVideoSlot = nullptr;
    m_priMicMng.RemoveAllFrames();
}

// ---- Engine callbacks -------------------------------------------------------------------------------------------

void TfrmRoom::OnChatLine(const char *html, uint8_t isPublic, int16_t kind)
{
    ShowChatLine(fromEngine(html), isPublic != 0, kind);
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
    pnlGift->SetBalance(coins, points);
}

void TfrmRoom::OnLoginFailed(const char *text)
{
    apply(m_life.LoginFailed(), fromEngine(text));
}

void TfrmRoom::OnRollingTip(const char *, int32_t)
{
}

void TfrmRoom::OnRoomNote(const char *text)
{
    HTMLRoomNote->setHtml(fromEngine(text));
}

void TfrmRoom::OnHornLine(const char *html)
{
    ChatHorn->AddLine(fromEngine(html) + QLatin1String(ChatLineEnd));
}

void TfrmRoom::OnUserEnter(int32_t account, const char *name, int16_t face, int16_t level, int16_t rank,
                           int16_t star, int16_t micState, uint8_t camera, uint8_t invisible, uint8_t chatBanned,
                           int32_t sealNumber)
{
    if (!userlist::MayListUser(invisible != 0, qint16(ownLevel())))
        return;
    pnlUserList->AddUser(account, fromEngine(name), level, rank, star, micState, face, camera != 0, invisible != 0,
                         chatBanned != 0, SealPictureIndex(sealNumber));
}

void TfrmRoom::OnUserLeave(int32_t account)
{
    pnlUserList->RemoveUser(account);
    frameChatView->RemoveChatTarget(account);
    pnlGift->RemoveRecipient(account);
    if (m_personMicManage.RemoveViewer(account))
        refreshPersonMic();
    removeFloatingSlot(account);
    for (TframeAVShow *slot : {frameAV1, frameAV2, frameAV3})
        if (slot->ShownUserID() == account) {
            slot->StopShow();
            if (slot == m_ownVideoSlot)
                m_ownVideoSlot = nullptr;
        }
}

void TfrmRoom::OnUserMicState(int32_t account, int32_t, int32_t, int32_t, int16_t state)
{
    pnlUserList->SetUserMicState(account, state);
    if (account == m_entry.Account) {
        // Off the microphone without asking (a manager took him off, or the service ended it): the button
        // must not go on saying he is on it.
        if (state <= 0)
            frameUserCtr->SetMicState(0);
        if (state == -1)
            frameUserCtr->btnPersonMicmanager->setEnabled(false);
        else if (state > 1)
            frameUserCtr->btnPersonMicmanager->setEnabled(true);
    }
}

void TfrmRoom::OnUserLevel(int32_t account, int16_t level)
{
    pnlUserList->SetUserLevel(account, level);
}

void TfrmRoom::OnUserRename(int32_t account, const char *name, int16_t face)
{
    const QString newName = fromEngine(name);
    pnlUserList->SetUserNameFace(account, newName, face);
    if (account == m_entry.Account)
        lbName->setText(newName);
    pnlGift->RenameRecipient(account, newName);
    frameChatView->RenameChatTarget(account, newName);
    m_priMicMng.RenameFrame(account, newName);
    for (TframeAVShow *slot : {frameAV1, frameAV2, frameAV3})
        if (slot->ShownUserID() == account)
            slot->RenameShownUser(newName);
}

void TfrmRoom::OnUserDetail(int32_t account, int32_t giftPoints, int32_t coins, uint32_t address)
{
    const TUserListEntry *user = pnlUserList->FindUser(account);
    if (!user)
        return;
    if (!frmUserInfo)
        frmUserInfo = new TfrmUserInfo(gResModule ? &gResModule->FaceList : nullptr, this);
    frmUserInfo->Fill(*user, giftPoints, coins, address);
    // Modal to the room without an event loop of its own inside the engine's callback.
    frmUserInfo->open();
}

void TfrmRoom::OnRoomRename(int32_t roomNumber, const char *roomName)
{
    lblRoomName->setText(QStringLiteral("(%1)%2").arg(QString::number(roomNumber), fromEngine(roomName)));
}

void TfrmRoom::OnMicTaken(uint8_t own, int32_t account, const char *name, int16_t level, int16_t rank,
                          int16_t micKind, uint16_t slotIndex, uint32_t serverAddress, uint32_t alternateAddress,
                          uint16_t port)
{
    if (own)
        frameUserCtr->SetMicState(micKind);
    const uint32_t address = gAlternateAddressSwitch != 0 && alternateAddress != 0 ? alternateAddress : serverAddress;
    const QString addressText = IpToText(address);
    const QString holder = fromEngine(name);
    if (micKind == 1) {
        TframeAVShow *slot = FixedSlot(slotIndex);
        if (!slot)
            return;
        if (slot == m_ownVideoSlot && !own)
            m_ownVideoSlot = nullptr; // the own slot now shows somebody else
        slot->SetMediaKey(mediaKey());
        slot->StartShow(own != 0, account, holder, level, rank, micKind, addressText, port, 100, own != 0);
        m_mics->SlotStarted(slot);
        if (own)
            m_ownVideoSlot = slot;
    } else if (micKind > 1) {
        showPrivateMic(own != 0, account, holder, level, rank, micKind, addressText, port);
    }
}

void TfrmRoom::OnMicLeft(int32_t account, uint16_t slotIndex)
{
    if (slotIndex & 0x8000) {
        removeFloatingSlot(account);
        // The own private microphone has ended, and its viewers with it.
        if (account == m_entry.Account && m_personMicManage.ViewerCount() > 0) {
            m_personMicManage.Clear();
            refreshPersonMic();
        }
        return;
    }
    TframeAVShow *slot = FixedSlot(slotIndex);
    if (!slot)
        return;
    slot->StopShow();
    if (slot == m_ownVideoSlot)
        m_ownVideoSlot = nullptr;
}

void TfrmRoom::OnPriMicCut(int32_t account, const char *name)
{
    removeFloatingSlot(account);
    ShowSystemLine(QStringLiteral("%1(%2) 主动断开了您的私麦连接。")
                       .arg(EscapeHtmlText(fromEngine(name)), QString::number(account)));
}

void TfrmRoom::OnConnectionEnded(const char *text, int32_t kind)
{
    apply(m_life.ConnectionEnded(kind), fromEngine(text));
}

void TfrmRoom::OnReplyRequest(int32_t, const char *, int32_t)
{
}

void TfrmRoom::OnColorWord(const char *, const char *, const char *, int32_t, int32_t, int16_t, int16_t, int16_t,
                           int16_t, int32_t, int32_t)
{
}

void TfrmRoom::OnUserChatBan(int32_t account, int32_t, uint8_t banned)
{
    pnlUserList->SetUserChatBanned(account, banned != 0);
}

void TfrmRoom::OnGiftRecord(int32_t, int32_t, const char *, const char *, int32_t, int32_t, int32_t, const char *,
                            int32_t, int32_t)
{
}

void TfrmRoom::OnPriMicViewer(int32_t account, const char *name, int16_t rank, int16_t second, int16_t change)
{
    if (change == 0) {
        m_personMicManage.RemoveViewer(account);
    } else if (change == 1) {
        TMicViewer v;
        v.UserID = account;
        v.UserName = fromEngine(name); // the manager keeps 31 characters
        v.Rank = rank;
        v.Value2 = second;
        v.ConnectTime = LocalTime ? LocalTime() : QDateTime::currentDateTime();
        m_personMicManage.AddViewer(v);
    } else {
        return;
    }
    refreshPersonMic();
}

void TfrmRoom::OnUserSeal(int32_t account, int32_t sealNumber)
{
    pnlUserList->SetUserSeal(account, SealPictureIndex(sealNumber));
}

void TfrmRoom::OnShake()
{
}

bool TfrmRoom::QueryTopGift(int32_t)
{
    return false;
}

const char *TfrmRoom::QueryGiftUnit(int32_t giftNumber)
{
    // The main catalogue's unit; its default "个" gives way to the world catalogue's.
    QString unit;
    if (gResModule) {
        if (const TGiftInfo *g = gResModule->giftManager()->gifts.find(QString::number(giftNumber)))
            unit = g->unit;
        if (unit.isEmpty() || unit == QStringLiteral("个"))
            if (const TGiftInfo *w = gResModule->worldGiftManager()->gifts.find(QString::number(giftNumber)))
                if (!w->unit.isEmpty())
                    unit = w->unit;
    }
    if (unit.isEmpty())
        unit = QStringLiteral("个");
    QByteArray &kept = m_giftUnits[giftNumber];
    kept = gbk::encode(unit);
    return kept.constData();
}

void TfrmRoom::OnCityTitleReset()
{
    pnlUserList->ResetCityTitles();
}

bool TfrmRoom::QueryMaskSwitch(int32_t index)
{
    return gMaskOffSet && gMaskOffSet->IsMasked(index);
}

// ---- Opening from the hall ----------------------------------------------------------------------------------------

TfrmRoom *OpenRoom(QWidget *hall, const TRoomOpening &opening)
{
    if (TfrmRoom::FindRoom(opening.RoomNumber))
        return nullptr;
    if (frmLoginHint) {
        if (!frmLoginHint->Hall())
            frmLoginHint->SetHall(hall);
        frmLoginHint->SetText(QStringLiteral("正在创建房间..."));
        frmLoginHint->ShowForHall();
    }
    QString error;
    TfrmRoom *room = TfrmRoom::Create(&error);
    if (!room) {
        WriteLog(QStringLiteral("room %1 cannot be created: %2").arg(QString::number(opening.RoomNumber), error));
        QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"),
                        QStringLiteral("重要组件丢失，创建房间失败，请重新安装软件！"), QMessageBox::Ok, hall);
        box.exec();
        if (frmLoginHint)
            frmLoginHint->Hide();
        return nullptr;
    }
    if (frmLoginHint)
        frmLoginHint->AttachRoom(room);
    room->SetOwnerWindow(hall);
    room->SetCloseCallback(opening.OnClose);
    for (uint32_t server : opening.Servers)
        room->AddServer(server);
    room->SetReconnectInterval(ReconnectInterval(int(opening.Servers.size())));
    room->Start(opening.RoomNumber, opening.Account, opening.Hidden, opening.Port, opening.PasswordDigest,
                opening.RoomPassword);
    return room;
}
