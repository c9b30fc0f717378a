/*
 * Holds the reply texts of one kind, from section "ShortCut" or "Auto" of an ini file, and loads
 * them at construction. The texts go to and from a list widget, and ReadListView saves at once.
 * BuildMenu lists them as checkable items, at most one checked, each carrying its index, followed
 * by an edit item carrying -1.
 */
#include "Reply.h"

#include "CommonServices.h"
#include "IniFile.h"

#include <QActionGroup>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>

#include <cstdio>

TReply::TReply(Kind kind, const QString &fileName)
    : m_kind(kind)
    , m_fileName(fileName)
{
    LoadReplies();
}

QString TReply::Section() const
{
    return m_kind == ShortCut ? QStringLiteral("ShortCut") : QStringLiteral("Auto");
}

void TReply::LoadReplies()
{
    // With no file, the list keeps what it had, which is empty at construction.
    if (!QFileInfo::exists(m_fileName))
        return;
    const IniFile ini(m_fileName);
    m_texts.clear();
    for (const QString &key : ini.keys(Section()))
        m_texts.append(ini.readString(Section(), key));
}

bool TReply::SaveReplies()
{
    // The new file is made beside the old one and renamed over it: other sections and lines are kept, and a
    // failure (full disk, cut power) leaves the old file as it was.
    const QString temp = m_fileName + QStringLiteral(".tmp");
    QFile::remove(temp);
    if (QFileInfo::exists(m_fileName) && !QFile::copy(m_fileName, temp))
        return false;
    IniFile ini(temp);
    // The section is erased first, so saving 2 texts over 5 leaves only keys 1 and 2. ok is also
    // true when the section did not exist.
    bool ok = ini.eraseSection(Section()) || !ini.sectionExists(Section());
    for (int i = 0; ok && i < m_texts.size(); ++i)
        ok = ini.writeString(Section(), QString::number(i + 1), m_texts.at(i));
    // This case covers an empty list with no old file and no temp file written by IniFile, so the
    // empty section is written by hand.
    if (ok && m_texts.isEmpty() && !QFileInfo::exists(temp)) {
        // An empty list of a new file: the file holds the empty section.
        QFile f(temp);
        ok = f.open(QIODevice::WriteOnly) && f.write(QByteArray("[") + Section().toLatin1() + "]\r\n") > 0;
    }
    // On any failure, the temp file is removed and the old file stays as it was.
    if (!ok || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_fileName).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

QString TReply::GetReply(int i) const
{
    return i >= 0 && i < m_texts.size() ? m_texts.at(i) : QString();
}

void TReply::FillListView(QListWidget *view) const
{
    view->clear();
    for (const QString &text : m_texts)
        view->addItem(text);
}

bool TReply::ReadListView(const QListWidget *view)
{
    m_texts.clear();
    for (int i = 0; i < view->count(); ++i)
        m_texts.append(view->item(i)->text());
    return SaveReplies();
}

QString ReplyMenuCaption(const QString &text)
{
    QString caption = ShortenText(text, TReply::MenuCaptionBytes);
    // Doubling '&' makes the menu show it literally instead of as a shortcut marker.
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    return caption;
}

void TReply::BuildMenu(QMenu *menu) const
{
    // clear() removes only actions, so the action group from a previous build, a direct child of
    // the menu, is deleted here.
    for (QActionGroup *g : menu->findChildren<QActionGroup *>(QString(), Qt::FindDirectChildrenOnly))
        delete g;
    menu->clear();
    auto *group = new QActionGroup(menu);
    // At most one reply can be ticked, and clicking the ticked one unticks it.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int i = 0; i < m_texts.size(); ++i) {
        QAction *a = menu->addAction(ReplyMenuCaption(m_texts.at(i)));
        a->setCheckable(true);
        // The index in data maps the action back to GetReply, while the edit item carries -1.
        a->setData(i);
        group->addAction(a);
    }
    menu->addSeparator();
    QAction *edit = menu->addAction(QStringLiteral("编辑回复..."));
    edit->setData(-1);
}
