/*
 * Maps numeric level, rank, star and microphone-kind codes to Chinese display names by linear
 * search of fixed tables, and composes a user's title from them. The title starts from the rank
 * name, lets four levels override it, falls back to the level name, and appends the star name in
 * brackets.
 */
#include "CodeTables.h"

namespace {

struct CodeName
{
    int code;
    const char *name; // UTF-8
};

// N is deduced from the array, so no table stores its length; an unknown code gives an empty
// string.
template <size_t N>
QString lookup(const CodeName (&table)[N], int code)
{
    for (const CodeName &e : table)
        if (e.code == code)
            return QString::fromUtf8(e.name);
    return {};
}

const CodeName kLevels[] = {
    {1, "注册用户"}, {25, "代理"},  {29, "临时管理员"}, {30, "房间管理员"}, {49, "副室主"},
    {50, "室主"},     {60, "区长"},  {70, "巡管"},       {80, "运营"},       {100, "城主"},
    {200, "城后"},    {235, "客服"}, {255, "站长"},
};

const CodeName kRanks[] = {
    {100, "注册用户"},   {1010, "蓝色VIP"},  {1020, "黄色VIP"},  {1022, "体验超管"}, {1023, "体验至尊"},
    {1030, "大亨"},      {1040, "超级大亨"}, {1050, "财主"},     {1060, "超管"},     {1070, "至尊"},
    {1080, "尊龙"},      {1090, "超级小游客"}, {2010, "一星主持"}, {2011, "二星主持"}, {2012, "三星主持"},
    {2013, "四星主持"}, {2014, "五星主持"}, {2015, "最佳MC"},   {2025, "超级主持"}, {2030, "风云天后"},
    {2500, "代理"},
};

const CodeName kStars[] = {
    {2016, "鲜花之星"}, {2017, "香水之星"}, {2018, "香吻之星"}, {2019, "猪头之星"},
    {2020, "啤酒之星"}, {2021, "钻戒之星"}, {2022, "跑车之星"}, {2023, "飞机之星"},
};

const CodeName kMicKinds[] = {
    {1, "公麦"},
    {2, "私麦(所有人可连接麦)"},
    {3, "私麦(仅VIP可连接麦)"},
    {4, "私麦(需确认可连接麦)"},
};

} // namespace

QString LevelName(int level) { return lookup(kLevels, level); }
QString RankName(int rank) { return lookup(kRanks, rank); }
QString StarName(int star) { return lookup(kStars, star); }

QString MicKindName(int kind)
{
    QString n = lookup(kMicKinds, kind);
    // Any code outside the table, 0 included, means not on a microphone.
    return n.isEmpty() ? QStringLiteral("不在麦") : n;
}

QString UserTitle(quint8 level, int rank, int star)
{
    QString title = RankName(rank);
    switch (level) {
    case 49: title = QStringLiteral("副室主"); break;
    case 50: title = QStringLiteral("室主"); break;
    case 100: title = QStringLiteral("城主"); break;
    case 200: title = QStringLiteral("城后"); break;
    default: break;
    }
    const QString starText = StarName(star);
    // Reached when the rank is unknown and the level is not one of the four; example: level 30,
    // rank 0, star 2016 gives 房间管理员(鲜花之星).
    if (title.isEmpty()) {
        title = LevelName(level);
        if (title.isEmpty())
            return starText;
    }
    return starText.isEmpty() ? title : title + QLatin1Char('(') + starText + QLatin1Char(')');
}

bool IsPrestigeUser(quint8 level, int rank)
{
    switch (rank) {
    case 1022: case 1023: case 1040: case 1050: case 1060: case 1070: case 1080:
        return true;
    default:
        return level == 100 || level == 200;
    }
}
