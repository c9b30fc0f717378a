// The room directory: reading replies (good and malformed), the merge as a sequence of replies, the manager
// on a real list widget, and fetching from a local HTTP peer (one request at a time, failures change nothing).
#include "Gbk.h"
#include "NavigateManager.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::waitUntil;

// One directory entry as the reply builder takes it; the builder writes id into both itemid and
// the url.
struct Area
{
    int id;
    QString name;
    int img;
    int count;
};

// Builds a GBK body of the form response({"total":...,"area":[...]}). Each Area becomes one
// element with kindid fixed at 1 and a url ending in its id, so Area{2,"B",2,20} gives itemid 2,
// imgid 2, count 20 and url ...area?id=2. Names go in unescaped, so they must hold no quote or
// backslash.
QByteArray reply(const QString &total, const QList<Area> &areas)
{
    QStringList items;
    for (const Area &a : areas)
        items << QStringLiteral("{\"itemid\":%1,\"name\":\"%2\",\"kindid\":1,\"imgid\":%3,\"count\":%4,"
                                "\"url\":\"http://127.0.0.1/mini/area?id=%1\"}")
                     .arg(a.id)
                     .arg(a.name)
                     .arg(a.img)
                     .arg(a.count);
    // total is pasted in as raw JSON, so "60" arrives as a number while a caller could pass a
    // quoted text instead.
    return gbk::encode(QStringLiteral("response({\"total\":%1,\"area\":[%2]})").arg(total, items.join(',')));
}

// Records what the merge tells the list.
struct RecordingList : INavigateList
{
    // Calls in the exact order the merge issued them, one "verb key value" text each such as
    // "caption 2 21"; the tests compare whole sequences, so order and count both matter.
    QStringList calls;
    void AddItem(const TNavigateEntry &e) override { calls << QStringLiteral("add %1 %2").arg(e.Key(), e.Name); }
    void SetItemTitle(const QString &key, const QString &name) override { calls << "title " + key + " " + name; }
    void SetItemImage(const QString &key, qint16 img) override { calls << QStringLiteral("image %1 %2").arg(key).arg(img); }
    void SetItemCaption(const QString &key, qint32 count) override { calls << QStringLiteral("caption %1 %2").arg(key).arg(count); }
    void RemoveItem(const QString &key) override { calls << "remove " + key; }
    // Returns and clears in one step, so each check sees only the calls made since the previous
    // take.
    QStringList take()
    {
        QStringList c = calls;
        calls.clear();
        return c;
    }
};

// Key() of each entry in list order; the tests expect the itemid as text, so entry 1 gives "1".
QStringList keys(const QList<TNavigateEntry> &entries)
{
    QStringList out;
    for (const TNavigateEntry &e : entries)
        out << e.Key();
    return out;
}

// Row texts of the widget top to bottom, used to check what the user would see.
QStringList titles(const QListWidget &list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i)->text();
    return out;
}

} // namespace

// Shows how lenient reading is: leading blanks, spaces inside the parentheses and a trailing
// ";\r\n" are accepted. Ids given as quoted digits ("7", "9") are read as numbers. A quoted total
// stays text ("1,234"), a numeric name becomes "123", and 12.0 is taken as the whole count 12.
TEST(DirectoryReply, ReadsEntriesInTheirTextForm)
{
    const QByteArray body = gbk::encode(QStringLiteral(
        "  response( {\"total\":\"1,234\",\"area\":[{\"itemid\":\"7\",\"name\":\"音乐频道\",\"kindid\":3,"
        "\"imgid\":\"9\",\"count\":-1,\"url\":\"http://h/a?id=7\"},{\"itemid\":8,\"name\":123,\"kindid\":0,"
        "\"imgid\":1,\"count\":12.0,\"url\":\"http://h/b\"}]} );\r\n"));
    QString why;
    const auto r = ParseDirectoryReply(body, &why);
    ASSERT_TRUE(r) << why.toStdString();
    EXPECT_EQ(r->Total, QStringLiteral("1,234"));
    ASSERT_EQ(r->Area.size(), 2);
    // Fields are compared in body order: itemid, name, kindid, imgid, count, url; count -1
    // survives as it is.
    EXPECT_EQ(r->Area[0], (TNavigateEntry{7, QStringLiteral("音乐频道"), 3, 9, -1, "http://h/a?id=7"}));
    EXPECT_EQ(r->Area[1], (TNavigateEntry{8, "123", 0, 1, 12, "http://h/b"}));

    // A numeric total, and a reply without "area" (nothing to merge).
    const auto plain = ParseDirectoryReply("response({\"total\":56})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Total, "56");
    EXPECT_TRUE(plain->Area.isEmpty());
}

TEST(DirectoryReply, NamesAndAddressesAreCutToTheirBytes)
{
    // Each of these characters is two GBK bytes, so the name's 60 bytes exceed the limit the next
    // checks show.
    const QString longName = QString(30, QChar(0x97F3)); // 60 GBK bytes
    const QString oddName = "a" + QString(30, QChar(0x97F3)); // 1 + 60 bytes: a character may not be split
    const QString longUrl = "http://h/" + QString(300, 'x');
    const QByteArray body = gbk::encode(
        QStringLiteral("response({\"total\":1,\"area\":[{\"itemid\":1,\"name\":\"%1\",\"kindid\":0,\"imgid\":1,"
                       "\"count\":0,\"url\":\"%3\"},{\"itemid\":2,\"name\":\"%2\",\"kindid\":0,\"imgid\":1,\"count\":0,"
                       "\"url\":\"\"}]})")
            .arg(longName, oddName, longUrl));
    // Names are cut to at most 50 GBK bytes and urls to 200 characters.
    const auto r = ParseDirectoryReply(body);
    ASSERT_TRUE(r);
    // 30 two-byte characters are 60 bytes, so 25 (50 bytes) remain.
    EXPECT_EQ(r->Area[0].Name, QString(25, QChar(0x97F3)));
    // "a" plus 24 characters is 49 bytes; a 25th would need bytes 50 and 51, passing the limit, so
    // it is dropped whole rather than halved.
    EXPECT_EQ(r->Area[1].Name, "a" + QString(24, QChar(0x97F3)));
    EXPECT_EQ(r->Area[0].Url, longUrl.left(200));
    EXPECT_EQ(gbk::byteLength(r->Area[1].Name), 49);
}

// Head counts of single rooms are optional: what is not a room number with a whole count is left out and
// never costs the rest of the reply.
TEST(DirectoryReply, RoomCountsAreReadWhereTheyMakeSense)
{
    // Entries kept are only "1001":2 and "1002":0. Dropped are a non-numeric key "x", a negative
    // key "-5", a quoted count "7", a fraction 1.5, a negative count -1 and 1e12, which is beyond
    // 32 bits.
    const auto r = ParseDirectoryReply(
        "response({\"total\":3,\"rooms\":{\"1001\":2,\"1002\":0,\"x\":4,\"-5\":1,\"1003\":\"7\","
        "\"1004\":1.5,\"1005\":-1,\"1006\":1e12},\"area\":[]})");
    ASSERT_TRUE(r);
    const QMap<qint32, qint32> expected{{1001, 2}, {1002, 0}};
    EXPECT_EQ(r->RoomCounts, expected);
    // A "rooms" value that is not an object is ignored, and the reply still parses.
    for (const char *rooms : {"[1,2]", "7", "null", "\"a\""}) {
        const auto other = ParseDirectoryReply(QByteArray("response({\"total\":3,\"rooms\":") + rooms + "})");
        ASSERT_TRUE(other) << rooms;
        EXPECT_TRUE(other->RoomCounts.isEmpty()) << rooms;
    }
    // An empty map gives empty script text; two rooms give exactly two occurrences of the quoted
    // prefix "100, one per room number.
    EXPECT_TRUE(RoomCountScript({}).isEmpty());
    EXPECT_EQ(RoomCountScript({{1001, 2}, {1002, 0}}).count(QStringLiteral("\"100")), 2);
}

// Every body here must give no result and a non-empty reason text.
TEST(DirectoryReply, MalformedBodiesAreRefused)
{
    const char *element = "{\"itemid\":1,\"name\":\"a\",\"kindid\":0,\"imgid\":1,\"count\":0,\"url\":\"u\"}";
    // Replaces the value of one key in an otherwise valid element. It starts right after "key":
    // and ends at the next ',' or '}', so with("count", "[1]") turns "count":0 into "count":[1].
    auto with = [&](const char *key, const char *value) {
        QString e = QString::fromLatin1(element);
        const QString k = QStringLiteral("\"%1\":").arg(QLatin1String(key));
        const int at = int(e.indexOf(k)) + int(k.size());
        const int end = int(e.indexOf(QRegularExpression("[,}]"), at));
        e.replace(at, end - at, QString::fromLatin1(value));
        return QStringLiteral("response({\"total\":1,\"area\":[%1]})").arg(e).toUtf8();
    };
    // sizeof minus one keeps the embedded NUL but drops the terminator. The QByteArray constructor
    // taking a pointer alone would stop at the NUL and hide it.
    static const char nul[] = "response({\"total\":1,\0\"area\":[]})";
    const QList<std::pair<const char *, QByteArray>> cases = {
        {"empty", ""},
        {"plain JSON", "{\"total\":1,\"area\":[]}"},
        {"other handler", "callback({\"total\":1,\"area\":[]})"},
        {"no parenthesis", "response {\"total\":1}"},
        {"unclosed", "response({\"total\":1,\"area\":[]}"},
        {"trailing code", "response({\"total\":1});alert(1)"},
        {"array argument", "response([1,2,3])"},
        {"not JSON", "response(total=1)"},
        {"two arguments", "response({\"total\":1},{})"},
        {"total missing", "response({\"area\":[]})"},
        {"total an object", "response({\"total\":{},\"area\":[]})"},
        {"total true", "response({\"total\":true,\"area\":[]})"},
        {"area an object", "response({\"total\":1,\"area\":{}})"},
        {"area a text", "response({\"total\":1,\"area\":\"x\"})"},
        {"element a number", "response({\"total\":1,\"area\":[5]})"},
        {"itemid text", with("itemid", "\"abc\"")},
        {"itemid missing", QByteArray("response({\"total\":1,\"area\":[{\"name\":\"a\",\"kindid\":0,\"imgid\":1,\"count\":0}]})")},
        {"itemid null", with("itemid", "null")},
        {"itemid beyond 32 bits", with("itemid", "4294967296")},
        {"kindid fraction", with("kindid", "1.5")},
        {"imgid beyond 16 bits", with("imgid", "40000")},
        {"count huge", with("count", "3e10")},
        {"count an array", with("count", "[1]")},
        {"count true", with("count", "true")},
        {"NUL inside", QByteArray(nul, sizeof(nul) - 1)},
        {"deep nesting", "response({\"total\":1,\"area\":" + QByteArray(5000, '[') + QByteArray(5000, ']') + "})"},
    };
    // Structured bindings give each case's label, which is streamed into the failure message to
    // show which body was wrongly accepted.
    for (const auto &[name, body] : cases) {
        QString why;
        EXPECT_FALSE(ParseDirectoryReply(body, &why)) << name;
        EXPECT_FALSE(why.isEmpty()) << name;
    }
    // Oversized bodies are not even read.
    QByteArray huge = "response({\"total\":1,\"area\":[{\"itemid\":1,\"name\":\"";
    // The name alone is MaxDirectoryReplyBytes long, so the body is over the limit though
    // otherwise well formed.
    huge += QByteArray(MaxDirectoryReplyBytes, 'a') + "\",\"kindid\":0,\"imgid\":1,\"count\":0,\"url\":\"\"}]})";
    EXPECT_FALSE(ParseDirectoryReply(huge));
}

// The merge returns true only when something changed. It reports each change to the list and keeps
// `current` in the order of the latest reply.
TEST(DirectoryMerge, SequenceOfReplies)
{
    QList<TNavigateEntry> current;
    RecordingList list;
    // The parse result is dereferenced unchecked, so every body passed here must be well formed.
    auto merge = [&](const QByteArray &body) { return MergeDirectory(current, ParseDirectoryReply(body)->Area, list); };
    const Area a{1, "A", 1, 10}, b{2, "B", 2, 20}, c{3, "C", 3, 30};

    EXPECT_TRUE(merge(reply("60", {a, b, c})));
    EXPECT_EQ(list.take(), QStringList({"add 1 A", "add 2 B", "add 3 C"}));

    // Only the second listed: the first and third go, the second stays.
    EXPECT_TRUE(merge(reply("20", {b})));
    // Removals come out in reverse of the current order, 3 before 1, and the sequence is checked
    // exactly.
    EXPECT_EQ(list.take(), QStringList({"remove 3", "remove 1"}));
    EXPECT_EQ(keys(current), QStringList({"2"}));

    // The same reply again changes nothing; a count change touches only the caption.
    EXPECT_FALSE(merge(reply("20", {b})));
    EXPECT_TRUE(merge(reply("21", {{2, "B", 2, 21}})));
    EXPECT_EQ(list.take(), QStringList({"caption 2 21"}));

    // A new entry in the middle of the reply: its item is appended, the entry sits at its reply position.
    EXPECT_TRUE(merge(reply("60", {a, {2, "B", 2, 21}})));
    // "add 1 A" was recorded by the previous merge and is only taken here, together with "add 3
    // C".
    EXPECT_TRUE(merge(reply("60", {a, c, {2, "B", 2, 21}})));
    EXPECT_EQ(list.take(), QStringList({"add 1 A", "add 3 C"}));
    EXPECT_EQ(keys(current), QStringList({"1", "3", "2"}));

    // Name and picture change in place; a count of -1.
    EXPECT_TRUE(merge(reply("60", {{1, "A2", 5, -1}, c, {2, "B", 2, 21}})));
    // Within one entry the updates come as title, then image, then caption.
    EXPECT_EQ(list.take(), QStringList({"title 1 A2", "image 1 5", "caption 1 -1"}));

    // An address change is stored without touching the item; the kind number is never taken over.
    QList<TNavigateEntry> incoming = current;
    incoming[1].Url = "http://elsewhere/";
    incoming[1].KindId = 99;
    // A url change alone counts as a change, though the list hears nothing of it.
    EXPECT_TRUE(MergeDirectory(current, incoming, list));
    EXPECT_TRUE(list.take().isEmpty());
    EXPECT_EQ(current[1].Url, "http://elsewhere/");
    // Keeps kind 1 from the first reply, since the reply builder always writes kindid 1.
    EXPECT_EQ(current[1].KindId, 1);

    // An empty area keeps everything.
    EXPECT_FALSE(MergeDirectory(current, {}, list));
    EXPECT_EQ(current.size(), 3);
    EXPECT_TRUE(list.take().isEmpty());
}

TEST(DirectoryMerge, RepeatedKeysInOneReply)
{
    QList<TNavigateEntry> current;
    RecordingList list;
    const auto r = ParseDirectoryReply(reply("1", {{1, "A", 1, 1}, {1, "A again", 1, 2}, {2, "B", 1, 3}}));
    ASSERT_TRUE(r);
    MergeDirectory(current, r->Area, list);
    // The second occurrence of key 1 updates the item added for the first (title, then caption)
    // instead of adding another, so key 1 appears once.
    EXPECT_EQ(list.take(), QStringList({"add 1 A", "title 1 A again", "caption 1 2", "add 2 B"}));
    EXPECT_EQ(keys(current), QStringList({"1", "2"}));
}

TEST(NavigateManager, FillsTheListWidgetAndTheCount)
{
    QListWidget list;
    // Fatal mode aborts the test on the first model-consistency breach caused by the manager's
    // inserts, updates or removals.
    QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QLabel count;
    TNavigateManager m(&list, &count);
    EXPECT_EQ(m.RefreshInterval(), 30000);

    m.ReplyReceived(reply("60", {{1, "A", 1, 10}, {2, "B", 2, 20}, {3, "C", 3, 30}}));
    // The count label shows the reply's total text as given.
    EXPECT_EQ(count.text(), "60");
    EXPECT_EQ(titles(list), QStringList({"A", "B", "C"}));
    QListWidgetItem *second = list.item(1);
    EXPECT_EQ(second->data(TNavigateManager::CaptionRole).toString(), QStringLiteral("当前在线人数:20"));
    // ImageRole is imgid minus one here: imgid 1 gives 0, and below imgid 0 gives -1.
    EXPECT_EQ(list.item(0)->data(TNavigateManager::ImageRole).toInt(), 0); // imgid 1: the first picture
    // EntryOf maps a widget item back to its entry; the url is the one the reply builder wrote for
    // id 2.
    EXPECT_EQ(m.EntryOf(second)->Url, "http://127.0.0.1/mini/area?id=2");

    m.ReplyReceived(reply("20", {{2, "B", 2, 20}}));
    EXPECT_EQ(titles(list), QStringList({"B"}));
    // Removing A and C keeps B's item object, so pointers held elsewhere stay valid.
    EXPECT_EQ(list.item(0), second); // the same item, kept in place

    m.ReplyReceived(reply("25", {{2, "B", 2, -1}, {4, "D", 4, 5}, {5, "E", 0, 0}}));
    EXPECT_EQ(titles(list), QStringList({"B", "D", "E"}));
    // A count of -1 gives an empty caption instead of a number.
    EXPECT_EQ(second->data(TNavigateManager::CaptionRole).toString(), QString());
    EXPECT_EQ(list.item(2)->data(TNavigateManager::ImageRole).toInt(), -1); // imgid 0: no picture

    // Malformed replies and an empty area: the list stays; only a well-formed reply sets the count.
    m.ReplyReceived("response({\"total\":99,\"area\":[{\"itemid\":\"x\"}]})");
    m.ReplyReceived("<html>busy</html>");
    EXPECT_EQ(count.text(), "25");
    // A well-formed reply with an empty area still updates the count, while the list is left as it
    // was.
    m.ReplyReceived("response({\"total\":30,\"area\":[]})");
    EXPECT_EQ(count.text(), "30");
    EXPECT_EQ(titles(list), QStringList({"B", "D", "E"}));
    EXPECT_EQ(m.CurrentEntries().size(), 3);
    // A null item has no entry and gives nullptr instead of failing.
    EXPECT_EQ(m.EntryOf(nullptr), nullptr);
}

namespace {

// An HTTP peer on an ephemeral loopback port that answers only when told to.
class HeldHttpPeer
{
public:
    // Port 0 lets the system pick a free port; url() reads it back. Connections are held in
    // m_waiting without a reply until answerAll.
    HeldHttpPeer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // Drains every pending connection, since one signal may stand for several.
            while (QTcpSocket *s = m_server.nextPendingConnection())
                m_waiting.append(s);
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/mini/rooms").arg(m_server.serverPort()); }
    int waiting() const { return int(m_waiting.size()); }
    int requestsSeen() const { return m_seen; }
    // Discards the request and writes a status line with reason "X", a Content-Length equal to the
    // body size and Connection: close. It then disconnects and counts each answered request.
    void answerAll(int status, const QByteArray &body)
    {
        for (QTcpSocket *s : m_waiting) {
            s->readAll();
            s->write(QStringLiteral("HTTP/1.1 %1 X\r\nContent-Type: application/javascript\r\nContent-Length: %2\r\n"
                                    "Connection: close\r\n\r\n")
                         .arg(status)
                         .arg(body.size())
                         .toLatin1()
                     + body);
            s->flush();
            s->disconnectFromHost();
            ++m_seen;
        }
        // Sockets stay children of the server that created them, so clearing the list frees
        // nothing and the next request starts a fresh batch.
        m_waiting.clear();
    }

private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_waiting;
    int m_seen = 0;
};

} // namespace

TEST(NavigateManager, FetchesOneAtATimeAndIgnoresFailures)
{
    HeldHttpPeer peer;
    QListWidget list;
    QLabel count;
    TNavigateManager m(&list, &count);
    m.SetDirectoryUrl(peer.url());

    m.StartRefresh();
    // The request must reach the peer before the second StartRefresh, so the next lines test a
    // tick during a fetch.
    ASSERT_TRUE(waitUntil([&] { return peer.waiting() == 1; }));
    m.StartRefresh(); // a tick while the fetch is under way starts nothing
    // FetchesStarted counts attempts begun, so 1 proves the second tick was dropped, not queued.
    EXPECT_EQ(m.FetchesStarted(), 1);
    EXPECT_TRUE(m.Fetching());
    peer.answerAll(200, reply("3", {{1, "A", 1, 3}}));
    ASSERT_TRUE(waitUntil([&] { return !m.Fetching(); }));
    EXPECT_EQ(titles(list), QStringList({"A"}));
    EXPECT_EQ(count.text(), "3");

    // An HTTP error with a well-formed body changes nothing.
    m.StartRefresh();
    ASSERT_TRUE(waitUntil([&] { return peer.waiting() == 1; }));
    // A 500 status is refused even with a body that would parse, so list and count keep the
    // earlier values.
    peer.answerAll(500, reply("9", {{2, "B", 1, 9}}));
    ASSERT_TRUE(waitUntil([&] { return !m.Fetching(); }));
    EXPECT_EQ(titles(list), QStringList({"A"}));
    EXPECT_EQ(count.text(), "3");
    // The failed fetch still counts as started.
    EXPECT_EQ(m.FetchesStarted(), 2);

    // Nobody listening: the fetch fails quietly and the next one may start.
    m.SetDirectoryUrl(QStringLiteral("http://127.0.0.1:1/mini/rooms"));
    m.StartRefresh();
    ASSERT_TRUE(waitUntil([&] { return !m.Fetching(); }));
    EXPECT_EQ(titles(list), QStringList({"A"}));
}
