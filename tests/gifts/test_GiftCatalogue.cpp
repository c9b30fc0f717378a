// The gift catalogues: what the reader makes of a file's attributes, the lookups the room and the engine use,
// pictures that stay with their gifts, and the installation's own catalogues.
#include "Catalogues.h"
#include "Gbk.h"
#include "GiftCatalogue.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes the bytes to a file, replacing any earlier content. If the file cannot be opened,
// ASSERT_TRUE records a failure and returns from this helper only; the calling test goes on.
void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Makes a 30×30 single-colour picture, the size the installation test expects of every gift
// picture, so each file's pixels show which gift it was loaded for.
QImage solid(QRgb colour)
{
    QImage img(30, 30, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// Five gift records. Gift 7 appears twice, gift 9 has a value, type and simple flag that do not
// parse, gift 8 has a long name and no unit, and the second category's id "x" does not parse.
const char *const Sample = R"(<?xml version="1.0" encoding="UTF-8"?>
<gifts>
  <c id="1">
    <g id="7" unit="朵" type="0" name="玫瑰" value="10" simple="0"/>
    <g id="8" type="6" name="一个名字有十三个汉字长的礼物名" value="9999"/>
    <g id="9" unit=" " type="x" name="坏价格" value="abc" simple="1 "/>
  </c>
  <c id="x">
    <g id="123" unit="辆" type="0" name="跑车" value="9999" simple="1"/>
    <g id="7" unit="个" type="0" name="重复" value="1"/>
  </c>
</gifts>
)";

TEST(GiftCatalogue, AttributesBecomeRecordsAsTheTableSays)
{
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("gift.xml")), Sample);
    // Gift picture files are looked up by their id right-aligned in three characters, so gift 7's
    // file name starts with two spaces.
    solid(0xFFFF0000).save(dir.filePath(QStringLiteral("  7.bmp")), "BMP"); // "%3d.bmp" of gift 7
    solid(0xFF00FF00).save(dir.filePath(QStringLiteral("123.bmp")), "BMP");
    // Gift 9 is looked up as "  9.bmp", so this file stays unused and gift 9 should get a blank
    // picture.
    solid(0xFF0000FF).save(dir.filePath(QStringLiteral("9.bmp")), "BMP"); // not the name gift 9 is looked up by

    TGiftInfoManager m(dir.filePath(QStringLiteral("gift.xml")));
    m.LoadCatalogue(m.fileName());
    // The duplicate id 7 and the category with an unreadable id are still loaded, which makes five
    // records.
    ASSERT_EQ(m.gifts.count(), 5);
    ASSERT_EQ(m.pictures.count(), 5) << "one picture per gift, found or not";
    const TGiftInfo *rose = m.gifts.at(0);
    EXPECT_EQ(rose->id, 7);
    EXPECT_EQ(rose->category, 1);
    EXPECT_EQ(rose->unit, QStringLiteral("朵"));
    EXPECT_EQ(rose->value, 10);
    EXPECT_FALSE(rose->simple);
    const TGiftInfo *longName = m.gifts.at(1);
    // GBK uses two bytes for each Chinese character, so 20 bytes is the first ten characters of
    // the fifteen.
    EXPECT_EQ(gbk::encode(longName->name).size(), 20) << "a 30-byte name is cut to 20 bytes";
    EXPECT_EQ(longName->kind, 6);
    const TGiftInfo *bad = m.gifts.at(2);
    EXPECT_EQ(bad->value, 0) << "value \"abc\"";
    EXPECT_EQ(bad->kind, 0) << "type \"x\"";
    EXPECT_FALSE(bad->simple) << "simple must be exactly \"1\"";
    // Index 3 is 跑车, which is read from the category whose id is "x".
    EXPECT_EQ(m.gifts.at(3)->category, 0) << "category id \"x\"";

    // Pictures: gift i keeps picture i; a missing file leaves a blank of its own.
    EXPECT_EQ(m.pictures.image(0).pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    // A gift without a file gets a fully transparent blank, so its alpha is 0.
    EXPECT_EQ(qAlpha(m.pictures.image(1).pixel(5, 5)), 0) << "gift 8 has no file";
    EXPECT_EQ(qAlpha(m.pictures.image(2).pixel(5, 5)), 0) << "gift 9 is looked for as \"  9.bmp\"";
    // Index 3, gift 123, gets the green file, so each picture stays paired with its gift by
    // position.
    EXPECT_EQ(m.pictures.image(3).pixel(5, 5) & 0xFFFFFF, 0x00FF00u);

    // Lookups.
    EXPECT_EQ(m.Find(7)->name, QStringLiteral("玫瑰")) << "the first of a duplicated number";
    // Gift 7's unit comes from its first record ("朵"), not from the duplicate's "个".
    EXPECT_EQ(m.UnitOf(7), QStringLiteral("朵"));
    EXPECT_EQ(m.UnitOf(8), QStringLiteral("个")) << "no unit attribute";
    EXPECT_EQ(m.UnitOf(9), QStringLiteral("个")) << "a blank unit";
    EXPECT_EQ(m.UnitOf(555), QStringLiteral("个")) << "not in the catalogue";
    // Gifts 8 and 123 share the highest value, 9999. Gift 9's unreadable value counts as 0.
    EXPECT_TRUE(m.IsTopGift(8));
    EXPECT_TRUE(m.IsTopGift(123)) << "ties count as top";
    EXPECT_FALSE(m.IsTopGift(7));
    EXPECT_FALSE(m.IsTopGift(555));
    // Only gift 123 has simple exactly "1"; gift 9's "1 " does not count, and gift 7's first
    // record has "0".
    EXPECT_EQ(m.GetQuickGift(), 123) << "the first quick candidate";
    // A chosen quick gift replaces the first candidate.
    m.SetQuickGift(8);
    EXPECT_EQ(m.GetQuickGift(), 8);
}

TEST(GiftCatalogue, BrokenMissingAndEmptyFilesGiveNoGifts)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *what;
        QByteArray text;
    };
    // Each case replaces the same file and loads it with a new manager. The first case keeps only
    // the first 200 bytes of the sample, so the XML breaks partway through. No case may leave a
    // partial catalogue or stray pictures.
    const QList<Case> cases = {
        {"cut off", QByteArray(Sample).left(200)},
        {"not XML", "gift 1 rose 10"},
        {"empty", ""},
        {"no categories", "<gifts/>"},
    };
    for (const Case &c : cases) {
        write(dir.filePath(QStringLiteral("g.xml")), c.text);
        TGiftInfoManager m(dir.filePath(QStringLiteral("g.xml")));
        m.LoadCatalogue(m.fileName());
        EXPECT_EQ(m.gifts.count(), 0) << c.what;
        EXPECT_EQ(m.pictures.count(), 0) << c.what;
    }
    // WorldGift.xml is never written in this directory, so this load is from a missing file.
    TGiftInfoManager world(dir.filePath(QStringLiteral("WorldGift.xml")));
    world.LoadCatalogue(world.fileName());
    EXPECT_EQ(world.gifts.count(), 0);
    EXPECT_FALSE(world.IsTopGift(1));
    EXPECT_EQ(world.UnitOf(1), QStringLiteral("个"));
    EXPECT_EQ(world.GetQuickGift(), 0) << "no candidate and none chosen";
    // ReadFile gives an empty optional for a missing file, not an empty catalogue.
    EXPECT_FALSE(giftcatalogue::ReadFile(dir.filePath(QStringLiteral("none.xml"))).has_value());
}

TEST(GiftCatalogue, PictureNamesAreRightAlignedInThreeCharacters)
{
    EXPECT_EQ(giftcatalogue::PictureName(7), QStringLiteral("  7.bmp"));
    EXPECT_EQ(giftcatalogue::PictureName(42), QStringLiteral(" 42.bmp"));
    EXPECT_EQ(giftcatalogue::PictureName(123), QStringLiteral("123.bmp"));
    // Ids of four digits or more are not cut to three characters.
    EXPECT_EQ(giftcatalogue::PictureName(1234), QStringLiteral("1234.bmp"));
}

// The installation's catalogues: six categories, every kind, a picture for each gift, no two pictures alike.
TEST(GiftCatalogue, TheInstallationsCataloguesAreComplete)
{
    const QString folder = QStringLiteral(QV_PROGRAM_DIR "/GiftItem/");
    TGiftInfoManager main(folder + QStringLiteral("gift.xml"));
    main.LoadCatalogue(main.fileName());
    TGiftInfoManager world(folder + QStringLiteral("WorldGift.xml"));
    world.LoadCatalogue(world.fileName());
    ASSERT_GT(main.gifts.count(), 20);
    ASSERT_GT(world.gifts.count(), 0);
    QSet<int> categories, kinds;
    QSet<QByteArray> pictures;
    int quick = 0;
    // Pictures from both catalogues go into one set. Categories, kinds and quick candidates are
    // counted from the main catalogue only.
    for (TGiftInfoManager *m : {&main, &world}) {
        for (int i = 0; i < m->gifts.count(); ++i) {
            const TGiftInfo *g = m->gifts.at(i);
            if (m == &main) {
                categories.insert(g->category);
                kinds.insert(g->kind);
                // simple is a bool, so each quick candidate adds 1.
                quick += g->simple;
            }
            EXPECT_TRUE(QFile::exists(folder + giftcatalogue::PictureName(g->id))) << g->id;
            const QImage img = m->pictures.image(i).convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(img.size(), QSize(30, 30));
            // The raw pixels of each picture, after conversion to one format, become the key, so
            // two identical pictures collapse into one entry and the count check below fails.
            pictures.insert(QByteArray(reinterpret_cast<const char *>(img.constBits()), img.sizeInBytes()));
        }
    }
    EXPECT_EQ(categories, (QSet<int>{1, 2, 3, 4, 5, 6}));
    for (int kind : {0, 3, 5, 6, 7, 8})
        EXPECT_TRUE(kinds.contains(kind)) << kind;
    bool attachInCategory5 = false;
    for (int i = 0; i < main.gifts.count(); ++i)
        attachInCategory5 |= main.gifts.at(i)->kind == 4 && main.gifts.at(i)->category == 5;
    EXPECT_TRUE(attachInCategory5);
    EXPECT_GE(quick, 4) << "the quick-gift chooser has four places";
    EXPECT_EQ(pictures.size(), main.gifts.count() + world.gifts.count()) << "every picture is different";
}

} // namespace
