#pragma once
// GIF pictures, still or animated, written from QImages: one palette of at most 256 colours shared by
// every frame (median cut over the colours actually used, exact when there are few), pixels whose alpha is
// below one half become the transparent index, LZW coding through giflib.
#include <QByteArray>
#include <QImage>
#include <QList>

namespace gifwriter {

struct Frame
{
    QImage image;      // every frame is drawn at the first frame's size
    int delayCs = 10;  // display time in hundredths of a second
};

struct Options
{
    bool loop = true;       // animated pictures repeat for ever
    bool dither = false;    // ordered dithering, for smooth gradients on large pictures
};

// The GIF file; empty when there is no frame or the encoder fails.
QByteArray encode(const QList<Frame> &frames, const Options &options = {});

// Palette of at most maxColors colours chosen for the given pixels (weights are pixel counts).
// Exposed for the tests of the quantiser.
QList<QRgb> choosePalette(const QList<QRgb> &colors, const QList<quint32> &weights, int maxColors);

} // namespace gifwriter
