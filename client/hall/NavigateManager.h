#pragma once
// The room directory on the left of the hall: the platform's areas with their online counts, fetched from
// the web service (web address entry 10) now and every 30 seconds, and merged into the hall's list so that
// shown entries keep their place, change in place and disappear when the service stops listing them.
//
// Parsing and merging are plain functions; TNavigateManager fetches (one request at a time, never on the
// user-interface thread's time: the request runs asynchronously) and applies the merge to the list widget.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QNetworkAccessManager;
class QNetworkReply;

// One area of the directory.
struct TNavigateEntry
{
    qint32 ItemId = 0;
    QString Name;      // at most 50 GBK bytes
    qint32 KindId = 0; // kept, never used
    qint16 ImgId = 0;  // picture ImgId - 1 of the navigation image list
    qint32 Count = 0;  // negative: no count shown
    QString Url;       // at most 200 GBK bytes

    QString Key() const { return QString::number(ItemId); }
    bool operator==(const TNavigateEntry &) const = default;
};

constexpr int NavigateNameBytes = 50;
constexpr int NavigateUrlBytes = 200;
// Replies larger than this are dropped unread.
constexpr qint64 MaxDirectoryReplyBytes = 1024 * 1024;

struct TDirectoryReply
{
    QString Total; // the text shown after "当前在线："
    QList<TNavigateEntry> Area;
    // Head counts of single rooms ("rooms": {"<room number>": count}), for the room cards of the pages;
    // optional, and entries that are not a room number with an integer count are left out.
    QMap<qint32, qint32> RoomCounts;
};

// A script for the hall's browser that writes the head counts into the room cards of the page it shows
// (elements "div.room" with a "data-room" attribute and a ".count" inside); nothing for no counts.
QString RoomCountScript(const QMap<qint32, qint32> &counts);

// Reads a reply body (GBK): "response(" one JSON object ")" with an optional ';' and blanks around. Nothing
// when the body has another form, "total" is missing or neither a number nor a text, "area" is present but
// not an array, or an element is not an object or has an "itemid", "kindid", "imgid" or "count" that is not
// an integer of its field's width; `why` then says what was wrong. A missing "area" is an empty one.
std::optional<TDirectoryReply> ParseDirectoryReply(const QByteArray &body, QString *why = nullptr);

// The second line of an entry's item: "当前在线人数:" and the count, empty for a negative count.
QString NavigateCaption(qint32 count);

// The list the merge works on; the hall's list widget behind TNavigateManager, a recorder in tests.
class INavigateList
{
public:
    virtual ~INavigateList() = default;
    // Appends an item at the end of the list.
    virtual void AddItem(const TNavigateEntry &entry) = 0;
    virtual void SetItemTitle(const QString &key, const QString &name) = 0;
    virtual void SetItemImage(const QString &key, qint16 imgId) = 0;
    virtual void SetItemCaption(const QString &key, qint32 count) = 0;
    virtual void RemoveItem(const QString &key) = 0;
};

// Merges the entries of one reply into the current ones, telling `list` what to change. An empty reply
// changes nothing. New entries are inserted into `current` at their reply position (the list item goes at
// the end), known ones are updated in place (the kind number never), entries the reply no longer lists are
// removed. Returns whether anything changed.
bool MergeDirectory(QList<TNavigateEntry> &current, const QList<TNavigateEntry> &incoming, INavigateList &list);

class TNavigateManager : public QObject, private INavigateList
{
    Q_OBJECT
public:
    // The manager fills `list` and `countLabel`; it owns neither.
    TNavigateManager(QListWidget *list, QLabel *countLabel, QObject *parent = nullptr);
    ~TNavigateManager() override;

    // Fetch now, then at every tick of the refresh timer.
    void StartRefresh();
    // Handles one reply body as if it had been fetched (the fetch calls it with every successful body).
    void ReplyReceived(const QByteArray &body);

    // The directory address; empty = web address entry 10.
    void SetDirectoryUrl(const QString &url) { m_urlOverride = url; }
    QString DirectoryUrl() const;
    int RefreshInterval() const { return m_timer.interval(); }
    bool Fetching() const { return m_reply != nullptr; }
    int FetchesStarted() const { return m_fetchesStarted; }

    const QList<TNavigateEntry> &CurrentEntries() const { return m_current; }
    // The entry an item of the list shows; nullptr for an item of no entry.
    const TNavigateEntry *EntryOf(const QListWidgetItem *item) const;
    QListWidgetItem *ItemOf(const QString &key) const { return m_items.value(key); }

    // Item data roles of the list.
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int CaptionRole = Qt::UserRole + 1;
    static constexpr int ImageRole = Qt::UserRole + 2; // index into the navigation image list, -1 for none

    static constexpr int RefreshMs = 30000;
    static constexpr int ConnectTimeoutMs = 5000;

signals:
    void DirectoryChanged();
    // The head counts of single rooms of every reply that carries them.
    void RoomCountsReceived(const QMap<qint32, qint32> &counts);

private:
    void fetch();
    void fetchFinished();

    // INavigateList over the list widget.
    void AddItem(const TNavigateEntry &entry) override;
    void SetItemTitle(const QString &key, const QString &name) override;
    void SetItemImage(const QString &key, qint16 imgId) override;
    void SetItemCaption(const QString &key, qint32 count) override;
    void RemoveItem(const QString &key) override;

    QPointer<QListWidget> m_list;
    QPointer<QLabel> m_count;
    QList<TNavigateEntry> m_current;
    QHash<QString, QListWidgetItem *> m_items;
    QTimer m_timer;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_reply = nullptr;
    bool m_tooLarge = false;
    QString m_urlOverride;
    int m_fetchesStarted = 0;
};
