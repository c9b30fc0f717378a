// The platform's hall pages in-process: the directory reply with live head counts from the room service,
// the hall page of a signed-in user with its room links, the area and search pages, and the simple pages of
// the web address table. Users are present through raw clients of the room service.
#include "RoomTestSupport.h"

#include "Gbk.h"
#include "IniFile.h"
#include "WebService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace roomtest;
using platformtest::http;

namespace {

// The JSON object inside "response(...)" of a directory reply.
QJsonObject directory(const QByteArray &body)
{
    // Any body without the response( ... ) wrapper yields an empty object, which the callers
    // assert against. mid(9, size - 10) drops the 9 characters of "response(" and the final ")".
    const QString text = gbk::decode(body);
    if (!text.startsWith(QStringLiteral("response(")) || !text.endsWith(QLatin1Char(')')))
        return {};
    // Text that is not a JSON object also gives an empty object.
    return QJsonDocument::fromJson(text.mid(9, text.size() - 10).toUtf8()).object();
}

// Maps each area's itemid to its count. Missing fields read as 0, and a repeated itemid keeps the
// later count because QMap::insert replaces.
QMap<int, int> areaCounts(const QJsonObject &dir)
{
    QMap<int, int> out;
    for (const QJsonValue &v : dir.value("area").toArray())
        out.insert(v.toObject().value("itemid").toInt(), v.toObject().value("count").toInt());
    return out;
}

// Pages are read as UTF-8, while directory replies are decoded as GBK.
QString page(const platformtest::HttpResult &r) { return QString::fromUtf8(r.body); }

// Builds the uid/key query that the hall and search pages accept; the key is the password digest.
QString signedIn(const Demo &who)
{
    return QStringLiteral("uid=%1&key=%2").arg(who.number).arg(loginpkt::PasswordDigest(QString::fromLatin1(who.password)));
}

} // namespace

TEST(HallPages, DirectoryReplyCountsTheVisibleUsersOfEachArea)
{
    RoomPlatform p;
    ASSERT_TRUE(p.started) << p.startError.toStdString();
    const auto empty = http(p.webPort(), "/mini/rooms");
    ASSERT_EQ(empty.status, 200);
    QJsonObject dir = directory(empty.body);
    ASSERT_FALSE(dir.isEmpty()) << empty.body.constData();
    // The -1 default makes a missing total fail instead of reading as 0.
    EXPECT_EQ(dir.value("total").toInt(-1), 0);
    const QJsonArray areas = dir.value("area").toArray();
    ASSERT_EQ(areas.size(), 4);
    const QJsonObject first = areas.at(0).toObject();
    EXPECT_EQ(first.value("name").toString(), QStringLiteral("热门房间"));
    EXPECT_EQ(first.value("imgid").toInt(), 2);
    EXPECT_EQ(first.value("url").toString(), QStringLiteral("https://127.0.0.1:%1/mini/area?id=1").arg(p.webPort()));
    for (const QJsonValue &a : areas)
        for (const char *key : {"itemid", "kindid", "imgid", "count"})
            EXPECT_TRUE(a.toObject().value(key).isDouble()) << key;

    // Two visible users in 1001 and 1002 and one invisible administrator in 1001.
    RawRoomClient visitor, owner, admin;
    ASSERT_TRUE(visitor.connectTo(p.roomPort()) && owner.connectTo(p.roomPort()) && admin.connectTo(p.roomPort()));
    visitor.enter(1001, Visitor);
    owner.enter(1002, Owner);
    roomproto::EnterRoom hidden;
    hidden.room = 1001;
    hidden.account = Admin.number;
    hidden.digest = loginpkt::PasswordDigest(QString::fromLatin1(Admin.password));
    // The administrator enters hidden. memberCount(1001) below counts it, so that room reaches 2,
    // yet the directory total stays 2 because it counts only visible users.
    hidden.hidden = 1;
    admin.sendRaw(roomproto::Encode(roomproto::req::Enter, hidden));
    ASSERT_TRUE(waitUntil([&] { return p.platform->roomService()->memberCount(1001) == 2
                                       && p.platform->roomService()->memberCount(1002) == 1; }));

    dir = directory(http(p.webPort(), "/mini/rooms").body);
    EXPECT_EQ(dir.value("total").toInt(), 2);
    // 1: every room, 2: 1001 and 1003, 3: 1002, 4: 1004
    EXPECT_EQ(areaCounts(dir), (QMap<int, int>{{1, 2}, {2, 1}, {3, 1}, {4, 0}}));

    // The area page of the directory lists its rooms with their counts; it needs a signed-in user.
    const QString auth = QStringLiteral("&UserID=%1&UserPass=%2")
                             .arg(Visitor.number)
                             .arg(loginpkt::PasswordDigest(QString::fromLatin1(Visitor.password)));
    // Each room link has the form room:number,0,room port,0. Area 2 holds 1001 and 1003 but not
    // 1002.
    const auto area = http(p.webPort(), "/mini/area?id=2" + auth);
    ASSERT_EQ(area.status, 200);
    EXPECT_TRUE(page(area).contains(QStringLiteral("room:1001,0,%1,0").arg(p.roomPort())));
    EXPECT_TRUE(page(area).contains(QStringLiteral("room:1003,0,%1,0").arg(p.roomPort())));
    EXPECT_FALSE(page(area).contains(QStringLiteral("room:1002,")));
    // Without a sign-in the page is refused with 403. An unknown or non-numeric id gives 404 even
    // when signed in.
    EXPECT_EQ(http(p.webPort(), "/mini/area?id=2").status, 403);
    EXPECT_EQ(http(p.webPort(), "/mini/area?id=99" + auth).status, 404);
    EXPECT_EQ(http(p.webPort(), "/mini/area?id=abc" + auth).status, 404);
}

TEST(HallPages, HallPageOnlyForTheSignedInUser)
{
    RoomPlatform p;
    ASSERT_TRUE(p.started);
    // A room whose name is markup must show as text.
    RoomRecord odd;
    odd.info.number = 1099;
    odd.info.name = QStringLiteral("<script>x</script>");
    ASSERT_TRUE(p.platform->roomStore().create(odd));
    // Gives Owner one favourite, so the favourites heading appears only on Owner's page.
    p.platform->roomStore().addFavorite(Owner.number, 1002);

    const auto hall = http(p.webPort(), "/mini/hall?" + signedIn(Owner));
    ASSERT_EQ(hall.status, 200);
    const QString html = page(hall);
    EXPECT_TRUE(html.contains(QStringLiteral("室主小王(10004)")));
    EXPECT_TRUE(html.contains(QStringLiteral("我的收藏")));
    const QString port = QString::number(p.roomPort());
    EXPECT_TRUE(html.contains("href=\"room:1001,0," + port + ",0\""));
    EXPECT_TRUE(html.contains("href=\"room:1004,0," + port + ",1\"")); // the room with a password
    EXPECT_TRUE(html.contains("href=\"room:1099,0," + port + ",0\""));
    EXPECT_FALSE(html.contains("<script>x"));
    EXPECT_TRUE(html.contains("&lt;script&gt;x"));
    // The area links carry the same sign-in.
    EXPECT_TRUE(html.contains(QStringLiteral("area?id=3&amp;UserID=10004&amp;UserPass=%1")
                                  .arg(loginpkt::PasswordDigest("demo10004"))));

    // Another user's page shows nothing of the first (no favourites, no name).
    const QString visitorPage = page(http(p.webPort(), "/mini/hall?" + signedIn(Visitor)));
    EXPECT_TRUE(visitorPage.contains(QStringLiteral("演示用户(10001)")));
    EXPECT_FALSE(visitorPage.contains(QStringLiteral("室主小王")));
    EXPECT_FALSE(visitorPage.contains(QStringLiteral("我的收藏")));

    // Wrong digest, unknown account, malformed values: the sign-in page, never a user's page.
    const QString good = loginpkt::PasswordDigest("demo10004");
    // Covers a wrong digest, an unknown account, a missing key, a non-numeric uid, an upper-cased
    // digest, a digest with extra characters and an empty query. The upper-cased case shows that
    // the digest must match exactly.
    for (const QString &query : {QStringLiteral("uid=10004&key=") + loginpkt::PasswordDigest("wrong"),
                                 QStringLiteral("uid=99999&key=") + good, QStringLiteral("uid=10004"),
                                 QStringLiteral("uid=abc&key=") + good, QStringLiteral("uid=10004&key=") + good.toUpper(),
                                 QStringLiteral("uid=10004&key=") + good + "00", QString()}) {
        const auto r = http(p.webPort(), "/mini/hall?" + query);
        EXPECT_EQ(r.status, 403) << query.toStdString();
        EXPECT_TRUE(page(r).contains(QStringLiteral("请先登录"))) << query.toStdString();
        EXPECT_FALSE(page(r).contains(QStringLiteral("室主小王"))) << query.toStdString();
    }
}

TEST(HallPages, SearchByNumberOrName)
{
    RoomPlatform p;
    ASSERT_TRUE(p.started);
    const QString auth = "&" + signedIn(Visitor);
    struct Case { QString q; QStringList found; QStringList absent; };
    const QList<Case> cases = {
        {"1002", {"href=\"room:1002,"}, {"href=\"room:1001,", "href=\"room:1003,"}},
        {"100", {"href=\"room:1001,", "href=\"room:1002,", "href=\"room:1003,", "href=\"room:1004,"}, {}},
        {QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("音乐"))), {"href=\"room:1002,"}, {"href=\"room:1001,"}},
        {"vip", {"href=\"room:1004,"}, {"href=\"room:1002,"}}, // names compare without regard to case
        {"%3Cb%3E", {}, {"href=\"room:", "<b>"}},
    };
    for (const Case &c : cases) {
        // The query is appended unencoded, so the cases carry percent-encoding themselves where
        // they need it.
        const auto r = http(p.webPort(), "/mini/search?q=" + c.q + auth);
        ASSERT_EQ(r.status, 200) << c.q.toStdString();
        for (const QString &f : c.found)
            EXPECT_TRUE(page(r).contains(f)) << c.q.toStdString() << " " << f.toStdString();
        for (const QString &a : c.absent)
            EXPECT_FALSE(page(r).contains(a)) << c.q.toStdString() << " " << a.toStdString();
    }
    // The not-found message repeats the query with its markup escaped.
    EXPECT_TRUE(page(http(p.webPort(), "/mini/search?q=%3Cb%3E" + auth)).contains(QStringLiteral("没有找到与“&lt;b&gt;”相关的房间")));
    // Search needs a signed-in user just as the area page does.
    EXPECT_EQ(http(p.webPort(), "/mini/search?q=1001").status, 403);
}

TEST(HallPages, PagesOfTheAddressTable)
{
    RoomPlatform p;
    ASSERT_TRUE(p.started);
    struct Case { const char *path; const char *text; };
    const Case cases[] = {
        {"/", "Quilvane视频聊天室"},
        {"/pay", "充值中心"},
        {"/pay?agentID=10004", "推荐代理：10004"},
        {"/help", "帮助中心"},
        {"/manage/exchange", "积分大于1000才能兑换"},
        {"/manage/", "站长登录"},
        {"/getpass", "找回密码"},
    };
    for (const Case &c : cases) {
        const auto r = http(p.webPort(), QString::fromLatin1(c.path));
        EXPECT_EQ(r.status, 200) << c.path;
        EXPECT_TRUE(page(r).contains(QString::fromUtf8(c.text))) << c.path;
    }
    // A non-numeric agentID drops the agent line entirely instead of showing it escaped.
    EXPECT_FALSE(page(http(p.webPort(), "/pay?agentID=%3Cb%3E")).contains(QStringLiteral("推荐代理")));
}

// The management page lists the rooms (which have passwords) and their head counts to a site manager only:
// nobody signed in sees the sign-in form, an ordinary user and a wrong password are refused.
TEST(HallPages, TheManagementPageAsksForASiteManager)
{
    RoomPlatform p;
    ASSERT_TRUE(p.started);
    // Builds a query-string sign-in with the password digest, as the hall page uses.
    const auto query = [](const char *account, const char *password) {
        return QStringLiteral("/manage/?uid=%1&key=%2")
            .arg(QLatin1String(account), loginpkt::PasswordDigest(QString::fromLatin1(password)));
    };
    struct Case
    {
        const char *who;
        platformtest::HttpResult reply;
        int status;
        bool rooms;
    };
    // Every request runs while the array is built, in this order and before any check. The two
    // form cases pass their fields through http's body argument instead of the query. The VIP会所
    // room name is what shows that the room list was sent.
    const Case cases[] = {
        {"nobody", http(p.webPort(), "/manage/"), 200, false},
        {"an ordinary user", http(p.webPort(), query("10001", "demo10001")), 403, false},
        {"a wrong password", http(p.webPort(), query("10005", "guess")), 403, false},
        {"a site manager", http(p.webPort(), query("10005", "demo10005")), 200, true},
        {"a site manager's form", http(p.webPort(), "/manage/", "uid=10005&password=demo10005", true), 200, true},
        {"the form with a wrong password", http(p.webPort(), "/manage/", "uid=10005&password=demo1000", true), 403, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.reply.status, c.status) << c.who;
        EXPECT_EQ(page(c.reply).contains(QStringLiteral("VIP会所")), c.rooms) << c.who;
    }
}

// Count 4 asks for Area1 to Area4. "*" means all rooms, and Area2 lacks its fields and is dropped.
// An area's id is the number in its key, so Area3 becomes id 3, and its non-numeric "x" is skipped
// while 1002 and 1005 are kept.
TEST(HallPages, AreasFromTheConfiguration)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("platform.ini");
    IniFile f(ini);
    f.writeInteger("Areas", "Count", 4);
    f.writeString("Areas", "Area1", QStringLiteral("全部房间,2,*"));
    f.writeString("Areas", "Area2", QStringLiteral("no fields"));
    f.writeString("Areas", "Area3", QStringLiteral("音乐,9,1002 x 1005"));
    f.writeString("Areas", "Area4", QStringLiteral("坏图片,9999,1001"));
    const QList<WebArea> areas = WebService::readAreas(ini);
    ASSERT_EQ(areas.size(), 3);
    EXPECT_TRUE(areas[0].allRooms);
    EXPECT_EQ(areas[1].id, 3);
    EXPECT_EQ(areas[1].rooms, QList<qint32>({1002, 1005}));
    EXPECT_EQ(areas[2].image, 2); // a picture number out of range falls back

    // No section, or nothing usable in it: the built-in areas.
    EXPECT_EQ(WebService::readAreas(dir.filePath("missing.ini")).size(), WebService::builtInAreas().size());
    // Count 1 with no Area1 entry leaves nothing usable, so the built-in areas are used, the same
    // as for a missing file.
    IniFile(dir.filePath("bad.ini")).writeInteger("Areas", "Count", 1);
    EXPECT_EQ(WebService::readAreas(dir.filePath("bad.ini")).size(), WebService::builtInAreas().size());
}
