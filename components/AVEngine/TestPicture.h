#pragma once
// The synthetic picture an own stream sends when there is no camera (or when it is forced): colour bars
// from the test source, a white square that moves along the lower band, and along the bottom edge a strip
// of 32 black or white blocks that carries the wall-clock time in milliseconds at which the frame was made,
// so that a receiver can tell how old the picture it draws is.
//
// Strip: 32 blocks of 8 x 12 pixels starting at (StripX, StripY) of a 320 x 240 picture; block i is white
// for bit i of a 32-bit word: the low 24 bits of the time in ms, then 8 bits of their byte sum.
#include <QImage>

#include <cstdint>
#include <optional>

namespace testpicture {

constexpr int Width = 320;
constexpr int Height = 240;
constexpr int StripX = 32;
constexpr int StripY = 224;
constexpr int BlockW = 8;
constexpr int BlockH = 12;

// The word for a time (ms).
uint32_t encode(int64_t ms);
// Draws the square (for frame number `frame`) and the strip for `ms` into an I420 picture of Width x Height.
void drawI420(uint8_t *y, int yStride, uint8_t *u, int uStride, uint8_t *v, int vStride, int64_t frame, int64_t ms);
// Reads the strip back from a picture of any size (scaled from Width x Height); the low 24 bits of the time,
// or nothing when the check byte does not match.
std::optional<uint32_t> decode(const QImage &picture);
// The difference now - then of two 24-bit millisecond stamps, taking the wrap into account.
int64_t elapsed24(uint32_t then, int64_t nowMs);

} // namespace testpicture
