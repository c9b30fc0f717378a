// The spectrum bars: the values a block gives, the pixels drawn for them, and the bar picture of the skin.
#include "SpectrumPanel.h"

#include "CommonServices.h"
#include "ResModule.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

using Bars = std::array<int, TSpectrumPanel::BarCount>;

// Every bar at 7 before the block under test arrives.
void prefill(TSpectrumPanel &panel)
{
    std::vector<int16_t> sevens;
    for (int i = 0; i < TSpectrumPanel::BarCount; ++i)
        sevens.insert(sevens.end(), {7, 0});
    panel.SetSpectrum(sevens.data(), int(sevens.size()));
}

// A bar picture whose rows can be told apart: row y is (y * 10, 200, 255 - y * 10), opaque.
QImage rowPicture(int width = 8, int height = 20)
{
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, qRgb(y * 10, 200, 255 - y * 10));
    return img;
}

} // namespace

TEST(SpectrumPanel, ABlockGivesEachPairsLengthToTheBarsFromTheFirstOn)
{
    struct Case
    {
        const char *what;
        std::vector<int16_t> block;
        int count; // -1: the whole block
        Bars expected;
    };
    const Case cases[] = {
        {"(3, 4) gives 5", {3, 4}, -1, {5, 7, 7, 7, 7, 7, 7, 7}},
        {"full scale either sign", {255, 0, 0, -255}, -1, {255, 255, 7, 7, 7, 7, 7, 7}},
        {"truncated roots", {1, 1, 2, 3, 0, 0}, -1, {1, 3, 0, 7, 7, 7, 7, 7}},
        {"6 numbers: three bars, five kept", {30, 40, 6, 8, 0, 9}, -1, {50, 10, 9, 7, 7, 7, 7, 7}},
        {"an odd number leaves its last one unpaired", {3, 4, 99}, -1, {5, 7, 7, 7, 7, 7, 7, 7}},
        {"count shorter than the data", {3, 4, 6, 8}, 2, {5, 7, 7, 7, 7, 7, 7, 7}},
        {"a single number changes nothing", {3, 4}, 1, {7, 7, 7, 7, 7, 7, 7, 7}},
        {"pairs beyond the eighth are ignored",
         {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0}, -1, {1, 2, 3, 4, 5, 6, 7, 8}},
        // 32768^2 = 2^30 fits; twice that wraps below 0 in 32 bits and counts as 0.
        {"largest sum that fits", {-32768, 0}, -1, {32768, 7, 7, 7, 7, 7, 7, 7}},
        {"a sum past 32 bits counts as 0", {-32768, -32768}, -1, {0, 7, 7, 7, 7, 7, 7, 7}},
        {"the largest sums below 2^31", {32767, 32767, -32768, 32767}, -1, {46339, 46340, 7, 7, 7, 7, 7, 7}},
    };
    for (const Case &c : cases) {
        TSpectrumPanel panel;
        prefill(panel);
        panel.SetSpectrum(c.block.data(), c.count < 0 ? int(c.block.size()) : c.count);
        EXPECT_EQ(panel.BarValues(), c.expected) << c.what;
    }
}

TEST(SpectrumPanel, BarsAreTheBottomOfTheBarPictureStandingOnTheBottomEdge)
{
    const QImage bar = rowPicture();
    const QRgb behind = qRgb(0, 0, 90);
    struct Case
    {
        const char *what;
        std::vector<int16_t> block;
        int spacing;
        QSize size;
        std::array<int, 3> heights; // drawn heights of bars 0 to 2 (bars 3 to 7 stay empty)
    };
    const Case cases[] = {
        // 20 * 128 / 255 = 10; 300 is beyond full scale and stops at the picture's height.
        {"full, half and beyond full", {255, 0, 128, 0, 300, 0}, 1, {70, 20}, {20, 10, 20}},
        {"no spacing", {255, 0, 128, 0, 300, 0}, 0, {70, 20}, {20, 10, 20}},
        // 20 * 12 / 255 = 0: too small to draw a row.
        {"small values", {0, 12, 0, 13, 0, 0}, 1, {70, 20}, {0, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TSpectrumPanel panel;
        panel.SetBarPicture(bar);
        panel.Spacing = c.spacing;
        panel.resize(c.size);
        panel.SetSpectrum(c.block.data(), int(c.block.size()));
        QImage shot(c.size, QImage::Format_ARGB32_Premultiplied);
        shot.fill(behind);
        panel.render(&shot);

        int wrong = 0;
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x) {
                const int i = x - c.spacing >= 0 ? (x - c.spacing) / bar.width() : -1;
                const int h = i >= 0 && i < 3 ? c.heights[size_t(i)] : 0;
                const int fromBottom = c.size.height() - y; // 1 for the bottom row
                QRgb want = behind;
                if (fromBottom <= h)
                    want = bar.pixel(x - c.spacing - i * bar.width(), bar.height() - fromBottom);
                if (shot.pixel(x, y) != want && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A taller control gives its bars its whole height: full scale fills it, half scale half of it.
TEST(SpectrumPanel, BarsUseTheControlsWholeHeight)
{
    const QImage bar = rowPicture();
    const QRgb behind = qRgb(0, 0, 90);
    for (const int height : {20, 60, 13}) {
        SCOPED_TRACE(height);
        TSpectrumPanel panel;
        panel.SetBarPicture(bar);
        panel.Spacing = 0;
        panel.resize(70, height);
        const std::vector<int16_t> block = {255, 0, 128, 0, 0, 0};
        panel.SetSpectrum(block.data(), int(block.size()));
        QImage shot(panel.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(behind);
        panel.render(&shot);
        const auto drawnRows = [&](int index) {
            int rows = 0;
            for (int y = 0; y < height; ++y)
                rows += shot.pixel(index * bar.width() + bar.width() / 2, y) != behind ? 1 : 0;
            return rows;
        };
        EXPECT_EQ(drawnRows(0), height);
        EXPECT_EQ(drawnRows(1), height * 128 / 255);
        EXPECT_EQ(drawnRows(2), 0);
        // The top of a full bar is the top of the picture.
        EXPECT_EQ(shot.pixel(bar.width() / 2, 0), bar.pixel(bar.width() / 2, 0));
    }
}

TEST(SpectrumPanel, AControlWithoutAreaDrawsNothing)
{
    const QImage bar = rowPicture();
    const Bars full{255, 255, 255, 255, 255, 255, 255, 255};
    for (const QSize size : {QSize(0, 20), QSize(70, 0), QSize(0, 0)}) {
        QImage canvas(70, 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        const QImage before = canvas;
        QPainter p(&canvas);
        TSpectrumPanel::DrawBars(p, size, bar, full, 1);
        p.end();
        EXPECT_EQ(canvas, before) << size.width() << "x" << size.height();
    }
    // The same bars on a control with an area do draw.
    QImage canvas(70, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    TSpectrumPanel::DrawBars(p, QSize(70, 20), bar, full, 1);
    p.end();
    EXPECT_EQ(canvas.pixel(1, 19), bar.pixel(0, 19));
}

TEST(SpectrumPanel, TheBarPictureIsTheSkinsAndAGradientInTheSkinColourWithoutIt)
{
    // Without the resource library: a bar in the control's foreground colour.
    {
        TSpectrumPanel panel;
        QPalette pal = panel.palette();
        pal.setColor(QPalette::WindowText, QColor(0, 200, 0));
        panel.setPalette(pal);
        const QImage bar = panel.BarPicture();
        ASSERT_FALSE(bar.isNull());
        EXPECT_EQ(bar.width() * TSpectrumPanel::BarCount + panel.Spacing <= 70, true) << "eight fit the slot's 70";
        const QRgb foot = bar.pixel(2, bar.height() - 1);
        EXPECT_GT(qGreen(foot), 100);
        EXPECT_LT(qRed(foot), 60);
    }
    // With the installation's library: its picture "gauge_spectrum".
    SetProgramDir(QStringLiteral(QV_PROGRAM_DIR "/"));
    auto res = std::make_unique<TgResModule>();
    const auto bytes = res->resDll()->getStream(QStringLiteral("gauge_spectrum"), QStringLiteral("PNG"));
    ASSERT_TRUE(bytes.has_value()) << "the installation holds the bar picture";
    const QImage installed = QImage::fromData(*bytes, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        TSpectrumPanel panel(nullptr, res->resDll());
        EXPECT_EQ(panel.BarPicture(), installed);
        // A picture given by the owner wins, and a null one goes back to the skin's.
        panel.SetBarPicture(rowPicture(4, 10));
        EXPECT_EQ(panel.BarPicture().size(), QSize(4, 10));
        panel.SetBarPicture(QImage());
        EXPECT_EQ(panel.BarPicture(), installed);
    }
    res.reset();
    SetProgramDir(QString());
}
