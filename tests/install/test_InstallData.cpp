// The program folder as the build lays it out: the resource library, the skins, the tables and pictures.
#include "ColorWordArt.h"
#include "CommonServices.h"
#include "Emotions.h"
#include "Gbk.h"
#include "Gifts.h"
#include "Icons.h"
#include "IniFile.h"
#include "InstallFiles.h"
#include "SealTable.h"
#include "TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QResource>
#include <QScrollBar>
#include <QSet>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

const QString kProgramDir = QStringLiteral(QV_PROGRAM_DIR);
// kMagenta is the key colour of most strips below; kFaceBack is the key the UserHead tiles are
// checked against.
constexpr QRgb kMagenta = 0xFFFF00FFu;
constexpr QRgb kFaceBack = 0xFFFFFFE1u;

// Registers the resource library once for the whole suite so that every test can open ":/" paths.
// SetUp asserts on the flag, so a library that will not register makes each test fail with that
// message.
class InstallData : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        registered = QResource::registerResource(kProgramDir + QStringLiteral("/ResModule.rcc"));
    }
    static void TearDownTestSuite()
    {
        // Unregisters only what SetUpTestSuite actually registered.
        if (registered)
            QResource::unregisterResource(kProgramDir + QStringLiteral("/ResModule.rcc"));
    }
    void SetUp() override { ASSERT_TRUE(registered) << "ResModule.rcc does not register"; }

    // Loads ":/type/name" from its bytes, with the format judged from the content. A missing entry
    // gives a null image. Converting to RGB32 gives every picture the same opaque pixel layout, so
    // comparisons against the opaque key colours hold whatever format the file used.
    static QImage resourceImage(const QString &type, const QString &name)
    {
        QImage img;
        QFile f(QStringLiteral(":/%1/%2").arg(type, name));
        if (f.open(QIODevice::ReadOnly))
            img.loadFromData(f.readAll());
        return img.convertToFormat(QImage::Format_RGB32);
    }

    static bool registered;
};
bool InstallData::registered = false;

// The strip cutting of the resource module: whole multiples only, row by row.
QList<QImage> cut(const QImage &strip, QSize tile)
{
    // A side counts only if the strip is longer than one tile on that side and an exact multiple
    // of it. For example, a 64 x 16 strip cut into 16 x 16 tiles gives 4 columns and 1 row. A
    // strip exactly one tile in size yields no tiles.
    const bool wide = strip.width() > tile.width() && strip.width() % tile.width() == 0;
    const bool tall = strip.height() > tile.height() && strip.height() % tile.height() == 0;
    QList<QImage> tiles;
    if (!wide && !tall)
        return tiles;
    const int columns = wide ? strip.width() / tile.width() : 1;
    const int rows = tall ? strip.height() / tile.height() : 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            tiles.append(strip.copy(c * tile.width(), r * tile.height(), tile.width(), tile.height()));
    return tiles;
}

// Alpha is forced to 0xFF before comparing, so a pixel matches the opaque key whatever its alpha
// byte holds.
int pixelsOtherThan(const QImage &img, QRgb key)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) | 0xFF000000u) != key;
    return n;
}

// MD5 over the RGB32 pixel bytes: pictures whose pixels match give the same digest, so a set of
// digests counts distinct pictures.
QByteArray digest(const QImage &img)
{
    QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    return QCryptographicHash::hash(QByteArray(reinterpret_cast<const char *>(rgb.constBits()), rgb.sizeInBytes()),
                                    QCryptographicHash::Md5);
}

QByteArray readFile(const QString &path) { return testsupport::readAll(path); }

} // namespace

TEST_F(InstallData, ResourceLibraryHoldsEveryResourceInItsFormat)
{
    // minFrames 2 marks the entries that must be animated; 1 only requires that the picture
    // decodes.
    struct Case { const char *type; const char *name; const char *format; int minFrames; };
    const Case cases[] = {
        {"BMP", "UserLevel", "bmp", 1},     {"BMP", "UserOrder", "bmp", 1},      {"BMP", "HallNavigation", "bmp", 1},
        {"BMP", "MicroType", "bmp", 1},     {"BMP", "UserHead", "bmp", 1},       {"JPG", "loginhint", "jpeg", 1},
        {"GIF", "imageLoginBar", "gif", 2}, {"GIF", "gifDownLoad", "gif", 2},    {"GIF", "gifVideoBack", "gif", 1},
        {"GIF", "gifVideoWait", "gif", 2},  {"GIF", "icoinfos", "gif", 2},      {"PNG", "gauge_spectrum", "png", 1},
    };
    for (const Case &c : cases) {
        const QString path = QStringLiteral(":/%1/%2").arg(QLatin1String(c.type), QLatin1String(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
        QBuffer buffer;
        buffer.setData(f.readAll());
        buffer.open(QIODevice::ReadOnly);
        // No format is given to the reader, so format() reports the encoding found in the bytes
        // and not one implied by the name.
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), QByteArray(c.format)) << qPrintable(path);
        int frames = 0;
        QImage img;
        while (reader.read(&img)) {
            EXPECT_FALSE(img.isNull());
            ++frames;
        }
        EXPECT_GE(frames, c.minFrames) << qPrintable(path);
    }
    // The slot pictures fit the video slot; the banner fits a login dialog.
    EXPECT_EQ(resourceImage("GIF", "gifVideoBack").size(), QSize(240, 184));
    EXPECT_EQ(resourceImage("GIF", "gifVideoWait").size(), QSize(240, 184));
    // The spectrum bar is one bar of the slot's 70 x 20 spectrum: eight fit beside each other, its full
    // height is the control's, and the columns at its right stay clear between bars.
    QImage bar;
    {
        // Loaded here with an explicit PNG format rather than through resourceImage, because the
        // RGB32 conversion there would discard the alpha checked below.
        QFile f(QStringLiteral(":/PNG/gauge_spectrum"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bar.loadFromData(f.readAll(), "PNG");
    }
    EXPECT_EQ(bar.size(), QSize(8, 20));
    EXPECT_TRUE(bar.hasAlphaChannel());
    // Column 7 is transparent at mid-height, while column 3 is opaque at the foot, green at the
    // bottom and red at the top.
    EXPECT_EQ(qAlpha(bar.pixel(7, 10)), 0);
    EXPECT_GT(qAlpha(bar.pixel(3, 19)), 200);
    EXPECT_GT(qGreen(bar.pixel(3, 19)), qRed(bar.pixel(3, 19))) << "green at the foot";
    EXPECT_GT(qRed(bar.pixel(3, 0)), qGreen(bar.pixel(3, 0))) << "red at the top";
    const QSize banner = resourceImage("GIF", "imageLoginBar").size();
    EXPECT_GE(banner.width(), 360);
    EXPECT_LE(banner.width(), 400);

    // Both pages must decode as GBK without error, contain a body tag and name the 宋体 font.
    for (const char *page : {"template", "editor"}) {
        QFile f(QStringLiteral(":/html/%1").arg(QLatin1String(page)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << page;
        const QByteArray bytes = f.readAll();
        auto decoder = QStringDecoder("GBK");
        const QString html = decoder(bytes);
        EXPECT_FALSE(decoder.hasError()) << page;
        EXPECT_TRUE(html.contains(QLatin1String("<body"), Qt::CaseInsensitive)) << page;
        EXPECT_TRUE(html.contains(QStringLiteral("宋体"))) << page;
    }
    // The class names are plain ASCII, so a byte search on the raw GBK text finds them.
    QFile t(QStringLiteral(":/html/template"));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    const QByteArray tpl = t.readAll();
    EXPECT_TRUE(tpl.contains(".nickrgb") && tpl.contains(".red"));
}

TEST_F(InstallData, StripsCutIntoTheImageListsTheProgramUses)
{
    // spare holds the indexes of tiles that must be entirely key colour; every other tile must
    // carry a drawing.
    struct Case { const char *name; QSize tile; QRgb key; int count; QList<int> spare; };
    const Case cases[] = {
        {"UserLevel", {16, 16}, kMagenta, 47, {40, 46}},
        {"UserOrder", {16, 16}, kMagenta, 120, {}},
        {"MicroType", {16, 16}, kMagenta, 5, {}},
        {"UserHead", {40, 40}, kFaceBack, 39, {}},
        {"HallNavigation", {42, 41}, kMagenta, 12, {}},
    };
    for (const Case &c : cases) {
        const QImage strip = resourceImage("BMP", c.name);
        ASSERT_FALSE(strip.isNull()) << c.name;
        EXPECT_EQ(strip.width() % c.tile.width(), 0) << c.name;
        EXPECT_EQ(strip.height() % c.tile.height(), 0) << c.name;
        const QList<QImage> tiles = cut(strip, c.tile);
        ASSERT_EQ(tiles.size(), c.count) << c.name;
        for (int i = 0; i < tiles.size(); ++i) {
            // The bottom-left pixel of every tile must be the key colour.
            EXPECT_EQ(tiles[i].pixel(0, c.tile.height() - 1) | 0xFF000000u, c.key) << c.name << " tile " << i;
            const int drawn = pixelsOtherThan(tiles[i], c.key);
            if (c.spare.contains(i))
                EXPECT_EQ(drawn, 0) << c.name << " spare tile " << i;
            else
                EXPECT_GT(drawn, c.tile.width() * c.tile.height() / 6) << c.name << " tile " << i << " is nearly empty";
        }
    }
    EXPECT_EQ(cut(resourceImage("BMP", "UserLevel"), {16, 16}).size() + cut(resourceImage("BMP", "UserOrder"), {16, 16}).size(),
              47 + 120);
}

TEST_F(InstallData, PicturesAreDistinctAndLevelIconsAnimate)
{
    // The 39 heads differ from each other, both large and in the list's small size.
    for (const auto &[name, tile, count] : {std::tuple("UserHead", QSize(40, 40), 39), std::tuple("UserLevel", QSize(16, 16), 39)}) {
        const QList<QImage> tiles = cut(resourceImage("BMP", name), tile);
        QSet<QByteArray> seen;
        for (int i = 0; i < count; ++i)
            seen.insert(digest(tiles[i]));
        EXPECT_EQ(seen.size(), count) << name;
    }
    // Each level icon shows its four frames in one row of UserOrder; frame 0 rests and 1..3 move.
    const QList<QImage> order = cut(resourceImage("BMP", "UserOrder"), {16, 16});
    QSet<QByteArray> restingFrames;
    // 30 icons of 4 frames fill UserOrder's 120 tiles. The printed base counts on after
    // UserLevel's 47 tiles, so icon 4 is base 47 + 16 = 63 and icon 16 is base 111.
    for (int icon = 0; icon < 30; ++icon) {
        QSet<QByteArray> frames;
        for (int f = 0; f < 4; ++f)
            frames.insert(digest(order[icon * 4 + f]));
        EXPECT_EQ(frames.size(), 4) << "level icon at base " << 47 + icon * 4;
        restingFrames.insert(digest(order[icon * 4]));
    }
    // Bases 63 and 111 are selected by no rule and share the neutral mark; every other icon is its own.
    EXPECT_EQ(restingFrames.size(), 29);
    const QList<QImage> mics = cut(resourceImage("BMP", "MicroType"), {16, 16});
    QSet<QByteArray> micSet;
    for (const QImage &m : mics)
        micSet.insert(digest(m));
    EXPECT_EQ(micSet.size(), 5);
}

TEST_F(InstallData, BadgesAndNoticeBackground)
{
    const QList<int> codes = icons::badgeCodes();
    // Every level and rank code of the name tables, the visitor's 0, and no duplicates.
    for (int code : {0, 1, 25, 29, 30, 49, 50, 60, 70, 80, 100, 200, 235, 255, 1010, 1020, 1022, 1023, 1030, 1040,
                     1050, 1060, 1070, 1080, 1090, 2010, 2011, 2012, 2013, 2014, 2015, 2025, 2030, 2500})
        EXPECT_TRUE(codes.contains(code)) << code;
    // The set is as large as the list only when no code appears twice.
    EXPECT_EQ(QSet<int>(codes.begin(), codes.end()).size(), codes.size());
    for (int code : codes) {
        // Each code has its own animated 16 x 16 picture named after the number, for example
        // Dat/1010.gif.
        const QString path = kProgramDir + QStringLiteral("/Dat/%1.gif").arg(code);
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray("gif")) << qPrintable(path);
        EXPECT_EQ(reader.size(), QSize(16, 16)) << qPrintable(path);
        EXPECT_GT(reader.imageCount(), 1) << qPrintable(path);
    }
    QImageReader note(kProgramDir + QStringLiteral("/Dat/NoteBK.bmp"));
    EXPECT_EQ(note.format(), QByteArray("bmp"));
    EXPECT_FALSE(note.read().isNull());
}

TEST_F(InstallData, SkinsAreStyleSheetsThatQtParses)
{
    for (const char *name : {"skin1.skn", "skin2.skn"}) {
        const QByteArray sheet = readFile(kProgramDir + QStringLiteral("/SkinRes/Default/") + QLatin1String(name));
        ASSERT_GT(sheet.size(), 500) << name;

        // Qt reports a sheet it cannot parse with a warning when the sheet is applied.
        static QStringList warnings;
        warnings.clear();
        // The previous handler is kept and restored once the widgets are gone, so later tests log
        // as before.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &msg) {
            warnings.append(msg);
        });
        {
            // The widgets carry the object names and "skin" properties the sheets select on, so
            // the rules have targets. They live in this block, and their polishing and destruction
            // both happen while the handler collects messages.
            QMainWindow window;
            auto *central = new QWidget;
            auto *layout = new QVBoxLayout(central);
            auto *top = new QWidget;
            top->setObjectName(QStringLiteral("pnlTop"));
            layout->addWidget(top);
            auto *edit = new QLineEdit;
            edit->setProperty("skin", "edit");
            layout->addWidget(edit);
            auto *button = new QPushButton(QStringLiteral("登      录"));
            button->setObjectName(QStringLiteral("btnLogin"));
            layout->addWidget(button);
            auto *mic = new QToolButton;
            mic->setProperty("skin", "button_mic_state_1");
            layout->addWidget(mic);
            auto *combo = new QComboBox;
            combo->addItems({QStringLiteral("一"), QStringLiteral("二")});
            layout->addWidget(combo);
            auto *tabs = new QTabWidget;
            tabs->setProperty("skin", "tab");
            tabs->addTab(new QListWidget, QStringLiteral("全部/0"));
            auto *tree = new QTreeWidget;
            tree->header()->setProperty("skin", "headerbutton");
            tabs->addTab(tree, QStringLiteral("管理/0"));
            layout->addWidget(tabs);
            auto *bar = new QScrollBar(Qt::Vertical);
            bar->setProperty("skin", "vscrollbar");
            layout->addWidget(bar);
            layout->addWidget(new QTextBrowser);
            window.setCentralWidget(central);
            window.setStyleSheet(QString::fromUtf8(sheet));
            QMenu menu;
            menu.addAction(QStringLiteral("复制"));
            menu.setStyleSheet(QString::fromUtf8(sheet));
            // The window is never shown, so polishing the window, each child and the menu is what
            // makes Qt apply the sheet and report any parse trouble.
            window.ensurePolished();
            for (QWidget *w : window.findChildren<QWidget *>())
                w->ensurePolished();
            menu.ensurePolished();
        }
        qInstallMessageHandler(previous);
        // Only messages that mention parsing fail the test; other output is ignored.
        for (const QString &w : warnings)
            EXPECT_FALSE(w.contains(QLatin1String("parse"), Qt::CaseInsensitive)) << name << ": " << qPrintable(w);
    }
}

TEST_F(InstallData, TablesReadBackAsTheProgramReadsThem)
{
    const QString loginsl = kProgramDir + QStringLiteral("/loginsl.dat");
    const IniFile servers(loginsl);
    // Each default (0, 0 and -1) differs from the expected value, so a missing key fails instead
    // of passing by accident.
    EXPECT_EQ(servers.readInteger("server", "ServerCount", 0), 1);
    EXPECT_EQ(servers.readInteger("server", "ServerPort", 0), 7400);
    EXPECT_EQ(servers.readString("server", "Server1"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(servers.readInteger("Other", "PromotionID", -1), 0);

    const QString webUrl = kProgramDir + QStringLiteral("/WebUrl.ini");
    const IniFile table(webUrl);
    for (int i = 0; i < WebUrlCount; ++i) {
        const QString key = WebUrlIniKey(i);
        ASSERT_TRUE(table.valueExists(QString::fromLatin1(WebUrlSection), key)) << qPrintable(key);
        const QString value = table.readString(QString::fromLatin1(WebUrlSection), key);
        // The first WebUrlBaseCount entries are stored whole. Each later entry is stored as a
        // suffix, and its full address is the string under WebUrlIniKey(WebUrlBaseIndex(i))
        // followed by that suffix.
        const QString full = i < WebUrlBaseCount
                                 ? value
                                 : table.readString(QString::fromLatin1(WebUrlSection), WebUrlIniKey(WebUrlBaseIndex(i))) + value;
        EXPECT_EQ(full, DefaultWebUrl(i)) << qPrintable(key);
    }
    // The client's own reader, pointed at this folder, gives the built-in table back.
    SetProgramDir(kProgramDir);
    for (int i = 0; i < WebUrlCount; ++i)
        EXPECT_EQ(GetWebUrl(i), DefaultWebUrl(i)) << i;
    SetProgramDir(QString());

    // Filter.txt: GBK lines ending in CR LF, none empty.
    const QByteArray filter = readFile(kProgramDir + QStringLiteral("/Filter.txt"));
    // The last line ends with CR LF too, so the split below leaves one trailing empty element,
    // which removeLast drops: "a\r\nb\r\n" gives "a", "b" and "".
    ASSERT_TRUE(filter.endsWith("\r\n"));
    auto decoder = QStringDecoder("GBK");
    const QString text = decoder(filter);
    EXPECT_FALSE(decoder.hasError());
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeLast();
    // The file must hold filterWords() in the same order.
    EXPECT_EQ(lines, installfiles::filterWords());
    for (const QString &line : lines) {
        EXPECT_FALSE(line.isEmpty());
        EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')));
    }
    EXPECT_GE(lines.size(), 12);

    for (const QString &path : {loginsl, webUrl}) {
        const QByteArray bytes = readFile(path);
        // Equal counts mean that every line feed is preceded by a carriage return.
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << qPrintable(path) << " has a bare line feed";
    }
}

namespace {

// The share of a picture's visible pixels whose ink leans to a colour (red, green or blue channel clearly
// above the other two).
double inkShare(const QImage &picture, int channel)
{
    // Converted to ARGB32 so that alpha can be read. Pixels that are mostly transparent, or near
    // white in all three channels, count as neither ink nor leaning.
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    int inked = 0, leaning = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
            if (qAlpha(p) < 128 || (c[0] > 225 && c[1] > 225 && c[2] > 225))
                continue; // surround or paper
            ++inked;
            // The two other channels are (channel + 1) % 3 and (channel + 2) % 3, so channel 2 is
            // compared with red and green. A pixel (200, 60, 50) leans red, because 200 exceeds
            // both 100 and 90.
            if (c[channel] > c[(channel + 1) % 3] + 40 && c[channel] > c[(channel + 2) % 3] + 40)
                ++leaning;
        }
    // A picture with no ink gives 0 instead of dividing by zero.
    return inked ? double(leaning) / inked : 0;
}

} // namespace

TEST_F(InstallData, SealCatalogueAndItsPictures)
{
    // The file as the platform and the client both read it: GBK, CR LF.
    const QString path = kProgramDir + QStringLiteral("/Seal/seal.ini");
    const QByteArray bytes = readFile(path);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    auto decoder = QStringDecoder("GBK");
    const QString text = decoder(bytes);
    EXPECT_FALSE(decoder.hasError());
    EXPECT_TRUE(text.contains(QStringLiteral("Name=小气鬼\r\n")));

    // Through the room's loader: fifteen seals in order, each with its own two pictures.
    TSealList list;
    // The list sizes match the picture sizes asserted below: 65 x 32 for the table pictures and 45
    // x 22 for the list pictures.
    TImageList imgSeal{65, 32};
    TPngList pngSeal{45, 22};
    QString error;
    // LoadSealTable returns the number of seals loaded and fills error, which is printed if the
    // count is not 15.
    ASSERT_EQ(LoadSealTable(list, imgSeal, kProgramDir + QLatin1Char('/'), &error), 15) << error.toStdString();
    const struct
    {
        int number;
        const char *name;
        int value, time;
    } expected[15] = {
        {1001, "帅哥", 500, 60},    {1002, "美女", 500, 60},    {1003, "好人", 300, 60},   {2004, "鲜花", 500, 50},
        {2005, "才子", 800, 120},   {2006, "佳人", 800, 120},   {3007, "猪头", 300, 30},   {3008, "色狼", 300, 30},
        {3009, "小气鬼", 300, 30},  {4010, "贵族", 3000, 1440}, {4011, "王子", 2000, 720}, {4012, "公主", 2000, 720},
        {5013, "专家", 5000, 1440}, {5014, "麦霸", 1000, 240},  {5015, "歌神", 1000, 240},
    };
    ASSERT_EQ(list.count(), 15);
    ASSERT_EQ(imgSeal.count(), 15);
    QSet<QByteArray> distinct;
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(expected[i].name);
        const TSealInfo *seal = list.at(i);
        // Seals are keyed by their number as text, such as "1001", in catalogue order.
        EXPECT_EQ(list.keyAt(i), QString::number(expected[i].number));
        EXPECT_EQ(seal->name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(seal->value, expected[i].value);
        EXPECT_EQ(seal->time, expected[i].time);

        // The picture stem is the seal's id padded to three digits, so id 7 gives "007.bmp".
        const QString stem = kProgramDir + QStringLiteral("/Seal/") + QString::asprintf("%.3d", seal->id);
        const QImage bmp(stem + QStringLiteral(".bmp"));
        EXPECT_EQ(bmp.size(), QSize(65, 32));
        EXPECT_FALSE(IsBlankSealPicture(imgSeal.image(i)));
        // Loads the seal's list picture into pngSeal; the test requires a non-negative index into
        // that list.
        const int index = SealPictureIndex(list, pngSeal, kProgramDir + QLatin1Char('/'), expected[i].number);
        ASSERT_GE(index, 0);
        const QImage png = pngSeal.image(index);
        EXPECT_EQ(png.size(), QSize(45, 22));
        ASSERT_TRUE(png.hasAlphaChannel());
        EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0) << "the list picture keeps a transparent surround";
        EXPECT_FALSE(IsBlankSealPicture(png));
        // Raw bytes of each table picture go into a set, so 15 entries at the end mean no two
        // seals share a picture.
        QByteArray raw(reinterpret_cast<const char *>(bmp.constBits()), int(bmp.sizeInBytes()));
        distinct.insert(raw);
        // The appraisal seals are stamped in red ink, the expert seals in blue.
        if (seal->type == 1)
            EXPECT_GT(inkShare(bmp, 0), 0.6);
        if (seal->type == 5)
            EXPECT_GT(inkShare(bmp, 2), 0.6);
    }
    EXPECT_EQ(distinct.size(), 15) << "every seal has a picture of its own";
}

TEST(InstallGenerator, RegeneratesTheSameFilesInAFreshFolder)
{
    // The build's files and a second run of the generator are byte for byte the same: the data is
    // deterministic, and the generator creates every folder it writes into.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess gen;
    // Runs the generator executable into a temporary bin and stage folder and allows it up to 120
    // seconds; its standard error is printed if it exits with a non-zero code.
    gen.start(QStringLiteral(QV_INSTALLGEN), {QStringLiteral("--program-dir"), dir.filePath(QStringLiteral("bin")),
                                               QStringLiteral("--stage"), dir.filePath(QStringLiteral("stage"))});
    ASSERT_TRUE(gen.waitForFinished(120000));
    ASSERT_EQ(gen.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().constData();

    int compared = 0;
    // Walks every file the generator wrote, recursively, and compares it byte for byte with the
    // build's file at the same relative path, counting them.
    QDirIterator it(dir.filePath(QStringLiteral("bin")), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(dir.filePath(QStringLiteral("bin"))).relativeFilePath(path);
        EXPECT_EQ(readFile(path), readFile(kProgramDir + QLatin1Char('/') + rel)) << qPrintable(rel);
        ++compared;
    }
    // Skins (2), Filter.txt, loginsl.dat, WebUrl.ini, ChatRoom.version, NoteBK.bmp, one badge per code,
    // seal.ini with two pictures per seal, the emotions with their catalogue and the member pictures again under
    // VIPEmotions/, the colour words with their banners, and the two gift catalogues with one picture per gift.
    int members = 0;
    // Adding the bool member counts the member emotions, each of which is written a second time
    // under VIPEmotions/.
    for (const emotions::Emotion &e : emotions::catalogue())
        members += e.member;
    int giftPictures = 0;
    for (const auto &catalogue : {gifts::mainCatalogue(), gifts::worldCatalogue()})
        for (const gifts::Category &c : catalogue)
            giftPictures += int(c.gifts.size());
    // The terms follow the comment above: 7 fixed files, the badges, seal.ini plus 2 pictures for
    // each of 15 seals, the emotions plus their catalogue plus the member copies, the colour words
    // plus their catalogue, and 2 gift catalogues plus their pictures.
    EXPECT_EQ(compared, 7 + int(icons::badgeCodes().size()) + 1 + 2 * 15 + int(emotions::catalogue().size()) + 1
                            + members + int(colorwordart::words().size()) + 1 + 2 + giftPictures);
    // The stage holds the library's sources and the list rcc packs.
    const QByteArray qrc = readFile(dir.filePath(QStringLiteral("stage/ResModule.qrc")));
    // The staged resource list must name entries by the same aliases the tests open, such as
    // BMP/UserLevel and html/editor.
    EXPECT_TRUE(qrc.contains("alias=\"BMP/UserLevel\"") && qrc.contains("alias=\"html/editor\""));
}
