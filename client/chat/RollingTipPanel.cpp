/*
 * A marquee strip: ShowTip loads HTML into a private document laid out on one unwrapped line, and
 * m_offset, the x of the tip's start within the strip, begins at the right edge. Each timer tick,
 * Step moves the offset left by ScrollAmount. paintEvent draws the document shifted to that
 * offset, centred vertically and clipped one pixel inside the frame. The timer runs only while the
 * strip is visible and holds content; show, hide and ShowTip switch it on or off.
 */
#include "RollingTipPanel.h"

#include "CommonServices.h"
#include "SafeDocuments.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>

namespace {

// The strip's page: its pictures through the one safe loader; style sheets and anything else refused.
class TTipDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    // Every resource the tip's HTML asks for goes through LoadSafeResource with the program
    // folder.
    QVariant loadResource(int type, const QUrl &name) override { return LoadSafeResource(type, name, ProgramDir()); }
};

} // namespace

TRollingTipPanel::TRollingTipPanel(QWidget *parent)
    : QFrame(parent)
    , m_doc(new TTipDocument(this))
    , m_timer(new QTimer(this))
{
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_StyledBackground);
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(10);
    m_doc->setDefaultFont(f);
    // With no margin, the offset and idealWidth measure the text itself.
    m_doc->setDocumentMargin(0);
    QTextOption option = m_doc->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    m_doc->setDefaultTextOption(option);
    // The classes of the engine's lines, as the chat views style them.
    m_doc->setDefaultStyleSheet(QStringLiteral("body { color: #000000; } a { color: #1F5FB8; text-decoration: none; }"
                                               " .nickrgb { color: #1F5FB8; } .red { color: #E0201A; }"
                                               " img { vertical-align: middle; }"));
    m_timer->setInterval(ScrollDelay);
    connect(m_timer, &QTimer::timeout, this, &TRollingTipPanel::Step);
}

void TRollingTipPanel::ShowTip(const QString &html)
{
    m_html = html;
    m_doc->setHtml(html);
    // A width of -1 lays the line out at its natural width, so idealWidth is the whole tip's
    // width.
    m_doc->setTextWidth(-1);
    // The tip starts just past the right edge and rolls in from there.
    m_offset = contentsRect().width();
    updateTimer();
    update();
}

bool TRollingTipPanel::Rolling() const
{
    return m_timer->isActive();
}

void TRollingTipPanel::Step()
{
    m_offset -= ScrollAmount;
    // The tip wraps once its whole width has left the left edge. For example, a 300 px tip in a
    // 200 px strip moves left from 200, and when the offset drops below -300 it resets to 200.
    if (m_offset < -int(m_doc->idealWidth() + 0.5))
        m_offset = contentsRect().width();
    update();
}

void TRollingTipPanel::SetOffset(int x)
{
    m_offset = x;
    update();
}

void TRollingTipPanel::updateTimer()
{
    // An empty document stops the timer, so an empty strip is never repainted on a tick.
    if (isVisible() && !m_doc->isEmpty())
        m_timer->start();
    else
        m_timer->stop();
}

void TRollingTipPanel::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    const QRect area = contentsRect().adjusted(1, 1, -1, -1);
    p.setClipRect(area);
    if (m_doc->isEmpty())
        return;
    const qreal height = m_doc->documentLayout()->documentSize().height();
    // Vertical centring: with an area 48 high and a document 16 high, the line starts 16 px below
    // the area's top.
    p.translate(area.left() + m_offset, area.top() + (area.height() - height) / 2.0);
    QAbstractTextDocumentLayout::PaintContext context;
    // Text is painted black whatever the widget's palette says.
    context.palette.setColor(QPalette::Text, Qt::black);
    m_doc->documentLayout()->draw(&p, context);
}

void TRollingTipPanel::contextMenuEvent(QContextMenuEvent *e)
{
    // Accepting the event keeps it from reaching a parent, so no menu opens.
    e->accept();
}

void TRollingTipPanel::keyPressEvent(QKeyEvent *e)
{
    e->accept(); // the strip takes no typing
}

void TRollingTipPanel::showEvent(QShowEvent *e)
{
    QFrame::showEvent(e);
    updateTimer();
}

void TRollingTipPanel::hideEvent(QHideEvent *e)
{
    QFrame::hideEvent(e);
    m_timer->stop();
}

void TRollingTipPanel::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    // After the strip shrinks, a tip still waiting beyond the right edge is pulled back to the new
    // edge.
    if (m_offset > contentsRect().width())
        m_offset = contentsRect().width();
}
