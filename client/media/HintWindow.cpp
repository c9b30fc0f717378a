/*
 * A tooltip-style label that never takes activation and lets mouse events pass through. ShowHint
 * lays the label out again only when the text changes, but moves it on every call.
 */
#include "HintWindow.h"

#include <QToolTip>

THintWindow::THintWindow(QWidget *parent) : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
    setFont(QFont(QStringLiteral("宋体"), 9));
    setPalette(QToolTip::palette());
    setAutoFillBackground(true);
    setFrameShape(QFrame::Box);
    setMargin(2);
}

void THintWindow::ShowHint(const QString &text, const QPoint &globalPos, int cursorHeight)
{
    if (text != m_text) {
        m_text = text;
        QString shown = text;
        // Only CR is mapped, so "a\r\nb" becomes "a\n\nb" and shows an empty line between the two.
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        setText(shown);
        adjustSize();
    }
    // The label's top edge sits cursorHeight pixels below the given point, for example y 100 with
    // height 20 gives 120.
    move(globalPos + QPoint(0, cursorHeight));
    if (!isVisible())
        show();
}

void THintWindow::HideHint()
{
    if (isVisible())
        hide();
}
