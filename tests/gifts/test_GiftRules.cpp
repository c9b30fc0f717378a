// The gift windows' rules without widgets: counts, captions and hints, what a click does, the cheque's checks,
// the group gift's ticks and total, the my-gifts tables.
#include "Catalogues.h"
#include "Gbk.h"
#include "GiftRules.h"
#include "GiftStatistic.h"

#include <gtest/gtest.h>

using namespace giftrules;

TEST(GiftRules, CountsFromTheCountBoxes)
{
    struct Case
    {
        QString text;
        qint64 panel;
    };
    // PanelCount takes the leading number and ignores spaces and a trailing caption. Text that
    // does not parse, or a number too large (99999999999), gives 1, and "(5)", which has no
    // leading digits, gives 1 too. "0" stays 0, so a click can reset the box instead of sending.
    const QList<Case> cases = {
        {QStringLiteral("520(我爱你)"), 520}, {QStringLiteral("1314(一生一世)"), 1314}, {QStringLiteral("99"), 99},
        {QStringLiteral(" 38 "), 38},         {QStringLiteral("abc"), 1},            {QString(), 1},
        {QStringLiteral("0"), 0},             {QStringLiteral("(5)"), 1},            {QStringLiteral("99999999999"), 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PanelCount(c.text), c.panel) << c.text.toStdString();
    // The second argument is what a non-number gives, 1 or 0.
    EXPECT_EQ(DialogCount(QStringLiteral("abc"), 1), 1);
    EXPECT_EQ(DialogCount(QStringLiteral("abc"), 0), 0);
    EXPECT_EQ(DialogCount(QStringLiteral("9999"), 1), 9999);
}

TEST(GiftRules, WhatAClickOnTheGiftPanelDoes)
{
    struct Case
    {
        int kind;
        bool recipient;
        QString count;
        PanelAction action;
        qint64 sent;
    };
    // The count is only filled in for Give. A cheque (kind 5) needs a recipient, while kinds 7 and
    // 8 act without one, even with count "0". Kind 6 with "abc" still sends 1.
    const QList<Case> cases = {
        {0, true, QStringLiteral("520(我爱你)"), PanelAction::Give, 520},
        {6, true, QStringLiteral("abc"), PanelAction::Give, 1},
        {0, true, QStringLiteral("0"), PanelAction::ResetCount, 0},
        {0, false, QStringLiteral("1"), PanelAction::Nothing, 0},
        {5, true, QStringLiteral("1"), PanelAction::Cheque, 0},
        {5, false, QStringLiteral("1"), PanelAction::Nothing, 0},
        {7, false, QStringLiteral("1"), PanelAction::GroupGift, 0},
        {8, false, QStringLiteral("0"), PanelAction::FairyShower, 0},
    };
    for (const Case &c : cases) {
        const PanelClick r = ClickGift(c.kind, c.recipient, c.count);
        EXPECT_EQ(r.action, c.action) << c.kind << " " << c.count.toStdString();
        EXPECT_EQ(r.count, c.sent) << c.kind << " " << c.count.toStdString();
    }
}

TEST(GiftRules, CaptionsAndHints)
{
    // ShortCaption keeps at most 6 GBK bytes: "a玫瑰" is 1 + 2 + 2 = 5 bytes, and adding 花 would
    // make 7, so it is left out rather than half of it kept.
    EXPECT_EQ(ShortCaption(QStringLiteral("丘比特之箭")), QStringLiteral("丘比特"));
    EXPECT_EQ(ShortCaption(QStringLiteral("a玫瑰花")), QStringLiteral("a玫瑰")) << "6 bytes, no half character";
    TGiftInfo g;
    g.name = QStringLiteral("丘比特之箭");
    g.value = 520;
    EXPECT_EQ(PanelHint(g), QStringLiteral("丘比特之箭,价格:520币"));
    g.kind = 6;
    // Kind 6 adds the lucky-gift suffix after the price.
    EXPECT_EQ(PanelHint(g), QStringLiteral("丘比特之箭,价格:520币,送出有机会获赠最高500倍金币"));
    g.kind = 0;
    g.value = 0;
    // The panel drops the price when it is 0; the chooser dialogs keep it.
    EXPECT_EQ(PanelHint(g), QStringLiteral("丘比特之箭"));
    EXPECT_EQ(ChooserHint(g), QStringLiteral("丘比特之箭,价格:0币")) << "the dialogs always give the price";
}

TEST(GiftRules, ChequeChecks)
{
    struct Case
    {
        QString amount, confirm;
        ChequeCheck check;
    };
    // Amounts from 50 to 5000 inclusive are accepted. The confirmation is compared numerically
    // with the recipient 123, and an empty confirmation fails.
    const QList<Case> cases = {
        {QStringLiteral("50"), QStringLiteral("123"), ChequeCheck::Accept},
        {QStringLiteral("5000"), QStringLiteral("123"), ChequeCheck::Accept},
        {QStringLiteral("49"), QStringLiteral("123"), ChequeCheck::BadAmount},
        {QStringLiteral("5001"), QStringLiteral("123"), ChequeCheck::BadAmount},
        {QStringLiteral("abc"), QStringLiteral("123"), ChequeCheck::BadAmount},
        {QStringLiteral("100"), QStringLiteral("0123"), ChequeCheck::Accept},
        {QStringLiteral("100"), QStringLiteral("124"), ChequeCheck::BadConfirmation},
        {QStringLiteral("100"), QString(), ChequeCheck::BadConfirmation},
        {QStringLiteral("49"), QStringLiteral("999"), ChequeCheck::BadAmount}, // the amount is checked first
    };
    for (const Case &c : cases) {
        // -1 is a marker; the amount is checked only for Accept, because other results need not
        // set it.
        qint32 amount = -1;
        EXPECT_EQ(CheckCheque(c.amount, c.confirm, 123, &amount), c.check)
            << c.amount.toStdString() << " " << c.confirm.toStdString();
        if (c.check == ChequeCheck::Accept)
            EXPECT_EQ(amount, c.amount.toInt());
    }
    EXPECT_EQ(ChequeHint(ChequeCheck::BadAmount), QStringLiteral("提示：支票金额只能是50到5000万"));
    EXPECT_EQ(ChequeHint(ChequeCheck::BadConfirmation), QStringLiteral("提示：请重新输入确认ID"));
}

TEST(GiftRules, GroupGiftTicksAndTotal)
{
    // 520 × 10 × 3 = 15600.
    EXPECT_EQ(GroupTotal(QStringLiteral("520"), 10, 3), 15600);
    // 999999 × 5000 × 10 = 49,999,950,000, above the 32-bit limit.
    EXPECT_EQ(GroupTotal(QStringLiteral("999999"), 5000, 10), 49999950000LL) << "no 32-bit overflow";
    // An unreadable count totals 0 here, unlike PanelCount's fallback of 1.
    EXPECT_EQ(GroupTotal(QStringLiteral("abc"), 10, 3), 0);
    struct Case
    {
        bool all, hosts, managers, vip;
        int rank, level;
        bool ticked;
    };
    // "All" ticks anyone. "Hosts" ticks rank 2010 but not 1010. "Managers" ticks level 30 but not
    // 29, whatever the rank. "VIP" ticks rank 1000 but not 999. With no box set, nobody is ticked.
    const QList<Case> cases = {
        {true, false, false, false, 100, 1, true},   {false, true, false, false, 2010, 1, true},
        {false, true, false, false, 1010, 1, false}, {false, false, true, false, 100, 30, true},
        {false, false, true, false, 1060, 29, false}, {false, false, false, true, 1000, 1, true},
        {false, false, false, true, 999, 1, false},  {false, false, false, false, 2010, 255, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GroupTicked(c.all, c.hosts, c.managers, c.vip, c.rank, c.level), c.ticked) << c.rank << " " << c.level;
}

TEST(GiftRules, MyGiftTables)
{
    TGiftStatistic s;
    s.AddTransaction({77, QStringLiteral("小李"), 61, 5, QStringLiteral("支票"), 1, 0, 100}, TGiftStatistic::Received);
    s.AddTransaction({78, QStringLiteral("小王"), 1, 0, QStringLiteral("玫瑰"), 3, 0, 30}, TGiftStatistic::Received);
    // Each received transaction gives one row (gift, name(id), count and two amount columns), then
    // a 总计 row with the sum of each amount column.
    MyGiftTables t = BuildMyGiftTables(s);
    ASSERT_EQ(t.received.size(), 3);
    EXPECT_EQ(t.received[0], (QStringList{QStringLiteral("支票"), QStringLiteral("小李(77)"), QStringLiteral("1"),
                                          QStringLiteral("100"), QStringLiteral("0")}));
    // The cheque's 100 falls in the fourth column and the rose's 30 in the fifth, so the total row
    // carries 100 and 30 separately.
    EXPECT_EQ(t.received[1].mid(3), (QStringList{QStringLiteral("0"), QStringLiteral("30")}));
    EXPECT_EQ(t.received[2], (QStringList{QStringLiteral("总计"), QString(), QString(), QStringLiteral("100"),
                                          QStringLiteral("30")}));
    // With nothing sent there is no total row either, and the received tab stays first.
    EXPECT_TRUE(t.sent.isEmpty()) << "no sent gifts, no total row";
    EXPECT_FALSE(t.sentTabFirst);

    TGiftStatistic sentOnly;
    sentOnly.AddTransaction({77, QStringLiteral("小李"), 1, 0, QStringLiteral("玫瑰"), 2, -20, 20}, TGiftStatistic::Sent);
    sentOnly.AddTransaction({78, QStringLiteral("小王"), 1, 0, QStringLiteral("玫瑰"), 1, 10, 10}, TGiftStatistic::Sent);
    t = BuildMyGiftTables(sentOnly);
    ASSERT_EQ(t.sent.size(), 3);
    EXPECT_EQ(t.sent[0][3], QStringLiteral("20")) << "a negative amount is shown without sign";
    // The sent table has four columns; its total 30 = 20 + 10 is the sum of the amounts shown.
    EXPECT_EQ(t.sent[2], (QStringList{QStringLiteral("总计"), QString(), QString(), QStringLiteral("30")}));
    EXPECT_TRUE(t.sentTabFirst);
}
