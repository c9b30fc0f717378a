#pragma once
// The places of the room window that the media and gift modules fill: the microphone strip under the
// video slots (frameUserCtr). Each is laid out with its parts and its skin
// elements so that the window is complete while the microphone managers and the gift catalogue are not
// connected to it; each offers only what the room window already calls on it. The video slots are
// TframeAVShow (AVShowFrame.h).
#include "AudioSet.h"

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class TImageList;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;

// The microphone strip: the microphone button, the send and receive volumes with their mute buttons,
// "高级设置" and "私麦管理". The volumes and mutes act on the sound card's mixer (TAudioSet): the
// receive slider is the master playback volume, the send slider both microphone volumes (recording and
// playback); at creation they read the mixer and, where a value differs from the slider's starting 50, write
// it back as a move would. The mute buttons mute the microphone on both paths and the master playback. Each
// change is also raised (OnSendMute, OnPlayback) for the audio/video engines, which must act where the mixer
// cannot (no sound card). The microphone button opens the microphone menu popMic ("公麦" 1,
// "私麦(所有人可连)" 2, "私麦(VIP可连)" 3, "私麦(需我同意可连)" 4, "下麦" 0), whose items raise
// OnMicRequest with their kind; the room window answers it.
class TRoomMicStrip : public QFrame
{
    Q_OBJECT
public:
    // audio: the mixer's settings (nullptr = made by AudioFactory).
    explicit TRoomMicStrip(QWidget *parent = nullptr, std::unique_ptr<TAudioSet> audio = nullptr);
    ~TRoomMicStrip() override;
    // Makes the strips' settings; the machine's mixer unless a test replaces it.
    static std::function<std::unique_ptr<TAudioSet>()> AudioFactory;
    // Puts the kinds' pictures (public, then the three private kinds) on the microphone menu's items.
    void SetMicPictures(const TImageList &pictures);

    std::function<void(int kind)> OnMicRequest;
    // The send mute changed (true = the microphone is silenced).
    std::function<void(bool muted)> OnSendMute;
    // The level received sound should play at in the engines, 0 to 65535: the receive slider, or 0 while the
    // receive mute is down. Raised only when the mixer has no playback line to do it.
    std::function<void(int volume)> OnPlayback;
    TAudioSet &Audio() { return *m_audio; }
    QMenu *popMic = nullptr;
    // The menu's items in order, with their kinds as data.
    QList<QAction *> MicActions() const;

    // The microphone button's look for a microphone kind: -1 and 0 off, 1 to 4 the kind.
    void SetMicState(int kind);
    int MicState() const { return m_micState; }

    QToolButton *btnMic = nullptr;
    QToolButton *btnVolumeSend = nullptr;
    QSlider *tbSendVolume = nullptr;
    QToolButton *btnVolumeRece = nullptr;
    QSlider *tbRecvVolume = nullptr;
    QPushButton *btnAdvanceSet = nullptr;
    QPushButton *btnPersonMicmanager = nullptr;

private:
    void raisePlayback();

    int m_micState = 0;
    std::unique_ptr<TAudioSet> m_audio;
};

