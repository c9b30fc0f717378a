// The gift catalogue's loading and lookups (TGiftInfoManager, declared in Catalogues.h).
#include "Catalogues.h"

#include "GiftCatalogue.h"

#include <QFileInfo>
#include <QImageReader>

void TGiftInfoManager::LoadCatalogue(const QString &path)
{
    const auto read = giftcatalogue::ReadFile(path);
    // A catalogue that cannot be read leaves both the gifts and the pictures as they were.
    if (!read)
        return;
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    // A transparent picture of the list's own size, used in place of any gift picture that is
    // absent, unreadable or rejected by the list, so each gift attempts to add exactly one picture
    // in definition order.
    QImage blank(pictures.width(), pictures.height(), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    for (const GiftDefinition &d : *read) {
        TGiftInfo g;
        g.id = d.id;
        g.category = d.category;
        g.unit = d.unit;
        g.kind = d.kind;
        g.name = d.name;
        g.value = d.value;
        g.simple = d.simple;
        gifts.add(QString::number(d.id), g);
        QImageReader reader(folder + giftcatalogue::PictureName(d.id));
        // A picture file that is missing or unreadable yields a null image, which the next line
        // replaces with the blank.
        const QImage picture = reader.canRead() ? reader.read() : QImage();
        if (pictures.add(picture.isNull() ? blank : picture) < 0)
            pictures.add(blank);
    }
}

bool TGiftInfoManager::IsTopGift(qint16 giftNumber) const
{
    const TGiftInfo *g = Find(giftNumber);
    if (!g)
        return false;
    // Gifts of equal value count as top: with two gifts both worth 100, each of them is a top
    // gift.
    for (int i = 0; i < gifts.count(); ++i)
        if (gifts.at(i)->value > g->value)
            return false;
    return true;
}

QString TGiftInfoManager::UnitOf(qint16 giftNumber) const
{
    const TGiftInfo *g = Find(giftNumber);
    // A unit that is empty or only whitespace falls back to the default measure word.
    if (!g || g->unit.trimmed().isEmpty())
        return QStringLiteral("个");
    return g->unit;
}

qint16 TGiftInfoManager::GetQuickGift() const
{
    // A set QuickGiftID always wins; otherwise the first simple gift in list order is used, and 0
    // means there is none.
    if (QuickGiftID != 0)
        return QuickGiftID;
    for (int i = 0; i < gifts.count(); ++i)
        if (gifts.at(i)->simple)
            return gifts.at(i)->id;
    return 0;
}
