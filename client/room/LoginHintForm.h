#pragma once
// The room-creation hint: a small borderless window over the desktop that shows what a room being opened
// is doing ("正在创建房间...", "正在连接房间服务器...") on the "loginhint" picture of the resource library,
// keeps the hall disabled meanwhile and guards against a room that never answers: 15 seconds after a room
// is attached, the user is told "与服务器连接失败！" and that room is closed.
//
// One instance for the process (frmLoginHint), created by the hall. Hiding it, for any reason, enables
// the hall again, stops the guard and lets go of the room.
#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;
class TResDLL;

class TfrmLoginHint : public QWidget
{
    Q_OBJECT
public:
    // hall: the window kept disabled while a room is being created and the owner of the time-out box;
    // res: the resource library the background picture is read from (null: a plain window).
    explicit TfrmLoginHint(QWidget *hall = nullptr, TResDLL *res = nullptr);
    ~TfrmLoginHint() override;

    void SetHall(QWidget *hall) { m_hall = hall; }
    QWidget *Hall() const { return m_hall; }

    // Shows the text at once (the label is repainted before the call returns).
    void SetText(const QString &text);
    QString Text() const;

    // Disables the hall, shows the hint and lets pending window messages through.
    void ShowForHall();
    // Stores the room and starts the 15-second guard.
    void AttachRoom(QWidget *room);
    QWidget *AttachedRoom() const { return m_room; }
    // Hides the hint (enabling the hall, stopping the guard, letting go of the room).
    void Hide();
    // A room that is done with the hint hides it, unless the hint already serves another room that is
    // being opened: that room keeps its guard and the hall stays disabled for it.
    void HideFor(QWidget *room);

    QLabel *lblHint = nullptr;
    QTimer *tmrTimeOver = nullptr;
    void tmrTimeOverTimer();

protected:
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void released();

    QPointer<QWidget> m_hall;
    QPointer<QWidget> m_room;
    QImage m_background;
};

// The process-wide hint; null until the hall creates it.
extern TfrmLoginHint *frmLoginHint;
