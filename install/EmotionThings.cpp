// The thing emotions (flowers, hearts, food, weather, hands...) and the emotion catalogue with its XML file.
#include "Emotions.h"

#include "Canvas.h"
#include "Gbk.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace emotions {

namespace {

// The order here must match the case numbers in drawThingPicture, because catalogue() pairs
// thingName(i) with drawThing(i). The 22 names cover cases 0 to 20, and the last name falls to the
// default case.
const char *const kThings[] = {"玫瑰", "凋谢", "爱心", "心碎", "蛋糕", "太阳", "月亮", "啤酒", "咖啡", "礼物", "炸弹",
                               "闪电", "强", "弱", "西瓜", "星星", "猪头", "骷髅", "便便", "足球", "灯泡", "钱袋"};
// Derived from the array, so adding a name automatically grows thingCount() and shifts the
// catalogue numbers of every animal after it.
constexpr int kThingCount = int(sizeof kThings / sizeof kThings[0]);

// Round caps and joins keep the short, thin strokes used throughout from ending in square corners.
QPen pen(const QColor &c, qreal w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// The path starts at the bottom tip (c.y + 0.45s) and uses two mirrored cubics that meet at the
// top notch (c.y - 0.28s). With s = 17 around (12, 12.5), the tip lands at y ≈ 20.15 and the notch
// at y ≈ 7.74.
QPainterPath heart(QPointF c, qreal s)
{
    QPainterPath h;
    h.moveTo(c.x(), c.y() + s * 0.45);
    h.cubicTo(c.x() - s * 0.95, c.y() - s * 0.15, c.x() - s * 0.45, c.y() - s * 0.75, c.x(), c.y() - s * 0.28);
    h.cubicTo(c.x() + s * 0.45, c.y() - s * 0.75, c.x() + s * 0.95, c.y() - s * 0.15, c.x(), c.y() + s * 0.45);
    return h;
}

// Outer and inner radii alternate over 2·points vertices, starting straight up at -π/2 and
// stepping π/points. The default of five points gives 36° steps; the moon's stars use 4 points and
// the bomb's spark uses 6.
QPainterPath star(QPointF c, qreal outer, qreal inner, int points = 5)
{
    QPainterPath s;
    for (int i = 0; i < points * 2; ++i) {
        const qreal r = i % 2 ? inner : outer, a = -M_PI / 2 + i * M_PI / points;
        const QPointF q(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        // Only the first vertex starts the subpath; every later one extends it.
        i == 0 ? s.moveTo(q) : s.lineTo(q);
    }
    s.closeSubpath();
    return s;
}

// When the rose is fresh, it sways from its base once per loop. When wilted, it stands still with
// a drooping head and drops a falling petal. The transforms sit inside save/restore, so the
// falling petal is placed in untransformed coordinates.
void rose(QPainter &p, qreal t, bool wilted)
{
    // One full sine period per loop lets the last frame join the first smoothly; at t = 0.25 the
    // tilt is 6°.
    const qreal sway = wilted ? 0 : 6 * std::sin(t * 2 * M_PI);
    p.save();
    // Moving the origin to the stem base at (12, 22) makes the rotation swing the whole flower
    // about that point.
    p.translate(12, 22);
    p.rotate(sway);
    p.setPen(pen(QColor(0x2E, 0x8A, 0x34), 1.3));
    QPainterPath stem;
    stem.moveTo(0, 0);
    stem.quadTo(wilted ? 1 : -1, -7, wilted ? 3 : 0, wilted ? -11 : -12);
    p.drawPath(stem);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3C, 0xA8, 0x40));
    p.drawEllipse(QRectF(0.5, -8.0, 4.4, 2.2));
    // Moves the origin up to the flower head, so the petals below are drawn around (0, 0). The
    // wilted head sits lower, near the bent stem's end at (3, -11), and is then turned 110° so it
    // hangs sideways.
    p.translate(wilted ? 3.6 : 0, wilted ? -9.6 : -15.4);
    if (wilted)
        p.rotate(110);
    const QColor petal = wilted ? QColor(0x9A, 0x6A, 0x50) : QColor(0xE8, 0x18, 0x3C);
    p.setPen(pen(petal.darker(150), 0.6));
    p.setBrush(petal);
    p.drawEllipse(QPointF(-2.6, 0.6), 3.0, 3.6);
    p.drawEllipse(QPointF(2.6, 0.6), 3.0, 3.6);
    p.setBrush(petal.lighter(118));
    p.drawEllipse(QPointF(0, -0.6), 3.0, 3.8);
    p.setPen(pen(petal.darker(170), 0.7));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree, so 270 * 16 draws a three-quarter curl as the
    // bud's spiral.
    p.drawArc(QRectF(-1.6, -2.4, 3.2, 3.2), 0, 270 * 16);
    p.restore();
    if (wilted) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x9A, 0x6A, 0x50));
        // Over one loop the petal drifts from (16, 15) toward (18, 22), and it resets when t wraps
        // back to 0.
        p.drawEllipse(QPointF(16.0 + 2 * t, 15.0 + 7 * t), 1.5, 1.0);
    }
}

// Each case paints one picture in a space that stays roughly within 0 to 24 on both axes, using
// the shared phase t. Several cases (9, 12 to 16, 19) translate or rotate p without restoring it,
// and every case leaves its own pen and brush set. A caller that keeps drawing on the same painter
// therefore sees state that depends on index.
void drawThingPicture(QPainter &p, int index, qreal t)
{
    // s swings through ±1 once per loop. bounce is never positive, so it always shifts upward
    // (negative y), twice per loop; for example, t = 0.25 gives s = 1 and bounce = -1.4.
    const qreal s = std::sin(t * 2 * M_PI);
    const qreal bounce = -1.4 * std::abs(s);
    switch (index) {
    case 0: rose(p, t, false); break;
    case 1: rose(p, t, true); break;
    case 2: { // heart, beating
        // Only the positive half of sin(4πt) counts, giving two beats per loop with rests between
        // them. At t = 0.125 the size peaks at 17 × 1.12 = 19.04.
        const qreal k = 17 * (1 + 0.12 * std::max<qreal>(0, std::sin(t * 4 * M_PI)));
        QRadialGradient g(QPointF(9, 8), 14);
        g.setColorAt(0, QColor(0xFF, 0x80, 0x90));
        g.setColorAt(1, QColor(0xD0, 0x08, 0x30));
        p.setPen(pen(QColor(0x90, 0x00, 0x18), 0.8));
        p.setBrush(g);
        p.drawPath(heart(QPointF(12, 12.5), k));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 170));
        p.drawEllipse(QPointF(7.8, 8.4), 1.8, 1.2);
        break;
    }
    case 3: { // broken heart, halves drifting apart
        // gap runs from 0 to 1.8 and reaches 0 at t = 0.75, where the halves close up. Each half
        // shifts by side·gap and tilts by 3·gap degrees, which is at most 5.4°.
        const qreal gap = 1.8 * (0.5 + 0.5 * s);
        for (int side = -1; side <= 1; side += 2) {
            p.save();
            p.translate(side * gap, 0);
            p.rotate(side * gap * 3);
            QPainterPath half;
            half.addRect(side < 0 ? QRectF(0, 0, 12.6, 24) : QRectF(11.4, 0, 12.6, 24));
            // A zigzag runs down the middle and closes out to the left or right edge. Clipping to
            // it shows only that side of the heart, and because both halves share the zigzag,
            // their broken edges meet exactly when gap is 0.
            QPainterPath crack;
            crack.moveTo(12, 4);
            crack.lineTo(10.2, 9);
            crack.lineTo(13.4, 13);
            crack.lineTo(11.0, 17);
            crack.lineTo(12, 21);
            crack.lineTo(side < 0 ? 0 : 24, 21);
            crack.lineTo(side < 0 ? 0 : 24, 4);
            crack.closeSubpath();
            // The clip is set inside save/restore, so it is dropped before the other half is
            // drawn.
            p.setClipPath(crack);
            p.setPen(pen(QColor(0x70, 0x10, 0x20), 0.8));
            p.setBrush(QColor(0xC0, 0x20, 0x40));
            p.drawPath(heart(QPointF(12, 12.5), 17));
            p.restore();
        }
        break;
    }
    case 4: { // cake with a flickering candle
        p.setPen(pen(QColor(0x90, 0x58, 0x30), 0.7));
        p.setBrush(QColor(0xF4, 0xC8, 0x8C));
        p.drawRoundedRect(QRectF(3.5, 13, 17, 8.5), 1.5, 1.5);
        p.setBrush(QColor(0xFF, 0xF2, 0xF6));
        QPainterPath icing;
        icing.moveTo(3.5, 13);
        icing.lineTo(20.5, 13);
        icing.lineTo(20.5, 16);
        // Four scallops, each 4.25 wide, run right to left from x = 20.5 to 20.5 − 4 × 4.25 = 3.5,
        // meeting the icing's left edge.
        for (int i = 0; i < 4; ++i)
            icing.quadTo(18.4 - i * 4.25, 18.6, 16.25 - i * 4.25, 16);
        icing.closeSubpath();
        p.drawPath(icing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE8, 0x30, 0x50));
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(6.5 + i * 5.5, 19.2), 1.0, 1.0);
        p.setBrush(QColor(0x50, 0x90, 0xE8));
        p.drawRect(QRectF(11, 6.5, 2, 6.5));
        // The flame's height varies by ±25% three times per loop, while its x position follows s.
        const qreal f = 1 + 0.25 * std::sin(t * 6 * M_PI);
        QRadialGradient g(QPointF(12, 4.4), 3);
        g.setColorAt(0, QColor(0xFF, 0xFF, 0xA0));
        g.setColorAt(1, QColor(0xFF, 0x80, 0x10));
        p.setBrush(g);
        p.drawEllipse(QPointF(12 + 0.4 * s, 4.4), 1.4, 2.2 * f);
        break;
    }
    case 5: { // sun, rays turning
        p.save();
        p.translate(12, 12);
        // The rays are 45° apart and turn 45° per loop, so the last frame lines up with the first.
        p.rotate(t * 45);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xA0, 0x10));
        for (int i = 0; i < 8; ++i) {
            // Each triangle spans radius 7.5 to 11.5 in the current frame before the frame turns
            // 45°; eight turns make a full circle.
            p.drawPolygon(QPolygonF({QPointF(-1.6, -7.5), QPointF(1.6, -7.5), QPointF(0, -11.5)}));
            p.rotate(45);
        }
        p.restore();
        QRadialGradient g(QPointF(10, 10), 8);
        g.setColorAt(0, QColor(0xFF, 0xF4, 0x80));
        g.setColorAt(1, QColor(0xFF, 0xB8, 0x10));
        p.setPen(pen(QColor(0xE0, 0x80, 0x00), 0.7));
        p.setBrush(g);
        p.drawEllipse(QPointF(12, 12), 6.6, 6.6);
        break;
    }
    case 6: { // moon with twinkling stars
        QPainterPath moon;
        moon.addEllipse(QPointF(11, 12), 8.5, 8.5);
        QPainterPath bite;
        bite.addEllipse(QPointF(15.5, 9), 7.5, 7.5);
        p.setPen(pen(QColor(0xC0, 0x90, 0x10), 0.7));
        p.setBrush(QColor(0xFF, 0xE0, 0x50));
        // Subtracting an offset circle from the full disc leaves the crescent.
        p.drawPath(moon.subtracted(bite));
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 2; ++i) {
            // The two stars run half a loop out of phase, and each scales between 1 and 2.2.
            const qreal k = 1 + 1.2 * std::abs(std::sin((t + i * 0.5) * 2 * M_PI));
            p.setBrush(QColor(0xFF, 0xD0, 0x20));
            p.drawPath(star(i ? QPointF(19.5, 15.5) : QPointF(18.5, 5), k * 1.3, k * 0.5, 4));
        }
        break;
    }
    case 7: { // beer mug with rising bubbles
        p.setPen(pen(QColor(0x90, 0x60, 0x10), 0.8));
        p.setBrush(QColor(0xF8, 0xB8, 0x20));
        p.drawRoundedRect(QRectF(4, 7, 12, 15), 1.5, 1.5);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(QColor(0x90, 0x60, 0x10), 1.6));
        p.drawRoundedRect(QRectF(15.6, 10, 4.6, 7.5), 2.2, 2.2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xFF, 0xF4));
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(5 + i * 3.4, 6.6 + (i % 2) * 0.8), 2.4, 2.2);
        p.setBrush(QColor(255, 255, 255, 200));
        for (int i = 0; i < 3; ++i) {
            // Bubble phases are offset by thirds, and fmod wraps each one so it rises from y = 20
            // to y = 10 and then restarts. For example, i = 2 at t = 0.5 gives ph ≈ 0.167 and y ≈
            // 18.3.
            const qreal ph = std::fmod(t + i / 3.0, 1.0);
            p.drawEllipse(QPointF(7 + i * 3, 20 - ph * 10), 0.7, 0.7);
        }
        break;
    }
    case 8: { // coffee cup with steam
        p.setPen(pen(QColor(0x60, 0x40, 0x30), 0.8));
        p.setBrush(QColor(0xFF, 0xFF, 0xFF));
        QPainterPath cup;
        cup.moveTo(4, 11);
        cup.lineTo(18, 11);
        cup.quadTo(18, 21, 11, 21);
        cup.quadTo(4, 21, 4, 11);
        p.drawPath(cup);
        p.setBrush(Qt::NoBrush);
        // Sweeps from -90° to +90°, which is the right half of the circle, drawn as the cup's
        // handle.
        p.drawArc(QRectF(16, 12, 5, 5), -90 * 16, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x6A, 0x3A, 0x20));
        p.drawEllipse(QRectF(4.6, 10.2, 12.8, 2.2));
        p.setBrush(QColor(0xC0, 0xC8, 0xD0));
        p.drawEllipse(QRectF(2, 20.4, 18, 2.4));
        p.setPen(pen(QColor(0x90, 0x98, 0xA0, 200), 0.9));
        for (int i = 0; i < 2; ++i) {
            QPainterPath steam;
            // Adding π to the second wisp's phase makes the two wisps wave in opposite directions.
            const qreal x = 8.5 + i * 4, ph = t * 2 * M_PI + i * M_PI;
            steam.moveTo(x, 8.5);
            steam.cubicTo(x + 1.8 * std::sin(ph), 6.5, x - 1.8 * std::sin(ph), 4.5, x, 2.0);
            p.drawPath(steam);
        }
        break;
    }
    case 9: { // gift box, lid hopping
        p.setPen(pen(QColor(0x20, 0x50, 0x90), 0.7));
        p.setBrush(QColor(0x40, 0x90, 0xE8));
        p.drawRect(QRectF(4.5, 11, 15, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF0, 0x30, 0x40));
        p.drawRect(QRectF(10.8, 11, 2.4, 11));
        // The lid hops up to 1.6 twice per loop and rests on the box during the negative
        // half-waves. The translate is not undone, so everything drawn after it, bow included,
        // moves with the lid.
        const qreal lift = 1.6 * std::max<qreal>(0, std::sin(t * 4 * M_PI));
        p.translate(0, -lift);
        p.setPen(pen(QColor(0x20, 0x50, 0x90), 0.7));
        p.setBrush(QColor(0x60, 0xA8, 0xF0));
        p.drawRect(QRectF(3.5, 8, 17, 3.6));
        p.setPen(pen(QColor(0xB0, 0x10, 0x20), 0.6));
        p.setBrush(QColor(0xF0, 0x30, 0x40));
        p.drawRect(QRectF(10.8, 8, 2.4, 3.6));
        p.drawEllipse(QRectF(6.6, 4.0, 5.2, 4.2));
        p.drawEllipse(QRectF(12.2, 4.0, 5.2, 4.2));
        break;
    }
    case 10: { // bomb with a sparking fuse
        QRadialGradient g(QPointF(9, 12), 10);
        g.setColorAt(0, QColor(0x70, 0x70, 0x80));
        g.setColorAt(1, QColor(0x10, 0x10, 0x18));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(11, 14), 8, 8);
        p.setBrush(QColor(0x30, 0x30, 0x38));
        p.drawRect(QRectF(14, 5, 4, 3.4));
        p.setPen(pen(QColor(0x90, 0x70, 0x40), 1.0));
        p.setBrush(Qt::NoBrush);
        QPainterPath fuse;
        fuse.moveTo(16, 5);
        fuse.quadTo(17.5, 1.5, 20.5, 2.5);
        p.drawPath(fuse);
        const qreal k = 1.2 + 1.0 * std::abs(std::sin(t * 6 * M_PI));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xA0, 0x10));
        p.drawPath(star(QPointF(20.5, 2.5), 2.4 * k, 0.8 * k, 6));
        p.setBrush(QColor(255, 255, 255, 140));
        p.drawEllipse(QPointF(8, 11), 1.8, 1.3);
        break;
    }
    case 11: { // lightning bolt flashing
        // The bolt is bright for t in [0, 0.25) and [0.5, 0.625), giving two flashes of unequal
        // length per loop.
        const bool bright = t < 0.25 || (t >= 0.5 && t < 0.625);
        p.setPen(pen(QColor(0xC0, 0x80, 0x00), 0.8));
        p.setBrush(bright ? QColor(0xFF, 0xF8, 0x80) : QColor(0xFF, 0xC8, 0x10));
        p.drawPolygon(QPolygonF({QPointF(14, 1), QPointF(5, 13.5), QPointF(11, 13.5), QPointF(8.5, 23),
                                 QPointF(19, 9.5), QPointF(13, 9.5), QPointF(16.5, 1)}));
        break;
    }
    case 12:
    case 13: { // thumb up / down
        // Thumb down is the thumb-up drawing rotated 180° about (12, 12). The offset is applied
        // before the rotation, in screen space, and its sign is flipped, so thumb up hops upward
        // while thumb down bobs downward.
        const bool up = index == 12;
        p.translate(12, 12 + (up ? bounce : -bounce));
        if (!up)
            p.rotate(180);
        p.translate(-12, -12);
        const QColor skin(0xFF, 0xD4, 0x9C), edge(0xB0, 0x70, 0x30);
        p.setPen(pen(edge, 0.8));
        p.setBrush(skin);
        p.drawRoundedRect(QRectF(8.5, 2.5, 5, 11), 2.5, 2.5);
        p.drawRoundedRect(QRectF(6, 10, 12.5, 11.5), 3, 3);
        p.setPen(pen(edge, 0.6));
        for (int i = 1; i < 3; ++i)
            p.drawLine(QPointF(13, 10 + i * 3.8), QPointF(18.2, 10 + i * 3.8));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x40, 0x80, 0xD8));
        p.drawRect(QRectF(3, 11, 3.4, 10));
        break;
    }
    case 14: { // watermelon slice
        p.translate(0, bounce * 0.6);
        QPainterPath rind;
        rind.moveTo(2, 8);
        // Starting at 180° and sweeping 180° traces the lower half of the ellipse centred at y =
        // 8. The flat cut edge therefore lies at y = 8 and the curve reaches down to y = 19.
        rind.arcTo(QRectF(2, -3, 20, 22), 180, 180);
        rind.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2E, 0x9A, 0x3A));
        p.drawPath(rind);
        QPainterPath flesh;
        flesh.moveTo(3.6, 8);
        // This ellipse is inset from the rind's, with its bottom at y = 17.6 instead of 19, which
        // leaves a green band showing around the red flesh.
        flesh.arcTo(QRectF(3.6, -1.4, 16.8, 19), 180, 180);
        flesh.closeSubpath();
        p.setBrush(QColor(0xF4, 0x40, 0x50));
        p.drawPath(flesh);
        p.setBrush(QColor(0x20, 0x18, 0x18));
        for (QPointF q : {QPointF(8, 10.5), QPointF(12, 12.5), QPointF(16, 10.5), QPointF(10, 14.5), QPointF(14, 14.5)})
            p.drawEllipse(q, 0.7, 1.0);
        break;
    }
    case 15: { // star, turning and shining
        p.translate(12, 12.5);
        // The rotation (±12°) and the size (±8%) both follow s, so the star tilts and swells
        // together.
        p.rotate(s * 12);
        const qreal k = 1 + 0.08 * s;
        QRadialGradient g(QPointF(-2, -3), 12);
        g.setColorAt(0, QColor(0xFF, 0xFA, 0xA0));
        g.setColorAt(1, QColor(0xFF, 0xB0, 0x00));
        p.setPen(pen(QColor(0xC0, 0x70, 0x00), 0.8));
        p.setBrush(g);
        p.drawPath(star(QPointF(0, 0), 11 * k, 4.8 * k));
        break;
    }
    case 16: { // pig head
        p.translate(0, bounce * 0.6);
        const QColor pink(0xFF, 0xA8, 0xB8), edge(0xC0, 0x50, 0x70);
        p.setPen(pen(edge, 0.8));
        p.setBrush(pink);
        p.drawPolygon(QPolygonF({QPointF(3, 2.5), QPointF(9.5, 5), QPointF(4.5, 10)}));
        p.drawPolygon(QPolygonF({QPointF(21, 2.5), QPointF(14.5, 5), QPointF(19.5, 10)}));
        p.drawEllipse(QPointF(12, 13), 10, 9.2);
        p.setBrush(QColor(0xFF, 0x84, 0xA0));
        p.drawEllipse(QPointF(12, 16), 4.4, 3.2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x90, 0x20, 0x40));
        p.drawEllipse(QPointF(10.4, 16), 0.9, 1.3);
        p.drawEllipse(QPointF(13.6, 16), 0.9, 1.3);
        p.setBrush(QColor(0x30, 0x20, 0x20));
        p.drawEllipse(QPointF(8, 10.5), 1.2, 1.5);
        p.drawEllipse(QPointF(16, 10.5), 1.2, 1.5);
        break;
    }
    case 17: { // skull, jaw chattering
        p.setPen(pen(QColor(0x70, 0x70, 0x78), 0.8));
        p.setBrush(QColor(0xF4, 0xF4, 0xF0));
        p.drawEllipse(QPointF(12, 10), 8.5, 8);
        // The jaw drops up to 1.2 twice per loop. The teeth lines below add the same offset so
        // they move with the jaw.
        const qreal jaw = 1.2 * std::abs(std::sin(t * 4 * M_PI));
        p.drawRoundedRect(QRectF(7, 15 + jaw, 10, 6), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x30, 0x38));
        p.drawEllipse(QPointF(8.6, 10.5), 2.4, 2.6);
        p.drawEllipse(QPointF(15.4, 10.5), 2.4, 2.6);
        p.drawPolygon(QPolygonF({QPointF(12, 13.2), QPointF(10.8, 15.4), QPointF(13.2, 15.4)}));
        p.setPen(pen(QColor(0x70, 0x70, 0x78), 0.6));
        for (int i = 1; i < 4; ++i)
            p.drawLine(QPointF(7 + i * 2.5, 17 + jaw), QPointF(7 + i * 2.5, 21 + jaw));
        break;
    }
    case 18: { // poop with flies
        const QColor brown(0x8A, 0x52, 0x28), edge(0x5A, 0x30, 0x10);
        p.setPen(pen(edge, 0.8));
        p.setBrush(brown);
        p.drawEllipse(QRectF(3, 15, 18, 7));
        p.setBrush(brown.lighter(112));
        p.drawEllipse(QRectF(5.5, 10.5, 13, 6));
        p.setBrush(brown.lighter(124));
        p.drawEllipse(QRectF(8, 6.5, 8, 5));
        p.drawPolygon(QPolygonF({QPointF(10.5, 7), QPointF(13.5, 7), QPointF(14.5, 3.5)}));
        // Two flies circling.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x30, 0x38));
        const qreal a = t * 2 * M_PI;
        // The flies sit opposite each other on an ellipse 8.5 wide and 3 tall centred at (12,
        // 4.5), and they circle once per loop.
        p.drawEllipse(QPointF(12 + 8.5 * std::cos(a), 4.5 + 3 * std::sin(a)), 1.1, 0.9);
        p.drawEllipse(QPointF(12 - 8.5 * std::cos(a), 4.5 - 3 * std::sin(a)), 1.1, 0.9);
        break;
    }
    case 19: { // football, rolling
        p.translate(12, 12);
        // The ball makes one full turn per loop, drawn about its centre after the translate.
        p.rotate(t * 360);
        p.setPen(pen(QColor(0x30, 0x30, 0x30), 0.8));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(0, 0), 10, 10);
        p.setBrush(QColor(0x20, 0x20, 0x28));
        QPainterPath pent;
        for (int i = 0; i < 5; ++i) {
            // The pentagon corners (radius 3.2), the seams (out to 7.2) and the outer patches (at
            // 8.6) all share these five angles, so they line up.
            const qreal an = -M_PI / 2 + i * 2 * M_PI / 5;
            const QPointF q(3.2 * std::cos(an), 3.2 * std::sin(an));
            i == 0 ? pent.moveTo(q) : pent.lineTo(q);
        }
        pent.closeSubpath();
        p.drawPath(pent);
        for (int i = 0; i < 5; ++i) {
            const qreal an = -M_PI / 2 + i * 2 * M_PI / 5;
            p.drawLine(QPointF(3.2 * std::cos(an), 3.2 * std::sin(an)), QPointF(7.2 * std::cos(an), 7.2 * std::sin(an)));
            p.drawEllipse(QPointF(8.6 * std::cos(an), 8.6 * std::sin(an)), 1.8, 1.8);
        }
        break;
    }
    case 20: { // light bulb glowing
        // glow runs from 0 to 1. It sets the halo alpha (up to 150) and brightens the glass by a
        // lighter() factor of 100 to 120.
        const qreal glow = 0.5 + 0.5 * s;
        QRadialGradient halo(QPointF(12, 9), 11);
        halo.setColorAt(0, QColor(255, 240, 120, int(150 * glow)));
        halo.setColorAt(1, QColor(255, 240, 120, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(QPointF(12, 9), 11.5, 9);
        p.setPen(pen(QColor(0xC0, 0x90, 0x10), 0.8));
        p.setBrush(QColor(0xFF, 0xF0, 0x60).lighter(100 + int(20 * glow)));
        QPainterPath bulb;
        bulb.addEllipse(QPointF(12, 9), 6.5, 6.5);
        bulb.addRect(QRectF(9, 13, 6, 4));
        // simplified() merges the circle and the neck rectangle into one outline, so no seam is
        // stroked where they overlap.
        p.drawPath(bulb.simplified());
        p.setBrush(QColor(0x90, 0x98, 0xA8));
        p.drawRoundedRect(QRectF(8.8, 16.5, 6.4, 4.5), 1, 1);
        p.setPen(pen(QColor(0xC0, 0x80, 0x00), 0.7));
        p.drawLine(QPointF(10.5, 13), QPointF(11.5, 9.5));
        p.drawLine(QPointF(13.5, 13), QPointF(12.5, 9.5));
        break;
    }
    // Any index not matched above lands here, including negative values and values past 21, so all
    // of them paint the money bag.
    default: { // money bag with a spinning coin
        p.setPen(pen(QColor(0x90, 0x60, 0x20), 0.8));
        p.setBrush(QColor(0xD8, 0xA8, 0x58));
        QPainterPath bag;
        bag.moveTo(9, 7);
        bag.lineTo(15, 7);
        bag.cubicTo(23, 11, 22, 22, 12, 22);
        bag.cubicTo(2, 22, 1, 11, 9, 7);
        p.drawPath(bag);
        p.drawPolygon(QPolygonF({QPointF(8.5, 2.5), QPointF(15.5, 2.5), QPointF(13.5, 7), QPointF(10.5, 7)}));
        p.setPen(pen(QColor(0xA0, 0x20, 0x20), 1.0));
        p.drawLine(QPointF(9, 7), QPointF(15, 7));
        // The text is drawn at four times the size in a frame scaled by 0.25, so the rectangle (0,
        // 40, 96, 44) maps to (0, 10, 24, 11) and the sign is centred across the bag between y =
        // 10 and y = 21.
        QFont f = canvas::cjkFont(40, true);
        p.save();
        p.scale(0.25, 0.25);
        p.setFont(f);
        p.setPen(QColor(0x80, 0x40, 0x00));
        p.drawText(QRectF(0, 40, 96, 44), Qt::AlignCenter, QStringLiteral("￥"));
        p.restore();
        // |cos| narrows the coin's width from 3.8 down to 0.4 and back twice per loop, so it looks
        // like a coin spinning edge-on. The +0.4 keeps it from vanishing completely.
        const qreal w = std::abs(std::cos(t * 2 * M_PI));
        p.setPen(pen(QColor(0xC0, 0x80, 0x00), 0.6));
        p.setBrush(QColor(0xFF, 0xD0, 0x30));
        p.drawEllipse(QPointF(19.5, 5), 3.4 * w + 0.4, 3.4);
        break;
    }
    }
}

} // namespace

int thingCount() { return kThingCount; }
// An index outside 0 to thingCount()-1 yields an empty QString instead of reading past the array.
QString thingName(int index) { return index >= 0 && index < kThingCount ? QString::fromUtf8(kThings[index]) : QString(); }

// Paints straight onto the caller's painter with no supersampling, using whatever transform and
// size the caller has set up.
void paintThing(QPainter &p, int index, qreal t)
{
    drawThingPicture(p, index, t);
}

QImage drawThing(int index, qreal t)
{
    // Renders at kSize through canvas::supersample with a factor of 4, using the same drawing
    // routine as paintThing.
    return canvas::supersample(kSize, 4, [&](QPainter &p) { drawThingPicture(p, index, t); });
}

// Numbers start at 1 and run through faces, then things, then animals, and only animals are
// flagged as member. With F faces, thing i gets number F + 1 + i. Reordering or resizing any group
// shifts the numbers after it, and those numbers become both the gif file names and the input that
// frames() decodes.
QList<Emotion> catalogue()
{
    QList<Emotion> list;
    int n = 1;
    for (int i = 0; i < faceCount(); ++i)
        list.append({n++, faceName(i), false});
    for (int i = 0; i < thingCount(); ++i)
        list.append({n++, thingName(i), false});
    for (int i = 0; i < animalCount(); ++i)
        list.append({n++, animalName(i), true});
    return list;
}

QList<gifwriter::Frame> frames(const Emotion &emotion)
{
    // These are the same group boundaries catalogue() uses, so frames() inverts its numbering.
    const int standardFaces = faceCount(), standard = faceCount() + thingCount();
    // Number 1 maps to index 0, undoing the 1-based numbering in catalogue().
    const int index = emotion.number - 1;
    QList<gifwriter::Frame> out;
    for (int f = 0; f < kFrames; ++f) {
        // t = f / kFrames stays in [0, 1) and never reaches 1. The animations repeat with period
        // 1, so the last frame is not a duplicate of frame 0 and the loop runs on without a
        // repeated frame.
        const qreal t = qreal(f) / kFrames;
        // The number is routed by range: below F it is a face, below F plus thingCount() a thing,
        // otherwise an animal. For example, number F + 3 gives index F + 2, which is thing 2.
        QImage img = index < standardFaces ? drawFace(index, t)
                     : index < standard    ? drawThing(index - standardFaces, t)
                                           : drawAnimal(index - standard, t);
        out.append({matteOnWhite(img), 12});
    }
    return out;
}

// Builds an XML list with two tabs and one FC entry per catalogue item. FP is the item's number
// plus ".gif", matching the frames produced for that number.
QByteArray faceConfigFile()
{
    // The catalogue is read as GBK text; names are short enough for their byte limits.
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<Faces>\r\n");
    // The tab nType values 1 and 2 must match the nType written for each FC below, which is 2 for
    // member emotions and 1 for the rest.
    xml += QStringLiteral("  <FaceTab><nType>1</nType><TabName>默认表情</TabName></FaceTab>\r\n");
    xml += QStringLiteral("  <FaceTab><nType>2</nType><TabName>会员表情</TabName></FaceTab>\r\n");
    for (const Emotion &e : catalogue())
        xml += QStringLiteral("  <FC><FP>%1.gif</FP><nType>%2</nType><FN>%3</FN></FC>\r\n")
                   .arg(QString::number(e.number), e.member ? QStringLiteral("2") : QStringLiteral("1"), e.name);
    xml += QStringLiteral("</Faces>\r\n");
    // The XML header declares GBK, so the text is converted with gbk::encode to match that
    // declaration.
    return gbk::encode(xml);
}

} // namespace emotions
