// The spectrum the engine reports and the time strip of its synthetic picture.
#include "Spectrum.h"
#include "TestPicture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<float> sine(double hz, double amplitude)
{
    std::vector<float> s(SpectrumAnalyser::Size);
    for (int i = 0; i < SpectrumAnalyser::Size; ++i)
        s[i] = float(amplitude * std::sin(2 * M_PI * hz * i / SpectrumAnalyser::SampleRate));
    return s;
}

int magnitude(const std::vector<int16_t> &pairs, int bin)
{
    return int(std::lround(std::hypot(double(pairs[2 * bin]), double(pairs[2 * bin + 1]))));
}

int peakBin(const std::vector<int16_t> &pairs)
{
    int best = 0;
    for (int b = 1; b < SpectrumAnalyser::Bins; ++b)
        if (magnitude(pairs, b) > magnitude(pairs, best))
            best = b;
    return best;
}

} // namespace

TEST(Spectrum, ATonePeaksInItsBinAtTheBarsScale)
{
    SpectrumAnalyser a;
    std::vector<int16_t> out;
    struct Case { double hz; double amplitude; };
    for (const Case c : {Case{440, 0.4}, Case{1000, 1.0}, Case{3000, 0.1}, Case{93.75 * 8, 0.5}}) {
        a.analyse(sine(c.hz, c.amplitude).data(), out);
        ASSERT_EQ(out.size(), size_t(2 * SpectrumAnalyser::Bins));
        const int peak = peakBin(out);
        EXPECT_LT(std::abs(SpectrumAnalyser::binFrequency(peak) - c.hz), 93.75) << c.hz;
        // A full-scale sine reaches about the bars' full scale (255); between bins a Hann window loses
        // up to a sixth.
        EXPECT_NEAR(magnitude(out, peak), 256 * c.amplitude, 256 * c.amplitude * 0.2) << c.hz;
    }
}

TEST(Spectrum, SilenceIsAllZeroAndLoudnessIsClamped)
{
    SpectrumAnalyser a;
    std::vector<int16_t> out;
    std::vector<float> silence(SpectrumAnalyser::Size, 0.0f);
    a.analyse(silence.data(), out);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(SpectrumAnalyser::level(silence.data(), int(silence.size())), 0u);
    // Far beyond full scale: clamped, never wrapped round to a negative number.
    a.analyse(sine(1000, 1000.0).data(), out);
    const int peak = peakBin(out);
    EXPECT_GE(std::abs(int(out[2 * peak])) + std::abs(int(out[2 * peak + 1])), 32767);
    const auto full = sine(1000, 1.0);
    EXPECT_NEAR(double(SpectrumAnalyser::level(full.data(), int(full.size()))), 32767 / std::sqrt(2.0), 300);
}

TEST(TestPicture, TheTimeStripReadsBackAndRejectsDamage)
{
    // An I420 picture with the strip drawn, turned into RGB as a receiver would show it.
    const int w = testpicture::Width, h = testpicture::Height;
    std::vector<uint8_t> y(w * h, 100), u(w * h / 4, 128), v(w * h / 4, 128);
    const int64_t ms = 1'765'432'109'876;
    testpicture::drawI420(y.data(), w, u.data(), w / 2, v.data(), w / 2, 7, ms);
    QImage rgb(w, h, QImage::Format_RGB32);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const int g = y[row * w + col];
            rgb.setPixel(col, row, qRgb(g, g, g));
        }
    ASSERT_EQ(testpicture::decode(rgb), uint32_t(ms) & 0xFFFFFFu);
    // Scaled, as the slot draws it.
    EXPECT_EQ(testpicture::decode(rgb.scaled(640, 480)), uint32_t(ms) & 0xFFFFFFu);
    EXPECT_EQ(testpicture::elapsed24(uint32_t(ms) & 0xFFFFFFu, ms + 37), 37);
    EXPECT_EQ(testpicture::elapsed24(0xFFFFF0u, 0x1000005), 0x15) << "across the wrap";
    // One flipped block fails the check byte; an empty picture reads nothing.
    QImage damaged = rgb;
    const int bx = testpicture::StripX + 3 * testpicture::BlockW + 2;
    for (int row = testpicture::StripY; row < testpicture::StripY + testpicture::BlockH; ++row)
        for (int col = bx; col < bx + 4; ++col)
            damaged.setPixel(col, row, qGray(damaged.pixel(col, row)) > 128 ? qRgb(16, 16, 16) : qRgb(235, 235, 235));
    EXPECT_FALSE(testpicture::decode(damaged).has_value());
    EXPECT_FALSE(testpicture::decode(QImage()).has_value());
}
