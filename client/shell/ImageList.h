#pragma once
// Picture lists shared by many windows.
//
// TImageList holds pictures of one fixed size (width x height). A picture is stored either as given or
// "masked": every pixel of the transparent colour becomes fully transparent. When the list has a
// background colour, draw() fills the picture's rectangle with it first, so transparent parts show that
// colour; pixmap() and image() always return the stored, transparent picture.
//
// Pictures are kept as QImage, so a list can be filled on a worker thread (the gift catalogue loader
// does); pixmap() makes and caches the QPixmap on first use and must be called on the user-interface
// thread only.
//
// TPngList holds PNG (or any readable) pictures with their own alpha, as stored; its width and height are
// the nominal size the user list lays its seal column out with (0 x 0 for a store without a fixed size).
#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>

class QPainter;

class TImageList
{
public:
    TImageList(int width = 16, int height = 16, const QColor &background = QColor());

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Changes the picture size; the list is cleared.
    void setSize(int width, int height);

    // Invalid colour: no background.
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &colour) { m_background = colour; }

    int count() const { return int(m_images.size()); }
    bool isEmpty() const { return m_images.isEmpty(); }

    // A picture of another size is cut or padded (with transparent pixels) to width x height from its
    // top-left corner. Both return the new picture's index, or -1 for a null picture (nothing is added).
    int add(const QImage &picture);
    // The transparent colour is compared on red, green and blue only.
    int addMasked(const QImage &picture, QRgb transparent);

    // Null image / pixmap for an index outside 0..count()-1.
    QImage image(int index) const;
    QPixmap pixmap(int index) const;
    // Draws picture `index` with its top-left corner at (x, y), over the background colour when there is
    // one. An index outside the list draws nothing.
    void draw(QPainter &painter, int x, int y, int index) const;

    void clear();

private:
    QImage fitted(const QImage &picture) const;
    int append(const QImage &picture);

    int m_width;
    int m_height;
    QColor m_background;
    QList<QImage> m_images;
    mutable QList<QPixmap> m_pixmaps; // filled lazily, user-interface thread only
};

class TPngList
{
public:
    explicit TPngList(int width = 0, int height = 0) : m_width(width), m_height(height) {}

    int width() const { return m_width; }
    int height() const { return m_height; }

    int count() const { return int(m_images.size()); }
    bool isEmpty() const { return m_images.isEmpty(); }

    // Returns the new picture's index; -1 and nothing added for a null picture, a file that cannot be
    // read or bytes that are no picture.
    int add(const QImage &picture);
    int addFile(const QString &path);
    int addData(const QByteArray &data);

    QImage image(int index) const;
    QPixmap pixmap(int index) const; // null for a bad index; user-interface thread only

    void clear();

private:
    int m_width;
    int m_height;
    QList<QImage> m_images;
    mutable QList<QPixmap> m_pixmaps;
};
