#pragma once
// The places of the room window that the media and gift modules fill: the three public-microphone video
// slots (frameAV1 to frameAV3), the microphone strip under them (frameUserCtr) and the gift area
// (pnlGift). Each is laid out with its parts and its skin elements so that the window is complete while
// the video engine, the microphone managers and the gift catalogue are not connected to it; each offers
// only what the room window already calls on it.
#include "PriMicMng.h"

#include <QFrame>
#include <QPoint>
#include <QString>

#include <functional>

class QComboBox;
class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QMovie;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;

// One microphone slot: the video area with its waiting picture, and the bottom bar with the rank picture,
// the holder's name, the gift buttons and the menu button. While a user holds the microphone the video
// area shows him as on the air (his name, the slot and a microphone); the stream itself waits for the video
// engine, so the slot records the address and port it was given without opening anything.
//
// The room has three fixed slots for the public microphones and creates a floating one for each private
// microphone (SetFloating): a floating slot has a title bar with its close button, is dragged by its title
// bar, its bottom bar, its name or its video, and is removed by the room's private-microphone manager.
//
// The slot never calls the engine; it raises events with the user shown (0 and an empty name when empty):
//   menu "选中聊天", a click on the video or the name  -> OnSelectUserToChat
//   menu "选中赠送", a click on the video or the name  -> OnSelectUserToGift
//   menu "用户定位", a click on the video or the name  -> OnFindUserInUserList
//   menu "取消主持" (public microphones only)          -> OnCancelMic
//   the close button (floating slots)                 -> OnCloseVideo
// A click raises the three selection events in that order.
class TRoomVideoSlot : public QFrame, public IPriMicFrame
{
    Q_OBJECT
public:
    // number: 1 to 3 for the fixed slots, top to bottom; 0 for a floating slot.
    TRoomVideoSlot(int number, QWidget *parent = nullptr);

    using TSelectUser = std::function<void(int account, const QString &name)>;
    TSelectUser OnSelectUserToChat;
    TSelectUser OnSelectUserToGift;
    TSelectUser OnFindUserInUserList;
    TSelectUser OnCancelMic;
    std::function<void(int account)> OnCloseVideo;

    int Number() const { return m_number; }
    int ShownUserID() const { return m_shownUserID; }
    const QString &ShownUserName() const { return m_shownUserName; }
    int MicKind() const { return m_micKind; }
    bool ShowsOwnUser() const { return m_own; }
    const QString &StreamAddress() const { return m_address; }
    int StreamPort() const { return m_port; }
    // The number of the rank picture "Dat/<number>.gif" shown beside the name; 0 when empty.
    int RankPicture() const { return m_rankPicture; }

    // Puts a user into the slot: own is set when he is the signed-in user; address and port are the video
    // server's; streamConstant and streamOwn are the stream's parameters (the room passes 100 and the own
    // flag again). Showing a user on a showing slot replaces him.
    void StartShow(bool own, int account, const QString &name, int level, int rank, int micKind,
                   const QString &address, int port, int streamConstant, bool streamOwn);
    // Empties the slot.
    void StopShow() override;
    // A new name for the user shown (the engine reported a rename).
    void RenameShownUser(const QString &name) override;
    // Hides the slot and destroys it once the event being handled is over; its name is given up at once, so
    // that a new slot may take it.
    void DisposeFrame() override;

    // Makes the slot a floating one: the title bar with the close button, and dragging.
    void SetFloating();
    bool IsFloating() const { return m_floating; }

    // The slot's menu, opened by btnVideoRecvMenu while a user is shown; "取消主持" shows only for a public
    // microphone.
    void btnVideoRecvMenuClick();
    void popMenuPopup();
    // The close button of a floating slot: OnCloseVideo, then a slot still showing somebody empties itself
    // and goes.
    void btnCloseVideoClick();
    // A click on the video or on the name.
    void ShownUserClick();
    // Whether a left press at `pos` of `pressed` (one of the slot's drag areas) starts a drag of a floating
    // slot: within the first 20 pixels from the top and inside the width, or anywhere on the video of a
    // private microphone.
    bool StartsDrag(const QWidget *pressed, const QPoint &pos) const;

    QWidget *pnlVideoTop = nullptr; // floating slots: title bar
    QLabel *lblTitle = nullptr;
    QToolButton *btnCloseVideo = nullptr;
    QWidget *pnlVideoClient = nullptr;
    QLabel *imgVideoBack = nullptr;
    QLabel *lblSlot = nullptr;
    QWidget *pnlOnMic = nullptr; // the holder on the air, in place of the video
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString stateText() const;

    int m_number;
    bool m_floating = false;
    // A press on a drag area: where the slot was grabbed (in the slot), and whether it has moved since.
    QWidget *m_pressed = nullptr;
    QPoint m_grab;
    QPoint m_pressGlobal;
    bool m_dragging = false;
    bool m_moved = false;
    int m_shownUserID = 0;
    QString m_shownUserName;
    int m_micKind = -1;
    bool m_own = false;
    QString m_address;
    int m_port = 0;
    int m_streamConstant = 0;
    bool m_streamOwn = false;
    int m_rankPicture = 0;
    QMovie *m_rankMovie = nullptr;
};

// The microphone strip: the microphone button, the send and receive volumes with their mute buttons,
// "高级设置" and "私麦管理". The microphone button opens the microphone menu popMic ("公麦" 1,
// "私麦(所有人可连)" 2, "私麦(VIP可连)" 3, "私麦(需我同意可连)" 4, "下麦" 0), whose items raise
// OnMicRequest with their kind; the room window answers it.
class TRoomMicStrip : public QFrame
{
    Q_OBJECT
public:
    explicit TRoomMicStrip(QWidget *parent = nullptr);

    std::function<void(int kind)> OnMicRequest;
    QMenu *popMic = nullptr;
    // The menu's items in order, with their kinds as data.
    QList<QAction *> MicActions() const;

    // The microphone button's look for a microphone kind: -1 and 0 off, 1 to 4 the kind.
    void SetMicState(int kind);
    int MicState() const { return m_micState; }

    QToolButton *btnMic = nullptr;
    QToolButton *btnSendMute = nullptr;
    QSlider *tbSendVolume = nullptr;
    QToolButton *btnRecvMute = nullptr;
    QSlider *tbRecvVolume = nullptr;
    QPushButton *btnAdvanceSet = nullptr;
    QPushButton *btnPersonMicmanager = nullptr;

private:
    int m_micState = 0;
};

// The gift area: six category tabs of gifts and the bottom band with the recipient, the count, the
// user's points and coins and the two links.
class TRoomGiftArea : public QFrame
{
    Q_OBJECT
public:
    explicit TRoomGiftArea(QWidget *parent = nullptr);

    // Shows the two numbers in decimal after "金币：" and "积分：".
    void SetBalance(int coins, int points);
    // The recipient box: a user is added once (then selected), renamed in place, removed (no selection
    // afterwards when he was the selected one). Users the box lacks are ignored.
    void AddRecipient(int account, const QString &name);
    void RenameRecipient(int account, const QString &name);
    void RemoveRecipient(int account);
    // The selected recipient's account, 0 for none.
    int SelectedRecipient() const;

    QTabWidget *pcGift = nullptr;
    QListWidget *lvGift[6] = {};
    QWidget *pnlGiftValue = nullptr;
    QComboBox *cbbRecipient = nullptr;
    QComboBox *cbbCount = nullptr;
    QLabel *lblPoints = nullptr;
    QLabel *lblCoins = nullptr;
    QPushButton *btnExchange = nullptr;
    QPushButton *btnMyGift = nullptr;
};
