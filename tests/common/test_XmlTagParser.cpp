// The catalogue XML reader: what tree a text gives (or none), and the lookups the catalogues use.
#include "XmlTagParser.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A tree as one line: name{attr=value,...}(children) for elements, T'data' and C'data' for text and CDATA.
QString dump(const TXMLNode *node)
{
    if (node->NodeKind() != TXMLNode::Tag) {
        const auto *data = static_cast<const TXMLCData *>(node);
        return (node->NodeKind() == TXMLNode::CData ? QStringLiteral("C'") : QStringLiteral("T'")) + data->Data + u'\'';
    }
    const auto *tag = static_cast<const TXMLTag *>(node);
    QString out = tag->Name;
    if (!tag->Attributes.isEmpty()) {
        QStringList attrs;
        for (auto it = tag->Attributes.cbegin(); it != tag->Attributes.cend(); ++it)
            attrs << it.key() + u'=' + it.value();
        attrs.sort();
        out += u'{' + attrs.join(u',') + u'}';
    }
    QStringList children;
    for (const auto &child : tag->Children) {
        EXPECT_TRUE(child->NodeKind() != TXMLNode::Tag || static_cast<const TXMLTag *>(child.get())->Parent == tag);
        children << dump(child.get());
    }
    return out + u'(' + children.join(u',') + u')';
}

QString parse(const QString &text)
{
    const auto root = TXMLTagParser::ParseXmlText(text);
    return root ? dump(root.get()) : QStringLiteral("none");
}

QString nested(int depth)
{
    return QStringLiteral("<a>").repeated(depth) + QStringLiteral("</a>").repeated(depth);
}

} // namespace

TEST(XmlTagParser, TextsGiveTheFirstFinishedTopLevelElementOrNone)
{
    const struct
    {
        QString text;
        QString tree;
    } cases[] = {
        {"<a><b>x</b></a>", "a(b(T'x'))"},
        {"<?xml version=\"1.0\" encoding=\"GBK\"?>\n<!-- list -->\n<a>\n  <b/>\n</a>", "a(b())"},
        {"<!DOCTYPE a [ <!ENTITY e \"v\"> ]><a/>", "a()"},
        // An end tag closes the current element whatever its name.
        {"<a><b>x</c></a>", "a(b(T'x'))"},
        {"<a><b></a>", "none"}, // so here b is closed by </a> and a stays open
        // Blank text leaves no node; other text keeps its blanks.
        {"<a> x </a>", "a(T' x ')"},
        {"<a>\r\n\t </a>", "a()"},
        {"<a><![CDATA[<b>bold</b> & more]]></a>", "a(C'<b>bold</b> & more')"},
        {"<a>1 &lt; 2 &amp;&amp; &quot;q&quot; &apos;&#x4E2D;&#25991;</a>", "a(T'1 < 2 && \"q\" '中文')"},
        {"<a>&nbsp; &#0; &#xD800; &#1114112; &broken</a>", "a(T'&nbsp; &#0; &#xD800; &#1114112; &broken')"},
        {"<a x=\"1\" y='a>b' x=\"&lt;2\"/>", "a{x=<2,y=a>b}()"},
        {"<a>t<!-- c -->u<?pi?>v</a>", "a(T't',T'u',T'v')"},
        // Text outside the root is ignored; a second root does not replace the first.
        {"junk<a/>more<b>x</b>", "a()"},
        {"<a/><b>", "a()"},
        // Cut off: a tag or section not finished at the end is ignored; an open root gives none.
        {"<a></a><b", "a()"},
        {"<a></a><b x=\"1", "a()"},
        {"<a></a><![CDATA[xx", "a()"},
        {"<a><b>x</b>", "none"},
        {"<a", "none"},
        {"", "none"},
        {"<?xml version=\"1.0\"?>", "none"},
        {"plain text", "none"},
        // Not XML at all.
        {"<a>1 < 2</a>", "none"},
        {"<a x=1/>", "none"},
        {"<a x/>", "none"},
        {"<a / >", "none"},
        {"<1a/>", "none"},
        {"</a><a/>", "a()"},
        {"<中文 名=\"值\">字</中文>", "中文{名=值}(T'字')"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse(c.text), c.tree) << qPrintable(c.text);
}

TEST(XmlTagParser, DeepAndLongDocumentsNeitherCrashNorHang)
{
    EXPECT_EQ(parse(nested(3)), "a(a(a()))");
    // Within the depth limit the tree is complete (and is freed without one call per level).
    {
        auto root = TXMLTagParser::ParseXmlText(nested(TXMLTagParser::MaxDepth));
        ASSERT_TRUE(root);
        int depth = 1;
        for (const TXMLTag *t = root.get(); !t->Children.empty(); t = static_cast<const TXMLTag *>(t->Children.front().get()))
            ++depth;
        EXPECT_EQ(depth, TXMLTagParser::MaxDepth);
    }
    EXPECT_EQ(parse(nested(TXMLTagParser::MaxDepth + 1)), "none");
    EXPECT_EQ(parse(QStringLiteral("<a>").repeated(200000)), "none");

    // A large catalogue: every item is there, in order.
    QString big = QStringLiteral("<list>");
    for (int i = 1; i <= 50000; ++i)
        big += QStringLiteral("<item><index>%1</index><Name>n%1</Name></item>").arg(i);
    big += QStringLiteral("</list>");
    const auto root = TXMLTagParser::ParseXmlText(big);
    ASSERT_TRUE(root);
    const TXMLTagList items = TXMLTagParser::FindTags(root.get(), QStringLiteral("item"));
    ASSERT_EQ(items.size(), 50000);
    EXPECT_EQ(TXMLTagParser::TagText(items.last(), QStringLiteral("Name")), QStringLiteral("n50000"));

    EXPECT_EQ(parse(QString(TXMLTagParser::MaxTextLength + 1, u' ')), "none");
}

TEST(XmlTagParser, LookupsSeeDirectChildrenByExactName)
{
    const auto root = TXMLTagParser::ParseXmlText(QStringLiteral(
        "<root kind=\"w\">"
        "<item><index>1</index><index>9</index><Name> 彩虹 </Name><html><![CDATA[ <img src=\"images/a.gif\"> ]]></html></item>"
        "<Item><index>2</index></Item>"
        "<group><item><index>3</index></item></group>"
        "<item><index>\n  4  \n</index><Name/><html>&lt;b&gt;x&lt;/b&gt;</html></item>"
        "</root>"));
    ASSERT_TRUE(root);
    const TXMLTagList items = TXMLTagParser::FindTags(root.get(), QStringLiteral(" item "));
    ASSERT_EQ(items.size(), 2); // not "Item", not the item inside group
    EXPECT_EQ(TXMLTagParser::TagText(items[0], "index"), "1"); // the first of two
    EXPECT_EQ(TXMLTagParser::TagText(items[0], "Name"), "彩虹");
    EXPECT_EQ(TXMLTagParser::TagText(items[0], "html"), "<img src=\"images/a.gif\">");
    EXPECT_EQ(TXMLTagParser::TagText(items[1], "index"), "4");
    EXPECT_EQ(TXMLTagParser::TagText(items[1], "Name"), ""); // no text child
    EXPECT_EQ(TXMLTagParser::TagText(items[1], "missing"), "");
    EXPECT_EQ(TXMLTagParser::TagText(items[1], "html"), "<b>x</b>");
    EXPECT_EQ(TXMLTagParser::ChildTags(root.get()).size(), 4);
    EXPECT_EQ(TXMLTagParser::FindTag(root.get(), "group"), TXMLTagParser::ChildTags(root.get()).at(2));
    EXPECT_EQ(TXMLTagParser::FindTag(root.get(), "index"), nullptr);
    EXPECT_EQ(TXMLTagParser::AttrValue(root.get(), "kind"), "w");
    EXPECT_EQ(TXMLTagParser::AttrValue(root.get(), "Kind"), "");
    // Null elements have nothing.
    EXPECT_TRUE(TXMLTagParser::ChildTags(nullptr).isEmpty());
    EXPECT_EQ(TXMLTagParser::FindTag(nullptr, "a"), nullptr);
    EXPECT_EQ(TXMLTagParser::TagText(nullptr, "a"), "");
    EXPECT_EQ(TXMLTagParser::AttrValue(nullptr, "a"), "");
}

TEST(XmlTagParser, CatalogueFilesAreReadAsGbk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("word.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("<w><Name>\xB2\xCA\xBA\xE7</Name></w>")); // 彩虹 in GBK
    f.close();
    const auto root = TXMLTagParser::ParseXmlText(TXMLTagParser::LoadGbkFile(path));
    ASSERT_TRUE(root);
    EXPECT_EQ(TXMLTagParser::TagText(root.get(), "Name"), QStringLiteral("彩虹"));
    EXPECT_EQ(TXMLTagParser::LoadGbkFile(dir.filePath("missing.xml")), QString());
}
