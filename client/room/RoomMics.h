#pragma once
// The room's microphones: the three fixed video slots (frameAV1 to frameAV3), the microphone strip
// (frameUserCtr), the floating slots of private microphones and their places (TPriMicMng), the viewers of
// the own private microphone and the dialog "我的私麦" (TPersonMicManage, TfrmPersonMic), and the engine's
// microphone reports. A written snapshot's path and a slot without its audio/video engine are told as
// system lines of the private view (the missing engine once per room); the slots' gift buttons are logged
// until the gift panel answers them.
#include "PersonMicManage.h"
#include "PriMicMng.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class TResDLL;
class QWidget;
class TframeAVShow;
class TfrmExpertSettings;
class TfrmPersonMic;
class TfrmVideoWizzard;
class TRoomChat;
class TRoomGifts;
class TRoomMicStrip;
class TRoomUsers;
struct TRoomContext;

class TRoomMics
{
public:
    // window: the parent of the floating slots; parent: the column of the fixed slots and the strip.
    TRoomMics(TRoomContext &context, QWidget *window, QWidget *parent);
    void Link(TRoomChat *chat, TRoomUsers *users, TRoomGifts *gifts);

    TframeAVShow *frameAV1() const { return m_fixed[0]; }
    TframeAVShow *frameAV2() const { return m_fixed[1]; }
    TframeAVShow *frameAV3() const { return m_fixed[2]; }
    TRoomMicStrip *frameUserCtr() const { return m_strip; }
    // "我的私麦", created on first use of btnPersonMicmanager.
    TfrmPersonMic *frmPersonMic() const { return m_personMic; }

    // The fixed slot of a slot index (0 to 2), or null.
    TframeAVShow *FixedSlot(int index) const;
    // The slot the signed-in user's own microphone is shown in (a fixed slot, or his floating private
    // microphone slot), or null.
    TframeAVShow *OwnVideoSlot() const;
    // The floating slot showing a user's private microphone, or null.
    TframeAVShow *FloatingSlot(int account) const;
    const TPriMicMng &PriMicMng() const { return m_priMicMng; }
    const TPersonMicManage &PersonMicManage() const { return m_personMicManage; }
    // The local time a viewer's connection is stamped with; replaceable.
    std::function<QDateTime()> LocalTime;

    // The microphone strip's request with a kind: above 0 takes that microphone, 0 or less leaves it.
    void MicRequest(int kind);
    void btnPersonMicmanagerClick();
    // "高级设置": the advanced sound settings, made once and shown without blocking.
    void btnAdvanceSetClick();
    TfrmExpertSettings *frmExpertSettings() const;
    TfrmVideoWizzard *frmVideoWizzard() const;
    // "我的私麦"'s "断开" for one viewer.
    void PersonMicCutViewer(int account);
    // The video slots' events (fixed and floating slots alike).
    void VideoSelectUserToChat(int account, const QString &name);
    void VideoSelectUserToGift(int account, const QString &name);
    void VideoFindUserInUserList(int account, const QString &name);
    void VideoCancelMic(int account, const QString &name);
    void VideoCloseVideo(int account);
    void CaptureVideo(const QString &path);
    void GiveGift(int account);
    void SelectGift(const QPoint &screenPoint);

    // After a slot started showing a user: without its engine it shows him without a picture, which the
    // room says the first time.
    void SlotStarted(const TframeAVShow *slot);
    bool EngineMissingTold() const { return m_engineMissingTold; }
    static QString EngineMissingText() { return QStringLiteral("音视频组件加载失败，无法显示视频"); }
    // A slot's stream failed (a TAVStreamFailure): one system line per kind of trouble and room.
    void StreamFailed(int reason);

    // After entering: the private microphone management waits for the own private microphone.
    void Entered();
    // The connection is gone: every slot stops, the own microphone and its viewers with it.
    void StopVideo();
    void ClearLiveState();

    void OnMicTaken(uint8_t own, int32_t account, const char *name, int16_t level, int16_t rank, int16_t micKind,
                    uint16_t slotIndex, uint32_t serverAddress, uint32_t alternateAddress, uint16_t port);
    void OnMicLeft(int32_t account, uint16_t slotIndex);
    void OnPriMicCut(int32_t account, const char *name);
    void OnPriMicViewer(int32_t account, const char *name, int16_t rank, int16_t second, int16_t change);
    void OnUserMicState(int32_t account, int16_t state);
    void UserLeft(int32_t account);
    void UserRenamed(int32_t account, const QString &name);

    // Every slot's gift button shows the quick gift chosen now.
    void RefreshGiftButtons();

private:
    void wireSlot(TframeAVShow *slot);
    // The fixed slots and the floating ones on the window.
    QList<TframeAVShow *> allSlots() const;
    void showSystemLine(const QString &html);
    // The signed-in user's media key of this connection, for the video slots' engines.
    QByteArray mediaKey() const;
    // Creates, places and starts the floating slot of a private microphone.
    void showPrivateMic(bool own, int account, const QString &name, int level, int rank, int micKind,
                        const QString &address, int port);
    TframeAVShow *newFloatingSlot(int account);
    // The context's resource library (the slots' background), or null.
    TResDLL *resDll() const;
    // Removes the floating slot of a user (and forgets it as the own slot).
    void removeFloatingSlot(int account);
    void removeAllFloatingSlots();
    // Refills "我的私麦" when it exists.
    void refreshPersonMic();

    TRoomContext &m_context;
    QWidget *m_window = nullptr;
    TframeAVShow *m_fixed[3] = {};
    TRoomMicStrip *m_strip = nullptr;
    TfrmPersonMic *m_personMic = nullptr;
    TRoomChat *m_chat = nullptr;
    TRoomUsers *m_users = nullptr;
    TRoomGifts *m_gifts = nullptr;
    QPointer<TframeAVShow> m_ownSlot;
    bool m_engineMissingTold = false;
    QSet<int> m_streamFailuresTold;
    QPointer<TfrmExpertSettings> m_expert;
    QPointer<TfrmVideoWizzard> m_videoWizzard;
    bool m_sendMuted = false;
    int m_playbackVolume = 65535;
    TPersonMicManage m_personMicManage;
    // Last of the members: destroyed first, it removes the floating slots while the window is whole.
    TPriMicMng m_priMicMng;
};
