#pragma once
// The gifts the signed-in user sent and received in one room during one visit, merged per gift and per
// other user. Each room window owns one; the hall reads it when the room closes.
#include <QList>
#include <QString>
#include <QtGlobal>

struct TGiftStatisticEntry
{
    qint32 OtherUser = 0;   // receiver (sent list) or sender (received list)
    QString OtherName;      // as reported with the first transaction, at most 31 GBK bytes
    qint32 GiftID = 0;
    qint32 GiftKind = 0;
    QString GiftName;       // at most 30 GBK bytes
    qint32 Count = 0;       // summed
    qint32 CoinsSpent = 0;  // summed
    qint32 AmountEarned = 0; // summed
};

class TGiftStatistic
{
public:
    enum Direction { Received = 0, Sent = 1 };

    // Adds to the entry of the same gift and other user in that direction, or appends a copy (names cut
    // to their limits).
    void AddTransaction(const TGiftStatisticEntry &entry, Direction direction);
    const TGiftStatisticEntry *FindEntry(qint32 giftId, qint32 otherUser, Direction direction) const;
    // Null past the end.
    const TGiftStatisticEntry *EntryAt(int index, Direction direction) const;
    int EntryCount(Direction direction) const;
    bool IsEmpty() const { return m_lists[Received].isEmpty() && m_lists[Sent].isEmpty(); }

private:
    QList<TGiftStatisticEntry> m_lists[2];
};
