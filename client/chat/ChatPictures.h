#pragma once
// Pictures of the chat documents (views and editors). A chat document may show pictures from two
// places only: files inside the program folder and the resources of the resource library (Qt resource
// paths). Nothing is ever fetched from the network, and no other local file is read.
//
// TChatPictures serves one text widget: its loadResource() calls load(), which answers every request
// itself (a refused or missing picture gets a small placeholder, so the document never falls back to
// reading the file on its own). Animated GIFs run through one QMovie per picture: each new frame is put
// back into the document as that picture's image resource and the viewport is repainted. A picture is
// animated while it is retained by at least one line (view) or present in the document (editor).
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class QMovie;
class QTextDocument;
class QWidget;

// The file or resource path a picture name stands for, or empty when the name is refused. Accepted:
// a Qt resource (":/..." or "qrc:/..."), a local file path or "file:" address inside the program folder,
// a relative path (taken relative to the program folder). Backslashes count as folder separators, and a
// path that does not exist as written is looked up without regard to case, as the Windows-born paths of
// the catalogues expect. Network addresses and paths leading out of the program folder are refused.
QString ChatPicturePath(const QString &name, const QString &programDir);

// The picture names (image format names) of the document's blocks from `firstBlock` on, `blockCount`
// blocks (all when negative).
QStringList DocumentPictureNames(const QTextDocument *doc, int firstBlock = 0, int blockCount = -1);

class TChatPictures : public QObject
{
public:
    // `viewport` is repainted when a frame changes.
    TChatPictures(QTextDocument *doc, QWidget *viewport, QObject *parent = nullptr);
    ~TChatPictures() override;

    // The answer to the document's resource request: the picture's current frame, or the placeholder.
    // Style sheets and any other resource type are refused (an empty text).
    QVariant load(int type, const QUrl &name);

    // Reference counting by lines: a picture is animated while its count is above 0.
    void retain(const QStringList &names);
    void release(const QStringList &names);
    // Exactly these pictures are animated from now on (each counted once).
    void sync(const QStringList &names);
    void releaseAll();

    // Stops every movie while the widget is hidden and resumes them when shown again.
    void setPaused(bool paused);

    // Observation for tests and the benchmark.
    int movieCount() const;
    bool isAnimating(const QString &name) const;
    static QImage placeholder();

    // The program folder pictures are taken from (ProgramDir() by default).
    void setProgramDir(const QString &dir) { m_programDir = dir; }

private:
    struct Entry
    {
        QMovie *movie = nullptr;
        int count = 0;
        bool probed = false; // the file was looked at (a still or missing picture gets no movie)
    };
    void start(const QString &name, Entry &entry);
    void stop(Entry &entry);
    void frameChanged(const QString &name);

    QTextDocument *m_doc;
    QPointer<QWidget> m_viewport;
    QString m_programDir;
    QHash<QString, Entry> m_movies; // by picture name
    bool m_paused = false;
};
