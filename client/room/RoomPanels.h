#pragma once
// The places of the room window that the media and gift modules fill: the three public-microphone video
// slots (frameAV1 to frameAV3), the microphone strip under them (frameUserCtr) and the gift area
// (pnlGift). Each is laid out with its parts and its skin elements so that the window is complete while
// the video engine, the microphone managers and the gift catalogue are not connected to it; each offers
// only what the room window already calls on it.
#include <QFrame>
#include <QString>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;

// One public-microphone slot: the video area with its waiting picture, and the bottom bar with the rank
// picture, the holder's name and the gift buttons.
class TRoomVideoSlot : public QFrame
{
    Q_OBJECT
public:
    // number: 1 to 3, top to bottom.
    TRoomVideoSlot(int number, QWidget *parent = nullptr);

    int ShownUserID() const { return m_shownUserID; }
    const QString &ShownUserName() const { return m_shownUserName; }
    int MicKind() const { return m_micKind; }
    // Empties the slot.
    void StopShow();

    QWidget *pnlVideoClient = nullptr;
    QLabel *imgVideoBack = nullptr;
    QLabel *lblSlot = nullptr;
    QWidget *pnlVideoBottom = nullptr;
    QLabel *imgGif = nullptr;
    QLabel *lblName = nullptr;
    QToolButton *btnGift1 = nullptr;
    QToolButton *btnGift2 = nullptr;
    QToolButton *btnVideoRecvMenu = nullptr;

private:
    int m_number;
    int m_shownUserID = 0;
    QString m_shownUserName;
    int m_micKind = -1;
};

// The microphone strip: the microphone button, the send and receive volumes with their mute buttons,
// "高级设置" and "私麦管理".
class TRoomMicStrip : public QFrame
{
    Q_OBJECT
public:
    explicit TRoomMicStrip(QWidget *parent = nullptr);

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
