/*
 * Tests the gifwriter encoder and palette chooser by encoding QImage frames into GIF bytes and
 * reading them back through Qt's own GIF reader in decodeAll, so each check tests the bytes a real
 * decoder sees. The first test checks that a few flat colours come back exactly, together with
 * transparency, per-frame delay and endless looping. The second checks that a gradient with far
 * more colours than a palette stays close on average, with and without dithering. The last calls
 * choosePalette directly and also covers empty input.
 */
#include "GifWriter.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Reads frames until read() fails and converts each to ARGB32, so later pixel() calls compare
// plain colour values whatever format the reader produced; delays and loops are filled only when
// the caller passes them, and the loop count is read once every frame has been read.
QList<QImage> decodeAll(const QByteArray &gif, QList<int> *delays = nullptr, int *loops = nullptr)
{
    QBuffer buffer;
    buffer.setData(gif);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    QList<QImage> frames;
    QImage img;
    while (reader.read(&img)) {
        frames.append(img.convertToFormat(QImage::Format_ARGB32));
        if (delays)
            delays->append(reader.nextImageDelay());
    }
    if (loops)
        *loops = reader.loopCount();
    return frames;
}

} // namespace

TEST(GifWriter, AnimationKeepsFewColoursExactlyAndTransparency)
{
    // Two frames of four flat colours and a transparent hole that moves.
    QList<gifwriter::Frame> frames;
    const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 128, 255), qRgb(20, 200, 90), qRgb(250, 250, 250)};
    for (int f = 0; f < 2; ++f) {
        QImage img(20, 10, QImage::Format_ARGB32);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                img.setPixel(x, y, colours[(x / 5 + f) % 4]);
        // A 4 x 4 transparent hole at x 2..5 in frame 0 and x 12..15 in frame 1, so the
        // transparent spot moves between frames.
        for (int y = 2; y < 6; ++y)
            for (int x = 2 + f * 10; x < 6 + f * 10; ++x)
                img.setPixel(x, y, qRgba(0, 0, 0, 0));
        frames.append({img, 7 + f});
    }
    const QByteArray gif = gifwriter::encode(frames);
    ASSERT_TRUE(gif.startsWith("GIF89a"));

    QList<int> delays;
    int loops = 0;
    const QList<QImage> decoded = decodeAll(gif, &delays, &loops);
    ASSERT_EQ(decoded.size(), 2);
    EXPECT_EQ(loops, -1) << "an animated picture repeats for ever";
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(decoded[f].size(), QSize(20, 10));
        // The test passes the delay 7 + f to the encoder and expects the reader to report (7 + f)
        // * 10 milliseconds, so frame 0 gives 70 and frame 1 gives 80.
        EXPECT_EQ(delays[f], (7 + f) * 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                const QRgb want = frames[f].image.pixel(x, y);
                const QRgb got = decoded[f].pixel(x, y);
                // Under a transparent pixel only the alpha is checked, because the colour stored
                // beneath a transparent entry is not part of the promise.
                if (qAlpha(want) == 0)
                    EXPECT_EQ(qAlpha(got), 0) << "frame " << f << " at " << x << "," << y;
                else
                    EXPECT_EQ(got, want) << "frame " << f << " at " << x << "," << y;
            }
    }
}

TEST(GifWriter, GradientIsQuantisedCloselyAndStillPictureHasOneFrame)
{
    QImage img(256, 64, QImage::Format_ARGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 256, 64);
    g.setColorAt(0, QColor(10, 40, 200));
    g.setColorAt(0.5, QColor(240, 240, 255));
    g.setColorAt(1, QColor(250, 120, 20));
    p.fillRect(img.rect(), g);
    p.end();
    for (bool dither : {false, true}) {
        gifwriter::Options options;
        options.dither = dither;
        const QList<QImage> decoded = decodeAll(gifwriter::encode({{img, 0}}, options));
        ASSERT_EQ(decoded.size(), 1);
        double error = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb a = img.pixel(x, y), b = decoded[0].pixel(x, y);
                error += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        // Mean absolute error per channel over 256 * 64 pixels * 3 channels must stay below 6
        // levels, in both the dithered and the plain run.
        EXPECT_LT(error / (img.width() * img.height() * 3), 6.0) << "dither " << dither;
    }
}

TEST(GifWriter, PaletteChoice)
{
    // Few colours are kept as they are; many are reduced to the limit and stay inside the colours' range.
    const QList<QRgb> few{qRgb(1, 2, 3), qRgb(200, 100, 50), qRgb(9, 9, 9)};
    // Three distinct colours under a limit of 4 come back unchanged. Both lists are sorted first,
    // because the order of the palette is not checked.
    QList<QRgb> got = gifwriter::choosePalette(few, {5, 1, 1}, 4);
    std::sort(got.begin(), got.end());
    QList<QRgb> want = few;
    for (QRgb &c : want)
        c |= 0xFF000000u;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);

    QList<QRgb> many;
    QList<quint32> weights;
    for (int i = 0; i < 1000; ++i) {
        // Red cycles through 0..255, green stays 100 and blue runs 100..149 (for example, i = 49
        // gives blue 149). The reduced entries must therefore keep green at 100 and blue inside
        // 100..149, the box the inputs span.
        many.append(qRgb(i % 256, 100, 100 + i % 50));
        weights.append(1);
    }
    const QList<QRgb> reduced = gifwriter::choosePalette(many, weights, 16);
    EXPECT_EQ(reduced.size(), 16);
    for (QRgb c : reduced) {
        EXPECT_EQ(qGreen(c), 100);
        EXPECT_GE(qBlue(c), 100);
        EXPECT_LE(qBlue(c), 149);
    }
    // Empty input gives an empty palette, and encoding no frames gives no bytes.
    EXPECT_TRUE(gifwriter::choosePalette({}, {}, 16).isEmpty());
    EXPECT_TRUE(gifwriter::encode({}).isEmpty());
}
