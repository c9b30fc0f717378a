#pragma once
// Search-as-you-type over records that the owner supplies, attached to a plain edit box.
//
// Every change of the edit's text, when the edit has the input focus, asks the owner to fill the
// collection (OnFill, the owner calls AddItem for each record), then searches: an empty text raises
// OnSearchState(true); any other text raises OnSearchState(false), then OnFound for each matching key in
// item order, or OnSearchState(false) once more when nothing matched. An item matches when the search
// text (ASCII letters lower-cased) occurs in its text, the pinyin initials or full pinyin of its text, or
// its extra text, all compared lower-cased. Text set by the program (the edit without focus) and changes
// made while a search runs do not search. After a search of a non-empty text OnSearchDone follows the
// last OnFound, so that an owner can apply the whole result at once.
//
// Pinyin is worked out once per item: an item added again under the same key with the same texts (the
// owner refills the collection at every keystroke) reuses what was computed before.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

class QKeyEvent;
class QLineEdit;

struct TDataCollectionItem
{
    QString Key;
    QString Text;
    QString Extra;
    QString Initials; // pinyin initials of Text, "?" for a character without a reading
    QString Pinyin;   // full pinyin of Text
};

// Lower-cases ASCII letters only, as the search compares.
QString AsciiLower(const QString &text);

class TDataCollection : public QObject
{
    Q_OBJECT
public:
    // Takes over the edit's change, enter, exit, key-down and key-up events; each is forwarded to its hook.
    explicit TDataCollection(QLineEdit *edit, QObject *parent = nullptr);
    ~TDataCollection() override;

    QLineEdit *Edit() const { return m_edit; }
    bool Busy() const { return m_busy; }

    // Appends an item; its initials and full pinyin are computed here.
    void AddItem(const QString &key, const QString &text, const QString &extra);
    void Clear();
    int Count() const { return int(m_items.size()); }
    const TDataCollectionItem &Item(int index) const { return m_items.at(size_t(index))->item; }

    // With OnFill assigned: clears the items, raises OnFill, then searches the edit's text.
    void Refresh();

    // The keys of the items matching `searchText`, in item order (no notification).
    QStringList Match(const QString &searchText) const;

    // Notifications.
    std::function<void()> OnFill;
    // Optional: the owner's revision of its records. When assigned, a keystroke refills the collection
    // only when the revision differs from the one of the last fill.
    std::function<quint64()> OnRevision;
    std::function<void(const QString &key)> OnFound;
    std::function<void(bool searchTextEmpty)> OnSearchState;
    std::function<void()> OnSearchDone;

    // The edit's own events, passed through.
    std::function<void()> OnEditChange;
    std::function<void()> OnEditEnter;
    std::function<void()> OnEditExit;
    std::function<void(QKeyEvent *)> OnEditKeyDown;
    std::function<void(QKeyEvent *)> OnEditKeyUp;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry
    {
        TDataCollectionItem item;
        // The lower-cased text, initials, full pinyin and extra text, joined by a separator no search
        // text holds, so that one scan looks at all four.
        QString haystack;
        quint64 fill = 0; // the fill that last added it
    };
    static void compute(Entry &e, const QString &key, const QString &text, const QString &extra);
    void dropStale();

    void editChanged();
    void search();

    QLineEdit *m_edit = nullptr;
    bool m_busy = false;
    // Items in order, pointing into the cache (its nodes do not move) or, for a key added twice in one
    // fill, into m_repeats.
    std::vector<const Entry *> m_items;
    std::unordered_map<QString, Entry> m_cache;
    std::deque<Entry> m_repeats;
    quint64 m_fill = 1;
    size_t m_lastFillSize = 0;
    bool m_filled = false;
    quint64 m_filledRevision = 0;
    void fill();
};
