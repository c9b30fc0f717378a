/*
 * Checks the lookups that turn numeric level, rank, star and microphone-kind codes into display
 * names, and how UserTitle and IsPrestigeUser combine a user's level, rank and star. Each name
 * test runs code/name pairs through one lookup. Besides the named codes, it probes unnamed
 * neighbours and out-of-range values, which must give an empty string, or a shared fallback name
 * for mic kinds.
 */
#include "CodeTables.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct NameCase
{
    int code;
    const char *name; // UTF-8; "" for a code without a name
};

// Runs each case through the given lookup; the label and the code go into the failure message, so
// a wrong table entry is named directly.
void expectNames(const char *what, const std::function<QString(int)> &fn, std::initializer_list<NameCase> cases)
{
    for (const NameCase &c : cases)
        EXPECT_EQ(fn(c.code), QString::fromUtf8(c.name)) << what << " " << c.code;
}

} // namespace

TEST(CodeTables, LevelNames)
{
    expectNames("level", LevelName,
                {{1, "注册用户"}, {25, "代理"}, {29, "临时管理员"}, {30, "房间管理员"}, {49, "副室主"},
                 {50, "室主"}, {60, "区长"}, {70, "巡管"}, {80, "运营"}, {100, "城主"}, {200, "城后"},
                 {235, "客服"}, {255, "站长"},
                 // codes without a name, including neighbours of named ones
                 {0, ""}, {2, ""}, {31, ""}, {51, ""}, {254, ""}, {256, ""}, {-1, ""}});
}

TEST(CodeTables, RankNames)
{
    expectNames("rank", RankName,
                {{100, "注册用户"}, {1010, "蓝色VIP"}, {1020, "黄色VIP"}, {1022, "体验超管"},
                 {1023, "体验至尊"}, {1030, "大亨"}, {1040, "超级大亨"}, {1050, "财主"}, {1060, "超管"},
                 {1070, "至尊"}, {1080, "尊龙"}, {1090, "超级小游客"}, {2010, "一星主持"},
                 {2011, "二星主持"}, {2012, "三星主持"}, {2013, "四星主持"}, {2014, "五星主持"},
                 {2015, "最佳MC"}, {2025, "超级主持"}, {2030, "风云天后"}, {2500, "代理"},
                 {0, ""}, {1, ""}, {1021, ""}, {2016, ""}, {2024, ""}, {-1000, ""}});
}

TEST(CodeTables, StarNames)
{
    expectNames("star", StarName,
                {{2016, "鲜花之星"}, {2017, "香水之星"}, {2018, "香吻之星"}, {2019, "猪头之星"},
                 {2020, "啤酒之星"}, {2021, "钻戒之星"}, {2022, "跑车之星"}, {2023, "飞机之星"},
                 {0, ""}, {2015, ""}, {2024, ""}, {1010, ""}});
}

TEST(CodeTables, MicKindNames)
{
    // Unlike the other tables, unnamed codes here (0, 5, -1) do not give an empty string but the
    // same fallback name.
    expectNames("mic kind", MicKindName,
                {{1, "公麦"}, {2, "私麦(所有人可连接麦)"}, {3, "私麦(仅VIP可连接麦)"},
                 {4, "私麦(需确认可连接麦)"}, {0, "不在麦"}, {5, "不在麦"}, {-1, "不在麦"}});
}

TEST(CodeTables, UserTitle)
{
    // The expected titles follow this precedence: the level's own title for the special levels,
    // else the rank name, else the level name, then the star name in parentheses when the star
    // code has one. For example, {2, 999, 2015} gives an empty title because level 2, rank 999 and
    // star 2015 all lack names in the tables above.
    struct Case
    {
        int level, rank, star;
        const char *title;
    };
    const Case cases[] = {
        // the level's own title replaces the rank name for 49, 50, 100 and 200
        {50, 1010, 2016, "室主(鲜花之星)"},
        {49, 0, 0, "副室主"},
        {100, 1070, 0, "城主"},
        {200, 2030, 2023, "城后(飞机之星)"},
        // otherwise the rank name wins over the level name
        {30, 1010, 0, "蓝色VIP"},
        {255, 100, 0, "注册用户"},
        {1, 2500, 2023, "代理(飞机之星)"},
        // without a rank name the level name is used
        {1, 0, 0, "注册用户"},
        {30, 1021, 2016, "房间管理员(鲜花之星)"},
        // neither: the star title alone, or nothing
        {0, 0, 2017, "香水之星"},
        {0, 0, 0, ""},
        {2, 999, 2015, ""},
    };
    // The level is narrowed to quint8 because UserTitle and IsPrestigeUser take the level as an
    // 8-bit value.
    for (const Case &c : cases)
        EXPECT_EQ(UserTitle(quint8(c.level), c.rank, c.star), QString::fromUtf8(c.title))
            << c.level << "/" << c.rank << "/" << c.star;
}

// Prestige comes from a listed rank or from level 100 or 200. Level 1 isolates the rank check, and
// rank 1010, which is not prestige on its own, isolates the level check.
TEST(CodeTables, IsPrestigeUser)
{
    for (int rank : {1022, 1023, 1040, 1050, 1060, 1070, 1080})
        EXPECT_TRUE(IsPrestigeUser(1, rank)) << rank;
    for (int rank : {0, 100, 1010, 1020, 1030, 1090, 2010, 2030, 2500})
        EXPECT_FALSE(IsPrestigeUser(1, rank)) << rank;
    for (int level : {100, 200})
        EXPECT_TRUE(IsPrestigeUser(quint8(level), 0)) << level;
    for (int level : {0, 1, 49, 50, 99, 101, 199, 201, 255})
        EXPECT_FALSE(IsPrestigeUser(quint8(level), 1010)) << level;
}
