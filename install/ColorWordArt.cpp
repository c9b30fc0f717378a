/*
 * Builds the colour word banners and their catalogue from one table of styles. words() lists one
 * entry per style. banner() renders ten frames for an entry: the styled words with a shine, a face
 * or thing icon from the emotion drawings, and twinkling stars. wordFile() writes the XML
 * catalogue linking each entry to its picture, encoded as GBK. Entries are matched to styles by
 * their 1-based index, so the table order fixes the file names and the catalogue order.
 */
#include "ColorWordArt.h"

#include "Canvas.h"
#include "Emotions.h"
#include "Gbk.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace colorwordart {

namespace {

enum IconKind { Face, Thing };

struct Style
{
    const char *name;
    const char *text;
    QRgb top, bottom, outline;
    IconKind kind;
    int icon; // face or thing number in the emotion drawings
};

// Thing numbers: 0 rose, 2 heart, 4 cake, 6 moon, 9 gift, 12 thumb up, 15 star, 21 money bag.
const Style kStyles[] = {
    {"欢迎光临", "欢迎光临", 0xFFFFE060, 0xFFF08000, 0xFF8A3A00, Thing, 15},
    {"大家好", "大家好!", 0xFF70E0FF, 0xFF1C70E0, 0xFF0A2E70, Face, 41},
    {"生日快乐", "生日快乐", 0xFFFFB0D8, 0xFFE8308A, 0xFF7A0A40, Thing, 4},
    {"我爱你", "我爱你", 0xFFFF8090, 0xFFD8102C, 0xFF700010, Thing, 2},
    {"谢谢捧场", "谢谢捧场", 0xFFB8F070, 0xFF30A030, 0xFF104A10, Thing, 0},
    {"恭喜发财", "恭喜发财", 0xFFFFE880, 0xFFE03010, 0xFF701000, Thing, 21},
    {"顶一个", "顶一个!", 0xFFFFD070, 0xFFF06010, 0xFF702000, Thing, 12},
    {"晚安", "晚安好梦", 0xFFD8C0FF, 0xFF6A40D0, 0xFF24105A, Thing, 6},
    {"加油", "加油加油", 0xFFFFC060, 0xFFE82020, 0xFF600A00, Face, 43},
    {"哈哈哈", "哈哈哈哈", 0xFFFFF070, 0xFFF0A000, 0xFF6A4000, Face, 1},
    {"掌声鼓励", "掌声鼓励", 0xFFFFD0A0, 0xFFE07020, 0xFF5A2400, Thing, 9},
    {"下次再见", "下次再见", 0xFFA0F0E0, 0xFF109890, 0xFF003A38, Face, 41},
};
// Element count of kStyles; words() and banner() both use it, so adding a row needs no other
// change.
constexpr int kCount = int(sizeof kStyles / sizeof kStyles[0]);

QPainterPath starPath(QPointF c, qreal outer, qreal inner)
{
    QPainterPath s;
    for (int i = 0; i < 8; ++i) {
        // Eight points 45 degrees apart, starting straight up and alternating outer and inner
        // radius, give a four-pointed star.
        const qreal r = i % 2 ? inner : outer, a = -M_PI / 2 + i * M_PI / 4;
        const QPointF q(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        i == 0 ? s.moveTo(q) : s.lineTo(q);
    }
    s.closeSubpath();
    return s;
}

QImage drawBanner(const Style &st, qreal t)
{
    const QSize size = kBannerSize;
    // The words go on their own layer, drawn at factor 2, so the shine can be applied to them
    // alone before the icon and stars are added.
    QImage text = canvas::supersample(size, 2, [&](QPainter &p) {
        QFont f = canvas::cjkFont(26, true);
        const QString words = QString::fromUtf8(st.text);
        QPainterPath path;
        const QFontMetricsF fm(f);
        const qreal w = fm.horizontalAdvance(words);
        // x centres the words in the width right of the icon: 38 + (176 - 40 - w) / 2, so words
        // 100 wide start at 56; y 29 is the baseline.
        const qreal x = 38 + (size.width() - 40 - w) / 2, y = 29;
        path.addText(QPointF(x, y), f, words);
        // Shadow, outline, gradient fill.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 70));
        p.drawPath(path.translated(1.2, 1.4));
        // Each pass covers part of the one before it: a shadow offset down and right, a wide dark
        // outline, a thinner white rim, then the gradient fill on top. Only the outer parts of
        // each stroke stay visible.
        p.setPen(QPen(QColor::fromRgb(st.outline), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        // A vertical gradient from y 8 to 32 shades each glyph from the style's top colour to its
        // bottom colour.
        QLinearGradient g(QPointF(0, 8), QPointF(0, 32));
        g.setColorAt(0, QColor::fromRgb(st.top));
        g.setColorAt(1, QColor::fromRgb(st.bottom));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(path);
    });
    canvas::applyShine(text, t, 0.6);

    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // The icon, drawn as a vector picture at 32 pixels.
    const QImage icon = canvas::supersample(QSize(34, 34), 3, [&](QPainter &q) {
        // paintFace and paintThing draw in a 24-unit square; this scale makes that square fill the
        // 34 x 34 area.
        q.scale(34.0 / 24, 34.0 / 24);
        if (st.kind == Face)
            emotions::paintFace(q, st.icon, t);
        else
            emotions::paintThing(q, st.icon, t);
    });
    // Icon first, then the text layer over it, so words that overlap the icon stay readable.
    p.drawImage(2, 3, icon);
    p.drawImage(0, 0, text);
    // Twinkling sparkles around the words.
    const QPointF spots[] = {{44, 6}, {size.width() - 8.0, 8}, {size.width() - 14.0, 33}, {60, 35}};
    for (int i = 0; i < 4; ++i) {
        // Each star is a quarter cycle behind the one before it; |sin| peaks twice per loop, and k
        // sets both the alpha (80 to 255) and the size.
        const qreal k = std::abs(std::sin((t + i * 0.25) * 2 * M_PI));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xD8, 0x30, int(80 + 175 * k)));
        p.drawPath(starPath(spots[i], 1.5 + 2.5 * k, 0.6 + 0.6 * k));
    }
    p.end();
    return out;
}

} // namespace

QList<Word> words()
{
    QList<Word> list;
    for (int i = 0; i < kCount; ++i)
        list.append({i + 1, QString::fromUtf8(kStyles[i].name), QString::fromUtf8(kStyles[i].text),
                     QStringLiteral("word%1.gif").arg(i + 1)});
    return list;
}

QList<gifwriter::Frame> banner(const Word &word)
{
    // The 1-based index is clamped, so 0 or an index past the table falls back to the first or
    // last style instead of reading outside it.
    const Style &st = kStyles[qBound(0, word.index - 1, kCount - 1)];
    QList<gifwriter::Frame> out;
    // Phases 0, 0.1 .. 0.9 never reach 1, so the loop joins without a repeated frame; each frame
    // is made opaque over white by matteOnWhite and given the value 12 as its delay.
    for (int f = 0; f < 10; ++f)
        out.append({emotions::matteOnWhite(drawBanner(st, f / 10.0)), 12});
    return out;
}

QByteArray wordFile()
{
    // Both forms of markup the catalogue allows: a CDATA section, and escaped text.
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<ColorWords>\r\n");
    for (const Word &w : words()) {
        const QString html = QStringLiteral("<img src=\"images/%1\">").arg(w.picture);
        // Odd indices wrap the tag in a CDATA section, even ones escape it; & is replaced first so
        // the ampersands added by the later replacements are not escaped twice.
        const QString stored = w.index % 2
                                   ? QStringLiteral("<![CDATA[%1]]>").arg(html)
                                   : QString(html).replace(QLatin1Char('&'), QLatin1String("&amp;"))
                                         .replace(QLatin1Char('<'), QLatin1String("&lt;"))
                                         .replace(QLatin1Char('>'), QLatin1String("&gt;"));
        // Every line of the document ends in CR LF.
        xml += QStringLiteral("  <item>\r\n    <index>%1</index>\r\n    <Name>%2</Name>\r\n    <html>%3</html>\r\n  </item>\r\n")
                   .arg(QString::number(w.index), w.name, stored);
    }
    xml += QStringLiteral("</ColorWords>\r\n");
    // The declaration names GBK, so the text is encoded with gbk::encode to match it.
    return gbk::encode(xml);
}

} // namespace colorwordart
