/*
 * Implements the room window's commands besides chat, and the window shake. The shake rules are
 * free functions in roomactions that take plain values and touch no widget: CheckShake decides
 * whether a send is allowed, ShakeDirections picks the way the window may move inside the screen,
 * ShakeOffset gives the position for each step and ShakeGoesOn ends the run. TRoomWindowActions
 * connects the chat frame's buttons to its handlers, runs the shake from a 40 ms timer, adds the
 * menu button to the pane's top bar and filters that bar's mouse events to drag or maximise the
 * window.
 */
#include "RoomActions.h"

#include "ChatText.h"
#include "ChatViewFrame.h"
#include "ResDLL.h"
#include "ResModule.h"
#include "RoomChat.h"
#include "RoomContext.h"
#include "RoomSettingsPane.h"

#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>

namespace roomactions {

QString PaidRankRefusalLine()
{
    return QStringLiteral("<a href=\"\" target=\"_blank\">注册用户暂时无法使用此功能，请升级成VIP用户！</a>");
}

TShakeRefusal CheckShake(int level, int targetAccount, qint64 now, qint64 lastShake)
{
    // Only the low byte of the level counts: 0x10A has low byte 10 and passes, while 0x109 has low
    // byte 9 and is refused.
    if ((level & 0xFF) <= 9)
        return TShakeRefusal::NoRight;
    if (targetAccount <= 0)
        return TShakeRefusal::NoTarget;
    // 10000 ms after the last shake passes and 9999 ms does not. With lastShake left at
    // NeverShaken the difference is large and positive, so the first shake passes this check.
    if (now - lastShake < ShakeIntervalMs)
        return TShakeRefusal::TooOften;
    return TShakeRefusal::None;
}

QString ShakeRefusalText(TShakeRefusal r)
{
    switch (r) {
    case TShakeRefusal::NoRight: return QStringLiteral("您没有发送窗口抖动的权限。");
    case TShakeRefusal::NoTarget: return QStringLiteral("请选择一个有效用户。");
    case TShakeRefusal::TooOften: return QStringLiteral("您发送窗口抖动过于频繁，请稍候再发。");
    case TShakeRefusal::None: break;
    }
    // None maps to an empty string; the caller shows text only for a refusal.
    return QString();
}

TShakeDirections ShakeDirections(const QRect &frame, const QRect &available)
{
    TShakeDirections d;
    if (available.isEmpty())
        return d;
    // Towards the side with room; neither way when the window fills the screen in that direction.
    d.sx = frame.right() + ShakeStep <= available.right() ? 1 : frame.left() - ShakeStep >= available.left() ? -1 : 0;
    d.sy = frame.top() - ShakeStep >= available.top() ? 1 : frame.bottom() + ShakeStep <= available.bottom() ? -1 : 0;
    return d;
}

QPoint ShakeOffset(int step, const TShakeDirections &d)
{
    // right, up, left, down: after steps 0..3 the window stands at (3,0), (3,-3), (0,-3), (0,0).
    switch (step % 4) {
    case 0: return QPoint(ShakeStep * d.sx, 0);
    case 1: return QPoint(ShakeStep * d.sx, -ShakeStep * d.sy);
    case 2: return QPoint(0, -ShakeStep * d.sy);
    // Every fourth step brings the window back to the origin. The last step, 16, is case 0 and
    // leaves it 3 pixels aside, so shakeTick moves it back when it stops.
    default: return QPoint(0, 0);
    }
}

// At 40 ms a tick, 17 steps take about 680 ms, so the step count usually ends the run; the 2000 ms
// bound ends it when ticks are delayed.
bool ShakeGoesOn(int counter, qint64 elapsedMs) { return counter < ShakeMaxSteps && elapsedMs <= ShakeMaxMs; }

} // namespace roomactions

using namespace roomactions;

TRoomWindowActions::TRoomWindowActions(TRoomContext &context, QWidget *window, TRoomChat *chat,
                                       TRoomSettingsPane *pane)
    : QObject(window), m_context(context), m_window(window), m_chat(chat), m_pane(pane)
{
    // A steady clock, so changing the wall clock neither shortens the 10 second wait between
    // shakes nor lengthens a shake run. Callers may assign another function.
    Now = [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
    // The timer is a child of this object, so it is deleted with it.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("tmrShake"));
    m_timer->setInterval(ShakeTimerMs);
    connect(m_timer, &QTimer::timeout, this, [this] { shakeTick(); });

    // The buttons and the MenuItem1 action belong to the chat frame. These connections use this
    // object as their context, so they end when it is destroyed.
    TframeChatView *frame = m_chat->frameChatView();
    connect(frame->btnShakeSomeBody, &QToolButton::clicked, this, [this] { btnShakeSomeBodyClick(); });
    connect(frame->btnBet, &QToolButton::clicked, this, [this] { btnBetClick(); });
    connect(frame->btnFavorites, &QToolButton::clicked, this, [this] { btnFavoritesClick(); });
    connect(frame->MenuItem1, &QAction::triggered, this, [this] { MenuItem1Click(); });

    // The window's own menu: the icon legend and the about command.
    m_menu = new QMenu(window);
    m_menu->setObjectName(QStringLiteral("popRoomMenu"));
    // The same action as the frame's MenuItem1, so choosing it from this menu also runs
    // MenuItem1Click through the connection above.
    m_menu->addAction(frame->MenuItem1);
    m_menu->addSeparator();
    m_about = m_menu->addAction(QStringLiteral("关于 Quilvane科技 (&A)  "));
    m_about->setObjectName(QStringLiteral("miAbout"));
    // The about entry carries 99 as its data, its command number.
    m_about->setData(99);
    connect(m_about, &QAction::triggered, this, [this] { AboutClick(); });
    m_menuButton = new QToolButton(pane->pnlTop());
    m_menuButton->setObjectName(QStringLiteral("btnRoomMenu"));
    m_menuButton->setText(QStringLiteral("菜单"));
    m_menuButton->setToolTip(QStringLiteral("菜单"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setCursor(Qt::PointingHandCursor);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setMenu(m_menu);
    // Without a layout on the top bar, the button is still a child of the bar but no layout places
    // it.
    if (QLayout *top = pane->pnlTop()->layout())
        top->addWidget(m_menuButton);

    // The filter receives every event of the top bar; eventFilter acts only for that object.
    pane->pnlTop()->installEventFilter(this);
}

void TRoomWindowActions::systemLine(const QString &html) { m_chat->ShowSystemLine(html); }

// ---- Shake ------------------------------------------------------------------------------------------------

void TRoomWindowActions::btnShakeSomeBodyClick()
{
    int account = 0;
    QString name;
    m_chat->GetChatTarget(account, name);
    // Without an engine or user the level is 0, which CheckShake refuses as NoRight.
    const TMyUserData *me = m_context.Engine ? m_context.Engine->GetMyUser() : nullptr;
    const qint64 now = Now();
    const TShakeRefusal refusal = CheckShake(me ? me->RoomLevel : 0, account, now, m_lastShake);
    if (refusal != TShakeRefusal::None) {
        systemLine(ShakeRefusalText(refusal));
        return;
    }
    // Only an accepted send records the time, so a refused attempt does not restart the 10 second
    // wait.
    m_lastShake = now;
    // The name is escaped because the system line is shown as HTML.
    systemLine(QStringLiteral("您向%1(%2)发送了一个窗口抖动。").arg(EscapeHtml(name), QString::number(account)));
    if (m_context.Engine)
        m_context.Engine->Shake(account);
    // The sender's own window shakes as well.
    StartShake();
}

void TRoomWindowActions::StartShake()
{
    // A maximised or minimised window has nowhere to go; it stays as it is.
    if (m_window->isMaximized() || m_window->isMinimized() || m_window->isFullScreen())
        return;
    // A shake that starts while one is running resets the counter and the clock but keeps the
    // first origin and directions, so the window still ends where it stood before any shaking.
    if (!m_timer->isActive()) {
        m_shakeOrigin = m_window->pos();
        // With no screen at all the area is empty, and ShakeDirections returns the defaults: right
        // and up first.
        QScreen *s = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        m_shakeDirections = ShakeDirections(m_window->frameGeometry(), s ? s->availableGeometry() : QRect());
    }
    m_shakeCounter = 0;
    m_shakeStart = Now();
    m_timer->start();
}

bool TRoomWindowActions::Shaking() const { return m_timer->isActive(); }

void TRoomWindowActions::shakeTick()
{
    // The tick that fails the limits takes no step; it moves the window back to the origin and
    // stops the timer.
    if (!ShakeGoesOn(m_shakeCounter, Now() - m_shakeStart)) {
        m_timer->stop();
        m_window->move(m_shakeOrigin);
        return;
    }
    // Offsets are taken from the origin, not added up from move to move, so a missed tick cannot
    // drift the window.
    m_window->move(m_shakeOrigin + ShakeOffset(m_shakeCounter, m_shakeDirections));
    ++m_shakeCounter;
}

// ---- Dice, favourites, legend, about -------------------------------------------------------------------

void TRoomWindowActions::btnBetClick()
{
    const TMyUserData *me = m_context.Engine ? m_context.Engine->GetMyUser() : nullptr;
    // A missing engine or user gets the same refusal line as an unpaid rank.
    if (!me || !IsPaidRank(me->Rank)) {
        systemLine(PaidRankRefusalLine());
        return;
    }
    // Reached only with an engine, because me is non-null only when the engine exists.
    m_context.Engine->PlayDice(1);
}

void TRoomWindowActions::btnFavoritesClick()
{
    if (m_context.Engine)
        m_context.Engine->AddFavorite();
}

void TRoomWindowActions::MenuItem1Click()
{
    // A new dialog is built on each call and deletes itself when closed, so repeated opens leave
    // no dialogs behind.
    auto *legend = new QDialog(m_window);
    legend->setObjectName(QStringLiteral("frmIconInfo"));
    legend->setWindowTitle(QStringLiteral("图标说明"));
    legend->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    legend->setAttribute(Qt::WA_DeleteOnClose);
    auto *picture = new QLabel(legend);
    picture->setObjectName(QStringLiteral("imgIconInfo"));
    picture->setAlignment(Qt::AlignCenter);
    QByteArray gif;
    TResDLL *res = m_context.Res ? m_context.Res->resDll() : nullptr;
    // If the resource library or its GIF is missing, the dialog still opens, with an empty
    // picture.
    if (res && res->loadGif(gif, QStringLiteral("icoinfos"), QStringLiteral("GIF"))) {
        QMovie *movie = TResDLL::createMovie(gif, picture);
        picture->setMovie(movie);
        movie->start();
    }
    // Its own way out, also where no desktop frame is drawn (Escape closes it too).
    auto *close = new QPushButton(QStringLiteral("关闭"), legend);
    close->setObjectName(QStringLiteral("btnClose"));
    QObject::connect(close, &QPushButton::clicked, legend, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(6, 0, 6, 6);
    bottom->addStretch(1);
    bottom->addWidget(close);
    auto *layout = new QVBoxLayout(legend);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture);
    layout->addLayout(bottom);
    legend->adjustSize();
    // The dialog is fixed at its natural size, so the user cannot resize it around the picture.
    legend->setFixedSize(legend->sizeHint());
    // Centred on the primary screen, not on the room window's screen.
    if (QScreen *s = QGuiApplication::primaryScreen())
        legend->move(s->availableGeometry().center() - legend->rect().center());
    legend->setWindowModality(Qt::ApplicationModal);
    legend->show();
}

void TRoomWindowActions::AboutClick()
{
    // ShowAbout is an optional callback of the context; nothing happens when none is set.
    if (m_context.ShowAbout)
        m_context.ShowAbout();
}

// ---- Top bar ---------------------------------------------------------------------------------------------

bool TRoomWindowActions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_pane->pnlTop())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Only a left press on a window that is neither maximised nor minimised starts a move;
        // other presses go on to default handling.
        if (e->button() != Qt::LeftButton || m_window->isMaximized() || m_window->isMinimized())
            break;
        // The window system moves the window as if its caption were dragged; where it cannot, by hand.
        QWindow *handle = m_window->windowHandle();
        // startSystemMove returns false where the platform cannot move the window for us. The
        // press is then consumed and MouseMove moves the window by hand.
        if (handle && handle->startSystemMove())
            return true;
        m_dragging = true;
        // Example: a press at global (500,300) with the window at (400,250) gives an offset of
        // (100,50), so a move to (520,310) puts the window at (420,260).
        m_dragOffset = e->globalPosition().toPoint() - m_window->pos();
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            m_window->move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // Ends a drag by hand; the release itself is not consumed.
        m_dragging = false;
        break;
    case QEvent::MouseButtonDblClick:
        // A double click also ends any drag, then switches between maximised and normal; a
        // minimised window is left alone.
        m_dragging = false;
        if (m_window->isMinimized())
            break;
        if (m_window->isMaximized())
            m_window->showNormal();
        else
            m_window->showMaximized();
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
