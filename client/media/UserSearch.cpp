/*
 * Lets a line edit search a list of items by text, pinyin initials, full pinyin or extra text. The
 * owner fills the list through OnFill. Each text change while the edit has focus refills the list
 * and searches it. Matches are reported key by key through OnFound, and OnSearchState tells
 * whether the box is empty. The event filter passes the edit's focus and key events to callbacks.
 */
#include "UserSearch.h"

#include "Gbk.h"
#include "Pinyin.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

QString AsciiLower(const QString &text)
{
    // Only A to Z are lowered, for example "ZhangSan" becomes "zhangsan", and Chinese characters
    // stay unchanged.
    QString out = text;
    for (QChar &c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

TDataCollection::TDataCollection(QLineEdit *edit, QObject *parent) : QObject(parent), m_edit(edit)
{
    if (!m_edit)
        return;
    connect(m_edit, &QLineEdit::textChanged, this, &TDataCollection::editChanged);
    // m_edit is cleared when the edit is destroyed, so later calls and the destructor do not touch
    // it.
    connect(m_edit, &QObject::destroyed, this, [this] { m_edit = nullptr; });
    m_edit->installEventFilter(this);
}

TDataCollection::~TDataCollection()
{
    if (m_edit)
        m_edit->removeEventFilter(this);
}

void TDataCollection::AddItem(const QString &key, const QString &text, const QString &extra)
{
    Entry e;
    e.item.Key = key;
    e.item.Text = text;
    e.item.Extra = extra;
    // Pinyin is taken from the GBK bytes. The stored Item keeps the original case, and lowercase
    // copies serve matching.
    const QByteArray bytes = gbk::encode(text);
    e.item.Initials = pinyin::fromGbk(bytes, pinyin::Form::Initials, true);
    e.item.Pinyin = pinyin::fromGbk(bytes, pinyin::Form::Full, false);
    e.text = AsciiLower(text);
    e.initials = AsciiLower(e.item.Initials);
    e.pinyin = AsciiLower(e.item.Pinyin);
    e.extra = AsciiLower(extra);
    m_items.append(std::move(e));
}

void TDataCollection::Clear() { m_items.clear(); }

void TDataCollection::Refresh()
{
    // Without OnFill, Refresh keeps the current items and does not search.
    if (!OnFill)
        return;
    Clear();
    OnFill();
    search();
}

QStringList TDataCollection::Match(const QString &searchText) const
{
    QStringList keys;
    const QString needle = AsciiLower(searchText);
    if (needle.isEmpty())
        return keys;
    // A substring of any field matches. An entry is added once, but items added with the same key
    // report that key once per entry.
    for (const Entry &e : m_items)
        if (e.text.contains(needle) || e.initials.contains(needle) || e.pinyin.contains(needle)
            || e.extra.contains(needle))
            keys << e.item.Key;
    return keys;
}

void TDataCollection::search()
{
    const QString text = m_edit ? m_edit->text() : QString();
    // An empty box reports true and finds nothing.
    if (text.isEmpty()) {
        if (OnSearchState)
            OnSearchState(true);
        return;
    }
    if (OnSearchState)
        OnSearchState(false);
    const QStringList keys = Match(text);
    // No match reports false a second time and calls OnFound for no key.
    if (keys.isEmpty()) {
        if (OnSearchState)
            OnSearchState(false);
        return;
    }
    if (OnFound)
        for (const QString &key : keys)
            OnFound(key);
}

void TDataCollection::editChanged()
{
    // m_busy stops re-entry when OnEditChange or OnFill changes the edit's text.
    if (m_busy || !m_edit || !OnFill)
        return;
    m_busy = true;
    // The flag is cleared however the notifications end.
    struct Release
    {
        bool &flag;
        ~Release() { flag = false; }
    } release{m_busy};
    if (OnEditChange)
        OnEditChange();
    // Without focus, a text change only calls OnEditChange; the list is neither refilled nor
    // searched.
    if (m_edit && m_edit->hasFocus()) {
        Clear();
        OnFill();
        search();
    }
}

bool TDataCollection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (OnEditEnter)
                OnEditEnter();
            break;
        case QEvent::FocusOut:
            if (OnEditExit)
                OnEditExit();
            break;
        case QEvent::KeyPress:
            if (OnEditKeyDown)
                OnEditKeyDown(static_cast<QKeyEvent *>(event));
            break;
        case QEvent::KeyRelease:
            if (OnEditKeyUp)
                OnEditKeyUp(static_cast<QKeyEvent *>(event));
            break;
        default:
            break;
        }
    }
    // Events are only observed, never consumed, so the edit still handles every key and focus
    // change.
    return QObject::eventFilter(watched, event);
}
