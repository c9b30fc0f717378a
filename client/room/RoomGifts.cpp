/*
 * Builds the room's gift panel and keeps the room's gift state. The constructor waits for the
 * catalogues, fills the panel from the main one and sends each panel event to a method of this
 * class. The room window forwards the engine's balance, gift-record and catalogue questions here.
 * Records are counted into the statistic until DropStatistic, and after that they are ignored.
 * Link supplies the chat and user list that the dialogs and system lines use.
 */
#include "RoomGifts.h"

#include "Gbk.h"
#include "GiftPanel.h"
#include "GiftStatistic.h"
#include "GiveGroupGiftForm.h"
#include "MyGiftForm.h"
#include "ResModule.h"
#include "RoomContext.h"

TRoomGifts::TRoomGifts(TRoomContext &context, QWidget *parent)
    : m_context(context)
    , m_statistic(std::make_unique<TGiftStatistic>())
{
    // The panel is a Qt child of `parent`, so the room window's widget tree deletes it, not this
    // class.
    m_panel = new TGiftPanel(parent);
    m_panel->setFixedHeight(236);
    if (TgResModule *res = m_context.Res) {
        // The catalogues carry no lock: the loading thread must be done before the panel reads them.
        res->waitGiftLoading();
        TGiftInfoManager *main = res->giftManager();
        // The panel gets only the main catalogue's pictures and gift list, and its item files come
        // from the program directory's GiftItem folder.
        m_panel->LoadGifts(1, QString(), main->pictures, main->gifts, res->programDir() + QStringLiteral("GiftItem/"));
    }
    m_panel->OnGiveGift = [this](int to, int gift, int count) { GiveGift(to, gift, count); };
    m_panel->OnGiveEventSpecial = [this](int to, const QString &name, const TGiftInfo *gift) { ShowCheque(to, name, gift); };
    m_panel->OnGiveGroupGift = [this](const TGiftInfo *gift) { ShowGroupGift(gift); };
    m_panel->OnGiveGiftXianNv = [this] { ShowXianNv(); };
    m_panel->OnExchange = [this] { Exchange(); };
    m_panel->OnMyGift = [this] { ShowMyGift(); };
}

TRoomGifts::~TRoomGifts() = default;

void TRoomGifts::Link(TRoomChat *chat, TRoomUsers *users)
{
    m_chat = chat;
    m_users = users;
}

void TRoomGifts::DropStatistic()
{
    m_statistic.reset();
}

void TRoomGifts::AddRecipient(int account, const QString &name)
{
    // The user's own account is never offered as a recipient; duplicates are left to the panel.
    if (account != m_context.Account)
        m_panel->AddRecipient(account, name);
}

void TRoomGifts::RenameRecipient(int account, const QString &name)
{
    m_panel->RenameRecipient(account, name);
}

void TRoomGifts::RemoveRecipient(int account)
{
    m_panel->RemoveRecipient(account);
}

void TRoomGifts::SetBalance(int coins, int points)
{
    m_panel->SetBalance(coins, points);
}

void TRoomGifts::OnBalance(int coins, int points)
{
    SetBalance(coins, points);
    // An open group-gift dialog checks the new balance, so its copy of the user's money is kept in
    // step.
    if (m_groupGift)
        m_groupGift->UserMoney = coins;
}

void TRoomGifts::OnGiftRecord(int senderAccount, int receiverAccount, const char *senderName, const char *receiverName,
                              int giftNumber, int giftKind, int count, const char *giftName, int amount1, int amount2)
{
    if (!m_statistic)
        return;
    // Which side is "other" depends on the signed-in account: sender 1001 (self) and receiver 2002
    // store 2002 and the receiver's name as Sent; the reverse stores 1001 as Received.
    const bool sent = senderAccount == m_context.Account;
    TGiftStatisticEntry e;
    e.OtherUser = sent ? receiverAccount : senderAccount;
    const char *other = sent ? receiverName : senderName;
    // A null name from the engine becomes an empty string rather than a decode of null.
    e.OtherName = other ? gbk::decode(QByteArray(other)) : QString();
    e.GiftID = giftNumber;
    e.GiftKind = giftKind;
    e.GiftName = giftName ? gbk::decode(QByteArray(giftName)) : QString();
    e.Count = count;
    e.CoinsSpent = amount1;
    e.AmountEarned = amount2;
    m_statistic->AddTransaction(e, sent ? TGiftStatistic::Sent : TGiftStatistic::Received);
    // Only a visible My Gift window is refilled; a hidden one is refilled when ShowMyGift opens
    // it.
    if (m_myGift && m_myGift->isVisible())
        m_myGift->Fill(*m_statistic);
}

bool TRoomGifts::QueryTopGift(int giftNumber)
{
    TgResModule *res = m_context.Res;
    // The catalogues take 16-bit gift numbers, so a number outside that range, such as 40000, is
    // answered false instead of being truncated.
    if (!res || giftNumber < INT16_MIN || giftNumber > INT16_MAX)
        return false;
    return res->giftManager()->IsTopGift(qint16(giftNumber)) || res->worldGiftManager()->IsTopGift(qint16(giftNumber));
}

const char *TRoomGifts::QueryGiftUnit(int giftNumber)
{
    // "个" is the answer for an out-of-range number or when there are no resources.
    QString unit = QStringLiteral("个");
    if (TgResModule *res = m_context.Res; res && giftNumber >= INT16_MIN && giftNumber <= INT16_MAX) {
        unit = res->giftManager()->UnitOf(qint16(giftNumber));
        if (unit == QStringLiteral("个"))
            unit = res->worldGiftManager()->UnitOf(qint16(giftNumber));
    }
    // Each gift number has its own buffer in m_units, so the returned pointer outlives this call;
    // asking again for the same number overwrites that buffer.
    QByteArray &kept = m_units[giftNumber];
    kept = gbk::encode(unit);
    return kept.constData();
}
