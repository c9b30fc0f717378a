/*
 * Builds gift definitions from a catalogue document: each child of the root is a category and each
 * grandchild a gift, with attributes read as text and then converted. Numbers that fail to parse
 * or fall outside their field's range become 0, and texts are passed through GBK and cut to byte
 * limits. ReadFile checks the file and its size before handing its UTF-8 text to Parse.
 */
#include "GiftCatalogue.h"

#include "Gbk.h"
#include "XmlTagParser.h"

#include <QFile>

namespace giftcatalogue {

namespace {

// Delphi's StrToIntDef with 0: a decimal number (optionally signed, blanks around it) or 0.
qint64 number(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

qint16 small(const QString &text)
{
    const qint64 v = number(text);
    // Out of range gives 0, not a clamped value: "40000" gives 0.
    return v >= -32768 && v <= 32767 ? qint16(v) : qint16(0);
}

qint32 whole(const QString &text)
{
    const qint64 v = number(text);
    return v >= INT32_MIN && v <= INT32_MAX ? qint32(v) : 0;
}

// What survives a trip through GBK, cut to maxBytes without splitting a character.
QString gbkText(const QString &text, int maxBytes)
{
    return gbk::decode(gbk::encodeCut(text, maxBytes));
}

} // namespace

QList<GiftDefinition> Parse(const QString &xmlText)
{
    QList<GiftDefinition> out;
    const std::unique_ptr<TXMLTag> root = TXMLTagParser::ParseXmlText(xmlText);
    if (!root)
        return out;
    for (const TXMLTag *category : TXMLTagParser::ChildTags(root.get())) {
        const qint16 categoryId = small(TXMLTagParser::AttrValue(category, QStringLiteral("id")));
        for (const TXMLTag *gift : TXMLTagParser::ChildTags(category)) {
            GiftDefinition g;
            g.id = small(TXMLTagParser::AttrValue(gift, QStringLiteral("id")));
            g.category = categoryId;
            // Two bytes hold one double-byte character or at most two ASCII characters.
            g.unit = gbkText(TXMLTagParser::AttrValue(gift, QStringLiteral("unit")), 2);
            g.kind = small(TXMLTagParser::AttrValue(gift, QStringLiteral("type")));
            g.name = gbkText(TXMLTagParser::AttrValue(gift, QStringLiteral("name")), 20);
            g.value = whole(TXMLTagParser::AttrValue(gift, QStringLiteral("value")));
            // Only the exact text "1"; " 1" or "true" give false.
            g.simple = TXMLTagParser::AttrValue(gift, QStringLiteral("simple")) == QLatin1String("1");
            out.append(g);
        }
    }
    return out;
}

std::optional<QList<GiftDefinition>> ReadFile(const QString &path)
{
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A catalogue is a few kilobytes; anything far larger is not one.
    constexpr qint64 MaxBytes = 4 * 1024 * 1024;
    // An oversized file gives an empty catalogue rather than nullopt, so callers can tell it from
    // a missing or unreadable file.
    if (f.size() > MaxBytes)
        return QList<GiftDefinition>{};
    return Parse(QString::fromUtf8(f.readAll()));
}

QString PictureName(int giftNumber)
{
    // Numbers wider than three digits print in full: 1234 gives "1234.bmp".
    return QString::asprintf("%3d.bmp", giftNumber);
}

} // namespace giftcatalogue
