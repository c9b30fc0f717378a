// The colour word catalogue: reading "word.xml" by its rules, the "彩字" menu, and the lookup by number.
#include "ChatFixture.h"
#include "ColorWords.h"
#include "Gbk.h"

#include <QActionGroup>
#include <QMenu>
#include <gtest/gtest.h>

using chatfixture::ProgramFolder;

namespace {

// The arguments are inserted unescaped, so callers pass CDATA or escaped markup themselves.
QString item(const QString &index, const QString &name, const QString &html)
{
    return QStringLiteral("<item><index>%1</index><Name>%2</Name><html>%3</html></item>").arg(index, name, html);
}

QString words(const QString &body)
{
    // A GBK-declared document with the root <words>, the form of "word.xml".
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><words>") + body + QStringLiteral("</words>");
}

// The folder that "images/" in an item's HTML is replaced with.
const QString kFolder = QStringLiteral("/opt/qv/ColorWord/");

} // namespace

TEST(ColorWordCatalogue, ReadsItemsByTheRules)
{
    struct Case
    {
        const char *what;
        QString xml;
        QStringList entries; // index, name, html per entry
    };
    const QString longName = QStringLiteral("一二三四五六");
    const QList<Case> cases = {
        {"items in file order, CDATA and escaped markup",
         words(item("1", "你好", "<![CDATA[<b>你好</b>]]>") + item("2", "再见", "&lt;i&gt;再见&lt;/i&gt;")),
         {"1", "你好", "<b>你好</b>", "2", "再见", "<i>再见</i>"}},
        {"images/ stands for the folder, in any case",
         words(item("1", "图", "<![CDATA[<img src=\"images/a.gif\"><img src=\"IMAGES/b.gif\">]]>")),
         {"1", "图", "<img src=\"" + kFolder + "a.gif\"><img src=\"" + kFolder + "b.gif\">"}},
        {"two index children: the first counts",
         words(QStringLiteral("<item><index>4</index><index>5</index><Name>x</Name><html>y</html></item>")),
         {"4", "x", "y"}},
        {"names are compared exactly: Item is no item", words(QStringLiteral("<Item><index>1</index></Item>")), {}},
        {"only direct children of the root count",
         words(QStringLiteral("<group>") + item("1", "a", "b") + QStringLiteral("</group>")), {}},
        {"blank text is no text; text is trimmed", words(item(" 1 ", "  ", " x ")), {"1", "", "x"}},
        {"longer texts are cut to their byte counts", words(item("123", longName, "h")), {"12", "一二三四五", "h"}},
        {"a mismatched end tag closes the element",
         words(QStringLiteral("<item><index>1</Index><Name>n</nm><html>h</html></item>")), {"1", "n", "h"}},
        {"an unclosed root reads as empty", QStringLiteral("<words>") + item("1", "a", "b"), {}},
        {"no text", QString(), {}},
    };
    // Each case checks a fresh catalogue. "123" keeps 2 bytes as "12", and the six-character name
    // keeps five two-byte characters; loaded is set even for broken or empty text.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TColorWordManager m;
        LoadWordsFromText(m, c.xml, kFolder);
        EXPECT_TRUE(m.loaded);
        QStringList got;
        for (int i = 0; i < m.entries.count(); ++i)
            got << m.entries.at(i)->index << m.entries.at(i)->name << m.entries.at(i)->html;
        EXPECT_EQ(got, c.entries);
    }
    // The decoration is cut at 2999 bytes, never inside a character.
    TColorWordManager big;
    // In GBK each U+4E00 takes two bytes, so a 2999-byte cut keeps 1499 characters (2998 bytes)
    // rather than split the 1500th.
    LoadWordsFromText(big, words(item("1", "长", QString(2000, QChar(0x4E00)))), kFolder);
    ASSERT_EQ(big.entries.count(), 1);
    EXPECT_EQ(big.entries.at(0)->html, QString(1499, QChar(0x4E00)));
}

TEST(ColorWordCatalogue, LoadsTheFileOnceAndLooksUpByNumber)
{
    ProgramFolder folder;
    const QString dir = folder.path(QStringLiteral("ColorWord/"));
    TColorWordManager missing;
    // A missing file still marks the catalogue loaded, with no entries.
    LoadWords(missing, dir);
    EXPECT_TRUE(missing.loaded);
    EXPECT_EQ(missing.entries.count(), 0);

    ASSERT_TRUE(folder.put(QStringLiteral("ColorWord/word.xml"),
                           gbk::encode(words(item("1", "红", "<![CDATA[<img src=\"images/1.gif\">]]>") +
                                             item("2", "橙", "橙色") + item("3", "彩虹", "<![CDATA[<img src=\"images/rainbow.gif\">]]>")))));
    TColorWordManager m;
    LoadWords(m, dir);
    ASSERT_EQ(m.entries.count(), 3);
    // The third item sends \ColorWord3; a receiver with the same file looks 3 up and shows its picture.
    ASSERT_TRUE(FindColorWord(m, 3));
    EXPECT_EQ(FindColorWord(m, 3)->name, QStringLiteral("彩虹"));
    EXPECT_EQ(FindColorWord(m, 3)->html, QStringLiteral("<img src=\"%1rainbow.gif\">").arg(dir));
    // With three entries, -1, 0, 4 and 99 all give null.
    for (int n : {-1, 0, 4, 99})
        EXPECT_EQ(FindColorWord(m, n), nullptr) << n;
    // Loaded once: a later call changes nothing.
    ASSERT_TRUE(folder.put(QStringLiteral("ColorWord/word.xml"), gbk::encode(words(item("1", "新", "x")))));
    // The catalogue is already loaded, so the changed file is not read.
    LoadWords(m, dir);
    EXPECT_EQ(m.entries.count(), 3);
}

TEST(ColorWordCatalogue, MenuHoldsOneRadioItemPerEntry)
{
    TColorWordManager m;
    LoadWordsFromText(m, words(item("1", "甲", "a") + item("2", "乙", "b") + item("3", "丙", "c")), kFolder);
    QMenu menu;
    menu.addAction(QStringLiteral("旧的"));
    // Building twice leaves three items: the old item is removed and no item is added twice.
    BuildColorWordMenu(m, &menu);
    BuildColorWordMenu(m, &menu); // rebuilding replaces the items
    const QList<QAction *> items = menu.actions();
    ASSERT_EQ(items.size(), 3);
    QStringList captions;
    for (int i = 0; i < items.size(); ++i) {
        captions << items[i]->text();
        // Each item's data holds its 0-based position in the menu.
        EXPECT_EQ(items[i]->data().toInt(), i);
        EXPECT_TRUE(items[i]->isCheckable());
        ASSERT_TRUE(items[i]->actionGroup());
        EXPECT_EQ(items[i]->actionGroup(), items[0]->actionGroup());
    }
    EXPECT_EQ(captions, QStringList({"甲", "乙", "丙"}));
    items[1]->trigger();
    items[2]->trigger();
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_TRUE(items[2]->isChecked()) << "one group: the last choice is checked";
    // Rebuilding leaves a single action group in the menu.
    EXPECT_EQ(menu.findChildren<QActionGroup *>().size(), 1);
}
