/*
 * Keeps two lists of gift transactions, received and sent. In each list, repeats of the same gift
 * with the same other user merge into one entry whose count and amounts are summed. Any direction
 * other than Sent is treated as Received.
 */
#include "GiftStatistic.h"

#include "Gbk.h"

void TGiftStatistic::AddTransaction(const TGiftStatisticEntry &entry, Direction direction)
{
    QList<TGiftStatisticEntry> &list = m_lists[direction == Sent ? Sent : Received];
    for (TGiftStatisticEntry &e : list) {
        // A match adds the numbers but keeps the stored names, so a nickname reported later is
        // never recorded.
        if (e.GiftID == entry.GiftID && e.OtherUser == entry.OtherUser) {
            e.Count += entry.Count;
            e.CoinsSpent += entry.CoinsSpent;
            e.AmountEarned += entry.AmountEarned;
            return;
        }
    }
    TGiftStatisticEntry copy = entry;
    copy.OtherName = gbk::cutText(copy.OtherName, 31);
    copy.GiftName = gbk::cutText(copy.GiftName, 30);
    list.append(copy);
}

const TGiftStatisticEntry *TGiftStatistic::FindEntry(qint32 giftId, qint32 otherUser, Direction direction) const
{
    for (const TGiftStatisticEntry &e : m_lists[direction == Sent ? Sent : Received])
        if (e.GiftID == giftId && e.OtherUser == otherUser)
            return &e;
    return nullptr;
}

const TGiftStatisticEntry *TGiftStatistic::EntryAt(int index, Direction direction) const
{
    const QList<TGiftStatisticEntry> &list = m_lists[direction == Sent ? Sent : Received];
    // The returned pointer points into the list itself, so a later append may invalidate it.
    return index >= 0 && index < list.size() ? &list.at(index) : nullptr;
}

int TGiftStatistic::EntryCount(Direction direction) const
{
    return int(m_lists[direction == Sent ? Sent : Received].size());
}
