/*
 * Keeps the items in a cache keyed by record key, so that a refill at each keystroke recomputes
 * pinyin only for records whose texts changed. Each fill has a number: AddItem stamps entries with
 * it, a key met twice in one fill gets its own entry, and Clear starts the next number and may
 * prune entries. The edit's textChanged drives editChanged, which refills only when needed and
 * then runs search over Match.
 */
#include "UserSearch.h"

#include "Gbk.h"
#include "Pinyin.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
constexpr QChar Separator = QChar(0x1F); // unit separator: not typed, not in names
} // namespace

// Only A to Z become a to z; accented and full-width letters stay as they are.
QString AsciiLower(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

// With a null edit nothing is hooked. The destroyed connection nulls m_edit, so that editChanged,
// search and the destructor never touch a deleted edit.
TDataCollection::TDataCollection(QLineEdit *edit, QObject *parent) : QObject(parent), m_edit(edit)
{
    if (!m_edit)
        return;
    connect(m_edit, &QLineEdit::textChanged, this, &TDataCollection::editChanged);
    connect(m_edit, &QObject::destroyed, this, [this] { m_edit = nullptr; });
    m_edit->installEventFilter(this);
}

TDataCollection::~TDataCollection()
{
    if (m_edit)
        m_edit->removeEventFilter(this);
}

void TDataCollection::compute(Entry &e, const QString &key, const QString &text, const QString &extra)
{
    e.item.Key = key;
    e.item.Text = text;
    e.item.Extra = extra;
    const QByteArray bytes = gbk::encode(text);
    e.item.Initials = pinyin::fromGbk(bytes, pinyin::Form::Initials, true);
    e.item.Pinyin = pinyin::fromGbk(bytes, pinyin::Form::Full, false);
    e.haystack = AsciiLower(text) + Separator + AsciiLower(e.item.Initials) + Separator + AsciiLower(e.item.Pinyin)
                 + Separator + AsciiLower(extra);
}

void TDataCollection::AddItem(const QString &key, const QString &text, const QString &extra)
{
    // Example: key "12" first seen in fill 5 is computed and stamped 5. Added again in fill 5, it
    // gets an entry in m_repeats and the cached one stays. Added in fill 6 with the same texts, it
    // is only restamped.
    auto [it, fresh] = m_cache.try_emplace(key);
    Entry *e = &it->second;
    if (!fresh && e->fill == m_fill) {
        // The key is already in this fill: the second item stands on its own.
        m_repeats.emplace_back();
        e = &m_repeats.back();
        compute(*e, key, text, extra);
    } else if (fresh || e->item.Text != text || e->item.Extra != extra) {
        compute(*e, key, text, extra);
    }
    e->fill = m_fill;
    m_items.push_back(e);
}

void TDataCollection::Clear()
{
    // m_lastFillSize keeps the size of the fill just ended for dropStale. Raising m_fill turns the
    // next AddItem of a cached key into a reuse, not a repeat.
    m_filled = false;
    m_lastFillSize = m_items.size();
    m_items.clear();
    m_repeats.clear();
    ++m_fill;
    dropStale();
}

// Items of keys that were not added again (users who left) are forgotten once they outnumber the rest.
void TDataCollection::dropStale()
{
    // Example: with 100 cached keys after a fill of 40 items (100 is at least 64 and 80), entries
    // stamped by neither that fill nor the new one are erased. m_items is empty here, so no item
    // points to them.
    if (m_cache.size() < 64 || m_cache.size() < 2 * m_lastFillSize)
        return;
    for (auto it = m_cache.begin(); it != m_cache.end();)
        it = it->second.fill + 1 < m_fill ? m_cache.erase(it) : std::next(it);
}

// Without OnRevision m_filled stays false, so every focused keystroke refills.
void TDataCollection::fill()
{
    Clear();
    m_filled = false;
    OnFill();
    if (OnRevision) {
        m_filledRevision = OnRevision();
        m_filled = true;
    }
}

void TDataCollection::Refresh()
{
    if (!OnFill)
        return;
    fill();
    search();
}

QStringList TDataCollection::Match(const QString &searchText) const
{
    QStringList keys;
    const QString needle = AsciiLower(searchText);
    // A match never spans two of the joined texts.
    if (needle.isEmpty() || needle.contains(Separator))
        return keys;
    for (const Entry *e : m_items)
        if (e->haystack.contains(needle))
            keys << e->item.Key;
    return keys;
}

// A key added twice in one fill matches through both entries, so OnFound can see it twice.
void TDataCollection::search()
{
    const QString text = m_edit ? m_edit->text() : QString();
    if (text.isEmpty()) {
        if (OnSearchState)
            OnSearchState(true);
        return;
    }
    if (OnSearchState)
        OnSearchState(false);
    const QStringList keys = Match(text);
    if (keys.isEmpty()) {
        if (OnSearchState)
            OnSearchState(false);
        if (OnSearchDone)
            OnSearchDone();
        return;
    }
    if (OnFound)
        for (const QString &key : keys)
            OnFound(key);
    if (OnSearchDone)
        OnSearchDone();
}

// m_busy makes a text change made by a hook during this call return at once. OnEditChange runs for
// other changes, with or without focus. m_edit is checked again afterwards, since the hook may
// have destroyed the edit.
void TDataCollection::editChanged()
{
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
    if (m_edit && m_edit->hasFocus()) {
        if (!m_filled || !OnRevision || OnRevision() != m_filledRevision)
            fill();
        search();
    }
}

// The base filter returns false, so every event still reaches the edit and the hooks only observe
// it.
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
    return QObject::eventFilter(watched, event);
}
