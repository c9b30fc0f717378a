/*
 * Paints the 16 x 16 list pictures with QPainter vector paths, and maps level bases and badge
 * codes to a shape, a colour and an optional character. The public builders pass a painting
 * function to canvas::supersample at six times the size. That function calls drawShape, which
 * draws in a 16-unit square using shared helpers for a top-lit gradient fill, a darker outline, a
 * clipped gloss and star outlines. iconFrame then writes the glyph, and for frames 1 to 3 a shine
 * and a sparkle, straight onto the returned image, so those steps come after supersampling.
 * badgeStyle reuses levelIconStyle for most codes, so a code and its level base share one picture.
 */
#include "Icons.h"

#include "Canvas.h"
#include "CodeTables.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace icons {

namespace {

// Passed to canvas::supersample by every builder here, so paths drawn in 16 units are rendered at
// six times that size before being brought back to the icon size.
constexpr int kSuper = 6; // drawing resolution factor of the 16 x 16 icons
constexpr qreal kPi = 3.14159265358979323846;

// Vertical gradient spanning only the given y range, so each shape is lit over its own height: 65%
// lighter at `top`, 15% lighter at 45% of the way down, and 25% darker at `bottom`.
QLinearGradient vgrad(qreal top, qreal bottom, const QColor &c)
{
    QLinearGradient g(QPointF(0, top), QPointF(0, bottom));
    g.setColorAt(0, c.lighter(165));
    g.setColorAt(0.45, c.lighter(115));
    g.setColorAt(1, c.darker(125));
    return g;
}

// Round joins keep sharp corners such as star points and battlements from growing mitre spikes
// past the shape.
QPen outline(const QColor &c, qreal width = 0.75)
{
    QPen pen(c.darker(175), width);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Builds a closed star of `points * 2` vertices that alternate between the outer and inner radius,
// each 180 / points degrees apart. With 5 points the step is 36 degrees: vertex 0 sits at -90
// degrees (straight up, because y grows downward) on the outer radius, and vertex 1 sits at -54
// degrees on the inner radius.
QPainterPath starPath(QPointF centre, qreal outer, qreal inner, int points = 5, qreal rotation = -90)
{
    QPainterPath path;
    for (int i = 0; i < points * 2; ++i) {
        const qreal r = (i % 2) ? inner : outer;
        const qreal a = (rotation + i * 180.0 / points) * kPi / 180.0;
        const QPointF pt(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// The save and restore pair keeps the clip, pen and brush from leaking into the caller's later
// drawing.
void gloss(QPainter &p, const QPainterPath &clip, const QRectF &area)
{
    p.save();
    p.setClipPath(clip);
    QLinearGradient g(area.topLeft(), QPointF(area.left(), area.center().y()));
    g.setColorAt(0, QColor(255, 255, 255, 150));
    g.setColorAt(1, QColor(255, 255, 255, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The ellipse runs from 0.55 of the height above the area to 0.45 of the height into it and is
    // 1.4 times as wide, so after clipping only a curved highlight over the upper part of the
    // shape shows.
    p.drawEllipse(QRectF(area.left() - area.width() * 0.2, area.top() - area.height() * 0.55, area.width() * 1.4,
                         area.height() * 1.0));
    p.restore();
}

// Callers pass the shape's own top and bottom y, so the gradient in vgrad stretches exactly across
// the drawn outline.
void fillShape(QPainter &p, const QPainterPath &path, const QColor &base, qreal top, qreal bottom)
{
    p.setPen(outline(base));
    p.setBrush(vgrad(top, bottom, base));
    p.drawPath(path);
}

const QColor kGold(0xE8, 0xA8, 0x10);
const QColor kRed(0xE0, 0x3A, 0x30);

// Draws in a 16 x 16 unit square, in order from back to front inside each case: the base fill
// first, then clipped details, highlights and accents on top.
void drawShape(QPainter &p, const Style &s)
{
    const QColor &c = s.base;
    switch (s.shape) {
    case Shape::Neutral: {
        QPainterPath path;
        // A radius of 4.6 around (8, 8) gives the box 3.4..12.6, which is the gradient range and
        // gloss area passed below.
        path.addEllipse(QPointF(8, 8), 4.6, 4.6);
        fillShape(p, path, c, 3.4, 12.6);
        gloss(p, path, QRectF(3.4, 3.4, 9.2, 9.2));
        break;
    }
    case Shape::Person: {
        QPainterPath circle;
        circle.addEllipse(QPointF(8, 8), 7, 7);
        fillShape(p, circle, c, 1, 15);
        p.save();
        // The clip trims the body ellipse, whose centre at 14.6 with a half-height of 4.6 reaches
        // 19.2, to the circle's edge so it reads as shoulders.
        p.setClipPath(circle);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 235));
        p.drawEllipse(QPointF(8, 6.2), 2.7, 2.7);
        p.drawEllipse(QPointF(8, 14.6), 5.2, 4.6);
        p.restore();
        gloss(p, circle, QRectF(1, 1, 14, 14));
        break;
    }
    case Shape::VBadge: {
        QPainterPath path;
        path.addRoundedRect(QRectF(1.3, 1.6, 13.4, 12.6), 3.4, 3.4);
        fillShape(p, path, c, 1.6, 14.2);
        gloss(p, path, QRectF(1.3, 1.6, 13.4, 12.6));
        break;
    }
    case Shape::Diamond: {
        QPainterPath path;
        path.moveTo(4.2, 2.2);
        path.lineTo(11.8, 2.2);
        path.lineTo(15, 6.4);
        path.lineTo(8, 14.6);
        path.lineTo(1, 6.4);
        path.closeSubpath();
        fillShape(p, path, c, 2.2, 14.6);
        // Reuses the top four corners of the outline as a translucent lighter band, and the lines
        // below mark the facets on top of it.
        QPainterPath crown;
        crown.moveTo(4.2, 2.2);
        crown.lineTo(11.8, 2.2);
        crown.lineTo(15, 6.4);
        crown.lineTo(1, 6.4);
        crown.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 90));
        p.drawPath(crown);
        p.setPen(QPen(QColor(255, 255, 255, 150), 0.5));
        p.drawLine(QPointF(1, 6.4), QPointF(15, 6.4));
        p.drawPolyline(QPolygonF({QPointF(4.2, 2.2), QPointF(6, 6.4), QPointF(8, 14.6)}));
        p.drawPolyline(QPolygonF({QPointF(11.8, 2.2), QPointF(10, 6.4), QPointF(8, 14.6)}));
        p.drawPolyline(QPolygonF({QPointF(6, 6.4), QPointF(8, 2.2), QPointF(10, 6.4)}));
        break;
    }
    case Shape::Ingot: {
        // A gold ingot: a dome sitting in a boat whose two ends curl up.
        QPainterPath dome;
        dome.addEllipse(QPointF(8, 7.4), 4.0, 3.9);
        // The dome goes first so the body drawn next covers its lower half. It is 12% lighter than
        // the body so the two parts stay distinct.
        fillShape(p, dome, c.lighter(112), 3.5, 9);
        QPainterPath body;
        body.moveTo(0.7, 4.6);
        body.cubicTo(1.4, 14.4, 14.6, 14.4, 15.3, 4.6);
        body.cubicTo(12.6, 8.6, 3.4, 8.6, 0.7, 4.6);
        body.closeSubpath();
        fillShape(p, body, c, 4.6, 13.2);
        p.setPen(QPen(QColor(255, 255, 255, 170), 0.6));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree counter-clockwise from 3 o'clock, so 100 *
        // 16 with a span of 80 * 16 puts a short highlight on the dome's upper left.
        p.drawArc(QRectF(5.0, 4.4, 3.6, 3.6), 100 * 16, 80 * 16);
        p.drawArc(QRectF(2.4, 8.6, 11.2, 3.4), 200 * 16, 60 * 16);
        break;
    }
    case Shape::Shield: {
        QPainterPath path;
        path.moveTo(8, 1.0);
        path.lineTo(14.4, 3.0);
        path.lineTo(14.4, 7.8);
        path.cubicTo(14.4, 11.4, 11.4, 13.8, 8, 15.1);
        path.cubicTo(4.6, 13.8, 1.6, 11.4, 1.6, 7.8);
        path.lineTo(1.6, 3.0);
        path.closeSubpath();
        fillShape(p, path, c, 1, 15);
        gloss(p, path, QRectF(1.6, 1, 12.8, 14));
        break;
    }
    case Shape::Star: {
        const QPainterPath path = starPath(QPointF(8, 8.7), 7.9, 3.7);
        fillShape(p, path, c, 0.8, 15);
        gloss(p, path, QRectF(0.5, 0.8, 15, 14));
        break;
    }
    case Shape::Trophy: {
        // The handles are drawn before the cup so the cup covers their inner ends. The arcs from
        // 90 degrees and from 270 degrees, each spanning 180, are the left and right half-circles.
        p.setPen(QPen(c.darker(140), 1.3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(1.2, 2.6, 5, 5.2), 90 * 16, 180 * 16);
        p.drawArc(QRectF(9.8, 2.6, 5, 5.2), 270 * 16, 180 * 16);
        QPainterPath cup;
        cup.moveTo(3.6, 1.6);
        cup.lineTo(12.4, 1.6);
        cup.lineTo(12, 6.0);
        cup.cubicTo(11.6, 9.2, 9.8, 10.2, 8, 10.2);
        cup.cubicTo(6.2, 10.2, 4.4, 9.2, 4, 6.0);
        cup.closeSubpath();
        fillShape(p, cup, c, 1.6, 10.2);
        QPainterPath stand;
        stand.addRect(QRectF(7, 10, 2, 2.4));
        stand.addRoundedRect(QRectF(4.2, 12.2, 7.6, 2.6), 1, 1);
        fillShape(p, stand, c.darker(115), 10, 14.8);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawPath(starPath(QPointF(8, 5.4), 2.4, 1.0));
        break;
    }
    case Shape::Heart: {
        QPainterPath path;
        path.moveTo(8, 14.6);
        path.cubicTo(3, 11, 0.9, 8.2, 1.1, 5.3);
        path.cubicTo(1.3, 2.5, 4.3, 1.2, 6.1, 2.3);
        path.cubicTo(7.1, 2.9, 7.7, 3.7, 8, 4.5);
        path.cubicTo(8.3, 3.7, 8.9, 2.9, 9.9, 2.3);
        path.cubicTo(11.7, 1.2, 14.7, 2.5, 14.9, 5.3);
        path.cubicTo(15.1, 8.2, 13, 11, 8, 14.6);
        path.closeSubpath();
        fillShape(p, path, c, 1.5, 14.6);
        gloss(p, path, QRectF(1, 1.2, 14, 13.4));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 250, 200));
        p.drawPath(starPath(QPointF(8, 7.6), 3.4, 1.4));
        break;
    }
    case Shape::Mic: {
        p.setPen(QPen(c.darker(160), 1.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // The stand arc from 200 degrees spanning 140 degrees lies below the arc's centre, so it
        // cradles the head drawn afterwards.
        p.drawArc(QRectF(3.2, 3.2, 9.6, 8.6), 200 * 16, 140 * 16);
        p.drawLine(QPointF(8, 11.9), QPointF(8, 13.6));
        p.drawLine(QPointF(5.2, 14.3), QPointF(10.8, 14.3));
        QPainterPath head;
        head.addRoundedRect(QRectF(5.2, 0.9, 5.6, 9.4), 2.8, 2.8);
        fillShape(p, head, c, 0.9, 10.3);
        p.setPen(QPen(QColor(0, 0, 0, 70), 0.45));
        // The loop draws grille lines at y = 3, 4.6, 6.2 and 7.8. The next value, 9.4, is not
        // below 8, so four lines are drawn.
        for (qreal y = 3; y < 8; y += 1.6)
            p.drawLine(QPointF(5.8, y), QPointF(10.2, y));
        gloss(p, head, QRectF(5.2, 0.9, 5.6, 9.4));
        break;
    }
    case Shape::Tiara: {
        QPainterPath path;
        path.moveTo(1.6, 12.6);
        path.lineTo(1.8, 5.6);
        path.lineTo(5.0, 8.6);
        path.lineTo(8, 3.0);
        path.lineTo(11.0, 8.6);
        path.lineTo(14.2, 5.6);
        path.lineTo(14.4, 12.6);
        path.cubicTo(10, 11.2, 6, 11.2, 1.6, 12.6);
        path.closeSubpath();
        fillShape(p, path, c, 3, 12.6);
        p.setPen(outline(QColor(255, 240, 120), 0.5));
        p.setBrush(QColor(255, 236, 110));
        p.drawEllipse(QPointF(1.9, 4.9), 1.3, 1.3);
        p.drawEllipse(QPointF(8, 2.3), 1.5, 1.5);
        p.drawEllipse(QPointF(14.1, 4.9), 1.3, 1.3);
        p.setBrush(QColor(255, 255, 255));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(8, 9.4), 1.3, 1.3);
        break;
    }
    case Shape::Crown: {
        QPainterPath path;
        path.moveTo(1.4, 13.6);
        path.lineTo(1.4, 4.8);
        path.lineTo(5.0, 8.2);
        path.lineTo(8, 2.8);
        path.lineTo(11.0, 8.2);
        path.lineTo(14.6, 4.8);
        path.lineTo(14.6, 13.6);
        path.closeSubpath();
        // The crown's points sit at (1.4, 4.8), (8, 2.8) and (14.6, 4.8), and the balls drawn
        // below are centred just above them.
        fillShape(p, path, c, 2.8, 13.6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 50));
        p.drawRect(QRectF(1.8, 11.0, 12.4, 0.8));
        p.setPen(outline(c, 0.5));
        p.setBrush(c.lighter(160));
        p.drawEllipse(QPointF(1.4, 4.2), 1.3, 1.3);
        p.drawEllipse(QPointF(8, 2.2), 1.4, 1.4);
        p.drawEllipse(QPointF(14.6, 4.2), 1.3, 1.3);
        p.setBrush(QColor(0xE8, 0x1E, 0x3C));
        p.drawEllipse(QPointF(8, 9.6), 1.4, 1.4);
        p.setBrush(QColor(0x2C, 0x9A, 0xE8));
        p.drawEllipse(QPointF(4.4, 10.2), 0.9, 0.9);
        p.drawEllipse(QPointF(11.6, 10.2), 0.9, 0.9);
        break;
    }
    case Shape::House: {
        QPainterPath body;
        body.addRect(QRectF(3.2, 7.2, 9.6, 7.4));
        fillShape(p, body, c, 7.2, 14.6);
        QPainterPath roof;
        roof.moveTo(0.8, 8.4);
        roof.lineTo(8, 1.4);
        roof.lineTo(15.2, 8.4);
        roof.lineTo(13.2, 8.4);
        roof.lineTo(8, 3.8);
        roof.lineTo(2.8, 8.4);
        roof.closeSubpath();
        QPainterPath roofFill;
        roofFill.moveTo(1.2, 8.2);
        roofFill.lineTo(8, 1.6);
        roofFill.lineTo(14.8, 8.2);
        roofFill.closeSubpath();
        fillShape(p, roofFill, kRed, 1.4, 8.4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x7A, 0x3E, 0x10));
        p.drawRoundedRect(QRectF(6.6, 9.8, 2.8, 4.8), 0.8, 0.8);
        p.setBrush(QColor(255, 245, 190));
        p.drawEllipse(QPointF(8, 5.8), 1.2, 1.2);
        break;
    }
    case Shape::Castle: {
        // Two towers with battlements and a lower wall between them.
        const QPointF outlinePts[] = {
            {1.4, 14.6}, {1.4, 2.6},  {2.8, 2.6},  {2.8, 4.0},  {4.0, 4.0},  {4.0, 2.6},  {5.4, 2.6},  {5.4, 6.6},
            {6.4, 6.6},  {6.4, 5.4},  {7.4, 5.4},  {7.4, 6.6},  {8.6, 6.6},  {8.6, 5.4},  {9.6, 5.4},  {9.6, 6.6},
            {10.6, 6.6}, {10.6, 2.6}, {12.0, 2.6}, {12.0, 4.0}, {13.2, 4.0}, {13.2, 2.6}, {14.6, 2.6}, {14.6, 14.6},
        };
        QPainterPath path;
        // The 24 points trace the silhouette clockwise from the bottom left: the left tower with
        // two merlons, the lower wall with its crenels, then the right tower. Closing the path
        // joins the bottom corners.
        path.addPolygon(QPolygonF(std::begin(outlinePts), std::end(outlinePts)));
        path.closeSubpath();
        fillShape(p, path, c, 2.6, 14.6);
        p.setPen(Qt::NoPen);
        p.setBrush(c.darker(230));
        QPainterPath gate;
        gate.moveTo(6.4, 14.6);
        gate.lineTo(6.4, 11.6);
        // The arc starts at the left end of the rectangle's middle, (6.4, 11.6), where the line
        // above ends. A sweep of -180 runs clockwise over the top to (9.6, 11.6), giving a rounded
        // arch.
        gate.arcTo(QRectF(6.4, 10.0, 3.2, 3.2), 180, -180);
        gate.lineTo(9.6, 14.6);
        gate.closeSubpath();
        p.drawPath(gate);
        p.drawRoundedRect(QRectF(2.7, 6.4, 1.6, 2.4), 0.8, 0.8);
        p.drawRoundedRect(QRectF(11.7, 6.4, 1.6, 2.4), 0.8, 0.8);
        p.setPen(QPen(c.darker(200), 0.6));
        p.drawLine(QPointF(8, 0.6), QPointF(8, 6.6));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE8, 0x1E, 0x3C));
        QPainterPath flag;
        flag.moveTo(8.2, 0.6);
        flag.lineTo(11.4, 1.7);
        flag.lineTo(8.2, 2.8);
        flag.closeSubpath();
        p.drawPath(flag);
        break;
    }
    case Shape::Medallion: {
        QPainterPath rim;
        rim.addEllipse(QPointF(8, 8), 7.3, 7.3);
        // The rim is always gold whatever the style colour, and only the inner disc takes `c`, so
        // medallions of different colours share one gold frame.
        fillShape(p, rim, kGold, 0.7, 15.3);
        QPainterPath inner;
        inner.addEllipse(QPointF(8, 8), 5.5, 5.5);
        p.setPen(QPen(kGold.darker(150), 0.5));
        p.setBrush(vgrad(2.5, 13.5, c));
        p.drawPath(inner);
        gloss(p, rim, QRectF(0.7, 0.7, 14.6, 14.6));
        break;
    }
    case Shape::Gear: {
        QPainterPath path;
        const int teeth = 8;
        for (int i = 0; i < teeth * 4; ++i) {
            const int phaseStep = i % 4;
            const qreal r = (phaseStep == 1 || phaseStep == 2) ? 7.4 : 5.6;
            // Each of the 32 steps is 11.25 degrees, and the angle is shifted by -90 plus half a
            // step. Points with i % 4 equal to 1 or 2 sit on the outer radius 7.4 and the others
            // on 5.6, so every tooth is two outer points between root points.
            const qreal a = (i * 360.0 / (teeth * 4) - 90 + 360.0 / (teeth * 8)) * kPi / 180.0;
            const QPointF pt(8 + r * std::cos(a), 8 + r * std::sin(a));
            if (i == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        path.closeSubpath();
        path.addEllipse(QPointF(8, 8), 2.4, 2.4);
        // The odd-even rule makes the small circle added to the same path a hole rather than a
        // second filled disc.
        path.setFillRule(Qt::OddEvenFill);
        fillShape(p, path, c, 0.6, 15.4);
        break;
    }
    case Shape::Headset: {
        p.setPen(QPen(c.darker(130), 1.7, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Start 0 with a span of 180 * 16 is the upper half of the ellipse, the band over the
        // head. The ear cups filled next cover its ends.
        p.drawArc(QRectF(2.6, 1.6, 10.8, 11.0), 0, 180 * 16);
        QPainterPath cups;
        cups.addRoundedRect(QRectF(1.2, 6.4, 3.8, 6.2), 1.6, 1.6);
        cups.addRoundedRect(QRectF(11.0, 6.4, 3.8, 6.2), 1.6, 1.6);
        fillShape(p, cups, c, 6.4, 12.6);
        p.setPen(QPen(c.darker(150), 1.0, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath boom;
        boom.moveTo(12.6, 12.4);
        boom.cubicTo(12.6, 14.6, 10.6, 14.8, 9.0, 14.6);
        p.drawPath(boom);
        p.setPen(Qt::NoPen);
        p.setBrush(c.darker(160));
        p.drawEllipse(QPointF(8.4, 14.5), 1.2, 1.0);
        break;
    }
    }
}

// Where the glyph of a shape sits, and its pixel size.
QRectF glyphRect(Shape shape, int *pixelSize)
{
    switch (shape) {
    // Shapes with a frame around the centre get a tighter box and a larger size. For example,
    // VBadge uses 12 px in (1, 1.5, 14, 13), and every other shape centres a 9 px character in the
    // whole square.
    case Shape::VBadge: *pixelSize = 12; return QRectF(1, 1.5, 14, 13);
    case Shape::Star: *pixelSize = 10; return QRectF(3, 3.6, 10, 10);
    case Shape::Shield: *pixelSize = 10; return QRectF(2, 1.5, 12, 12.5);
    case Shape::Medallion: *pixelSize = 10; return QRectF(2, 2, 12, 12);
    default: *pixelSize = 9; return QRectF(0, 0, 16, 16);
    }
}

// Paints onto the final image rather than through the supersampled painter, so the sizes from
// glyphRect are used as they are. A style with an empty glyph leaves the image untouched.
void drawGlyph(QImage &img, const Style &s)
{
    if (s.glyph.isEmpty())
        return;
    int px = 9;
    const QRectF r = glyphRect(s.shape, &px);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(canvas::cjkFont(px, true));
    // A dark rim around the white character keeps it readable on light and busy shapes alike.
    const QColor rim = s.base.darker(260);
    p.setPen(QColor(rim.red(), rim.green(), rim.blue(), 200));
    // Four copies shifted by about 0.7 left, right, up and down build the rim before the white
    // character is drawn over them.
    for (const QPointF &o : {QPointF(-0.7, 0), QPointF(0.7, 0), QPointF(0, -0.7), QPointF(0, 0.8)})
        p.drawText(r.translated(o), Qt::AlignCenter, s.glyph);
    p.setPen(QColor(255, 255, 255));
    p.drawText(r, Qt::AlignCenter, s.glyph);
}

void drawSparkle(QImage &img, QPointF centre, qreal size, int alpha)
{
    // Gold rays with a white core: visible on the shapes and on the list's white rows alike.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xC8, 0x20, alpha));
    // The inner radius of 0.34 of the size gives thin rays. The white core, at 0.3 of the size,
    // covers the centre where the rays meet.
    p.drawPath(starPath(centre, size, size * 0.34, 4, -90));
    p.setBrush(QColor(255, 255, 255, alpha));
    p.drawEllipse(centre, size * 0.3, size * 0.3);
}

Style style(Shape shape, QColor base, const QString &glyph = QString())
{
    return Style{shape, base, glyph};
}

const QColor kSilver(0xA9, 0xB4, 0xC2);
const QColor kVipGold(0xF0, 0xA8, 0x00);
const QColor kVipBlue(0x2A, 0x74, 0xE0);
const QColor kCyan(0x1E, 0xB4, 0xE4);
const QColor kRuby(0xE2, 0x2A, 0x4A);
const QColor kPurple(0x8E, 0x44, 0xD8);
const QColor kTeal(0x14, 0xA3, 0x9A);
const QColor kPink(0xF2, 0x4B, 0x8F);
const QColor kOrange(0xF0, 0x7A, 0x14);
const QColor kPersonBlue(0x4E, 0x86, 0xD8);

Style hostStar(int stars)
{
    // Five colours indexed by the star count. Counts outside 1..5 are clamped when picking the
    // colour, but the digit drawn is the unclamped number.
    static const QColor colours[5] = {QColor(0xEE, 0x74, 0xA8), QColor(0xE8, 0x5A, 0x9A), QColor(0xE0, 0x40, 0x88),
                                      QColor(0xD0, 0x2A, 0x74), QColor(0xBA, 0x18, 0x5E)};
    return style(Shape::Star, colours[qBound(1, stars, 5) - 1], QString::number(stars));
}

} // namespace

// Bases step by four because each icon has four frames. Bases that no case lists, including 63 and
// 111 in the 47..163 run, fall to the grey neutral dot.
Style levelIconStyle(int base)
{
    switch (base) {
    case 47: return style(Shape::Person, kPersonBlue);
    case 51: return style(Shape::VBadge, kVipGold, QStringLiteral("V"));
    case 55: return style(Shape::Diamond, kCyan);
    case 59: return style(Shape::VBadge, kVipBlue, QStringLiteral("V"));
    case 67: return style(Shape::Headset, kTeal);
    case 71: return style(Shape::Diamond, kRuby);
    case 75: return style(Shape::Ingot, kGold);
    case 79: return style(Shape::Shield, kRed, QStringLiteral("超"));
    case 83: return hostStar(1);
    case 87: return hostStar(2);
    case 91: return hostStar(3);
    case 95: return hostStar(4);
    case 99: return hostStar(5);
    case 103: return style(Shape::Trophy, kGold);
    case 107: return style(Shape::Heart, kPink);
    case 115: return style(Shape::Mic, kGold);
    case 119: return style(Shape::Tiara, QColor(0xE8, 0x3E, 0xB0));
    case 123: return style(Shape::Crown, kSilver);
    case 127: return style(Shape::House, kGold);
    case 131: return style(Shape::Shield, QColor(0x2E, 0x6F, 0xD0), QStringLiteral("区"));
    case 135: return style(Shape::Shield, QColor(0x22, 0x9A, 0x48), QStringLiteral("巡"));
    case 139: return style(Shape::Medallion, QColor(0x1E, 0x4E, 0xA8), QStringLiteral("站"));
    case 143: return style(Shape::Castle, kGold);
    case 147: return style(Shape::Castle, QColor(0xEE, 0x6E, 0x9E));
    case 151: return style(Shape::Crown, kGold);
    case 155: return style(Shape::Crown, kPurple);
    case 159: return style(Shape::Gear, kOrange);
    case 163: return style(Shape::Medallion, QColor(0xC8, 0x1E, 0x1E), QStringLiteral("龙"));
    default: return style(Shape::Neutral, QColor(0xA8, 0xB2, 0xBE));
    }
}

QImage iconFrame(const Style &s, int frame)
{
    // The shape is supersampled first, and the glyph, shine and sparkle are then drawn at the
    // final size, so their positions are in 16-unit image coordinates.
    QImage img = canvas::supersample(QSize(kIconSize, kIconSize), kSuper, [&](QPainter &p) { drawShape(p, s); });
    drawGlyph(img, s);
    // Wraps any frame number into 0..3, including negative ones: -1 gives ((-1 % 4) + 4) % 4 = 3,
    // and 5 gives 1.
    frame = ((frame % kFrames) + kFrames) % kFrames;
    // The light band crosses the icon over frames 1..3 (band centre at about 0.15, 0.5, 0.85 of the way),
    // and a twinkle grows and fades at the top right.
    if (frame > 0)
        canvas::applyShine(img, 0.294 + (frame - 1) * 0.206, 0.8);
    // The neutral dot gets the shine but never the sparkle.
    if (s.shape != Shape::Neutral)
        switch (frame) {
        case 1: drawSparkle(img, QPointF(12.6, 3.2), 2.0, 190); break;
        case 2: drawSparkle(img, QPointF(12.6, 3.2), 3.2, 255); break;
        case 3: drawSparkle(img, QPointF(12.6, 3.2), 1.6, 150); break;
        default: break;
        }
    return img;
}

QImage micIcon(int kind)
{
    QColor c;
    switch (kind) {
    case 1: c = QColor(0x1F, 0xA8, 0x44); break;
    case 2: c = QColor(0x24, 0x78, 0xDE); break;
    case 3: c = QColor(0xE6, 0x9C, 0x00); break;
    case 4: c = QColor(0xEE, 0x66, 0x14); break;
    default: c = QColor(0x98, 0xA2, 0xAE); break;
    }
    return canvas::supersample(QSize(kIconSize, kIconSize), kSuper, [&](QPainter &p) {
        // Kinds 3 and 4 shift the microphone 1.6 units left to leave room for the mark at the
        // lower right. The translation is undone before the mark is drawn, so the mark keeps
        // unshifted coordinates.
        const bool marked = kind == 3 || kind == 4;
        if (marked) {
            p.translate(-1.6, 0);
        }
        drawShape(p, style(Shape::Mic, c));
        if (marked)
            p.translate(1.6, 0);
        if (kind == 3) {
            // VIP only: a small red star.
            p.setPen(QPen(QColor(255, 255, 255), 0.7));
            p.setBrush(QColor(0xE8, 0x24, 0x30));
            p.drawPath(starPath(QPointF(12.4, 11.6), 4.0, 1.8));
        } else if (kind == 4) {
            // On approval: a small padlock.
            p.setPen(QPen(QColor(0x50, 0x50, 0x58), 1.0));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(10.6, 7.6, 3.8, 4.4), 0, 180 * 16);
            p.setPen(QPen(QColor(255, 255, 255), 0.6));
            p.setBrush(QColor(0x50, 0x50, 0x58));
            p.drawRoundedRect(QRectF(9.6, 9.8, 5.8, 5.0), 1, 1);
        } else if (kind < 1 || kind > 4) {
            p.setPen(QPen(QColor(255, 255, 255), 3.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(2.2, 2.2), QPointF(13.8, 13.8));
            p.setPen(QPen(QColor(0xE0, 0x30, 0x30), 1.7, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(2.2, 2.2), QPointF(13.8, 13.8));
        }
    });
}

QImage cameraIcon()
{
    // The gloss is clipped to the body only, so the darker triangular lens stays matte.
    return canvas::supersample(QSize(kIconSize, kIconSize), kSuper, [](QPainter &p) {
        const QColor c(0x3C, 0x86, 0xD4);
        QPainterPath body;
        body.addRoundedRect(QRectF(0.9, 4.0, 10.2, 8.4), 2, 2);
        fillShape(p, body, c, 4, 12.4);
        QPainterPath lens;
        lens.moveTo(11.0, 8.2);
        lens.lineTo(15.2, 5.0);
        lens.lineTo(15.2, 11.4);
        lens.closeSubpath();
        fillShape(p, lens, c.darker(115), 5, 11.4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 220));
        p.drawEllipse(QPointF(4.0, 6.8), 1.2, 1.2);
        gloss(p, body, QRectF(0.9, 4.0, 10.2, 8.4));
    });
}

QImage bannedIcon()
{
    return canvas::supersample(QSize(kIconSize, kIconSize), kSuper, [](QPainter &p) {
        const QColor grey(0x8E, 0x99, 0xA6);
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(1.0, 1.4, 11.6, 8.2), 2.6, 2.6);
        QPainterPath tail;
        tail.moveTo(3.2, 9.0);
        tail.lineTo(2.6, 12.2);
        tail.lineTo(6.4, 9.0);
        tail.closeSubpath();
        // Uniting the bubble and its tail gives a single outline with no seam where the tail meets
        // the bubble.
        fillShape(p, bubble.united(tail), grey, 1.4, 12.2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255));
        for (qreal x : {4.0, 6.8, 9.6})
            p.drawEllipse(QPointF(x, 5.5), 0.9, 0.9);
        p.setPen(QPen(QColor(255, 255, 255), 0.8));
        p.setBrush(QColor(0xE0, 0x2C, 0x2C));
        // The white ring pen separates the red disc from the grey bubble it overlaps, and the
        // white bar drawn next completes the no-entry mark.
        p.drawEllipse(QPointF(11.2, 11.2), 4.3, 4.3);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255));
        p.drawRoundedRect(QRectF(8.6, 10.3, 5.2, 1.8), 0.6, 0.6);
    });
}

// The result is 0 followed by the qualifying codes in ascending order. Each code is appended at
// most once, even when it has both a level and a rank name.
QList<int> badgeCodes()
{
    QList<int> codes{0};
    for (int code = 1; code <= 0xFFFF; ++code)
        if ((code <= 255 && !LevelName(code).isEmpty()) || !RankName(code).isEmpty())
            codes.append(code);
    return codes;
}

// A level name wins only for codes up to 255. Any other code returns its rank name, which may be
// empty.
QString badgeName(int code)
{
    if (code == 0)
        return QStringLiteral("游客");
    if (code <= 255 && !LevelName(code).isEmpty())
        return LevelName(code);
    return RankName(code);
}

// Most codes reuse a level icon base so that the badge and the level icon match. Codes 25 and 2500
// both reach base 127, and any unlisted code goes through levelIconStyle(0) to the neutral dot.
Style badgeStyle(int code)
{
    switch (code) {
    // Levels (where a rank shares the number, the level's picture is the one looked up).
    case 0: return style(Shape::Person, QColor(0x9A, 0xA4, 0xB0));
    case 1: return levelIconStyle(47);
    case 25: return levelIconStyle(127);
    case 29: return style(Shape::Shield, kTeal, QStringLiteral("临"));
    case 30: return style(Shape::Shield, QColor(0x3A, 0x5C, 0xC8), QStringLiteral("管"));
    case 49: return levelIconStyle(123);
    case 50: return levelIconStyle(151);
    case 60: return levelIconStyle(131);
    case 70: return levelIconStyle(135);
    case 80: return levelIconStyle(159);
    case 100: return levelIconStyle(143);
    case 200: return levelIconStyle(147);
    case 235: return levelIconStyle(67);
    case 255: return levelIconStyle(139);
    // Ranks.
    case 1010: return levelIconStyle(59);
    case 1020: return levelIconStyle(51);
    case 1022: return style(Shape::Shield, QColor(0xF0, 0x78, 0x70), QStringLiteral("体"));
    case 1023: return style(Shape::Crown, QColor(0xB4, 0x8C, 0xE8));
    case 1030: return levelIconStyle(55);
    case 1040: return levelIconStyle(71);
    case 1050: return levelIconStyle(75);
    case 1060: return levelIconStyle(79);
    case 1070: return levelIconStyle(155);
    case 1080: return levelIconStyle(163);
    case 1090: return style(Shape::Person, QColor(0x2E, 0xB0, 0x6A));
    case 2010: return levelIconStyle(83);
    case 2011: return levelIconStyle(87);
    case 2012: return levelIconStyle(91);
    case 2013: return levelIconStyle(95);
    case 2014: return levelIconStyle(99);
    case 2015: return levelIconStyle(103);
    case 2025: return levelIconStyle(115);
    case 2030: return levelIconStyle(119);
    case 2500: return levelIconStyle(127);
    default: return levelIconStyle(0);
    }
}

} // namespace icons
