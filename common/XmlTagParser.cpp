/*
 * Builds a tree of TXMLTag and TXMLCData nodes from XML-like text with a lenient hand-written
 * reader, and offers lookups over that tree. ParseXmlText checks the length limit and runs Reader,
 * which walks the text once by index, keeps the innermost open element in m_open and reaches its
 * ancestors through Parent pointers. Comments, processing instructions and declarations are
 * skipped, and a part cut off at the end simply ends the read. A '<' that cannot start markup, or
 * nesting past MaxDepth, makes the whole parse return null. The lookup helpers examine direct
 * children only and accept a null element.
 */
#include "XmlTagParser.h"

#include "Gbk.h"

#include <QFile>

TXMLCData::TXMLCData(Kind kind, const QString &data)
    : TXMLNode(kind), Data(data)
{
    // Text and CDATA nodes get fixed names, so Name is set for every node kind.
    Name = kind == CData ? QStringLiteral("#CDATA") : QStringLiteral("#TEXT");
}

TXMLTag::TXMLTag(const QString &name, TXMLTag *parent) : TXMLNode(Tag), Parent(parent)
{
    Name = name;
}

// Children are moved onto a work list before they die, so a deep chain is freed in a loop instead of one
// destructor call per level.
TXMLTag::~TXMLTag()
{
    std::vector<std::unique_ptr<TXMLNode>> pending;
    pending.swap(Children);
    while (!pending.empty()) {
        std::unique_ptr<TXMLNode> node = std::move(pending.back());
        pending.pop_back();
        // Only tags have children. Those children are moved onto the list before the tag is
        // destroyed at the end of this iteration, so destruction never recurses however deep the
        // tree is.
        if (node->NodeKind() == Tag) {
            auto *tag = static_cast<TXMLTag *>(node.get());
            for (auto &child : tag->Children)
                pending.push_back(std::move(child));
            tag->Children.clear();
        }
    }
}

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isNameStart(QChar c)
{
    // Any non-ASCII character may appear in a name, so names written in other scripts are
    // accepted.
    return c.isLetter() || c == u'_' || c == u':' || c.unicode() >= 0x80;
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || c.isDigit() || c == u'-' || c == u'.';
}

// Replaces the five named entities and numeric references; anything else after '&' is kept as written.
QString decodeEntities(QStringView raw)
{
    const qsizetype amp = raw.indexOf(u'&');
    if (amp < 0)
        return raw.toString();
    QString out;
    out.reserve(raw.size());
    out.append(raw.left(amp));
    qsizetype i = amp;
    while (i < raw.size()) {
        const QChar c = raw[i];
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        const qsizetype semi = raw.indexOf(u';', i + 1);
        // Entity names are short; a far-away ';' belongs to other text.
        if (semi < 0 || semi - i > 12) {
            out.append(c);
            ++i;
            continue;
        }
        // For example, "&lt;" gives the name "lt" and decodes to "<", and "&#60;" and "&#x3C;"
        // both decode to "<" as well.
        const QStringView name = raw.mid(i + 1, semi - i - 1);
        QString value;
        if (name == u"lt")
            value = QStringLiteral("<");
        else if (name == u"gt")
            value = QStringLiteral(">");
        else if (name == u"amp")
            value = QStringLiteral("&");
        else if (name == u"quot")
            value = QStringLiteral("\"");
        else if (name == u"apos")
            value = QStringLiteral("'");
        else if (name.size() > 1 && name[0] == u'#') {
            bool ok = false;
            // "&#x;" gives an empty number, which fails to convert, so the reference is kept
            // literally.
            const uint code = (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            // NUL, surrogates and values past Unicode are not characters.
            if (ok && code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t ch = char32_t(code);
                value = QString::fromUcs4(&ch, 1);
            }
        }
        // For an unknown name such as "&nbsp;" the '&' is kept and the scan resumes at the next
        // character, so the name is copied unchanged too.
        if (value.isNull()) {
            out.append(c);
            ++i;
            continue;
        }
        out.append(value);
        i = semi + 1;
    }
    return out;
}

class Reader
{
public:
    // Only a reference to the text is stored, so the string must outlive the Reader; ParseXmlText
    // runs it immediately.
    explicit Reader(const QString &text) : m_text(text), m_n(text.size()) {}

    std::unique_ptr<TXMLTag> run()
    {
        while (m_pos < m_n) {
            // Text between markup is entity-decoded and attached to the open element; text outside
            // any element is discarded by addData.
            if (m_text[m_pos] != u'<') {
                qsizetype end = m_text.indexOf(u'<', m_pos);
                if (end < 0)
                    end = m_n;
                addData(TXMLNode::Text, decodeEntities(QStringView(m_text).mid(m_pos, end - m_pos)));
                m_pos = end;
                continue;
            }
            if (!markup())
                return nullptr;
        }
        // An element still open at the end is dropped with everything in it (it never reached m_roots).
        if (m_roots.empty())
            return nullptr;
        // Only the first complete top-level element is returned; any later ones are parsed and
        // then freed with the Reader.
        return std::move(m_roots.front());
    }

private:
    bool startsWith(const char *s) const
    {
        return QStringView(m_text).mid(m_pos).startsWith(QLatin1String(s));
    }

    // Skips to just after the terminator; false when the text ends first (a part cut off).
    bool skipPast(const char *terminator)
    {
        const qsizetype at = m_text.indexOf(QLatin1String(terminator), m_pos);
        if (at < 0) {
            m_pos = m_n;
            return false;
        }
        m_pos = at + qsizetype(qstrlen(terminator));
        return true;
    }

    // One part starting with '<'. False for text that is not XML.
    bool markup()
    {
        if (startsWith("<!--")) {
            m_pos += 4;
            // An unterminated comment runs to the end of the text and ends the read.
            skipPast("-->");
            return true;
        }
        if (startsWith("<![CDATA[")) {
            const qsizetype from = m_pos + 9;
            const qsizetype at = m_text.indexOf(QLatin1String("]]>"), from);
            if (at < 0) {
                m_pos = m_n;
                return true;
            }
            // CDATA content is stored as it is, without entity decoding.
            addData(TXMLNode::CData, m_text.mid(from, at - from));
            m_pos = at + 3;
            return true;
        }
        if (startsWith("<?")) {
            m_pos += 2;
            skipPast("?>");
            return true;
        }
        if (startsWith("<!")) {
            skipDeclaration();
            return true;
        }
        if (startsWith("</")) {
            // A closing tag closes whatever element is open without comparing names, and one with
            // nothing open is ignored.
            m_pos += 2;
            if (!skipPast(">"))
                return true;
            if (m_open)
                close();
            return true;
        }
        // A lone '<' as the last character counts as cut off, not as an error.
        if (m_pos + 1 >= m_n) {
            m_pos = m_n;
            return true;
        }
        // '<' followed by a non-name character, as in "< b", is not markup, so the whole text is
        // rejected.
        if (!isNameStart(m_text[m_pos + 1]))
            return false;
        return startTag();
    }

    // A document type declaration, with an internal subset in brackets.
    void skipDeclaration()
    {
        // Brackets are counted so that a '>' inside the internal subset does not end the
        // declaration; "<!DOCTYPE a [<!ENTITY b 'c'>]>" ends only at its last '>'.
        int brackets = 0;
        for (m_pos += 2; m_pos < m_n; ++m_pos) {
            const QChar c = m_text[m_pos];
            if (c == u'[')
                ++brackets;
            else if (c == u']' && brackets > 0)
                --brackets;
            else if (c == u'>' && brackets == 0) {
                ++m_pos;
                return;
            }
        }
    }

    bool startTag()
    {
        qsizetype i = m_pos + 1;
        const qsizetype nameFrom = i;
        while (i < m_n && isNameChar(m_text[i]))
            ++i;
        const QString name = m_text.mid(nameFrom, i - nameFrom);
        QHash<QString, QString> attributes;
        bool empty = false;
        for (;;) {
            while (i < m_n && isBlank(m_text[i]))
                ++i;
            if (i >= m_n) {
                // Cut off before its '>': ignored.
                m_pos = m_n;
                return true;
            }
            const QChar c = m_text[i];
            if (c == u'>') {
                ++i;
                break;
            }
            if (c == u'/') {
                if (i + 1 >= m_n) {
                    m_pos = m_n;
                    return true;
                }
                if (m_text[i + 1] != u'>')
                    return false;
                empty = true;
                i += 2;
                break;
            }
            if (!isNameStart(c))
                return false;
            const qsizetype attrFrom = i;
            while (i < m_n && isNameChar(m_text[i]))
                ++i;
            const QString attr = m_text.mid(attrFrom, i - attrFrom);
            while (i < m_n && isBlank(m_text[i]))
                ++i;
            if (i >= m_n) {
                m_pos = m_n;
                return true;
            }
            if (m_text[i] != u'=')
                return false;
            ++i;
            while (i < m_n && isBlank(m_text[i]))
                ++i;
            if (i >= m_n) {
                m_pos = m_n;
                return true;
            }
            const QChar quote = m_text[i];
            if (quote != u'"' && quote != u'\'')
                return false;
            const qsizetype valueEnd = m_text.indexOf(quote, i + 1);
            if (valueEnd < 0) {
                m_pos = m_n;
                return true;
            }
            // Each value ends at its matching quote, so a '>' inside quotes does not end the tag.
            // A repeated attribute keeps its last value because QHash::insert replaces.
            attributes.insert(attr, decodeEntities(QStringView(m_text).mid(i + 1, valueEnd - i - 1)));
            i = valueEnd + 1;
        }
        m_pos = i;
        // Exceeding MaxDepth rejects the whole text instead of cutting the tree short.
        if (!open(name))
            return false;
        m_open->Attributes = std::move(attributes);
        // A self-closing tag such as "<a/>" is opened and closed at once, so it still becomes a
        // child or a root.
        if (empty)
            close();
        return true;
    }

    bool open(const QString &name)
    {
        if (m_depth >= TXMLTagParser::MaxDepth)
            return false;
        if (m_open) {
            auto tag = std::make_unique<TXMLTag>(name, m_open);
            TXMLTag *raw = tag.get();
            m_open->Children.push_back(std::move(tag));
            m_open = raw;
        } else {
            m_pending = std::make_unique<TXMLTag>(name);
            m_open = m_pending.get();
        }
        ++m_depth;
        return true;
    }

    void close()
    {
        // An element without a parent is the top-level one owned by m_pending, so closing it moves
        // ownership to m_roots; its descendants stay owned through Children.
        TXMLTag *parent = m_open->Parent;
        --m_depth;
        if (!parent)
            m_roots.push_back(std::move(m_pending));
        m_open = parent;
    }

    void addData(TXMLNode::Kind kind, const QString &data)
    {
        // Whitespace-only text such as indentation creates no node; text that is kept is stored
        // untrimmed.
        if (!m_open || data.trimmed().isEmpty())
            return;
        m_open->Children.push_back(std::make_unique<TXMLCData>(kind, data));
    }

    const QString &m_text;
    const qsizetype m_n;
    qsizetype m_pos = 0;
    int m_depth = 0;
    TXMLTag *m_open = nullptr;
    std::unique_ptr<TXMLTag> m_pending; // the top-level element being read
    std::vector<std::unique_ptr<TXMLTag>> m_roots;
};

} // namespace

std::unique_ptr<TXMLTag> TXMLTagParser::ParseXmlText(const QString &text)
{
    // The length limit is checked before any parsing starts.
    if (text.size() > MaxTextLength)
        return nullptr;
    return Reader(text).run();
}

TXMLTagList TXMLTagParser::ChildTags(const TXMLTag *element)
{
    TXMLTagList out;
    if (!element)
        return out;
    for (const auto &child : element->Children)
        if (child->NodeKind() == TXMLNode::Tag)
            out.append(static_cast<const TXMLTag *>(child.get()));
    return out;
}

TXMLTagList TXMLTagParser::FindTags(const TXMLTag *element, const QString &name)
{
    // The requested name is trimmed, but the comparison with Name is exact, so case matters.
    const QString wanted = name.trimmed();
    TXMLTagList out;
    for (const TXMLTag *tag : ChildTags(element))
        if (tag->Name == wanted)
            out.append(tag);
    return out;
}

const TXMLTag *TXMLTagParser::FindTag(const TXMLTag *element, const QString &name)
{
    if (!element)
        return nullptr;
    const QString wanted = name.trimmed();
    for (const auto &child : element->Children)
        if (child->NodeKind() == TXMLNode::Tag && child->Name == wanted)
            return static_cast<const TXMLTag *>(child.get());
    return nullptr;
}

QString TXMLTagParser::TagText(const TXMLTag *element, const QString &name)
{
    const TXMLTag *tag = FindTag(element, name);
    if (!tag)
        return QString();
    // Returns the first text or CDATA child, trimmed. For example, "<a> x <b/>y</a>" gives "x".
    for (const auto &child : tag->Children)
        if (child->NodeKind() != TXMLNode::Tag)
            return static_cast<const TXMLCData *>(child.get())->Data.trimmed();
    return QString();
}

QString TXMLTagParser::AttrValue(const TXMLTag *element, const QString &name)
{
    // Attribute names match exactly; a missing attribute gives a null QString.
    return element ? element->Attributes.value(name) : QString();
}

QString TXMLTagParser::LoadGbkFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxFileSize)
        return QString();
    // Reading at most MaxFileSize + 1 bytes and checking the size again catches a file that grew
    // after the size check.
    const QByteArray bytes = f.read(MaxFileSize + 1);
    if (bytes.size() > MaxFileSize)
        return QString();
    return gbk::decode(bytes);
}
