// The catalogue XML reader: any text (read as GBK, as the catalogues are) parses without crashing, and a
// tree it gives is consistent and survives being written back as XML: parsing that writing gives the same
// tree again, so nothing the reader kept depended on the leniency it allows.
#include "FuzzSupport.h"

#include "Gbk.h"
#include "XmlTagParser.h"

namespace {

QString escaped(const QString &s, bool attribute)
{
    QString out = s;
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    if (attribute)
        out.replace(u'"', QStringLiteral("&quot;"));
    return out;
}

// The tree as XML; a comment between data nodes keeps two of them from running together.
QString write(const TXMLTag *tag)
{
    QString out = u'<' + tag->Name;
    // Attributes in the order of their names: a hash's own order depends on how it was filled (a name
    // given twice in the text), and the same attributes must write the same way.
    QStringList names = tag->Attributes.keys();
    names.sort();
    for (const QString &name : names)
        out += u' ' + name + QStringLiteral("=\"") + escaped(tag->Attributes.value(name), true) + u'"';
    out += u'>';
    for (const auto &child : tag->Children) {
        QV_FUZZ_CHECK(!child->Name.isEmpty(), "every node has a name");
        if (child->NodeKind() == TXMLNode::Tag) {
            const auto *sub = static_cast<const TXMLTag *>(child.get());
            QV_FUZZ_CHECK(sub->Parent == tag, "a child's parent is its element");
            out += write(sub);
            continue;
        }
        const auto *data = static_cast<const TXMLCData *>(child.get());
        QV_FUZZ_CHECK(!data->Data.trimmed().isEmpty(), "no blank data nodes");
        if (child->NodeKind() == TXMLNode::CData) {
            QV_FUZZ_CHECK(child->Name == QStringLiteral("#CDATA") && !data->Data.contains(QStringLiteral("]]>")));
            out += QStringLiteral("<![CDATA[") + data->Data + QStringLiteral("]]>");
        } else {
            QV_FUZZ_CHECK(child->Name == QStringLiteral("#TEXT"));
            out += escaped(data->Data, false);
        }
        out += QStringLiteral("<!---->");
    }
    return out + QStringLiteral("</") + tag->Name + u'>';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = gbk::decode(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const auto root = TXMLTagParser::ParseXmlText(text);
    if (!root)
        return 0;
    QV_FUZZ_CHECK(root->Parent == nullptr && root->NodeKind() == TXMLNode::Tag);
    const QString once = write(root.get());
    const auto again = TXMLTagParser::ParseXmlText(once);
    QV_FUZZ_CHECK(again, "a written tree parses", once);
    QV_FUZZ_CHECK(write(again.get()) == once, "a written tree parses to the same tree", once);
    // The lookups work on whatever came out.
    for (const TXMLTag *child : TXMLTagParser::ChildTags(root.get())) {
        QV_FUZZ_CHECK(TXMLTagParser::FindTag(root.get(), child->Name) != nullptr);
        TXMLTagParser::TagText(root.get(), child->Name);
    }
    return 0;
}
