// The emotion and colour word folders of the program folder as the build lays them out: catalogues the client
// reads back, and pictures that animate and tell apart at their size.
#include "ColorWordArt.h"
#include "ColorWords.h"
#include "CommonServices.h"
#include "EmotionForm.h"
#include "Emotions.h"

#include <QFile>
#include <QImageReader>
#include <QSet>
#include <gtest/gtest.h>

namespace {

const QString kProgramDir = QStringLiteral(QV_PROGRAM_DIR "/");

struct Frames
{
    QList<QImage> images;
    QSize size;
};

Frames readGif(const QString &path)
{
    Frames out;
    QImageReader reader(path);
    out.size = reader.size();
    for (int i = 0; i < 64; ++i) {
        QImage img = reader.read();
        if (img.isNull())
            break;
        out.images.append(img.convertToFormat(QImage::Format_ARGB32));
    }
    return out;
}

// Share of the pixels where two pictures differ clearly (transparent counts as white).
double difference(const QImage &a, const QImage &b)
{
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            auto flat = [](QRgb c) { return qAlpha(c) < 128 ? qRgb(255, 255, 255) : c; };
            const QRgb p = flat(a.pixel(x, y)), q = flat(b.pixel(x, y));
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 60)
                ++differ;
        }
    return double(differ) / (a.width() * a.height());
}

} // namespace

TEST(EmotionData, CatalogueListsEveryPictureInTwoGroups)
{
    TEmotionManager faces;
    LoadFaces(faces, kProgramDir + QStringLiteral("emotions/"));
    ASSERT_TRUE(faces.loaded);
    ASSERT_EQ(faces.groups.count(), 2);
    EXPECT_EQ(faces.groups.at(0)->tabName, QStringLiteral("默认表情"));
    EXPECT_EQ(faces.groups.at(1)->tabName, QStringLiteral("会员表情"));
    int standard = 0, member = 0;
    QSet<QString> names;
    for (int i = 0; i < faces.faces.count(); ++i) {
        const TEmotionFace *face = faces.faces.at(i);
        SCOPED_TRACE(face->fileName.toStdString());
        // The file name is the emotion's number, which the chat text carries as its code.
        EXPECT_EQ(face->fileName, QStringLiteral("%1.gif").arg(i + 1));
        EXPECT_FALSE(face->name.isEmpty());
        names.insert(face->name);
        IsMemberEmotion(face->type) ? ++member : ++standard;
        EXPECT_EQ(EmotionTabNumber(face->type), IsMemberEmotion(face->type) ? 2 : 1);
        const Frames gif = readGif(kProgramDir + QStringLiteral("emotions/") + face->fileName);
        EXPECT_EQ(gif.size, QSize(24, 24));
        EXPECT_GE(gif.images.size(), 4) << "animated";
        if (IsMemberEmotion(face->type)) {
            // The member codes find the same picture under VIPEmotions/.
            QFile a(kProgramDir + QStringLiteral("emotions/") + face->fileName);
            QFile b(kProgramDir + QStringLiteral("VIPEmotions/%1.gif").arg(member));
            ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            EXPECT_EQ(a.readAll(), b.readAll());
        }
    }
    EXPECT_GE(standard, 60);
    EXPECT_GE(member, 12);
    EXPECT_EQ(names.size(), faces.faces.count()) << "every face has a name of its own";
}

TEST(EmotionData, PicturesMoveAndTellApart)
{
    const QList<emotions::Emotion> all = emotions::catalogue();
    QList<QImage> first;
    for (const emotions::Emotion &e : all) {
        const Frames gif = readGif(kProgramDir + QStringLiteral("emotions/%1.gif").arg(e.number));
        ASSERT_GE(gif.images.size(), 2) << e.number;
        // Something moves: some frame differs from the first.
        double moved = 0;
        for (const QImage &img : gif.images)
            moved = std::max(moved, difference(gif.images.first(), img));
        EXPECT_GT(moved, 0.01) << "emotion " << e.number << " does not move";
        // Mostly opaque in the middle, transparent in the corners (they sit on any chat background).
        EXPECT_LT(qAlpha(gif.images.first().pixel(0, 0)), 128) << e.number;
        first.append(gif.images.first());
    }
    // Any two emotions differ in a visible part of their first pictures.
    for (int i = 0; i < first.size(); ++i)
        for (int j = i + 1; j < first.size(); ++j)
            EXPECT_GT(difference(first[i], first[j]), 0.03) << all[i].number << " and " << all[j].number << " look alike";
}

TEST(EmotionData, ColourWordCatalogueShowsItsBanners)
{
    TColorWordManager words;
    const QString folder = kProgramDir + QStringLiteral("ColorWord/");
    LoadWords(words, folder);
    ASSERT_EQ(words.entries.count(), 12);
    for (int i = 0; i < words.entries.count(); ++i) {
        const TColorWord *w = words.entries.at(i);
        SCOPED_TRACE(w->name.toStdString());
        EXPECT_EQ(w->index, QString::number(i + 1));
        EXPECT_EQ(FindColorWord(words, i + 1), w);
        // Escaped and CDATA items both give markup; "images/" stands for the colour word folder itself.
        const QString picture = folder + QStringLiteral("word%1.gif").arg(i + 1);
        EXPECT_EQ(w->html, QStringLiteral("<img src=\"%1\">").arg(picture));
        const Frames gif = readGif(picture);
        EXPECT_EQ(gif.size, colorwordart::kBannerSize);
        EXPECT_GE(gif.images.size(), 4);
    }
}
