#pragma once
// The room window's own actions besides chat: the window shake (sending it with its right and rate, and
// showing it), the dice, the favourites, the icon legend "图标说明", the about box, and the top bar that
// drags the window and maximises it on a double click.
//
// Linux window managers offer no system menu a program may extend, so the about command (command 99 of
// the original system menu) and the icon legend sit in the window's own menu button "菜单" at the right
// end of the top bar.
#include "LevelsAndRanks.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <limits>

class QAction;
class QMenu;
class QTimer;
class QToolButton;
class QWidget;
class TRoomChat;
class TRoomSettingsPane;
struct TRoomContext;

namespace roomactions {

inline constexpr qint64 NeverShaken = std::numeric_limits<qint64>::min() / 2;
inline constexpr qint64 ShakeIntervalMs = 10000; // 9999 ms or less after the last shake is too soon
inline constexpr int ShakeTimerMs = 40;
inline constexpr int ShakeStep = 3;
inline constexpr int ShakeMaxSteps = 17;   // steps 0 to 16
inline constexpr qint64 ShakeMaxMs = 2000;

// The line a registered user gets for what only paid ranks may do (a link without an address).
QString PaidRankRefusalLine();

enum class TShakeRefusal { None, NoRight, NoTarget, TooOften };
// In order: level 9 or less (the low byte), no valid target, the last shake 9999 ms ago or less.
TShakeRefusal CheckShake(int level, int targetAccount, qint64 now, qint64 lastShake);
QString ShakeRefusalText(TShakeRefusal r);

// The shake moves right, up, left, down by 3 pixels; where the screen's edge leaves no room the move goes
// the other way, so the window never leaves the screen. sx +1 right first, -1 left first; sy +1 up first,
// -1 down first; 0 where the window fills the screen in that direction.
struct TShakeDirections
{
    int sx = 1;
    int sy = 1;
    bool operator==(const TShakeDirections &) const = default;
};
TShakeDirections ShakeDirections(const QRect &frame, const QRect &available);
// Where the window stands after step `step` (0-based), relative to where the shake began.
QPoint ShakeOffset(int step, const TShakeDirections &d);
// Whether step `counter` is taken `elapsedMs` after the start.
bool ShakeGoesOn(int counter, qint64 elapsedMs);

} // namespace roomactions

class TRoomWindowActions : public QObject
{
public:
    // window: the room window (the shaken one); the chat shows the lines and knows the target; the pane's
    // top bar drags the window and carries the menu button.
    TRoomWindowActions(TRoomContext &context, QWidget *window, TRoomChat *chat, TRoomSettingsPane *pane);

    // Milliseconds of a monotonic clock; replaceable.
    std::function<qint64()> Now;

    void btnShakeSomeBodyClick();
    void btnBetClick();
    void btnFavoritesClick();
    // The icon legend: a dialog with the resource library's picture "icoinfos", modal, made each time.
    void MenuItem1Click();
    // Command 99: a new about box.
    void AboutClick();

    // Starts the shake (a received one, or after sending one).
    void StartShake();
    void OnShake() { StartShake(); }
    bool Shaking() const;
    QTimer *tmrShake() const { return m_timer; }

    QToolButton *btnRoomMenu() const { return m_menuButton; }
    QMenu *popRoomMenu() const { return m_menu; }
    QAction *miAbout() const { return m_about; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void shakeTick();
    void systemLine(const QString &html);

    TRoomContext &m_context;
    QWidget *m_window;
    TRoomChat *m_chat;
    TRoomSettingsPane *m_pane;
    QTimer *m_timer = nullptr;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_about = nullptr;
    qint64 m_lastShake = roomactions::NeverShaken;
    int m_shakeCounter = 0;
    qint64 m_shakeStart = 0;
    QPoint m_shakeOrigin;
    roomactions::TShakeDirections m_shakeDirections;
    // Dragging by hand where the window system cannot move the window itself.
    bool m_dragging = false;
    QPoint m_dragOffset;
};
