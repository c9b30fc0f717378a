#include "HTMLRoomNote.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTextDocument>
#include <QtMath>

THTMLRoomNote::THTMLRoomNote(QWidget *parent)
    : TSafeTextBrowser(parent)
{
    setObjectName(QStringLiteral("HTMLRoomNote"));
    // Every navigation is cancelled: a click only reports the address (anchorClicked), which nobody follows.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    fitToNote();
}

void THTMLRoomNote::InitNote(const QString &picturePath, const QString &colour)
{
    QFont f = font();
    f.setPointSize(picturePath.isEmpty() ? 10 : 11);
    document()->setDefaultFont(f);
    document()->setDocumentMargin(picturePath.isEmpty() ? 2 : 0);
    document()->setDefaultStyleSheet(QStringLiteral("body { color: #000000; }"));
    setStyleSheet(picturePath.isEmpty()
                      ? QStringLiteral("QTextBrowser#HTMLRoomNote { border: 1px solid #E8C88A; background-color: %1; }")
                            .arg(colour)
                      : QStringLiteral("QTextBrowser#HTMLRoomNote { border: 1px solid #E8C88A; background-color: %1;"
                                       " background-image: url(\"%2\"); }")
                            .arg(colour, picturePath));
    SetNote(m_html);
}

void THTMLRoomNote::SetNote(const QString &html)
{
    m_html = html;
    setHtml(html);
    fitToNote();
}

void THTMLRoomNote::resizeEvent(QResizeEvent *e)
{
    TSafeTextBrowser::resizeEvent(e);
    if (e->oldSize().width() != e->size().width())
        fitToNote();
}

void THTMLRoomNote::fitToNote()
{
    // Lay the note out at the width it is shown at (without a scroll bar) and take its height, so that no
    // line is cut; past the limit the strip keeps its height and scrolls.
    QTextDocument *doc = document();
    const int frame = 2 * frameWidth();
    doc->setTextWidth(qMax(1, width() - frame));
    const int oneLine = QFontMetrics(doc->defaultFont()).lineSpacing() + 2 * int(doc->documentMargin());
    const int content = qMax(oneLine, qCeil(doc->size().height()));
    const bool scrolls = content + frame > MaxNoteHeight;
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setFixedHeight(scrolls ? MaxNoteHeight : content + frame);
}

void THTMLRoomNote::contextMenuEvent(QContextMenuEvent *e)
{
    e->accept();
}

void THTMLRoomNote::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::RightButton) {
        e->accept();
        return;
    }
    TSafeTextBrowser::mouseDoubleClickEvent(e);
}
