#pragma once
// The room's gift area (pnlGift) and gift statistics: balances, recipients chosen elsewhere in the window,
// and the gift units the engine asks for. Gift records and the top-gift question are not answered yet.
#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

class QWidget;
class TGiftStatistic;
class TRoomGiftArea;
struct TRoomContext;

class TRoomGifts
{
public:
    TRoomGifts(TRoomContext &context, QWidget *parent);
    ~TRoomGifts();

    TRoomGiftArea *pnlGift() const { return m_area; }
    TGiftStatistic *Statistic() const { return m_statistic.get(); }
    void DropStatistic();

    // A user chosen as the gift's recipient (from the list, a chat line or a video slot); never oneself.
    void AddRecipient(int account, const QString &name);
    void RenameRecipient(int account, const QString &name);
    void RemoveRecipient(int account);
    void SetBalance(int coins, int points);

    void OnBalance(int coins, int points) { SetBalance(coins, points); }
    void OnGiftRecord();
    bool QueryTopGift(int giftNumber);
    // The main catalogue's unit; its default "个" gives way to the world catalogue's. Kept while this lives.
    const char *QueryGiftUnit(int giftNumber);

private:
    TRoomContext &m_context;
    TRoomGiftArea *m_area = nullptr;
    std::unique_ptr<TGiftStatistic> m_statistic;
    QHash<int, QByteArray> m_units;
};
