/*
 * Fetches the room directory, parses its reply and merges the areas into the hall list.
 * ParseDirectoryReply checks the size, unwraps response(...), and reads the total, the per-room
 * counts and the area entries. MergeDirectory compares those entries with the kept ones and tells
 * an INavigateList what to change. TNavigateManager is that list over a QListWidget, and m_items
 * maps each entry key to its item so later updates and removals find it. fetch keeps at most one
 * request open. fetchFinished passes a good body to ReplyReceived, which sets the count label,
 * emits the room counts and runs the merge against m_current.
 */
#include "NavigateManager.h"

#include "CommonServices.h"
#include "Gbk.h"
#include "PlatformTls.h"
#include "ResModule.h"
#include "WebTrust.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>

#include <cmath>
#include <limits>

namespace {

// Rooms of one reply whose head counts are kept.
constexpr int MaxRoomCounts = 10000;

// The "total" text is cut to this many characters before it reaches the count label.
constexpr int MaxTotalChars = 32;

// `why` may be null, so callers that only need success or failure can pass nothing.
void setWhy(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

// The text form of a JSON value, as the directory's fields are read.
QString textOf(const QJsonValue &v)
{
    // Directory fields may come as strings or numbers, so each kind is turned into text and then
    // read one way. For example, 42.0 gives "42", 1.5 gives "1.5", and null or a missing key gives
    // an empty string.
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole doubles below 9e15 in magnitude print without a fraction or exponent, so their
        // text parses back as an integer. Other values print with 17 significant digits.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}

// The integer a field's text gives, within [lo, hi]; nothing otherwise.
std::optional<qint64> integerField(const QJsonObject &o, const char *key, qint64 lo, qint64 hi)
{
    bool ok = false;
    // A missing key gives empty text and a non-integer such as "3.5" or "true" fails toLongLong.
    // Both give nothing, and that rejects the whole reply in ParseDirectoryReply. Surrounding
    // blanks, as in " 12 ", are accepted.
    const qint64 v = textOf(o.value(QLatin1String(key))).trimmed().toLongLong(&ok);
    if (!ok || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// The text cut to a number of GBK bytes (characters GBK cannot write become '?', as in the GBK record).
QString gbkField(const QString &text, int maxBytes)
{
    // Encoding first and decoding the cut bytes keeps the limit in GBK bytes rather than
    // characters, so the text matches what a GBK record could hold.
    return gbk::decode(gbk::encodeCut(text, maxBytes));
}

// The JSON text of "response( ... )", or nothing.
std::optional<QString> jsonpArgument(const QString &body)
{
    // For example, " response ( {…} ) ; " gives "{…}". A name such as "responseX(…)" is rejected
    // because the text left after "response" does not start with '('.
    QString text = body.trimmed();
    static const QString handler = QStringLiteral("response");
    if (!text.startsWith(handler))
        return std::nullopt;
    text = text.mid(handler.size()).trimmed();
    if (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    text = text.trimmed();
    if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
        return std::nullopt;
    return text.mid(1, text.size() - 2);
}

// Linear search that returns the first entry with the id, or -1 when there is none.
int indexOfItem(const QList<TNavigateEntry> &list, qint32 itemId)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).ItemId == itemId)
            return i;
    return -1;
}

} // namespace

std::optional<TDirectoryReply> ParseDirectoryReply(const QByteArray &body, QString *why)
{
    // The size is checked before any decoding, so an oversized body costs no parsing.
    if (body.size() > MaxDirectoryReplyBytes) {
        setWhy(why, QStringLiteral("reply too large"));
        return std::nullopt;
    }
    const std::optional<QString> json = jsonpArgument(gbk::decode(body));
    if (!json) {
        setWhy(why, QStringLiteral("not a response(...) call"));
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        setWhy(why, QStringLiteral("the argument is not a JSON object"));
        return std::nullopt;
    }
    const QJsonObject root = doc.object();

    TDirectoryReply reply;
    const QJsonValue total = root.value(QLatin1String("total"));
    // A total that is neither a string nor a number rejects the reply. Otherwise even an empty
    // directory still updates the label.
    if (!total.isString() && !total.isDouble()) {
        setWhy(why, QStringLiteral("\"total\" missing or neither a number nor a text"));
        return std::nullopt;
    }
    reply.Total = textOf(total).left(MaxTotalChars);

    // A "rooms" value that is not an object reads as empty, which gives no counts rather than a
    // failure.
    const QJsonObject rooms = root.value(QLatin1String("rooms")).toObject();
    // At most MaxRoomCounts entries are kept, and the rest are ignored.
    for (auto it = rooms.begin(); it != rooms.end() && reply.RoomCounts.size() < MaxRoomCounts; ++it) {
        bool ok = false;
        const qint32 room = it.key().toInt(&ok);
        const double count = it.value().toDouble(-1);
        // Only positive room numbers with a numeric, whole count from 0 to 1e9 are kept. For
        // example, "101": 5 is kept, while "101": "5", "101": 2.5 and "-3": 5 are each skipped on
        // their own.
        if (ok && room > 0 && it.value().isDouble() && count >= 0 && count <= 1e9 && count == std::floor(count))
            reply.RoomCounts.insert(room, qint32(count));
    }

    const QJsonValue area = root.value(QLatin1String("area"));
    // A missing area returns an empty Area. MergeDirectory ignores an empty list, so the shown
    // entries stay as they are.
    if (area.isUndefined() || area.isNull())
        return reply;
    if (!area.isArray()) {
        setWhy(why, QStringLiteral("\"area\" is not an array"));
        return std::nullopt;
    }
    const QJsonArray items = area.toArray();
    reply.Area.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).isObject()) {
            setWhy(why, QStringLiteral("area element %1 is not an object").arg(i));
            return std::nullopt;
        }
        const QJsonObject o = items.at(i).toObject();
        constexpr qint64 i32min = std::numeric_limits<qint32>::min();
        constexpr qint64 i32max = std::numeric_limits<qint32>::max();
        const auto itemId = integerField(o, "itemid", i32min, i32max);
        const auto kindId = integerField(o, "kindid", i32min, i32max);
        // imgid must fit a qint16, because TNavigateEntry stores it in that width.
        const auto imgId = integerField(o, "imgid", std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
        const auto count = integerField(o, "count", i32min, i32max);
        // One bad element fails the whole reply, so a partial directory never removes entries
        // through the merge.
        if (!itemId || !kindId || !imgId || !count) {
            setWhy(why, QStringLiteral("area element %1 has a numeric field that is not an integer").arg(i));
            return std::nullopt;
        }
        TNavigateEntry e;
        e.ItemId = qint32(*itemId);
        e.KindId = qint32(*kindId);
        e.ImgId = qint16(*imgId);
        e.Count = qint32(*count);
        e.Name = gbkField(textOf(o.value(QLatin1String("name"))), NavigateNameBytes);
        e.Url = gbkField(textOf(o.value(QLatin1String("url"))), NavigateUrlBytes);
        reply.Area.append(e);
    }
    return reply;
}

QString RoomCountScript(const QMap<qint32, qint32> &counts)
{
    // An empty map gives an empty script, so the caller has nothing to run.
    if (counts.isEmpty())
        return QString();
    QStringList pairs;
    // Builds a JavaScript object literal. For example, {7:0, 101:5} gives "7":0,"101":5, in QMap's
    // ascending key order. Cards whose room has no entry, or that have no .count element, are left
    // untouched.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        pairs << QStringLiteral("\"%1\":%2").arg(QString::number(it.key()), QString::number(it.value()));
    return QStringLiteral("(function(c){document.querySelectorAll('div.room[data-room]').forEach(function(d){"
                          "var n=c[d.getAttribute('data-room')],s=d.querySelector('.count');"
                          "if(n!==undefined&&s)s.textContent=String(n);});})({%1});")
        .arg(pairs.join(QLatin1Char(',')));
}

QString NavigateCaption(qint32 count)
{
    return count < 0 ? QString() : QStringLiteral("当前在线人数:") + QString::number(count);
}

bool MergeDirectory(QList<TNavigateEntry> &current, const QList<TNavigateEntry> &incoming, INavigateList &list)
{
    // An empty reply keeps the current entries instead of removing every one.
    if (incoming.isEmpty())
        return false;
    bool changed = false;
    QSet<qint32> listed;
    listed.reserve(incoming.size());
    for (int i = 0; i < incoming.size(); ++i) {
        const TNavigateEntry &in = incoming.at(i);
        listed.insert(in.ItemId);
        const int at = indexOfItem(current, in.ItemId);
        if (at < 0) {
            list.AddItem(in);
            // The entry is inserted at its reply position, clamped to the list size, so `current`
            // follows the reply's order. The widget item is still appended at the end. For
            // example, current [A(1), B(2)] and incoming [C(3), A(1)] give [C, A, B] here, then
            // [C, A] after the removal pass, while the widget shows A, C.
            current.insert(qMin(i, int(current.size())), in);
            changed = true;
            continue;
        }
        TNavigateEntry &cur = current[at];
        // The key comes from ItemId, which is never changed here, so it stays valid for every
        // update below.
        const QString key = cur.Key();
        if (cur.Name != in.Name) {
            cur.Name = in.Name;
            list.SetItemTitle(key, in.Name);
            changed = true;
        }
        if (cur.ImgId != in.ImgId) {
            cur.ImgId = in.ImgId;
            list.SetItemImage(key, in.ImgId);
            changed = true;
        }
        if (cur.Count != in.Count) {
            cur.Count = in.Count;
            list.SetItemCaption(key, in.Count);
            changed = true;
        }
        // The url is kept only in `current`, so changing it triggers no list call.
        if (cur.Url != in.Url) {
            cur.Url = in.Url;
            changed = true;
        }
    }
    // Walks backwards so that removeAt does not shift entries that have not been checked yet.
    for (int j = int(current.size()) - 1; j >= 0; --j) {
        if (listed.contains(current.at(j).ItemId))
            continue;
        list.RemoveItem(current.at(j).Key());
        current.removeAt(j);
        changed = true;
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------------------

TNavigateManager::TNavigateManager(QListWidget *list, QLabel *countLabel, QObject *parent)
    : QObject(parent), m_list(list), m_count(countLabel), m_network(new QNetworkAccessManager(this))
{
    if (m_count)
        m_count->setTextFormat(Qt::PlainText); // the directory's count, as the site sent it
    // The interval is set here but the timer only starts in StartRefresh.
    m_timer.setInterval(RefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &TNavigateManager::fetch);
}

TNavigateManager::~TNavigateManager()
{
    // The reply is detached before it is aborted, so its finished signal cannot reach
    // fetchFinished on an object that is being destroyed. deleteLater frees it once control
    // returns to the event loop.
    m_timer.stop();
    if (m_reply) {
        QNetworkReply *r = m_reply;
        m_reply = nullptr;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
}

QString TNavigateManager::DirectoryUrl() const
{
    // An empty override falls back to web address entry 10.
    return m_urlOverride.isEmpty() ? GetWebUrl(10) : m_urlOverride;
}

void TNavigateManager::StartRefresh()
{
    // Fetches at once rather than waiting for the first 30-second tick.
    fetch();
    m_timer.start();
}

void TNavigateManager::fetch()
{
    // One fetch at a time: a tick while a request is under way is dropped.
    if (m_reply)
        return;
    const QUrl url(DirectoryUrl());
    // An invalid address or a non-HTTP scheme sends nothing. The timer keeps running, so a later
    // valid address is picked up on the next tick.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    QNetworkRequest request(url);
    if (url.scheme() == QLatin1String("https")) {
        // The directory comes from the platform: only its authority is trusted.
        QSslConfiguration tls;
        QString why;
        // If the platform TLS configuration cannot be built, the fetch is abandoned and nothing is
        // counted. The next tick tries again.
        if (!platformtls::ClientConfiguration(PlatformTrustFile(), &tls, &why)) {
            WriteLog(QStringLiteral("room directory: ") + why);
            return;
        }
        request.setSslConfiguration(tls);
    }
    // No answer (connecting included) within the time: the fetch fails and the next tick tries again.
    request.setTransferTimeout(ConnectTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The counter and the size flag change only for requests that are actually sent, and the flag
    // is reset for each one.
    ++m_fetchesStarted;
    m_tooLarge = false;
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        // Nothing is read before the request finishes, so bytesAvailable grows with the body.
        // Going past the limit aborts the request, and fetchFinished then drops it.
        if (m_reply && m_reply->bytesAvailable() > MaxDirectoryReplyBytes) {
            m_tooLarge = true;
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &TNavigateManager::fetchFinished);
}

void TNavigateManager::fetchFinished()
{
    QNetworkReply *r = m_reply;
    // m_reply is cleared first so the next tick can start a new fetch. The reply is deleted later
    // because this runs inside its own signal.
    m_reply = nullptr;
    if (!r)
        return;
    r->deleteLater();
    // Without an HTTP status the attribute reads as 0, which counts as a failure just like a
    // non-2xx code.
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_tooLarge || r->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        DebugLine(QStringLiteral("room directory: fetch failed (%1)").arg(r->errorString()));
        return;
    }
    ReplyReceived(r->readAll());
}

void TNavigateManager::ReplyReceived(const QByteArray &body)
{
    QString why;
    const std::optional<TDirectoryReply> reply = ParseDirectoryReply(body, &why);
    if (!reply) {
        DebugLine(QStringLiteral("room directory: reply ignored: ") + why);
        return;
    }
    // The total is shown even when the reply has no areas.
    if (m_count)
        m_count->setText(reply->Total);
    if (!reply->RoomCounts.isEmpty())
        emit RoomCountsReceived(reply->RoomCounts);
    // The merge runs only while the list widget still exists, because the QPointer becomes null
    // when it is destroyed.
    if (m_list && MergeDirectory(m_current, reply->Area, *this))
        emit DirectoryChanged();
}

const TNavigateEntry *TNavigateManager::EntryOf(const QListWidgetItem *item) const
{
    if (!item)
        return nullptr;
    // Besides matching the key, the item must be the very item stored for that key. An item from
    // another list, or one holding a key that is no longer shown, gives nullptr. The pointer
    // returned points into m_current, which the next merge may change.
    const qint32 id = item->data(KeyRole).toString().toInt();
    const int at = indexOfItem(m_current, id);
    if (at < 0 || m_items.value(m_current.at(at).Key()) != item)
        return nullptr;
    return &m_current.at(at);
}

namespace {

QIcon navigationIcon(qint16 imgId)
{
    if (!gResModule)
        return QIcon();
    // ImgId 1 selects picture 0 of the navigation image list. A null pixmap leaves the item
    // without an icon.
    const QPixmap p = gResModule->imgLstNavigation.pixmap(imgId - 1);
    return p.isNull() ? QIcon() : QIcon(p);
}

} // namespace

void TNavigateManager::AddItem(const TNavigateEntry &entry)
{
    auto *item = new QListWidgetItem(entry.Name);
    item->setData(KeyRole, entry.Key());
    item->setData(CaptionRole, NavigateCaption(entry.Count));
    item->setData(ImageRole, int(entry.ImgId) - 1);
    item->setIcon(navigationIcon(entry.ImgId));
    // A width of 0 leaves the width to the view, and the height is fixed at 50.
    item->setSizeHint(QSize(0, 50));
    item->setToolTip(PlainToolTip(entry.Name));
    m_list->addItem(item);
    // The key-to-item map is what the title, image, caption and remove calls use to find this
    // item.
    m_items.insert(entry.Key(), item);
}

void TNavigateManager::SetItemTitle(const QString &key, const QString &name)
{
    if (QListWidgetItem *item = m_items.value(key)) {
        item->setText(name);
        item->setToolTip(PlainToolTip(name));
    }
}

void TNavigateManager::SetItemImage(const QString &key, qint16 imgId)
{
    if (QListWidgetItem *item = m_items.value(key)) {
        item->setData(ImageRole, int(imgId) - 1);
        item->setIcon(navigationIcon(imgId));
    }
}

void TNavigateManager::SetItemCaption(const QString &key, qint32 count)
{
    if (QListWidgetItem *item = m_items.value(key))
        item->setData(CaptionRole, NavigateCaption(count));
}

void TNavigateManager::RemoveItem(const QString &key)
{
    // Deleting a QListWidgetItem also removes it from its list widget. An unknown key takes
    // nullptr, and deleting that does nothing.
    delete m_items.take(key);
}
