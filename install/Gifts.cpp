/*
 * Holds the gift catalogues as fixed literal lists, writes a catalogue as UTF-8 XML and draws each
 * gift's picture. xmlFile walks the categories in order and escapes text attributes through attr.
 * picture renders through canvas::supersample at factor 4: the motif outline from motifPath,
 * filled with a radial gradient and stroked, one character of the name over it, and, for special
 * kinds, a red corner badge carrying the kindMark character. The drawing is then flattened onto
 * white. The path helpers all work in a 30-unit square centred on (15, 15).
 */
#include "Gifts.h"

#include "Canvas.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace gifts {

// Each gift lists id, name, unit, kind, value, simple, motif and colour in Gift's field order. Ids
// run in separate blocks per category (1.., 21.., 41.., 61.., 101.., 121..), so no two gifts share
// one.
QList<Category> mainCatalogue()
{
    return {
        {1, QStringLiteral("浪漫"),
         {
             {1, QStringLiteral("玫瑰"), QStringLiteral("朵"), 0, 10, true, Flower, 0xFFE0245E},
             {2, QStringLiteral("爱心"), QStringLiteral("颗"), 0, 1, true, Heart, 0xFFFF4F7B},
             {3, QStringLiteral("巧克力"), QStringLiteral("块"), 0, 20, false, Box, 0xFF7B4A2A},
             {4, QStringLiteral("情书"), QStringLiteral("封"), 0, 5, false, Card, 0xFFF08CB0},
             {5, QStringLiteral("香水"), QStringLiteral("瓶"), 0, 300, false, Bottle, 0xFFB05CD8},
             {6, QStringLiteral("丘比特之箭"), QStringLiteral("支"), 0, 520, false, Heart, 0xFFD81B60},
             {7, QStringLiteral("钻戒"), QStringLiteral("枚"), 0, 5000, false, Gem, 0xFF3FA9F5},
         }},
        {2, QStringLiteral("祝福"),
         {
             {21, QStringLiteral("蛋糕"), QStringLiteral("个"), 0, 50, true, Cake, 0xFFF5A623},
             {22, QStringLiteral("祝福卡"), QStringLiteral("张"), 0, 5, false, Card, 0xFF4CAF50},
             {23, QStringLiteral("红包"), QStringLiteral("个"), 0, 88, false, Box, 0xFFE53935},
             {24, QStringLiteral("平安符"), QStringLiteral("道"), 0, 66, false, Card, 0xFFFFB300},
             {25, QStringLiteral("寿桃"), QStringLiteral("个"), 0, 30, false, Drop, 0xFFFF8A80},
             {26, QStringLiteral("仙女散花"), QStringLiteral("次"), 8, 1000, false, Flower, 0xFFEC407A},
         }},
        {3, QStringLiteral("趣味"),
         {
             {41, QStringLiteral("鸡蛋"), QStringLiteral("个"), 0, 1, true, Egg, 0xFFE8D9B5},
             {42, QStringLiteral("拖鞋"), QStringLiteral("只"), 0, 2, false, Drop, 0xFF26A69A},
             {43, QStringLiteral("板砖"), QStringLiteral("块"), 0, 3, false, Box, 0xFFB0603A},
             {44, QStringLiteral("番茄"), QStringLiteral("个"), 0, 1, false, Sun, 0xFFE53935},
             {45, QStringLiteral("猪头"), QStringLiteral("个"), 0, 10, false, Coin, 0xFFF48FB1},
             {46, QStringLiteral("群刷掌声"), QStringLiteral("次"), 7, 10, false, Star, 0xFF5C6BC0},
         }},
        {4, QStringLiteral("货币"),
         {
             {61, QStringLiteral("支票"), QStringLiteral("张"), 5, 0, false, Card, 0xFF2E7D32},
             {62, QStringLiteral("元宝"), QStringLiteral("个"), 3, 100, false, Coin, 0xFFFFC107},
             {63, QStringLiteral("金条"), QStringLiteral("根"), 3, 1000, false, Box, 0xFFFFA000},
             {64, QStringLiteral("钱袋"), QStringLiteral("个"), 3, 500, false, Drop, 0xFF8D6E63},
         }},
        {5, QStringLiteral("豪华"),
         {
             {101, QStringLiteral("心语卡"), QStringLiteral("张"), 4, 100, false, Card, 0xFFAB47BC},
             {102, QStringLiteral("留言花束"), QStringLiteral("束"), 4, 520, false, Flower, 0xFFFF7043},
             {103, QStringLiteral("皇冠"), QStringLiteral("顶"), 0, 5000, false, Crown, 0xFFFFB300},
             {104, QStringLiteral("游艇"), QStringLiteral("艘"), 0, 8888, false, Drop, 0xFF1E88E5},
             {105, QStringLiteral("跑车"), QStringLiteral("辆"), 0, 9999, false, Car, 0xFFD50000},
             {106, QStringLiteral("别墅"), QStringLiteral("栋"), 0, 9999, false, Box, 0xFF6D4C41},
         }},
        {6, QStringLiteral("幸运"),
         {
             {121, QStringLiteral("幸运草"), QStringLiteral("棵"), 6, 10, true, Clover, 0xFF43A047},
             {122, QStringLiteral("幸运星"), QStringLiteral("颗"), 6, 20, false, Star, 0xFFFDD835},
             {123, QStringLiteral("幸运骰子"), QStringLiteral("个"), 6, 50, false, Dice, 0xFF8E24AA},
             {124, QStringLiteral("聚宝盆"), QStringLiteral("个"), 6, 100, false, Coin, 0xFFFF6F00},
         }},
    };
}

// A single category whose id 1 repeats the first main category's id, while its gift ids start at
// 201, above every main gift id.
QList<Category> worldCatalogue()
{
    return {
        {1, QStringLiteral("世界道具"),
         {
             {201, QStringLiteral("世界之花"), QStringLiteral("朵"), 0, 1000, false, Flower, 0xFFC2185B},
             {202, QStringLiteral("世界之星"), QStringLiteral("颗"), 0, 3000, false, Star, 0xFFFFA000},
             {203, QStringLiteral("世界烟花"), QStringLiteral("束"), 0, 5000, false, Sun, 0xFF7E57C2},
             {204, QStringLiteral("世界皇冠"), QStringLiteral("顶"), 0, 9999, false, Crown, 0xFFFFD600},
         }},
    };
}

namespace {

// Ampersands are replaced first, so entities made by the later replacements are not escaped again:
// "a<b" becomes "a&lt;b", not "a&amp;lt;b". Double quotes are escaped because xmlFile puts every
// attribute in double quotes.
QString attr(const QString &v)
{
    QString out = v;
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

// Two mirrored cubic curves run from the bottom tip at 95 % of the height to the notch at 28 %.
// Their control points lie slightly outside the rectangle, so the lobes reach its sides. For rect
// (1, 2, 28, 27), the tip lands at (15, 27.65).
QPainterPath heartPath(QRectF r)
{
    QPainterPath p;
    const qreal w = r.width(), h = r.height(), x = r.x(), y = r.y();
    p.moveTo(x + w / 2, y + h * 0.95);
    p.cubicTo(x - w * 0.05, y + h * 0.55, x + w * 0.05, y + h * 0.02, x + w / 2, y + h * 0.28);
    p.cubicTo(x + w * 0.95, y + h * 0.02, x + w * 1.05, y + h * 0.55, x + w / 2, y + h * 0.95);
    return p;
}

// Vertices alternate between radius r and r · inner, 2 · points in all, starting straight up and
// stepping π / points. Five points give 36° steps, and Sun's ten points with inner 0.72 give a
// 20-vertex outline with shallow teeth.
QPainterPath starPath(QPointF c, qreal r, int points = 5, qreal inner = 0.45)
{
    QPainterPath p;
    for (int i = 0; i < points * 2; ++i) {
        const qreal a = -M_PI / 2 + i * M_PI / points;
        const qreal rr = (i % 2) ? r * inner : r;
        const QPointF pt(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
        if (i == 0)
            p.moveTo(pt);
        else
            p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}

QPainterPath motifPath(Motif m)
{
    QPainterPath p;
    const QPointF c(15, 15);
    switch (m) {
    case Heart: return heartPath(QRectF(1, 2, 28, 27));
    case Flower:
        // Five petals of radius 7 sit 7.5 from the centre, the first straight up. Together with
        // the centre disc, they reach 14.5 from the centre.
        for (int i = 0; i < 5; ++i) {
            const qreal a = -M_PI / 2 + i * 2 * M_PI / 5;
            p.addEllipse(QPointF(15 + 7.5 * std::cos(a), 15 + 7.5 * std::sin(a)), 7, 7);
        }
        p.addEllipse(c, 7, 7);
        // simplified() merges the intersecting subpaths into outlines without intersecting edges,
        // so the stroke draws no seams inside the shape. The same holds for Cake, Car, Clover and
        // Bottle.
        return p.simplified();
    case Star: return starPath(c, 15, 5, 0.5);
    case Gem:
        p.moveTo(15, 29);
        p.lineTo(1, 11);
        p.lineTo(7, 3);
        p.lineTo(23, 3);
        p.lineTo(29, 11);
        p.closeSubpath();
        return p;
    case Cake:
        p.addRoundedRect(QRectF(2, 12, 26, 16), 3, 3);
        p.addRoundedRect(QRectF(6, 5, 18, 9), 2, 2);
        return p.simplified();
    case Coin: p.addEllipse(c, 14, 14); return p;
    case Box: p.addRoundedRect(QRectF(2, 3, 26, 25), 4, 4); return p;
    case Car:
        p.addRoundedRect(QRectF(1, 12, 28, 12), 4, 4);
        p.addRoundedRect(QRectF(6, 5, 17, 10), 4, 4);
        p.addEllipse(QPointF(8, 25), 4, 4);
        p.addEllipse(QPointF(22, 25), 4, 4);
        return p.simplified();
    case Crown:
        p.moveTo(2, 27);
        p.lineTo(2, 8);
        p.lineTo(9, 15);
        p.lineTo(15, 3);
        p.lineTo(21, 15);
        p.lineTo(28, 8);
        p.lineTo(28, 27);
        p.closeSubpath();
        return p;
    case Clover:
        p.addEllipse(QPointF(10, 10), 8, 8);
        p.addEllipse(QPointF(20, 10), 8, 8);
        p.addEllipse(QPointF(10, 20), 8, 8);
        p.addEllipse(QPointF(20, 20), 8, 8);
        return p.simplified();
    case Egg: p.addEllipse(QRectF(4, 1, 22, 28)); return p;
    case Card: p.addRoundedRect(QRectF(1, 5, 28, 20), 3, 3); return p;
    case Bottle:
        p.addRoundedRect(QRectF(4, 10, 22, 19), 5, 5);
        p.addRect(QRectF(11, 2, 8, 10));
        return p.simplified();
    case Dice: p.addRoundedRect(QRectF(2, 2, 26, 26), 6, 6); return p;
    case Drop:
        p.moveTo(15, 1);
        p.cubicTo(22, 10, 28, 15, 28, 20);
        p.cubicTo(28, 26, 22, 29, 15, 29);
        p.cubicTo(8, 29, 2, 26, 2, 20);
        p.cubicTo(2, 15, 8, 10, 15, 1);
        return p;
    case Sun: return starPath(c, 15, 10, 0.72);
    }
    // Values outside the enum get the same circle as Coin.
    p.addEllipse(c, 14, 14);
    return p;
}

// The small mark of a special kind in the top-right corner.
QString kindMark(int kind)
{
    // Kinds 3 to 8 get one character each; 0 and every other kind get an empty string, and picture
    // then draws no badge.
    switch (kind) {
    case 3: return QStringLiteral("¥");
    case 4: return QStringLiteral("言");
    case 5: return QStringLiteral("票");
    case 6: return QStringLiteral("运");
    case 7: return QStringLiteral("群");
    case 8: return QStringLiteral("散");
    default: return {};
    }
}

} // namespace

// The XML declaration says UTF-8, matching the toUtf8 below. Attributes come in a fixed order: id,
// unit, type (the kind), name, value, and simple as 1 or 0. Text goes through attr; numbers are
// written as decimals.
QByteArray xmlFile(const QList<Category> &catalogue)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gifts>\n");
    for (const Category &c : catalogue) {
        out += QStringLiteral("  <category id=\"%1\" name=\"%2\">\n").arg(c.id).arg(attr(c.name));
        for (const Gift &g : c.gifts)
            out += QStringLiteral("    <gift id=\"%1\" unit=\"%2\" type=\"%3\" name=\"%4\" value=\"%5\" simple=\"%6\"/>\n")
                       .arg(g.id)
                       .arg(attr(g.unit))
                       .arg(g.kind)
                       .arg(attr(g.name))
                       .arg(g.value)
                       .arg(g.simple ? 1 : 0);
        out += QStringLiteral("  </category>\n");
    }
    out += QStringLiteral("</gifts>\n");
    return out.toUtf8();
}

QImage picture(const Gift &gift)
{
    const QSize size(30, 30);
    // The callback draws in the 30-unit coordinates that motifPath uses, and supersample is given
    // a factor of 4.
    const QImage art = canvas::supersample(size, 4, [&](QPainter &p) {
        const QColor base = QColor::fromRgb(gift.colour);
        const QPainterPath shape = motifPath(gift.motif);
        // The gradient centre sits up and left of the middle at (11, 9) with radius 22, running
        // from a lighter to a darker base colour, so the highlight falls top-left.
        QRadialGradient fill(QPointF(11, 9), 22);
        fill.setColorAt(0, base.lighter(150));
        fill.setColorAt(1, base.darker(115));
        p.fillPath(shape, fill);
        p.setPen(QPen(base.darker(170), 1.1));
        p.drawPath(shape);
        // White with a dark outline, readable on any motif colour.
        // The first character of the name, or for a series ("幸运…", "世界…") the one that tells them apart.
        const bool series = gift.name.size() > 2
                            && (gift.name.startsWith(QStringLiteral("幸运")) || gift.name.startsWith(QStringLiteral("世界")));
        // "幸运草" gives "草" and "幸运骰子" gives "骰"; a name of only two characters, such as "幸运", keeps
        // its first character.
        const QString ch = series ? gift.name.mid(2, 1) : gift.name.left(1);
        p.setFont(canvas::cjkFont(15, true));
        canvas::drawOutlinedText(p, QRectF(0, 1, 30, 29), Qt::AlignCenter, ch, Qt::white, base.darker(220), 2.2);
        const QString mark = kindMark(gift.kind);
        // The badge circle of radius 5.5 at (24.5, 5.5) touches the top and right edges of the
        // 30-unit square, and the mark is centred in its 11 × 11 box.
        if (!mark.isEmpty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xC6, 0x28, 0x28));
            p.drawEllipse(QPointF(24.5, 5.5), 5.5, 5.5);
            p.setFont(canvas::cjkFont(8, true));
            p.setPen(Qt::white);
            p.drawText(QRectF(19, 0, 11, 11), Qt::AlignCenter, mark);
        }
    });
    // Drawing the art onto an opaque RGB32 image removes the alpha channel, so any transparency
    // left in the art blends into white.
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white); // the panel's background
    QPainter p(&out);
    p.drawImage(0, 0, art);
    return out;
}

} // namespace gifts
