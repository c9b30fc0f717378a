#pragma once
// The places of the room window that the media and gift modules fill: the microphone strip under the
// video slots (frameUserCtr) and the gift area (pnlGift). Each is laid out with its parts and its skin
// elements so that the window is complete while the microphone managers and the gift catalogue are not
// connected to it; each offers only what the room window already calls on it. The video slots are
// TframeAVShow (AVShowFrame.h).
#include <QFrame>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;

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
