// The room directory's reply: any body is read or refused with a reason; what is read keeps the fields'
// bounds; a reply written the way the web service writes it is read back entry for entry; merging a
// reply into the shown list leaves exactly the reply's areas, each with its latest fields, and tells the
// list every change.
#include "FuzzSupport.h"

#include "Gbk.h"
#include "NavigateManager.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// The list as the merge tells it: key -> (name, picture, count), in the order items were added.
class Recorder : public INavigateList
{
public:
    struct Item
    {
        QString name;
        qint16 img = 0;
        qint32 count = 0;
    };
    QHash<QString, Item> items;

    void AddItem(const TNavigateEntry &e) override
    {
        QV_FUZZ_CHECK(!items.contains(e.Key()), "an item is added once");
        items.insert(e.Key(), {e.Name, e.ImgId, e.Count});
    }
    void SetItemTitle(const QString &key, const QString &name) override { known(key).name = name; }
    void SetItemImage(const QString &key, qint16 img) override { known(key).img = img; }
    void SetItemCaption(const QString &key, qint32 count) override { known(key).count = count; }
    void RemoveItem(const QString &key) override
    {
        QV_FUZZ_CHECK(items.remove(key) == 1, "only a shown item is removed");
    }

private:
    Item &known(const QString &key)
    {
        QV_FUZZ_CHECK(items.contains(key), "only a shown item is changed");
        return items[key];
    }
};

void checkBounds(const TDirectoryReply &r)
{
    QV_FUZZ_CHECK(r.Total.size() <= 32);
    for (const TNavigateEntry &e : r.Area) {
        QV_FUZZ_CHECK(gbk::byteLength(e.Name) <= NavigateNameBytes, "a name keeps its bytes", e.Name);
        QV_FUZZ_CHECK(gbk::byteLength(e.Url) <= NavigateUrlBytes, "an address keeps its bytes", e.Url);
    }
}

// Merges `incoming` into `current` and checks the outcome against the reply.
void merge(QList<TNavigateEntry> &current, Recorder &list, const QList<TNavigateEntry> &incoming)
{
    const QList<TNavigateEntry> old = current;
    const bool changed = MergeDirectory(current, incoming, list);
    if (incoming.isEmpty()) {
        QV_FUZZ_CHECK(!changed && current == old, "an empty reply changes nothing");
        return;
    }
    // The latest fields of each area of the reply; the kind stays what it was when first shown.
    QHash<qint32, TNavigateEntry> latest;
    for (const TNavigateEntry &e : incoming)
        latest.insert(e.ItemId, e);
    QV_FUZZ_CHECK(current.size() == latest.size(), "exactly the reply's areas are shown");
    QSet<qint32> seen;
    for (const TNavigateEntry &c : current) {
        QV_FUZZ_CHECK(!seen.contains(c.ItemId), "an area is shown once");
        seen.insert(c.ItemId);
        QV_FUZZ_CHECK(latest.contains(c.ItemId));
        const TNavigateEntry &in = latest[c.ItemId];
        QV_FUZZ_CHECK(c.Name == in.Name && c.ImgId == in.ImgId && c.Count == in.Count && c.Url == in.Url,
                      "an area shows its latest fields");
        const Recorder::Item &item = list.items[c.Key()];
        QV_FUZZ_CHECK(item.name == c.Name && item.img == c.ImgId && item.count == c.Count, "the list shows the area");
    }
    QV_FUZZ_CHECK(list.items.size() == current.size(), "the list holds the shown areas only");
    if (current != old)
        QV_FUZZ_CHECK(changed, "a change is reported");
    // Merged once more, a reply without repeated areas changes nothing.
    if (latest.size() == incoming.size()) {
        const QList<TNavigateEntry> now = current;
        QV_FUZZ_CHECK(!MergeDirectory(current, incoming, list) && current == now, "merging is idempotent");
    }
}

// A reply as the web service writes it (a JSON object inside "response(...)", GBK).
QByteArray serviceReply(const QString &total, bool totalAsNumber, qint64 totalNumber, const QList<TNavigateEntry> &areas)
{
    QJsonArray area;
    for (const TNavigateEntry &a : areas) {
        QJsonObject o;
        o.insert(QStringLiteral("itemid"), a.ItemId);
        o.insert(QStringLiteral("name"), a.Name);
        o.insert(QStringLiteral("kindid"), a.KindId);
        o.insert(QStringLiteral("imgid"), a.ImgId);
        o.insert(QStringLiteral("count"), a.Count);
        o.insert(QStringLiteral("url"), a.Url);
        area.append(o);
    }
    QJsonObject root;
    if (totalAsNumber)
        root.insert(QStringLiteral("total"), totalNumber);
    else
        root.insert(QStringLiteral("total"), total);
    root.insert(QStringLiteral("area"), area);
    return gbk::encode(QStringLiteral(" response(%1); ").arg(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact))));
}

QString fieldForm(const QString &text, int maxBytes)
{
    return gbk::decode(gbk::encodeCut(text, maxBytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // 1. The input as a body.
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    QString why;
    const std::optional<TDirectoryReply> raw = ParseDirectoryReply(body, &why);
    QV_FUZZ_CHECK(raw.has_value() || !why.isEmpty(), "a refused reply says why");
    QList<TNavigateEntry> current;
    Recorder list;
    if (raw) {
        checkBounds(*raw);
        merge(current, list, raw->Area);
    }

    // 2. A reply written by the service from the data, read back and merged over the first.
    FuzzedDataProvider fdp(data, size);
    QList<TNavigateEntry> areas;
    const int n = fdp.ConsumeIntegralInRange<int>(0, 12);
    for (int i = 0; i < n; ++i) {
        TNavigateEntry e;
        e.ItemId = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<qint32>(0, 6) : fdp.ConsumeIntegral<qint32>();
        e.KindId = fdp.ConsumeIntegral<qint32>();
        e.ImgId = fdp.ConsumeIntegral<qint16>();
        e.Count = fdp.ConsumeIntegral<qint32>();
        e.Name = qvfuzz::typedText(fdp, 60);
        e.Url = qvfuzz::typedText(fdp, 220);
        areas.append(e);
    }
    const bool totalAsNumber = fdp.ConsumeBool();
    const qint64 totalNumber = fdp.ConsumeIntegralInRange<qint64>(-(qint64(1) << 52), qint64(1) << 52);
    const QString total = qvfuzz::typedText(fdp, 40);
    const QByteArray written = serviceReply(total, totalAsNumber, totalNumber, areas);
    if (written.size() > MaxDirectoryReplyBytes)
        return 0;
    const std::optional<TDirectoryReply> read = ParseDirectoryReply(written, &why);
    QV_FUZZ_CHECK(read.has_value(), "a reply written by the service is read", why);
    checkBounds(*read);
    QV_FUZZ_CHECK(read->Area.size() == areas.size());
    for (qsizetype i = 0; i < areas.size(); ++i) {
        const TNavigateEntry &a = areas.at(i), &b = read->Area.at(i);
        QV_FUZZ_CHECK(a.ItemId == b.ItemId && a.KindId == b.KindId && a.ImgId == b.ImgId && a.Count == b.Count,
                      "numbers are read as written");
        // Names and addresses travel in GBK and are cut to their fields.
        const QString name = fieldForm(gbk::decode(gbk::encode(a.Name)), NavigateNameBytes);
        QV_FUZZ_CHECK(b.Name == name, "a name is read as written", a.Name);
        QV_FUZZ_CHECK(b.Url == fieldForm(gbk::decode(gbk::encode(a.Url)), NavigateUrlBytes), "an address is read as written",
                      a.Url + QStringLiteral("\n  read: ") + b.Url + QStringLiteral("\n  expected: ")
                          + fieldForm(gbk::decode(gbk::encode(a.Url)), NavigateUrlBytes));
    }
    if (totalAsNumber)
        QV_FUZZ_CHECK(read->Total == QString::number(totalNumber), "a numeric total is shown as its digits");
    else
        QV_FUZZ_CHECK(read->Total == gbk::decode(gbk::encode(total)).left(32), "a text total is shown as written");
    merge(current, list, read->Area);
    return 0;
}
