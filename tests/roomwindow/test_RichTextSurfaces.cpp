// The room's rich text surfaces load pictures only from the program folder and the resource library, with
// bounded sizes. Nothing is read from other paths (a note naming /dev/zero made every member abort) or
// fetched from the network.
#include "ChatPictures.h"
#include "CommonServices.h"
#include "Gbk.h"
#include "RoomContext.h"
#include "RoomChat.h"
#include "RoomNotices.h"
#include "SafeDocuments.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

struct Pictures
{
    QTemporaryDir program;
    QTemporaryDir outside;
    Pictures()
    {
        QDir(program.path()).mkpath(QStringLiteral("Dat"));
        QImage(40, 30, QImage::Format_RGB32).save(program.filePath(QStringLiteral("Dat/ok.png")));
        // Small on disk, far too large once decoded.
        QImage huge(8000, 8000, QImage::Format_Mono);
        huge.fill(0);
        huge.save(program.filePath(QStringLiteral("Dat/huge.png")));
        QImage(40, 30, QImage::Format_RGB32).save(outside.filePath(QStringLiteral("secret.png")));
        SetProgramDir(program.path() + QLatin1Char('/'));
    }
    ~Pictures() { SetProgramDir(QString()); }
    QString in(const char *name) const { return program.filePath(QLatin1String(name)); }
    QString out() const { return outside.filePath(QStringLiteral("secret.png")); }
};

TEST(RichTextSurfaces, TheNoteStripShowsOnlyBoundedPicturesOfTheProgramFolder)
{
    Pictures pictures;
    TRoomContext context;
    QWidget parent;
    TRoomChat chat(context, &parent, &parent);
    TRoomNotices notices(context, &parent, &chat, &parent);
    const struct
    {
        QString src;
        bool shown; // the picture itself, else the placeholder
    } cases[] = {
        {pictures.in("Dat/ok.png"), true},
        {QStringLiteral("Dat/ok.png"), true},
        {pictures.in("Dat/huge.png"), false},
        {pictures.out(), false},
        {QStringLiteral("file://") + pictures.out(), false},
        {QStringLiteral("/dev/zero"), false},
        {QStringLiteral("file:///dev/zero"), false},
        {QStringLiteral("http://127.0.0.1:9/x.png"), false},
    };
    QString html;
    for (const auto &c : cases)
        html += QStringLiteral("<img src=\"%1\">").arg(c.src);
    notices.OnRoomNote(gbk::encode(html).constData());
    const QTextDocument *doc = notices.HTMLRoomNote()->document();
    for (const auto &c : cases) {
        const QImage image = doc->resource(QTextDocument::ImageResource, QUrl(c.src)).value<QImage>();
        if (c.shown)
            EXPECT_EQ(image.size(), QSize(40, 30)) << c.src.toStdString();
        else
            EXPECT_EQ(image, TChatPictures::placeholder()) << c.src.toStdString();
    }
}

} // namespace
