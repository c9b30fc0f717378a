// The room's gift statistics: transactions merged per gift and other user, in two directions.
#include "GiftStatistic.h"

#include <gtest/gtest.h>

// Entries merge only when both the gift and the other user match, and the Sent and Received
// directions are kept apart.
TEST(GiftStatistic, TransactionsMergePerGiftAndOtherUser)
{
    TGiftStatistic s;
    EXPECT_TRUE(s.IsEmpty());
    // Gift 12 sent to user 77: count 2, coins spent -200 and amount earned 20, values the later
    // sums are built from.
    TGiftStatisticEntry rose{77, QStringLiteral("小李"), 12, 1, QStringLiteral("玫瑰"), 2, -200, 20};
    s.AddTransaction(rose, TGiftStatistic::Sent);
    TGiftStatisticEntry again = rose;
    again.OtherName = QStringLiteral("改名后");
    again.Count = 3;
    again.CoinsSpent = -300;
    again.AmountEarned = 30;
    // Same gift and same user, so the amounts add up: count 2+3=5, coins -200-300=-500, earned
    // 20+30=50, and the new name is dropped.
    s.AddTransaction(again, TGiftStatistic::Sent);
    TGiftStatisticEntry toOther = rose;
    toOther.OtherUser = 78;
    // A different other user opens a second Sent entry.
    s.AddTransaction(toOther, TGiftStatistic::Sent);
    // Goes into the Received list only and leaves the Sent totals alone.
    s.AddTransaction(rose, TGiftStatistic::Received);

    ASSERT_EQ(s.EntryCount(TGiftStatistic::Sent), 2);
    const TGiftStatisticEntry *merged = s.FindEntry(12, 77, TGiftStatistic::Sent);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->Count, 5);
    EXPECT_EQ(merged->CoinsSpent, -500);
    EXPECT_EQ(merged->AmountEarned, 50);
    EXPECT_EQ(merged->OtherName, QStringLiteral("小李")) << "the name of the first transaction stays";
    // Entries keep the order in which they were first added, so user 78 sits at index 1.
    EXPECT_EQ(s.EntryAt(1, TGiftStatistic::Sent)->OtherUser, 78);
    EXPECT_EQ(s.EntryAt(2, TGiftStatistic::Sent), nullptr);
    // Indexes past either end give nullptr rather than failing.
    EXPECT_EQ(s.EntryAt(-1, TGiftStatistic::Sent), nullptr);
    EXPECT_EQ(s.EntryCount(TGiftStatistic::Received), 1);
    EXPECT_EQ(s.FindEntry(12, 78, TGiftStatistic::Received), nullptr);
    EXPECT_FALSE(s.IsEmpty());

    // Names are kept within their fields, never splitting a character.
    TGiftStatisticEntry longNames{90, QString(20, QChar(0x738B)), 13, 1, QString(20, QChar(0x82B1)), 1, 0, 0};
    // Twenty two-byte characters in each name are more than the fields hold, so both names are
    // cut.
    s.AddTransaction(longNames, TGiftStatistic::Received);
    const TGiftStatisticEntry *kept = s.FindEntry(13, 90, TGiftStatistic::Received);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->OtherName.size(), 15); // 31 bytes hold 15 double-byte characters
    EXPECT_EQ(kept->GiftName.size(), 15);
}
