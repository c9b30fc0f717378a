#pragma once
// The process-wide catalogues the resource module creates empty at start-up: emotions, the two gift
// catalogues, colour words and the seal list. Their loaders (the gift loader thread, the emotion and
// colour word readers, the first room window for seals) fill them later; the records live as long as
// their catalogue, so a pointer to one stays valid while the catalogue exists.
#include "ImageList.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <utility>
#include <vector>

// An ordered list of records, each under a key text. Order is insertion order; a duplicate key stays in
// the list and lookups find the first entry of a key.
template <typename T>
class TKeyedList
{
public:
    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }

    T *add(const QString &key, T record)
    {
        m_items.push_back(Item{key, std::make_unique<T>(std::move(record))});
        return m_items.back().record.get();
    }

    // Null for an index outside the list or a key that is not there.
    T *at(int index) const
    {
        return index >= 0 && index < count() ? m_items[size_t(index)].record.get() : nullptr;
    }
    QString keyAt(int index) const { return index >= 0 && index < count() ? m_items[size_t(index)].key : QString(); }
    int indexOf(const QString &key) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].key == key)
                return int(i);
        return -1;
    }
    T *find(const QString &key) const { return at(indexOf(key)); }

    void clear() { m_items.clear(); }

private:
    struct Item
    {
        QString key;
        std::unique_ptr<T> record;
    };
    std::vector<Item> m_items;
};

// One gift of a gift catalogue, keyed by the decimal text of its number.
struct TGiftInfo
{
    qint16 id = 0;       // gift number
    qint16 category = 0; // tab of the gift panel
    QString unit;        // measure word; empty shows the default one
    qint16 kind = 0;     // 5 cheque, 6 lucky gift, 7 group gift, 8 fairy shower, else ordinary
    QString name;
    qint32 value = 0;    // price in coins, 0 = no price shown
    bool simple = false; // quick-gift candidate
};
using PGiftInfo = TGiftInfo *;

// A gift catalogue: the gifts of one XML file in file order and one 30 x 30 picture per gift (picture i is
// gift i's: a gift whose picture file is missing or unreadable keeps a blank picture of its own, so that
// the pictures of later gifts do not move up). Filled once by the loading thread; read-only afterwards.
class TGiftInfoManager
{
public:
    // Full path of the catalogue's XML file; the file is read later by the loader.
    explicit TGiftInfoManager(const QString &fileName) : m_fileName(fileName) {}

    const QString &fileName() const { return m_fileName; }

    // Appends the gifts of the file and their pictures (the "%3d.bmp" files beside it). A missing file
    // adds nothing; a document that cannot be parsed gives no gifts.
    void LoadCatalogue(const QString &path);
    // In the catalogue and no gift of the catalogue dearer (ties count as top).
    bool IsTopGift(qint16 giftNumber) const;
    // The gift's unit; "个" for a gift not in the catalogue or an empty or blank unit.
    QString UnitOf(qint16 giftNumber) const;
    // QuickGiftID if set, else the first quick candidate, else 0.
    qint16 GetQuickGift() const;
    void SetQuickGift(qint16 giftNumber) { QuickGiftID = giftNumber; }
    qint32 GetQuickGiftCount() const { return QuickGiftCount; }
    void SetQuickGiftCount(qint32 count) { QuickGiftCount = count; }
    const TGiftInfo *Find(qint16 giftNumber) const { return gifts.find(QString::number(giftNumber)); }

    TKeyedList<TGiftInfo> gifts;
    TImageList pictures{30, 30};
    qint16 QuickGiftID = 0;
    qint32 QuickGiftCount = 1;

private:
    QString m_fileName;
};

struct TEmotionGroup
{
    QString type;
    QString tabName;
};

struct TEmotionFace
{
    QString fileName;
    QString type;
    QString name;
};

class TEmotionManager
{
public:
    TKeyedList<TEmotionGroup> groups; // keyed by type text
    TKeyedList<TEmotionFace> faces;   // keyed by file name
    bool loaded = false;              // true after the first load attempt
};

struct TColorWord
{
    QString index;
    QString name;
    QString html;
};

class TColorWordManager
{
public:
    TKeyedList<TColorWord> entries; // keyed by index text
    bool loaded = false;
};

// One seal of the seal catalogue, keyed in the seal list by the decimal text of its seal number.
struct TSealInfo
{
    qint32 sealNumber = 0; // Type x 1000 + ID
    qint16 pngIndex = -1;  // index in the resource module's PngSeal, -1 until loaded
    qint32 id = 0;
    qint16 type = 0;
    QString name;
    qint32 value = 0; // price in coins
    qint32 time = 0;  // minutes
};

using TSealList = TKeyedList<TSealInfo>;
