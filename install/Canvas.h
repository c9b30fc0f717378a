#pragma once
// Drawing helpers shared by the picture makers: supersampled drawing, strips with a key colour, the shine
// of animated icons, the CJK font, and writing files whole (temporary file, then rename).
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <functional>

namespace canvas {

// Key colour of the 16 x 16 strips and of the hall navigation icons: the bottom-left pixel of each tile.
constexpr QRgb kMagenta = 0xFFFF00FFu;
// Background of the head pictures, which is also their key colour (red 255, green 255, blue 225).
constexpr QRgb kFaceBack = 0xFFFFFFE1u;

using Painter = std::function<void(QPainter &)>;

// Draws in logical pixels of the given size onto a transparent canvas `factor` times larger, then scales
// the result down smoothly: clean antialiased edges at icon sizes.
QImage supersample(QSize size, int factor, const Painter &draw);

// An ARGB picture made opaque for a keyed strip: pixels under the alpha threshold take the key colour,
// the others are blended over the matte. A drawn pixel that happens to equal the key is nudged off it.
QImage flattenOnKey(const QImage &argb, QRgb key, QRgb matte = 0xFFFFFFFFu, int alphaThreshold = 90);

// Light sweep over the opaque part of a picture; phase 0..1 moves the band from top-left to bottom-right.
void applyShine(QImage &argb, qreal phase, qreal strength = 0.55);

// Noto Sans CJK SC (the installed CJK font) at a pixel size.
QFont cjkFont(int pixelSize, bool bold = false);

// Text drawn with a soft outline, for captions over pictures.
void drawOutlinedText(QPainter &p, const QRectF &rect, int flags, const QString &text, const QColor &fill,
                      const QColor &outline, qreal outlineWidth);

// Encodes with Qt's image writers ("BMP", "JPG", "PNG"); empty on failure.
QByteArray encodeImage(const QImage &image, const char *format, int quality = -1);

// Writes the whole file or nothing: a temporary file beside it, renamed over the target. Creates the folder.
bool writeFileAtomic(const QString &path, const QByteArray &data, QString *error = nullptr);

} // namespace canvas
