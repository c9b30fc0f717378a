#include "SpectrumPanel.h"

#include "ResDLL.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

TSpectrumPanel::TSpectrumPanel(QWidget *parent, TResDLL *res)
    : QWidget(parent)
    , m_res(res)
{
    setObjectName(QStringLiteral("pnlSpectrum"));
    setProperty("skin", QStringLiteral("gauge_spectrum"));
    // Nothing of its own behind the bars: the parent's picture shows through.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    resize(70, 40);
}

int TSpectrumPanel::PairValue(int16_t re, int16_t im)
{
    // The sum of the squares as a 32-bit integer would hold it: two parts of -32768 wrap to below 0.
    const int64_t wide = int64_t(re) * re + int64_t(im) * im;
    const auto sum = int32_t(uint32_t(uint64_t(wide)));
    if (sum <= 0)
        return 0;
    auto root = int(std::sqrt(double(sum)));
    // Exact for every 32-bit sum, whatever the rounding of the square root.
    while (int64_t(root) * root > sum)
        --root;
    while (int64_t(root + 1) * (root + 1) <= sum)
        ++root;
    return root;
}

void TSpectrumPanel::SetSpectrum(const int16_t *values, int count)
{
    if (!values || count < 2)
        return;
    const int pairs = qMin(count / 2, BarCount);
    for (int i = 0; i < pairs; ++i)
        m_values[size_t(i)] = PairValue(values[2 * i], values[2 * i + 1]);
    if (isVisible())
        repaint();
}

QImage TSpectrumPanel::BarPicture() const
{
    if (!m_given.isNull())
        return m_given;
    if (m_skinned.isNull()) {
        if (m_res) {
            if (const auto bytes = m_res->getStream(QStringLiteral("gauge_spectrum"), QStringLiteral("PNG")))
                m_skinned = QImage::fromData(*bytes, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        if (m_skinned.isNull()) {
            // The skin's colour, brighter at the top, with a gap of 2 pixels between bars.
            const QColor ink = palette().color(QPalette::WindowText);
            m_skinned = QImage(8, 20, QImage::Format_ARGB32_Premultiplied);
            m_skinned.fill(Qt::transparent);
            QPainter p(&m_skinned);
            QLinearGradient g(0, 0, 0, 20);
            g.setColorAt(0, ink.lighter(150));
            g.setColorAt(1, ink.darker(130));
            p.fillRect(QRect(0, 0, 6, 20), g);
        }
    }
    return m_skinned;
}

void TSpectrumPanel::SetBarPicture(const QImage &picture)
{
    m_given = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    update();
}

void TSpectrumPanel::DrawBars(QPainter &p, const QSize &size, const QImage &bar,
                              const std::array<int, BarCount> &values, int spacing)
{
    if (size.width() <= 0 || size.height() <= 0 || bar.isNull())
        return;
    p.save();
    p.setClipRect(QRect(QPoint(0, 0), size));
    const int w = bar.width();
    // Full scale is the control's whole height; the picture is stretched to it.
    const int full = size.height();
    for (int i = 0; i < BarCount; ++i) {
        const int h = qMin(full, full * qMax(0, values[size_t(i)]) / FullScale);
        if (h <= 0)
            continue;
        const int source = qMax(1, bar.height() * h / full);
        const QRect target(i * w + spacing, size.height() - h, w, h);
        p.drawImage(target, bar, QRect(0, bar.height() - source, w, source));
    }
    p.restore();
}

void TSpectrumPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    DrawBars(p, size(), BarPicture(), m_values, Spacing);
}

void TSpectrumPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        m_skinned = QImage();
        update();
    }
    QWidget::changeEvent(event);
}
