#pragma once
// The small XML reader behind the program's catalogues (emotions, colour words, gifts). It is lenient in
// the ways hand-edited catalogue files need: an end tag closes the current element whatever its name, blank
// text between elements leaves no node, and a tag cut off at the end of the text is ignored. It is strict
// where a broken file would otherwise give half a catalogue: a stray '<' or a malformed tag makes the whole
// text read as nothing, and so does a root element still open at the end (a file cut off).
//
// The reader works without recursion (parsing, copying and freeing alike), so nesting depth cannot exhaust
// the stack; it still refuses documents nested deeper than MaxDepth or longer than MaxTextLength, which no
// catalogue comes near.
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class TXMLNode
{
public:
    enum Kind { Tag, Text, CData };

    virtual ~TXMLNode() = default;

    Kind NodeKind() const { return m_kind; }
    // An element's tag name; "#TEXT" for character data, "#CDATA" for a CDATA section.
    QString Name;

protected:
    explicit TXMLNode(Kind kind) : m_kind(kind) {}

private:
    Kind m_kind;
};

// The data of one content part or CDATA section, entities decoded, white space kept.
class TXMLCData : public TXMLNode
{
public:
    TXMLCData(Kind kind, const QString &data);
    QString Data;
};

class TXMLTag : public TXMLNode
{
public:
    explicit TXMLTag(const QString &name, TXMLTag *parent = nullptr);
    ~TXMLTag() override;

    TXMLTag(const TXMLTag &) = delete;
    TXMLTag &operator=(const TXMLTag &) = delete;

    // A repeated attribute name keeps its last value.
    QHash<QString, QString> Attributes;
    // Elements and data in document order; the element owns them.
    std::vector<std::unique_ptr<TXMLNode>> Children;
    TXMLTag *Parent = nullptr;
};

using TXMLTagList = QList<const TXMLTag *>;

class TXMLTagParser
{
public:
    static constexpr int MaxDepth = 512;
    static constexpr qsizetype MaxTextLength = 16 * 1024 * 1024;
    // Largest catalogue file LoadGbkFile reads; a longer file reads as empty text.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    // The first complete top-level element of the text, or null when there is none or the text is broken.
    static std::unique_ptr<TXMLTag> ParseXmlText(const QString &text);

    // Direct child elements (data nodes left out), in order. A null element has none.
    static TXMLTagList ChildTags(const TXMLTag *element);
    // Direct child elements named exactly name (trimmed), in order; deeper elements are not looked at.
    static TXMLTagList FindTags(const TXMLTag *element, const QString &name);
    static const TXMLTag *FindTag(const TXMLTag *element, const QString &name);
    // The first data child of FindTag(element, name), trimmed; empty without one.
    static QString TagText(const TXMLTag *element, const QString &name);
    // Empty when the attribute is absent.
    static QString AttrValue(const TXMLTag *element, const QString &name);

    // A catalogue file read whole and decoded from the system code page (GBK); a missing, unreadable or
    // oversized file reads as empty text.
    static QString LoadGbkFile(const QString &path);
};
