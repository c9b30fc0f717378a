#pragma once
// The resource library: a Qt binary resource file ("ResModule.rcc" in the program folder) registered with
// QResource while it is open. Inside the file a resource (name, type) is the file "<type>/<name>", for
// example "BMP/UserHead" or "html/template".
//
// Each library file is registered under its own map root, so two libraries (or a library and resources
// compiled into the program) never hide each other's files; resourcePath() gives the full ":/..." path of
// a resource when another class needs a path rather than bytes (a QTextDocument resource, a QMovie file
// name). A file opened by several TResDLL objects is registered once and unregistered when the last of
// them closes. Names and types are matched exactly first, then without regard to case, as resource names
// of the original library format were.
//
// A missing or broken file is no error: the library simply has no handle and every read returns nothing.
// Every read opens again first, so a library that appears after start-up is picked up.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class QMovie;
class QObject;
class TImageList;

class TResDLL
{
public:
    // Stores the file name and opens the library.
    explicit TResDLL(const QString &fileName);
    // Unregisters the file when this was its last user.
    ~TResDLL();

    TResDLL(const TResDLL &) = delete;
    TResDLL &operator=(const TResDLL &) = delete;

    const QString &fileName() const { return m_fileName; }

    // Already open: keeps the handle. Otherwise uses the registration another TResDLL made of the same
    // file, or registers the file when it exists. Returns whether a handle is held.
    bool open();
    bool isOpen() const { return !m_root.isEmpty(); }
    void close();

    // The bytes of resource (name, type), after opening again; nothing when there is no handle or no
    // such resource. A name or type holding a path separator is never found.
    std::optional<QByteArray> getStream(const QString &name, const QString &type);
    // ":/<root>/<type>/<name>" of an existing resource, or empty.
    QString resourcePath(const QString &name, const QString &type);

    // Read the resource into the target. True on success; on failure (no resource, unreadable bytes)
    // false and the target is left as it was.
    bool loadJpeg(QImage &picture, const QString &name, const QString &type);
    bool loadBitmap(QImage &bitmap, const QString &name, const QString &type);
    // GIF pictures are handed over as their bytes, checked to hold a readable GIF; a view animates them
    // with createMovie(). The bytes are read and checked once per resource file and then shared (implicitly,
    // read only) by every caller until the file's last handle closes.
    bool loadGif(QByteArray &gif, const QString &name, const QString &type);
    // A movie over the bytes (its read-only buffer belongs to the movie and shares them). Not started.
    static QMovie *createMovie(const QByteArray &gif, QObject *parent = nullptr);

    // Cuts the bitmap resource into pictures of the list's size and appends them (see ResDLL.cpp).
    // Returns the number of pictures added.
    int loadImageList(TImageList &list, const QString &name, const QString &type);

    // The cutting rule on an already loaded strip (an empty image adds nothing).
    static int appendStrip(TImageList &list, const QImage &strip);

private:
    QString findPath(const QString &name, const QString &type) const;

    QString m_fileName;
    QString m_key;  // absolute file name while open
    QString m_root; // map root while open, empty without a handle
};
