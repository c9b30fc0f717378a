/*
 * Packs a millisecond time into a self-checking 32-bit word and paints it, with the moving square,
 * into I420 planes as white (235) or black (16) luma blocks on neutral chroma. It then reads the
 * word back from a received picture of any size and rejects any word whose check byte does not
 * recompute; elapsed24 turns a decoded stamp into an age.
 */
#include "TestPicture.h"

#include <cstring>

namespace testpicture {

uint32_t encode(int64_t ms)
{
    // Example: ms 0x01020304 keeps 0x020304, and the check is 0x04 + 0x03 + 0x02 = 9, giving
    // 0x09020304.
    const uint32_t t = uint32_t(ms) & 0xFFFFFFu;
    const uint32_t check = ((t & 0xFF) + ((t >> 8) & 0xFF) + ((t >> 16) & 0xFF)) & 0xFF;
    return t | (check << 24);
}

void drawI420(uint8_t *y, int yStride, uint8_t *u, int uStride, uint8_t *v, int vStride, int64_t frame, int64_t ms)
{
    const auto fill = [&](int x0, int y0, int w, int h, uint8_t luma) {
        for (int row = y0; row < y0 + h && row < Height; ++row)
            std::memset(y + row * yStride + x0, luma, size_t(w));
        for (int row = y0 / 2; row < (y0 + h) / 2 && row < Height / 2; ++row) {
            std::memset(u + row * uStride + x0 / 2, 128, size_t(w / 2));
            std::memset(v + row * vStride + x0 / 2, 128, size_t(w / 2));
        }
    };
    // The square runs left and right across the lower band, 4 pixels a frame.
    const int span = Width - 32;
    const int step = int((frame * 4) % (2 * span));
    // This is a triangle wave over span = 288: frame 80 gives step 320 and sx = 576 - 320 = 256.
    // The position is kept even so that the chroma column x0 / 2 lines up with it.
    const int sx = (step < span ? step : 2 * span - step) & ~1;
    fill(sx, 168, 32, 32, 235);
    // The time strip on a black band.
    fill(0, StripY - 2, Width, BlockH + 4, 16);
    const uint32_t word = encode(ms);
    for (int i = 0; i < 32; ++i)
        fill(StripX + i * BlockW, StripY, BlockW, BlockH, (word >> i) & 1 ? 235 : 16);
}

std::optional<uint32_t> decode(const QImage &picture)
{
    if (picture.isNull())
        return std::nullopt;
    const QImage img = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const double sx = double(img.width()) / Width, sy = double(img.height()) / Height;
    uint32_t word = 0;
    for (int i = 0; i < 32; ++i) {
        // The middle of the block, away from its edges where compression smears.
        const int cx = int((StripX + i * BlockW + BlockW / 2) * sx);
        const int cy = int((StripY + BlockH / 2) * sy);
        int sum = 0, n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = cx + dx, py = cy + dy;
                if (px < 0 || py < 0 || px >= img.width() || py >= img.height())
                    continue;
                sum += qGray(img.pixel(px, py));
                ++n;
            }
        // The mean grey of up to nine pixels is compared with mid-grey; a block with no pixel
        // inside the picture reads as 0.
        if (n > 0 && sum / n > 128)
            word |= 1u << i;
    }
    const uint32_t t = word & 0xFFFFFFu;
    if (encode(t) != word)
        return std::nullopt;
    return t;
}

int64_t elapsed24(uint32_t then, int64_t nowMs)
{
    const uint32_t now = uint32_t(nowMs) & 0xFFFFFFu;
    // The unsigned subtraction wraps modulo 2^24: then 0xFFFFF0 and now 0x000010 give 32 ms. Ages
    // of 2^24 ms (about 4.7 hours) or more alias to smaller ones.
    return int64_t((now - then) & 0xFFFFFFu);
}

} // namespace testpicture
