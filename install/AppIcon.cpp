// qvappicon <folder>: draws the program's icon for the desktop's menu at the sizes of the hicolor theme,
// <folder>/<n>x<n>/apps/quilvane-chatroom.png.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    // A rounded tile in the hall's orange, a speech bubble and a camera lens on it.
    QLinearGradient tile(0, 0, 0, 64);
    tile.setColorAt(0, QColor(255, 153, 51));
    tile.setColorAt(1, QColor(214, 84, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 13, 13);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(10, 13, 44, 30), 10, 10);
    QPainterPath tail;
    tail.moveTo(19, 40);
    tail.lineTo(15, 53);
    tail.lineTo(30, 42);
    tail.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(bubble.united(tail));
    p.setBrush(QColor(214, 84, 20));
    p.drawEllipse(QPointF(32, 28), 9, 9);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(32, 28), 4, 4);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvappicon <folder>\n");
        return 2;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1]), QString::number(size));
        if (!QDir().mkpath(dir) || !drawIcon(size).save(dir + QStringLiteral("/quilvane-chatroom.png"))) {
            std::fprintf(stderr, "qvappicon: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
