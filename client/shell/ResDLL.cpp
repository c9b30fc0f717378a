#include "ResDLL.h"

#include "ImageList.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMovie>
#include <QMutex>
#include <QMutexLocker>
#include <QResource>

namespace {

// Process-wide registrations: absolute file name -> map root and number of open TResDLL objects.
struct Registration
{
    QString root;
    int users = 0;
    // GIF bytes already read and checked, by resource path: every window animating the same picture (each
    // microphone slot of each room its waiting movie) shares one copy instead of reading its own.
    QHash<QString, QByteArray> gifs;
};

QMutex &registryMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, Registration> &registry()
{
    static QHash<QString, Registration> map;
    return map;
}

int g_nextRoot = 0; // guarded by registryMutex()

bool validPart(const QString &part)
{
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") &&
           !part.contains(QLatin1Char('/')) && !part.contains(QLatin1Char('\\'));
}

// Entry of `dir` named `name`, exactly or else without regard to case; empty when absent.
QString childPath(const QString &dir, const QString &name, QDir::Filters filter)
{
    const QString exact = dir + QLatin1Char('/') + name;
    QFileInfo info(exact);
    if (info.exists() && ((filter & QDir::Dirs) ? info.isDir() : info.isFile()))
        return exact;
    const QStringList entries = QDir(dir).entryList(filter);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir + QLatin1Char('/') + entry;
    }
    return QString();
}

std::optional<QByteArray> readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

TResDLL::TResDLL(const QString &fileName) : m_fileName(fileName)
{
    open();
}

TResDLL::~TResDLL()
{
    close();
}

bool TResDLL::open()
{
    if (isOpen())
        return true;
    if (m_fileName.isEmpty())
        return false;
    const QString key = QFileInfo(m_fileName).absoluteFilePath();
    QMutexLocker lock(&registryMutex());
    auto it = registry().find(key);
    if (it != registry().end()) {
        ++it->users;
        m_key = key;
        m_root = it->root;
        return true;
    }
    if (!QFileInfo(key).isFile())
        return false;
    const QString root = QStringLiteral("/qvres/%1").arg(++g_nextRoot);
    if (!QResource::registerResource(key, root))
        return false;
    registry().insert(key, Registration{root, 1});
    m_key = key;
    m_root = root;
    return true;
}

void TResDLL::close()
{
    if (!isOpen())
        return;
    QMutexLocker lock(&registryMutex());
    auto it = registry().find(m_key);
    if (it != registry().end() && --it->users <= 0) {
        QResource::unregisterResource(m_key, it->root);
        registry().erase(it);
    }
    m_key.clear();
    m_root.clear();
}

QString TResDLL::findPath(const QString &name, const QString &type) const
{
    if (!isOpen() || !validPart(name) || !validPart(type))
        return QString();
    const QString typeDir = childPath(QLatin1Char(':') + m_root, type, QDir::Dirs | QDir::NoDotAndDotDot);
    if (typeDir.isEmpty())
        return QString();
    return childPath(typeDir, name, QDir::Files);
}

QString TResDLL::resourcePath(const QString &name, const QString &type)
{
    open();
    return findPath(name, type);
}

std::optional<QByteArray> TResDLL::getStream(const QString &name, const QString &type)
{
    open();
    const QString path = findPath(name, type);
    if (path.isEmpty())
        return std::nullopt;
    return readWhole(path);
}

bool TResDLL::loadJpeg(QImage &picture, const QString &name, const QString &type)
{
    const std::optional<QByteArray> data = getStream(name, type);
    if (!data)
        return false;
    QImage img;
    if (!img.loadFromData(*data))
        return false;
    picture = img;
    return true;
}

bool TResDLL::loadBitmap(QImage &bitmap, const QString &name, const QString &type)
{
    // The same reading as a JPEG: the picture's format is taken from its bytes.
    return loadJpeg(bitmap, name, type);
}

bool TResDLL::loadGif(QByteArray &gif, const QString &name, const QString &type)
{
    open();
    const QString path = findPath(name, type);
    if (path.isEmpty())
        return false;
    {
        QMutexLocker lock(&registryMutex());
        const auto it = registry().constFind(m_key);
        if (it != registry().constEnd()) {
            const auto known = it->gifs.constFind(path);
            if (known != it->gifs.constEnd()) {
                gif = *known;
                return true;
            }
        }
    }
    const std::optional<QByteArray> read = readWhole(path);
    if (!read)
        return false;
    const QByteArray data = *read;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    if (!reader.canRead() || reader.read().isNull())
        return false;
    QMutexLocker lock(&registryMutex());
    const auto it = registry().find(m_key);
    if (it != registry().end())
        it->gifs.insert(path, data);
    gif = data;
    return true;
}

QMovie *TResDLL::createMovie(const QByteArray &gif, QObject *parent)
{
    auto *movie = new QMovie(parent);
    auto *buffer = new QBuffer(movie);
    buffer->setData(gif);
    buffer->open(QIODevice::ReadOnly);
    movie->setDevice(buffer);
    return movie;
}

int TResDLL::loadImageList(TImageList &list, const QString &name, const QString &type)
{
    QImage strip; // a failed load leaves an empty bitmap, which adds nothing
    loadBitmap(strip, name, type);
    return appendStrip(list, strip);
}

// Cutting a strip: W x H is the list's picture size. Columns = strip width / W when the strip is wider
// than W and its width is a whole multiple of W, else 1; rows likewise with the height. When neither
// condition holds nothing is added (a strip of exactly one picture, or of no whole multiple, adds no
// picture). Otherwise the tiles are added rows top to bottom, each row left to right, each with the
// colour of its own bottom-left pixel as transparent colour.
int TResDLL::appendStrip(TImageList &list, const QImage &strip)
{
    const int w = list.width();
    const int h = list.height();
    if (strip.isNull() || w <= 0 || h <= 0)
        return 0;
    const bool manyColumns = strip.width() > w && strip.width() % w == 0;
    const bool manyRows = strip.height() > h && strip.height() % h == 0;
    if (!manyColumns && !manyRows)
        return 0;
    const int columns = manyColumns ? strip.width() / w : 1;
    const int rows = manyRows ? strip.height() / h : 1;
    const QImage source = strip.convertToFormat(QImage::Format_ARGB32);
    int added = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QImage tile = source.copy(c * w, r * h, w, h);
            if (list.addMasked(tile, tile.pixel(0, h - 1)) >= 0)
                ++added;
        }
    }
    return added;
}
