/*
 * Keeps lists of pictures as QImage alongside a QPixmap cache with one slot per image. TImageList
 * fits each picture to its fixed size and can mask one colour to transparent before appending.
 * TPngList stores pictures unchanged. In both, pixmap() converts an image on first request and
 * keeps the result. Every add appends to both lists, and clear() empties both, so an index always
 * names the same slot in each.
 */
#include "ImageList.h"

#include <QPainter>

TImageList::TImageList(int width, int height, const QColor &background)
    : m_width(qMax(0, width)), m_height(qMax(0, height)), m_background(background)
{
}

void TImageList::setSize(int width, int height)
{
    m_width = qMax(0, width);
    m_height = qMax(0, height);
    clear();
}

QImage TImageList::fitted(const QImage &picture) const
{
    // Converting first gives every stored picture 32-bit pixels, which addMasked walks directly as
    // QRgb values.
    QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    if (argb.width() == m_width && argb.height() == m_height)
        return argb;
    // copy() fills the part outside the source with zero, which is transparent in ARGB32.
    return argb.copy(0, 0, m_width, m_height);
}

int TImageList::append(const QImage &picture)
{
    m_images.append(picture);
    // The null placeholder keeps m_pixmaps exactly as long as m_images; pixmap() indexes it after
    // checking only m_images.
    m_pixmaps.append(QPixmap());
    return int(m_images.size()) - 1;
}

int TImageList::add(const QImage &picture)
{
    // setSize and the constructor clamp negative sizes to 0, and a zero size would leave nothing
    // to copy, so nothing is added.
    if (picture.isNull() || m_width <= 0 || m_height <= 0)
        return -1;
    return append(fitted(picture));
}

int TImageList::addMasked(const QImage &picture, QRgb transparent)
{
    if (picture.isNull() || m_width <= 0 || m_height <= 0)
        return -1;
    QImage img = fitted(picture);
    // RGB_MASK drops alpha on both sides. For example, key 0xFFFF00FF and pixel 0x80FF00FF both
    // become 0x00FF00FF, so that pixel turns fully transparent (0).
    const QRgb key = transparent & RGB_MASK;
    for (int y = 0; y < img.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if ((line[x] & RGB_MASK) == key)
                line[x] = 0;
        }
    }
    return append(img);
}

QImage TImageList::image(int index) const
{
    if (index < 0 || index >= m_images.size())
        return QImage();
    return m_images.at(index);
}

QPixmap TImageList::pixmap(int index) const
{
    if (index < 0 || index >= m_images.size())
        return QPixmap();
    // m_pixmaps is mutable so this const method can fill the cache; QPixmap creation restricts it
    // to the user-interface thread.
    QPixmap &cached = m_pixmaps[index];
    if (cached.isNull())
        cached = QPixmap::fromImage(m_images.at(index));
    return cached;
}

void TImageList::draw(QPainter &painter, int x, int y, int index) const
{
    if (index < 0 || index >= m_images.size())
        return;
    // An invalid QColor means no background, so transparent parts show whatever is already
    // painted.
    if (m_background.isValid())
        painter.fillRect(x, y, m_width, m_height, m_background);
    painter.drawImage(x, y, m_images.at(index));
}

void TImageList::clear()
{
    m_images.clear();
    m_pixmaps.clear();
}

int TPngList::add(const QImage &picture)
{
    if (picture.isNull())
        return -1;
    // Unlike TImageList, the picture is neither fitted to m_width x m_height nor converted.
    m_images.append(picture);
    m_pixmaps.append(QPixmap());
    return int(m_images.size()) - 1;
}

int TPngList::addFile(const QString &path)
{
    return add(QImage(path));
}

int TPngList::addData(const QByteArray &data)
{
    return add(QImage::fromData(data));
}

QImage TPngList::image(int index) const
{
    if (index < 0 || index >= m_images.size())
        return QImage();
    return m_images.at(index);
}

QPixmap TPngList::pixmap(int index) const
{
    if (index < 0 || index >= m_images.size())
        return QPixmap();
    QPixmap &cached = m_pixmaps[index];
    if (cached.isNull())
        cached = QPixmap::fromImage(m_images.at(index));
    return cached;
}

void TPngList::clear()
{
    m_images.clear();
    m_pixmaps.clear();
}
