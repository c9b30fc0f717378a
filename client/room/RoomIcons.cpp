/*
 * Draws the room's small icons in code and builds the flat tool buttons that carry them. StripIcon
 * paints on a transparent 16 x 16 pixmap. It compares the requested name against fixed names and
 * runs the branch that matches, and each branch draws with the given ink or with fixed colours. A
 * name that matches no branch leaves the pixmap transparent. StripButton only sets up a button;
 * the icon is passed in by the caller.
 */
#include "RoomIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QToolButton>
#include <QTransform>

namespace roomicons {

QIcon StripIcon(const char *what, const QColor &ink)
{
    QPixmap pm(16, 16);
    // A new QPixmap's contents are undefined, so it is cleared first; every icon draws over
    // transparency.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // This pen applies to any branch that doesn't set its own, for example the outlines of the
    // gift box.
    p.setPen(QPen(ink, 1.3));
    const QByteArray name(what);
    if (name == "flower") {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF0, 0x50, 0x70));
        // Five petals, each rotated a further 72 degrees (5 x 72 = 360) about (8, 7). Each ellipse
        // spans y from -6 to -1 in the rotated frame, so every petal sits outward from the centre.
        for (int i = 0; i < 5; ++i) {
            QTransform t;
            t.translate(8, 7);
            t.rotate(i * 72);
            p.setTransform(t);
            p.drawEllipse(QRectF(-2, -6, 4, 5));
        }
        // The transform is reset so the centre and stem are drawn in pixmap coordinates.
        p.resetTransform();
        p.setBrush(QColor(0xFF, 0xD0, 0x40));
        p.drawEllipse(QRectF(6, 5, 4, 4));
        p.setPen(QPen(QColor(0x30, 0x90, 0x40), 1.3));
        p.drawLine(QPointF(8, 10), QPointF(8, 15));
    } else if (name == "gift") {
        p.setBrush(QColor(0xF6, 0xB0, 0x30));
        p.drawRect(QRectF(2.5, 6.5, 11, 8));
        p.drawRect(QRectF(1.5, 4.5, 13, 3));
        p.setPen(QPen(QColor(0xD0, 0x30, 0x30), 1.6));
        p.drawLine(QPointF(8, 4), QPointF(8, 15));
    } else if (name == "close") {
        p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
    } else if (name == "menu") {
        QPolygonF tri;
        tri << QPointF(4, 6) << QPointF(12, 6) << QPointF(8, 11);
        p.setBrush(ink);
        p.drawPolygon(tri);
    } else if (name == "speaker" || name == "mic") {
        p.setBrush(ink);
        if (name == "mic") {
            p.drawRoundedRect(QRectF(5.5, 1.5, 5, 8), 2.5, 2.5);
            p.setBrush(Qt::NoBrush);
            // Arc angles are in sixteenths of a degree. Starting at 180 degrees and sweeping 180
            // counter-clockwise passes through the bottom, giving the microphone's lower cradle.
            p.drawArc(QRectF(3.5, 4.5, 9, 8), 180 * 16, 180 * 16);
            p.drawLine(QPointF(8, 12.5), QPointF(8, 15));
        } else {
            QPolygonF cone;
            cone << QPointF(2, 6) << QPointF(5, 6) << QPointF(9, 2.5) << QPointF(9, 13.5) << QPointF(5, 10)
                 << QPointF(2, 10);
            p.drawPolygon(cone);
            p.setBrush(Qt::NoBrush);
            // Both arcs run from -60 to +60 degrees to the right of the cone; the smaller and
            // larger arcs are the two sound waves.
            p.drawArc(QRectF(7, 4.5, 6, 7), -60 * 16, 120 * 16);
            p.drawArc(QRectF(7, 2, 9, 12), -60 * 16, 120 * 16);
        }
    } else if (name == "speaker_off") {
        p.setBrush(ink);
        QPolygonF cone;
        cone << QPointF(2, 6) << QPointF(5, 6) << QPointF(9, 2.5) << QPointF(9, 13.5) << QPointF(5, 10)
             << QPointF(2, 10);
        p.drawPolygon(cone);
        p.setPen(QPen(QColor(0xF0, 0x50, 0x40), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10.5, 5.5), QPointF(14.5, 10.5));
        p.drawLine(QPointF(14.5, 5.5), QPointF(10.5, 10.5));
    } else if (name == "zoom") {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 1.5));
        p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
        p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 10), QPointF(14, 14));
        p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, 6.5), QPointF(8.5, 6.5));
        p.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 8.5));
    } else if (name == "video" || name == "video_off") {
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(1.5, 4.5, 9, 7), 1.5, 1.5);
        QPolygonF lens;
        lens << QPointF(11, 7) << QPointF(14.5, 5) << QPointF(14.5, 11) << QPointF(11, 9);
        p.drawPolygon(lens);
        if (name == "video_off") {
            p.setPen(QPen(QColor(0xF0, 0x50, 0x40), 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(2, 2), QPointF(14, 14));
        }
    } else if (name == "capture") {
        p.setBrush(ink);
        QPainterPath body;
        body.addRoundedRect(QRectF(1.5, 4.5, 13, 9), 2, 2);
        body.addRect(QRectF(5, 2.5, 6, 2.5));
        // The rounded body and the top bump are merged, so the outline has no seam where they
        // overlap.
        p.drawPath(body.simplified());
        p.setBrush(QColor(0x20, 0x2C, 0x3A));
        p.setPen(QPen(ink, 1));
        p.drawEllipse(QPointF(8, 9), 2.8, 2.8);
    }
    // The painter must finish before the pixmap is copied into the icon.
    p.end();
    return QIcon(pm);
}

QToolButton *StripButton(QWidget *parent, const char *name, const QString &hint, const QIcon &icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    // autoRaise makes the button flat until the mouse hovers over it.
    b->setAutoRaise(true);
    return b;
}

} // namespace roomicons
