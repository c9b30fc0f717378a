/*
 * Loads colour words from a GBK XML word list into a TColorWordManager once, builds an exclusive
 * check menu of their names and looks entries up by number. Entries are keyed by their index text.
 * Each menu action carries the entry's position in the list, while FindColorWord looks entries up
 * by the decimal index key.
 */
#include "ColorWords.h"

#include "Gbk.h"
#include "XmlTagParser.h"

#include <QActionGroup>
#include <QMenu>
#include <QRegularExpression>

void LoadWordsFromText(TColorWordManager &manager, const QString &xml, const QString &folder)
{
    if (manager.loaded)
        return;
    // The flag is set before parsing, so an unparsable or empty text is not retried.
    manager.loaded = true;
    const std::unique_ptr<TXMLTag> root = TXMLTagParser::ParseXmlText(xml);
    if (!root)
        return;
    static const QRegularExpression images(QStringLiteral("images/"), QRegularExpression::CaseInsensitiveOption);
    for (const TXMLTag *item : TXMLTagParser::FindTags(root.get(), QStringLiteral("item"))) {
        TColorWord word;
        word.index = gbk::cutText(TXMLTagParser::TagText(item, QStringLiteral("index")), ColorWordIndexBytes);
        word.name = gbk::cutText(TXMLTagParser::TagText(item, QStringLiteral("Name")), ColorWordNameBytes);
        word.html = gbk::cutText(TXMLTagParser::TagText(item, QStringLiteral("html")), ColorWordHtmlBytes);
        // Every "images/", in any letter case, becomes the folder: "Images/x.gif" with folder
        // "Face/" gives "Face/x.gif".
        word.html.replace(images, folder);
        manager.entries.add(word.index, word);
    }
}

void LoadWords(TColorWordManager &manager, const QString &folder)
{
    if (manager.loaded)
        return;
    // The folder is joined directly to the file name, so it must end with a separator.
    const QString text = TXMLTagParser::LoadGbkFile(folder + QStringLiteral("word.xml"));
    LoadWordsFromText(manager, text, folder);
}

void BuildColorWordMenu(const TColorWordManager &manager, QMenu *menu)
{
    if (!menu)
        return;
    // clear() removes only actions, so the groups left by earlier builds are deleted here;
    // otherwise they would pile up.
    for (QActionGroup *old : menu->findChildren<QActionGroup *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    menu->clear();
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    for (int i = 0; i < manager.entries.count(); ++i) {
        QAction *item = menu->addAction(manager.entries.at(i)->name);
        item->setCheckable(true);
        item->setData(i);
        group->addAction(item);
    }
}

const TColorWord *FindColorWord(const TColorWordManager &manager, int number)
{
    if (number < 0)
        return nullptr;
    return manager.entries.find(QString::number(number));
}
