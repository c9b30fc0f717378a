#include "HTMLRoomNote.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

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
