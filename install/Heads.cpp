/*
 * Draws small avatar heads in a 40×40 unit design space: a fixed table of people assembled from
 * interchangeable hair, eye, mouth and accessory parts, followed by a set of hand-drawn animals.
 * drawHead maps an index onto a person row, or onto an animal number counted after the people.
 * headImage scales that 40-unit space to a square pixel size and hands the drawing to
 * canvas::supersample. Each part is painted in a fixed back-to-front order, so later parts
 * overdraw earlier ones. The helpers set pen and brush on the shared QPainter and leave them set,
 * so each part sets its own before drawing.
 */
#include "Heads.h"

#include "Canvas.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace heads {

namespace {

// The style picks a branch in both drawBackHair and drawFrontHair. Short, Spiky, SidePart, Cap,
// Beanie and Bald have no back-hair branch and fall to the default there.
enum Hair { Short, Spiky, SidePart, Bob, Long, Pigtails, Bun, Curly, Cap, Ponytail, Beanie, Bald };
// Each kind is one branch of eye(). Wink reuses the Dot branch for the left eye.
enum Eyes { Dot, Big, Happy, Wink, Sleepy };
// Each kind is one branch of mouth(). Only Smile, Open and Grin respond to its width argument.
enum Mouth { Smile, Open, SmallO, Grin, Tongue };
// Each kind is one branch of drawExtra, which runs last. Sunglasses also makes drawPerson skip
// brows and eyes, and Beard makes it skip the mouth.
enum Extra { None, Glasses, Sunglasses, Bow, Headband, Earrings, Freckles, Mustache, Flower, Beard };

// One table row describing a complete person. Only the plain fields are read, by drawPerson and
// its helpers.
struct Person
{
    // Used for the face and ears, for the darker neck, and for the darker nose stroke.
    QRgb skin;
    // Used for the hair and the mustache. Also used for the brows, except that kGrey is swapped
    // for a fixed darker grey.
    QRgb hair;
    Hair style;
    Eyes eyes;
    Mouth mouth;
    Extra extra;
    // Its meaning depends on the row. It is the accessory colour for most extras and the hat
    // colour for Cap and Beanie styles, even when extra is None. Mustache ignores it and uses the
    // hair colour.
    QRgb extraColor;
    // Fill colour of the shoulder ellipse.
    QRgb shirt;
    // Adds the two translucent cheek ovals from blush().
    bool blush;
};

// Skin tones as opaque ARGB values.
constexpr QRgb kLight = 0xFFFFE2C8, kFair = 0xFFFCD3B2, kMedium = 0xFFEDBE96, kTan = 0xFFD79E76, kDeep = 0xFFAE7650;
// Hair colours. kGrey is also compared by value in drawPerson to choose the brow colour.
constexpr QRgb kBlack = 0xFF2A2A33, kDarkBrown = 0xFF583624, kBrown = 0xFF8C5A32, kAuburn = 0xFFA8442A,
               kBlonde = 0xFFE6BE52, kGrey = 0xFFB4B9C2, kPinkHair = 0xFFEE88B2, kBlueHair = 0xFF4A78C8;

// The row position is the head index used by drawHead, so reordering rows changes which picture
// each index shows.
const Person kPeople[] = {
    {kFair, kBlack, Short, Dot, Smile, None, 0, 0xFF3D7FD9, false},
    {kLight, kBrown, Long, Big, Smile, Bow, 0xFFE8354A, 0xFFF28CB1, true},
    {kMedium, kBlack, Spiky, Happy, Open, None, 0, 0xFFF08A24, false},
    {kFair, kBlonde, Bob, Big, Smile, Headband, 0xFF3B8EEA, 0xFF22A89A, true},
    {kTan, kDarkBrown, SidePart, Dot, Grin, Glasses, 0xFF303038, 0xFF2C4A7A, false},
    {kLight, kAuburn, Pigtails, Happy, Open, Freckles, 0xFFB8704C, 0xFF5DB85A, true},
    {kFair, kBlack, Bun, Big, SmallO, Earrings, 0xFFF2C230, 0xFF8E5BD0, true},
    {kMedium, kBlack, Curly, Dot, Grin, None, 0, 0xFFF2C12E, false},
    {kFair, kBrown, Cap, Wink, Smile, None, 0xFFD93A3A, 0xFFE6E9EE, false},
    {kLight, kBlonde, Ponytail, Big, Smile, None, 0, 0xFFF2766B, true},
    {kTan, kBlack, Beanie, Happy, Smile, None, 0xFF3DA35A, 0xFF9A6A44, false},
    {kFair, kGrey, Bald, Dot, Smile, Beard, 0xFFD4D7DC, 0xFF7C8A4A, false},
    {kDeep, kBlack, Short, Big, Open, None, 0, 0xFFD8423A, false},
    {kLight, kPinkHair, Long, Happy, Tongue, Flower, 0xFFFFD23F, 0xFFB9A4E8, true},
    {kFair, kBlack, SidePart, Sleepy, Smile, Sunglasses, 0xFF1E1E26, 0xFF40444C, false},
    {kMedium, kBrown, Bob, Wink, Open, None, 0, 0xFF5CB8F0, true},
    {kLight, kBlack, Pigtails, Big, SmallO, Bow, 0xFFF06EA8, 0xFFFFD1E0, true},
    {kTan, kAuburn, Spiky, Dot, Grin, Headband, 0xFFE0383A, 0xFF2E64C8, false},
    {kFair, kDarkBrown, Bun, Happy, Smile, Glasses, 0xFFD23C3C, 0xFF4CA8A0, true},
    {kDeep, kDarkBrown, Curly, Happy, Open, Earrings, 0xFFF2C230, 0xFFE8A13A, true},
    {kLight, kBlueHair, Short, Big, Smile, None, 0, 0xFFFFB347, false},
    {kFair, kBlack, Long, Sleepy, Smile, Earrings, 0xFFD8DCE4, 0xFF6C5CE0, true},
    {kMedium, kBlack, Cap, Happy, Grin, None, 0xFF2F6FD8, 0xFFF2F2F2, false},
    {kFair, kBrown, Ponytail, Wink, Tongue, Freckles, 0xFFB8704C, 0xFF7FD07A, true},
    {kTan, kGrey, Bob, Dot, Smile, Glasses, 0xFF8A5A3A, 0xFFC85A8A, true},
    {kLight, kDarkBrown, Beanie, Big, Open, Mustache, 0xFFD8423A, 0xFF3A4A6A, false},
};
// With the 26 rows here, index 26 becomes animal 0 (cat) in drawHead.
constexpr int kPeopleCount = int(sizeof kPeople / sizeof kPeople[0]);

// QColor::fromRgb(QRgb) ignores the alpha byte and always yields an opaque colour, so rows with
// extraColor 0 give opaque black.
QColor col(QRgb c) { return QColor::fromRgb(c); }

// Every stroke in the file goes through this, so all lines and arcs get round ends and round
// corners.
QPen line(const QColor &c, qreal w)
{
    QPen pen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

// The gradient focus sits up-left of the centre, by 18% of the width and 25% of the height. Its
// radius is 0.75 of the larger side. For kFace (8,8.6,24,26) the centre (20,21.6) moves to
// (15.68,15.1) and the radius is 19.5. Colour goes from 12% lighter at the focus, to the base
// colour at 0.7, to 12% darker at the rim.
QBrush shade(const QColor &c, const QRectF &r)
{
    QRadialGradient g(QPointF(r.center().x() - r.width() * 0.18, r.center().y() - r.height() * 0.25),
                      std::max(r.width(), r.height()) * 0.75);
    g.setColorAt(0, c.lighter(112));
    g.setColorAt(0.7, c);
    g.setColorAt(1, c.darker(112));
    return g;
}

// The outline is the fill colour darkened to 150%. The pen and brush stay set on the painter after
// the call.
void blob(QPainter &p, const QRectF &r, const QColor &c, qreal outlineWidth = 0.9)
{
    p.setPen(line(c.darker(150), outlineWidth));
    p.setBrush(shade(c, r));
    p.drawEllipse(r);
}

// Same look as blob, but the gradient is fitted to the path's bounding rectangle. A path with
// several shapes, like the bow, therefore shares one gradient.
void fillPath(QPainter &p, const QPainterPath &path, const QColor &c, qreal outlineWidth = 0.9)
{
    p.setPen(line(c.darker(150), outlineWidth));
    p.setBrush(shade(c, path.boundingRect()));
    p.drawPath(path);
}

// ---------------------------------------------------------------------------------------------------------
// Face parts shared by people and animals

void eye(QPainter &p, QPointF c, Eyes kind, bool left, const QColor &dark = QColor(0x2A, 0x22, 0x20))
{
    // c is the eye centre and dark the pupil and line colour. left only matters for Big pupils and
    // highlights, and for Wink. Angles passed to drawArc are in sixteenths of a degree.
    switch (kind) {
    case Dot:
        p.setPen(Qt::NoPen);
        p.setBrush(dark);
        // A solid dark oval with a small white highlight up and to the right.
        p.drawEllipse(c, 1.7, 2.1);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(c.x() + 0.6, c.y() - 0.8), 0.6, 0.6);
        break;
    case Big:
        p.setPen(line(dark, 0.6));
        p.setBrush(Qt::white);
        p.drawEllipse(c, 2.9, 3.3);
        p.setPen(Qt::NoPen);
        p.setBrush(dark);
        // Each pupil is pushed 0.4 toward the face centre. Left eyes sit at x<20 and move +0.4;
        // right eyes move −0.4. Each highlight then lands 0.6 to the right of its pupil on both
        // eyes, so the light seems to come from one side.
        p.drawEllipse(QPointF(c.x() + (left ? 0.4 : -0.4), c.y() + 0.4), 2.0, 2.3);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(c.x() + (left ? 1.0 : 0.2), c.y() - 0.6), 0.8, 0.8);
        break;
    case Happy:
        p.setPen(line(dark, 1.4));
        p.setBrush(Qt::NoBrush);
        // The span 20° to 160° is the upper part of the ellipse, an upturned closed-eye curve.
        p.drawArc(QRectF(c.x() - 2.6, c.y() - 1.6, 5.2, 4.4), 20 * 16, 140 * 16);
        break;
    case Wink:
        // The left eye recurses as an open Dot eye. The right eye becomes two strokes meeting at
        // c.x()+1.6, a chevron pointing outward.
        if (left) {
            eye(p, c, Dot, left, dark);
        } else {
            p.setPen(line(dark, 1.3));
            p.drawLine(QPointF(c.x() - 2.4, c.y() - 1.2), QPointF(c.x() + 1.6, c.y()));
            p.drawLine(QPointF(c.x() - 2.4, c.y() + 1.2), QPointF(c.x() + 1.6, c.y()));
        }
        break;
    case Sleepy:
        p.setPen(line(dark, 1.3));
        p.setBrush(Qt::NoBrush);
        // The span 200° to 340° is the lower part of the ellipse, a drooping lid. The box is
        // raised one unit compared with Happy.
        p.drawArc(QRectF(c.x() - 2.6, c.y() - 2.6, 5.2, 4.4), 200 * 16, 140 * 16);
        break;
    }
}

// c is the mouth centre. width only stretches x for Smile, Open and Grin; the monkey passes 1.2.
// SmallO and Tongue use fixed sizes.
void mouth(QPainter &p, QPointF c, Mouth kind, qreal width = 1.0)
{
    const QColor lip(0x9C, 0x3A, 0x32);
    switch (kind) {
    case Smile:
        p.setPen(line(lip, 1.3));
        p.setBrush(Qt::NoBrush);
        // The lower arc from 200° to 340° gives the smile curve.
        p.drawArc(QRectF(c.x() - 3.6 * width, c.y() - 3.2, 7.2 * width, 5.2), 200 * 16, 140 * 16);
        break;
    case Open: {
        QPainterPath m;
        m.moveTo(c.x() - 3.6 * width, c.y() - 1.0);
        // The cubic bows four units below the corners. closeSubpath then joins the right corner
        // straight back to the left, giving a flat top edge.
        m.cubicTo(c.x() - 3.0 * width, c.y() + 4.0, c.x() + 3.0 * width, c.y() + 4.0, c.x() + 3.6 * width, c.y() - 1.0);
        m.closeSubpath();
        p.setPen(line(lip.darker(120), 0.8));
        p.setBrush(QColor(0x8A, 0x20, 0x28));
        p.drawPath(m);
        // The pink tongue oval sits low and would spill outside the mouth. Clipping to the mouth
        // path trims it, and restore removes the clip so later parts are not cut.
        p.save();
        p.setClipPath(m);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF0, 0x70, 0x78));
        p.drawEllipse(QPointF(c.x(), c.y() + 3.0), 2.6 * width, 1.8);
        p.restore();
        break;
    }
    case SmallO:
        p.setPen(line(lip, 0.9));
        p.setBrush(QColor(0xC8, 0x50, 0x58));
        p.drawEllipse(QPointF(c.x(), c.y() + 0.4), 1.4, 1.7);
        break;
    case Grin: {
        QPainterPath m;
        m.moveTo(c.x() - 4.0 * width, c.y() - 1.2);
        m.lineTo(c.x() + 4.0 * width, c.y() - 1.2);
        // A flat top edge, then a curve back underneath, gives a D-shaped white grin. The thin
        // grey line across the middle separates upper and lower teeth.
        m.cubicTo(c.x() + 3.4 * width, c.y() + 3.2, c.x() - 3.4 * width, c.y() + 3.2, c.x() - 4.0 * width, c.y() - 1.2);
        p.setPen(line(lip, 0.9));
        p.setBrush(Qt::white);
        p.drawPath(m);
        p.setPen(line(QColor(0xC8, 0xBE, 0xBE), 0.5));
        p.drawLine(QPointF(c.x() - 3.6 * width, c.y() + 0.2), QPointF(c.x() + 3.6 * width, c.y() + 0.2));
        break;
    }
    case Tongue:
        p.setPen(line(lip, 0.8));
        p.setBrush(QColor(0xF0, 0x6A, 0x7A));
        // The tongue hangs below the centre. The smile arc is drawn after it, so the lip line
        // crosses over the tongue's top.
        p.drawRoundedRect(QRectF(c.x() - 1.6, c.y() - 0.2, 3.2, 3.6), 1.6, 1.6);
        p.setPen(line(lip, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - 3.6, c.y() - 3.2, 7.2, 4.0), 200 * 16, 140 * 16);
        break;
    }
}

// Mirrors two translucent ovals about x=20, the centre of the 40-unit space. With the default dx
// of 7.6 they sit at x=12.4 and 27.6. Animals pass a wider dx and their own alpha.
void blush(QPainter &p, qreal y, qreal dx = 7.6, int alpha = 110)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0x7A, 0x8C, alpha));
    p.drawEllipse(QPointF(20 - dx, y), 2.6, 1.5);
    p.drawEllipse(QPointF(20 + dx, y), 2.6, 1.5);
}

// Draws two whiskers per side, running from 6 to 12.5 units out from x=20. Each fans out from its
// inner to its outer end. For dy −1.2 the inner end is at y−0.48 and the outer end at y−1.68.
void whiskers(QPainter &p, qreal y, const QColor &c)
{
    p.setPen(line(c, 0.6));
    for (int side : {-1, 1})
        for (qreal dy : {-1.2, 0.8}) {
            // The factors 0.4 and 1.4 make the outer end spread 3.5 times as far from y as the
            // inner end.
            p.drawLine(QPointF(20 + side * 6.0, y + dy * 0.4), QPointF(20 + side * 12.5, y + dy * 1.4));
        }
}

// ---------------------------------------------------------------------------------------------------------
// People

const QRectF kFace(8, 8.6, 24, 26);

// A shared skull cap used by Short, Cap and Beanie. The outer dome spans x 7.4 to 32.6 at y 21.5.
// The fringe curves back through (21, fringeY), so a larger fringeY brings the hairline lower over
// the forehead.
void hairCap(QPainter &p, const QColor &hair, qreal fringeY)
{
    QPainterPath cap;
    cap.moveTo(7.4, 21.5);
    cap.cubicTo(5.6, 6.0, 34.4, 6.0, 32.6, 21.5);
    cap.cubicTo(30.6, 16.0, 26.0, fringeY + 1.5, 21.0, fringeY);
    cap.cubicTo(17.0, fringeY + 2.2, 10.4, fringeY + 2.0, 7.4, 21.5);
    cap.closeSubpath();
    fillPath(p, cap, hair);
}

// Called before the ears and face, so those cover whatever hair lies behind the head. Long and Bob
// use the hair colour darkened 8%, so the back reads as behind the front hair.
void drawBackHair(QPainter &p, const Person &s)
{
    const QColor hair = col(s.hair);
    switch (s.style) {
    case Long: {
        QPainterPath back;
        back.moveTo(7.0, 18);
        back.cubicTo(5.0, 4.5, 35.0, 4.5, 33.0, 18);
        back.cubicTo(34.0, 26.0, 36.0, 32.0, 33.6, 37.4);
        back.cubicTo(25.0, 39.6, 15.0, 39.6, 6.4, 37.4);
        back.cubicTo(4.0, 32.0, 6.0, 26.0, 7.0, 18);
        back.closeSubpath();
        fillPath(p, back, hair.darker(108));
        break;
    }
    case Bob: {
        QPainterPath back;
        back.addRoundedRect(QRectF(5.6, 6.4, 28.8, 27.6), 12, 12);
        fillPath(p, back, hair.darker(108));
        break;
    }
    case Pigtails:
        for (int side : {-1, 1}) {
            // The tail boxes are centred at x=20∓14.5, which is 5.5 and 34.5. Each hair tie is
            // drawn inside the loop, so it lands on top of its own tail.
            const QRectF tail(20 + side * 14.5 - 4.2, 19.0, 8.4, 13.0);
            blob(p, tail, hair);
            p.setPen(Qt::NoPen);
            p.setBrush(col(0xFFE8405A));
            p.drawEllipse(QPointF(20 + side * 12.2, 19.6), 1.8, 1.8);
        }
        break;
    case Bun:
        // The bun is centred on x=20 and mostly above the face box.
        blob(p, QRectF(14.4, 1.4, 11.2, 9.6), hair);
        break;
    case Ponytail: {
        QPainterPath tail;
        tail.moveTo(29, 12);
        tail.cubicTo(38.5, 12, 38.5, 26, 34.5, 33);
        tail.cubicTo(34.5, 26, 32, 19, 29, 17);
        tail.closeSubpath();
        fillPath(p, tail, hair);
        break;
    }
    case Curly:
        for (int i = 0; i < 9; ++i) {
            // Nine blobs are spaced 17.5° apart, from 200° to 340°, on an ellipse about (20,19).
            // Screen y grows downward, so these negative sines place them over the crown. For i=4,
            // a=270° and the centre is (20,6.4).
            const qreal a = (200 + i * 17.5) * 3.14159265 / 180.0;
            blob(p, QRectF(20 + 14.2 * std::cos(a) - 4.6, 19 + 12.6 * std::sin(a) - 4.6, 9.2, 9.2), hair, 0.7);
        }
        break;
    default:
        break;
    }
}

// Called after the face, so the fringe overlaps the forehead. Styles that wear a hat also draw the
// hat here.
void drawFrontHair(QPainter &p, const Person &s)
{
    const QColor hair = col(s.hair);
    switch (s.style) {
    case Short:
        hairCap(p, hair, 13.8);
        break;
    case Spiky: {
        QPainterPath spikes;
        spikes.moveTo(7.2, 22);
        // The outline climbs from the left temple and alternates tip, valley for nine pairs,
        // ending at (32.8,22). The two cubics then return through (20,14) to form the hairline.
        const QPointF tips[] = {{5.6, 12.0}, {10.0, 9.0}, {11.0, 3.6}, {15.6, 6.6}, {19.4, 1.6}, {23.2, 6.4},
                                {28.4, 3.4}, {29.6, 8.8}, {34.4, 11.4}, {32.8, 22}};
        const QPointF valleys[] = {{8.6, 12.0}, {12.6, 8.6}, {16.0, 8.0}, {20.4, 7.0}, {24.4, 7.8},
                                   {27.6, 8.2}, {31.0, 11.2}, {32.4, 15.0}, {32.8, 22}};
        for (int i = 0; i < 9; ++i) {
            spikes.lineTo(tips[i]);
            spikes.lineTo(valleys[i]);
        }
        spikes.cubicTo(29, 15.5, 24, 13.0, 20, 14.0);
        spikes.cubicTo(15, 13.0, 10, 15.5, 7.2, 22);
        spikes.closeSubpath();
        fillPath(p, spikes, hair);
        break;
    }
    case SidePart: {
        QPainterPath cap;
        cap.moveTo(7.4, 22);
        cap.cubicTo(5.4, 6.4, 34.6, 5.6, 32.6, 20);
        // The hairline sweeps down from the right to (14,16.8). The lighter arc drawn next marks
        // the parting.
        cap.cubicTo(28.0, 12.0, 19.0, 11.8, 14.0, 16.8);
        cap.cubicTo(11.4, 17.4, 9.0, 18.6, 7.4, 22);
        cap.closeSubpath();
        fillPath(p, cap, hair);
        p.setPen(line(hair.lighter(150), 0.8));
        p.drawArc(QRectF(12, 7.6, 16, 10), 40 * 16, 100 * 16);
        break;
    }
    case Bob:
    case Long:
    case Pigtails:
    case Bun:
    case Ponytail: {
        // Full bangs for the bob, a centre parting for the others.
        QPainterPath cap;
        cap.moveTo(7.2, 22);
        cap.cubicTo(5.2, 5.6, 34.8, 5.6, 32.8, 22);
        // Bob gets a straight fringe edge near y=16.6. The other styles get two curves meeting at
        // a centre parting at (20,10.4).
        if (s.style == Bob) {
            cap.lineTo(31.4, 16.6);
            cap.cubicTo(24, 17.6, 16, 17.6, 8.6, 16.6);
        } else {
            cap.cubicTo(30.6, 15.0, 24.0, 12.6, 20.0, 10.4);
            cap.cubicTo(16.0, 12.6, 9.4, 15.0, 7.2, 22);
        }
        cap.closeSubpath();
        fillPath(p, cap, hair);
        p.setPen(line(hair.lighter(145), 0.8));
        p.setBrush(Qt::NoBrush);
        // A highlight stroke across the left of the crown, 45% lighter than the hair.
        p.drawArc(QRectF(11, 8.2, 9, 6), 60 * 16, 90 * 16);
        break;
    }
    case Curly:
        for (int i = 0; i < 6; ++i)
            blob(p, QRectF(8.6 + i * 4.6 - 3.4, 9.6 + (i % 2) * 1.6 - 3.4, 7.6, 7.6), hair, 0.7);
        break;
    case Cap: {
        // Hair is drawn first so it shows below the hat. Then the dome and the darker brim use
        // extraColor, and a white button sits at (20,11).
        hairCap(p, hair, 17.0);
        const QColor cap = col(s.extraColor);
        QPainterPath dome;
        dome.moveTo(7.0, 16.4);
        dome.cubicTo(6.4, 3.6, 33.6, 3.6, 33.0, 16.4);
        dome.closeSubpath();
        fillPath(p, dome, cap);
        QPainterPath brim;
        brim.moveTo(6.0, 16.4);
        brim.cubicTo(14, 13.8, 30, 13.4, 37.4, 17.6);
        brim.cubicTo(30, 19.8, 14, 19.0, 6.0, 16.4);
        fillPath(p, brim, cap.darker(120));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(20, 11.0), 2.6, 2.6);
        break;
    }
    case Beanie: {
        const QColor hat = col(s.extraColor);
        hairCap(p, col(s.hair), 16.0);
        QPainterPath dome;
        dome.moveTo(7.0, 17);
        dome.cubicTo(6.0, 3.4, 34.0, 3.4, 33.0, 17);
        dome.closeSubpath();
        fillPath(p, dome, hat);
        p.setPen(line(hat.darker(125), 0.6));
        // Rib lines run at x = 11, 14.2, … 27.0, six in all. Each starts at 7.4 plus a quarter of
        // its distance from x=20, so outer ribs start lower and follow the dome. For example, x=11
        // starts at 9.65. The band is drawn over their lower ends at 13.6.
        for (qreal x = 11; x < 30; x += 3.2)
            p.drawLine(QPointF(x, 7.4 + std::abs(x - 20) * 0.25), QPointF(x, 13.6));
        QPainterPath band;
        band.addRoundedRect(QRectF(6.2, 13.6, 27.6, 5.2), 2.4, 2.4);
        fillPath(p, band, hat.lighter(115));
        // The near-white pompom sits on top of the dome.
        blob(p, QRectF(16.6, 0.4, 6.8, 6.4), QColor(0xF4, 0xF4, 0xF4), 0.7);
        break;
    }
    case Bald:
        p.setPen(Qt::NoPen);
        p.setBrush(col(s.hair));
        // There is no cap, only two hair-coloured patches at the temples beside the ears.
        p.drawEllipse(QRectF(6.6, 15, 4, 8));
        p.drawEllipse(QRectF(29.4, 15, 4, 8));
        p.setBrush(QColor(255, 255, 255, 110));
        // A translucent white oval gives the scalp a shine.
        p.drawEllipse(QRectF(13, 10.2, 7, 3.2));
        break;
    }
}

// Runs last in drawPerson, so accessories lie on top of hair, eyes and mouth.
void drawExtra(QPainter &p, const Person &s)
{
    const QColor c = col(s.extraColor);
    switch (s.extra) {
    case None:
        break;
    case Glasses:
        p.setPen(line(c, 1.1));
        p.setBrush(QColor(255, 255, 255, 50));
        // The lens centres (15,22) and (25,22) are the same points drawPerson passes to eye().
        // Each lens gets a faint white tint, a bridge and two arms.
        p.drawEllipse(QPointF(15, 22), 4.2, 3.8);
        p.drawEllipse(QPointF(25, 22), 4.2, 3.8);
        p.drawLine(QPointF(19.2, 21.6), QPointF(20.8, 21.6));
        p.drawLine(QPointF(10.8, 21.4), QPointF(8.2, 20.6));
        p.drawLine(QPointF(29.2, 21.4), QPointF(31.8, 20.6));
        break;
    case Sunglasses: {
        p.setPen(line(QColor(0x10, 0x10, 0x14), 0.9));
        p.setBrush(c);
        // The dark lenses cover the eye area. drawPerson skips eyes and brows for this extra, so
        // nothing shows through. The two white strokes are glints.
        p.drawRoundedRect(QRectF(10.2, 19.2, 8.8, 5.8), 2.4, 2.4);
        p.drawRoundedRect(QRectF(21.0, 19.2, 8.8, 5.8), 2.4, 2.4);
        p.drawLine(QPointF(19, 20.6), QPointF(21, 20.6));
        p.setPen(line(QColor(255, 255, 255, 170), 0.8));
        p.drawLine(QPointF(12, 20.8), QPointF(14, 20.8));
        p.drawLine(QPointF(22.8, 20.8), QPointF(24.8, 20.8));
        break;
    }
    case Bow: {
        // Both triangles share the knot point (28.6,9.4) in one path, so one fillPath shades them
        // with a single gradient. The darker blob drawn after is centred on that same point.
        QPainterPath bow;
        bow.moveTo(28.6, 9.4);
        bow.lineTo(23.6, 5.4);
        bow.lineTo(23.8, 13.0);
        bow.closeSubpath();
        bow.moveTo(28.6, 9.4);
        bow.lineTo(33.8, 5.6);
        bow.lineTo(33.4, 13.2);
        bow.closeSubpath();
        fillPath(p, bow, c, 0.7);
        blob(p, QRectF(27.0, 7.8, 3.2, 3.2), c.darker(115), 0.6);
        break;
    }
    case Headband: {
        QPainterPath band;
        band.moveTo(7.0, 17.2);
        // The outer and inner curves are about 2.4 units apart at the ends, forming a thin arch
        // over the crown.
        band.cubicTo(9.0, 7.4, 31.0, 7.4, 33.0, 17.2);
        band.lineTo(32.4, 19.6);
        band.cubicTo(30.0, 10.2, 10.0, 10.2, 7.6, 19.6);
        band.closeSubpath();
        fillPath(p, band, c, 0.6);
        break;
    }
    case Earrings:
        for (int side : {-1, 1}) {
            p.setPen(line(c.darker(140), 0.5));
            p.setBrush(c);
            // Placed at x=20∓12.4 and y=27.6, just under the ear boxes that end at y=26.
            p.drawEllipse(QPointF(20 + side * 12.4, 27.6), 1.4, 1.4);
        }
        break;
    case Freckles:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        for (int side : {-1, 1})
            for (const QPointF &d : {QPointF(6.4, 25.2), QPointF(8.2, 24.4), QPointF(7.6, 26.4)})
                p.drawEllipse(QPointF(20 + side * d.x(), d.y()), 0.55, 0.55);
        break;
    case Mustache: {
        QPainterPath m;
        // Symmetric about x=20 and filled with the hair colour rather than extraColor. It sits
        // above the mouth at y=29.6.
        m.moveTo(20, 27.2);
        m.cubicTo(17.5, 25.4, 14.4, 26.0, 13.8, 28.4);
        m.cubicTo(16, 27.8, 18, 28.8, 20, 28.2);
        m.cubicTo(22, 28.8, 24, 27.8, 26.2, 28.4);
        m.cubicTo(25.6, 26.0, 22.5, 25.4, 20, 27.2);
        fillPath(p, m, col(s.hair), 0.5);
        break;
    }
    case Flower:
        p.setPen(line(c.darker(140), 0.5));
        p.setBrush(c);
        for (int i = 0; i < 5; ++i) {
            // Five petals are spaced 72° apart, starting at −90° (straight up), at radius 2.4
            // around (10.6,10.6). The orange centre is drawn over them.
            const qreal a = (i * 72 - 90) * 3.14159265 / 180.0;
            p.drawEllipse(QPointF(10.6 + 2.4 * std::cos(a), 10.6 + 2.4 * std::sin(a)), 1.8, 1.8);
        }
        p.setBrush(QColor(0xF0, 0x80, 0x20));
        p.drawEllipse(QPointF(10.6, 10.6), 1.3, 1.3);
        break;
    case Beard: {
        QPainterPath beard;
        // The beard covers the jaw from y=24 down to about 34. Its inner edge rises to about
        // (20,27.6), leaving the upper lip clear. Because drawPerson skips mouth() for Beard, the
        // arc drawn next is the only mouth.
        beard.moveTo(8.6, 24);
        beard.cubicTo(9.6, 36.6, 30.4, 36.6, 31.4, 24);
        beard.cubicTo(28, 29.4, 24, 27.2, 20, 27.6);
        beard.cubicTo(16, 27.2, 12, 29.4, 8.6, 24);
        beard.closeSubpath();
        fillPath(p, beard, c, 0.6);
        p.setPen(line(QColor(0x9C, 0x3A, 0x32), 1.1));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(17.4, 28.0, 5.2, 3.0), 200 * 16, 140 * 16);
        break;
    }
    }
}

// The fixed order is shoulders, neck, back hair, ears, face, front hair, brows, eyes, nose, blush,
// mouth, then extras. Moving a step changes which part covers which.
void drawPerson(QPainter &p, const Person &s)
{
    const QColor skin = col(s.skin);
    // Shoulders and neck.
    QPainterPath shoulders;
    // The shoulder ellipse reaches y=49.6, past the 40-unit tile. The clip keeps it inside the
    // tile, and restore drops the clip before anything else is drawn.
    shoulders.addEllipse(QRectF(4.8, 33.6, 30.4, 16));
    p.save();
    p.setClipRect(QRectF(0, 0, 40, 40));
    fillPath(p, shoulders, col(s.shirt));
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(skin.darker(108));
    // The neck is drawn after the shoulders, so it overlaps the top of the shirt.
    p.drawRect(QRectF(16.6, 30, 6.8, 5.4));

    drawBackHair(p, s);
    // Ears, then the face.
    blob(p, QRectF(5.6, 19.4, 5.4, 6.6), skin, 0.7);
    blob(p, QRectF(29.0, 19.4, 5.4, 6.6), skin, 0.7);
    blob(p, kFace, skin);
    drawFrontHair(p, s);

    // Brows.
    if (s.extra != Sunglasses) {
        // This is an exact QRgb comparison, so only kGrey hair swaps to the fixed brow grey. All
        // other colours use the hair darkened 15%.
        p.setPen(line(col(s.hair == kGrey ? 0xFF8A8E96 : s.hair).darker(115), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(12.2, 16.8, 5.6, 3.6), 40 * 16, 100 * 16);
        p.drawArc(QRectF(22.2, 16.8, 5.6, 3.6), 40 * 16, 100 * 16);
    }
    if (s.extra != Sunglasses) {
        // Eye centres are shared with the Glasses lens centres in drawExtra.
        eye(p, QPointF(15, 22), s.eyes, true);
        eye(p, QPointF(25, 22), s.eyes, false);
    }
    // Nose.
    p.setPen(line(skin.darker(135), 0.9));
    p.setBrush(Qt::NoBrush);
    // The nose is a short lower arc in darker skin.
    p.drawArc(QRectF(18.6, 23.6, 2.8, 2.4), 200 * 16, 140 * 16);
    if (s.blush)
        blush(p, 27.0);
    // Beard draws its own mouth arc, so the regular mouth is skipped to avoid drawing two.
    if (s.extra != Beard)
        mouth(p, QPointF(20, 29.6), s.mouth);
    drawExtra(p, s);
}

// ---------------------------------------------------------------------------------------------------------
// Animals

void nose(QPainter &p, QPointF c, const QColor &colour, qreal w = 2.0, qreal h = 1.5)
{
    // The top edge is an arched cubic between corners at c.y()−0.6h. The bottom curves back
    // through controls at c.y()+0.8h, pulled in to ±0.6w. With w=2, h=1.5 at (20,24.6), the
    // corners are at y 23.7, the top controls at 22.8, and the bottom controls at 25.8, x 18.8 and
    // 21.2.
    QPainterPath n;
    n.moveTo(c.x() - w, c.y() - h * 0.6);
    n.cubicTo(c.x() - w, c.y() - h * 1.2, c.x() + w, c.y() - h * 1.2, c.x() + w, c.y() - h * 0.6);
    n.cubicTo(c.x() + w * 0.6, c.y() + h * 0.8, c.x() - w * 0.6, c.y() + h * 0.8, c.x() - w, c.y() - h * 0.6);
    p.setPen(line(colour.darker(150), 0.5));
    p.setBrush(colour);
    p.drawPath(n);
}

void catMouth(QPainter &p, QPointF c, const QColor &ink)
{
    // Two lower half-arcs (180° to 360°), each 3.2 wide, meet at c.x() to form a w-shaped mouth.
    p.setPen(line(ink, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - 3.2, c.y() - 2.0, 3.2, 3.0), 180 * 16, 180 * 16);
    p.drawArc(QRectF(c.x(), c.y() - 2.0, 3.2, 3.0), 180 * 16, 180 * 16);
}

QPainterPath earTriangle(QPointF tip, QPointF a, QPointF b)
{
    // This is a rounded triangle from a to the tip to b; the closing edge from b back to a is
    // straight. Each side's control point is the midpoint of that side, nudged 0.5 in x. For the
    // cat's left ear, a=(5.2,17) and tip=(7.4,3.6) give a control at (5.8,10.3).
    QPainterPath e;
    e.moveTo(a);
    e.quadTo(QPointF((a.x() + tip.x()) / 2 - 0.5, (a.y() + tip.y()) / 2), tip);
    e.quadTo(QPointF((b.x() + tip.x()) / 2 + 0.5, (b.y() + tip.y()) / 2), b);
    e.closeSubpath();
    return e;
}

void drawAnimal(QPainter &p, int which)
{
    // which counts from zero after the people. Cases 0 to 11 are explicit, and any other value
    // draws the chick. ink matches the default dark colour of eye().
    const QColor ink(0x2A, 0x22, 0x20);
    const QColor pinkInner(0xF6, 0xA8, 0xB8);
    switch (which) {
    case 0: { // cat
        const QColor fur(0xF2, 0xA2, 0x4A);
        // Ears are drawn before the head blob, so the head covers their bases. The smaller pink
        // triangles sit inside as inner ears.
        fillPath(p, earTriangle({7.4, 3.6}, {5.2, 17}, {15.2, 10.6}), fur);
        fillPath(p, earTriangle({32.6, 3.6}, {34.8, 17}, {24.8, 10.6}), fur);
        fillPath(p, earTriangle({8.6, 7.6}, {7.6, 14.6}, {12.8, 11.2}), pinkInner, 0.3);
        fillPath(p, earTriangle({31.4, 7.6}, {32.4, 14.6}, {27.2, 11.2}), pinkInner, 0.3);
        blob(p, QRectF(4.6, 8.4, 30.8, 27.6), fur);
        p.setPen(line(fur.darker(135), 1.3));
        // Three short forehead stripes in darker fur.
        for (qreal x : {17.0, 20.0, 23.0})
            p.drawLine(QPointF(x, 9.4), QPointF(x, 13.4));
        blob(p, QRectF(13.4, 23.4, 13.2, 9.6), QColor(0xFF, 0xF3, 0xE2), 0.4);
        eye(p, QPointF(14, 20.6), Big, true, QColor(0x2A, 0x5A, 0x20));
        eye(p, QPointF(26, 20.6), Big, false, QColor(0x2A, 0x5A, 0x20));
        nose(p, QPointF(20, 25.2), QColor(0xF0, 0x6A, 0x84), 1.6, 1.3);
        catMouth(p, QPointF(20, 27.2), ink);
        whiskers(p, 26.6, QColor(0x6A, 0x4A, 0x34));
        blush(p, 27.4, 9.6, 90);
        break;
    }
    case 1: { // dog
        const QColor fur(0xE8, 0xC8, 0x96), ear(0x9A, 0x64, 0x3A);
        blob(p, QRectF(6.6, 8.0, 26.8, 27.0), fur);
        for (int side : {-1, 1}) {
            p.save();
            // Each ear pivots at 20∓13.2, 16.6 and is turned ∓18°, then drawn in local
            // coordinates. save/restore resets the transform before the other side. The ears come
            // after the head, so they overlap its sides.
            p.translate(20 + side * 13.2, 16.6);
            p.rotate(side * 18);
            blob(p, QRectF(-4.2, -6.0, 8.4, 16.0), ear);
            p.restore();
        }
        p.setPen(Qt::NoPen);
        p.setBrush(ear.lighter(130));
        // A lighter patch around the right eye, drawn before the eyes so the eye sits on it.
        p.drawEllipse(QRectF(22.0, 13.4, 7.6, 8.0));
        eye(p, QPointF(15, 19.6), Dot, true);
        eye(p, QPointF(25.4, 19.6), Dot, false);
        blob(p, QRectF(13.6, 22.0, 12.8, 10.0), QColor(0xFF, 0xF4, 0xE4), 0.4);
        nose(p, QPointF(20, 24.4), ink, 2.4, 1.8);
        p.setPen(line(ink, 1.0));
        // A short stroke joins the nose to the mouth. The rounded pink rectangle below is the
        // tongue.
        p.drawLine(QPointF(20, 25.4), QPointF(20, 27.4));
        catMouth(p, QPointF(20, 28.2), ink);
        p.setPen(line(QColor(0xB8, 0x40, 0x48), 0.6));
        p.setBrush(QColor(0xF0, 0x6A, 0x7A));
        p.drawRoundedRect(QRectF(18.6, 28.8, 2.8, 3.6), 1.4, 1.4);
        break;
    }
    case 2: { // bear
        const QColor fur(0xA8, 0x70, 0x42);
        // Ears first, then inner-ear circles, then the head over their lower halves.
        blob(p, QRectF(5.0, 4.6, 10.0, 10.0), fur);
        blob(p, QRectF(25.0, 4.6, 10.0, 10.0), fur);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE8, 0xB8, 0x8C));
        p.drawEllipse(QRectF(7.4, 7.0, 5.2, 5.2));
        p.drawEllipse(QRectF(27.4, 7.0, 5.2, 5.2));
        blob(p, QRectF(5.4, 8.6, 29.2, 27.0), fur);
        blob(p, QRectF(13.0, 21.8, 14.0, 10.8), QColor(0xF0, 0xD2, 0xAE), 0.4);
        eye(p, QPointF(14.6, 19.0), Dot, true);
        eye(p, QPointF(25.4, 19.0), Dot, false);
        nose(p, QPointF(20, 24.6), ink, 2.6, 1.9);
        catMouth(p, QPointF(20, 28.2), ink);
        blush(p, 25.6, 10.6, 80);
        break;
    }
    case 3: { // panda
        const QColor black(0x2C, 0x2C, 0x34);
        blob(p, QRectF(5.0, 5.0, 10.4, 10.4), black);
        blob(p, QRectF(24.6, 5.0, 10.4, 10.4), black);
        blob(p, QRectF(5.0, 8.4, 30.0, 27.2), QColor(0xFA, 0xFA, 0xFA));
        for (int side : {-1, 1}) {
            p.save();
            p.translate(20 + side * 6.4, 20.4);
            // The rotation angle is side × −30, so the left patch turns +30° and the right −30°.
            // The eye white and pupil are drawn after restore, in plain tile coordinates, on top
            // of each patch.
            p.rotate(side * -30);
            p.setPen(Qt::NoPen);
            p.setBrush(black);
            p.drawEllipse(QRectF(-3.6, -4.8, 7.2, 9.6));
            p.restore();
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(20 + side * 6.2, 19.8), 1.7, 1.7);
            p.setBrush(black);
            p.drawEllipse(QPointF(20 + side * 6.0, 20.0), 1.0, 1.0);
        }
        nose(p, QPointF(20, 26.0), black, 2.2, 1.6);
        catMouth(p, QPointF(20, 29.0), black);
        blush(p, 27.8, 10.4, 100);
        break;
    }
    case 4: { // rabbit
        const QColor fur(0xF6, 0xF2, 0xF0);
        // Each ear pivots at 20∓6.2, 9.6 with a ∓10° tilt. The ear box runs ten units up and seven
        // down from that pivot, and the pink inner ear is drawn in the same rotated frame. The
        // ears come before the head, so the head hides their bases.
        for (int side : {-1, 1}) {
            p.save();
            p.translate(20 + side * 6.2, 9.6);
            p.rotate(side * 10);
            blob(p, QRectF(-3.8, -10.0, 7.6, 17.0), fur);
            p.setPen(Qt::NoPen);
            p.setBrush(pinkInner);
            p.drawEllipse(QRectF(-1.8, -7.6, 3.6, 12.4));
            p.restore();
        }
        blob(p, QRectF(6.4, 11.6, 27.2, 24.4), fur);
        eye(p, QPointF(14.8, 22.0), Big, true, QColor(0xC0, 0x30, 0x50));
        eye(p, QPointF(25.2, 22.0), Big, false, QColor(0xC0, 0x30, 0x50));
        nose(p, QPointF(20, 26.4), QColor(0xF0, 0x78, 0x90), 1.5, 1.2);
        catMouth(p, QPointF(20, 28.2), ink);
        p.setPen(line(QColor(0xB0, 0xA8, 0xA8), 0.5));
        p.setBrush(Qt::white);
        // Two white rectangles side by side under the mouth form the front teeth.
        p.drawRect(QRectF(18.3, 28.4, 1.7, 2.6));
        p.drawRect(QRectF(20.0, 28.4, 1.7, 2.6));
        blush(p, 28.0, 9.0, 120);
        break;
    }
    case 5: { // pig
        const QColor skin(0xF8, 0xB4, 0xC0);
        // Ears use the skin colour darkened 8%. The snout blob then gets two nostrils and a smile
        // arc below.
        fillPath(p, earTriangle({7.0, 5.4}, {6.4, 16.0}, {14.6, 10.4}), skin.darker(108));
        fillPath(p, earTriangle({33.0, 5.4}, {33.6, 16.0}, {25.4, 10.4}), skin.darker(108));
        blob(p, QRectF(5.0, 8.4, 30.0, 27.0), skin);
        eye(p, QPointF(14.2, 19.4), Dot, true);
        eye(p, QPointF(25.8, 19.4), Dot, false);
        blob(p, QRectF(13.8, 22.0, 12.4, 8.4), QColor(0xF4, 0x8C, 0xA2), 0.7);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xB8, 0x4C, 0x66));
        p.drawEllipse(QPointF(17.6, 26.2), 1.2, 1.8);
        p.drawEllipse(QPointF(22.4, 26.2), 1.2, 1.8);
        p.setPen(line(QColor(0x9C, 0x3A, 0x50), 1.1));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(16.6, 28.6, 6.8, 4.0), 200 * 16, 140 * 16);
        blush(p, 26.0, 11.0, 110);
        break;
    }
    case 6: { // frog
        const QColor green(0x6C, 0xC2, 0x4A);
        // Eye bumps are drawn before the wide head, so the head covers their lower halves. The
        // eyes are placed inside the bumps at 20∓8.4.
        blob(p, QRectF(5.6, 3.6, 12.0, 12.0), green);
        blob(p, QRectF(22.4, 3.6, 12.0, 12.0), green);
        blob(p, QRectF(3.4, 10.0, 33.2, 24.6), green);
        for (int side : {-1, 1}) {
            p.setPen(line(ink, 0.5));
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(20 + side * 8.4, 9.6), 4.0, 4.0);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(QPointF(20 + side * 8.0, 10.2), 2.1, 2.4);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(20 + side * 7.4, 9.4), 0.8, 0.8);
        }
        p.setPen(line(QColor(0x2A, 0x6A, 0x24), 1.3));
        p.setBrush(Qt::NoBrush);
        // A wide smile arc 20.8 units across, with two small nostrils above it.
        p.drawArc(QRectF(9.6, 16.6, 20.8, 11.0), 200 * 16, 140 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2A, 0x6A, 0x24));
        p.drawEllipse(QPointF(18, 19.4), 0.7, 0.6);
        p.drawEllipse(QPointF(22, 19.4), 0.7, 0.6);
        blush(p, 24.4, 11.4, 120);
        break;
    }
    case 7: { // monkey
        const QColor fur(0x8C, 0x5A, 0x34), face(0xF2, 0xCC, 0xA2);
        // The ears sit outside the head at the far left and right and are drawn first. The
        // heart-shaped face mask goes over the head, then an Open mouth stretched by 1.2.
        blob(p, QRectF(1.6, 14.6, 9.6, 10.0), fur);
        blob(p, QRectF(28.8, 14.6, 9.6, 10.0), fur);
        p.setPen(Qt::NoPen);
        p.setBrush(face);
        p.drawEllipse(QRectF(4.2, 17.0, 4.8, 5.4));
        p.drawEllipse(QRectF(31.0, 17.0, 4.8, 5.4));
        blob(p, QRectF(6.2, 6.6, 27.6, 28.4), fur);
        QPainterPath mask;
        mask.moveTo(20, 15.4);
        mask.cubicTo(17, 10.8, 9.6, 12.2, 10.0, 18.4);
        mask.cubicTo(8.2, 22.8, 10.2, 32.6, 20, 32.8);
        mask.cubicTo(29.8, 32.6, 31.8, 22.8, 30.0, 18.4);
        mask.cubicTo(30.4, 12.2, 23, 10.8, 20, 15.4);
        fillPath(p, mask, face, 0.5);
        eye(p, QPointF(15.4, 19.6), Dot, true);
        eye(p, QPointF(24.6, 19.6), Dot, false);
        p.setPen(Qt::NoPen);
        p.setBrush(fur.darker(120));
        p.drawEllipse(QPointF(18.6, 24.4), 0.8, 0.6);
        p.drawEllipse(QPointF(21.4, 24.4), 0.8, 0.6);
        mouth(p, QPointF(20, 28.2), Open, 1.2);
        break;
    }
    case 8: { // tiger
        const QColor fur(0xF2, 0x94, 0x2A), stripe(0x3A, 0x2A, 0x24);
        blob(p, QRectF(5.4, 5.0, 9.6, 9.6), fur);
        blob(p, QRectF(25.0, 5.0, 9.6, 9.6), fur);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xF2, 0xE0));
        p.drawEllipse(QRectF(7.6, 7.2, 5.2, 5.2));
        p.drawEllipse(QRectF(27.2, 7.2, 5.2, 5.2));
        blob(p, QRectF(4.4, 8.4, 31.2, 27.2), fur);
        p.setPen(line(stripe, 1.4));
        // Three forehead stripes, then two cheek stripes per side drawn inward from the head edge.
        p.drawLine(QPointF(20, 9.4), QPointF(20, 13.2));
        p.drawLine(QPointF(16.6, 10.0), QPointF(17.4, 13.0));
        p.drawLine(QPointF(23.4, 10.0), QPointF(22.6, 13.0));
        for (int side : {-1, 1}) {
            p.drawLine(QPointF(20 + side * 15.2, 19.0), QPointF(20 + side * 11.4, 20.0));
            p.drawLine(QPointF(20 + side * 15.4, 23.4), QPointF(20 + side * 11.8, 23.6));
        }
        // A pale muzzle, then green-pupilled Big eyes, nose, mouth and whiskers on top.
        blob(p, QRectF(11.4, 22.0, 17.2, 12.0), QColor(0xFF, 0xF6, 0xE8), 0.4);
        eye(p, QPointF(14.6, 19.0), Big, true, QColor(0x3A, 0x6A, 0x20));
        eye(p, QPointF(25.4, 19.0), Big, false, QColor(0x3A, 0x6A, 0x20));
        nose(p, QPointF(20, 24.6), QColor(0xE8, 0x6A, 0x7A), 2.0, 1.5);
        catMouth(p, QPointF(20, 27.0), ink);
        whiskers(p, 27.4, QColor(0x9A, 0x8A, 0x80));
        break;
    }
    case 9: { // mouse
        const QColor fur(0xB4, 0xBC, 0xC8);
        // Large round ears with pink centres come first. The head is a custom path that narrows
        // toward the chin at (20,35.4).
        blob(p, QRectF(1.6, 3.8, 14.0, 14.0), fur);
        blob(p, QRectF(24.4, 3.8, 14.0, 14.0), fur);
        p.setPen(Qt::NoPen);
        p.setBrush(pinkInner);
        p.drawEllipse(QRectF(4.2, 6.4, 8.8, 8.8));
        p.drawEllipse(QRectF(27.0, 6.4, 8.8, 8.8));
        QPainterPath head;
        head.moveTo(20, 35.4);
        head.cubicTo(11.4, 35.0, 6.2, 28.6, 7.0, 20.6);
        head.cubicTo(7.6, 12.8, 13.2, 10.0, 20, 10.0);
        head.cubicTo(26.8, 10.0, 32.4, 12.8, 33.0, 20.6);
        head.cubicTo(33.8, 28.6, 28.6, 35.0, 20, 35.4);
        fillPath(p, head, fur);
        eye(p, QPointF(15.2, 21.0), Big, true);
        eye(p, QPointF(24.8, 21.0), Big, false);
        nose(p, QPointF(20, 27.4), QColor(0xF0, 0x6A, 0x84), 1.7, 1.4);
        catMouth(p, QPointF(20, 29.4), ink);
        whiskers(p, 28.4, QColor(0x6A, 0x70, 0x7A));
        blush(p, 27.6, 9.6, 90);
        break;
    }
    case 10: { // penguin
        const QColor dark(0x2E, 0x36, 0x48);
        // A dark round body. A white face path dips to a point at (20,14.8), leaving a dark peak
        // over the forehead. The beak triangle is drawn last.
        blob(p, QRectF(5.0, 5.6, 30.0, 30.0), dark);
        QPainterPath face;
        face.moveTo(20, 14.8);
        face.cubicTo(17, 10.8, 9.0, 11.6, 9.4, 19.6);
        face.cubicTo(9.6, 28.6, 14.4, 33.4, 20, 33.4);
        face.cubicTo(25.6, 33.4, 30.4, 28.6, 30.6, 19.6);
        face.cubicTo(31.0, 11.6, 23, 10.8, 20, 14.8);
        fillPath(p, face, QColor(0xFA, 0xFA, 0xFC), 0.4);
        eye(p, QPointF(15.4, 20.0), Dot, true);
        eye(p, QPointF(24.6, 20.0), Dot, false);
        QPainterPath beak;
        beak.moveTo(16.4, 24.0);
        beak.lineTo(23.6, 24.0);
        beak.lineTo(20, 28.6);
        beak.closeSubpath();
        fillPath(p, beak, QColor(0xF6, 0xA0, 0x20), 0.6);
        blush(p, 25.8, 8.6, 120);
        break;
    }
    case 11: { // fox
        const QColor fur(0xE8, 0x70, 0x24);
        // The dark tip triangles are drawn over the orange ears. The head path tapers to the chin
        // at (20,34.6), and the white cheeks cover its lower half. The nose sits near the chin at
        // y=30.2.
        fillPath(p, earTriangle({6.0, 2.6}, {4.6, 17.0}, {15.6, 9.6}), fur);
        fillPath(p, earTriangle({34.0, 2.6}, {35.4, 17.0}, {24.4, 9.6}), fur);
        fillPath(p, earTriangle({6.4, 3.4}, {5.8, 8.6}, {9.2, 5.6}), QColor(0x3A, 0x2A, 0x24), 0.3);
        fillPath(p, earTriangle({33.6, 3.4}, {34.2, 8.6}, {30.8, 5.6}), QColor(0x3A, 0x2A, 0x24), 0.3);
        QPainterPath head;
        head.moveTo(20, 34.6);
        head.cubicTo(14, 33.0, 3.6, 25.0, 4.4, 17.2);
        head.cubicTo(5.0, 10.0, 12.0, 8.4, 20, 8.4);
        head.cubicTo(28.0, 8.4, 35.0, 10.0, 35.6, 17.2);
        head.cubicTo(36.4, 25.0, 26, 33.0, 20, 34.6);
        fillPath(p, head, fur);
        QPainterPath cheeks;
        cheeks.moveTo(20, 34.4);
        cheeks.cubicTo(14, 32.8, 5.6, 26.6, 5.6, 21.4);
        cheeks.cubicTo(11, 22.4, 15.6, 24.4, 20, 25.6);
        cheeks.cubicTo(24.4, 24.4, 29, 22.4, 34.4, 21.4);
        cheeks.cubicTo(34.4, 26.6, 26, 32.8, 20, 34.4);
        fillPath(p, cheeks, QColor(0xFF, 0xF6, 0xEC), 0.4);
        eye(p, QPointF(14.4, 19.0), Happy, true);
        eye(p, QPointF(25.6, 19.0), Happy, false);
        nose(p, QPointF(20, 30.2), ink, 2.0, 1.5);
        break;
    }
    // Any animal number without its own case lands here. The two tuft arcs are drawn before the
    // head, so the head covers their lower ends.
    default: { // chick
        const QColor yellow(0xFF, 0xD4, 0x3A);
        p.setPen(line(yellow.darker(140), 1.2));
        p.setBrush(Qt::NoBrush);
        // The first arc spans 0° to 180° (the top half); the second spans 60° to 210° and curls to
        // the side.
        p.drawArc(QRectF(17.0, 2.4, 6.0, 8.0), 0, 180 * 16);
        p.drawArc(QRectF(19.6, 1.0, 6.0, 8.0), 60 * 16, 150 * 16);
        blob(p, QRectF(5.4, 6.6, 29.2, 29.0), yellow);
        eye(p, QPointF(14.6, 19.4), Big, true);
        eye(p, QPointF(25.4, 19.4), Big, false);
        QPainterPath beak;
        beak.moveTo(16.2, 24.2);
        beak.lineTo(23.8, 24.2);
        beak.lineTo(20, 28.6);
        beak.closeSubpath();
        fillPath(p, beak, QColor(0xF4, 0x84, 0x1C), 0.6);
        p.setPen(line(QColor(0xC0, 0x60, 0x10), 0.5));
        p.drawLine(QPointF(16.6, 24.8), QPointF(23.4, 24.8));
        blush(p, 25.8, 10.2, 130);
        break;
    }
    }
}

} // namespace

// An index below 0, or at or above kHeadCount, falls back to 0, the first person. With 26 people,
// index 26 draws the cat and index 37 the fox. save/restore returns the caller's pen, brush, clip
// and transform after the helpers have changed them.
void drawHead(QPainter &p, int index)
{
    if (index < 0 || index >= kHeadCount)
        index = 0;
    p.save();
    if (index < kPeopleCount)
        drawPerson(p, kPeople[index]);
    else
        drawAnimal(p, index - kPeopleCount);
    p.restore();
}

// Returns a square image of size pixels. Sizes of 16 or less get factor 8, larger ones factor 4.
// The lambda scales the 40-unit design space by size/40, so it assumes the painter it receives
// spans size×size units. At size 32 the scale is 0.8 and the factor 4.
QImage headImage(int index, int size)
{
    const int factor = size <= 16 ? 8 : 4;
    return canvas::supersample(QSize(size, size), factor, [&](QPainter &p) {
        p.scale(size / 40.0, size / 40.0);
        drawHead(p, index);
    });
}

} // namespace heads
