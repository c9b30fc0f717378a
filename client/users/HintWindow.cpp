/*
 * Shows a small frameless hint window that does not take activation or focus and lets mouse events
 * pass through it. ShowHint stores the text, sizes the window from its longest line and its line
 * count, and moves it below the given point. paintEvent then draws the tooltip palette's base, a
 * one-pixel frame and one row per line.
 */
#include "HintWindow.h"

#include <QPainter>
#include <QToolTip>

namespace {
constexpr int kMargin = 3;
}

THintWindow::THintWindow(QWidget *parent) : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFont(QFont(QStringLiteral("宋体"), 9));
}

QStringList THintWindow::Lines() const { return m_text.split(QLatin1Char('\r')); }

QSize THintWindow::sizeHint() const
{
    const QFontMetrics fm(font());
    int width = 0;
    const QStringList lines = Lines();
    for (const QString &line : lines)
        width = qMax(width, fm.horizontalAdvance(line));
    // The extra 2 pixels of width hold the one-pixel frame on each side. For example, two lines
    // with advances 12 and 24 and a line height of 12 give 24+6+2 = 32 by 2*12+6 = 30.
    return QSize(width + 2 * kMargin + 2, int(lines.size()) * fm.height() + 2 * kMargin);
}

void THintWindow::ShowHint(const QString &text, const QPoint &globalPos, int cursorHeight)
{
    // Size and repaint only when the text changes or the window was hidden; a pointer move with
    // the same text only moves the window.
    if (text != m_text || !isVisible()) {
        m_text = text;
        resize(sizeHint());
        update();
    }
    move(globalPos + QPoint(0, cursorHeight));
    if (!isVisible())
        show();
}

void THintWindow::HideHint()
{
    if (isVisible())
        hide();
}

void THintWindow::paintEvent(QPaintEvent *)
{
    const QPalette pal = QToolTip::palette();
    QPainter p(this);
    p.fillRect(rect(), pal.color(QPalette::ToolTipBase));
    p.setPen(pal.color(QPalette::Shadow));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(pal.color(QPalette::ToolTipText));
    p.setFont(font());
    const QFontMetrics fm(font());
    int y = kMargin;
    for (const QString &line : Lines()) {
        // Text starts one pixel inside the margin to clear the frame, and the rectangle's width
        // matches the 2*kMargin+2 added in sizeHint.
        p.drawText(QRect(kMargin + 1, y, width() - 2 * kMargin - 2, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   line);
        y += fm.height();
    }
}
