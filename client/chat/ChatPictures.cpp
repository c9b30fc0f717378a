/*
 * Maps picture names to files or Qt resources confined to the program folder, lists the image
 * names a document's blocks hold, and runs animated pictures for one text document. TChatPictures
 * keeps one counted entry per picture name. retain, release and sync change the counts, and start
 * probes each new name once. A name gets a QMovie only when its file holds more than one frame.
 * Each frame goes back into the document as that name's image resource and the viewport is
 * repainted, while load serves the current frame from memory and otherwise defers to
 * LoadSafeResource.
 */
#include "ChatPictures.h"

#include "CommonServices.h"
#include "SafeDocuments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMovie>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QWidget>

namespace {

// The trailing slash keeps a sibling with a longer name out: "/opt/app2/x" is not inside
// "/opt/app", because it does not start with "/opt/app/".
bool isInside(const QString &path, const QString &dir)
{
    return path.startsWith(dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'));
}

// `relative` below `base`, each missing part looked up without regard to case; empty when not found.
QString resolveWithoutCase(const QString &base, const QString &relative)
{
    // Each part is tried exactly as written first, then against the folder's entries in the order
    // entryList gives, taking the first case-insensitive match; empty parts are dropped, so "a//b"
    // walks two parts.
    QString current = base;
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        const bool last = i == parts.size() - 1;
        const QString exact = current + QLatin1Char('/') + parts[i];
        // Folders on the way, a file at the end: a folder named like the picture is no picture.
        const QFileInfo info(exact);
        if (last ? info.isFile() : info.isDir()) {
            current = exact;
            continue;
        }
        const QStringList entries =
            QDir(current).entryList(last ? QDir::Files : QDir::Dirs | QDir::NoDotAndDotDot);
        QString match;
        for (const QString &e : entries)
            if (e.compare(parts[i], Qt::CaseInsensitive) == 0) {
                match = e;
                break;
            }
        if (match.isEmpty())
            return QString();
        current += QLatin1Char('/') + match;
    }
    return current;
}

QString pictureKey(const QUrl &url)
{
    // A name without a scheme is keyed by its decoded path, so the lookup in m_movies uses the
    // same form as a plain relative picture name.
    return url.scheme().isEmpty() ? url.path(QUrl::FullyDecoded) : url.toString();
}

} // namespace

QString ChatPicturePath(const QString &name, const QString &programDir)
{
    if (name.isEmpty())
        return QString();
    QString raw = name;
    // "qrc:/x/a.png" becomes ":/x/a.png"; a resource path is kept only if it exists and holds no
    // "/../".
    if (raw.startsWith(QLatin1String("qrc:"), Qt::CaseInsensitive))
        raw = QLatin1Char(':') + QUrl(raw).path(QUrl::FullyDecoded);
    if (raw.startsWith(QLatin1String(":/")))
        return QFile::exists(raw) && !raw.contains(QLatin1String("/../")) ? raw : QString();

    // Backslashes are turned into slashes before the scheme test, so "Seal\005.png" becomes
    // "Seal/005.png" and is not mistaken for anything else.
    raw.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString local;
    if (raw.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        local = QUrl(raw).toLocalFile();
    } else {
        // Anything else with a scheme (http:, data:, a drive letter...) is refused.
        const qsizetype colon = raw.indexOf(QLatin1Char(':'));
        const qsizetype slash = raw.indexOf(QLatin1Char('/'));
        // A colon before the first slash means a scheme or drive letter: "C:/x" (colon 1, slash 2)
        // is refused, "a/b:c.gif" is kept.
        if (colon >= 0 && (slash < 0 || colon < slash))
            return QString();
        local = raw;
    }
    if (local.isEmpty())
        return QString();

    const QString dir = QDir::cleanPath(QFileInfo(programDir).absoluteFilePath());
    // cleanPath collapses "..", so "../x.gif" under "/opt/app" becomes "/opt/x.gif" and fails the
    // isInside test below.
    const QString path = QDir::cleanPath(QDir::isAbsolutePath(local) ? local : dir + QLatin1Char('/') + local);
    if (!isInside(path, dir))
        return QString();
    // isInside guarantees the path starts with dir plus a slash, so the part after that slash is
    // handed to the case-insensitive walk.
    QString found = QFileInfo(path).isFile() ? path : resolveWithoutCase(dir, path.mid(dir.size() + 1));
    if (found.isEmpty())
        return QString();
    // A link inside the folder must not lead out of it.
    const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
    const QString canonical = QFileInfo(found).canonicalFilePath();
    // canonicalFilePath follows links and is empty for a file that does not exist, which is
    // refused as well.
    if (canonical.isEmpty() || !isInside(canonical, canonicalDir))
        return QString();
    return found;
}

QStringList DocumentPictureNames(const QTextDocument *doc, int firstBlock, int blockCount)
{
    QStringList names;
    // An out-of-range firstBlock gives an invalid block, and the loop then returns an empty list.
    QTextBlock block = doc->findBlockByNumber(firstBlock);
    for (int i = 0; block.isValid() && (blockCount < 0 || i < blockCount); ++i, block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && f.charFormat().isImageFormat()) {
                const QString name = f.charFormat().toImageFormat().name();
                // A fragment of several equal images holds one object character per image.
                for (int k = 0; k < f.length(); ++k)
                    names.append(name);
            }
        }
    }
    return names;
}

TChatPictures::TChatPictures(QTextDocument *doc, QWidget *viewport, QObject *parent)
    : QObject(parent), m_doc(doc), m_viewport(viewport), m_programDir(ProgramDir())
{
}

TChatPictures::~TChatPictures()
{
    releaseAll();
}

QImage TChatPictures::placeholder()
{
    // A small framed square: what a picture that is missing or refused shows.
    static const QImage image = [] {
        QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setPen(QColor(0xb0, 0xb0, 0xb0));
        p.drawRect(1, 1, 13, 13);
        p.drawLine(4, 4, 11, 11);
        p.drawLine(11, 4, 4, 11);
        return img;
    }();
    return image;
}

QVariant TChatPictures::load(int type, const QUrl &name)
{
    // Only image requests are answered; any other type gets an empty string.
    if (type != QTextDocument::ImageResource)
        return QVariant(QString());
    const QString key = pictureKey(name);
    const auto it = m_movies.constFind(key);
    // A running movie's current frame is served from memory rather than read again from the file.
    if (it != m_movies.constEnd() && it->movie && !it->movie->currentImage().isNull())
        return it->movie->currentImage();
    return LoadSafeResource(type, name, m_programDir);
}

int TChatPictures::movieCount() const
{
    int n = 0;
    // Entries of still or missing pictures have no movie and are not counted.
    for (const Entry &entry : m_movies)
        n += entry.movie != nullptr;
    return n;
}

bool TChatPictures::isAnimating(const QString &name) const
{
    const auto it = m_movies.constFind(name);
    return it != m_movies.constEnd() && it->movie && it->movie->state() == QMovie::Running;
}

void TChatPictures::start(const QString &name, Entry &entry)
{
    // probed stops a name from being probed twice while its entry lives; an entry erased and made
    // again is probed anew.
    if (entry.movie || entry.probed)
        return;
    entry.probed = true;
    const QString path = ChatPicturePath(name, m_programDir);
    if (!IsBoundedPicture(path))
        return;
    QImageReader probe(path);
    probe.setDecideFormatFromContent(true);
    // A format that can animate but holds exactly one frame stays a still picture; any other count
    // goes on to a movie.
    if (!probe.supportsAnimation() || probe.imageCount() == 1)
        return; // a still picture needs no movie
    auto *movie = new QMovie(path, QByteArray(), this);
    if (!movie->isValid()) {
        delete movie;
        return;
    }
    // CacheAll keeps the decoded frames, so later loops reuse them instead of decoding again.
    movie->setCacheMode(QMovie::CacheAll);
    entry.movie = movie;
    connect(movie, &QMovie::frameChanged, this, [this, name] { frameChanged(name); });
    // A movie made while paused stays NotRunning; setPaused(false) starts it later.
    if (!m_paused)
        movie->start();
}

void TChatPictures::stop(Entry &entry)
{
    if (!entry.movie)
        return;
    // Deleting the movie also drops its frameChanged connection; the entry keeps probed, so it is
    // not probed again.
    entry.movie->stop();
    delete entry.movie;
    entry.movie = nullptr;
}

void TChatPictures::frameChanged(const QString &name)
{
    const auto it = m_movies.constFind(name);
    if (it == m_movies.constEnd() || !it->movie || !m_doc)
        return;
    const QImage frame = it->movie->currentImage();
    // The frame is registered under the name as parsed and, when it differs, under the form read
    // as an encoded URL, so the document finds it by either form.
    const QUrl plain(name);
    m_doc->addResource(QTextDocument::ImageResource, plain, frame);
    const QUrl encoded = QUrl::fromEncoded(name.toUtf8());
    if (encoded != plain)
        m_doc->addResource(QTextDocument::ImageResource, encoded, frame);
    // m_viewport is a QPointer, so it is null once the widget is gone and no repaint is asked for.
    if (m_viewport)
        m_viewport->update();
}

void TChatPictures::retain(const QStringList &names)
{
    for (const QString &name : names) {
        // operator[] creates a zero-count entry for a new name; a name listed twice counts twice,
        // matching DocumentPictureNames, which repeats a name for each equal image.
        Entry &entry = m_movies[name];
        ++entry.count;
        start(name, entry);
    }
}

void TChatPictures::release(const QStringList &names)
{
    for (const QString &name : names) {
        auto it = m_movies.find(name);
        if (it == m_movies.end())
            continue;
        // Names never retained are skipped; at zero the entry is erased, so its probed mark is
        // lost as well.
        if (--it->count <= 0) {
            stop(*it);
            m_movies.erase(it);
        }
    }
}

void TChatPictures::sync(const QStringList &names)
{
    // The set drops duplicates: each wanted name ends with count 1 however often it was listed.
    const QSet<QString> wanted(names.begin(), names.end());
    for (auto it = m_movies.begin(); it != m_movies.end();) {
        if (!wanted.contains(it.key())) {
            stop(*it);
            it = m_movies.erase(it);
        } else {
            // Kept entries keep their movies; the start call below does nothing for them.
            it->count = 1;
            ++it;
        }
    }
    for (const QString &name : wanted) {
        Entry &entry = m_movies[name];
        entry.count = 1;
        start(name, entry);
    }
}

void TChatPictures::releaseAll()
{
    for (Entry &entry : m_movies)
        stop(entry);
    m_movies.clear();
}

void TChatPictures::setPaused(bool paused)
{
    // Repeating the current state does nothing.
    if (m_paused == paused)
        return;
    m_paused = paused;
    for (Entry &entry : m_movies) {
        if (!entry.movie)
            continue;
        if (paused)
            entry.movie->setPaused(true);
        else if (entry.movie->state() == QMovie::Paused)
            entry.movie->setPaused(false);
        else if (entry.movie->state() == QMovie::NotRunning)
            entry.movie->start();
    }
}
