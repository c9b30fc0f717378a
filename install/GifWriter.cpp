/*
 * Encodes a list of QImages into GIF bytes through giflib. encode brings every frame to ARGB32 at
 * the first frame's size and counts the opaque colours of all frames in one histogram. It asks
 * choosePalette for at most 255 or 256 colours, keeping one slot for transparency, then writes a
 * global colour map, an optional loop extension, and for each frame a graphics control extension
 * and a full image of palette indices. choosePalette is a median cut: it sorts colour entries and
 * splits contiguous ranges at their weighted median along the widest channel. Output collects in a
 * QByteArray through the write callback.
 */
#include "GifWriter.h"

#include <QHash>
#include <QPainter>

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace gifwriter {

namespace {

// One distinct opaque colour and the number of pixels using it; choosePalette reorders a vector of
// these in place while splitting.
struct Entry
{
    QRgb color;
    quint32 weight;
};

// Axis 0 is red, 1 is green, any other value is blue.
int channel(QRgb c, int axis) { return axis == 0 ? qRed(c) : axis == 1 ? qGreen(c) : qBlue(c); }

// A contiguous range of the entry vector; the boxes never overlap and together always cover every
// entry.
struct Box
{
    int begin = 0;
    int end = 0;       // one past the last entry
    double error = 0;  // weighted squared deviation from the mean, all channels
    int axis = 0;      // channel of the largest spread
};

// For each channel, the weighted sum of squares minus the squared weighted sum over the total
// weight gives the weighted squared deviation. Example: two entries of weight 1 with red 0 and 10
// give 100 − 100/2 = 50 on red.
Box measure(const std::vector<Entry> &entries, int begin, int end)
{
    Box b;
    b.begin = begin;
    b.end = end;
    double w = 0, sum[3] = {0, 0, 0}, sq[3] = {0, 0, 0};
    for (int i = begin; i < end; ++i) {
        const double wt = entries[i].weight;
        w += wt;
        for (int a = 0; a < 3; ++a) {
            const double v = channel(entries[i].color, a);
            sum[a] += wt * v;
            sq[a] += wt * v * v;
        }
    }
    // Starting below zero lets the first channel win even when all variances are zero; on ties the
    // strict comparison keeps the lower channel.
    double best = -1;
    for (int a = 0; a < 3; ++a) {
        const double var = w > 0 ? sq[a] - sum[a] * sum[a] / w : 0;
        b.error += var;
        if (var > best) {
            best = var;
            b.axis = a;
        }
    }
    return b;
}

QRgb meanColor(const std::vector<Entry> &entries, int begin, int end)
{
    double w = 0, r = 0, g = 0, bl = 0;
    for (int i = begin; i < end; ++i) {
        const double wt = entries[i].weight;
        w += wt;
        r += wt * qRed(entries[i].color);
        g += wt * qGreen(entries[i].color);
        bl += wt * qBlue(entries[i].color);
    }
    // An empty range or zero total weight gives black instead of dividing by zero.
    if (w <= 0)
        return qRgb(0, 0, 0);
    return qRgb(int(std::lround(r / w)), int(std::lround(g / w)), int(std::lround(bl / w)));
}

// Squared RGB distance weighted 3:4:2, so green differences count most; (10,0,0) against black
// gives 300.
int distance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Linear search; on equal distances the earlier index wins, an exact match stops the search, and
// an empty palette yields 0.
int nearest(const QList<QRgb> &palette, QRgb c)
{
    int best = 0, bestDist = INT_MAX;
    for (int i = 0; i < palette.size(); ++i) {
        const int d = distance(palette[i], c);
        if (d < bestDist) {
            bestDist = d;
            best = i;
            if (d == 0)
                break;
        }
    }
    return best;
}

// Appends to the QByteArray passed as user data to EGifOpen and reports every byte as written.
int writeToArray(GifFileType *gif, const GifByteType *data, int len)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), len);
    return len;
}

// 4 x 4 Bayer matrix, thresholds 0..15.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

} // namespace

// Missing weights count as 1, and alpha is forced to full so only RGB matters from here on.
QList<QRgb> choosePalette(const QList<QRgb> &colors, const QList<quint32> &weights, int maxColors)
{
    QList<QRgb> palette;
    if (colors.isEmpty() || maxColors <= 0)
        return palette;
    std::vector<Entry> entries;
    entries.reserve(colors.size());
    for (qsizetype i = 0; i < colors.size(); ++i)
        entries.push_back({colors[i] | 0xFF000000u, i < weights.size() ? weights[i] : 1u});
    // A stable order makes the result independent of the hash order the caller collected colours in.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.color < b.color; });

    // When the distinct colours fit, they are the palette exactly, in ascending value order, with
    // no averaging.
    if (int(entries.size()) <= maxColors) {
        for (const Entry &e : entries)
            palette.append(e.color);
        return palette;
    }

    // Each round splits the box with the largest error among those holding at least two entries.
    std::vector<Box> boxes{measure(entries, 0, int(entries.size()))};
    while (int(boxes.size()) < maxColors) {
        int pick = -1;
        double worst = 0;
        for (int i = 0; i < int(boxes.size()); ++i)
            if (boxes[i].end - boxes[i].begin > 1 && boxes[i].error > worst) {
                worst = boxes[i].error;
                pick = i;
            }
        // When every remaining box has one entry or zero error, splitting stops, so fewer than
        // maxColors colours can come back.
        if (pick < 0)
            break;
        const Box b = boxes[pick];
        const int axis = b.axis;
        // A stable sort keeps the colour-value order among equal channel values, so results stay
        // deterministic.
        std::stable_sort(entries.begin() + b.begin, entries.begin() + b.end, [axis](const Entry &x, const Entry &y) {
            return channel(x.color, axis) < channel(y.color, axis);
        });
        double total = 0;
        for (int i = b.begin; i < b.end; ++i)
            total += entries[i].weight;
        double acc = 0;
        // The cut comes at the first entry where the running weight reaches half the total, but
        // never at end, so both halves keep an entry. Weights 1, 1, 6 (total 8) reach only 2
        // before the loop ends, so the cut falls after the second entry: {1,1} and {6}.
        int cut = b.begin + 1;
        for (int i = b.begin; i < b.end - 1; ++i) {
            acc += entries[i].weight;
            cut = i + 1;
            if (acc >= total / 2)
                break;
        }
        // The left half replaces the split box and the right half goes to the end.
        boxes[pick] = measure(entries, b.begin, cut);
        boxes.push_back(measure(entries, cut, b.end));
    }
    // Each box contributes its weighted mean colour.
    for (const Box &b : boxes)
        palette.append(meanColor(entries, b.begin, b.end));
    return palette;
}

QByteArray encode(const QList<Frame> &frames, const Options &options)
{
    // The first frame fixes the canvas size.
    if (frames.isEmpty() || frames.first().image.isNull())
        return {};
    const QSize size = frames.first().image.size();
    const int w = size.width(), h = size.height();

    QList<QImage> images;
    for (const Frame &f : frames) {
        QImage img = f.image.convertToFormat(QImage::Format_ARGB32);
        // Frames of another size are painted at the top left onto a transparent canvas, so larger
        // ones are cropped and smaller ones padded with transparency.
        if (img.size() != size) {
            QImage canvas(size, QImage::Format_ARGB32);
            canvas.fill(Qt::transparent);
            QPainter p(&canvas);
            p.drawImage(0, 0, img);
            p.end();
            img = canvas;
        }
        images.append(img);
    }

    // Pixels below half alpha only mark that transparency is needed. The rest are counted with
    // alpha forced to full, matching the colours looked up later.
    bool transparent = false;
    QHash<QRgb, quint32> histogram;
    for (const QImage &img : images)
        for (int y = 0; y < h; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                if (qAlpha(line[x]) < 128)
                    transparent = true;
                else
                    ++histogram[line[x] | 0xFF000000u];
            }
        }

    QList<QRgb> colors;
    QList<quint32> weights;
    for (auto it = histogram.cbegin(); it != histogram.cend(); ++it) {
        colors.append(it.key());
        weights.append(it.value());
    }
    QList<QRgb> palette = choosePalette(colors, weights, transparent ? 255 : 256);
    // Fully transparent input still needs one colour in the map.
    if (palette.isEmpty())
        palette.append(qRgb(0, 0, 0));
    // The transparent slot directly follows the palette; 255 colours put it at index 255.
    const int transparentIndex = transparent ? int(palette.size()) : -1;
    const int used = int(palette.size()) + (transparent ? 1 : 0);
    // Map size is the smallest power of two from 2 upward holding every used index: 37 used gives
    // 64, and the spare slots are filled with black.
    int mapSize = 2;
    while (mapSize < used)
        mapSize *= 2;

    std::vector<GifColorType> mapColors(mapSize);
    for (int i = 0; i < mapSize; ++i) {
        const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
        mapColors[i] = {GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
    }

    QByteArray out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, writeToArray, &error);
    if (!gif)
        return {};
    bool ok = true;
    // Requests the GIF89 header, which the extensions written below require.
    EGifSetGifVersion(gif, true);
    ColorMapObject *map = GifMakeMapObject(mapSize, mapColors.data());
    // The transparent index doubles as the background colour when there is one.
    ok = map && EGifPutScreenDesc(gif, w, h, 8, transparent ? transparentIndex : 0, map) == GIF_OK;

    const bool animated = frames.size() > 1;
    // A NETSCAPE2.0 application block with a repeat count of 0 makes viewers loop; still pictures
    // never get it.
    if (ok && animated && options.loop) {
        static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        static const GifByteType loops[] = {1, 0, 0}; // sub-block 1, repeat count 0 = for ever
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK
             && EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK
             && EGifPutExtensionBlock(gif, sizeof loops, loops) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    }

    // Maps a source colour, after dithering, to its palette index; it is shared by all frames
    // because they share one palette.
    QHash<QRgb, int> cache;
    std::vector<GifPixelType> line(w);
    for (int fi = 0; ok && fi < images.size(); ++fi) {
        GraphicsControlBlock gcb;
        // With transparency, each frame is cleared to background before the next, so earlier
        // frames never show through transparent pixels.
        gcb.DisposalMode = transparent ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        // Animated delays are at least 2 hundredths; a still picture gets 0.
        gcb.DelayTime = animated ? std::max(2, frames[fi].delayCs) : 0;
        gcb.TransparentColor = transparent ? transparentIndex : NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        const size_t extLen = EGifGCBToExtension(&gcb, ext);
        // Each frame covers the whole canvas from the origin, is not interlaced, and has no local
        // map, so the global one applies.
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(extLen), ext) == GIF_OK
             && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < h; ++y) {
            const QRgb *src = reinterpret_cast<const QRgb *>(images[fi].constScanLine(y));
            for (int x = 0; x < w; ++x) {
                if (qAlpha(src[x]) < 128) {
                    line[x] = GifPixelType(transparentIndex);
                    continue;
                }
                QRgb c = src[x] | 0xFF000000u;
                if (options.dither) {
                    // The Bayer threshold t becomes (2t − 15) · 5 / 8 with truncation: t = 0 gives
                    // −9 and t = 15 gives +9. The same offset goes to all three channels, clamped
                    // to 0..255.
                    const int d = (kBayer[y & 3][x & 3] * 2 - 15) * 5 / 8; // about -9..+9
                    c = qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255),
                             std::clamp(qBlue(c) + d, 0, 255));
                }
                auto it = cache.constFind(c);
                int index;
                if (it != cache.constEnd()) {
                    index = it.value();
                } else {
                    index = nearest(palette, c);
                    cache.insert(c, index);
                }
                line[x] = GifPixelType(index);
            }
            // A failed row ends the remaining rows and frames.
            ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
        }
    }
    // The map is freed whether or not writing succeeded.
    if (map)
        GifFreeMapObject(map);
    // A failure while closing also discards the output, so any failed step yields an empty array.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    return ok ? out : QByteArray();
}

} // namespace gifwriter
