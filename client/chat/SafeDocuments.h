#pragma once
// The one picture loader of the client's rich text views: chat views and editors, the note strip and any
// later view showing HTML from outside (use TSafeTextBrowser, or call LoadSafeResource from loadResource). A picture is read only from the program folder or the resource library
// (ChatPicturePath decides), never from another path or the network, and only when its file and its
// decoded size stay within bounds; anything else shows the placeholder. Other resources (style sheets)
// are never loaded.
#include <QImage>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>

constexpr qint64 MaxPictureFileBytes = 4 * 1024 * 1024;
constexpr int MaxPictureSide = 2048;

// Whether the file at a path ChatPicturePath gave is a regular file within the bounds, holding a picture
// whose size is within the bounds.
bool IsBoundedPicture(const QString &path);
// That picture (its first frame), or a null image when IsBoundedPicture is false.
QImage ReadBoundedPicture(const QString &path);

// The answer to a document's resource request of `type` for `name`.
QVariant LoadSafeResource(int type, const QUrl &name, const QString &programDir);

// A text browser whose pictures come from LoadSafeResource (a plain QTextBrowser reads any local path it
// is given).
class TSafeTextBrowser : public QTextBrowser
{
public:
    explicit TSafeTextBrowser(QWidget *parent = nullptr) : QTextBrowser(parent) {}
    QVariant loadResource(int type, const QUrl &name) override;
};
