// qvinstallgen: writes the installation data of the program folder.
//
//   qvinstallgen --program-dir <folder> --stage <folder> [--sheet <png>]
//
// The program folder receives the skins, Filter.txt, loginsl.dat, WebUrl.ini, Dat/, Seal/ and GiftItem/; the stage folder
// receives the files of the resource library and ResModule.qrc, which rcc turns into ResModule.rcc.
// With --sheet every picture is also laid out, enlarged, on one PNG for a visual check.
#include "Canvas.h"
#include "ColorWordArt.h"
#include "Emotions.h"
#include "GifWriter.h"
#include "Icons.h"
#include "InstallFiles.h"
#include "Pictures.h"
#include "Seals.h"
#include "Gifts.h"
#include "GiftCatalogue.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QBuffer>
#include <QPainter>

#include <cstdio>

namespace {

// One staged file of the resource library. type and name form the alias in ResModule.qrc, and
// stagedFile is the path rcc reads for it.
struct Resource
{
    QString type;
    QString name;
    QString stagedFile; // relative to the stage folder
    QByteArray data;
};

// Writes every output in a fixed order through put and stops at the first failure, leaving the
// reason in m_error. addResource records each staged file, so run can list all of them in
// ResModule.qrc once the library part is done. When a sheet path is given, pictures are collected
// in m_sheet and drawn last by writeSheet.
class Generator
{
public:
    // main passes both folders already made absolute.
    Generator(const QString &programDir, const QString &stageDir) : m_program(programDir), m_stage(stageDir) {}

    // Returns false at the first failure, after which error() holds the reason. An empty sheetPath
    // means no contact sheet.
    bool run(const QString &sheetPath);
    const QString &error() const { return m_error; }

private:
    bool put(const QString &path, const QByteArray &data);
    bool addResource(const QString &type, const QString &name, const QString &ext, const QByteArray &data);
    bool addStrip(const QString &name, const pictures::Strip &strip);
    bool addGif(const QString &name, const QList<gifwriter::Frame> &frames, bool dither);
    QByteArray embedded(const QString &name);
    bool writeSheet(const QString &path);
    bool writeEmotions();
    bool writeColorWords();

    QString m_program;
    QString m_stage;
    // Kept in the order added, which is also the order of the entries in ResModule.qrc.
    QList<Resource> m_resources;
    // Drawn top to bottom in the order of appending. Every append is guarded by m_wantSheet, so
    // the list stays empty without --sheet.
    QList<QPair<QString, QImage>> m_sheet; // caption, picture (first frame)
    bool m_wantSheet = false;
    QString m_error;
};

// An empty array is how embedded and the installfiles builders report failure, so put refuses it
// rather than writing an empty file. Non-empty data goes to canvas::writeFileAtomic, which reports
// into m_error.
bool Generator::put(const QString &path, const QByteArray &data)
{
    if (data.isEmpty()) {
        m_error = QStringLiteral("nothing to write for %1").arg(path);
        return false;
    }
    return canvas::writeFileAtomic(path, data, &m_error);
}

bool Generator::addResource(const QString &type, const QString &name, const QString &ext, const QByteArray &data)
{
    // For example, type "BMP", name "UserLevel" and extension "bmp" give "BMP/UserLevel.bmp". The
    // same relative string serves as both the file under the stage folder and the path in the qrc.
    const QString staged = type + QLatin1Char('/') + name + QLatin1Char('.') + ext;
    if (!put(m_stage + QLatin1Char('/') + staged, data))
        return false;
    // Recorded only after a successful write, so the qrc never lists a file that was not written.
    m_resources.append({type, name, staged, data});
    return true;
}

bool Generator::addStrip(const QString &name, const pictures::Strip &strip)
{
    if (m_wantSheet)
        m_sheet.append({name, strip.image});
    // Strips are staged as BMP files, whatever key colour they carry.
    return addResource(QStringLiteral("BMP"), name, QStringLiteral("bmp"), canvas::encodeImage(strip.image, "BMP"));
}

bool Generator::addGif(const QString &name, const QList<gifwriter::Frame> &frames, bool dither)
{
    gifwriter::Options options;
    options.dither = dither;
    const QByteArray gif = gifwriter::encode(frames, options);
    // Only the first frame goes on the sheet. The emptiness test is needed because first() on an
    // empty QList is not allowed.
    if (m_wantSheet && !frames.isEmpty())
        m_sheet.append({name, frames.first().image});
    return addResource(QStringLiteral("GIF"), name, QStringLiteral("gif"), gif);
}

QByteArray Generator::embedded(const QString &name)
{
    // Read from the generator's own Qt resources, under the :/data/ prefix.
    QFile f(QStringLiteral(":/data/") + name);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("the generator lacks its data file %1").arg(name);
        return {};
    }
    return f.readAll();
}

bool Generator::run(const QString &sheetPath)
{
    m_wantSheet = !sheetPath.isEmpty();

    // Resource library.
    if (!addStrip(QStringLiteral("UserLevel"), pictures::userLevelStrip())
        || !addStrip(QStringLiteral("UserOrder"), pictures::userOrderStrip())
        || !addStrip(QStringLiteral("HallNavigation"), pictures::hallNavigationStrip())
        || !addStrip(QStringLiteral("MicroType"), pictures::microTypeStrip())
        || !addStrip(QStringLiteral("UserHead"), pictures::userHeadStrip()))
        return false;
    const QImage hint = pictures::loginHint();
    if (m_wantSheet)
        m_sheet.append({QStringLiteral("loginhint"), hint});
    if (!addResource(QStringLiteral("JPG"), QStringLiteral("loginhint"), QStringLiteral("jpg"),
                     canvas::encodeImage(hint, "JPG", 92)))
        return false;
    if (!addGif(QStringLiteral("imageLoginBar"), pictures::loginBar(), true)
        || !addGif(QStringLiteral("gifDownLoad"), pictures::downloadBar(), true)
        || !addGif(QStringLiteral("gifVideoBack"), pictures::videoBack(), true)
        || !addGif(QStringLiteral("gifVideoWait"), pictures::videoWait(), false)
        || !addGif(QStringLiteral("icoinfos"), pictures::iconLegend(), false))
        return false;
    for (const QString &page : {QStringLiteral("template"), QStringLiteral("editor")}) {
        // The pages are stored as UTF-8 and converted to GBK by gbkPage before staging. An empty
        // read means embedded has already set the reason.
        const QByteArray html = embedded(page + QStringLiteral(".html"));
        if (html.isEmpty()
            || !addResource(QStringLiteral("html"), page, QStringLiteral("html"),
                            installfiles::gbkPage(QString::fromUtf8(html))))
            return false;
    }

    const QImage badge = pictures::managerBadge();
    if (m_wantSheet)
        m_sheet.append({QStringLiteral("pngUserList"), badge});
    if (!addResource(QStringLiteral("PNG"), QStringLiteral("pngUserList"), QStringLiteral("png"),
                     canvas::encodeImage(badge, "PNG")))
        return false;

    const QImage bar = pictures::spectrumBar();
    if (m_wantSheet)
        m_sheet.append({QStringLiteral("gauge_spectrum"), bar});
    if (!addResource(QStringLiteral("PNG"), QStringLiteral("gauge_spectrum"), QStringLiteral("png"),
                     canvas::encodeImage(bar, "PNG")))
        return false;

    // Each alias is "type/name" without an extension. For example, BMP/UserLevel.bmp is listed as
    // :/BMP/UserLevel under the "/" prefix.
    QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const Resource &r : m_resources)
        qrc += QStringLiteral("  <file alias=\"%1/%2\">%3</file>\n").arg(r.type, r.name, r.stagedFile).toUtf8();
    qrc += "</qresource>\n</RCC>\n";
    // Written only after all addResource calls, so the list is complete.
    if (!put(m_stage + QStringLiteral("/ResModule.qrc"), qrc))
        return false;

    // Program folder.
    for (const QString &skin : {QStringLiteral("skin1.skn"), QStringLiteral("skin2.skn")}) {
        const QByteArray sheet = embedded(skin);
        // The emptiness test comes before put, so the reason set by embedded is kept instead of
        // being replaced by put's "nothing to write".
        if (sheet.isEmpty() || !put(m_program + QStringLiteral("/SkinRes/Default/") + skin, sheet))
            return false;
    }
    if (!put(m_program + QStringLiteral("/Filter.txt"), installfiles::filterFile()))
        return false;
    // The same ordering applies here: loginServersFile fills m_error itself, and the isEmpty test
    // returns before put could overwrite it.
    QByteArray ini = installfiles::loginServersFile(&m_error);
    if (ini.isEmpty() || !put(m_program + QStringLiteral("/loginsl.dat"), ini))
        return false;
    ini = installfiles::webUrlFile(&m_error);
    if (ini.isEmpty() || !put(m_program + QStringLiteral("/WebUrl.ini"), ini))
        return false;
    // The program's version resource: read by the client for the login service's version check, and
    // rewritten by the update program.
    if (!put(m_program + QStringLiteral("/ChatRoom.version"), installfiles::versionFile()))
        return false;
    const QImage note = pictures::noteBackground();
    if (m_wantSheet)
        m_sheet.append({QStringLiteral("NoteBK"), note});
    if (!put(m_program + QStringLiteral("/Dat/NoteBK.bmp"), canvas::encodeImage(note, "BMP")))
        return false;
    // A grid of 8 columns by 5 rows of 16-pixel cells. Badge n goes to column n % 8 and row n / 8;
    // for example, n = 9 lands at (16, 16). The grid is drawn even when no sheet is wanted.
    QImage badges(16 * 8, 16 * 5, QImage::Format_ARGB32_Premultiplied);
    badges.fill(Qt::white);
    int n = 0;
    for (int code : icons::badgeCodes()) {
        const QList<gifwriter::Frame> frames = pictures::badge(code);
        if (!put(m_program + QStringLiteral("/Dat/%1.gif").arg(code), gifwriter::encode(frames)))
            return false;
        QPainter p(&badges);
        p.drawImage((n % 8) * 16, (n / 8) * 16, frames.first().image);
        ++n;
    }
    if (m_wantSheet)
        m_sheet.append({QStringLiteral("Dat badges"), badges});

    // The seal catalogue and its pictures.
    ini = seals::iniFile(&m_error);
    if (ini.isEmpty() || !put(m_program + QStringLiteral("/Seal/seal.ini"), ini))
        return false;
    const QList<seals::Seal> catalogue = seals::catalogue();
    // Seals are laid out by column: seal i goes to column i / 3 and row i % 3, and each cell
    // stacks the dialog picture above the list picture. Five columns with 3-pixel gaps take 5 ×
    // width + 15 pixels, inside the 16 allowed.
    QImage sealSheet(seals::kDialogSize.width() * 5 + 16, (seals::kDialogSize.height() + seals::kListSize.height() + 8) * 3,
                     QImage::Format_RGB32);
    sealSheet.fill(Qt::white);
    for (int i = 0; i < catalogue.size(); ++i) {
        const seals::Seal &seal = catalogue[i];
        const QString stem = m_program + QStringLiteral("/Seal/") + seals::fileStem(seal.id);
        const QImage big = seals::dialogPicture(seal);
        const QImage small = seals::listPicture(seal);
        if (!put(stem + QStringLiteral(".bmp"), canvas::encodeImage(big, "BMP"))
            || !put(stem + QStringLiteral(".png"), canvas::encodeImage(small, "PNG")))
            return false;
        QPainter p(&sealSheet);
        const int x = (i / 3) * (seals::kDialogSize.width() + 3);
        const int y = (i % 3) * (seals::kDialogSize.height() + seals::kListSize.height() + 8);
        p.drawImage(x, y, big);
        p.drawImage(x, y + seals::kDialogSize.height() + 2, small);
    }
    if (m_wantSheet)
        m_sheet.append({QStringLiteral("Seal"), sealSheet});

    // The gift catalogues and one picture per gift, named as the catalogue reader looks for them.
    const QList<QPair<QString, QList<gifts::Category>>> giftFiles = {
        {QStringLiteral("gift.xml"), gifts::mainCatalogue()}, {QStringLiteral("WorldGift.xml"), gifts::worldCatalogue()}};
    // 10 by 5 cells of 34 pixels, each picture inset by 2. shown runs across both catalogues, so
    // the second one continues where the first stopped.
    QImage giftSheet(10 * 34, 5 * 34, QImage::Format_RGB32);
    giftSheet.fill(Qt::white);
    int shown = 0;
    for (const auto &[file, catalogue] : giftFiles) {
        if (!put(m_program + QStringLiteral("/GiftItem/") + file, gifts::xmlFile(catalogue)))
            return false;
        for (const gifts::Category &category : catalogue) {
            for (const gifts::Gift &gift : category.gifts) {
                const QImage img = gifts::picture(gift);
                if (!put(m_program + QStringLiteral("/GiftItem/") + giftcatalogue::PictureName(gift.id),
                         canvas::encodeImage(img, "BMP")))
                    return false;
                QPainter p(&giftSheet);
                p.drawImage((shown % 10) * 34 + 2, (shown / 10) * 34 + 2, img);
                ++shown;
            }
        }
    }
    if (m_wantSheet)
        m_sheet.append({QStringLiteral("GiftItem"), giftSheet});

    // Short-circuit order: emotions, then colour words, and the sheet last, so that it includes
    // the pictures both of them append.
    return writeEmotions() && writeColorWords() && (!m_wantSheet || writeSheet(sheetPath));
}

bool Generator::writeEmotions()
{
    // The emotion folder: every picture and the catalogue; the member pictures also under VIPEmotions/, where
    // the member codes of the chat text look for them (numbered from 1 in their group).
    const QList<emotions::Emotion> all = emotions::catalogue();
    // 16 cells of 26 pixels per row, with rows rounded up: 40 emotions give (40 + 15) / 16 = 3
    // rows.
    QImage sheet(26 * 16, 26 * ((int(all.size()) + 15) / 16), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    int member = 0;
    for (int i = 0; i < all.size(); ++i) {
        const QList<gifwriter::Frame> frames = emotions::frames(all[i]);
        const QByteArray gif = gifwriter::encode(frames);
        if (!put(m_program + QStringLiteral("/emotions/%1.gif").arg(all[i].number), gif))
            return false;
        // ++member runs only when the emotion is a member one. If emotions 0 and 3 are the
        // members, they become VIPEmotions/1.gif and 2.gif, whatever their numbers are.
        if (all[i].member && !put(m_program + QStringLiteral("/VIPEmotions/%1.gif").arg(++member), gif))
            return false;
        QPainter p(&sheet);
        p.drawImage((i % 16) * 26 + 1, (i / 16) * 26 + 1, frames.first().image);
    }
    if (m_wantSheet)
        m_sheet.append({QStringLiteral("emotions"), sheet});
    // The catalogue file is written after all the pictures it can name.
    return put(m_program + QStringLiteral("/emotions/faceconfig.xml"), emotions::faceConfigFile());
}

bool Generator::writeColorWords()
{
    const QList<colorwordart::Word> words = colorwordart::words();
    // Two banners per row, with rows rounded up: 5 words give 3 rows.
    QImage sheet(colorwordart::kBannerSize.width() * 2, colorwordart::kBannerSize.height() * ((int(words.size()) + 1) / 2),
                 QImage::Format_RGB32);
    sheet.fill(Qt::white);
    for (int i = 0; i < words.size(); ++i) {
        const QList<gifwriter::Frame> frames = colorwordart::banner(words[i]);
        if (!put(m_program + QStringLiteral("/ColorWord/") + words[i].picture, gifwriter::encode(frames)))
            return false;
        QPainter p(&sheet);
        p.drawImage((i % 2) * colorwordart::kBannerSize.width(), (i / 2) * colorwordart::kBannerSize.height(),
                    frames.first().image);
    }
    if (m_wantSheet)
        m_sheet.append({QStringLiteral("ColorWord"), sheet});
    return put(m_program + QStringLiteral("/ColorWord/word.xml"), colorwordart::wordFile());
}


bool Generator::writeSheet(const QString &path)
{
    // Each picture enlarged by a whole factor so that pixels stay visible, stacked with its name.
    int width = 0, height = 0;
    // The factor is 3 when both sides are at most 200, otherwise 2 when the width is at most 520,
    // otherwise 1. For example, 400 × 120 gets 2 and 600 × 50 gets 1.
    auto factor = [](const QImage &img) { return img.width() <= 200 && img.height() <= 200 ? 3 : img.width() <= 520 ? 2 : 1; };
    for (const auto &[caption, img] : m_sheet) {
        width = std::max(width, img.width() * factor(img));
        // Each entry takes its scaled height plus 26 pixels: the 22-pixel caption band and 4
        // pixels of spacing, as the drawing loop below advances y.
        height += img.height() * factor(img) + 26;
    }
    // Adds 10-pixel margins left and right; the extra height leaves room for the start at y = 4.
    QImage sheet(width + 20, height + 10, QImage::Format_RGB32);
    sheet.fill(QColor(0xC8, 0xCC, 0xD2));
    QPainter p(&sheet);
    p.setFont(canvas::cjkFont(14, true));
    int y = 4;
    for (const auto &[caption, img] : m_sheet) {
        p.setPen(Qt::black);
        p.drawText(10, y + 16, caption);
        y += 22;
        const int f = factor(img);
        p.drawImage(QRect(10, y, img.width() * f, img.height() * f), img);
        y += img.height() * f + 4;
    }
    // The painter is ended before save, so the image is no longer being painted when it is
    // written.
    p.end();
    if (!sheet.save(path, "PNG")) {
        m_error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Defaults to the offscreen platform so the tool runs without a display. A value already set
    // in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawing text with QPainter needs a QGuiApplication, even though no window is ever shown.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the installation data of the program folder."));
    parser.addHelpOption();
    const QCommandLineOption programOpt(QStringLiteral("program-dir"), QStringLiteral("Program folder."),
                                        QStringLiteral("folder"));
    const QCommandLineOption stageOpt(QStringLiteral("stage"), QStringLiteral("Folder for the resource library sources."),
                                      QStringLiteral("folder"));
    const QCommandLineOption sheetOpt(QStringLiteral("sheet"), QStringLiteral("Also write a contact sheet PNG."),
                                      QStringLiteral("png"));
    parser.addOption(programOpt);
    parser.addOption(stageOpt);
    parser.addOption(sheetOpt);
    // process() handles --help and rejects unknown options by exiting.
    parser.process(app);
    if (!parser.isSet(programOpt) || !parser.isSet(stageOpt)) {
        std::fprintf(stderr, "qvinstallgen: --program-dir and --stage are required\n");
        // Exit code 2 is for a usage error and 1 for a generation failure.
        return 2;
    }
    // Relative folders are resolved against the current directory once, here.
    Generator gen(QDir(parser.value(programOpt)).absolutePath(), QDir(parser.value(stageOpt)).absolutePath());
    if (!gen.run(parser.value(sheetOpt))) {
        std::fprintf(stderr, "qvinstallgen: %s\n", qPrintable(gen.error()));
        return 1;
    }
    return 0;
}
