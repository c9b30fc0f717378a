/*
 * Builds the module that holds what many windows share. The constructor resets the two session
 * values, installs the log handler and opens the resource library before anything reads pictures
 * from it. It then reads the skins, creates the catalogues, reads the filter list and cuts the
 * image lists. The gift catalogues are filled by one std::async task: startGiftLoading launches
 * it, and waitGiftLoading or the destructor waits for it. Both skin and filter files are read up
 * to the same 16 MiB cap.
 */
#include "ResModule.h"

#include <QFileInfo>

#include "Application.h"
#include "CommonServices.h"
#include "Gbk.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>

qint16 gAlternateAddressSwitch = 0;
qint32 gRoomsEnteredCount = 0;
TgResModule *gResModule = nullptr;

namespace {

// Largest skin or filter file read; anything beyond is ignored.
constexpr qint64 MaxTextFileSize = 16 * 1024 * 1024;

// Whole text of a UTF-8 style sheet, or empty when the file is missing or unreadable.
QString readSkin(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QString();
    // A longer file is cut at MaxTextFileSize bytes without any error, so only its first 16 MiB
    // are used.
    QByteArray bytes = file.read(MaxTextFileSize);
    // The UTF-8 byte order mark is dropped so it does not end up as a character in front of the
    // first style rule.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

} // namespace

TgResModule::TgResModule()
{
    gAlternateAddressSwitch = 0;
    gRoomsEnteredCount = 0;

    // The lambda captures nothing, so it does not depend on this module; the destructor still
    // removes it.
    TApplication::setExceptionHandler([](const QString &message) { WriteLog(message); });

    m_programDir = ProgramDir();

    // Must be opened before loadImageLists, which reads every picture through m_resDll; a missing
    // file only yields no pictures.
    m_resDll = std::make_unique<TResDLL>(m_programDir + QStringLiteral("ResModule.rcc"));

    loadSkins();

    m_emotions = std::make_unique<TEmotionManager>();
    // The gift catalogues only keep their XML paths here; startGiftLoading reads them later
    // through fileName().
    m_gifts = std::make_unique<TGiftInfoManager>(m_programDir + QStringLiteral("GiftItem/gift.xml"));
    m_worldGifts = std::make_unique<TGiftInfoManager>(m_programDir + QStringLiteral("GiftItem/WorldGift.xml"));
    m_colorWords = std::make_unique<TColorWordManager>();

    loadFilterList();

    m_sealList = std::make_unique<TSealList>();

    loadImageLists();
}

void TgResModule::startGiftLoading()
{
    // The future stays valid after wait(), so a second call after loading has finished also
    // returns, and the catalogues are never loaded twice.
    if (m_giftLoading.valid())
        return;
    // Raw pointers are captured; they stay usable because the destructor waits for the task before
    // it resets the managers.
    TGiftInfoManager *main = m_gifts.get();
    TGiftInfoManager *world = m_worldGifts.get();
    m_giftLoading = std::async(std::launch::async, [main, world] {
        // gift.xml is loaded before WorldGift.xml, and a missing file is skipped, so that
        // catalogue stays empty.
        for (TGiftInfoManager *m : {main, world})
            if (QFileInfo::exists(m->fileName()))
                m->LoadCatalogue(m->fileName());
    });
}

void TgResModule::waitGiftLoading()
{
    // wait() on a future that holds no task is undefined, so waiting before any start launches the
    // task first.
    if (!m_giftLoading.valid())
        startGiftLoading();
    m_giftLoading.wait();
}

TgResModule::~TgResModule()
{
    // This must come before the resets below, because the task may still be writing into m_gifts
    // and m_worldGifts.
    if (m_giftLoading.valid())
        m_giftLoading.wait();
    m_resDll.reset();
    m_sealList.reset();
    m_emotions.reset();
    m_gifts.reset();
    m_worldGifts.reset();
    m_colorWords.reset();
    m_filterList.clear();
    TApplication::setExceptionHandler(nullptr);
    // The global is cleared only when it points at this instance, so destroying another module
    // leaves the start-up pointer alone.
    if (gResModule == this)
        gResModule = nullptr;
}

void TgResModule::loadSkins()
{
    m_storedSkin1 = readSkin(m_programDir + QStringLiteral("SkinRes/Default/skin1.skn"));
    m_storedSkin2 = readSkin(m_programDir + QStringLiteral("SkinRes/Default/skin2.skn"));
}

void TgResModule::applySkin1(QApplication &app) const
{
    // An empty skin keeps the application's current style sheet instead of clearing it.
    if (!m_storedSkin1.isEmpty())
        app.setStyleSheet(m_storedSkin1);
}

void TgResModule::applySkin2(QWidget &roomFrame) const
{
    if (!m_storedSkin2.isEmpty())
        roomFrame.setStyleSheet(m_storedSkin2);
}

bool TgResModule::readLines(const QString &path, QStringList &lines, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    // The read is capped like the skins, and a read failure after a good open gets its own
    // message.
    const QByteArray bytes = file.read(MaxTextFileSize);
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("Cannot read file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    QString text;
    // The UTF-8 mark selects UTF-8 and is stripped; any other file is taken as GBK.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else
        text = gbk::decode(bytes);

    QStringList result;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Trace for "a\r\nb\rc\n" (n 7): the \r at 1 gives "a" and ++i skips the \n, so start is 3;
    // the \r at 4 gives "b"; the \n at 6 gives "c" and start becomes 7 = n, so no empty last entry
    // is added.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (ch != QLatin1Char('\r') && ch != QLatin1Char('\n'))
            continue;
        result.append(text.mid(start, i - start));
        if (ch == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        result.append(text.mid(start));
    // The output is assigned only on success, so a failed read leaves the caller's list as it was.
    lines = result;
    return true;
}

void TgResModule::loadFilterList()
{
    // A filter list that cannot be read is logged and left empty; creation goes on.
    QString error;
    if (!readLines(m_programDir + QStringLiteral("Filter.txt"), m_filterList, error)) {
        m_filterList.clear();
        WriteLog(error);
    }
}

void TgResModule::loadImageLists()
{
    TResDLL &res = *m_resDll;
    const QString bmp = QStringLiteral("BMP");
    // Both strips are appended to imgLstUserOrder, so the UserOrder pictures start at the index
    // after the last UserLevel picture.
    res.loadImageList(imgLstUserOrder, QStringLiteral("UserLevel"), bmp);
    res.loadImageList(imgLstUserOrder, QStringLiteral("UserOrder"), bmp);
    res.loadImageList(imgLstNavigation, QStringLiteral("HallNavigation"), bmp);
    res.loadImageList(imgLstMicro, QStringLiteral("MicroType"), bmp);
    res.loadImageList(FaceList, QStringLiteral("UserHead"), bmp);
    // A missing badge resource leaves pngUserList empty, and nothing is logged.
    if (const std::optional<QByteArray> badge = res.getStream(QStringLiteral("pngUserList"), QStringLiteral("PNG")))
        pngUserList.addData(*badge);
}
