#include "SealTable.h"

#include "Gbk.h"
#include "IniFile.h"
#include "ResModule.h"

#include <QFileInfo>

namespace {

QString sealPicture(const QString &programDir, qint32 id, const char *extension)
{
    return programDir + QStringLiteral("Seal/") + QString::asprintf("%.3d", int(id)) + QLatin1String(extension);
}

} // namespace

int LoadSealTable(TSealList &list, TImageList &imgSeal, const QString &programDir)
{
    const QString path = programDir + QStringLiteral("Seal/seal.ini");
    if (!QFileInfo::exists(path))
        return 0;
    const IniFile ini(path);
    const int count = ini.readInteger(QStringLiteral("Count"), QStringLiteral("Count"), 0);
    const int first = list.count();
    for (int i = 1; i <= count; ++i) {
        const QString section = QString::number(i);
        TSealInfo seal;
        seal.id = ini.readInteger(section, QStringLiteral("ID"), 101);
        seal.type = qint16(ini.readInteger(section, QStringLiteral("Type"), 1));
        seal.name = gbk::cutText(ini.readString(section, QStringLiteral("Name")), 20);
        seal.value = ini.readInteger(section, QStringLiteral("Value"), 500);
        seal.time = ini.readInteger(section, QStringLiteral("Time"), 50);
        seal.sealNumber = qint32(seal.type) * 1000 + seal.id;
        seal.pngIndex = -1;
        list.add(QString::number(seal.sealNumber), seal);
    }
    for (int i = first; i < list.count(); ++i) {
        const QString bmp = sealPicture(programDir, list.at(i)->id, ".bmp");
        if (QFileInfo::exists(bmp))
            imgSeal.add(QImage(bmp));
    }
    return list.count() - first;
}

int SealPictureIndex(TSealList &list, TPngList &pngSeal, const QString &programDir, int sealNumber)
{
    if (sealNumber <= 0)
        return -1;
    TSealInfo *seal = list.find(QString::number(sealNumber));
    if (!seal)
        return -1;
    if (seal->pngIndex < 0) {
        const QString png = sealPicture(programDir, seal->id, ".png");
        if (QFileInfo::exists(png))
            seal->pngIndex = qint16(pngSeal.addFile(png));
    }
    return seal->pngIndex >= 0 ? seal->pngIndex : -1;
}

int SealPictureIndex(int sealNumber)
{
    if (!gResModule || !gResModule->sealList())
        return -1;
    return SealPictureIndex(*gResModule->sealList(), gResModule->PngSeal, gResModule->programDir(), sealNumber);
}

void LoadSealTableOnce()
{
    if (gResModule && gResModule->sealList() && gResModule->sealList()->isEmpty())
        LoadSealTable(*gResModule->sealList(), gResModule->imgSeal, gResModule->programDir());
}
