#include "RoomGifts.h"

#include "Gbk.h"
#include "GiftStatistic.h"
#include "ResModule.h"
#include "RoomContext.h"
#include "RoomPanels.h"

TRoomGifts::TRoomGifts(TRoomContext &context, QWidget *parent)
    : m_context(context)
    , m_statistic(std::make_unique<TGiftStatistic>())
{
    m_area = new TRoomGiftArea(parent);
    m_area->setFixedHeight(236);
}

TRoomGifts::~TRoomGifts() = default;

void TRoomGifts::DropStatistic()
{
    m_statistic.reset();
}

void TRoomGifts::AddRecipient(int account, const QString &name)
{
    if (account != m_context.Account)
        m_area->AddRecipient(account, name);
}

void TRoomGifts::RenameRecipient(int account, const QString &name)
{
    m_area->RenameRecipient(account, name);
}

void TRoomGifts::RemoveRecipient(int account)
{
    m_area->RemoveRecipient(account);
}

void TRoomGifts::SetBalance(int coins, int points)
{
    m_area->SetBalance(coins, points);
}

void TRoomGifts::OnGiftRecord()
{
    ReportNotHandledYet("OnGiftRecord");
}

bool TRoomGifts::QueryTopGift(int)
{
    ReportNotHandledYet("QueryTopGift");
    return false;
}

const char *TRoomGifts::QueryGiftUnit(int giftNumber)
{
    QString unit;
    if (TgResModule *res = m_context.Res) {
        if (const TGiftInfo *g = res->giftManager()->gifts.find(QString::number(giftNumber)))
            unit = g->unit;
        if (unit.isEmpty() || unit == QStringLiteral("个"))
            if (const TGiftInfo *w = res->worldGiftManager()->gifts.find(QString::number(giftNumber)))
                if (!w->unit.isEmpty())
                    unit = w->unit;
    }
    if (unit.isEmpty())
        unit = QStringLiteral("个");
    QByteArray &kept = m_units[giftNumber];
    kept = gbk::encode(unit);
    return kept.constData();
}
