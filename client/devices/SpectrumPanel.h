#pragma once
// A small see-through control with eight vertical level bars: the sound of a microphone holder, fed with
// the spectrum blocks of his audio/video engine. Each video slot lays one over the bottom-left corner of
// its picture.
//
// The bar picture is one bar at full scale (its width is a bar's width, its height the full bar height):
// the resource ("gauge_spectrum", "PNG") of the resource library, the picture of the skin element
// "gauge_spectrum" the control carries. Without it the control draws a gradient bar of 8 x 20 pixels in
// the skin's foreground colour. Full scale is the control's height: a bar of value v is v/255 of that
// height, standing on the control's bottom edge, and shows the bottom v/255 of the picture stretched to it;
// bar i covers x = i * bar width + Spacing to (i + 1) * bar width + Spacing.
//
// The control fills no background: whatever lies under it (the video picture) shows through between
// and above the bars.
#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>

class TResDLL;

class TSpectrumPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BarCount = 8;
    static constexpr int FullScale = 255;

    // res: the resource library the bar picture is read from (null: the gradient bar).
    explicit TSpectrumPanel(QWidget *parent = nullptr, TResDLL *res = nullptr);

    // Horizontal offset of the first bar.
    int Spacing = 1;
    // The height the owner means the control to have; -1 while unset. The drawing does not read it.
    int RealHeight = -1;

    // `count` signed 16-bit numbers read as (real, imaginary) pairs: each of the first count / 2 pairs
    // gives a bar, from the first on, the truncated square root of re * re + im * im summed in 32-bit
    // integers (a sum that comes out below 0 counts as 0). Pairs beyond the eighth are ignored; bars that
    // get no pair keep their value. Repaints at once.
    void SetSpectrum(const int16_t *values, int count);

    int BarValue(int index) const { return index >= 0 && index < BarCount ? m_values[size_t(index)] : 0; }
    const std::array<int, BarCount> &BarValues() const { return m_values; }

    // The bar picture in use; SetBarPicture replaces the skin's (a null image goes back to it).
    QImage BarPicture() const;
    void SetBarPicture(const QImage &picture);

    // One bar's value from one (real, imaginary) pair.
    static int PairValue(int16_t re, int16_t im);
    // Draws the bars for a control of `size` (nothing when it has no area) onto `p`.
    static void DrawBars(QPainter &p, const QSize &size, const QImage &bar,
                         const std::array<int, BarCount> &values, int spacing);

    QSize sizeHint() const override { return {70, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::array<int, BarCount> m_values{};
    TResDLL *m_res = nullptr;
    QImage m_given;          // set by SetBarPicture
    mutable QImage m_skinned; // from the skin, read on first use and again after a skin change
};
