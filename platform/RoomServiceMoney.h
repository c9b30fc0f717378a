#pragma once
// The room service's money: gifts and cheques from the installation's catalogues through the gift ledger,
// seals from the seal catalogue, horns, the exchange of gift points, and the balances members are shown.
#include "GiftCatalogue.h"
#include "GiftLedger.h"
#include "LuckyDraw.h"
#include "RoomServiceHub.h"

#include <QTimer>

namespace roomservice {

class MoneyPart
{
public:
    explicit MoneyPart(Hub &hub);

    void giveGift(Member *c, const roomproto::GiveGift &m);
    void giveCheque(Member *c, const roomproto::GiveCheque &m);
    void stampSeal(Member *c, const roomproto::StampSeal &m);
    void clearSeal(Member *c, const roomproto::ClearSeal &m);
    void horn(Member *c, const roomproto::SendHorn &m);
    void exchangePoints(Member *c, qint32 points);

    // Tells every room member of the account its coins and gift points as the store holds them now, here and
    // on the platform's other nodes.
    void reportStoredBalance(quint32 account);
    // The same for this node's members only (another node moved the money and tells its own).
    void showStoredBalance(quint32 account);
    // Ends every seal whose time is up at the given moment (seconds since the epoch).
    void expireSeals(qint64 atSeconds);
    // A seal stamped (or cleared: seal 0) on another node: this node's rooms show it.
    void showSeal(quint32 account, qint32 seal, qint64 until);

    GiftLedger &ledger() { return m_ledger; }
    int giftCount(bool world) const { return int((world ? m_worldGifts : m_gifts).size()); }

private:
    void loadGifts();
    void loadSeals();
    // The members of the sender's room a group code reaches (never the sender, never an invisible user).
    QList<Member *> giftGroup(const Member *sender, qint32 group) const;
    // The one receiver of a gift: present in the sender's room, not the sender; nullptr (the sender told why)
    // otherwise.
    Member *giftReceiver(Member *sender, qint32 recipient);
    // Moves the money of one transaction and tells everybody concerned; false (the sender told why) when
    // nothing moved.
    bool carryOutGift(Member *sender, const GiftDefinition &gift, qint32 count, const QList<Member *> &to,
                      qint64 costEach, bool world, const QString &message);
    // Tells every room where the account is present.
    void announceSeal(quint32 account, qint32 seal);
    // Tells the platform's other nodes of a seal stamped or cleared.
    void tellSeal(quint32 account, qint32 seal, qint64 until);
    // Every room member of the balance's account learns it (a user may sit in several rooms), on every node.
    void reportBalance(const AccountRecord &after);
    // This node's members only.
    void showBalance(const AccountRecord &after);

    Hub &m_hub;
    struct SealPrice
    {
        QString name;
        qint32 value = 0;
        qint32 minutes = 0;
    };
    QHash<qint32, SealPrice> m_sealCatalogue;   // by seal number
    QHash<qint32, GiftDefinition> m_gifts;      // the main catalogue by gift number (first of a number)
    QHash<qint32, GiftDefinition> m_worldGifts; // the world props
    GiftLedger m_ledger;
    LuckyDraw m_lucky;
    QTimer m_sealSweep;
};

} // namespace roomservice
