/*
 * Bounded picture loading: IsBoundedPicture checks the file size and the image's reported size,
 * ReadBoundedPicture decodes only files that pass, and LoadSafeResource maps a document's resource
 * name through ChatPicturePath, answering with the image or the placeholder.
 */
#include "SafeDocuments.h"

#include "ChatPictures.h"
#include "CommonServices.h"

#include <QFileInfo>
#include <QImageReader>
#include <QTextDocument>

bool IsBoundedPicture(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // The file size is checked before any reader opens the file.
    if (!info.isFile() || info.size() > MaxPictureFileBytes)
        return false;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    // A file the reader cannot size gives an invalid size and fails here.
    return size.isValid() && size.width() <= MaxPictureSide && size.height() <= MaxPictureSide;
}

QImage ReadBoundedPicture(const QString &path)
{
    if (!IsBoundedPicture(path))
        return QImage();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

QVariant LoadSafeResource(int type, const QUrl &name, const QString &programDir)
{
    // Non-image requests get an empty string, so nothing is loaded for them.
    if (type != QTextDocument::ImageResource)
        return QVariant(QString());
    // A name without a scheme passes its decoded path (for example "%20" becomes a space); a name
    // with a scheme passes whole to ChatPicturePath.
    const QString key = name.scheme().isEmpty() ? name.path(QUrl::FullyDecoded) : name.toString();
    const QImage image = ReadBoundedPicture(ChatPicturePath(key, programDir));
    return image.isNull() ? QVariant(TChatPictures::placeholder()) : QVariant(image);
}

QVariant TSafeTextBrowser::loadResource(int type, const QUrl &name)
{
    return LoadSafeResource(type, name, ProgramDir());
}
