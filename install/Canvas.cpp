/*
 * Holds the drawing helpers the picture makers call in turn. supersample renders a drawing
 * callback at a multiple of the target size and scales it down; applyShine and drawOutlinedText
 * decorate a picture; flattenOnKey turns an ARGB result into an opaque keyed image; encodeImage
 * and writeFileAtomic turn a picture into bytes and then into a file. No state is kept between
 * calls, and each function works only on its arguments.
 */
#include "Canvas.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

namespace canvas {

QImage supersample(QSize size, int factor, const Painter &draw)
{
    // Filled transparent so pixels the callback never touches keep alpha 0, which the keying and
    // matting steps later read as background.
    QImage big(size * factor, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    {
        // The painter lives in its own block so it is destroyed, and its drawing finished, before
        // the image is returned or scaled below.
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The scale lets the callback draw in logical pixels of `size`: with size 24 x 24 and
        // factor 4 the canvas is 96 x 96, and a point at (24, 24) lands on its far corner.
        p.scale(factor, factor);
        draw(p);
    }
    // With factor 1 the canvas already has the target size, so the smooth rescale is skipped.
    if (factor == 1)
        return big;
    return big.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage flattenOnKey(const QImage &argb, QRgb key, QRgb matte, int alphaThreshold)
{
    // Premultiplied channels already hold colour times alpha, so adding the matte times (255 - a)
    // completes an "over" blend without a division per pixel.
    const QImage src = argb.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(src.size(), QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb *s = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        QRgb *d = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const int a = qAlpha(s[x]);
            // Pixels below the threshold (90 by default) become the key outright instead of being
            // blended, so faint antialiased fringes do not leave pale matte-coloured edges.
            if (a < alphaThreshold) {
                d[x] = key;
                continue;
            }
            const int inv = 255 - a;
            // Example: alpha 128 and premultiplied red 100 over a white matte gives inv 127 and
            // red 100 + (255 * 127 + 127) / 255 = 100 + 127 = 227; the +127 rounds to nearest and
            // qMin caps any overshoot at 255.
            const int r = qRed(s[x]) + (qRed(matte) * inv + 127) / 255;
            const int g = qGreen(s[x]) + (qGreen(matte) * inv + 127) / 255;
            const int b = qBlue(s[x]) + (qBlue(matte) * inv + 127) / 255;
            QRgb c = qRgb(qMin(r, 255), qMin(g, 255), qMin(b, 255));
            // Alpha is forced to 255 on both sides so only RGB is compared; a drawn pixel matching
            // the key gets the lowest bit of each channel flipped, moving it one step so it is not
            // read as background.
            if ((c | 0xFF000000u) == (key | 0xFF000000u))
                c = qRgb(qRed(c) ^ 1, qGreen(c) ^ 1, qBlue(c) ^ 1);
            d[x] = c;
        }
    }
    return out;
}

void applyShine(QImage &argb, qreal phase, qreal strength)
{
    // SourceAtop below needs the destination's alpha, so a picture in another format is replaced
    // in place by a premultiplied copy.
    if (argb.format() != QImage::Format_ARGB32_Premultiplied)
        argb = argb.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal w = argb.width(), h = argb.height();
    const qreal span = w + h;
    // The centre moves along x + y from -0.35 span at phase 0 to 1.35 span at phase 1, so the band
    // starts and ends off the picture. Example: 176 x 40 gives span 216, centre -75.6 at phase 0
    // and 291.6 at phase 1.
    const qreal centre = -0.35 * span + phase * 1.7 * span; // along the diagonal x + y
    QLinearGradient g(QPointF(0, 0), QPointF(span / 2, span / 2));
    // The gradient runs along the diagonal: a point (x, y) sits at (x + y) / span of it.
    auto stop = [&](qreal along) { return qBound<qreal>(0, along / span, 1); };
    const qreal half = 0.2 * span;
    // strength sets only the peak alpha: 0.55 gives 140 at the band centre.
    QColor clear(255, 255, 255, 0), bright(255, 255, 255, int(255 * strength));
    g.setColorAt(0, clear);
    // A stop is added only when it falls inside the picture; when the centre lies outside 0..span
    // no bright stop is added and the fill stays fully clear.
    if (centre - half > 0)
        g.setColorAt(stop(centre - half), clear);
    if (centre > 0 && centre < span)
        g.setColorAt(stop(centre), bright);
    if (centre + half < span)
        g.setColorAt(stop(centre + half), clear);
    g.setColorAt(1, clear);
    QPainter p(&argb);
    // SourceAtop keeps the destination's alpha, so the light lands only on pixels the picture
    // already covers.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(QRectF(0, 0, w, h), g);
}

QFont cjkFont(int pixelSize, bool bold)
{
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void drawOutlinedText(QPainter &p, const QRectF &rect, int flags, const QString &text, const QColor &fill,
                      const QColor &outline, qreal outlineWidth)
{
    // save and restore return the caller's pen after the two pen changes below.
    p.save();
    QPen pen(outline);
    p.setPen(pen);
    // Eight offset copies give a rounded outline that stays crisp where a stroked path would blur.
    const qreal d = outlineWidth;
    // Diagonal offsets use 0.7 d, close to d divided by the square root of 2, so the eight copies
    // lie near a circle of radius d rather than on a square.
    const QPointF offsets[] = {{-d, 0}, {d, 0}, {0, -d}, {0, d}, {-d * .7, -d * .7}, {d * .7, -d * .7},
                               {-d * .7, d * .7}, {d * .7, d * .7}};
    for (const QPointF &o : offsets)
        p.drawText(rect.translated(o), flags, text);
    // The fill copy is drawn last so it sits on top of the eight outline copies.
    p.setPen(fill);
    p.drawText(rect, flags, text);
    p.restore();
}

QByteArray encodeImage(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality leaves the writer's default in place.
    if (quality >= 0)
        writer.setQuality(quality);
    // On failure an empty array is returned, whatever bytes the writer may already have put in the
    // buffer.
    if (!writer.write(image))
        return {};
    return bytes;
}

bool writeFileAtomic(const QString &path, const QByteArray &data, QString *error)
{
    const QFileInfo info(path);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    QSaveFile file(path);
    // The first failing step stops the chain; a short write counts as failure, and a QSaveFile
    // that is never committed discards its temporary file, so the target keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace canvas
