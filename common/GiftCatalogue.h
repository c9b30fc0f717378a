#pragma once
// The gift catalogue files ("GiftItem/gift.xml", "GiftItem/WorldGift.xml"): UTF-8 XML whose root holds one
// element per category, each holding one element per gift. Element names are not examined; only the
// attributes count: a category's "id"; a gift's "id", "unit", "type", "name", "value" and "simple".
// The client's catalogues and the platform's price list read the same files through this reader.
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

struct GiftDefinition
{
    qint16 id = 0;       // gift number (0 if the attribute is not a number)
    qint16 category = 0; // 1 浪漫 .. 6 幸运
    QString unit;        // at most one GBK character; empty = "个"
    qint16 kind = 0;     // see giftcatalogue::Kind
    QString name;        // at most 20 GBK bytes
    qint32 value = 0;    // price in coins
    bool simple = false; // quick-gift candidate ("simple" is exactly "1")
};

namespace giftcatalogue {

// Kinds with a meaning of their own; every other value is an ordinary gift (paid in gift points).
enum Kind : qint16 {
    CoinGift = 3,      // the receiver earns coins instead of gift points
    AttachMessage = 4, // sent with a message (category 5)
    Cheque = 5,
    Lucky = 6,
    Group = 7,
    FairyShower = 8,
};

// The receiver of a gift of this kind earns coins (else gift points).
inline bool EarnsCoins(int kind) { return kind == CoinGift || kind == Cheque; }

// The gifts of a document in document order; a document that cannot be parsed gives none. Texts are
// reduced to what GBK can hold (other characters become '?') and cut to their field sizes.
QList<GiftDefinition> Parse(const QString &xmlText);
// Reads the file as UTF-8 and parses it; nothing when the file does not exist or cannot be read.
std::optional<QList<GiftDefinition>> ReadFile(const QString &path);
// The picture file of a gift: the number right-aligned in three characters, "%3d.bmp" ("  7.bmp").
QString PictureName(int giftNumber);

// Group codes a fairy shower may be given to.
enum Group : qint32 { AllHosts = -2, AllManagers = -3, VipAndAbove = -4, RegisteredAndAbove = -5 };
inline bool IsGroupCode(qint32 code) { return code <= AllHosts && code >= RegisteredAndAbove; }

// Cheques: the amount is in units of ten thousand coins, from 50 to 5000.
constexpr qint32 ChequeMin = 50;
constexpr qint32 ChequeMax = 5000;
constexpr qint64 ChequeUnit = 10000;

// Counts a single gift transaction may carry.
constexpr qint32 MaxCount = 999999;

} // namespace giftcatalogue
