#pragma once
// The room's gifts: the gift panel (pnlGift) filled from the main catalogue once the loading thread is
// done, balances, recipients chosen elsewhere in the window, the gift records the engine reports (the
// room's gift statistics), the engine's top-gift and unit questions, and the gift dialogs the panel, the
// user menu and the video slots open (RoomGiftDialogs.cpp).
#include <QByteArray>
#include <QHash>
#include <QPixmap>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
#include "GiftPanel.h"
class TGiftStatistic;
class TRoomChat;
class TRoomUsers;
class TfrmGiftAttachMessage;
class TfrmWorldGiftProp;
class TfrmGiftXianNv;
class TfrmGiveCheque;
class TfrmGiveGroupGift;
class TfrmMyGift;
struct TGiftInfo;
struct TRoomContext;

class TRoomGifts
{
public:
    TRoomGifts(TRoomContext &context, QWidget *parent);
    ~TRoomGifts();
    void Link(TRoomChat *chat, TRoomUsers *users);

    TGiftPanel *pnlGift() const { return m_panel; }
    TGiftStatistic *Statistic() const { return m_statistic.get(); }
    void DropStatistic();

    // A user chosen as the gift's recipient (from the list, a chat line or a video slot); never oneself.
    void AddRecipient(int account, const QString &name);
    void RenameRecipient(int account, const QString &name);
    void RemoveRecipient(int account);
    void SetBalance(int coins, int points);

    void OnBalance(int coins, int points);
    // A gift the signed-in user sent (recorded for the receiver) or received (recorded for the sender).
    void OnGiftRecord(int senderAccount, int receiverAccount, const char *senderName, const char *receiverName,
                      int giftNumber, int giftKind, int count, const char *giftName, int amount1, int amount2);
    // The main catalogue's answer, or failing that the world catalogue's.
    bool QueryTopGift(int giftNumber);
    // The main catalogue's unit; its default "个" gives way to the world catalogue's. Kept while this lives.
    const char *QueryGiftUnit(int giftNumber);

    // ---- What the room does with the gift events (RoomGiftDialogs.cpp) -------------------------------------
    // GiveGift(recipient, gift, count, message, world) on the engine of the moment.
    void GiveGift(int userTo, int giftId, int count, const QString &message = QString(), int world = 0);
    // The video slots' give-gift: the catalogue's quick gift and count to the user.
    void GiveQuickGift(int account);
    // The video slots' gift chooser: the process-wide quick-gift chooser at a screen point.
    void SelectQuickGift(const QPoint &screenPoint);
    void ShowAttachMessage(int account, const QString &name);
    void ShowWorldProp(int account, const QString &name);
    void ShowCheque(int account, const QString &name, const TGiftInfo *gift);
    void ShowXianNv();
    void ShowGroupGift(const TGiftInfo *clicked = nullptr);
    // The picture and name of the quick gift (the slots' gift button gives it); a null picture without a
    // catalogue.
    QPixmap QuickGiftPicture() const;
    QString QuickGiftName() const;
    // Told when the user chose another quick gift in the simple gift window; may be empty.
    std::function<void()> QuickGiftChanged;
    void Exchange();
    void ShowMyGift();

    TfrmGiftAttachMessage *AttachMessageDialog() const { return m_attachMessage; }
    TfrmWorldGiftProp *WorldPropDialog() const { return m_worldProp; }
    TfrmGiftXianNv *XianNvDialog() const { return m_xianNv; }
    TfrmGiveCheque *ChequeDialog() const { return m_cheque; }
    TfrmGiveGroupGift *GroupGiftDialog() const { return m_groupGift; }
    TfrmMyGift *MyGiftWindow() const { return m_myGift; }

private:
    void systemLine(const QString &html);

    TRoomContext &m_context;
    TRoomChat *m_chat = nullptr;
    TRoomUsers *m_users = nullptr;
    TGiftPanel *m_panel = nullptr;
    std::unique_ptr<TGiftStatistic> m_statistic;
    QHash<int, QByteArray> m_units;
    // Created on first use, owned by the room window (their parent), reused.
    TfrmGiftAttachMessage *m_attachMessage = nullptr;
    bool m_watchesQuickGift = false;
    TfrmWorldGiftProp *m_worldProp = nullptr;
    TfrmGiftXianNv *m_xianNv = nullptr;
    TfrmGiveCheque *m_cheque = nullptr;
    TfrmGiveGroupGift *m_groupGift = nullptr;
    TfrmMyGift *m_myGift = nullptr;
};
