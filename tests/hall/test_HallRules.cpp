// The hall's rules without windows: link fields, room links, privileged users, room limits, the addresses the
// hall navigates to, and the flow from a room link to an opened room against a recording host.
#include "HallRules.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace hallrules;

TEST(HallRules, DelimitedSplitFollowsTheListRules)
{
    struct Case { const char *text; QStringList fields; };
    const Case cases[] = {
        {"1234,0,9000,1", {"1234", "0", "9000", "1"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {"  a , b  ", {"a", "b"}},
        {"a b", {"a", "b"}},          // a blank separates too
        {"a\tb,c", {"a", "b", "c"}},
        {"\"x y\",z", {"x y", "z"}},  // quoted field keeps its blank
        {"\"say \"\"hi\"\"\",1", {"say \"hi\"", "1"}},
        {"\"open", {"open"}},         // an unterminated quote runs to the end
        {"", {}},
        {"   ", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitDelimited(QString::fromUtf8(c.text)), c.fields) << c.text;
}

TEST(HallRules, RoomLinksWithEveryFieldCombination)
{
    struct Case
    {
        const char *address;
        LinkKind kind;
        qint32 room;
        quint16 port;
        bool password;
        int fields;
        bool invisible;
    };
    const Case cases[] = {
        {"room:1234,0,9000,1", LinkKind::Room, 1234, 9000, true, 4, false},
        {"room:1234,0,9000,0", LinkKind::Room, 1234, 9000, false, 4, false},
        {"room:1234,x,9000,0,1", LinkKind::Room, 1234, 9000, false, 5, true},
        {"room:1234,x,9000,1,0", LinkKind::Room, 1234, 9000, true, 5, false},
        {"room:1234,x,9000,0,1,extra", LinkKind::Room, 1234, 9000, false, 6, true},
        {"room:1234,0,9000,yes", LinkKind::Room, 1234, 9000, false, 4, false}, // only "1" means a password
        {"room:abc,0,9000,0", LinkKind::Room, 0, 9000, false, 4, false},      // room 0 when not a number
        {"room:1234,0,port,0", LinkKind::Room, 1234, 10086, false, 4, false}, // 10086 when not a number
        {"room:1234,0,70000,0", LinkKind::Room, 1234, 10086, false, 4, false}, // nor a port
        {"room:1234,0,0,0", LinkKind::Room, 1234, 10086, false, 4, false},
        {"room:1234", LinkKind::Room, 1234, 10086, false, 1, false},          // missing fields: defaults
        {"room:1234,0", LinkKind::Room, 1234, 10086, false, 2, false},
        {"room:1234 0 9000 1", LinkKind::Room, 1234, 9000, true, 4, false},   // blanks separate fields
        {"room:1234,0,9000,1,1", LinkKind::Room, 1234, 9000, true, 5, true},
        {"room:1234%2C0%2C9000%2C1", LinkKind::Room, 1234, 9000, true, 4, false}, // as the browser encodes it
        {"room:1234,%20,9000,1", LinkKind::Room, 1234, 9000, true, 4, false}, // a blank field is empty
        {"ROOM:77,0,9000,0", LinkKind::Room, 77, 9000, false, 4, false},
        {"room:-5,0,9000,0", LinkKind::Ignored, 0, 0, false, 0, false},        // a negative room ends it
        {"room:", LinkKind::Ignored, 0, 0, false, 0, false},
        {"room:99999999999,0,9000,0", LinkKind::Room, 0, 9000, false, 4, false}, // not a 32-bit number
        {"http://127.0.0.1/room:1,0,9000,0", LinkKind::NotRoom, 0, 0, false, 0, false},
        {"rooms:1,0,9000,0", LinkKind::NotRoom, 0, 0, false, 0, false},
        {"about:blank", LinkKind::NotRoom, 0, 0, false, 0, false},
        {"", LinkKind::NotRoom, 0, 0, false, 0, false},
    };
    for (const Case &c : cases) {
        TRoomLink link;
        const LinkKind kind = ParseRoomLink(QString::fromUtf8(c.address), &link);
        EXPECT_EQ(kind, c.kind) << c.address;
        if (kind != LinkKind::Room)
            continue;
        EXPECT_EQ(link.RoomNumber, c.room) << c.address;
        EXPECT_EQ(link.Port, c.port) << c.address;
        EXPECT_EQ(link.HasPassword, c.password) << c.address;
        EXPECT_EQ(link.FieldCount, c.fields) << c.address;
        EXPECT_EQ(link.Invisible, c.invisible) << c.address;
    }
}

TEST(HallRules, PrivilegedUsersAndRoomAllowances)
{
    struct Privilege { int level; int rank; bool privileged; };
    const Privilege privileges[] = {
        {70, 0, true}, {80, 0, true}, {235, 0, true}, {255, 0, true},
        {10, 1040, true}, {10, 2030, true}, {10, 1030, false},
        {1, 1090, false}, {60, 0, false}, {100, 0, false}, {50, 1060, false},
    };
    for (const Privilege &p : privileges)
        EXPECT_EQ(IsPrivilegedUser(p.level, p.rank), p.privileged) << p.level << "/" << p.rank;

    // (level, rank, rooms already open) -> may one more be opened
    struct Limit { int level; int rank; int open; bool may; };
    const Limit limits[] = {
        {1, 100, 0, true}, {1, 100, 1, false},     // every other rank: one room
        {1, 0, 1, false}, {1, 2024, 1, false}, {1, 2500, 1, false},
        {1, 1010, 1, true}, {1, 1010, 2, false},   // fewer than two
        {1, 1020, 1, true}, {1, 2010, 1, true}, {1, 2012, 2, false},
        {1, 1030, 2, true}, {1, 1030, 3, false},   // fewer than three
        {1, 2013, 2, true}, {1, 2023, 3, false},
        {1, 1040, 50, true}, {1, 1090, 50, true}, {1, 2025, 50, true}, {1, 2030, 50, true},
        {60, 100, 9, true}, {70, 0, 9, true}, {80, 0, 9, true}, {100, 0, 9, true},
        {200, 0, 9, true}, {235, 0, 9, true}, {255, 0, 1000, true},
        {50, 100, 1, false}, {30, 1010, 2, false}, // room roles give nothing here
    };
    for (const Limit &l : limits)
        EXPECT_EQ(CanOpenRoom(l.level, l.rank, l.open), l.may) << l.level << "/" << l.rank << " with " << l.open;

    EXPECT_EQ(RoomLimitText(1), QStringLiteral("不能进入更多的房间了！\n\r如需进入更多房间，请购买会员."));
    EXPECT_EQ(RoomLimitText(50), QStringLiteral("不能进入更多的房间了！请提升您的用户等级."));
}

TEST(HallRules, HeaderNameAndTitle)
{
    EXPECT_EQ(hallrules::HeaderName(QStringLiteral("游客100000"), 100000), QStringLiteral("游客100000"));
    EXPECT_EQ(hallrules::HeaderName(QStringLiteral("小明"), 10001), QStringLiteral("小明(10001)"));
    EXPECT_EQ(hallrules::HeaderName(QStringLiteral("100001小明"), 10001), QStringLiteral("100001小明(10001)"));
    EXPECT_EQ(hallrules::HeaderName(QString(), 10001), QStringLiteral("10001"));
    EXPECT_EQ(hallrules::HeaderTitle(0, 0, 0), QStringLiteral("游客"));
    EXPECT_EQ(hallrules::HeaderTitle(1, 100, 0), QStringLiteral("注册用户"));
    EXPECT_EQ(hallrules::HeaderTitle(50, 1060, 0), QStringLiteral("室主"));
    EXPECT_EQ(hallrules::HeaderTitle(7, 0, 0), QString()); // an unknown level of a member stays empty
}

TEST(HallRules, DirectoryAndSearchAddresses)
{
    const QString digest = QStringLiteral("0123456789abcdef0123456789abcdef");
    EXPECT_EQ(DirectoryPageUrl("http://h/mini/area", 10004, digest),
              "http://h/mini/area?UserID=10004&UserPass=" + digest);
    EXPECT_EQ(DirectoryPageUrl("http://h/mini/area?id=2", 10004, digest),
              "http://h/mini/area?id=2&UserID=10004&UserPass=" + digest);
    // The entry's own address is taken as it is, placeholders and escapes included.
    EXPECT_EQ(DirectoryPageUrl("http://h/a%s%20?x=%d", 7, digest), "http://h/a%s%20?x=%d&UserID=7&UserPass=" + digest);

    const QString format = QStringLiteral("http://h/mini/search?q=%s&uid=%s&key=%s");
    EXPECT_EQ(SearchPageUrl(format, "1001", 10004, digest), "http://h/mini/search?q=1001&uid=10004&key=" + digest);
    // The search text can never add parameters or change the address: it is percent-encoded (UTF-8).
    EXPECT_EQ(SearchPageUrl(format, QStringLiteral("音乐 &uid=1#x"), 10004, digest),
              "http://h/mini/search?q=%E9%9F%B3%E4%B9%90%20%26uid%3D1%23x&uid=10004&key=" + digest);
    EXPECT_EQ(SearchPageUrl(format, "", 10004, digest), "http://h/mini/search?q=&uid=10004&key=" + digest);
}

namespace {

// A hall without windows: records what the opener asks of it.
struct FakeHall : IHallRoomHost
{
    int level = 1;
    int rank = 100;
    QSet<qint32> open;
    QStringList calls;
    bool invisibleAnswer = false;
    bool rememberTicked = false;
    std::optional<QString> passwordAnswer;

    int SignedInLevel() const override { return level; }
    int SignedInRank() const override { return rank; }
    int OpenRoomCount() const override { return int(open.size()); }
    bool RoomIsOpen(qint32 room) const override { return open.contains(room); }
    void BringRoomToFront(qint32 room) override { calls << QStringLiteral("front %1").arg(room); }
    void ShowRoomLimit(const QString &text) override { calls << "limit " + text; }
    bool AskInvisible(bool &remember) override
    {
        calls << QStringLiteral("ask invisible");
        remember = rememberTicked;
        return invisibleAnswer;
    }
    std::optional<QString> AskRoomPassword() override
    {
        calls << QStringLiteral("ask password");
        return passwordAnswer;
    }
    void CreateRoomWindow(qint32 room, quint16 port, bool invisible, const QString &password) override
    {
        calls << QStringLiteral("open %1 port %2 invisible %3 password '%4'").arg(room).arg(port).arg(invisible).arg(password);
        open.insert(room);
    }
    QStringList take()
    {
        QStringList c = calls;
        calls.clear();
        return c;
    }
};

} // namespace

TEST(HallRoomOpener, PasswordRoomForAnOrdinaryUser)
{
    FakeHall hall;
    THallRoomOpener opener(hall);
    // Cancel, then an empty answer: nothing opens.
    EXPECT_TRUE(opener.HandleNavigation("room:1234,0,9000,1"));
    EXPECT_EQ(hall.take(), QStringList({"ask password"}));
    hall.passwordAnswer = QString();
    EXPECT_TRUE(opener.HandleNavigation("room:1234,0,9000,1"));
    EXPECT_EQ(hall.take(), QStringList({"ask password"}));
    EXPECT_TRUE(hall.open.isEmpty());

    hall.passwordAnswer = QStringLiteral("secret");
    EXPECT_TRUE(opener.HandleNavigation("room:1234,0,9000,1"));
    EXPECT_EQ(hall.take(), QStringList({"ask password", "open 1234 port 9000 invisible 0 password 'secret'"}));
    EXPECT_EQ(opener.RoomPassword, QStringLiteral("secret"));

    // Every navigation starts without a room password; web pages go ahead.
    EXPECT_FALSE(opener.HandleNavigation("http://127.0.0.1/mini/hall"));
    EXPECT_TRUE(opener.RoomPassword.isEmpty());
    EXPECT_TRUE(hall.take().isEmpty());
}

TEST(HallRoomOpener, SecondClickBringsTheRoomToTheFront)
{
    FakeHall hall;
    hall.rank = 1030;
    THallRoomOpener opener(hall);
    EXPECT_TRUE(opener.HandleNavigation("room:1001,0,7410,0"));
    EXPECT_TRUE(opener.HandleNavigation("room:1001,0,7410,0"));
    EXPECT_EQ(hall.take(), QStringList({"open 1001 port 7410 invisible 0 password ''", "front 1001"}));
    // A negative room number opens nothing and asks nothing, but the browser still drops the link.
    EXPECT_TRUE(opener.HandleNavigation("room:-1,0,7410,1"));
    EXPECT_TRUE(hall.take().isEmpty());
}

TEST(HallRoomOpener, RankAndLevelLimits)
{
    {
        FakeHall hall;
        hall.level = 30;
        hall.rank = 1030;
        THallRoomOpener opener(hall);
        for (int room : {1001, 1002, 1003, 1004})
            opener.HandleNavigation(QStringLiteral("room:%1,0,7410,0").arg(room));
        EXPECT_EQ(hall.open, QSet<qint32>({1001, 1002, 1003}));
        EXPECT_EQ(hall.calls.last(), QStringLiteral("limit 不能进入更多的房间了！请提升您的用户等级."));
        // OpenRoom itself keeps the limit and the duplicates.
        hall.take();
        opener.OpenRoom(1005, 7410);
        opener.OpenRoom(1001, 7410);
        EXPECT_TRUE(hall.take().isEmpty());
    }
    {
        FakeHall hall; // level 1, rank 100: one room, with the members' text
        THallRoomOpener opener(hall);
        opener.HandleNavigation("room:1001,0,7410,0");
        opener.HandleNavigation("room:1002,0,7410,0");
        EXPECT_EQ(hall.open.size(), 1);
        EXPECT_EQ(hall.calls.last(), QStringLiteral("limit 不能进入更多的房间了！\n\r如需进入更多房间，请购买会员."));
    }
    {
        FakeHall hall;
        hall.level = 255;
        hall.invisibleAnswer = true;
        hall.rememberTicked = true;
        THallRoomOpener opener(hall);
        for (int room = 2000; room < 2040; ++room)
            opener.HandleNavigation(QStringLiteral("room:%1,0,7410,0").arg(room));
        EXPECT_EQ(hall.open.size(), 40);
    }
}

TEST(HallRoomOpener, InvisibleEntryAndPrivilegedUsers)
{
    FakeHall hall;
    hall.level = 70;
    THallRoomOpener opener(hall);

    // A privileged user is asked; "否" with the box ticked enters visibly and remembers nothing.
    hall.rememberTicked = true;
    opener.HandleNavigation("room:1001,0,7410,1"); // never asked for a room password
    EXPECT_EQ(hall.take(), QStringList({"ask invisible", "open 1001 port 7410 invisible 0 password ''"}));
    EXPECT_FALSE(opener.RememberInvisible);

    // "是" without the box: invisible, asked again next time.
    hall.rememberTicked = false;
    hall.invisibleAnswer = true;
    opener.HandleNavigation("room:1002,0,7410,0");
    EXPECT_EQ(hall.take(), QStringList({"ask invisible", "open 1002 port 7410 invisible 1 password ''"}));
    EXPECT_FALSE(opener.RememberInvisible);

    // "是" with the box: remembered for the rest of the run.
    hall.rememberTicked = true;
    opener.HandleNavigation("room:1003,0,7410,0");
    EXPECT_TRUE(opener.RememberInvisible);
    hall.take();
    hall.invisibleAnswer = false;
    opener.HandleNavigation("room:1004,0,7410,0");
    EXPECT_EQ(hall.take(), QStringList({"open 1004 port 7410 invisible 1 password ''"}));

    // A fifth field decides without asking, for anybody.
    opener.HandleNavigation("room:1005,0,7410,0,0");
    EXPECT_EQ(hall.take(), QStringList({"open 1005 port 7410 invisible 0 password ''"}));

    FakeHall ordinary;
    ordinary.rank = 1040; // any number of rooms, but not privileged at level 1
    THallRoomOpener other(ordinary);
    other.HandleNavigation("room:1001,0,7410,0");
    other.HandleNavigation("room:1002,0,7410,0,1");
    EXPECT_EQ(ordinary.take(), QStringList({"open 1001 port 7410 invisible 0 password ''",
                                            "open 1002 port 7410 invisible 1 password ''"}));

    FakeHall host; // level 10 with a rank of 1040 or more counts as privileged
    host.level = 10;
    host.rank = 1050;
    host.invisibleAnswer = true;
    THallRoomOpener third(host);
    third.HandleNavigation("room:1001,0,7410,1");
    EXPECT_EQ(host.take(), QStringList({"ask invisible", "open 1001 port 7410 invisible 1 password ''"}));
}
