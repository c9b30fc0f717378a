#include "RoomMics.h"

#include "AVShowFrame.h"
#include "ExpertSettingsForm.h"
#include "VideoWizzardForm.h"
#include "ChatText.h"
#include "CommonServices.h"
#include "Gbk.h"
#include "PersonMicForm.h"
#include "RoomChat.h"
#include "RoomContext.h"
#include "RoomGifts.h"
#include "RoomPanels.h"
#include "RoomUsers.h"
#include "ResModule.h"
#include "UserData.h"

#include <QIcon>
#include <QScreen>
#include <QToolButton>
#include <QPushButton>

namespace {
QString fromEngine(const char *text)
{
    return text ? gbk::decode(QByteArray(text)) : QString();
}
} // namespace

TRoomMics::TRoomMics(TRoomContext &context, QWidget *window, QWidget *parent)
    : m_context(context)
    , m_window(window)
{
    LocalTime = [] { return QDateTime::currentDateTime(); };
    for (int i = 0; i < 3; ++i)
        m_fixed[i] = new TframeAVShow(i + 1, resDll(), parent);
    m_strip = new TRoomMicStrip(parent);
    if (m_context.Res)
        m_strip->SetMicPictures(m_context.Res->imgLstMicro);
}

void TRoomMics::Link(TRoomChat *chat, TRoomUsers *users, TRoomGifts *gifts)
{
    m_chat = chat;
    m_users = users;
    m_gifts = gifts;
    m_gifts->QuickGiftChanged = [this] { RefreshGiftButtons(); };
    m_strip->OnMicRequest = [this](int kind) { MicRequest(kind); };
    QObject::connect(m_strip->btnPersonMicmanager, &QPushButton::clicked, m_strip,
                     [this] { btnPersonMicmanagerClick(); });
    QObject::connect(m_strip->btnAdvanceSet, &QPushButton::clicked, m_strip, [this] { btnAdvanceSetClick(); });
    m_strip->OnSendMute = [this](bool muted) {
        m_sendMuted = muted;
        for (TframeAVShow *slot : allSlots())
            slot->SetSendMute(muted);
    };
    m_strip->OnPlayback = [this](int volume) {
        m_playbackVolume = volume;
        for (TframeAVShow *slot : allSlots())
            slot->SetPlaybackVolume(volume);
    };
    for (TframeAVShow *slot : m_fixed)
        wireSlot(slot);
}

void TRoomMics::wireSlot(TframeAVShow *slot)
{
    // The strip's mute and level reach every engine, later ones too.
    if (m_sendMuted)
        slot->SetSendMute(true);
    if (m_playbackVolume != int(mixer::VolumeMax))
        slot->SetPlaybackVolume(m_playbackVolume);
    slot->OnSelectUserToChat = [this](int account, const QString &name) { VideoSelectUserToChat(account, name); };
    slot->OnSelectUserToGift = [this](int account, const QString &name) { VideoSelectUserToGift(account, name); };
    slot->OnFindUserInUserList = [this](int account, const QString &name) { VideoFindUserInUserList(account, name); };
    slot->OnCancelMic = [this](int account, const QString &name) { VideoCancelMic(account, name); };
    slot->OnCloseVideo = [this](int account) { VideoCloseVideo(account); };
    // Snapshots go to the folder named after the account as typed at sign-in.
    slot->CaptureFolder = UserDataDir() + QStringLiteral("Users/") + m_context.SignInName + QStringLiteral("/capture");
    slot->OnCaptureVideo = [this](const QString &path) { CaptureVideo(path); };
    slot->OnGiveGift = [this](int account) { GiveGift(account); };
    slot->OnSelectGift = [this](const QPoint &at) { SelectGift(at); };
    slot->OnStreamFailure = [this](int reason) { StreamFailed(reason); };
    // "取消主持" is offered to those whom the room obeys (rights as at the moment of use).
    slot->MayCancelMic = [this] {
        IClientEngine *engine = m_context.Engine;
        return engine && engine->GetMyUser()->RoomLevel > 29;
    };
}

void TRoomMics::StreamFailed(int reason)
{
    // Each kind of trouble is told once per room: the slots show it for every stream.
    if (m_streamFailuresTold.contains(reason))
        return;
    m_streamFailuresTold.insert(reason);
    showSystemLine(TframeAVShow::StreamFailureLine(reason));
}

void TRoomMics::RefreshGiftButtons()
{
    // The gift button gives the quick gift: it shows that gift's picture and says which it is.
    const QPixmap picture = m_gifts ? m_gifts->QuickGiftPicture() : QPixmap();
    if (picture.isNull())
        return;
    const QString name = m_gifts->QuickGiftName();
    for (TframeAVShow *slot : allSlots()) {
        slot->btnGift1->setIcon(QIcon(picture));
        slot->btnGift1->setToolTip(name.isEmpty() ? QStringLiteral("送礼物") : QStringLiteral("送礼物：%1").arg(name));
    }
}

void TRoomMics::showSystemLine(const QString &html)
{
    if (m_chat)
        m_chat->ShowSystemLine(html);
}

QList<TframeAVShow *> TRoomMics::allSlots() const
{
    QList<TframeAVShow *> out(std::begin(m_fixed), std::end(m_fixed));
    for (TframeAVShow *slot : m_window->findChildren<TframeAVShow *>(QString(), Qt::FindDirectChildrenOnly))
        if (slot->IsFloating())
            out << slot;
    return out;
}

TfrmExpertSettings *TRoomMics::frmExpertSettings() const { return m_expert; }

TfrmVideoWizzard *TRoomMics::frmVideoWizzard() const { return m_videoWizzard; }

void TRoomMics::btnAdvanceSetClick()
{
    // Made once, shown without blocking; its link opens the camera dialog, made once as well.
    if (!m_expert) {
        m_expert = new TfrmExpertSettings(m_window, TRoomMicStrip::AudioFactory());
        m_expert->OnOpenVideo = [this] {
            if (!m_videoWizzard)
                m_videoWizzard = new TfrmVideoWizzard(m_window);
            m_videoWizzard->show();
            m_videoWizzard->raise();
            m_videoWizzard->activateWindow();
        };
    }
    m_expert->show();
    m_expert->raise();
    m_expert->activateWindow();
}

TframeAVShow *TRoomMics::FixedSlot(int index) const
{
    return index >= 0 && index < 3 ? m_fixed[index] : nullptr;
}

TframeAVShow *TRoomMics::OwnVideoSlot() const
{
    return m_ownSlot;
}

TframeAVShow *TRoomMics::FloatingSlot(int account) const
{
    return static_cast<TframeAVShow *>(m_priMicMng.FrameOf(account));
}

QByteArray TRoomMics::mediaKey() const
{
    const char *key = m_context.Engine ? m_context.Engine->GetMediaKey() : nullptr;
    return QByteArray(key ? key : "");
}

// ---- The strip and "我的私麦" ----

void TRoomMics::MicRequest(int kind)
{
    IClientEngine *engine = m_context.Engine;
    if (!engine)
        return;
    if (kind > 0) {
        engine->OpenMic(kind);
        return;
    }
    engine->CloseMic();
    // The own microphone's place empties now; the engine's report of the left microphone follows. A
    // floating slot is the own private microphone's: the manager removes it.
    if (m_ownSlot && m_ownSlot->ShownUserID() == m_context.Account) {
        if (m_ownSlot->MicKind() < 2)
            m_ownSlot->StopShow();
        else
            removeFloatingSlot(m_context.Account);
    }
    m_ownSlot = nullptr;
    m_strip->SetMicState(0);
}

void TRoomMics::btnPersonMicmanagerClick()
{
    const TMyUserData *me = m_context.Engine ? m_context.Engine->GetMyUser() : nullptr;
    if (!me || me->PriMicState <= 1) {
        showSystemLine(QStringLiteral("您没有上私麦，不能查看私麦管理。"));
        return;
    }
    if (!m_personMic) {
        m_personMic = new TfrmPersonMic(m_window);
        m_personMic->OnCutViewer = [this](int account) { PersonMicCutViewer(account); };
    }
    m_personMic->ShowViewers(&m_personMicManage);
    m_personMic->show();
    m_personMic->raise();
    m_personMic->activateWindow();
}

void TRoomMics::PersonMicCutViewer(int account)
{
    // The list changes when the engine reports the disconnection.
    if (m_context.Engine && account > 0)
        m_context.Engine->CutPersonMicViewer(account);
}

void TRoomMics::refreshPersonMic()
{
    if (m_personMic)
        m_personMic->ShowViewers(&m_personMicManage);
}

// ---- The slots' events ----

// A slot raises its events with account 0 while it is empty: nobody is selected then.
void TRoomMics::VideoSelectUserToChat(int account, const QString &name)
{
    if (account > 0)
        m_chat->SetChatTarget(account, name);
}

void TRoomMics::VideoSelectUserToGift(int account, const QString &name)
{
    if (account > 0)
        m_gifts->AddRecipient(account, name);
}

void TRoomMics::VideoFindUserInUserList(int account, const QString &)
{
    if (account > 0)
        m_users->ShowUser(account);
}

void TRoomMics::VideoCancelMic(int account, const QString &)
{
    // Rights are the engine's at this moment.
    IClientEngine *engine = m_context.Engine;
    if (engine && account > 0 && engine->GetMyUser()->RoomLevel > 29)
        engine->RemoveFromMic(account);
}

void TRoomMics::VideoCloseVideo(int account)
{
    if (account <= 0)
        return;
    if (account == m_context.Account) {
        // Closing the own private microphone's window gives the microphone up.
        MicRequest(0);
        removeFloatingSlot(account);
        return;
    }
    removeFloatingSlot(account);
    if (m_context.Engine)
        m_context.Engine->StopVideo(account);
}

void TRoomMics::CaptureVideo(const QString &path)
{
    showSystemLine(QStringLiteral("您拍的照片路径是: ") + EscapeHtml(path));
}

void TRoomMics::GiveGift(int account)
{
    m_gifts->GiveQuickGift(account);
}

void TRoomMics::SelectGift(const QPoint &screenPoint)
{
    m_gifts->SelectQuickGift(screenPoint);
}

void TRoomMics::SlotStarted(const TframeAVShow *slot)
{
    if (!slot || slot->HasEngine() || m_engineMissingTold)
        return;
    m_engineMissingTold = true;
    WriteLog(QStringLiteral("audio/video engine missing: %1").arg(slot->EngineError()));
    showSystemLine(EngineMissingText());
}

// ---- Floating slots ----

TResDLL *TRoomMics::resDll() const
{
    return m_context.Res ? m_context.Res->resDll() : nullptr;
}

TframeAVShow *TRoomMics::newFloatingSlot(int account)
{
    // Named after the holder; a name still taken (by a slot that is not the manager's) is not given twice.
    const QString slotName = QStringLiteral("f%1").arg(account);
    auto *slot = new TframeAVShow(0, resDll(), m_window);
    // A window of its own beside the room (it draws its own title bar with the close button), so that it
    // never covers the chat; it goes and comes with the room window.
    slot->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Its buttons explain themselves also while the room window is the active one.
    slot->setAttribute(Qt::WA_AlwaysShowToolTips);
    if (!m_window->findChild<TframeAVShow *>(slotName, Qt::FindDirectChildrenOnly))
        slot->setObjectName(slotName);
    else
        slot->setObjectName(QString());
    // Sized like the first fixed slot, and the places stepped by that size.
    const QSize size = m_fixed[0]->size().expandedTo(m_fixed[0]->minimumSize());
    slot->resize(size);
    m_priMicMng.SetFrameSize(size);
    slot->SetFloating();
    wireSlot(slot);
    RefreshGiftButtons();
    return slot;
}

void TRoomMics::showPrivateMic(bool own, int account, const QString &name, int level, int rank, int micKind,
                               const QString &address, int port)
{
    if (m_priMicMng.FrameOf(account))
        return; // his slot is showing already; the manager would refuse a second one
    TframeAVShow *slot = newFloatingSlot(account);
    const int place = m_priMicMng.AddFrame(account, slot);
    if (place < 0) {
        delete slot; // never shown
        if (place == TPriMicMng::NoPlace && !own) {
            // Every place is taken: the connection the engine has just made is ended again at once.
            if (m_context.Engine)
                m_context.Engine->StopVideo(account);
            showSystemLine(QStringLiteral("最多同时观看%1个私麦，请先关闭一个私麦窗口。").arg(TPriMicMng::PlaceCount));
        }
        return;
    }
    QScreen *screen = m_window->screen();
    const QRect area = screen ? screen->availableGeometry() : m_window->frameGeometry();
    slot->move(m_priMicMng.ScreenPlace(place, m_window->frameGeometry(), area));
    slot->show();
    slot->raise();
    slot->SetMediaKey(mediaKey());
    slot->StartShow(own, account, name, level, rank, micKind, address, port, 100, own);
    SlotStarted(slot);
    if (own)
        m_ownSlot = slot;
}

void TRoomMics::removeFloatingSlot(int account)
{
    if (m_ownSlot && m_ownSlot == FloatingSlot(account))
        m_ownSlot = nullptr;
    m_priMicMng.RemoveFrame(account);
}

void TRoomMics::removeAllFloatingSlots()
{
    if (m_ownSlot && m_ownSlot->IsFloating())
        m_ownSlot = nullptr;
    m_priMicMng.RemoveAllFrames();
}

// ---- The connection ----

void TRoomMics::Entered()
{
    m_strip->btnPersonMicmanager->setEnabled(false);
    RefreshGiftButtons();
}

void TRoomMics::StopVideo()
{
    for (TframeAVShow *slot : m_fixed)
        slot->StopShow();
    removeAllFloatingSlots();
    m_ownSlot = nullptr;
    // The connection is gone and the service has ended the own microphone with it.
    m_strip->SetMicState(0);
}

void TRoomMics::ClearLiveState()
{
    StopVideo();
    // Whoever watched the own private microphone did so through the connection that is gone.
    m_personMicManage.Clear();
    refreshPersonMic();
}

// ---- The engine's reports ----

void TRoomMics::OnMicTaken(uint8_t own, int32_t account, const char *name, int16_t level, int16_t rank,
                           int16_t micKind, uint16_t slotIndex, uint32_t serverAddress, uint32_t alternateAddress,
                           uint16_t port)
{
    if (own)
        m_strip->SetMicState(micKind);
    const uint32_t address =
        m_context.UsesAlternateAddress() && alternateAddress != 0 ? alternateAddress : serverAddress;
    const QString addressText = IpToText(address);
    const QString holder = fromEngine(name);
    if (micKind == 1) {
        TframeAVShow *slot = FixedSlot(slotIndex);
        if (!slot)
            return;
        if (slot == m_ownSlot && !own)
            m_ownSlot = nullptr; // the own slot now shows somebody else
        slot->SetMediaKey(mediaKey());
        slot->StartShow(own != 0, account, holder, level, rank, micKind, addressText, port, 100, own != 0);
        SlotStarted(slot);
        if (own)
            m_ownSlot = slot;
    } else if (micKind > 1) {
        showPrivateMic(own != 0, account, holder, level, rank, micKind, addressText, port);
    }
}

void TRoomMics::OnMicLeft(int32_t account, uint16_t slotIndex)
{
    if (slotIndex & 0x8000) {
        removeFloatingSlot(account);
        // The own private microphone has ended, and its viewers with it.
        if (account == m_context.Account && m_personMicManage.ViewerCount() > 0) {
            m_personMicManage.Clear();
            refreshPersonMic();
        }
        return;
    }
    TframeAVShow *slot = FixedSlot(slotIndex);
    if (!slot)
        return;
    slot->StopShow();
    if (slot == m_ownSlot)
        m_ownSlot = nullptr;
}

void TRoomMics::OnPriMicCut(int32_t account, const char *name)
{
    removeFloatingSlot(account);
    showSystemLine(QStringLiteral("%1(%2) 主动断开了您的私麦连接。")
                       .arg(EscapeHtml(fromEngine(name)), QString::number(account)));
}

void TRoomMics::OnPriMicViewer(int32_t account, const char *name, int16_t rank, int16_t second, int16_t change)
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

void TRoomMics::OnUserMicState(int32_t account, int16_t state)
{
    if (account != m_context.Account)
        return;
    // Off the microphone without asking (a manager took him off, or the service ended it): the button must
    // not go on saying he is on it.
    if (state <= 0)
        m_strip->SetMicState(0);
    if (state == -1)
        m_strip->btnPersonMicmanager->setEnabled(false);
    else if (state > 1)
        m_strip->btnPersonMicmanager->setEnabled(true);
}

void TRoomMics::UserLeft(int32_t account)
{
    if (m_personMicManage.RemoveViewer(account))
        refreshPersonMic();
    removeFloatingSlot(account);
    for (TframeAVShow *slot : m_fixed)
        if (slot->ShownUserID() == account) {
            slot->StopShow();
            if (slot == m_ownSlot)
                m_ownSlot = nullptr;
        }
}

void TRoomMics::UserRenamed(int32_t account, const QString &name)
{
    m_priMicMng.RenameFrame(account, name);
    for (TframeAVShow *slot : m_fixed)
        if (slot->ShownUserID() == account)
            slot->RenameShownUser(name);
}
