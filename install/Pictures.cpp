/*
 * Draws every picture of the installation in code, in three kinds: strips of equal tiles for the
 * resource library, frame lists for the GIF pictures, and single images. A strip starts as
 * blankStrip filled with its key colour. Each tile is then drawn, flattened on magenta by
 * keyedTile and copied in by placeTile, which also sets the tile's bottom-left pixel to the key.
 * The animated pictures loop over a frame index f and derive a phase t = f / frames, which runs
 * from 0 up to one step short of 1. Every periodic motion repeats with period 1 in t, so the last
 * frame leads smoothly back into the first. Each frame is returned with an integer that is chosen
 * per picture and passed on to gifwriter.
 */
#include "Pictures.h"

#include "Canvas.h"
#include "CodeTables.h"
#include "Heads.h"
#include "Icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace pictures {

namespace {

// Used by every degree-to-radian conversion below, as degrees × kPi / 180.
constexpr qreal kPi = 3.14159265358979323846;

// Copies a tile into a strip and makes its bottom-left pixel the key colour.
void placeTile(QImage &strip, const QImage &tile, int index, QSize size, QRgb key)
{
    // Tile position comes from the index in row-major order. For example, in a strip 13 tiles of
    // 40 pixels wide, index 14 lands at column 1, row 1, that is at (40, 40).
    const int columns = strip.width() / size.width();
    const int x = (index % columns) * size.width();
    const int y = (index / columns) * size.height();
    QPainter p(&strip);
    // Source mode replaces the key-coloured pixels of the strip instead of blending over them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(x, y, tile.convertToFormat(QImage::Format_RGB32));
    p.end();
    // The key pixel is written after the copy, so it overwrites whatever the tile had at its
    // bottom-left corner. That gives every placed tile its key at the same spot.
    strip.setPixel(x, y + size.height() - 1, key);
}

QImage keyedTile(const QImage &argb) { return canvas::flattenOnKey(argb, canvas::kMagenta); }

// The whole strip starts in the key colour, so any tile that is never placed reads as fully keyed.
QImage blankStrip(int columns, int rows, QSize tile, QRgb key)
{
    QImage img(tile.width() * columns, tile.height() * rows, QImage::Format_RGB32);
    img.fill(key);
    return img;
}

// The product mark: a rounded blue square holding a white video camera and a small heart.
void drawLogo(QPainter &p, const QRectF &r)
{
    p.save();
    // All coordinates below are in a 48-unit design square. It is scaled uniformly by the
    // rectangle's width, so only its width sets the size: a 58-pixel rectangle gives u ≈ 1.21.
    const qreal u = r.width() / 48.0;
    p.translate(r.topLeft());
    p.scale(u, u);
    QLinearGradient g(0, 0, 0, 48);
    g.setColorAt(0, QColor(0x6C, 0xC4, 0xFF));
    g.setColorAt(1, QColor(0x17, 0x6A, 0xDC));
    QPainterPath tile;
    tile.addRoundedRect(QRectF(1, 1, 46, 46), 12, 12);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
    p.setBrush(g);
    p.drawPath(tile);
    // The highlight ellipse is clipped to the rounded square, so it only brightens the square's
    // upper part and never spills outside it.
    p.save();
    p.setClipPath(tile);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 45));
    p.drawEllipse(QRectF(-10, -30, 68, 52));
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(8, 15, 23, 18), 4, 4);
    QPainterPath lens;
    lens.moveTo(30, 24);
    lens.lineTo(40, 17);
    lens.lineTo(40, 31);
    lens.closeSubpath();
    p.drawPath(lens);
    QPainterPath heart;
    heart.moveTo(19.5, 29.5);
    heart.cubicTo(13.5, 25.5, 13.0, 20.5, 16.5, 19.5);
    heart.cubicTo(18.0, 19.0, 19.0, 20.0, 19.5, 21.0);
    heart.cubicTo(20.0, 20.0, 21.0, 19.0, 22.5, 19.5);
    heart.cubicTo(26.0, 20.5, 25.5, 25.5, 19.5, 29.5);
    p.setBrush(QColor(0xFF, 0x5A, 0x82));
    p.drawPath(heart);
    p.restore();
}

void sparkle(QPainter &p, QPointF c, qreal size, int alpha)
{
    // A zero or negative alpha or size draws nothing, so callers can pass values that fade to zero
    // without checking them first.
    if (alpha <= 0 || size <= 0)
        return;
    p.save();
    p.setPen(Qt::NoPen);
    QRadialGradient glow(c, size * 1.4);
    glow.setColorAt(0, QColor(255, 255, 255, alpha / 2));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(glow);
    p.drawEllipse(c, size * 1.4, size * 1.4);
    QPainterPath star;
    // Eight points at 45° steps, starting straight up at −90°, alternate between the full radius
    // and 22% of it. This gives a four-pointed star.
    for (int i = 0; i < 8; ++i) {
        const qreal r = (i % 2) ? size * 0.22 : size;
        const qreal a = (i * 45 - 90) * kPi / 180.0;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    p.setBrush(QColor(255, 255, 255, alpha));
    p.drawPath(star);
    p.restore();
}

// Dark stage of the video slots.
void drawVideoStage(QPainter &p, QSize size)
{
    // The glow is centred slightly above the middle (42% of the height) and reaches to 75% of the
    // width. A faint grid line follows every 12 pixels in both directions.
    QRadialGradient g(QPointF(size.width() / 2.0, size.height() * 0.42), size.width() * 0.75);
    g.setColorAt(0, QColor(0x34, 0x4A, 0x66));
    g.setColorAt(0.6, QColor(0x1E, 0x2C, 0x40));
    g.setColorAt(1, QColor(0x10, 0x17, 0x22));
    p.fillRect(QRect(QPoint(0, 0), size), g);
    p.setPen(QPen(QColor(255, 255, 255, 12), 1));
    for (int x = 0; x < size.width(); x += 12)
        p.drawLine(x, 0, x, size.height());
    for (int y = 0; y < size.height(); y += 12)
        p.drawLine(0, y, size.width(), y);
}

void drawCameraOutline(QPainter &p, QPointF centre, qreal scale, int alpha)
{
    p.save();
    // The outline is drawn in unscaled units around the centre point, so the pen width of 2.2
    // scales along with the shape.
    p.translate(centre);
    p.scale(scale, scale);
    p.setPen(QPen(QColor(255, 255, 255, alpha), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The fill is a fifth as opaque as the outline, so the body stays a faint tint behind its
    // edge.
    p.setBrush(QColor(255, 255, 255, alpha / 5));
    p.drawRoundedRect(QRectF(-26, -15, 36, 30), 6, 6);
    QPainterPath lens;
    lens.moveTo(12, -3);
    lens.lineTo(26, -12);
    lens.lineTo(26, 12);
    lens.lineTo(12, 3);
    lens.closeSubpath();
    p.drawPath(lens);
    p.drawEllipse(QPointF(-8, 0), 7, 7);
    p.restore();
}

// Maps a level icon's base code to its caption, mostly through the RankName and LevelName tables.
// Every base in iconLegend's list has a case here. Any other base gives an empty string, which is
// then drawn as no text.
QString levelLabel(int base)
{
    switch (base) {
    case 47: return RankName(100);
    case 51: return RankName(1020);
    case 55: return RankName(1030);
    case 59: return RankName(1010);
    case 67: return LevelName(235);
    case 71: return RankName(1040);
    case 75: return RankName(1050);
    case 79: return RankName(1060);
    case 83: return RankName(2010);
    case 87: return RankName(2011);
    case 91: return RankName(2012);
    case 95: return RankName(2013);
    case 99: return RankName(2014);
    case 103: return RankName(2015);
    // This base has its caption as a literal rather than a table lookup.
    case 107: return QStringLiteral("明星称号");
    case 115: return RankName(2025);
    case 119: return RankName(2030);
    case 123: return LevelName(49);
    case 127: return LevelName(25);
    case 131: return LevelName(60);
    case 135: return LevelName(70);
    case 139: return LevelName(255);
    case 143: return LevelName(100);
    case 147: return LevelName(200);
    case 151: return LevelName(50);
    case 155: return RankName(1070);
    case 159: return LevelName(80);
    case 163: return RankName(1080);
    default: return QString();
    }
}

} // namespace

int Strip::count() const
{
    // An empty tile size gives 0 instead of dividing by zero.
    if (tile.isEmpty())
        return 0;
    // Whole tiles only, by integer division on each axis. A 520 × 120 image of 40 × 40 tiles
    // counts 13 × 3 = 39.
    return (image.width() / tile.width()) * (image.height() / tile.height());
}

Strip userLevelStrip()
{
    const QSize t(icons::kIconSize, icons::kIconSize);
    // A single row of tiles. The head pictures take the first kHeadTiles places, then come the
    // banned icon, the camera icon and microphone kinds 1 to 4 at the four places after the
    // camera.
    Strip s{blankStrip(icons::kLevelStripTiles, 1, t, canvas::kMagenta), t, canvas::kMagenta};
    for (int i = 0; i < icons::kHeadTiles; ++i)
        placeTile(s.image, keyedTile(heads::headImage(i, 16)), i, t, s.key);
    placeTile(s.image, keyedTile(icons::bannedIcon()), icons::kBannedTile, t, s.key);
    placeTile(s.image, keyedTile(icons::cameraIcon()), icons::kCameraTile, t, s.key);
    for (int kind = 1; kind <= 4; ++kind)
        placeTile(s.image, keyedTile(icons::micIcon(kind)), icons::kCameraTile + kind, t, s.key);
    // Tiles 40 and 46 are spare and stay wholly transparent; only their key pixel is set.
    for (int spare : {40, 46})
        s.image.setPixel(spare * t.width(), t.height() - 1, s.key);
    return s;
}

Strip userOrderStrip()
{
    const QSize t(icons::kIconSize, icons::kIconSize);
    // One row per level icon, with kFrames animation frames across each row.
    Strip s{blankStrip(icons::kFrames, icons::kLevelIcons, t, canvas::kMagenta), t, canvas::kMagenta};
    for (int row = 0; row < icons::kLevelIcons; ++row) {
        // Row r uses the style for base kFirstLevelBase + r × kFrames, so consecutive rows step
        // their base by the frame count.
        const icons::Style style = icons::levelIconStyle(icons::kFirstLevelBase + row * icons::kFrames);
        for (int f = 0; f < icons::kFrames; ++f)
            placeTile(s.image, keyedTile(icons::iconFrame(style, f)), row * icons::kFrames + f, t, s.key);
    }
    return s;
}

Strip microTypeStrip()
{
    const QSize t(icons::kIconSize, icons::kIconSize);
    Strip s{blankStrip(5, 1, t, canvas::kMagenta), t, canvas::kMagenta};
    // Microphone kinds 1 to 4 come first and kind 0 comes last, in that tile order.
    const int kinds[5] = {1, 2, 3, 4, 0};
    for (int i = 0; i < 5; ++i)
        placeTile(s.image, keyedTile(icons::micIcon(kinds[i])), i, t, s.key);
    return s;
}

Strip userHeadStrip()
{
    const QSize t(40, 40);
    const int columns = 13;
    // Rows are rounded up so that a partly filled last row still fits. For example, 30 heads in 13
    // columns need (30 + 12) / 13 = 3 rows.
    const int rows = (heads::kHeadCount + columns - 1) / columns;
    // This strip is keyed on kFaceBack rather than magenta, and its tiles are built on that colour
    // directly instead of through keyedTile.
    Strip s{blankStrip(columns, rows, t, canvas::kFaceBack), t, canvas::kFaceBack};
    for (int i = 0; i < heads::kHeadCount; ++i) {
        // Converted to a premultiplied format so it composites onto the opaque tile by the usual
        // source-over blending.
        const QImage head = heads::headImage(i, 40).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage tile(t, QImage::Format_RGB32);
        tile.fill(canvas::kFaceBack);
        QPainter p(&tile);
        p.drawImage(0, 0, head);
        p.end();
        // The background colour is the list's transparent colour: a drawn pixel must never equal it.
        for (int y = 0; y < t.height(); ++y)
            for (int x = 0; x < t.width(); ++x)
                if (qAlpha(head.pixel(x, y)) > 0 && (tile.pixel(x, y) | 0xFF000000u) == canvas::kFaceBack)
                    tile.setPixel(x, y, qRgb(0xFE, 0xFE, 0xE0));
        placeTile(s.image, tile, i, t, s.key);
    }
    return s;
}

// The tile count of hallNavigationStrip comes from this list. Its positions also index the glyphs
// in drawNavGlyph and the colours in kNavColours.
QStringList hallNavigationNames()
{
    return {QStringLiteral("首页"), QStringLiteral("房间"), QStringLiteral("搜索"), QStringLiteral("银行"),
            QStringLiteral("充值"), QStringLiteral("帮助"), QStringLiteral("兑换"), QStringLiteral("管理"),
            QStringLiteral("音乐"), QStringLiteral("交友"), QStringLiteral("游戏"), QStringLiteral("VIP")};
}

namespace {

void drawNavGlyph(QPainter &p, int index, const QColor &tileColour)
{
    // Glyphs are white, centred on (21, 20) inside a 42 x 41 tile.
    const QColor w(255, 255, 255);
    // Outline glyphs use this round-capped white pen; filled glyphs switch the pen off and set a
    // white brush themselves.
    p.setPen(QPen(w, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Indices 0 to 10 have their own glyph; 11 and any higher index fall to the crown.
    switch (index) {
    case 0: { // home
        QPainterPath roof;
        roof.moveTo(10, 20);
        roof.lineTo(21, 10);
        roof.lineTo(32, 20);
        p.drawPath(roof);
        p.drawRoundedRect(QRectF(13.5, 19, 15, 11), 1.5, 1.5);
        p.setBrush(w);
        p.drawRect(QRectF(19.2, 23.5, 3.6, 6.5));
        break;
    }
    case 1: { // rooms: two speech bubbles
        p.setBrush(w);
        p.setPen(Qt::NoPen);
        QPainterPath a;
        a.addRoundedRect(QRectF(8, 10, 18, 13), 5, 5);
        a.moveTo(12, 22);
        a.lineTo(11, 27);
        a.lineTo(17, 22);
        // simplified() unites the bubble and its tail into one outline. Under the path's default
        // odd-even fill, the area where they overlap would otherwise be left unpainted.
        p.drawPath(a.simplified());
        p.setBrush(QColor(255, 255, 255, 170));
        QPainterPath b;
        b.addRoundedRect(QRectF(18, 17, 16, 12), 5, 5);
        b.moveTo(30, 28);
        b.lineTo(31, 32);
        b.lineTo(26, 28);
        p.drawPath(b.simplified());
        break;
    }
    case 2: // search
        p.drawEllipse(QPointF(19, 18), 7, 7);
        p.setPen(QPen(w, 3.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(24.5, 23.5), QPointF(31, 30));
        break;
    case 3: { // bank
        p.setBrush(w);
        p.setPen(Qt::NoPen);
        QPainterPath roof;
        roof.moveTo(9, 16);
        roof.lineTo(21, 9);
        roof.lineTo(33, 16);
        roof.closeSubpath();
        p.drawPath(roof);
        for (qreal x : {12.0, 17.5, 23.0, 28.5})
            p.drawRect(QRectF(x - 1.4, 17.5, 2.8, 9));
        p.drawRect(QRectF(9, 27.5, 24, 3));
        break;
    }
    case 4: // top-up: coin with plus
        p.drawEllipse(QPointF(21, 20), 10, 10);
        p.drawLine(QPointF(21, 14.5), QPointF(21, 25.5));
        p.drawLine(QPointF(15.5, 20), QPointF(26.5, 20));
        break;
    case 5: { // help
        p.drawEllipse(QPointF(21, 20), 10.5, 10.5);
        QPainterPath q;
        q.moveTo(17.2, 17);
        q.cubicTo(17.2, 12.6, 24.8, 12.6, 24.8, 17);
        q.cubicTo(24.8, 20, 21, 20, 21, 23);
        p.drawPath(q);
        p.setBrush(w);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(21, 27), 1.7, 1.7);
        break;
    }
    case 6: { // exchange: two opposite arrows
        p.drawLine(QPointF(11, 16), QPointF(30, 16));
        p.drawLine(QPointF(25, 11), QPointF(30, 16));
        p.drawLine(QPointF(12, 25), QPointF(31, 25));
        p.drawLine(QPointF(12, 25), QPointF(17, 30));
        break;
    }
    case 7: { // manage: gear
        QPainterPath gear;
        for (int i = 0; i < 32; ++i) {
            // The 32 points form eight groups of four, two at the outer radius 11 and two at the
            // inner radius 8.2, which gives eight square teeth. The 5.6° offset turns the gear
            // slightly.
            const qreal r = (i % 4 == 1 || i % 4 == 2) ? 11 : 8.2;
            const qreal a = (i * 360.0 / 32 + 5.6) * kPi / 180.0;
            const QPointF pt(21 + r * std::cos(a), 20 + r * std::sin(a));
            if (i == 0)
                gear.moveTo(pt);
            else
                gear.lineTo(pt);
        }
        gear.closeSubpath();
        gear.addEllipse(QPointF(21, 20), 3.6, 3.6);
        // Odd-even filling turns the inner circle into a hole through the gear.
        gear.setFillRule(Qt::OddEvenFill);
        p.setPen(Qt::NoPen);
        p.setBrush(w);
        p.drawPath(gear);
        break;
    }
    case 8: { // music
        p.setBrush(w);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(15.5, 27), 4, 3.2);
        p.drawEllipse(QPointF(27.5, 24.5), 4, 3.2);
        p.setPen(QPen(w, 2.4, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(QPointF(19, 27), QPointF(19, 11.5));
        p.drawLine(QPointF(31, 24.5), QPointF(31, 9));
        p.setPen(QPen(w, 4, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(QPointF(19, 12.5), QPointF(31, 10));
        break;
    }
    case 9: { // friends
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 170));
        p.drawEllipse(QPointF(26.5, 14.5), 4.2, 4.2);
        p.drawChord(QRectF(19, 20, 15, 16), 0, 180 * 16);
        p.setBrush(w);
        p.drawEllipse(QPointF(16.5, 15.5), 4.8, 4.8);
        p.drawChord(QRectF(8, 21.5, 17, 17), 0, 180 * 16);
        break;
    }
    case 10: { // games: game pad
        p.setPen(Qt::NoPen);
        p.setBrush(w);
        QPainterPath pad;
        pad.addRoundedRect(QRectF(8, 14, 26, 14), 7, 7);
        p.drawPath(pad);
        // The cross and the buttons are painted in the tile's own colour, so they read as cut out
        // of the white pad.
        p.setBrush(tileColour);
        p.drawRect(QRectF(12, 19.8, 7, 2.4));
        p.drawRect(QRectF(14.3, 17.5, 2.4, 7));
        p.drawEllipse(QPointF(27, 19), 1.7, 1.7);
        p.drawEllipse(QPointF(30, 22.5), 1.7, 1.7);
        break;
    }
    default: { // VIP crown
        p.setPen(Qt::NoPen);
        p.setBrush(w);
        QPainterPath crown;
        crown.moveTo(9, 28);
        crown.lineTo(8, 14);
        crown.lineTo(15.5, 20);
        crown.lineTo(21, 10);
        crown.lineTo(26.5, 20);
        crown.lineTo(34, 14);
        crown.lineTo(33, 28);
        crown.closeSubpath();
        p.drawPath(crown);
        p.drawRect(QRectF(9, 29.5, 24, 2.6));
        break;
    }
    }
}

// One base colour per navigation index. It sets each tile's gradient and border and is also passed
// to drawNavGlyph for the game pad's cut-outs.
const QColor kNavColours[12] = {
    QColor(0x2F, 0x86, 0xE8), QColor(0x1F, 0xB0, 0x8E), QColor(0x5A, 0x6C, 0xE8), QColor(0xE8, 0x9A, 0x16),
    QColor(0xF0, 0x6A, 0x2C), QColor(0x26, 0xA6, 0xD8), QColor(0x8E, 0x5C, 0xE0), QColor(0x60, 0x78, 0x94),
    QColor(0xEC, 0x4E, 0x8A), QColor(0xF2, 0x5A, 0x5A), QColor(0x3C, 0xB4, 0x4C), QColor(0xE6, 0xAE, 0x10),
};

} // namespace

Strip hallNavigationStrip()
{
    const QSize t(42, 41);
    const int n = int(hallNavigationNames().size());
    Strip s{blankStrip(n, 1, t, canvas::kMagenta), t, canvas::kMagenta};
    for (int i = 0; i < n; ++i) {
        // Each icon is drawn through canvas::supersample at factor 4 for a 42 × 41 tile, and then
        // flattened on magenta by keyedTile.
        const QImage icon = canvas::supersample(t, 4, [&](QPainter &p) {
            const QColor c = kNavColours[i];
            QLinearGradient g(0, 2, 0, 38);
            g.setColorAt(0, c.lighter(140));
            g.setColorAt(1, c.darker(115));
            QPainterPath tile;
            tile.addRoundedRect(QRectF(3, 2, 36, 36), 10, 10);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 40));
            // The shadow is the same rounded square shifted half a pixel down and right. It is
            // drawn first so the tile covers all of it but its edge.
            p.drawRoundedRect(QRectF(3.5, 3.5, 36, 36), 10, 10);
            p.setPen(QPen(c.darker(140), 0.8));
            p.setBrush(g);
            p.drawPath(tile);
            p.save();
            p.setClipPath(tile);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 50));
            p.drawEllipse(QRectF(-6, -22, 54, 40));
            p.restore();
            drawNavGlyph(p, i, c);
        });
        placeTile(s.image, keyedTile(icon), i, t, s.key);
    }
    return s;
}

// ---------------------------------------------------------------------------------------------------------
// GIF pictures

QList<gifwriter::Frame> loginBar()
{
    // With 16 frames, t takes the values 0, 1/16, …, 15/16.
    const QSize size = kLoginBarSize;
    const int frames = 16;
    // Soft circles of light that drift along small loops.
    struct Bokeh { qreal x, y, r; int alpha; };
    const Bokeh bokeh[] = {{300, 22, 26, 34}, {350, 70, 18, 28}, {250, 84, 14, 24}, {200, 12, 10, 30},
                           {330, 40, 7, 50}, {60, 90, 22, 18}, {150, 92, 9, 30}, {372, 12, 12, 26}};
    QList<gifwriter::Frame> out;
    for (int f = 0; f < frames; ++f) {
        const qreal t = f / qreal(frames);
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QLinearGradient sky(0, 0, 0, size.height());
        sky.setColorAt(0, QColor(0x6E, 0xC2, 0xFF));
        sky.setColorAt(0.55, QColor(0x35, 0x8E, 0xEE));
        sky.setColorAt(1, QColor(0x1C, 0x68, 0xD2));
        p.fillRect(img.rect(), sky);
        // Light rays from the top right.
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 5; ++i) {
            QPainterPath ray;
            // Five thin wedges, each 6° wide, start at 200°, 216°, … from a point above the
            // top-right corner. The sine is negated because image y grows downwards.
            const qreal a0 = 200 + i * 16, a1 = a0 + 6;
            const QPointF o(400, -30);
            ray.moveTo(o);
            ray.lineTo(o + QPointF(600 * std::cos(a0 * kPi / 180), -600 * std::sin(a0 * kPi / 180)));
            ray.lineTo(o + QPointF(600 * std::cos(a1 * kPi / 180), -600 * std::sin(a1 * kPi / 180)));
            ray.closeSubpath();
            p.setBrush(QColor(255, 255, 255, 14));
            p.drawPath(ray);
        }
        for (int i = 0; i < int(sizeof bokeh / sizeof bokeh[0]); ++i) {
            const Bokeh &b = bokeh[i];
            // Each circle runs once per loop around a 4 × 3 pixel ellipse. Its phase is offset by
            // 0.13 of a cycle per index, so the circles do not move in step.
            const qreal a = 2 * kPi * (t + i * 0.13);
            const QPointF c(b.x + 4 * std::cos(a), b.y + 3 * std::sin(a));
            QRadialGradient g(c, b.r);
            g.setColorAt(0, QColor(255, 255, 255, b.alpha));
            g.setColorAt(0.8, QColor(255, 255, 255, b.alpha / 2));
            g.setColorAt(1, QColor(255, 255, 255, 0));
            p.setBrush(g);
            p.drawEllipse(c, b.r, b.r);
        }
        // A soft wave along the bottom.
        QPainterPath wave;
        wave.moveTo(0, 80);
        for (int x = 0; x <= size.width(); x += 4)
            wave.lineTo(x, 82 + 5 * std::sin(x / 38.0 + 2 * kPi * t));
        wave.lineTo(size.width(), size.height());
        wave.lineTo(0, size.height());
        wave.closeSubpath();
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawPath(wave);
        p.setBrush(QColor(255, 255, 255, 90));
        p.drawRect(QRectF(0, size.height() - 2, size.width(), 2));

        drawLogo(p, QRectF(22, 18, 58, 58));

        // The title in its own layer, so that the light sweep touches only the letters.
        QImage title(QSize(220, 48), QImage::Format_ARGB32_Premultiplied);
        title.fill(Qt::transparent);
        {
            QPainter tp(&title);
            tp.setRenderHint(QPainter::Antialiasing);
            tp.setRenderHint(QPainter::TextAntialiasing);
            tp.setFont(canvas::cjkFont(34, true));
            canvas::drawOutlinedText(tp, QRectF(2, 0, 216, 48), Qt::AlignLeft | Qt::AlignVCenter,
                                     QStringLiteral("视频聊天室"), QColor(255, 255, 255), QColor(0x12, 0x4E, 0xA8, 170),
                                     1.6);
        }
        // The first argument is not periodic: it is clamped to [0, 1.2]. At t = 0 it is 0 (clamped
        // up from −0.16), at t = 0.5 it is 0.64, and at t = 15/16 it reaches 1.2 (clamped down
        // from 1.34).
        canvas::applyShine(title, qBound<qreal>(0, (t - 0.1) * 1.6, 1.2), 0.85);
        p.drawImage(96, 12, title);

        p.setFont(canvas::cjkFont(12));
        p.setPen(QColor(0xE8, 0xF4, 0xFF));
        p.drawText(QRectF(99, 62, 270, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("视频交友 · 语音互动 · 精彩无限"));
        QFont latin = canvas::cjkFont(10, true);
        latin.setLetterSpacing(QFont::AbsoluteSpacing, 2.2);
        p.setFont(latin);
        p.setPen(QColor(255, 255, 255, 150));
        p.drawText(QRectF(99, 78, 270, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QUILVANE VIDEO CHAT"));

        // Twinkles, each with its own phase.
        const QPointF twinkles[] = {{92, 16}, {318, 30}, {262, 58}, {70, 76}, {356, 86}};
        for (int i = 0; i < 5; ++i) {
            // A twinkle shows only during the positive half of its sine. There its size runs from
            // 3 to 7 and its alpha from 120 to 255.
            const qreal v = std::sin(2 * kPi * (t + i * 0.21));
            if (v > 0)
                sparkle(p, twinkles[i], 3 + 4 * v, int(120 + 135 * v));
        }
        p.end();
        out.append({img, 10});
    }
    return out;
}

QList<gifwriter::Frame> downloadBar()
{
    const QSize size = kDownloadSize;
    const int frames = 12;
    QList<gifwriter::Frame> out;
    for (int f = 0; f < frames; ++f) {
        const qreal t = f / qreal(frames);
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QLinearGradient g(0, 0, 0, size.height());
        g.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
        g.setColorAt(1, QColor(0xE2, 0xEF, 0xFD));
        p.fillRect(img.rect(), g);
        p.setPen(QColor(0xA6, 0xC8, 0xEE));
        p.drawLine(0, size.height() - 1, size.width(), size.height() - 1);

        // Cloud with an arrow that falls into it.
        p.save();
        p.translate(18, 10);
        QPainterPath cloud;
        cloud.addEllipse(QRectF(4, 18, 22, 20));
        cloud.addEllipse(QRectF(14, 8, 28, 28));
        cloud.addEllipse(QRectF(32, 16, 22, 22));
        cloud.addRoundedRect(QRectF(8, 26, 42, 14), 7, 7);
        cloud = cloud.simplified();
        QLinearGradient cg(0, 8, 0, 40);
        cg.setColorAt(0, QColor(0x7C, 0xC6, 0xFF));
        cg.setColorAt(1, QColor(0x26, 0x7C, 0xE4));
        p.setPen(QPen(QColor(0x1E, 0x66, 0xC8), 1));
        p.setBrush(cg);
        p.drawPath(cloud);
        // The arrow drops from 6 to 22.5 pixels over the 12 frames. It stays opaque until t =
        // 0.75, then fades linearly; at the last frame, t = 11/12, its alpha is 85.
        const qreal drop = 6 + 18 * t;
        const int alpha = t < 0.75 ? 255 : int(255 * (1 - (t - 0.75) / 0.25));
        // The clip keeps the arrow inside the cloud. The save and restore around it drop the clip
        // before the text is drawn.
        p.setClipPath(cloud);
        p.setPen(QPen(QColor(255, 255, 255, alpha), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(29, drop + 2), QPointF(29, drop + 16));
        p.drawLine(QPointF(23, drop + 11), QPointF(29, drop + 17));
        p.drawLine(QPointF(35, drop + 11), QPointF(29, drop + 17));
        p.restore();

        p.setFont(canvas::cjkFont(20, true));
        p.setPen(QColor(0x1A, 0x5C, 0xB4));
        p.drawText(QRectF(92, 10, 290, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("在线升级"));
        p.setFont(canvas::cjkFont(12));
        p.setPen(QColor(0x55, 0x66, 0x7A));
        p.drawText(QRectF(92, 38, 300, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("正在下载最新版本，请稍候……"));

        // A striped activity bar whose stripes move one stripe width per loop.
        const QRectF bar(92, 60, 290, 8);
        QPainterPath barPath;
        barPath.addRoundedRect(bar, 4, 4);
        p.setPen(QPen(QColor(0x8C, 0xB8, 0xE8), 1));
        p.setBrush(QColor(0xD4, 0xE6, 0xFA));
        p.drawPath(barPath);
        p.save();
        p.setClipPath(barPath);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3C, 0x92, 0xF0));
        const qreal stripe = 16;
        // Stripes start two widths left of the bar and shift by t × 16 pixels. A full loop moves
        // the pattern exactly one stripe, so the next loop starts where frame 0 did. Each stripe
        // is a slanted parallelogram half a stripe wide.
        for (qreal x = bar.left() - 2 * stripe + t * stripe; x < bar.right() + stripe; x += stripe) {
            QPainterPath s;
            s.moveTo(x, bar.bottom());
            s.lineTo(x + stripe / 2, bar.bottom());
            s.lineTo(x + stripe, bar.top());
            s.lineTo(x + stripe / 2, bar.top());
            s.closeSubpath();
            p.drawPath(s);
        }
        p.restore();
        p.end();
        out.append({img, 8});
    }
    return out;
}

QList<gifwriter::Frame> videoBack()
{
    QImage img(kVideoSize, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawVideoStage(p, kVideoSize);
    drawCameraOutline(p, QPointF(kVideoSize.width() / 2.0, 78), 1.3, 70);
    p.setFont(canvas::cjkFont(13, true));
    p.setPen(QColor(255, 255, 255, 110));
    p.drawText(QRectF(0, 112, kVideoSize.width(), 22), Qt::AlignCenter, QStringLiteral("视频聊天室"));
    QFont latin = canvas::cjkFont(9);
    latin.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(latin);
    p.setPen(QColor(255, 255, 255, 70));
    p.drawText(QRectF(0, 132, kVideoSize.width(), 16), Qt::AlignCenter, QStringLiteral("QUILVANE"));
    p.end();
    // A still picture: one frame with the value 0.
    return {{img, 0}};
}

QList<gifwriter::Frame> videoWait()
{
    const int frames = 12;
    QList<gifwriter::Frame> out;
    for (int f = 0; f < frames; ++f) {
        QImage img(kVideoSize, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        drawVideoStage(p, kVideoSize);
        const QPointF c(kVideoSize.width() / 2.0, 80);
        for (int i = 0; i < 12; ++i) {
            // The brightest dot leads; the ones behind it fade.
            const int age = (f - i + 12) % 12;
            const qreal a = (i * 30 - 90) * kPi / 180.0;
            const QPointF pt(c.x() + 22 * std::cos(a), c.y() + 22 * std::sin(a));
            // Alpha falls by 26 per step of age and is floored at 40 from age 9 on. The radius
            // shrinks from 4.2 at age 0 to 2.22 at age 11.
            const int alpha = std::max(40, 255 - age * 26);
            const qreal r = 4.2 - age * 0.18;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x8C, 0xD0, 0xFF, alpha));
            p.drawEllipse(pt, r, r);
        }
        p.setFont(canvas::cjkFont(13));
        p.setPen(QColor(255, 255, 255, 210));
        // The number of dots is f / 3 % 4: frames 0–2 show none and frames 9–11 show three. Spaces
        // pad the line to the same character count, so the centred text does not jump as dots
        // appear.
        const QString dots = QString(f / 3 % 4, QLatin1Char('.'));
        p.drawText(QRectF(0, 118, kVideoSize.width(), 22), Qt::AlignCenter,
                   QStringLiteral("正在连接视频") + dots + QString(3 - dots.size(), QLatin1Char(' ')));
        p.end();
        out.append({img, 8});
    }
    return out;
}

QList<gifwriter::Frame> iconLegend()
{
    // Legend order differs from the numeric order of the bases.
    const int levelBases[] = {47, 59, 51, 55, 71, 75, 79, 155, 163, 83, 87, 91, 95, 99,
                              103, 115, 119, 107, 127, 151, 123, 131, 135, 159, 143, 147, 67, 139};
    const int levelColumns = 4, levelCell = 112, margin = 14, rowH = 24;
    // Rows are rounded up: 28 bases in 4 columns give 7 rows.
    const int levelRows = (int(sizeof levelBases / sizeof levelBases[0]) + levelColumns - 1) / levelColumns;
    struct Status { int kind; QString label; };
    const Status status[] = {{1, MicKindName(1)}, {2, MicKindName(2)}, {3, MicKindName(3)},
                             {4, MicKindName(4)}, {5, QStringLiteral("摄像头")}, {6, QStringLiteral("禁止发言")}};
    const int statusColumns = 3, statusCell = 150, statusRows = 2;
    const int width = margin * 2 + levelColumns * levelCell;
    const int headerH = 34, sectionH = 26;
    // Height worked through: 34 + 8 + 26 + 7 × 24 + 8 + 26 + 2 × 24 + 12 = 330, and width = 2 × 14
    // + 4 × 112 = 476.
    const int height = headerH + 8 + sectionH + levelRows * rowH + 8 + sectionH + statusRows * rowH + 12;

    QList<gifwriter::Frame> out;
    // One legend frame per icon animation frame, so each level icon in the legend shows frame f of
    // its own animation.
    for (int f = 0; f < icons::kFrames; ++f) {
        QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(0xFF, 0xFF, 0xFF));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QLinearGradient hg(0, 0, 0, headerH);
        hg.setColorAt(0, QColor(0x5C, 0xB0, 0xFA));
        hg.setColorAt(1, QColor(0x2A, 0x7E, 0xE0));
        p.fillRect(QRect(0, 0, width, headerH), hg);
        p.setFont(canvas::cjkFont(15, true));
        p.setPen(Qt::white);
        p.drawText(QRect(margin, 0, width - 2 * margin, headerH), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("图标说明"));
        p.setFont(canvas::cjkFont(11));
        p.setPen(QColor(255, 255, 255, 210));
        p.drawText(QRect(margin, 0, width - 2 * margin, headerH), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("用户列表中各图标的含义"));

        auto section = [&](int y, const QString &text) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xEA, 0xF3, 0xFD));
            p.drawRoundedRect(QRectF(margin - 4, y + 2, width - 2 * margin + 8, sectionH - 4), 4, 4);
            p.setBrush(QColor(0x2A, 0x7E, 0xE0));
            p.drawRect(QRectF(margin, y + 7, 3, sectionH - 14));
            p.setFont(canvas::cjkFont(12, true));
            p.setPen(QColor(0x1E, 0x4E, 0x8C));
            p.drawText(QRect(margin + 10, y, width, sectionH), Qt::AlignLeft | Qt::AlignVCenter, text);
        };
        auto entry = [&](int x, int y, const QImage &icon, const QString &text) {
            // The icon is centred in the 24-pixel row on the assumption that it is 16 pixels high,
            // which gives an offset of 4.
            p.drawImage(x, y + (rowH - 16) / 2, icon);
            p.setFont(canvas::cjkFont(12));
            p.setPen(QColor(0x33, 0x3A, 0x44));
            p.drawText(QRect(x + 22, y, 200, rowH), Qt::AlignLeft | Qt::AlignVCenter, text);
        };

        int y = headerH + 8;
        section(y, QStringLiteral("身份与等级"));
        y += sectionH;
        int i = 0;
        for (int base : levelBases) {
            const QImage icon = icons::iconFrame(icons::levelIconStyle(base), f);
            entry(margin + (i % levelColumns) * levelCell, y + (i / levelColumns) * rowH, icon, levelLabel(base));
            ++i;
        }
        y += levelRows * rowH + 8;
        section(y, QStringLiteral("麦序与状态"));
        y += sectionH;
        i = 0;
        for (const Status &s : status) {
            // Status kinds 1 to 4 are microphone icons, 5 is the camera and 6 is the banned icon.
            const QImage icon = s.kind <= 4 ? icons::micIcon(s.kind) : s.kind == 5 ? icons::cameraIcon() : icons::bannedIcon();
            entry(margin + (i % statusColumns) * statusCell, y + (i / statusColumns) * rowH, icon, s.label);
            ++i;
        }
        p.setPen(QColor(0xB4, 0xCC, 0xE8));
        p.setBrush(Qt::NoBrush);
        // The half-pixel offset puts the 1-pixel border on pixel centres, so it stays a crisp line
        // under antialiasing.
        p.drawRect(QRectF(0.5, 0.5, width - 1, height - 1));
        p.end();
        out.append({img, 25});
    }
    return out;
}

QList<gifwriter::Frame> badge(int code)
{
    const icons::Style style = icons::badgeStyle(code);
    QList<gifwriter::Frame> out;
    // The badge gets kFrames frames of the style for its code, each with the value 25.
    for (int f = 0; f < icons::kFrames; ++f)
        out.append({icons::iconFrame(style, f), 25});
    return out;
}

QImage loginHint()
{
    const QSize size = kLoginHintSize;
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0xFA, 0xFD, 0xFF));
    g.setColorAt(1, QColor(0xD8, 0xEA, 0xFD));
    p.fillRect(img.rect(), g);
    // Soft circles at the right edge.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5C, 0xA8, 0xF4, 26));
    p.drawEllipse(QPointF(300, 10), 46, 46);
    p.drawEllipse(QPointF(262, 104), 30, 30);
    p.setBrush(QColor(0x5C, 0xA8, 0xF4, 16));
    p.drawEllipse(QPointF(330, 80), 40, 40);
    drawLogo(p, QRectF(20, 24, 52, 52));
    p.setPen(QPen(QColor(0x9C, 0xC4, 0xEE), 1));
    p.drawLine(QPointF(86, 28), QPointF(86, 72));
    p.setPen(QColor(0x7E, 0xAE, 0xE6));
    p.setBrush(Qt::NoBrush);
    // Like the legend, the border is inset by half a pixel so it covers exactly the outermost
    // pixel ring.
    p.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    p.end();
    return img;
}

QImage noteBackground()
{
    const QSize size(160, 80);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xFE, 0xF1, 0xD2));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Decorations are drawn at every offset of the tile so that their parts across an edge reappear on the
    // opposite edge: the tile repeats without seams.
    auto wrapped = [&](const std::function<void()> &draw) {
        // Nine offsets cover the tile and its eight neighbours. For example, the flower at (150,
        // 10) pushes petals past x = 160, and its −160 copy redraws them near x = 0.
        for (int dx : {-size.width(), 0, size.width()})
            for (int dy : {-size.height(), 0, size.height()}) {
                p.save();
                p.translate(dx, dy);
                draw();
                p.restore();
            }
    };
    p.setPen(Qt::NoPen);
    const struct { qreal x, y, r; } flowers[] = {{20, 18, 5}, {98, 52, 6}, {150, 10, 4}, {60, 74, 4.5}};
    for (const auto &fl : flowers)
        wrapped([&] {
            p.setBrush(QColor(0xF9, 0xD8, 0x9A, 120));
            for (int i = 0; i < 5; ++i) {
                const qreal a = (i * 72 - 90) * kPi / 180.0;
                p.drawEllipse(QPointF(fl.x + fl.r * std::cos(a), fl.y + fl.r * std::sin(a)), fl.r * 0.62, fl.r * 0.62);
            }
            p.setBrush(QColor(0xF4, 0xB8, 0x5C, 130));
            p.drawEllipse(QPointF(fl.x, fl.y), fl.r * 0.45, fl.r * 0.45);
        });
    const struct { qreal x, y; } dots[] = {{46, 40}, {128, 30}, {8, 60}, {120, 72}, {80, 14}};
    for (const auto &d : dots)
        wrapped([&] {
            p.setBrush(QColor(0xF6, 0xCC, 0x84, 110));
            p.drawEllipse(QPointF(d.x, d.y), 1.6, 1.6);
        });
    p.end();
    // Painting happened on an opaque fill, so converting to RGB32 drops only the alpha channel and
    // does not change the colours.
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage managerBadge()
{
    // A small gold shield with the character 管, drawn over a user's head picture in the list.
    return canvas::supersample(QSize(12, 12), 4, [](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shield;
        shield.moveTo(6, 0.5);
        shield.lineTo(11.5, 2);
        shield.lineTo(11, 7);
        shield.quadTo(9.5, 10.5, 6, 11.7);
        shield.quadTo(2.5, 10.5, 1, 7);
        shield.lineTo(0.5, 2);
        shield.closeSubpath();
        QLinearGradient g(0, 0, 0, 12);
        g.setColorAt(0, QColor(255, 222, 89));
        g.setColorAt(1, QColor(226, 135, 16));
        p.setPen(QPen(QColor(150, 78, 6), 0.8));
        p.setBrush(g);
        p.drawPath(shield);
        p.setPen(QColor(120, 40, 0));
        p.setFont(canvas::cjkFont(8, true));
        p.drawText(QRectF(0, 0.5, 12, 11), Qt::AlignCenter, QStringLiteral("管"));
    });
}

QImage spectrumBar()
{
    // One level bar at full scale: green at the foot, yellow in the middle, red at the top, cut into
    // segments of 2 lit rows and a dim one, with a light edge at the left and 2 clear columns at the right
    // that part neighbouring bars.
    QImage img(kSpectrumBarSize, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    const int h = kSpectrumBarSize.height();
    // Only the first width − 2 columns are painted; the last two stay transparent.
    const int lit = kSpectrumBarSize.width() - 2;
    for (int y = 0; y < h; ++y) {
        const qreal t = qreal(h - 1 - y) / qreal(h - 1); // 0 at the foot, 1 at the top
        QColor c;
        if (t < 0.5)
            c = QColor::fromRgbF(0.25 + t * 1.5, 0.85, 0.25); // green to yellow
        else
            c = QColor::fromRgbF(1.0, 0.85 - (t - 0.5) * 1.5, 0.2); // yellow to red
        // Rows are counted from the foot in threes: rows 0 and 1 are lit and row 2 is dim, then
        // the pattern repeats.
        const bool gap = (h - 1 - y) % 3 == 2;
        for (int x = 0; x < lit; ++x) {
            // Column 0 is lightened to 135%, which makes the light left edge.
            QColor px = x == 0 ? c.lighter(135) : c;
            px.setAlpha(gap ? 70 : 235);
            img.setPixelColor(x, y, px);
        }
    }
    return img;
}

} // namespace pictures
