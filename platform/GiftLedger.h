#pragma once
// The gift ledger: every gift transaction moves coins and points between accounts and writes its rows in one
// transaction on the account store's connection, so that a transaction either happens whole or not at all,
// and the ledger says exactly how much money each one moved (and how much the service paid out for lucky
// gifts). The sender's row is locked from its first read: gifts sent at once from several nodes each see
// the balance the other left.
#include "AccountStore.h"

#include <QList>
#include <QString>

struct GiftCredit
{
    quint32 receiver = 0;
    qint64 cost = 0;   // coins taken from the sender for this receiver's share
    qint64 coins = 0;  // coins credited to the receiver
    qint64 points = 0; // gift points credited to the receiver
};

struct GiftMove
{
    qint32 room = 0;
    quint32 sender = 0;
    qint32 gift = 0;
    qint32 kind = 0;
    qint32 count = 0;
    qint64 bonus = 0; // coins the service pays the sender (lucky gifts); cut so his coins stay in range
    QList<GiftCredit> credits;

    qint64 totalCost() const
    {
        qint64 c = 0;
        for (const GiftCredit &g : credits)
            c += g.cost;
        return c;
    }
};

class GiftLedger
{
public:
    enum class Result { Done, NotEnoughCoins, ReceiverFull, NoAccount, BadMove, Failed };

    explicit GiftLedger(AccountStore &accounts);

    // Creates the ledger's table when missing.
    bool open(QString *error);

    // Moves the money and writes one row per credit. On Done, `after` holds the sender's record and then each
    // receiver's (in credit order) as they are afterwards, and `paidBonus` the bonus actually paid. Anything
    // else moves nothing.
    Result apply(const GiftMove &move, QList<AccountRecord> *after, qint64 *paidBonus = nullptr);

    struct Totals
    {
        qint64 rows = 0;
        qint64 senderCoins = 0;    // sum of coins taken (positive)
        qint64 receiverCoins = 0;  // sum of coins credited
        qint64 receiverPoints = 0; // sum of points credited
        qint64 bonusCoins = 0;     // sum of coins the service paid
        // What the transactions add to the sum of all coins and points.
        qint64 netChange() const { return receiverCoins + receiverPoints + bonusCoins - senderCoins; }
    };
    // Rows with an id above `afterRow` (0: all).
    Totals totals(qint64 afterRow = 0) const;
    qint64 lastRow() const;

private:
    static constexpr int MaxRetries = 5;
    // One attempt; sets *retry when it failed only because of a concurrent transaction.
    Result applyOnce(const GiftMove &move, QList<AccountRecord> *after, qint64 *paidBonus, bool *retry);

    AccountStore &m_accounts;
};
