/*
 * Reads the seal catalogue from its ini file into a seal list with matching dialog pictures, and
 * maps seal numbers to small pictures loaded on demand into a separate picture list. LoadSealTable
 * checks every section before changing the list, then appends seals and pictures in step.
 * SealPictureIndex caches each seal's small-picture index on the seal itself. LoadSealTableOnce
 * loads only while the list is empty and logs the reason for a failure.
 */
#include "SealTable.h"

#include "CommonServices.h"
#include "Gbk.h"
#include "IniFile.h"
#include "ResModule.h"

#include <QFileInfo>

namespace {

QString sealPicture(const QString &programDir, qint32 id, const char *extension)
{
    // The ID is zero-padded to three digits, so ID 7 gives "Seal/007" followed by the extension.
    return programDir + QStringLiteral("Seal/") + QString::asprintf("%.3d", int(id)) + QLatin1String(extension);
}

} // namespace

int LoadSealTable(TSealList &list, TImageList &imgSeal, const QString &programDir, QString *error)
{
    const QString path = programDir + QStringLiteral("Seal/seal.ini");
    // Every failure returns 0 and leaves list and imgSeal unchanged, since nothing is added before
    // the reading loop has finished.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return 0;
    };
    if (!QFileInfo::exists(path))
        return fail(QStringLiteral("%1 is missing").arg(path));
    const IniFile ini(path);
    // Every seal is read before any is added: a broken catalogue adds nothing rather than half of itself.
    const int count = ini.readInteger(QStringLiteral("Count"), QStringLiteral("Count"), 0);
    if (count < 0 || count > MaxSeals)
        return fail(QStringLiteral("%1: Count %2 is outside 0 to %3").arg(path, QString::number(count), QString::number(MaxSeals)));
    QList<TSealInfo> read;
    for (int i = 1; i <= count; ++i) {
        const QString section = QString::number(i);
        if (!ini.sectionExists(section))
            return fail(QStringLiteral("%1: section [%2] of %3 is missing").arg(path, section, QString::number(count)));
        TSealInfo seal;
        seal.id = ini.readInteger(section, QStringLiteral("ID"), 101);
        seal.type = qint16(ini.readInteger(section, QStringLiteral("Type"), 1));
        seal.name = gbk::cutText(ini.readString(section, QStringLiteral("Name")), 20);
        seal.value = ini.readInteger(section, QStringLiteral("Value"), 500);
        seal.time = ini.readInteger(section, QStringLiteral("Time"), 50);
        // The engine's number of the seal; an ID or type that would not fit it makes the file broken.
        if (seal.id < 0 || seal.id > 999 || seal.type < 0 || seal.type > 999)
            return fail(QStringLiteral("%1: seal [%2] has ID %3 and Type %4")
                            .arg(path, section, QString::number(seal.id), QString::number(seal.type)));
        // Example: Type 2 and ID 15 give seal number 2015. The 0 to 999 checks keep the ID within
        // the last three digits.
        seal.sealNumber = qint32(seal.type) * 1000 + seal.id;
        // -1 marks the small picture as not yet loaded; SealPictureIndex fills it in later.
        seal.pngIndex = -1;
        read.append(seal);
    }
    // The dialog takes a seal's picture by the seal's place in the list: a seal without a picture file gets
    // a blank one, so that the seals after it keep their own.
    const int first = list.count();
    // Pads imgSeal up to the seals already listed. With 3 seals and 1 picture, two blank pictures
    // are added first.
    while (imgSeal.count() < first)
        imgSeal.add(BlankSealPicture(imgSeal));
    for (const TSealInfo &seal : read) {
        list.add(QString::number(seal.sealNumber), seal);
        const QImage picture(sealPicture(programDir, seal.id, ".bmp"));
        // A file that fails to load or to be added still takes one slot, as a blank picture.
        if (picture.isNull() || imgSeal.add(picture) < 0)
            imgSeal.add(BlankSealPicture(imgSeal));
    }
    if (error)
        error->clear();
    return count;
}

QImage BlankSealPicture(const TImageList &imgSeal)
{
    QImage blank(qMax(1, imgSeal.width()), qMax(1, imgSeal.height()), QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    return blank;
}

bool IsBlankSealPicture(const QImage &picture)
{
    if (picture.isNull())
        return true;
    // Only a picture with an alpha channel can be blank. One without alpha counts as visible,
    // however dark it is.
    if (!picture.hasAlphaChannel())
        return false;
    // Converted to ARGB32 so each pixel reads as a QRgb, and the first pixel with nonzero alpha
    // ends the scan.
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 0)
                return false;
    }
    return true;
}

QString SealHint(const TSealInfo &seal)
{
    // One arg() call, so that a name holding "%2" cannot take the price's place.
    return QStringLiteral("%1(全区),价格:%2金币,时效: %3分钟")
        .arg(seal.name, QString::number(seal.value), QString::number(seal.time));
}

int SealPictureIndex(TSealList &list, TPngList &pngSeal, const QString &programDir, int sealNumber)
{
    if (sealNumber <= 0)
        return -1;
    TSealInfo *seal = list.find(QString::number(sealNumber));
    if (!seal)
        return -1;
    // A missing .png leaves pngIndex at -1, so the file is checked again on the next call.
    if (seal->pngIndex < 0) {
        const QString png = sealPicture(programDir, seal->id, ".png");
        if (QFileInfo::exists(png))
            seal->pngIndex = qint16(pngSeal.addFile(png));
    }
    return seal->pngIndex >= 0 ? seal->pngIndex : -1;
}

int SealPictureIndex(TgResModule *res, int sealNumber)
{
    if (!res || !res->sealList())
        return -1;
    return SealPictureIndex(*res->sealList(), res->PngSeal, res->programDir(), sealNumber);
}

void LoadSealTableOnce(TgResModule *res)
{
    // A failed load leaves the list empty, so a later room window tries again.
    if (res && res->sealList() && res->sealList()->isEmpty()) {
        QString error;
        LoadSealTable(*res->sealList(), res->imgSeal, res->programDir(), &error);
        if (!error.isEmpty())
            WriteLog(QStringLiteral("seal catalogue not read: %1").arg(error));
    }
}
