#include "Seals.h"

#include "Canvas.h"
#include "Gbk.h"
#include "IniFile.h"
#include "InstallFiles.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace seals {

QList<Seal> catalogue()
{
    return {
        {1, 1, QStringLiteral("帅哥"), 500, 60},     {2, 1, QStringLiteral("美女"), 500, 60},
        {3, 1, QStringLiteral("好人"), 300, 60},     {4, 2, QStringLiteral("鲜花"), 500, 50},
        {5, 2, QStringLiteral("才子"), 800, 120},    {6, 2, QStringLiteral("佳人"), 800, 120},
        {7, 3, QStringLiteral("猪头"), 300, 30},     {8, 3, QStringLiteral("色狼"), 300, 30},
        {9, 3, QStringLiteral("小气鬼"), 300, 30},   {10, 4, QStringLiteral("贵族"), 3000, 1440},
        {11, 4, QStringLiteral("王子"), 2000, 720},  {12, 4, QStringLiteral("公主"), 2000, 720},
        {13, 5, QStringLiteral("专家"), 5000, 1440}, {14, 5, QStringLiteral("麦霸"), 1000, 240},
        {15, 5, QStringLiteral("歌神"), 1000, 240},
    };
}

QByteArray iniFile(QString *error)
{
    const QByteArray header = "; Seals: the number the engine uses is Type x 1000 + ID; Value in coins, Time in "
                              "minutes.\r\n";
    return installfiles::buildIni(header, [](IniFile &ini) {
        const QList<Seal> all = catalogue();
        bool ok = ini.writeInteger(QStringLiteral("Count"), QStringLiteral("Count"), int(all.size()));
        for (int i = 0; ok && i < all.size(); ++i) {
            const Seal &s = all[i];
            const QString section = QString::number(i + 1);
            ok = ini.writeInteger(section, QStringLiteral("ID"), s.id) && ini.writeInteger(section, QStringLiteral("Type"), s.type)
                 && ini.writeString(section, QStringLiteral("Name"), s.name)
                 && ini.writeInteger(section, QStringLiteral("Value"), s.value)
                 && ini.writeInteger(section, QStringLiteral("Time"), s.time);
        }
        return ok;
    }, error);
}

QString fileStem(int id)
{
    return QString::asprintf("%.3d", id);
}

namespace {

// The ink of each seal type.
QColor inkOf(int type)
{
    switch (type) {
    case 1: return QColor(0xD0, 0x22, 0x22); // 鉴定: cinnabar
    case 2: return QColor(0xD8, 0x3A, 0x7C); // 称赞: rose
    case 3: return QColor(0xE0, 0x6A, 0x10); // 整蛊: orange
    case 4: return QColor(0x8A, 0x2B, 0xB0); // 贵族: purple
    case 5: return QColor(0x1E, 0x5C, 0xC8); // 专家鉴定: blue
    default: return QColor(0xC0, 0x20, 0x20);
    }
}

// A small deterministic noise, so that the ink looks pressed rather than printed.
quint32 hashOf(quint32 x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Draws the stamp into a picture of `size`: a slightly tilted round (oval where the picture is wide) seal
// with a double ring, a star on top and the name across the middle.
QImage stamp(const Seal &seal, QSize size, int factor)
{
    const QColor ink = inkOf(seal.type);
    QImage img = canvas::supersample(size, factor, [&](QPainter &p) {
        const qreal w = size.width(), h = size.height();
        p.translate(w / 2, h / 2);
        p.rotate(-6);
        // The ring: as round as the picture allows.
        const qreal rh = h / 2 - 1.2;
        const qreal rw = qMin(w / 2 - 1.5, rh * 1.55);
        const qreal outer = qMax<qreal>(1.1, h / 16.0);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, outer));
        p.drawEllipse(QPointF(0, 0), rw, rh);
        p.setPen(QPen(ink, outer * 0.45));
        p.drawEllipse(QPointF(0, 0), rw - outer * 1.6, rh - outer * 1.6);
        // Small stars on the ring's sides.
        auto star = [&](QPointF c, qreal r) {
            QPainterPath path;
            for (int i = 0; i < 10; ++i) {
                const qreal a = -M_PI / 2 + i * M_PI / 5;
                const qreal rr = (i % 2) ? r * 0.45 : r;
                const QPointF pt(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
                if (i == 0)
                    path.moveTo(pt);
                else
                    path.lineTo(pt);
            }
            path.closeSubpath();
            p.fillPath(path, ink);
        };
        // The small list picture, and a long name, keep the width for the name.
        const int chars = int(seal.name.size());
        const qreal starR = h >= 30 && chars <= 2 ? h / 11.0 : 0;
        if (starR > 0) {
            star(QPointF(-rw + outer * 1.6 + starR * 1.3, 0), starR);
            star(QPointF(rw - outer * 1.6 - starR * 1.3, 0), starR);
        }
        // The name.
        const qreal room = 2 * (rw - outer * 1.6 - (starR > 0 ? starR * 2.8 : outer));
        int px = int(qMin(h * 0.52, room / qMax(chars, 1)));
        QFont font = canvas::cjkFont(qMax(px, 6), true);
        p.setFont(font);
        const QRectF box(-room / 2, -rh, room, 2 * rh);
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter, seal.name);
    });
    // Worn ink: a few pixels lose some of their colour.
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const quint32 n = hashOf(quint32(seal.id * 7919 + y * 131 + x));
            if (n % 9 == 0 && qAlpha(line[x]) > 0) {
                const qreal k = 0.55 + (n % 100) / 400.0;
                line[x] = qRgba(int(qRed(line[x]) * k), int(qGreen(line[x]) * k), int(qBlue(line[x]) * k),
                                int(qAlpha(line[x]) * k));
            }
        }
    }
    return img;
}

} // namespace

QImage dialogPicture(const Seal &seal)
{
    const QImage ink = stamp(seal, kDialogSize, 4);
    QImage out(kDialogSize, QImage::Format_RGB32);
    out.fill(QColor(0xFF, 0xFD, 0xF8)); // the seal dialog's paper
    QPainter p(&out);
    p.drawImage(0, 0, ink);
    return out;
}

QImage listPicture(const Seal &seal)
{
    return stamp(seal, kListSize, 4).convertToFormat(QImage::Format_ARGB32);
}

} // namespace seals
