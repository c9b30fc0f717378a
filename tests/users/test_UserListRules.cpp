// The user list's rules without widgets: keys, icons, filters, insertion order, counters and updates.
#include "UserTestSupport.h"
#include "UserListRules.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using userlist::ViewAll;
using userlist::ViewManagers;
using userlist::ViewMicOrder;

// Brace initialisers fill these fields in declaration order, so {2, "m", 30, 100, 0, 1} means
// level 30, rank 100, star 0 and microphone state 1. Fields left out keep the values of an
// ordinary visible user who is not banned: level 1, rank 100, no star, microphone state 0, head
// picture 0, no camera and seal -1.
struct User
{
    int id;
    const char *name;
    int level = 1;
    int rank = 100;
    int star = 0;
    int mic = 0;
    int face = 0;
    bool camera = false;
    bool invisible = false;
    bool banned = false;
    int seal = -1;
};

// Narrows every number to qint16, passes the fields to AddUser in its argument order and returns
// its result, which the duplicate test expects to be false for an account already present.
bool add(TUserListState &s, const User &u)
{
    return s.AddUser(u.id, QString::fromUtf8(u.name), qint16(u.level), qint16(u.rank), qint16(u.star), qint16(u.mic),
                     qint16(u.face), u.camera, u.invisible, u.banned, u.seal);
}

// Builds a bare entry for the free rule functions without adding it to any state. UserID,
// UserName, Invisible and the icon fields keep the defaults of TUserListEntry.
TUserListEntry entry(int level, int rank, int star = 0, int mic = 0, int face = 0, bool camera = false,
                     bool banned = false)
{
    TUserListEntry e;
    e.RoomLevel = qint16(level);
    e.Rank = qint16(rank);
    e.Star = qint16(star);
    e.MicState = qint16(mic);
    e.FaceIndex = qint16(face);
    e.HasCamera = camera;
    e.ChatBanned = banned;
    return e;
}

// Account numbers of the rows, top to bottom.
QList<int> rows(const TUserListState &s)
{
    QList<int> ids;
    // Row(i) follows the current view, so under a filtered view only the rows that passed are
    // listed.
    for (int i = 0; i < s.RowCount(); ++i)
        ids << s.Row(i).Entry->UserID;
    return ids;
}

// Groups the three counters so one EXPECT_EQ compares them all. The defaulted == compares each
// field, and operator<< prints (all,managers,mic) when a check fails.
struct Counts
{
    int all, managers, mic;
    bool operator==(const Counts &) const = default;
};
Counts counts(const TUserListState &s) { return {s.AllCount(), s.ManagerCount(), s.MicCount()}; }
std::ostream &operator<<(std::ostream &os, const Counts &c)
{
    return os << '(' << c.all << ',' << c.managers << ',' << c.mic << ')';
}

// Short spellings of the three icon cycle kinds used in the expected values: none, one still image
// index, or an animation named by its base index.
const TIconCycle None = TIconCycle::None();
TIconCycle still(int i) { return TIconCycle::Still(i); }
TIconCycle anim(int base) { return TIconCycle::Animated(base); }

// Every level code with rank 100, no star, head picture 5.
TEST(UserListRules, EveryLevelCode)
{
    // Each row gives, for one level, the expected sort key, manager mark, icon base, prestige flag
    // and the rank and head icons after BuildRowIcons. Prestige levels 100 and 200 leave the rank
    // slot empty and animate the level icon as the head. Levels 49 and 50 keep the rank icon and
    // also animate the head with a second base.
    const struct
    {
        int level, key, mark, iconBase;
        bool prestige;
        TIconCycle rankIcon, faceIcon;
    } cases[] = {
        {0, 10, 0, 47, false, anim(47), still(5)},
        {1, 10, 0, 47, false, anim(47), still(5)},
        {25, 68, 1, 127, false, anim(127), still(5)},
        {29, 10, 1, 47, false, anim(47), still(5)},
        {30, 10, 1, 47, false, anim(47), still(5)},
        {49, 160, 0, 47, false, anim(47), anim(123)},
        {50, 170, 0, 127, false, anim(127), anim(151)},
        {60, 20, 1, 131, false, anim(131), still(5)},
        {70, 30, 1, 135, false, anim(135), still(5)},
        {80, 32, 1, 159, false, anim(159), still(5)},
        {100, 280, 0, 143, true, None, anim(143)},
        {200, 270, 0, 147, true, None, anim(147)},
        {235, 35, 1, 67, false, anim(67), still(5)},
        {255, 40, 1, 139, false, anim(139), still(5)},
        {0x0132, 170, 0, 127, false, anim(127), anim(151)}, // only the low byte counts: 0x32 is 50
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(userlist::SortKeyFor(qint16(c.level), 100, 0), c.key);
        EXPECT_EQ(userlist::ManagerMarkFor(qint16(c.level), 100), c.mark);
        EXPECT_EQ(userlist::LevelIconBase(qint16(c.level), 100, 0), c.iconBase);
        TUserListEntry e = entry(c.level, 100, 0, 0, 5);
        EXPECT_EQ(userlist::IsPrestige(e), c.prestige);
        // BuildRowIcons fills RankIcon, MicIcon and FaceIcon from the entry's own fields. With
        // microphone state 0 and no camera, the microphone icon is expected to be empty at every
        // level.
        userlist::BuildRowIcons(e);
        EXPECT_EQ(e.RankIcon, c.rankIcon);
        EXPECT_EQ(e.MicIcon, None);
        EXPECT_EQ(e.FaceIcon, c.faceIcon);
    }
}

// Every rank code at level 1 (and, for the manager mark, at level 30).
TEST(UserListRules, EveryRankCode)
{
    // At level 1 the key and icon base come from the rank alone. Ranks 0 and 1011 have no icon,
    // written as base -1. Rank 2016 sorts like a plain user with key 10 but still has icon base
    // 107.
    const struct
    {
        int rank, key, iconBase;
        bool prestige;
    } cases[] = {
        {100, 10, 47, false},   {1010, 60, 59, false},  {1020, 65, 51, false},  {1022, 51, 79, true},
        {1023, 46, 155, true},  {1030, 210, 55, false}, {1040, 220, 71, true},  {1050, 230, 75, true},
        {1060, 50, 79, true},   {1070, 45, 155, true},  {1080, 43, 163, true},  {1090, 12, 47, false},
        {2010, 70, 83, false},  {2011, 80, 87, false},  {2012, 90, 91, false},  {2013, 100, 95, false},
        {2014, 110, 99, false}, {2015, 120, 103, false}, {2025, 150, 115, false}, {2030, 155, 119, false},
        {2500, 68, 127, false}, {2016, 10, 107, false}, {0, 10, -1, false},     {1011, 10, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rank);
        EXPECT_EQ(userlist::SortKeyFor(1, qint16(c.rank), 0), c.key);
        EXPECT_EQ(userlist::LevelIconBase(1, qint16(c.rank), 0), c.iconBase);
        // The manager mark depends on the level. At level 1 no rank gives it. At level 30 every
        // non-prestige rank gives mark 1 and every prestige rank gives 0.
        EXPECT_EQ(userlist::ManagerMarkFor(1, qint16(c.rank)), 0);
        EXPECT_EQ(userlist::ManagerMarkFor(30, qint16(c.rank)), c.prestige ? 0 : 1);
        TUserListEntry e = entry(1, c.rank, 0, 0, 7);
        EXPECT_EQ(userlist::IsPrestige(e), c.prestige);
        userlist::BuildRowIcons(e);
        // A base of -1 stands for an empty cycle. A prestige rank moves the level icon into the
        // head slot and leaves the rank slot empty. Any other rank keeps it in the rank slot, and
        // the head shows still picture 7.
        const TIconCycle level = c.iconBase < 0 ? None : anim(c.iconBase);
        EXPECT_EQ(e.RankIcon, c.prestige ? None : level);
        EXPECT_EQ(e.FaceIcon, c.prestige ? level : still(7));
    }
}

TEST(UserListRules, StarTitlesAndPrecedence)
{
    // The stars 2016, 2018, 2020 and 2023 raise a host rank (2010 to 2030) to key 130 unless its
    // own key is higher, as 2025 with 150 and 2030 with 155 show. Rank 1010 keeps its key 60. The
    // star's icon 107 replaces the rank's icon, except for agent rank 2500 and levels 50 and 235,
    // whose own icon decides. Codes 2015 and 2024 act as no star.
    const struct
    {
        int level, rank, star, key, iconBase;
    } cases[] = {
        {1, 2012, 2018, 130, 107}, // a host with a star ranks with the stars
        {1, 2015, 2016, 130, 107},
        {1, 2010, 2023, 130, 107},
        {1, 2025, 2020, 150, 107}, // already above 130
        {1, 2030, 2016, 155, 107},
        {1, 1010, 2016, 60, 107},  // not a host: the key stays
        {1, 2500, 2016, 68, 127},  // the agent's icon comes before the star's; 2500 / 100 is 25
        {50, 100, 2016, 170, 127}, // the level decides both
        {235, 2012, 2018, 35, 67},
        {1, 2012, 2024, 90, 91},   // 2024 is no star
        {1, 2012, 2015, 90, 91},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << '/' << c.rank << '/' << c.star);
        EXPECT_EQ(userlist::SortKeyFor(qint16(c.level), qint16(c.rank), qint16(c.star)), c.key);
        EXPECT_EQ(userlist::LevelIconBase(qint16(c.level), qint16(c.rank), qint16(c.star)), c.iconBase);
    }
}

TEST(UserListRules, MicrophoneAndHeadIcons)
{
    // For microphone states 1 to 4 the still icon is 41 plus the state. A camera with state 0 or
    // -1 gives 41. Head pictures outside 0 to 38 fall back to 0, and a chat ban shows 39. Prestige
    // and levels 49 and 50 animate the head instead. A ban still wins at level 100 but not at
    // level 50.
    const struct
    {
        TUserListEntry e;
        TIconCycle mic, face;
    } cases[] = {
        {entry(1, 100, 0, 1, 3), still(42), still(3)},
        {entry(1, 100, 0, 4, 3, true), still(45), still(3)},   // the microphone wins over the camera
        {entry(1, 100, 0, 0, 38, true), still(41), still(38)},
        {entry(1, 100, 0, -1, 38, true), still(41), still(38)},
        {entry(1, 100, 0, 0, 39), None, still(0)},             // head pictures are 0 to 38
        {entry(1, 100, 0, 0, -2), None, still(0)},
        {entry(1, 100, 0, 0, 12, false, true), None, still(39)}, // banned from speaking
        {entry(1, 1060, 0, 0, 12, true), None, anim(79)},      // prestige: no camera mark, level icon as head
        {entry(1, 1060, 0, 2, 12, true), still(43), anim(79)},
        {entry(100, 100, 0, 0, 12, false, true), None, still(39)},
        {entry(50, 100, 0, 0, 12, false, true), None, anim(151)}, // masters keep their animation
        {entry(49, 1060, 0, 0, 12), None, anim(123)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        TUserListEntry e = cases[i].e;
        userlist::BuildRowIcons(e);
        EXPECT_EQ(e.MicIcon, cases[i].mic);
        EXPECT_EQ(e.FaceIcon, cases[i].face);
    }
}

TEST(UserListRules, HintsColoursAndSearchTexts)
{
    // HintText's second argument selects the hint. In this case 0 and 2 give the rank 1010 title,
    // 1 gives the microphone text, 3 and 4 give the name, a carriage return and the account in
    // brackets, and 5 gives nothing. SearchText joins name and account with a tab.
    TUserListEntry e = entry(30, 1010, 0, 2, 0, true);
    e.UserID = 8001;
    e.UserName = QStringLiteral("小明&");
    EXPECT_EQ(userlist::HintText(e, 0), QStringLiteral("蓝色VIP"));
    EXPECT_EQ(userlist::HintText(e, 1), QStringLiteral("私麦(所有人可连接麦)"));
    EXPECT_EQ(userlist::HintText(e, 2), QStringLiteral("蓝色VIP"));
    EXPECT_EQ(userlist::HintText(e, 3), QStringLiteral("小明&\r(8001)"));
    EXPECT_EQ(userlist::HintText(e, 4), QStringLiteral("小明&\r(8001)"));
    EXPECT_EQ(userlist::HintText(e, 5), QString());
    EXPECT_EQ(userlist::SearchText(e), QStringLiteral("小明&\t8001"));
    EXPECT_EQ(userlist::SearchExtra(e), QStringLiteral("私麦(所有人可连接麦)\t蓝色VIP"));

    // State 7 has its own text. State 0 falls back to the camera text only while HasCamera is set.
    // Without a camera the hint is empty, and SearchExtra then starts with an empty field before
    // the tab.
    e.MicState = 7;
    EXPECT_EQ(userlist::HintText(e, 1), QStringLiteral("不在麦"));
    e.MicState = 0;
    EXPECT_EQ(userlist::HintText(e, 1), QStringLiteral("摄像头"));
    EXPECT_EQ(userlist::MicText(e), QStringLiteral("摄像头"));
    e.HasCamera = 0;
    EXPECT_EQ(userlist::HintText(e, 1), QString());
    EXPECT_EQ(userlist::SearchExtra(e), QStringLiteral("\t蓝色VIP"));

    // At level 50 with star 2018, the hint is the level title followed by the star title in
    // brackets.
    TUserListEntry master = entry(50, 100, 2018);
    EXPECT_EQ(userlist::HintText(master, 0), QStringLiteral("室主(香吻之星)"));

    // For a prestige rank, hints 0 and 1 are empty and hint 2 carries the title, even with a
    // microphone state and a camera.
    TUserListEntry prestige = entry(1, 1060, 0, 1, 0, true);
    EXPECT_EQ(userlist::HintText(prestige, 0), QString());
    EXPECT_EQ(userlist::HintText(prestige, 1), QString());
    EXPECT_EQ(userlist::HintText(prestige, 2), QStringLiteral("超管"));

    // Levels 30 and up are drawn red and lower ones black, as 29, 30 and 255 show. An invisible
    // user is drawn green at level 1 and also at level 70.
    EXPECT_EQ(userlist::TextColor(entry(29, 100)), qRgb(0, 0, 0));
    EXPECT_EQ(userlist::TextColor(entry(30, 100)), qRgb(255, 0, 0));
    EXPECT_EQ(userlist::TextColor(entry(255, 100)), qRgb(255, 0, 0));
    TUserListEntry hidden = entry(1, 100);
    hidden.Invisible = 1;
    EXPECT_EQ(userlist::TextColor(hidden), qRgb(2, 154, 55));
    hidden.RoomLevel = 70;
    EXPECT_EQ(userlist::TextColor(hidden), qRgb(2, 154, 55));
}

TEST(UserListRules, InvisibleUsersAreListedOnlyForThreeOwnLevels)
{
    // A visible user may be listed for every own level tried. An invisible user only for own
    // levels 70, 235 and 255.
    for (int own : {0, 1, 25, 29, 30, 49, 50, 60, 70, 80, 100, 200, 235, 255}) {
        SCOPED_TRACE(own);
        EXPECT_TRUE(userlist::MayListUser(false, qint16(own)));
        EXPECT_EQ(userlist::MayListUser(true, qint16(own)), own == 70 || own == 235 || own == 255);
    }
}

TEST(UserListRules, NamesKeepThirtyBytesWithoutSplittingACharacter)
{
    // Names are cut to 30 bytes. Forty ASCII letters keep 30. Each of these other characters
    // counts as two bytes, so 20 of them (40 bytes) keep 15 (30 bytes).
    EXPECT_EQ(userlist::CutUserName(QString(40, QLatin1Char('x'))), QString(30, QLatin1Char('x')));
    EXPECT_EQ(userlist::CutUserName(QString(20, QChar(0x5F20))), QString(15, QChar(0x5F20)));
    EXPECT_EQ(userlist::CutUserName(QStringLiteral("a") + QString(20, QChar(0x5F20))),
              QStringLiteral("a") + QString(14, QChar(0x5F20))); // 29 bytes: the 15th character would split

    TUserListState s;
    add(s, {1, "a"});
    // SetUserNameFace applies the same cut to the stored name and also replaces the head picture.
    s.SetUserNameFace(1, QString(40, QLatin1Char('n')), 2);
    EXPECT_EQ(s.FindUser(1)->UserName, QString(30, QLatin1Char('n')));
    EXPECT_EQ(s.FindUser(1)->FaceIndex, 2);
}

TEST(UserListRules, RowsInDescendingKeyOrderEqualKeysInArrival)
{
    TUserListState s;
    add(s, {1, "plain"});                    // 10
    add(s, {2, "vice", 49});                 // 160
    add(s, {3, "plain2"});                   // 10
    add(s, {4, "master", 50, 1010});         // 170
    add(s, {5, "host", 1, 2012, 2018});      // 130
    add(s, {6, "vip", 1, 1010});             // 60
    add(s, {7, "vip2", 1, 1010});            // 60
    add(s, {0, "visitor", 0, 0});            // 10
    // Descending keys 170, 160, 130, 60, 60, 10, 10, 10 give 4, 2 and 5, then 6 and 7 and then 1,
    // 3 and 0 in the order they arrived. Account 0 is listed like anyone else.
    EXPECT_EQ(rows(s), QList<int>({4, 2, 5, 6, 7, 1, 3, 0}));

    // A level change re-adds behind every row of equal key.
    s.SetUserLevel(6, 1);
    // Setting user 6 to the level it already had still moves it behind 7, the other row with key
    // 60.
    EXPECT_EQ(rows(s), QList<int>({4, 2, 5, 7, 6, 1, 3, 0}));
}

TEST(UserListRules, ReAddedRowGoesBehindEqualKeys)
{
    TUserListState s;
    for (int id = 1; id <= 3; ++id)
        add(s, {id, "u", 1, 1010});
    add(s, {9, "top", 50});
    EXPECT_EQ(rows(s), QList<int>({9, 1, 2, 3}));
    s.SetUserLevel(1, 1); // same key 60: moves behind the others with key 60
    EXPECT_EQ(rows(s), QList<int>({9, 2, 3, 1}));
    // A rename re-adds the row as well, so user 2 goes behind 1, the last row with key 60.
    s.SetUserNameFace(2, QStringLiteral("renamed"), 4);
    EXPECT_EQ(rows(s), QList<int>({9, 3, 1, 2}));
    // A chat ban re-adds user 3 behind 2 and puts the ban picture 39 into image slot 2 of the last
    // row.
    s.SetUserChatBanned(3, true);
    EXPECT_EQ(rows(s), QList<int>({9, 1, 2, 3}));
    EXPECT_EQ(s.Row(3).Images[2], 39);
    s.SetUserMicState(1, 1); // a microphone change does not move the row
    EXPECT_EQ(rows(s), QList<int>({9, 1, 2, 3}));
    s.SetUserLevel(3, 100); // key 280: first
    EXPECT_EQ(rows(s), QList<int>({3, 9, 1, 2}));
}

TEST(UserListRules, CountersThroughAddRemoveLevelMicrophoneAndClear)
{
    TUserListState s;
    // The observer only counts CountersChanged calls. The test checks that some happened, not how
    // many.
    int captionsRewritten = 0;
    struct Obs : TUserListObserver
    {
        int &n;
        explicit Obs(int &n) : n(n) {}
        void CountersChanged() override { ++n; }
    } obs(captionsRewritten);
    s.SetObserver(&obs);

    // Each step applies one change and then compares (all, managers, on microphone). Accounts 0
    // and -5 are not counted, and a repeated account is ignored. Levels 25, 30, 50 and 255 count
    // as managers and level 1 does not. States 1 to 4 count as on a microphone, while 0, -1, 21
    // and 25 do not. Removing a manager on a microphone lowers all three counters.
    const struct Step
    {
        const char *what;
        std::function<void()> apply;
        Counts expect;
    } steps[] = {
        {"user", [&] { add(s, {1, "a"}); }, {1, 0, 0}},
        {"visitor 0 is not counted", [&] { add(s, {0, "v", 0, 0}); }, {1, 0, 0}},
        {"negative account", [&] { add(s, {-5, "n", 0, 0}); }, {1, 0, 0}},
        {"manager on mic", [&] { add(s, {2, "m", 30, 100, 0, 1}); }, {2, 1, 1}},
        {"duplicate ignored", [&] { add(s, {2, "m", 30, 100, 0, 1}); }, {2, 1, 1}},
        {"state 21 is not on a mic", [&] { add(s, {3, "x", 1, 100, 0, 21}); }, {3, 1, 1}},
        {"takes mic", [&] { s.SetUserMicState(1, 2); }, {3, 1, 2}},
        {"mic to mic", [&] { s.SetUserMicState(1, 3); }, {3, 1, 2}},
        {"leaves mic", [&] { s.SetUserMicState(1, 0); }, {3, 1, 1}},
        {"leaves with -1", [&] { s.SetUserMicState(2, -1); }, {3, 1, 0}},
        {"out-of-range state stays uncounted", [&] { s.SetUserMicState(3, 25); }, {3, 1, 0}},
        {"promoted", [&] { s.SetUserLevel(1, 25); }, {3, 2, 0}},
        {"manager to manager", [&] { s.SetUserLevel(1, 50); }, {3, 2, 0}},
        {"demoted", [&] { s.SetUserLevel(2, 1); }, {3, 1, 0}},
        {"unknown account", [&] { s.SetUserLevel(77, 50); s.SetUserMicState(77, 1); s.RemoveUser(77); }, {3, 1, 0}},
        {"manager on mic leaves", [&] { s.SetUserMicState(1, 1); s.RemoveUser(1); }, {2, 0, 0}},
        {"visitor leaves", [&] { s.RemoveUser(0); }, {2, 0, 0}},
        {"another user", [&] { add(s, {4, "y", 255, 100, 0, 4}); }, {3, 1, 1}},
        {"clear", [&] { s.ClearUsers(); }, {0, 0, 0}},
    };
    for (const Step &step : steps) {
        step.apply();
        EXPECT_EQ(counts(s), step.expect) << step.what;
    }
    // ClearUsers empties the table and the rows as well as the counters.
    EXPECT_EQ(s.UserList().Count(), 0);
    EXPECT_EQ(s.RowCount(), 0);
    EXPECT_GT(captionsRewritten, 0);
    // TabCaption joins the view's caption and the number with a slash.
    EXPECT_EQ(userlist::TabCaption(ViewAll, s.AllCount()), QStringLiteral("全部/0"));
    EXPECT_EQ(userlist::TabCaption(ViewManagers, 3), QStringLiteral("管理/3"));
    EXPECT_EQ(userlist::TabCaption(ViewMicOrder, 12), QStringLiteral("麦序/12"));
}

TEST(UserListRules, ViewsFilterRowsAndMicrophoneChangesDoNotRefilter)
{
    TUserListState s;
    add(s, {1, "user"});
    add(s, {2, "agent", 25});
    add(s, {3, "onmic", 1, 100, 0, 1});
    add(s, {4, "temp", 24});
    add(s, {5, "site", 255, 100, 0, 20});
    // The managers view keeps levels 25 and 255 but not 1 or 24. The microphone view keeps the
    // users with states 20 and 1, ordered by key (40 before 10).
    s.SetView(ViewManagers);
    EXPECT_EQ(rows(s), QList<int>({2, 5}));
    s.SetView(ViewMicOrder);
    EXPECT_EQ(rows(s), QList<int>({5, 3}));

    s.SetUserMicState(3, 0); // leaves the microphone: stays listed
    s.SetUserMicState(1, 2); // takes one: not listed until rebuilt
    EXPECT_EQ(rows(s), QList<int>({5, 3}));
    // Row 1 is still user 3; its state is now 0, so its microphone image slot is empty.
    EXPECT_EQ(s.Row(1).Images[1], -1);
    // Rebuild applies the filter again, dropping 3 and adding 1.
    s.Rebuild();
    EXPECT_EQ(rows(s), QList<int>({5, 1}));

    // A level change re-applies the filter of the managers view.
    s.SetView(ViewManagers);
    // User 1 promoted to level 30 enters and user 2 demoted to level 1 leaves. User 5 (key 40)
    // stays ahead of user 1 (key 10).
    s.SetUserLevel(1, 30);
    s.SetUserLevel(2, 1);
    EXPECT_EQ(rows(s), QList<int>({5, 1}));
    // Users who arrive while a filtered view shows appear only when they pass.
    add(s, {6, "visitor", 0});
    // Level 0 fails the filter. Level 70 passes with key 30 and lands between 5 and 1, while the
    // table still holds all seven users.
    add(s, {7, "patrol", 70});
    EXPECT_EQ(rows(s), QList<int>({5, 7, 1}));
    EXPECT_EQ(s.UserList().Count(), 7);
}

TEST(UserListRules, UnknownAccountsAndDuplicatesChangeNothing)
{
    TUserListState s;
    add(s, {1, "a", 30, 100, 0, 1, 3});
    // Copied before the changes so fields can be compared after them.
    const TUserListEntry before = *s.FindUser(1);
    // A second add for account 1 returns false and keeps the first user's name, level and head
    // picture. Every setter and RemoveUser given the unknown account 2 leaves the table and the
    // counters as they were.
    EXPECT_FALSE(add(s, {1, "other", 1, 1010, 0, 0, 9}));
    s.SetUserLevel(2, 50);
    s.SetUserNameFace(2, QStringLiteral("x"), 1);
    s.SetUserSeal(2, 3);
    s.SetUserChatBanned(2, true);
    s.SetUserMicState(2, 1);
    s.RemoveUser(2);
    const TUserListEntry &after = *s.FindUser(1);
    EXPECT_EQ(after.UserName, before.UserName);
    EXPECT_EQ(after.RoomLevel, before.RoomLevel);
    EXPECT_EQ(after.FaceIndex, before.FaceIndex);
    EXPECT_EQ(s.UserList().Count(), 1);
    EXPECT_EQ(counts(s), (Counts{1, 1, 1}));
}

TEST(UserListRules, TableKeepsArrivalOrderUnderAccountTexts)
{
    TUserListState s;
    // UserList keeps arrival order regardless of row order, keyed by the account as decimal text.
    // Removing 10 closes the gap, so 30 and 20 sit at indexes 0 and 1.
    add(s, {30, "c"});
    add(s, {10, "a", 50});
    add(s, {20, "b"});
    s.RemoveUser(10);
    const TUserTable &t = s.UserList();
    ASSERT_EQ(t.Count(), 2);
    EXPECT_EQ(t.Key(0), QStringLiteral("30"));
    EXPECT_EQ(t.Key(1), QStringLiteral("20"));
    EXPECT_EQ(t.Entry(1)->UserName, QStringLiteral("b"));
    EXPECT_EQ(t.IndexOf(10), -1);
    EXPECT_EQ(s.FindUser(10), nullptr);
}

TEST(UserListRules, MicrophoneIconFollowsTheState)
{
    TUserListState s;
    add(s, {1, "cam", 1, 100, 0, 0, 0, true});
    add(s, {2, "vip", 1, 1060, 0, 1, 0, true});
    // RowOf maps an entry to its row. Microphone changes do not move rows, so these indexes stay
    // valid below.
    const int cam = s.RowOf(s.FindUser(1)), vip = s.RowOf(s.FindUser(2));
    // Images[1] is the microphone slot. The camera user shows 41 at state 0 and 44 at state 3. The
    // prestige user shows 42 at state 1, and nothing at state 0 despite its camera.
    EXPECT_EQ(s.Row(cam).Images[1], 41);
    EXPECT_EQ(s.Row(vip).Images[1], 42);
    s.SetUserMicState(1, 3);
    s.SetUserMicState(2, 0);
    EXPECT_EQ(s.Row(cam).Images[1], 44);
    EXPECT_EQ(s.Row(vip).Images[1], -1); // a prestige user shows no camera mark
    EXPECT_EQ(s.FindUser(2)->MicIcon, None);
    s.SetUserMicState(1, 0);
    EXPECT_EQ(s.Row(cam).Images[1], 41);
}

TEST(UserListRules, ResetCityTitlesLowersCityLevelsToTheirRankFamily)
{
    TUserListState s;
    // Before the reset, levels 100, 200 and 50 sort first and all three count as managers.
    add(s, {1, "lord", 100, 1060});
    add(s, {2, "queen", 200, 2030});
    add(s, {3, "master", 50, 1010});
    add(s, {4, "user", 1, 100});
    EXPECT_EQ(rows(s), QList<int>({1, 2, 3, 4}));
    EXPECT_EQ(s.ManagerCount(), 3);
    // ResetCityTitles lowers level 100 to 10 and level 200 to 20 and takes their keys from ranks
    // 1060 (50) and 2030 (155). Levels 50 and 1 stay. Rows re-sort to 3, 2, 1, 4, and only the
    // level 50 user still counts as a manager.
    s.ResetCityTitles();
    EXPECT_EQ(s.FindUser(1)->RoomLevel, 10);
    EXPECT_EQ(s.FindUser(2)->RoomLevel, 20);
    EXPECT_EQ(s.FindUser(3)->RoomLevel, 50);
    EXPECT_EQ(s.FindUser(4)->RoomLevel, 1);
    EXPECT_EQ(s.FindUser(1)->SortKey, 50);  // from rank 1060
    EXPECT_EQ(s.FindUser(2)->SortKey, 155); // from rank 2030
    EXPECT_EQ(rows(s), QList<int>({3, 2, 1, 4}));
    EXPECT_EQ(s.ManagerCount(), 1);
}

TEST(UserListRules, AnimationAdvancesFramesWithoutTouchingRows)
{
    // Records each observer call as text so the order of notifications can be compared.
    struct Recorder : TUserListObserver
    {
        QStringList log;
        void BeginInsertRow(int r) override { log << QStringLiteral("insert %1").arg(r); }
        void BeginRemoveRow(int r) override { log << QStringLiteral("remove %1").arg(r); }
        void BeginResetRows() override { log << QStringLiteral("reset"); }
        void RowImagesChanged(int a, int b) override { log << QStringLiteral("images %1-%2").arg(a).arg(b); }
        void RowChanged(int r) override { log << QStringLiteral("row %1").arg(r); }
    } rec;
    // Passing the observer to the constructor records from the first insert on.
    TUserListState s(&rec);
    add(s, {1, "master", 50, 1010, 0, 1, 6});
    add(s, {2, "plain", 1, 0, 0, 0, 6});
    EXPECT_EQ(rec.log, QStringList({"insert 0", "insert 1"}));
    rec.log.clear();

    // Row 0 holds the master. Its rank and head icons start at bases 127 and 151, step through
    // three more frames and wrap back after four, while microphone image 42 stays. Row 1 has no
    // animated icon and keeps -1, -1, 6.
    const QList<QList<int>> expected = {
        {128, 42, 152}, {129, 42, 153}, {130, 42, 154}, {127, 42, 151}, {128, 42, 152},
    };
    for (const QList<int> &frame : expected) {
        s.AdvanceIcons();
        EXPECT_EQ(QList<int>({s.Row(0).Images[0], s.Row(0).Images[1], s.Row(0).Images[2]}), frame);
        EXPECT_EQ(s.FindUser(1)->RankIcon.Current, frame[0]);
        EXPECT_EQ(QList<int>({s.Row(1).Images[0], s.Row(1).Images[1], s.Row(1).Images[2]}),
                  QList<int>({-1, -1, 6}));
    }
    // Each AdvanceIcons reports one images change spanning rows 0 to 1, with no insert, remove or
    // row change.
    EXPECT_EQ(rec.log, QStringList(5, QStringLiteral("images 0-1")));

    // The seal only repaints its row.
    rec.log.clear();
    s.SetUserSeal(2, 4);
    EXPECT_EQ(s.FindUser(2)->SealImage, 4);
    EXPECT_EQ(rec.log, QStringList({"row 1"}));

    // A re-added row starts its animation from the first frame.
    s.SetUserNameFace(1, QStringLiteral("m"), 6);
    // 127 is the first frame of the master's rank cycle, although four steps had left it at 128.
    EXPECT_EQ(s.Row(0).Images[0], 127);
}

} // namespace
