#pragma once
// One video slot of the room window: a microphone holder's live picture and sound through an audio/video
// engine of its own, his name and rank picture, the gift buttons, a tool bar (zoom, picture on/off, sound
// on/off, snapshot) and a menu. The room has three fixed slots for the public microphones (frameAV1 to
// frameAV3) and creates a floating one for each private microphone (SetFloating), which its
// private-microphone manager places and removes.
//
// Parts, by component name:
//   pnlVideoTop      the tool bar (24 pixels): btnZoomIn, btnVideoSwitch, btnAudioSwitch (toggle buttons:
//                    pressed means that picture or sound is off), btnCaptureVideo and, right-aligned,
//                    btnCloseVideo. On a fixed slot it lies over the top of the picture and shows while a
//                    user is shown and the pointer is inside the client area (checked every 500 ms by
//                    Timer1). On a floating slot it is the slot's title bar: always shown, above the
//                    picture, with the microphone's kind (lblTitle) and the close button; the slot is
//                    dragged by it.
//   pnlVideoClient   the client area; it holds avngn, the engine's picture area, filling it.
//   avngn            holds imgFlash (the waiting picture "gifVideoWait", shown from StartShow until the
//                    engine's first picture), imgVideoBack (the background "gifVideoBack", shown while the
//                    slot is empty or the picture is switched off), lblSlot (the slot's state while empty)
//                    and pnlSpectrum (the sound's level bars, 70 x 20, at the bottom left once a picture has
//                    come, shown by the first non-silent spectrum).
//   pnlVideoBottom   imgGif (rank picture), lblName, btnGift1, btnGift2, btnVideoRecvMenu.
//
// Without the engine library (EngineFactory gives nothing) the slot works as before the engine existed:
// avngn is a plain area and pnlOnMic in it shows the holder on the air with his name; the tool buttons
// stay hidden. HasEngine() tells the room, which says so once.
//
// The slot never calls the room engine; it raises events with the user shown (0 and an empty name when
// empty):
//   menu "选中聊天", a click on the picture or the name -> OnSelectUserToChat
//   menu "选中赠送", a click on the picture or the name -> OnSelectUserToGift
//   menu "用户定位", a click on the picture or the name -> OnFindUserInUserList
//   menu "取消主持" (public microphones only)           -> OnCancelMic
//   btnCloseVideo (floating slots)                     -> OnCloseVideo
//   btnGift1                                           -> OnGiveGift
//   btnGift2                                           -> OnSelectGift (screen point of its bottom-right)
//   a snapshot written                                 -> OnCaptureVideo (full path)
// A click raises the three selection events in that order.
#include "AVEngineHelper.h"
#include "PriMicMng.h"

#include <QByteArray>
#include <QFrame>
#include <QPixmap>
#include <QPoint>
#include <QString>

#include <functional>

class TResDLL;

class QAction;
class QLabel;
class QMenu;
class QMovie;
class QTimer;
class QToolButton;
class TSpectrumPanel;

class TframeAVShow : public QFrame, public IPriMicFrame, public IAVEngineSink
{
    Q_OBJECT
public:
    // The private message an engine's first picture is answered by.
    static constexpr int VideoOutMessage = 1147;
    // Makes the engine of a new slot, whose picture area is to be a child of `parent`; null (with the reason
    // in `error`) when there is none. Unset: TAVEngineHelper::CreateEngine from the program folder. Tools
    // and tests put their own in before creating slots.
    using TEngineFactory = std::function<IAVEngine *(QWidget *parent, QString *error)>;
    static TEngineFactory EngineFactory;

    // number: 1 to 3 for the fixed slots, top to bottom; 0 for a floating slot. res: the resource library
    // with the slot's background picture (null: none).
    TframeAVShow(int number, TResDLL *res, QWidget *parent = nullptr);
    // Closes the stream and releases the engine.
    ~TframeAVShow() override;

    using TSelectUser = std::function<void(int account, const QString &name)>;
    TSelectUser OnSelectUserToChat;
    TSelectUser OnSelectUserToGift;
    TSelectUser OnFindUserInUserList;
    TSelectUser OnCancelMic;
    // Whether the signed-in user may take a holder off a public microphone ("取消主持"); unset: yes.
    std::function<bool()> MayCancelMic;
    std::function<void(int account)> OnCloseVideo;
    std::function<void(const QString &path)> OnCaptureVideo;
    // Where snapshots are written (made when missing, one level); the room sets it to the signed-in user's
    // "capture" folder.
    QString CaptureFolder;
    std::function<void(int account)> OnGiveGift;
    std::function<void(const QPoint &screenPoint)> OnSelectGift;
    // The stream of the user shown could not start or broke off (a TAVStreamFailure); the slot already
    // shows why, the room may say it once in its chat.
    std::function<void(int reason)> OnStreamFailure;

    int Number() const { return m_number; }
    int ShownUserID() const { return m_shownUserID; }
    const QString &ShownUserName() const { return m_shownUserName; }
    int MicKind() const { return m_micKind; }
    bool ShowsOwnUser() const { return m_own; }
    bool AudioOn() const { return m_audioOn; }
    bool VideoOn() const { return m_videoOn; }
    int CaptureCount() const { return m_captureCount; }
    const QString &StreamAddress() const { return m_address; }
    int StreamPort() const { return m_port; }
    // The number of the rank picture "Dat/<number>.gif" shown beside the name; 0 when empty.
    int RankPicture() const { return m_rankPicture; }

    // The engine, or null when its library could not give one (EngineError says why).
    IAVEngine *Engine() const { return m_engine; }
    bool HasEngine() const { return m_engine != nullptr; }
    const QString &EngineError() const { return m_engineError; }

    // The signed-in user's media key of the room's connection, handed to the engine before each stream.
    void SetMediaKey(const QByteArray &key) { m_mediaKey = key; }
    // The microphone strip's send mute and playback level (0 to 65535), handed to the slot's engine, which
    // keeps them for the streams it opens later.
    void SetSendMute(bool on);
    void SetPlaybackVolume(int volume);

    // Puts a user into the slot: own is set when he is the signed-in user; address (dotted IPv4) and port
    // are the media server's and his stream's; streamConstant and streamOwn are the stream's parameters (the
    // room passes 100 and the own flag again). Showing a user on a showing slot replaces him.
    void StartShow(bool own, int account, const QString &name, int level, int rank, int micKind,
                   const QString &address, int port, int streamConstant, bool streamOwn);
    // Empties the slot and closes the stream.
    void StopShow() override;
    // A new name for the user shown (the engine reported a rename).
    void RenameShownUser(const QString &name) override;
    // Hides the slot and destroys it once the event being handled is over; its name is given up at once, so
    // that a new slot may take it.
    void DisposeFrame() override;

    // Makes the slot a floating one: the tool bar becomes its title bar with the close button, and it can be
    // dragged.
    void SetFloating();
    bool IsFloating() const { return m_floating; }

    // ---- Handlers ----
    // The menu, opened by btnVideoRecvMenu while a user is shown; "取消主持" shows only for a public
    // microphone.
    void btnVideoRecvMenuClick();
    void popMenuPopup();
    // The close button of a floating slot: OnCloseVideo, then a slot still showing somebody empties itself
    // and goes.
    void btnCloseVideoClick();
    // A click on the picture or on the name.
    void ShownUserClick();
    // Whether a left press at `pos` of `pressed` (one of the slot's drag areas) starts a drag of a floating
    // slot: within the first 20 pixels from the top and inside the width, or anywhere on the picture of a
    // private microphone.
    bool StartsDrag(const QWidget *pressed, const QPoint &pos) const;
    // The tool bar check of Timer1.
    void Timer1Timer();
    // The switches act only while a user is shown.
    void btnZoomInClick();
    void btnVideoSwitchClick();
    void btnAudioSwitchClick();
    // Writes the picture shown to CaptureFolder + "/<account><counter>.bmp"
    // (the counter as "%.3d", existing files skipped) and raises OnCaptureVideo when the engine wrote it.
    void btnCaptureVideoClick();
    void btnGift1Click();
    void btnGift2Click();

    // Where the pointer is, in screen coordinates (the tool bar check reads it); replaceable.
    std::function<QPoint()> CursorPos;

    // ---- IAVEngineSink ----
    void OnVideoOut() override;
    void OnVolumeOut(uint32_t volume) override;
    void OnFFTOut(const int16_t *data, int32_t length) override;
    void OnClick() override;
    void OnMouseDown() override;
    void OnStreamFailed(int32_t reason) override;
    // The text a slot shows over the picture for a failed stream, and the room's system line for it.
    static QString StreamFailureText(int reason);
    static QString StreamFailureLine(int reason);
    // The reason of the last failure of the stream shown, 0 while it is fine.
    int StreamFailure() const { return m_streamFailure; }

    QWidget *pnlVideoTop = nullptr;
    QLabel *lblTitle = nullptr; // floating slots: the microphone's kind
    QToolButton *btnZoomIn = nullptr;
    QToolButton *btnVideoSwitch = nullptr;
    QToolButton *btnAudioSwitch = nullptr;
    QToolButton *btnCaptureVideo = nullptr;
    QToolButton *btnCloseVideo = nullptr;
    QWidget *pnlVideoClient = nullptr;
    QWidget *avngn = nullptr;
    QLabel *imgFlash = nullptr;
    QLabel *imgVideoBack = nullptr;
    QLabel *lblSlot = nullptr;
    TSpectrumPanel *pnlSpectrum = nullptr;
    QWidget *pnlOnMic = nullptr; // only without an engine: the holder on the air, in place of his picture
    QWidget *pnlVideoBottom = nullptr;
    QLabel *imgGif = nullptr;
    QLabel *lblName = nullptr;
    QToolButton *btnGift1 = nullptr;
    QToolButton *btnGift2 = nullptr;
    QToolButton *btnVideoRecvMenu = nullptr;
    QMenu *popMenu = nullptr;
    QAction *miSelectChat = nullptr;
    QAction *miSelectGift = nullptr;
    QAction *miCancelMic = nullptr;
    QAction *miFindUser = nullptr;
    QTimer *Timer1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void buildToolBar();
    void buildVideoArea(TResDLL *res);
    void buildBottomBar();
    void buildMenu();
    // The empty slot's state and looks (StopShow without closing the stream).
    void clear();
    // Places the pictures, the state label and the spectrum in the picture area after a resize.
    void layoutVideoArea();
    void placeSpectrum();
    void placeToolBar();
    void setToolButtonsVisible(bool visible);
    void updateSlotText();
    QString stateText() const;
    // Logs a failed engine call; returns whether it succeeded.
    bool engineCall(const char *what, int32_t result) const;
    bool dragEvent(QWidget *w, QEvent *event, bool clickable);

    int m_number;
    bool m_floating = false;
    IAVEngine *m_engine = nullptr;
    QString m_engineError;
    QByteArray m_mediaKey;
    QMovie *m_waitMovie = nullptr;
    QPixmap m_videoBack; // the background picture at its own size, shared by every slot
    void fitVideoBack();
    bool m_videoOutPosted = false;
    int m_streamFailure = 0;
    bool m_spectrumPlaced = false;
    // A press on a drag area: where the slot was grabbed (in the slot), and whether it has moved since.
    QWidget *m_pressed = nullptr;
    QPoint m_grab;
    QPoint m_pressGlobal;
    bool m_dragging = false;
    bool m_moved = false;
    // The engine's click that ends a drag of the picture is no selection.
    bool m_swallowClick = false;
    int m_shownUserID = 0;
    QString m_shownUserName;
    int m_micKind = -1;
    bool m_own = false;
    bool m_audioOn = false;
    bool m_videoOn = false;
    int m_captureCount = 0;
    QString m_address;
    int m_port = 0;
    int m_streamConstant = 0;
    bool m_streamOwn = false;
    int m_rankPicture = 0;
    QMovie *m_rankMovie = nullptr;
};
