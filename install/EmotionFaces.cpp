// The face emotions: a round head whose eyes, mouth, colour, extra sign and motion make each one. Drawn in a
// 24-unit square, four times larger, and scaled down (canvas::supersample).
#include "Emotions.h"

#include "Canvas.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace emotions {

namespace {

// Each enumerator selects one case in drawEyes; the tables below combine one eye style, mouth,
// extra and motion per picture.
enum Eyes { EDot, EHappy, EClosed, EWide, EHeart, EStar, ECross, EWink, EAngry, ESad, ESpiral, EShades, ERoll,
            ESleepy, ETearful, ESide, ELine };
enum Mouth { MSmile, MGrin, MLaugh, MFrown, MO, MSmallO, MFlat, MTongue, MKiss, MWavy, MSmirk, MTeeth, MCat,
             MDroop };
enum Extra { XNone, XBlush, XTears, XSweat, XAnger, XZzz, XQuestion, XExclaim, XHearts, XNotes, XBandage, XMask,
             XShh, XSteam, XSparkle, XSick, XDrool, XWave, XStars, XLines, XHeadband, XCurse, XBump, XCry };
// place() turns a Motion into a Placement; Blink is the only one that changes the eyes instead of
// the transform.
enum Motion { Blink, Bounce, Shake, Pulse, Tilt, Nod, Calm };

// Skin colours used by kFaces; head() derives its highlight and shade from whichever one is given.
constexpr QRgb kYellow = 0xFFFFD23A, kRed = 0xFFFF7A4A, kGreen = 0xFFB8D86A, kBlue = 0xFF9CCBF2,
               kGrey = 0xFFD0CCBE, kPurple = 0xFFE0B8F0, kPink = 0xFFFFB8A8;

// One row per face emotion; paintFace draws its head, eyes, mouth and extra in that order.
struct FaceSpec
{
    const char *name;
    Eyes eyes;
    Mouth mouth;
    Extra extra;
    Motion motion;
    QRgb skin;
};

// Row order is the face index: faceName, paintFace and drawFace address rows by position, and the
// colour word styles refer to faces 1, 41 and 43 by number, so reordering renumbers them.
const FaceSpec kFaces[] = {
    {"微笑", EDot, MSmile, XNone, Blink, kYellow},
    {"大笑", EHappy, MLaugh, XNone, Bounce, kYellow},
    {"憨笑", EClosed, MGrin, XBlush, Bounce, kYellow},
    {"偷笑", EHappy, MSmirk, XBlush, Shake, kYellow},
    {"可爱", ETearful, MSmallO, XBlush, Tilt, kYellow},
    {"色", EHeart, MGrin, XNone, Pulse, kYellow},
    {"亲亲", EWink, MKiss, XHearts, Tilt, kYellow},
    {"害羞", EHappy, MSmallO, XBlush, Tilt, kPink},
    {"得意", EShades, MSmirk, XSparkle, Nod, kYellow},
    {"酷", EShades, MFlat, XNone, Bounce, kYellow},
    {"眨眼", EWink, MSmile, XSparkle, Calm, kYellow},
    {"调皮", EWink, MTongue, XNone, Shake, kYellow},
    {"吐舌", ECross, MTongue, XNone, Bounce, kYellow},
    {"惊讶", EWide, MO, XExclaim, Pulse, kYellow},
    {"惊恐", EWide, MDroop, XSweat, Shake, kBlue},
    {"疑问", ESide, MFlat, XQuestion, Tilt, kYellow},
    {"流汗", EClosed, MSmile, XSweat, Calm, kYellow},
    {"尴尬", EDot, MWavy, XLines, Shake, kYellow},
    {"发呆", EWide, MFlat, XNone, Blink, kYellow},
    {"流泪", ESad, MFrown, XTears, Calm, kYellow},
    {"大哭", EClosed, MDroop, XCry, Shake, kYellow},
    {"委屈", ETearful, MWavy, XNone, Tilt, kYellow},
    {"快哭了", ETearful, MFrown, XNone, Shake, kYellow},
    {"难过", ESad, MFrown, XNone, Nod, kGrey},
    {"生气", EAngry, MFrown, XAnger, Shake, kRed},
    {"发怒", EAngry, MTeeth, XSteam, Shake, kRed},
    {"抓狂", ECross, MLaugh, XSteam, Shake, kRed},
    {"鄙视", ESide, MSmirk, XNone, Tilt, kYellow},
    {"白眼", ERoll, MFlat, XNone, Tilt, kYellow},
    {"傲慢", ESleepy, MSmirk, XNone, Tilt, kYellow},
    {"阴险", ESide, MSmirk, XNone, Shake, kPurple},
    {"坏笑", EWink, MSmirk, XSparkle, Tilt, kYellow},
    {"晕", ESpiral, MWavy, XStars, Tilt, kYellow},
    {"困", ESleepy, MSmallO, XNone, Nod, kYellow},
    {"睡觉", EClosed, MSmallO, XZzz, Nod, kYellow},
    {"哈欠", EClosed, MO, XNone, Pulse, kYellow},
    {"馋", EHappy, MTongue, XDrool, Bounce, kYellow},
    {"呕吐", ECross, MDroop, XSick, Shake, kGreen},
    {"生病", ESleepy, MFlat, XMask, Nod, kGreen},
    {"受伤", ECross, MFrown, XBandage, Tilt, kYellow},
    {"嘘", EDot, MSmallO, XShh, Tilt, kYellow},
    {"再见", EHappy, MSmile, XWave, Calm, kYellow},
    {"惊喜", EStar, MLaugh, XSparkle, Bounce, kYellow},
    {"奋斗", EAngry, MTeeth, XHeadband, Nod, kYellow},
    {"敲打", ECross, MFrown, XBump, Shake, kYellow},
    {"衰", ESad, MWavy, XLines, Nod, kGrey},
    {"冷", EWide, MTeeth, XNone, Shake, kBlue},
    {"唱歌", EHappy, MO, XNotes, Bounce, kYellow},
    {"无语", ELine, MFlat, XLines, Nod, kYellow},
    {"咒骂", EAngry, MTeeth, XCurse, Shake, kRed},
};
// Element count of kFaces, used for the clamps and range checks below.
constexpr int kFaceCount = int(sizeof kFaces / sizeof kFaces[0]);

// Ink shared by eyes, mouths and brows.
const QColor kInk(0x3A, 0x24, 0x14);

// Round caps and joins keep the short strokes at these sizes from ending in square corners.
QPen pen(const QColor &c, qreal w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

QPainterPath heartPath(QPointF c, qreal s)
{
    QPainterPath h;
    h.moveTo(c.x(), c.y() + s * 0.45);
    h.cubicTo(c.x() - s * 0.95, c.y() - s * 0.15, c.x() - s * 0.45, c.y() - s * 0.75, c.x(), c.y() - s * 0.28);
    h.cubicTo(c.x() + s * 0.45, c.y() - s * 0.75, c.x() + s * 0.95, c.y() - s * 0.15, c.x(), c.y() + s * 0.45);
    return h;
}

// points outer tips alternate with inner corners, pi / points apart; with turn 0 the first tip
// points straight up, and points 4 gives the four-pointed sparkles.
QPainterPath starPath(QPointF c, qreal outer, qreal inner, int points = 5, qreal turn = 0)
{
    QPainterPath s;
    for (int i = 0; i < points * 2; ++i) {
        const qreal r = i % 2 ? inner : outer, a = -M_PI / 2 + turn + i * M_PI / points;
        const QPointF p(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        i == 0 ? s.moveTo(p) : s.lineTo(p);
    }
    s.closeSubpath();
    return s;
}

// Teardrop hanging from its tip: it widens to about 0.8 s on each side and its bottom is 2 s below
// the tip.
QPainterPath dropPath(QPointF tip, qreal s)
{
    QPainterPath d;
    d.moveTo(tip);
    d.cubicTo(tip.x() + s * 0.9, tip.y() + s * 1.1, tip.x() + s * 0.8, tip.y() + s * 2.0, tip.x(), tip.y() + s * 2.0);
    d.cubicTo(tip.x() - s * 0.8, tip.y() + s * 2.0, tip.x() - s * 0.9, tip.y() + s * 1.1, tip.x(), tip.y());
    return d;
}

// The radial gradient is centred up and left of c for a highlight there; the lighter, base and
// darker stops all come from skin, so every skin colour is shaded the same way.
void head(QPainter &p, QPointF c, qreal r, QRgb skin)
{
    const QColor base = QColor::fromRgb(skin);
    QRadialGradient g(QPointF(c.x() - r * 0.35, c.y() - r * 0.45), r * 1.5);
    g.setColorAt(0, base.lighter(125));
    g.setColorAt(0.55, base);
    g.setColorAt(1, base.darker(125));
    p.setBrush(g);
    p.setPen(pen(base.darker(175), 0.9));
    p.drawEllipse(c, r, r);
}

// A dark ellipse with a white catchlight up and to the right; the catchlight uses rx for both
// radii so it stays round even when the eye is tall.
void dotEye(QPainter &p, QPointF e, qreal rx = 1.25, qreal ry = 1.75)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(e, rx, ry);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(e.x() + rx * 0.35, e.y() - ry * 0.4), rx * 0.38, rx * 0.38);
}

// A curve from the eye's sides rising to 2 above its centre; the brush is cleared so it is only
// stroked.
void arcUp(QPainter &p, QPointF e, qreal w = 2.2) // ^
{
    QPainterPath a;
    a.moveTo(e.x() - w, e.y() + 0.9);
    a.quadTo(e.x(), e.y() - 2.0, e.x() + w, e.y() + 0.9);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(kInk, 1.3));
    p.drawPath(a);
}

void arcDown(QPainter &p, QPointF e, qreal w = 2.2) // u
{
    QPainterPath a;
    a.moveTo(e.x() - w, e.y() - 0.5);
    a.quadTo(e.x(), e.y() + 2.2, e.x() + w, e.y() - 0.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(kInk, 1.3));
    p.drawPath(a);
}

// look offsets the pupil from the eye centre; the pupil is drawn over the white without clipping.
void whiteEye(QPainter &p, QPointF e, QPointF look, qreal rx = 2.5, qreal ry = 3.0, qreal pupil = 1.3)
{
    p.setPen(pen(kInk, 0.8));
    p.setBrush(Qt::white);
    p.drawEllipse(e, rx, ry);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(e + look, pupil, pupil);
}

void brow(QPainter &p, QPointF e, bool left, qreal slope)
{
    // slope > 0: the inner end lower (angry); < 0: the inner end higher (sad).
    const qreal inner = left ? 1 : -1;
    p.setPen(pen(kInk, 1.1));
    // inner is +1 for the left eye, so that brow's inner end lies to the right, toward the middle
    // of the face; both ends start 3.4 above the eye and only the inner end moves by slope.
    p.drawLine(QPointF(e.x() - inner * 2.3, e.y() - 3.4 - slope * 0.0), QPointF(e.x() + inner * 1.9, e.y() - 3.4 + slope));
}

// Eye centres are fixed at (8.3, 10.3) and (15.7, 10.3) in the 24-unit square; a blink replaces
// every eye style with two short lines.
void drawEyes(QPainter &p, Eyes eyes, qreal t, bool blink)
{
    const QPointF l(8.3, 10.3), r(15.7, 10.3);
    if (blink) {
        p.setPen(pen(kInk, 1.2));
        p.drawLine(QPointF(l.x() - 1.8, l.y()), QPointF(l.x() + 1.8, l.y()));
        p.drawLine(QPointF(r.x() - 1.8, r.y()), QPointF(r.x() + 1.8, r.y()));
        return;
    }
    switch (eyes) {
    case EDot: dotEye(p, l); dotEye(p, r); break;
    case EHappy: arcUp(p, l); arcUp(p, r); break;
    case EClosed: arcDown(p, l); arcDown(p, r); break;
    case EWide: whiteEye(p, l, {0, 0.3}, 2.5, 3.0, 1.1); whiteEye(p, r, {0, 0.3}, 2.5, 3.0, 1.1); break;
    case EHeart: {
        // The hearts pulse twice per loop, between sizes 3.7 and 5.5.
        const qreal s = 4.6 + 0.9 * std::sin(t * 4 * M_PI);
        p.setPen(pen(QColor(0xB0, 0x10, 0x28), 0.6));
        p.setBrush(QColor(0xF0, 0x24, 0x44));
        p.drawPath(heartPath(l, s));
        p.drawPath(heartPath(r, s));
        break;
    }
    case EStar: {
        p.setPen(pen(QColor(0xD0, 0x70, 0x00), 0.6));
        p.setBrush(QColor(0xFF, 0xF0, 0x40));
        // turn reaches 2 pi / 5 at t 1, one tip spacing, so the star looks the same at the end of
        // the loop as at its start.
        const qreal turn = t * 2 * M_PI / 5;
        p.drawPath(starPath(l, 3.0, 1.3, 5, turn));
        p.drawPath(starPath(r, 3.0, 1.3, 5, turn));
        break;
    }
    case ECross:
        p.setPen(pen(kInk, 1.2));
        for (QPointF e : {l, r}) {
            p.drawLine(e + QPointF(-1.6, -1.6), e + QPointF(1.6, 1.6));
            p.drawLine(e + QPointF(-1.6, 1.6), e + QPointF(1.6, -1.6));
        }
        break;
    case EWink: {
        dotEye(p, l);
        // The right eye is open only for t in (0.45, 0.6); for the rest of the loop it is a closed
        // arc.
        const bool open = t > 0.45 && t < 0.6;
        open ? dotEye(p, r) : arcUp(p, r);
        break;
    }
    case EAngry:
        dotEye(p, l + QPointF(0, 0.6), 1.2, 1.5);
        dotEye(p, r + QPointF(0, 0.6), 1.2, 1.5);
        brow(p, l, true, 1.8);
        brow(p, r, false, 1.8);
        break;
    case ESad:
        dotEye(p, l + QPointF(0, 0.5), 1.15, 1.5);
        dotEye(p, r + QPointF(0, 0.5), 1.15, 1.5);
        brow(p, l, true, -1.6);
        brow(p, r, false, -1.6);
        break;
    case ESpiral:
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(kInk, 0.8));
        for (QPointF e : {l, r}) {
            QPainterPath s;
            const qreal turn = t * 2 * M_PI;
            // 41 points turn 0.4 radian each, about 2.5 turns in all, while the radius grows from
            // 0.1 to 2.7; the t * 2 pi offset spins the spiral once per loop.
            for (int i = 0; i <= 40; ++i) {
                const qreal a = turn + i * 0.4, rr = 0.1 + i * 0.065;
                const QPointF q(e.x() + rr * std::cos(a), e.y() + rr * std::sin(a));
                i == 0 ? s.moveTo(q) : s.lineTo(q);
            }
            p.drawPath(s);
        }
        break;
    case EShades: {
        p.setPen(pen(QColor(0x10, 0x10, 0x18), 1.0));
        p.drawLine(QPointF(3.2, 9.4), QPointF(20.8, 9.4));
        p.setBrush(QColor(0x18, 0x18, 0x22));
        // Both lenses go into one path so a single draw fills them.
        QPainterPath lens;
        for (QPointF e : {l, r})
            lens.addRoundedRect(QRectF(e.x() - 3.2, e.y() - 1.7, 6.4, 4.0), 1.6, 1.6);
        p.drawPath(lens);
        // The glint moves across the lenses.
        p.setPen(pen(QColor(255, 255, 255, 210), 0.7));
        // gx runs from -2.4 to 2.4, sweeping the glint once across each 6.4-wide lens per loop.
        const qreal gx = -2.4 + 4.8 * t;
        for (QPointF e : {l, r})
            p.drawLine(QPointF(e.x() + gx - 0.6, e.y() + 1.4), QPointF(e.x() + gx + 0.6, e.y() - 1.0));
        break;
    }
    case ERoll: whiteEye(p, l, {0.5, -1.6}, 2.4, 2.8, 1.1); whiteEye(p, r, {0.5, -1.6}, 2.4, 2.8, 1.1); break;
    case ESleepy:
        for (QPointF e : {l, r}) {
            p.setPen(Qt::NoPen);
            p.setBrush(kInk);
            // drawChord angles are in sixteenths of a degree: a start of 180 and a span of 180
            // degrees give the lower half of the ellipse, under a straight lid line.
            p.drawChord(QRectF(e.x() - 1.9, e.y() - 1.6, 3.8, 3.6), 180 * 16, 180 * 16);
            p.setPen(pen(kInk, 1.0));
            p.drawLine(QPointF(e.x() - 2.3, e.y() + 0.2), QPointF(e.x() + 2.3, e.y() + 0.2));
        }
        break;
    case ETearful:
        for (QPointF e : {l, r}) {
            p.setPen(Qt::NoPen);
            p.setBrush(kInk);
            p.drawEllipse(e + QPointF(0, 0.4), 2.1, 2.6);
            p.setBrush(Qt::white);
            p.drawEllipse(e + QPointF(0.7, -0.6), 0.85, 0.85);
            p.drawEllipse(e + QPointF(-0.7, 1.2), 0.45, 0.45);
            p.setBrush(QColor(120, 190, 255, 170));
            // The same lower half, in translucent blue, lies along the bottom of the pupil as
            // welling tears.
            p.drawChord(QRectF(e.x() - 2.1, e.y() + 0.6, 4.2, 2.4), 180 * 16, 180 * 16);
        }
        brow(p, l, true, -1.2);
        brow(p, r, false, -1.2);
        break;
    case ESide: {
        // look swings by up to 1.1 once per loop, which moves the pupils by up to 0.33 around
        // their offset of 1.0 to the right.
        const qreal look = 1.1 * std::sin(t * 2 * M_PI);
        whiteEye(p, l, {1.0 + look * 0.3, 0.4}, 2.4, 2.3, 1.05);
        whiteEye(p, r, {1.0 + look * 0.3, 0.4}, 2.4, 2.3, 1.05);
        p.setPen(pen(kInk, 1.0));
        p.drawLine(QPointF(l.x() - 2.6, l.y() - 1.6), QPointF(l.x() + 2.6, l.y() - 1.6));
        p.drawLine(QPointF(r.x() - 2.6, r.y() - 1.6), QPointF(r.x() + 2.6, r.y() - 1.6));
        break;
    }
    case ELine:
        p.setPen(pen(kInk, 1.3));
        p.drawLine(QPointF(l.x() - 2.2, l.y()), QPointF(l.x() + 2.2, l.y()));
        p.drawLine(QPointF(r.x() - 2.2, r.y()), QPointF(r.x() + 2.2, r.y()));
        break;
    }
}

void drawMouth(QPainter &p, Mouth mouth, qreal t)
{
    const QColor inside(0x8A, 0x20, 0x20), tongue(0xF0, 0x70, 0x80);
    // The brush is cleared first so line-only mouths are not filled with a brush left over from
    // the eyes.
    p.setBrush(Qt::NoBrush);
    switch (mouth) {
    case MSmile: {
        QPainterPath m;
        m.moveTo(7.6, 15.0);
        m.quadTo(12, 19.4, 16.4, 15.0);
        p.setPen(pen(kInk, 1.25));
        p.drawPath(m);
        break;
    }
    case MGrin: {
        QPainterPath m;
        m.moveTo(7.2, 14.6);
        m.lineTo(16.8, 14.6);
        m.quadTo(16.4, 20.6, 12, 20.6);
        m.quadTo(7.6, 20.6, 7.2, 14.6);
        p.setPen(pen(kInk, 0.9));
        p.setBrush(inside);
        p.drawPath(m);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // A white band across the top of the opening stands for the upper teeth.
        p.drawRect(QRectF(7.8, 15.0, 8.4, 1.6));
        break;
    }
    case MLaugh: {
        // open deepens the mouth by 1.0 to 1.6, peaking twice per loop.
        const qreal open = 1.0 + 0.6 * std::abs(std::sin(t * 4 * M_PI));
        QPainterPath m;
        m.moveTo(6.4, 14.2);
        m.lineTo(17.6, 14.2);
        m.quadTo(17.0, 19.6 + open, 12, 19.6 + open);
        m.quadTo(7.0, 19.6 + open, 6.4, 14.2);
        p.setPen(pen(kInk, 0.9));
        p.setBrush(inside);
        p.drawPath(m);
        p.save();
        // The clip keeps the tongue and teeth inside the opening; restore removes the clip so
        // later parts draw unclipped.
        p.setClipPath(m);
        p.setPen(Qt::NoPen);
        p.setBrush(tongue);
        p.drawEllipse(QPointF(12, 20.2 + open), 3.4, 2.2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.4, 14.2, 11.2, 1.5));
        p.restore();
        break;
    }
    case MFrown: {
        QPainterPath m;
        m.moveTo(8.2, 18.8);
        m.quadTo(12, 14.8, 15.8, 18.8);
        p.setPen(pen(kInk, 1.25));
        p.drawPath(m);
        break;
    }
    case MO: {
        // s scales the O up and down by 18 percent once per loop.
        const qreal s = 1.0 + 0.18 * std::sin(t * 2 * M_PI);
        p.setPen(pen(kInk, 0.8));
        p.setBrush(inside);
        p.drawEllipse(QPointF(12, 17.4), 2.2 * s, 2.8 * s);
        break;
    }
    case MSmallO:
        p.setPen(pen(kInk, 0.8));
        p.setBrush(inside);
        p.drawEllipse(QPointF(12, 17.2), 1.2, 1.4);
        break;
    case MFlat:
        p.setPen(pen(kInk, 1.2));
        p.drawLine(QPointF(9.0, 17.0), QPointF(15.0, 17.0));
        break;
    case MTongue: {
        QPainterPath m;
        m.moveTo(7.8, 15.2);
        m.quadTo(12, 18.6, 16.2, 15.2);
        // The tongue is drawn before the lip curve so the curve crosses its top; it sticks out 1.0
        // to 1.8 further, twice per loop.
        const qreal out = 1.0 + 0.8 * std::abs(std::sin(t * 2 * M_PI));
        p.setPen(pen(QColor(0xB0, 0x30, 0x40), 0.6));
        p.setBrush(tongue);
        p.drawRoundedRect(QRectF(11.2, 16.0, 3.6, 2.2 + out), 1.6, 1.6);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(kInk, 1.2));
        p.drawPath(m);
        break;
    }
    case MKiss: {
        p.setPen(pen(QColor(0xC0, 0x20, 0x40), 1.1));
        QPainterPath k;
        k.moveTo(11.0, 14.8);
        k.quadTo(14.0, 15.6, 11.6, 16.8);
        k.quadTo(14.2, 17.8, 11.0, 18.8);
        p.drawPath(k);
        break;
    }
    case MWavy: {
        QPainterPath m;
        m.moveTo(7.8, 17.4);
        // Four quadratic segments 2.2 wide alternate their control point above and below y 17.4,
        // ending at x 16.6.
        for (int i = 0; i < 4; ++i)
            m.quadTo(8.9 + i * 2.2, i % 2 ? 18.8 : 16.0, 10.0 + i * 2.2, 17.4);
        p.setPen(pen(kInk, 1.1));
        p.drawPath(m);
        break;
    }
    case MSmirk: {
        QPainterPath m;
        m.moveTo(8.4, 17.2);
        m.quadTo(13.0, 18.8, 16.4, 14.8);
        p.setPen(pen(kInk, 1.25));
        p.drawPath(m);
        break;
    }
    case MTeeth: {
        const QRectF r(7.4, 15.0, 9.2, 3.8);
        p.setPen(pen(kInk, 0.9));
        p.setBrush(Qt::white);
        p.drawRoundedRect(r, 1.2, 1.2);
        p.setPen(pen(kInk, 0.5));
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        // Three vertical lines at the quarter points plus the middle line split the teeth into
        // eight cells.
        for (int i = 1; i < 4; ++i)
            p.drawLine(QPointF(r.left() + i * r.width() / 4, r.top()), QPointF(r.left() + i * r.width() / 4, r.bottom()));
        break;
    }
    case MCat: {
        QPainterPath m;
        m.moveTo(8.6, 15.6);
        m.quadTo(10.3, 18.4, 12, 15.8);
        m.quadTo(13.7, 18.4, 15.4, 15.6);
        p.setPen(pen(kInk, 1.1));
        p.drawPath(m);
        break;
    }
    case MDroop: {
        QPainterPath m;
        m.moveTo(7.4, 20.2);
        m.quadTo(12, 13.4, 16.6, 20.2);
        // Closing the subpath adds a straight bottom edge under the arch.
        m.closeSubpath();
        p.setPen(pen(kInk, 0.9));
        p.setBrush(inside);
        p.drawPath(m);
        break;
    }
    }
}

// big draws streams down both cheeks that lengthen from 5 to 9 over the loop; otherwise two drops
// half a loop apart fall 8 units and fade from alpha 230 to 92.
void tears(QPainter &p, qreal t, bool big)
{
    p.setPen(Qt::NoPen);
    const QColor water(0x40, 0xA0, 0xF0, 220);
    if (big) {
        // Streams down both cheeks.
        p.setBrush(water);
        const qreal len = 5 + 4 * t;
        p.drawRoundedRect(QRectF(6.4, 11.0, 2.2, len), 1.1, 1.1);
        p.drawRoundedRect(QRectF(15.4, 11.0, 2.2, len), 1.1, 1.1);
        return;
    }
    for (int i = 0; i < 2; ++i) {
        // fmod wraps the second drop's phase: at t 0.7 the first drop is at 0.7 and the second at
        // 0.2, near the top.
        const qreal phase = std::fmod(t + i * 0.5, 1.0);
        p.setBrush(QColor(0x40, 0xA0, 0xF0, int(230 * (1 - phase * 0.6))));
        p.drawPath(dropPath(QPointF(i ? 16.6 : 7.4, 12.0 + phase * 8), 1.1));
    }
}

// Text is laid out at four times `size` and scaled by 0.25, so it is rasterised at a usable pixel
// size inside the 24-unit square; the box, 16 size wide in scaled units, is centred on `at`.
void smallText(QPainter &p, QPointF at, const QString &s, qreal size, const QColor &fill, const QColor &outline)
{
    QFont f = canvas::cjkFont(10, true);
    // qMax keeps the pixel size at 1 or more, since any size below 0.25 would give 0.
    f.setPixelSize(qMax(1, int(size * 4)) );
    p.save();
    p.translate(at);
    p.scale(0.25, 0.25);
    p.setFont(f);
    // The outline width 2.6 is in scaled units, so it is 0.65 units of the face square.
    canvas::drawOutlinedText(p, QRectF(-size * 8, -size * 8, size * 16, size * 16), Qt::AlignCenter, s, fill, outline,
                             2.6);
    p.restore();
}

void drawExtra(QPainter &p, Extra extra, qreal t)
{
    // wave is one sine cycle per loop, shared by the extras that sway or pulse.
    const qreal wave = std::sin(t * 2 * M_PI);
    switch (extra) {
    case XNone: break;
    case XBlush:
        p.setPen(Qt::NoPen);
        // The blush alpha swings between 70 and 170.
        p.setBrush(QColor(255, 90, 110, int(120 + 50 * wave)));
        p.drawEllipse(QPointF(5.6, 14.2), 2.1, 1.3);
        p.drawEllipse(QPointF(18.4, 14.2), 2.1, 1.3);
        break;
    case XTears: tears(p, t, false); break;
    case XCry: tears(p, t, true); break;
    case XSweat:
        p.setPen(pen(QColor(0x20, 0x70, 0xC0), 0.5));
        p.setBrush(QColor(0x9C, 0xD8, 0xFF));
        // The sweat drop slides from y 2 to 5 over the loop.
        p.drawPath(dropPath(QPointF(19.0, 2.0 + 3.0 * t), 2.0));
        break;
    case XAnger: {
        const qreal s = 1.0 + 0.25 * wave;
        p.setPen(pen(QColor(0xE0, 0x10, 0x10), 1.1));
        const QPointF c(18.6, 4.6);
        for (int i = 0; i < 4; ++i) {
            // Four arcs at 45, 135, 225 and 315 degrees around (18.6, 4.6) form the mark; each
            // start angle is derived from a so the half circle drawn is the half facing the
            // centre, and s pulses the arcs by 25 percent.
            const qreal a = i * M_PI / 2 + M_PI / 4;
            const QPointF d(std::cos(a), std::sin(a));
            p.drawArc(QRectF(c + d * 2.0 * s - QPointF(1.3, 1.3) * s, QSizeF(2.6, 2.6) * s),
                      int((-a * 180 / M_PI + 90) * 16), 180 * 16);
        }
        break;
    }
    case XZzz:
        for (int i = 0; i < 3; ++i) {
            // Three z's a third of a loop apart drift up and to the right, growing and fading; the
            // outline alpha copies the fill alpha so both fade together.
            const qreal ph = std::fmod(t + i / 3.0, 1.0);
            QColor c(0x30, 0x60, 0xC0, int(255 * (1 - ph)));
            smallText(p, QPointF(17.0 + ph * 5, 7.0 - ph * 6), QStringLiteral("z"), 2.4 + ph * 1.8, c,
                      QColor(255, 255, 255, c.alpha()));
        }
        break;
    case XQuestion:
        smallText(p, QPointF(20.0, 4.5 - 1.0 * std::abs(wave)), QStringLiteral("?"), 4.2, QColor(0x20, 0x60, 0xD0),
                  Qt::white);
        break;
    case XExclaim:
        smallText(p, QPointF(20.4, 4.8), QStringLiteral("!"), 3.6 + 0.6 * std::abs(wave), QColor(0xE0, 0x20, 0x20),
                  Qt::white);
        break;
    case XHearts:
        for (int i = 0; i < 2; ++i) {
            const qreal ph = std::fmod(t + i * 0.5, 1.0);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xF0, 0x30, 0x50, int(255 * (1 - ph * 0.7))));
            // Each heart rises 7 units and drifts 1.5 left while it fades.
            p.drawPath(heartPath(QPointF(19.5 + i * 1.5 - ph * 1.5, 9.0 - ph * 7), 3.4));
        }
        break;
    case XNotes:
        for (int i = 0; i < 2; ++i) {
            const qreal ph = std::fmod(t + i * 0.5, 1.0);
            // Two notes half a loop apart rise 6 units and fade.
            smallText(p, QPointF(19.0 + i * 2.5, 8.0 - ph * 6), QString(QChar(0x266A)), 3.0,
                      QColor(0x60, 0x30, 0xC0, int(255 * (1 - ph * 0.6))), Qt::white);
        }
        break;
    case XBandage:
        p.save();
        p.translate(7.0, 4.8);
        // The second rectangle, turned a further 90 degrees about the same centre, crosses the
        // first.
        p.rotate(-30);
        p.setPen(pen(QColor(0xB0, 0x90, 0x70), 0.5));
        p.setBrush(QColor(0xFF, 0xF4, 0xE8));
        p.drawRect(QRectF(-3.2, -1.0, 6.4, 2.0));
        p.rotate(90);
        p.drawRect(QRectF(-3.2, -1.0, 6.4, 2.0));
        p.restore();
        break;
    case XMask:
        p.setPen(pen(QColor(0x90, 0xA0, 0xB0), 0.6));
        p.setBrush(QColor(0xF4, 0xF8, 0xFF));
        p.drawRoundedRect(QRectF(6.2, 13.6, 11.6, 6.2), 2.2, 2.2);
        p.drawLine(QPointF(6.2, 14.6), QPointF(2.6, 12.2));
        p.drawLine(QPointF(17.8, 14.6), QPointF(21.4, 12.2));
        p.setPen(pen(QColor(0xB0, 0xC0, 0xD0), 0.5));
        p.drawLine(QPointF(7.4, 16.0), QPointF(16.6, 16.0));
        p.drawLine(QPointF(7.4, 17.6), QPointF(16.6, 17.6));
        break;
    case XShh:
        p.setPen(pen(QColor(0xA8, 0x70, 0x40), 0.6));
        p.setBrush(QColor(0xFF, 0xDD, 0xB8));
        p.drawRoundedRect(QRectF(11.0, 12.4 + 0.5 * wave, 2.4, 9.0), 1.2, 1.2);
        break;
    case XSteam:
        for (int side = 0; side < 2; ++side) {
            // Both puffs share one phase: they rise 4 units, spread 1.5 outward and fade from
            // alpha 200 to 0 over the loop.
            const qreal ph = t;
            const qreal x = side ? 20.8 : 3.2;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xA0, 0xA0, 0xA8, int(200 * (1 - ph))));
            p.drawEllipse(QPointF(x + (side ? 1 : -1) * ph * 1.5, 6.0 - ph * 4), 1.2 + ph * 1.4, 1.0 + ph * 1.2);
        }
        break;
    case XSparkle:
        for (int i = 0; i < 2; ++i) {
            const qreal s = 1.2 + 1.4 * std::abs(std::sin((t + i * 0.5) * 2 * M_PI));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xFF, 0xC8, 0x10));
            // Two sparkles half a loop apart sit on either side of the forehead; an inner radius
            // of 0.3 times the outer gives thin points.
            p.drawPath(starPath(i ? QPointF(3.0, 4.5) : QPointF(20.5, 3.5), s, s * 0.3, 4));
        }
        break;
    case XSick:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x60, 0xB0, 0x30, 220));
        // The patch below the mouth grows and sinks as t goes from 0 to 1.
        p.drawEllipse(QPointF(12, 20.4 + 1.4 * t), 2.0 + t, 1.2 + t * 0.8);
        break;
    case XDrool:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x70, 0xC0, 0xFF, 220));
        p.drawRoundedRect(QRectF(14.6, 16.4, 1.3, 1.5 + 3.5 * t), 0.65, 0.65);
        break;
    case XWave: {
        p.save();
        p.translate(20.0, 15.0);
        p.rotate(-20 + 25 * wave);
        p.setPen(pen(QColor(0xA8, 0x70, 0x40), 0.6));
        p.setBrush(QColor(0xFF, 0xDD, 0xB8));
        p.drawEllipse(QPointF(0, -3.0), 2.4, 2.8);
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(-2.1 + i * 1.45, -7.6, 1.3, 3.6), 0.6, 0.6);
        p.restore();
        break;
    }
    case XStars:
        for (int i = 0; i < 3; ++i) {
            const qreal a = t * 2 * M_PI + i * 2 * M_PI / 3;
            // Three stars a third of a turn apart circle a flat ellipse (radii 8.5 and 1.8) above
            // the head, one lap per loop.
            const QPointF c(12 + 8.5 * std::cos(a), 3.2 + 1.8 * std::sin(a));
            p.setPen(pen(QColor(0xC0, 0x80, 0x00), 0.4));
            p.setBrush(QColor(0xFF, 0xE0, 0x30));
            p.drawPath(starPath(c, 1.8, 0.8));
        }
        break;
    case XLines:
        p.setPen(pen(QColor(0x40, 0x40, 0x60, 200), 0.8));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(9.6 + i * 2.4, 3.4), QPointF(9.6 + i * 2.4, 6.2 + 1.2 * t));
        break;
    case XHeadband:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE0, 0x20, 0x20));
        p.drawRect(QRectF(2.0, 4.6, 20.0, 2.2));
        // The band's tail flutters up and down with wave.
        p.drawPolygon(QPolygonF({QPointF(21.0, 5.4), QPointF(23.8, 3.2 + wave), QPointF(23.8, 6.6 + wave)}));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12, 5.7), 0.9, 0.9);
        break;
    case XCurse:
        p.setPen(pen(QColor(0x30, 0x30, 0x30), 0.6));
        p.setBrush(QColor(0xFF, 0xFF, 0xFF, 235));
        p.drawRoundedRect(QRectF(13.4, 0.4, 10.2, 5.4), 2.0, 2.0);
        // The text switches halfway through the loop.
        smallText(p, QPointF(18.5, 3.1), t < 0.5 ? QStringLiteral("#!") : QStringLiteral("@*"), 2.4,
                  QColor(0xD0, 0x10, 0x10), Qt::white);
        break;
    case XBump:
        p.setPen(pen(QColor(0xC0, 0x60, 0x40), 0.6));
        p.setBrush(QColor(0xFF, 0x9C, 0x80));
        // The bump swells twice per loop with |wave|.
        p.drawEllipse(QPointF(12, 2.8), 2.4 + 0.6 * std::abs(wave), 1.8 + 0.4 * std::abs(wave));
        break;
    }
}

// Per-frame transform that applyPlacement applies about the head centre; blink is read by drawEyes
// instead.
struct Placement
{
    QPointF shift;
    qreal angle = 0;
    qreal scale = 1;
    bool blink = false;
};

Placement place(Motion motion, qreal t)
{
    Placement m;
    const qreal s = std::sin(t * 2 * M_PI);
    switch (motion) {
    // The eyes close for t in [0.74, 0.87), about an eighth of the loop.
    case Blink: m.blink = t >= 0.74 && t < 0.87; break;
    // Negative y is up: the head hops by up to 1.4, twice per loop.
    case Bounce: m.shift = {0, -1.4 * std::abs(std::sin(t * 2 * M_PI))}; break;
    // Three side-to-side cycles per loop.
    case Shake: m.shift = {0.9 * std::sin(t * 6 * M_PI), 0}; break;
    case Pulse: m.scale = 1.0 + 0.05 * s; break;
    case Tilt: m.angle = 9 * s; break;
    // The head dips down only during the first half of the loop, while the sine is positive.
    case Nod: m.shift = {0, 0.9 * std::max<qreal>(0, s)}; break;
    case Calm: break;
    }
    return m;
}

void applyPlacement(QPainter &p, const Placement &m)
{
    // Moving the origin to the head centre (12, 12.5) first makes the rotation and scale act about
    // that point, with the shift folded into the same step; the last translate restores face
    // coordinates for the drawing code.
    p.translate(12 + m.shift.x(), 12.5 + m.shift.y());
    p.rotate(m.angle);
    p.scale(m.scale, m.scale);
    p.translate(-12, -12.5);
}

// ---- Member animals ----------------------------------------------------------------------------------------

enum Animal { Cat, Bear, Panda, Rabbit, Pig, Dog, Frog, Chick, Penguin, Tiger, Monkey, Fox };

// Like FaceSpec, but the head colour, ears and muzzle follow from kind instead of a skin field.
struct AnimalSpec
{
    const char *name;
    Animal kind;
    Eyes eyes;
    Mouth mouth;
    Extra extra;
    Motion motion;
};

// Row order is the animal index used by animalName and drawAnimal.
const AnimalSpec kAnimals[] = {
    {"猫咪微笑", Cat, EHappy, MCat, XNone, Tilt},         {"猫咪偷笑", Cat, EWink, MCat, XBlush, Shake},
    {"小熊", Bear, EDot, MSmile, XNone, Bounce},          {"小熊害羞", Bear, EHappy, MSmallO, XBlush, Tilt},
    {"熊猫", Panda, EDot, MSmile, XNone, Bounce},          {"熊猫睡觉", Panda, EClosed, MSmallO, XZzz, Nod},
    {"兔子", Rabbit, EDot, MCat, XNone, Bounce},          {"兔子爱心", Rabbit, EHeart, MSmile, XHearts, Pulse},
    {"小猪", Pig, EDot, MSmile, XNone, Bounce},           {"小猪大笑", Pig, EHappy, MLaugh, XNone, Shake},
    {"小狗", Dog, EDot, MTongue, XNone, Bounce},          {"小狗委屈", Dog, ETearful, MFrown, XNone, Tilt},
    {"青蛙", Frog, EDot, MSmile, XNone, Blink},           {"青蛙惊讶", Frog, EWide, MO, XExclaim, Pulse},
    {"小鸡", Chick, EDot, MSmallO, XNone, Bounce},        {"小鸡唱歌", Chick, EHappy, MO, XNotes, Tilt},
    {"企鹅", Penguin, EDot, MSmile, XNone, Tilt},         {"企鹅再见", Penguin, EHappy, MSmile, XWave, Calm},
    {"老虎", Tiger, EDot, MGrin, XNone, Nod},             {"老虎发怒", Tiger, EAngry, MTeeth, XAnger, Shake},
    {"猴子", Monkey, EDot, MGrin, XNone, Bounce},         {"猴子捂嘴", Monkey, EWide, MSmallO, XShh, Shake},
    {"狐狸", Fox, ESide, MSmirk, XNone, Tilt},            {"狐狸眨眼", Fox, EWink, MSmile, XSparkle, Tilt},
};
constexpr int kAnimalCount = int(sizeof kAnimals / sizeof kAnimals[0]);

// A triangle ear, with an inner triangle made by shrinking the outer one to 55 percent toward its
// centroid; an invalid inner colour skips the inner part.
void ear(QPainter &p, const QPolygonF &outer, const QColor &fill, const QColor &inner)
{
    p.setPen(pen(fill.darker(170), 0.8));
    p.setBrush(fill);
    p.drawPolygon(outer);
    if (inner.isValid()) {
        QPolygonF in;
        // The centroid uses the first three points; every caller passes a triangle.
        const QPointF c = (outer[0] + outer[1] + outer[2]) / 3;
        for (const QPointF &q : outer)
            in << c + (q - c) * 0.55;
        p.setPen(Qt::NoPen);
        p.setBrush(inner);
        p.drawPolygon(in);
    }
}

void roundEar(QPainter &p, QPointF c, qreal r, const QColor &fill, const QColor &inner)
{
    p.setPen(pen(fill.darker(170), 0.8));
    p.setBrush(fill);
    p.drawEllipse(c, r, r);
    // Panda and frog pass a default, invalid QColor, so their ears have no inner circle.
    if (inner.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(inner);
        p.drawEllipse(c, r * 0.55, r * 0.55);
    }
}

// Drawn before the head so the head covers the base of each ear; dog, chick and penguin get
// nothing here.
void animalBack(QPainter &p, Animal kind, qreal t)
{
    const qreal s = std::sin(t * 2 * M_PI);
    switch (kind) {
    case Cat:
        ear(p, {QPointF(3.0, 1.2), QPointF(9.2, 4.4), QPointF(3.6, 9.0)}, QColor(0xF4, 0xA2, 0x4C), QColor(0xFF, 0xB8, 0xC0));
        ear(p, {QPointF(21.0, 1.2), QPointF(14.8, 4.4), QPointF(20.4, 9.0)}, QColor(0xF4, 0xA2, 0x4C), QColor(0xFF, 0xB8, 0xC0));
        break;
    case Bear: roundEar(p, {5.0, 4.6}, 3.0, QColor(0xA8, 0x70, 0x44), QColor(0xE0, 0xB8, 0x90)); roundEar(p, {19.0, 4.6}, 3.0, QColor(0xA8, 0x70, 0x44), QColor(0xE0, 0xB8, 0x90)); break;
    case Panda: roundEar(p, {5.0, 4.6}, 3.0, QColor(0x28, 0x28, 0x30), QColor()); roundEar(p, {19.0, 4.6}, 3.0, QColor(0x28, 0x28, 0x30), QColor()); break;
    case Rabbit:
        for (int side = 0; side < 2; ++side) {
            p.save();
            p.translate(side ? 15.5 : 8.5, 6.0);
            // Only the right ear (side 1) wags with s; the left keeps its fixed -12 degree tilt.
            p.rotate((side ? 12 : -12) + (side ? s * 6 : 0));
            p.setPen(pen(QColor(0xB0, 0xA8, 0xB0), 0.8));
            p.setBrush(QColor(0xFA, 0xF6, 0xFA));
            p.drawEllipse(QRectF(-2.2, -8.0, 4.4, 10.0));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xFF, 0xB0, 0xC4));
            p.drawEllipse(QRectF(-1.1, -6.6, 2.2, 7.0));
            p.restore();
        }
        break;
    case Pig:
        ear(p, {QPointF(3.2, 2.4), QPointF(9.0, 4.0), QPointF(4.6, 8.6)}, QColor(0xFF, 0xA4, 0xB4), QColor(0xF0, 0x80, 0x98));
        ear(p, {QPointF(20.8, 2.4), QPointF(15.0, 4.0), QPointF(19.4, 8.6)}, QColor(0xFF, 0xA4, 0xB4), QColor(0xF0, 0x80, 0x98));
        break;
    case Tiger:
        roundEar(p, {5.2, 4.8}, 2.8, QColor(0xF4, 0x98, 0x2A), QColor(0x30, 0x28, 0x20));
        roundEar(p, {18.8, 4.8}, 2.8, QColor(0xF4, 0x98, 0x2A), QColor(0x30, 0x28, 0x20));
        break;
    case Monkey:
        roundEar(p, {2.4, 12.4}, 2.8, QColor(0x9A, 0x62, 0x38), QColor(0xF0, 0xC8, 0x9C));
        roundEar(p, {21.6, 12.4}, 2.8, QColor(0x9A, 0x62, 0x38), QColor(0xF0, 0xC8, 0x9C));
        break;
    case Fox:
        ear(p, {QPointF(2.4, 0.6), QPointF(9.6, 4.6), QPointF(3.6, 10.0)}, QColor(0xF0, 0x78, 0x28), QColor(0x40, 0x28, 0x20));
        ear(p, {QPointF(21.6, 0.6), QPointF(14.4, 4.6), QPointF(20.4, 10.0)}, QColor(0xF0, 0x78, 0x28), QColor(0x40, 0x28, 0x20));
        break;
    case Frog:
        roundEar(p, {7.6, 5.2}, 3.6, QColor(0x7C, 0xC8, 0x50), QColor());
        roundEar(p, {16.4, 5.2}, 3.6, QColor(0x7C, 0xC8, 0x50), QColor());
        break;
    case Dog:
    case Chick:
    case Penguin:
        break;
    }
}

QRgb animalSkin(Animal kind)
{
    switch (kind) {
    case Cat: return 0xFFF4A24C;
    case Bear: return 0xFFB47A4C;
    case Panda: return 0xFFFAFAFA;
    case Rabbit: return 0xFFFAF6FA;
    case Pig: return 0xFFFFB4C2;
    case Dog: return 0xFFE8C08C;
    case Frog: return 0xFF7CC850;
    case Chick: return 0xFFFFE040;
    case Penguin: return 0xFF2C3448;
    case Tiger: return 0xFFF4982A;
    case Monkey: return 0xFF9A6238;
    case Fox: return 0xFFF07828;
    }
    // Reached only for a value outside the enum, since every enumerator returns above.
    return kYellow;
}

// Drawn after the head and before the eyes and mouth: muzzles, noses, eye patches, a beak and, for
// the dog, ears that hang over the head's sides.
void animalFront(QPainter &p, Animal kind, qreal t)
{
    const qreal s = std::sin(t * 2 * M_PI);
    p.setPen(Qt::NoPen);
    switch (kind) {
    case Cat:
        p.setPen(pen(QColor(0x60, 0x40, 0x20), 0.5));
        // Two whiskers per side, mirrored by side = -1 and 1.
        for (int side = -1; side <= 1; side += 2)
            for (int i = 0; i < 2; ++i)
                p.drawLine(QPointF(12 + side * 5.0, 15.0 + i * 1.4), QPointF(12 + side * 10.0, 14.2 + i * 2.4));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0x80, 0x90));
        p.drawEllipse(QPointF(12, 14.2), 1.0, 0.7);
        break;
    case Bear:
        p.setBrush(QColor(0xF0, 0xD4, 0xB0));
        p.drawEllipse(QPointF(12, 16.6), 4.6, 3.6);
        p.setBrush(QColor(0x3A, 0x24, 0x14));
        p.drawEllipse(QPointF(12, 14.4), 1.4, 1.0);
        break;
    case Panda:
        p.setBrush(QColor(0x28, 0x28, 0x30));
        p.save();
        for (int side = -1; side <= 1; side += 2) {
            p.save();
            // Each patch is a tall ellipse tilted by side * 25 degrees, so the two are mirror
            // images.
            p.translate(12 + side * 3.7, 10.8);
            p.rotate(side * 25);
            p.drawEllipse(QPointF(0, 0), 2.6, 3.4);
            p.restore();
        }
        p.restore();
        p.drawEllipse(QPointF(12, 14.4), 1.2, 0.8);
        break;
    case Rabbit:
        p.setBrush(QColor(0xFF, 0x90, 0xA8));
        p.drawEllipse(QPointF(12, 14.2), 0.9, 0.7);
        p.setBrush(QColor(255, 150, 170, 110));
        p.drawEllipse(QPointF(5.8, 14.6), 1.8, 1.1);
        p.drawEllipse(QPointF(18.2, 14.6), 1.8, 1.1);
        break;
    case Pig:
        p.setPen(pen(QColor(0xD0, 0x60, 0x78), 0.6));
        p.setBrush(QColor(0xFF, 0x8C, 0xA4));
        p.drawEllipse(QPointF(12, 15.0), 3.2, 2.3);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xA0, 0x30, 0x48));
        p.drawEllipse(QPointF(10.8, 15.0), 0.6, 0.9);
        p.drawEllipse(QPointF(13.2, 15.0), 0.6, 0.9);
        break;
    case Dog:
        for (int side = -1; side <= 1; side += 2) {
            p.save();
            p.translate(12 + side * 9.0, 8.0);
            // The dog's ears swing with s, mirrored for the two sides.
            p.rotate(side * (15 + 6 * s));
            p.setPen(pen(QColor(0x6A, 0x40, 0x20), 0.7));
            p.setBrush(QColor(0x8A, 0x58, 0x30));
            p.drawEllipse(QRectF(-2.4, -2.0, 4.8, 9.0));
            p.restore();
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xF0, 0xD8));
        p.drawEllipse(QPointF(12, 16.2), 4.0, 3.2);
        p.setBrush(QColor(0x2A, 0x1A, 0x10));
        p.drawEllipse(QPointF(12, 14.0), 1.5, 1.1);
        break;
    case Frog:
        break;
    case Chick:
        p.setPen(pen(QColor(0xC0, 0x70, 0x00), 0.5));
        p.setBrush(QColor(0xFF, 0x98, 0x20));
        p.drawPolygon(QPolygonF({QPointF(10.2, 13.4), QPointF(13.8, 13.4), QPointF(12.0, 15.6)}));
        p.setPen(pen(QColor(0xE0, 0xA0, 0x00), 0.8));
        p.drawLine(QPointF(12, 2.0), QPointF(11.0, -0.2 + s * 0.4));
        p.drawLine(QPointF(12, 2.0), QPointF(13.4, 0.0 - s * 0.4));
        break;
    case Penguin:
        p.setBrush(QColor(0xFA, 0xFA, 0xFA));
        // A white face disc on the dark head, so the beak and features stand out.
        p.drawEllipse(QPointF(12, 13.6), 7.8, 8.0);
        p.setPen(pen(QColor(0xC0, 0x70, 0x00), 0.5));
        p.setBrush(QColor(0xFF, 0xA8, 0x20));
        p.drawPolygon(QPolygonF({QPointF(10.4, 13.6), QPointF(13.6, 13.6), QPointF(12.0, 15.6)}));
        break;
    case Tiger:
        p.setPen(pen(QColor(0x30, 0x24, 0x18), 1.0));
        p.drawLine(QPointF(12, 2.4), QPointF(12, 5.0));
        p.drawLine(QPointF(9.4, 3.0), QPointF(10.2, 5.2));
        p.drawLine(QPointF(14.6, 3.0), QPointF(13.8, 5.2));
        p.drawLine(QPointF(2.0, 11.0), QPointF(4.6, 12.0));
        p.drawLine(QPointF(22.0, 11.0), QPointF(19.4, 12.0));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xF4, 0xE0));
        p.drawEllipse(QPointF(12, 16.4), 5.0, 3.8);
        p.setBrush(QColor(0x50, 0x30, 0x20));
        p.drawEllipse(QPointF(12, 13.8), 1.3, 0.9);
        break;
    case Monkey:
        p.setBrush(QColor(0xF0, 0xC8, 0x9C));
        p.drawEllipse(QPointF(9.0, 10.6), 3.4, 3.6);
        p.drawEllipse(QPointF(15.0, 10.6), 3.4, 3.6);
        p.drawEllipse(QPointF(12, 16.4), 6.0, 4.6);
        break;
    case Fox:
        p.setBrush(QColor(0xFF, 0xF6, 0xEE));
        // Two curves meet at the chin to form the pale cheek area.
        QPainterPath cheeks;
        cheeks.moveTo(2.0, 12.0);
        cheeks.quadTo(7.0, 13.0, 12.0, 21.4);
        cheeks.quadTo(17.0, 13.0, 22.0, 12.0);
        cheeks.quadTo(20.0, 21.0, 12.0, 22.6);
        cheeks.quadTo(4.0, 21.0, 2.0, 12.0);
        p.drawPath(cheeks);
        p.setBrush(QColor(0x2A, 0x1A, 0x10));
        p.drawEllipse(QPointF(12, 15.6), 1.2, 0.9);
        break;
    }
}

} // namespace

// Unlike flattenOnKey it keeps alpha: pixels under alpha 110 become fully transparent, and the
// rest become opaque over white by adding 255 - a to each premultiplied channel. Example: alpha
// 200 with premultiplied red 150 gives red 150 + 55 = 205.
QImage matteOnWhite(const QImage &argb)
{
    const QImage src = argb.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(src.size(), QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb *s = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        QRgb *d = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const int a = qAlpha(s[x]);
            if (a < 110) {
                d[x] = 0;
                continue;
            }
            const int inv = 255 - a;
            d[x] = qRgba(qMin(255, qRed(s[x]) + inv), qMin(255, qGreen(s[x]) + inv), qMin(255, qBlue(s[x]) + inv), 255);
        }
    }
    return out;
}

int faceCount() { return kFaceCount; }
int animalCount() { return kAnimalCount; }
// Names are empty for an out-of-range index, while paintFace, drawFace and drawAnimal clamp the
// index instead.
QString faceName(int index) { return index >= 0 && index < kFaceCount ? QString::fromUtf8(kFaces[index].name) : QString(); }
QString animalName(int index)
{
    return index >= 0 && index < kAnimalCount ? QString::fromUtf8(kAnimals[index].name) : QString();
}

// Draws under whatever transform p already has, so callers can scale the 24-unit square; the
// placement goes first so the head and every feature move together, and it stays in p's transform
// afterwards.
void paintFace(QPainter &p, int index, qreal t)
{
    // The clamp maps -1 to face 0 and any index past the end to the last face.
    const FaceSpec &f = kFaces[qBound(0, index, kFaceCount - 1)];
    const Placement m = place(f.motion, t);
    applyPlacement(p, m);
    head(p, QPointF(12, 12.5), 10.6, f.skin);
    drawEyes(p, f.eyes, t, m.blink);
    drawMouth(p, f.mouth, t);
    // The extra is drawn last so tears, masks, hands and marks cover the eyes and mouth.
    drawExtra(p, f.extra, t);
}

QImage drawFace(int index, qreal t)
{
    // Logical units are pixels of kSize; the face is drawn four times larger, then scaled down.
    return canvas::supersample(kSize, 4, [&](QPainter &p) { paintFace(p, index, t); });
}

QImage drawAnimal(int index, qreal t)
{
    // Clamped like paintFace, so any index picks an existing row.
    const AnimalSpec &a = kAnimals[qBound(0, index, kAnimalCount - 1)];
    return canvas::supersample(kSize, 4, [&](QPainter &p) {
        const Placement m = place(a.motion, t);
        applyPlacement(p, m);
        animalBack(p, a.kind, t);
        // The animal head is smaller and lower than the face head (radius 9.8 at y 13.0 against
        // 10.6 at 12.5), which leaves room for the ears above it.
        head(p, QPointF(12, 13.0), 9.8, animalSkin(a.kind));
        animalFront(p, a.kind, t);
        // Dark animals get light eyes drawn on a pale patch.
        if (a.kind == Penguin) {
            // The white patches go under the eyes so the dark ink eyes show on the penguin's dark
            // head.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xFA, 0xFA, 0xFA));
            p.drawEllipse(QPointF(8.3, 10.3), 2.6, 2.8);
            p.drawEllipse(QPointF(15.7, 10.3), 2.6, 2.8);
        }
        drawEyes(p, a.eyes, t, m.blink);
        // Pig, chick and penguin already get a snout or beak in animalFront, so their mouth is
        // drawn only when it is the open MLaugh or MO; every other kind always gets its mouth.
        if (a.kind != Pig && a.kind != Chick && a.kind != Penguin)
            drawMouth(p, a.mouth, t);
        else if (a.mouth == MLaugh || a.mouth == MO)
            drawMouth(p, a.mouth, t);
        drawExtra(p, a.extra, t);
    });
}

} // namespace emotions
