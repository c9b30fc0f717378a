/*
 * Tests the cutting of picture strips into image lists, the resource library read from compiled Qt
 * binary resource files, and the resource module that loads a program folder. The helpers build
 * strips whose tile and key colours follow from a seed and a tile index, encode them, and compile
 * them with rcc into .rcc files inside temporary folders. The TResDLL tests open these files and
 * read streams, pictures, GIFs and image lists; they check that every failed read leaves its
 * target unchanged, and that handles on the same file share one registration until the last handle
 * closes. ResModuleTest points the program folder at a temporary folder in SetUp and clears it in
 * TearDown, so each TgResModule reads only what its test installed.
 */
#include "CommonServices.h"
#include "Gbk.h"
#include "ImageList.h"
#include "ResDLL.h"
#include "ResModule.h"
#include "TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMovie>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using testsupport::readAll;
using testsupport::writeAll;

namespace {

// Tile colours always have blue 200 and key colours blue 50, so no tile fill can equal any key
// colour. The seed sits in red, so strips built with different seeds can be told apart after
// loading.
QRgb tileColour(int seed, int k) { return qRgb(seed, 100 + k, 200); }
QRgb keyColour(int seed, int k) { return qRgb(seed, 10 + k, 50); }

// A strip of cols x rows tiles of w x h. Tile k (row-major) is filled with tileColour(k); its bottom-left
// pixel and the pixel (2, 2) hold keyColour(k), the pixel (1, 1) holds the next tile's key colour.
QImage makeStrip(int cols, int rows, int w, int h, int seed = 1)
{
    // RGB32 has no alpha, so any transparency in the cut pictures has to come from the key colour.
    QImage img(cols * w, rows * h, QImage::Format_RGB32);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int k = r * cols + c;
            const int x0 = c * w, y0 = r * h;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    img.setPixel(x0 + x, y0 + y, tileColour(seed, k));
            // Bottom-left holds the tile's own key; the test below expects that colour to become
            // transparent.
            img.setPixel(x0, y0 + h - 1, keyColour(seed, k));
            // A second pixel with the same key checks that every occurrence of the key turns
            // transparent, not only the bottom-left one.
            img.setPixel(x0 + 2, y0 + 2, keyColour(seed, k));
            // The next tile's key at (1, 1) must stay opaque, which shows that each tile uses its
            // own key and not one key for the whole strip.
            img.setPixel(x0 + 1, y0 + 1, keyColour(seed, k + 1));
        }
    }
    return img;
}

QByteArray encoded(const QImage &img, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes img in memory in the named Qt format, such as "BMP" or "JPEG", so it can be placed
    // into a resource file.
    img.save(&buffer, format);
    return bytes;
}

// A 2 x 1 GIF (Qt reads GIF but cannot write it).
const QByteArray tinyGif = QByteArray::fromHex("47494638396102000100800000000000ffffff2c0000000002000100000202440a003b");

struct Resource
{
    // The alias matches the name and type pairs that TResDLL reads; for example, "BMP/UserHead" is
    // found by loadImageList(list, "UserHead", "BMP").
    QString alias; // "<type>/<name>"
    QByteArray bytes;
};

// Writes the resources to a work folder and compiles them into a binary resource file at `out`.
bool buildRcc(const QString &out, const QList<Resource> &resources)
{
    QTemporaryDir work;
    QString qrc = QStringLiteral("<RCC><qresource prefix=\"/\">\n");
    for (int i = 0; i < resources.size(); ++i) {
        // Source files get generic names (r0.bin, r1.bin and so on); only the alias sets the name
        // inside the resource file.
        const QString file = QStringLiteral("r%1.bin").arg(i);
        if (!writeAll(work.filePath(file), resources[i].bytes))
            return false;
        qrc += QStringLiteral("<file alias=\"%1\">%2</file>\n").arg(resources[i].alias, file);
    }
    qrc += QStringLiteral("</qresource></RCC>\n");
    if (!writeAll(work.filePath("res.qrc"), qrc.toUtf8()))
        return false;
    QProcess rcc;
    // --binary makes rcc write a resource file that can be loaded at run time rather than C++
    // source. The work folder is removed on return, which is after rcc has finished, because
    // waitForFinished(-1) waits without a time limit.
    rcc.start(QStringLiteral(QV_RCC), {"--binary", "-o", out, work.filePath("res.qrc")});
    // Success needs a normal exit, exit code 0, and the output file present.
    return rcc.waitForFinished(-1) && rcc.exitStatus() == QProcess::NormalExit && rcc.exitCode() == 0 &&
           QFile::exists(out);
}

QString allLogText(const QString &programDir)
{
    QString text;
    // Relies on programDir ending in "/", as set in ResModuleTest::SetUp. The text of every log
    // file is decoded as GBK and joined.
    const QDir logDir(programDir + "Log");
    for (const QString &name : logDir.entryList(QDir::Files))
        text += gbk::decode(readAll(logDir.filePath(name)));
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Cutting strips into image lists

TEST(StripCutting, TenByThreeStripGivesThirtyPicturesRowByRowEachWithItsOwnTransparentColour)
{
    // This background colour is the same one the module's FaceList is expected to use further
    // down.
    TImageList faces(40, 40, QColor(255, 255, 225));
    // Ten columns by three rows of 40 x 40 tiles, cut into a 40 x 40 list, give 30 pictures;
    // picture i is tile i, which sits in column i % 10 and row i / 10.
    ASSERT_EQ(TResDLL::appendStrip(faces, makeStrip(10, 3, 40, 40)), 30);
    ASSERT_EQ(faces.count(), 30);
    for (int i = 0; i < 30; ++i) {
        const QImage p = faces.image(i);
        ASSERT_EQ(p.size(), QSize(40, 40));
        EXPECT_EQ(p.pixel(5, 5), tileColour(1, i)) << "picture " << i << " is not tile " << i;
        // The tile's bottom-left colour is transparent wherever it occurs in that tile ...
        EXPECT_EQ(qAlpha(p.pixel(0, 39)), 0) << i;
        EXPECT_EQ(qAlpha(p.pixel(2, 2)), 0) << i;
        // ... and the next tile's transparent colour is not.
        EXPECT_EQ(p.pixel(1, 1), keyColour(1, i + 1)) << i;
    }
}

TEST(StripCutting, WholeMultipleRule)
{
    struct Case
    {
        const char *what;
        int cols, rows, tileW, tileH; // the strip
        int expected;
    };
    // Worked cases: a 1 x 3 strip of 50 x 40 tiles is 50 wide and 120 tall; the width is no
    // multiple of 40, but the height is 3 × 40, so 3 pictures result. A 3 x 1 strip of 40 x 30
    // tiles is 120 wide, 3 × 40, so also 3. A strip of exactly one 40 x 40 picture gives 0.
    const Case cases[] = {
        {"width not a multiple, height a multiple: one column", 1, 3, 50, 40, 3},
        {"narrower than one picture, height a multiple", 1, 2, 30, 40, 2},
        {"one row of ten", 10, 1, 40, 40, 10},
        {"exactly one picture", 1, 1, 40, 40, 0},
        {"no whole multiple either way", 1, 1, 50, 50, 0},
        {"shorter than one picture, width a multiple", 3, 1, 40, 30, 3},
    };
    for (const Case &c : cases) {
        TImageList list(40, 40);
        const QImage strip = makeStrip(c.cols, c.rows, c.tileW, c.tileH, 7);
        EXPECT_EQ(TResDLL::appendStrip(list, strip), c.expected) << c.what;
        ASSERT_EQ(list.count(), c.expected) << c.what;
        // Only one-column strips are checked for content, because there row r is cut from the left
        // edge of the strip.
        if (c.expected > 0 && c.cols == 1) {
            // One column: picture r is the left part of row r.
            for (int r = 0; r < c.expected; ++r)
                EXPECT_EQ(list.image(r).pixel(5, 5), tileColour(7, r)) << c.what << " row " << r;
        }
    }
    TImageList list(16, 16);
    // A null strip adds nothing.
    EXPECT_EQ(TResDLL::appendStrip(list, QImage()), 0);
    EXPECT_EQ(list.count(), 0);
}

TEST(ImageList, BadIndexBackgroundAndClear)
{
    TImageList list(4, 4, QColor(255, 255, 225));
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    red.setPixel(3, 3, qRgb(0, 0, 255));
    // Blue is the mask colour, so the corner pixel (3, 3) becomes transparent; the first picture
    // gets index 0.
    ASSERT_EQ(list.addMasked(red, qRgb(0, 0, 255)), 0);
    // A null picture is refused with -1 and is not counted.
    EXPECT_EQ(list.add(QImage()), -1);
    EXPECT_EQ(list.count(), 1);
    // -1, 1 (equal to count) and 100 are all out of range, and each gives null results.
    for (int bad : {-1, 1, 100}) {
        EXPECT_TRUE(list.pixmap(bad).isNull()) << bad;
        EXPECT_TRUE(list.image(bad).isNull()) << bad;
    }
    EXPECT_FALSE(list.pixmap(0).isNull());

    // Transparent parts show the list's background colour when drawn.
    QImage canvas(4, 4, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        list.draw(painter, 0, 0, 0);
        // Index 5 is out of range, so the canvas keeps what index 0 drew.
        list.draw(painter, 0, 0, 5); // draws nothing
    }
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 0, 0));
    // The transparent corner shows the list's background colour, not the black canvas.
    EXPECT_EQ(canvas.pixel(3, 3), qRgb(255, 255, 225));

    // A picture of another size is cut to the list's size.
    EXPECT_EQ(list.add(QImage(10, 2, QImage::Format_RGB32)), 1);
    EXPECT_EQ(list.image(1).size(), QSize(4, 4));

    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(list.pixmap(0).isNull());
}

TEST(PngList, FailedAddsAddNothing)
{
    QTemporaryDir dir;
    QImage png(45, 22, QImage::Format_ARGB32);
    // A half-transparent fill; the exact RGBA value read back below shows that the PNG list keeps
    // the alpha.
    png.fill(qRgba(1, 2, 3, 128));
    ASSERT_TRUE(png.save(dir.filePath("007.png")));
    ASSERT_TRUE(writeAll(dir.filePath("broken.png"), "not a picture"));

    TPngList seals(45, 22);
    // A missing file, an undecodable file and empty data each return -1 and leave the count at 0,
    // so the first good file gets index 0.
    EXPECT_EQ(seals.addFile(dir.filePath("missing.png")), -1);
    EXPECT_EQ(seals.addFile(dir.filePath("broken.png")), -1);
    EXPECT_EQ(seals.addData(QByteArray()), -1);
    EXPECT_EQ(seals.count(), 0);
    EXPECT_EQ(seals.addFile(dir.filePath("007.png")), 0);
    EXPECT_EQ(seals.image(0).pixel(3, 3), qRgba(1, 2, 3, 128));
    EXPECT_TRUE(seals.pixmap(1).isNull());
}

// ---------------------------------------------------------------------------------------------------------
// The resource library

class ResLibraryTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Files live in the fixture's temporary folder, which is removed after each test.
    QString path(const QString &name) const { return dir.filePath(name); }
};

TEST_F(ResLibraryTest, ReadsEachKindAndLeavesTargetsUnchangedWhenAResourceIsAbsent)
{
    QImage jpeg(20, 10, QImage::Format_RGB32);
    jpeg.fill(Qt::green);
    const QByteArray page = "<html><body></body></html>";
    ASSERT_TRUE(buildRcc(path("ResModule.rcc"),
                         {{"BMP/UserHead", encoded(makeStrip(10, 3, 40, 40), "BMP")},
                          {"JPG/loginhint", encoded(jpeg, "JPEG")},
                          {"GIF/gifDownLoad", tinyGif},
                          {"html/template", page}}));
    TResDLL res(path("ResModule.rcc"));
    ASSERT_TRUE(res.isOpen());

    // value_or("absent") turns a missing stream into a value that can never equal page, so the
    // comparison fails if the stream is missing.
    EXPECT_EQ(res.getStream("template", "html").value_or("absent"), page);
    EXPECT_EQ(res.getStream("TEMPLATE", "Html").value_or("absent"), page); // names without regard to case
    EXPECT_FALSE(res.getStream("nothing", "html").has_value());
    // A name that carries a path does not reach a resource of another type, and an empty type
    // finds nothing.
    EXPECT_FALSE(res.getStream("../html/template", "BMP").has_value());
    EXPECT_FALSE(res.getStream("template", "").has_value());

    QImage picture;
    EXPECT_TRUE(res.loadJpeg(picture, "loginhint", "JPG"));
    EXPECT_EQ(picture.size(), QSize(20, 10));

    // Every failed load below has to leave target equal to this sentinel.
    QImage sentinel(3, 3, QImage::Format_RGB32);
    sentinel.fill(Qt::blue);
    QImage target = sentinel;
    EXPECT_FALSE(res.loadJpeg(target, "absent", "JPG"));
    EXPECT_FALSE(res.loadBitmap(target, "absent", "BMP"));
    // The html template exists but does not decode as a picture, so the load fails.
    EXPECT_FALSE(res.loadBitmap(target, "template", "html")); // there, but no picture
    EXPECT_EQ(target, sentinel);

    QByteArray gif = "unchanged";
    EXPECT_FALSE(res.loadGif(gif, "absent", "GIF"));
    // JPEG bytes are not accepted as a GIF, and gif keeps its old bytes.
    EXPECT_FALSE(res.loadGif(gif, "loginhint", "JPG")); // a picture, but no GIF
    EXPECT_EQ(gif, QByteArray("unchanged"));
    ASSERT_TRUE(res.loadGif(gif, "gifDownLoad", "GIF"));
    EXPECT_EQ(gif, tinyGif);
    // The test takes ownership of the movie through unique_ptr; decoding the first frame checks
    // the bytes as a GIF, not only as a byte match.
    std::unique_ptr<QMovie> movie(TResDLL::createMovie(gif));
    EXPECT_TRUE(movie->isValid());
    movie->jumpToFrame(0);
    EXPECT_EQ(movie->currentImage().size(), QSize(2, 1));

    TImageList faces(40, 40);
    faces.add(sentinel);
    // An absent list adds 0 and keeps the existing picture; the present one appends 30 after it,
    // so the count becomes 1 + 30 = 31.
    EXPECT_EQ(res.loadImageList(faces, "absent", "BMP"), 0);
    EXPECT_EQ(faces.count(), 1);
    EXPECT_EQ(res.loadImageList(faces, "UserHead", "BMP"), 30);
    EXPECT_EQ(faces.count(), 31);
}

TEST_F(ResLibraryTest, MissingOrBrokenLibraryHasNoHandleAndReadsNothing)
{
    // Three hundred 'x' bytes are no valid resource file. The cases cover a missing file, garbage,
    // a folder and an empty path, and none of them opens or yields anything.
    ASSERT_TRUE(writeAll(path("broken.rcc"), QByteArray(300, 'x')));
    for (const QString &file : {path("missing.rcc"), path("broken.rcc"), dir.path(), QString()}) {
        TResDLL res(file);
        EXPECT_FALSE(res.isOpen()) << file.toStdString();
        EXPECT_FALSE(res.getStream("UserHead", "BMP").has_value());
        EXPECT_TRUE(res.resourcePath("UserHead", "BMP").isEmpty());
        TImageList list(40, 40);
        EXPECT_EQ(res.loadImageList(list, "UserHead", "BMP"), 0);
        QImage img;
        EXPECT_FALSE(res.loadBitmap(img, "UserHead", "BMP"));
        EXPECT_TRUE(img.isNull());
    }
}

TEST_F(ResLibraryTest, GifBytesAreSharedByHandlesUntilTheLastOneCloses)
{
    // One byte sequence of tinyGif is swapped, so a library rebuilt from redGif holds GIF bytes
    // that differ from the first build.
    const QByteArray redGif = QByteArray(tinyGif).replace(QByteArray::fromHex("ffffff"), QByteArray::fromHex("ff0000"));
    ASSERT_TRUE(buildRcc(path("ResModule.rcc"), {{"GIF/gifVideoWait", tinyGif}}));
    {
        TResDLL first(path("ResModule.rcc"));
        TResDLL second(path("ResModule.rcc"));
        QByteArray a, b;
        ASSERT_TRUE(first.loadGif(a, "gifVideoWait", "GIF"));
        // A different case for both name and type still finds the same resource.
        ASSERT_TRUE(second.loadGif(b, "GIFVIDEOWAIT", "gif"));
        EXPECT_EQ(a, tinyGif);
        // Equal data pointers, not just equal contents, show that both handles got the same
        // buffer.
        EXPECT_EQ(a.constData(), b.constData()) << "each handle read its own copy";
        std::unique_ptr<QMovie> movie(TResDLL::createMovie(b));
        movie->jumpToFrame(0);
        EXPECT_EQ(movie->currentImage().size(), QSize(2, 1));
    }
    // With every handle closed the bytes go with the registration: a changed file is read afresh.
    ASSERT_TRUE(QFile::remove(path("ResModule.rcc")));
    ASSERT_TRUE(buildRcc(path("ResModule.rcc"), {{"GIF/gifVideoWait", redGif}}));
    TResDLL later(path("ResModule.rcc"));
    QByteArray c;
    ASSERT_TRUE(later.loadGif(c, "gifVideoWait", "GIF"));
    EXPECT_EQ(c, redGif);
}

TEST_F(ResLibraryTest, LibraryThatAppearsLaterIsPickedUpByTheNextRead)
{
    ASSERT_TRUE(buildRcc(path("built.rcc"), {{"html/template", "late page"}}));
    // The file does not exist yet, so the handle starts closed.
    TResDLL res(path("ResModule.rcc"));
    EXPECT_FALSE(res.isOpen());
    EXPECT_FALSE(res.getStream("template", "html").has_value());
    ASSERT_TRUE(QFile::copy(path("built.rcc"), path("ResModule.rcc")));
    // The next read tries to open the file again and finds the copy that has since appeared.
    EXPECT_EQ(res.getStream("template", "html").value_or("absent"), QByteArray("late page"));
    EXPECT_TRUE(res.isOpen());
}

TEST_F(ResLibraryTest, LibrariesKeepTheirOwnResourcesAndTheLastCloseUnregisters)
{
    ASSERT_TRUE(buildRcc(path("a.rcc"), {{"html/template", "page A"}}));
    ASSERT_TRUE(buildRcc(path("b.rcc"), {{"html/template", "page B"}}));
    // a is held in unique_ptr so it can be closed partway through the test, while b stays open.
    auto a = std::make_unique<TResDLL>(path("a.rcc"));
    TResDLL b(path("b.rcc"));
    EXPECT_EQ(a->getStream("template", "html").value_or(""), QByteArray("page A"));
    EXPECT_EQ(b.getStream("template", "html").value_or(""), QByteArray("page B"));

    const QString aPath = a->resourcePath("template", "html");
    ASSERT_FALSE(aPath.isEmpty());
    // Each file's resources sit under their own ":/" path, so a and b never shadow each other.
    EXPECT_NE(aPath, b.resourcePath("template", "html"));
    EXPECT_TRUE(aPath.startsWith(":/"));

    // A second object on the same file shares the registration; it survives the first one's close.
    auto a2 = std::make_unique<TResDLL>(path("a.rcc"));
    // A second handle on a.rcc reports the same path, that is, it shares a's registration.
    EXPECT_EQ(a2->resourcePath("template", "html"), aPath);
    a.reset();
    EXPECT_EQ(a2->getStream("template", "html").value_or(""), QByteArray("page A"));
    a2.reset();
    // After the last handle on a.rcc closes, its path no longer resolves, while b's resources stay
    // readable.
    EXPECT_FALSE(QFile::exists(aPath));
    EXPECT_EQ(b.getStream("template", "html").value_or(""), QByteArray("page B"));
}

// ---------------------------------------------------------------------------------------------------------
// The resource module

class ResModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The trailing "/" lets names be appended directly, as in programDir + "Log".
        programDir = dir.path() + "/";
        SetProgramDir(programDir);
    }
    // Clears the program folder so nothing later uses the removed temporary folder.
    void TearDown() override { SetProgramDir(QString()); }

    QTemporaryDir dir;
    QString programDir;
};

TEST_F(ResModuleTest, NothingInstalledGivesEmptyListsAnEmptyFilterAndALogLine)
{
    // Both globals are set to non-zero values so that the zeros checked below can only come from
    // the module's constructor.
    gAlternateAddressSwitch = 3;
    gRoomsEnteredCount = 9;
    // The style sheet is recorded so it can be shown that applySkin1 without an installed skin
    // changes nothing.
    const QString sheetBefore = qApp->styleSheet();
    {
        TgResModule module;
        EXPECT_EQ(gAlternateAddressSwitch, 0);
        EXPECT_EQ(gRoomsEnteredCount, 0);
        EXPECT_EQ(module.programDir(), programDir);
        EXPECT_FALSE(module.resDll()->isOpen());
        for (const TImageList *list : {&module.imgLstUserOrder, &module.imgLstNavigation, &module.imgLstMicro,
                                       &module.FaceList, &module.imgSeal})
            EXPECT_EQ(list->count(), 0);
        EXPECT_EQ(module.PngSeal.count(), 0);
        EXPECT_EQ(module.pngUserList.count(), 0);
        EXPECT_TRUE(module.storedSkin1().isEmpty());
        EXPECT_TRUE(module.storedSkin2().isEmpty());
        module.applySkin1(*qApp);
        EXPECT_EQ(qApp->styleSheet(), sheetBefore);

        EXPECT_TRUE(module.filterList().isEmpty());
        const QString log = allLogText(programDir);
        EXPECT_TRUE(log.contains("Filter.txt")) << log.toStdString();
        // A missing Filter.txt gives an empty list and exactly one log line, counted by its CR LF
        // ending, that names the file.
        EXPECT_EQ(log.count("\r\n"), 1) << log.toStdString();

        // Everything later Parts use exists, empty.
        ASSERT_NE(module.sealList(), nullptr);
        EXPECT_TRUE(module.sealList()->isEmpty());
        ASSERT_NE(module.emotionManager(), nullptr);
        EXPECT_TRUE(module.emotionManager()->faces.isEmpty());
        ASSERT_NE(module.colorWordManager(), nullptr);
        EXPECT_TRUE(module.colorWordManager()->entries.isEmpty());
        ASSERT_NE(module.giftManager(), nullptr);
        EXPECT_TRUE(module.giftManager()->gifts.isEmpty());
        EXPECT_EQ(module.giftManager()->fileName(), programDir + "GiftItem/gift.xml");
        ASSERT_NE(module.worldGiftManager(), nullptr);
        EXPECT_EQ(module.worldGiftManager()->fileName(), programDir + "GiftItem/WorldGift.xml");
    }
}

TEST_F(ResModuleTest, FullInstallationFillsImageListsSkinsAndFilterInOrder)
{
    QImage badge(12, 12, QImage::Format_ARGB32);
    badge.fill(qRgba(9, 8, 7, 255));
    // Each strip has its own seed, so the colour checks below can tell the sources apart:
    // UserLevel's 3 pictures come first in imgLstUserOrder, then UserOrder's 2, for 5 in all.
    ASSERT_TRUE(buildRcc(programDir + "ResModule.rcc",
                         {{"BMP/UserLevel", encoded(makeStrip(3, 1, 16, 16, 11), "BMP")},
                          {"BMP/UserOrder", encoded(makeStrip(2, 1, 16, 16, 22), "BMP")},
                          {"BMP/HallNavigation", encoded(makeStrip(4, 1, 42, 41, 33), "BMP")},
                          {"BMP/MicroType", encoded(makeStrip(5, 1, 16, 16, 44), "BMP")},
                          {"BMP/UserHead", encoded(makeStrip(10, 3, 40, 40, 55), "BMP")},
                          {"PNG/pngUserList", encoded(badge, "PNG")}}));
    ASSERT_TRUE(QDir().mkpath(programDir + "SkinRes/Default"));
    const QString sheet1 = QStringLiteral("QPushButton[skin=\"button\"] { color: #123456; } /* 皮肤 */");
    const QString sheet2 = QStringLiteral("QWidget#frmRoom { background: #654321; }");
    ASSERT_TRUE(writeAll(programDir + "SkinRes/Default/skin1.skn", sheet1.toUtf8()));
    ASSERT_TRUE(writeAll(programDir + "SkinRes/Default/skin2.skn", sheet2.toUtf8()));
    // The words include an empty entry and are written in GBK with CR LF and a final line end; the
    // result has to equal words exactly, with the empty entry kept and no extra one at the end.
    const QStringList words = {QStringLiteral("法轮"), QStringLiteral("bad word"), QString(), QStringLiteral("坏")};
    ASSERT_TRUE(writeAll(programDir + "Filter.txt", gbk::encode(words.join("\r\n") + "\r\n")));

    TgResModule module;
    ASSERT_EQ(module.imgLstUserOrder.count(), 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(module.imgLstUserOrder.image(i).pixel(5, 5), tileColour(11, i)) << i;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(module.imgLstUserOrder.image(3 + i).pixel(5, 5), tileColour(22, i)) << i;
    EXPECT_EQ(module.imgLstNavigation.count(), 4);
    // Navigation pictures keep the 42 x 41 tile size of their strip.
    EXPECT_EQ(module.imgLstNavigation.image(3).size(), QSize(42, 41));
    EXPECT_EQ(module.imgLstMicro.count(), 5);
    ASSERT_EQ(module.FaceList.count(), 30);
    EXPECT_EQ(module.FaceList.image(29).pixel(5, 5), tileColour(55, 29));
    EXPECT_EQ(module.FaceList.backgroundColor(), QColor(255, 255, 225));
    // The seal lists stay empty but carry their sizes: 65 x 32 for the image list and 45 x 22 for
    // the PNG list.
    EXPECT_EQ(module.imgSeal.count(), 0);
    EXPECT_EQ(module.imgSeal.width(), 65);
    EXPECT_EQ(module.imgSeal.height(), 32);
    EXPECT_EQ(module.PngSeal.count(), 0);
    EXPECT_EQ(module.PngSeal.width(), 45);
    EXPECT_EQ(module.PngSeal.height(), 22);
    ASSERT_EQ(module.pngUserList.count(), 1);
    EXPECT_EQ(module.pngUserList.image(0).pixel(0, 0), qRgba(9, 8, 7, 255));

    EXPECT_EQ(module.storedSkin1(), sheet1);
    EXPECT_EQ(module.storedSkin2(), sheet2);
    const QString sheetBefore = qApp->styleSheet();
    module.applySkin1(*qApp);
    EXPECT_EQ(qApp->styleSheet(), sheet1);
    // Restores the application's style sheet so later tests do not inherit skin1.
    qApp->setStyleSheet(sheetBefore);
    QWidget frame;
    module.applySkin2(frame);
    EXPECT_EQ(frame.styleSheet(), sheet2);

    EXPECT_EQ(module.filterList(), words);
    // With everything installed, no Log folder is created at all.
    EXPECT_FALSE(QDir(programDir + "Log").exists()) << allLogText(programDir).toStdString();
}

TEST(FilterLines, LineEndsEncodingsAndFailures)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QStringList expected;
    };
    // Encoding "中文" in GBK lets the first case mix ASCII lines with GBK bytes.
    const QByteArray zhong = gbk::encode(QStringLiteral("中文"));
    const Case cases[] = {
        {"CR LF, GBK", "a\r\n" + zhong + "\r\nb", {"a", QStringLiteral("中文"), "b"}},
        {"LF and CR alone", "a\nb\rc\n", {"a", "b", "c"}},
        {"empty lines inside are entries, the final line end adds none", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"leading and trailing blanks are kept", " a \r\n", {" a "}},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + QStringLiteral("中文").toUtf8() + "\r\n",
         {QStringLiteral("中文")}},
        {"empty file", "", {}},
    };
    for (const Case &c : cases) {
        const QString file = dir.filePath("Filter.txt");
        ASSERT_TRUE(writeAll(file, c.bytes));
        // Each case starts with a "stale" entry, so a successful read has to replace the list, not
        // append to it.
        QStringList lines = {"stale"};
        QString error;
        EXPECT_TRUE(TgResModule::readLines(file, lines, error)) << c.what;
        EXPECT_EQ(lines, c.expected) << c.what;
    }
    QStringList lines = {"kept"};
    QString error;
    // A missing file returns false, leaves lines as they were, and puts the file's name into
    // error.
    EXPECT_FALSE(TgResModule::readLines(dir.filePath("none.txt"), lines, error));
    EXPECT_EQ(lines, QStringList{"kept"});
    EXPECT_TRUE(error.contains("none.txt")) << error.toStdString();
}
