// The broadcast rules as tables: horn button, system notice item, notice button and relay refusals, tip strips,
// the rank checks, the relayed enter line, and the "zb" links.
#include "NoticeRules.h"
#include "RoomRules.h"

#include <gtest/gtest.h>

using namespace roomrules;

// The table pins the thresholds: levels up to 234 get the horn item and no system notice, and 235
// and up get the notify menu and may send one. The level 0x100 | 50 behaves as 50. For ranks, 1009
// is refused and 1010 is allowed, and both horn and auto reply share that threshold.
TEST(NoticeRules, LevelsAndRanksDecideEachControl)
{
    const struct
    {
        int level;
        THornButton button;
        bool system;
    } levels[] = {
        {0, THornButton::HornItem, false},     {50, THornButton::HornItem, false},
        {234, THornButton::HornItem, false},   {235, THornButton::NotifyMenu, true},
        {236, THornButton::NotifyMenu, true},  {255, THornButton::NotifyMenu, true},
        {0x100 | 50, THornButton::HornItem, false}, // the low byte counts
    };
    for (const auto &c : levels) {
        EXPECT_EQ(HornButtonAction(c.level), c.button) << c.level;
        EXPECT_EQ(SystemNoticeAllowed(c.level), c.system) << c.level;
    }
    // The first element is a std::pair<int, bool>, so the braced elements after it are read as the
    // same pair type. This lets the structured binding name the rank and the expected answer.
    for (const auto &[rank, paid] : {std::pair{100, false}, {1009, false}, {1010, true}, {2010, true}}) {
        EXPECT_EQ(HornAllowed(rank), paid) << rank;
        EXPECT_EQ(AutoReplyAllowed(rank), paid) << rank;
    }
    EXPECT_EQ(VipOnlyLine(), "<a href=\"\" target=\"_blank\">注册用户暂时无法使用此功能，请升级成VIP用户！</a>");
}

// An empty string means allowed. Below 30, the level alone refuses, whatever the room allows. From
// 30 to 234, only a room that disables notices refuses. From 235, the check passes even when
// notices are disabled. Each relay refusal carries the same reason as the button's refusal, with
// ", 不能转播" in place of the full stop.
TEST(NoticeRules, NoticeAndRelayRefusals)
{
    const struct
    {
        int level;
        bool enabled;
        const char *button, *relay;
    } cases[] = {
        {0, true, "您没有发送临时公告的权限。", "您没有发送临时公告的权限，不能转播"},
        {29, true, "您没有发送临时公告的权限。", "您没有发送临时公告的权限，不能转播"},
        {29, false, "您没有发送临时公告的权限。", "您没有发送临时公告的权限，不能转播"},
        {30, true, "", ""},
        {30, false, "本房间目前不允许发送临时公告。", "本房间目前不允许发送临时公告，不能转播"},
        {234, false, "本房间目前不允许发送临时公告。", "本房间目前不允许发送临时公告，不能转播"},
        {235, false, "", ""},
        {255, false, "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RoomNoticeRefusal(c.level, c.enabled), QString::fromUtf8(c.button)) << c.level << c.enabled;
        EXPECT_EQ(RelayRefusal(c.level, c.enabled), QString::fromUtf8(c.relay)) << c.level << c.enabled;
    }
}

TEST(NoticeRules, TipStripsAndTheRelayedEnterLine)
{
    // The strip changes at 500000: 499999 stays Lower, and a negative value also counts as Lower.
    EXPECT_EQ(TipStripFor(0), TTipStrip::Lower);
    EXPECT_EQ(TipStripFor(499999), TTipStrip::Lower);
    EXPECT_EQ(TipStripFor(500000), TTipStrip::Upper);
    EXPECT_EQ(TipStripFor(-1), TTipStrip::Lower);

    // The 40-character name keeps 31 characters, so the name and "(" together make 32. The name
    // and the suffix are escaped separately, so "&" becomes "&amp;".
    EXPECT_EQ(EnterRoomRelayText(QStringLiteral("小明"), 500, QStringLiteral("VIP")), "小明(500)VIP进入房间");
    // The name and "(" hold at most 32 characters; markup in a name is escaped.
    EXPECT_EQ(EnterRoomRelayText(QString(40, QChar(0x540D)), 7, QString()), QString(31, QChar(0x540D)) + "(7)进入房间");
    EXPECT_EQ(EnterRoomRelayText(QStringLiteral("<img src=x>"), 7, QStringLiteral("&")),
              "&lt;img src=x&gt;(7)&amp;进入房间");
}

// ChatLinkAction matches the scheme and kind case-insensitively. An enter-room link needs an
// account that parses and is above 0. The own account, passed as 100, is still relayed. A gift
// link needs text after the underscore. Any other kind yields None.
TEST(NoticeRules, RelayLinks)
{
    const struct
    {
        const char *address;
        TChatLinkAction::Kind kind;
        int account;
        const char *text;
    } cases[] = {
        {"zb:enterroom_500", TChatLinkAction::RelayEnterRoom, 500, ""},
        {"ZB:EnterRoom_500", TChatLinkAction::RelayEnterRoom, 500, ""},
        {"zb:enterroom_100", TChatLinkAction::RelayEnterRoom, 100, ""}, // oneself too: the line says who came in
        {"zb:enterroom_0", TChatLinkAction::None, 0, ""},
        {"zb:enterroom_x", TChatLinkAction::None, 0, ""},
        {"zb:recvgift_小明送了玫瑰", TChatLinkAction::RelayText, 0, "小明送了玫瑰"},
        {"zb:recvgift_", TChatLinkAction::None, 0, ""},
        {"zb:other_1", TChatLinkAction::None, 0, ""},
        {"zb:", TChatLinkAction::None, 0, ""},
    };
    for (const auto &c : cases) {
        const TChatLinkAction a = ChatLinkAction(QString::fromUtf8(c.address), 100);
        EXPECT_EQ(a.kind, c.kind) << c.address;
        EXPECT_EQ(a.account, c.account) << c.address;
        EXPECT_EQ(a.relayText, QString::fromUtf8(c.text)) << c.address;
    }
}
