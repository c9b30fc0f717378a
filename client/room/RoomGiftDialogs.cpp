// What the room window does with the gift panel's events, the user menu's gift entries and the video slots'
// gift buttons: engine calls, and the gift dialogs it creates on first use, owns and reuses.
#include "RoomGifts.h"

#include "ExchangeMoneyForm.h"
#include "Gbk.h"
#include "GiftCatalogue.h"
#include "GiftChooserDialog.h"
#include "GiftPanel.h"
#include "GiftStatistic.h"
#include "GiftXianNvFrom.h"
#include "GiveChequeForm.h"
#include "GiveGroupGiftForm.h"
#include "MyGiftForm.h"
#include "ResModule.h"
#include "RoomChat.h"
#include "RoomContext.h"
#include "RoomUsers.h"
#include "SimpleGiftForm.h"
#include "UserListPanel.h"

#include <QPushButton>
#include <QPointer>
#include <QTimer>

namespace {
// Exchange refuses users whose rank is below this and shows a chat line instead.
constexpr qint16 FirstPaidRank = 1010;
}

// Before Link, or without a chat, the message is dropped.
void TRoomGifts::systemLine(const QString &html)
{
    if (m_chat)
        m_chat->ShowSystemLine(html);
}

// The engine is read from the context on each call, so gifts go to whichever engine the room
// currently holds; with none, the gift is dropped. The encoded bytes stay alive for the whole
// engine call.
void TRoomGifts::GiveGift(int userTo, int giftId, int count, const QString &message, int world)
{
    IClientEngine *engine = m_context.Engine;
    if (!engine)
        return;
    const QByteArray text = gbk::encode(message);
    engine->GiveGift(userTo, giftId, count, text.constData(), world);
}

void TRoomGifts::GiveQuickGift(int account)
{
    if (!m_context.Res)
        return;
    TGiftInfoManager *main = m_context.Res->giftManager();
    // There is no message, and world is 0.
    GiveGift(account, main->GetQuickGift(), main->GetQuickGiftCount());
}

QPixmap TRoomGifts::QuickGiftPicture() const
{
    const TGiftInfoManager *main = m_context.Res ? m_context.Res->giftManager() : nullptr;
    if (!main)
        return QPixmap();
    // The quick gift's number is looked up as text in the catalogue's gift list, and its position
    // there picks the picture; a gift not in the list gives a null picture.
    const int index = main->gifts.indexOf(QString::number(main->GetQuickGift()));
    return index >= 0 ? main->pictures.pixmap(index) : QPixmap();
}

QString TRoomGifts::QuickGiftName() const
{
    const TGiftInfoManager *main = m_context.Res ? m_context.Res->giftManager() : nullptr;
    const TGiftInfo *gift = main ? main->Find(main->GetQuickGift()) : nullptr;
    return gift ? gift->name : QString();
}

void TRoomGifts::SelectQuickGift(const QPoint &screenPoint)
{
    if (!m_context.QuickGift)
        return;
    // The chooser sits behind a pointer in the context, so all rooms share one window; whichever
    // room needs it first creates it.
    TfrmSimpleGift *&chooser = *m_context.QuickGift;
    if (!chooser)
        chooser = new TfrmSimpleGift;
    // The window is shared by the rooms; each room hears its choice once, for as long as the room lives.
    if (!m_watchesQuickGift) {
        m_watchesQuickGift = true;
        // The connection's context is this room's panel, so the connection goes away with the
        // panel; the flag stops a second connection from the same room.
        QObject::connect(chooser->btnOK, &QPushButton::clicked, m_panel, [this] {
            if (QuickGiftChanged)
                QuickGiftChanged();
        });
    }
    chooser->ShowAt(screenPoint, m_context.Res ? m_context.Res->giftManager() : nullptr,
                          m_context.Res ? m_context.Res->programDir() : QString());
}

void TRoomGifts::ShowAttachMessage(int account, const QString &name)
{
    if (!m_context.Res)
        return;
    // It is created on first use as a child of the panel's top-level window and is reused
    // afterwards; its OnGive sends with world 0.
    if (!m_attachMessage) {
        m_attachMessage = new TfrmGiftAttachMessage(*m_context.Res->giftManager(), m_panel->window());
        m_attachMessage->OnGive = [this](int to, int gift, const QString &message, int count) {
            GiveGift(to, gift, count, message, 0);
        };
    }
    m_attachMessage->ShowAttachMessage(account, name);
}

void TRoomGifts::ShowWorldProp(int account, const QString &name)
{
    if (!m_context.Res)
        return;
    if (!m_worldProp) {
        // This uses the world catalogue, and its gifts are sent with world 1.
        m_worldProp = new TfrmWorldGiftProp(*m_context.Res->worldGiftManager(), m_panel->window());
        m_worldProp->OnGive = [this](int to, int gift, const QString &message, int count) {
            GiveGift(to, gift, count, message, 1);
        };
    }
    m_worldProp->ShowWorldProp(account, name);
}

void TRoomGifts::ShowCheque(int account, const QString &name, const TGiftInfo *gift)
{
    // Only cheque gifts open this dialog; a null gift or any other kind does nothing.
    if (!gift || gift->kind != giftcatalogue::Cheque)
        return;
    if (!m_cheque) {
        m_cheque = new TfrmGiveCheque(m_panel->window());
        m_cheque->OnGiveCheque = [this](int to, int giftId, const QString &nick, int amount) {
            // The engine is looked up when the dialog confirms, not when it opened.
            if (IClientEngine *engine = m_context.Engine) {
                const QByteArray n = gbk::encode(nick);
                engine->GiveCheque(to, giftId, amount, n.constData());
            }
        };
    }
    m_cheque->ShowCheque(account, gift->id, name);
}

void TRoomGifts::ShowXianNv()
{
    if (!m_context.Res)
        return;
    if (!m_xianNv) {
        m_xianNv = new TfrmGiftXianNv(*m_context.Res->giftManager(), m_panel->window());
        // The dialog's first value is passed as the recipient, the count is always 1, and the
        // dialog's own count is ignored.
        m_xianNv->OnGive = [this](int group, int gift, const QString &message, int) { GiveGift(group, gift, 1, message, 0); };
    }
    m_xianNv->ShowXianNv();
}

void TRoomGifts::ShowGroupGift(const TGiftInfo *clicked)
{
    if (!m_context.Res || !m_users)
        return;
    if (!m_groupGift) {
        m_groupGift = new TfrmGiveGroupGift(*m_context.Res->giftManager(), m_panel->window());
        m_groupGift->OnGiveGroupGift = [this](int to, int gift, int count) { GiveGift(to, gift, count); };
    }
    IClientEngine *engine = m_context.Engine;
    const TMyUserData *me = engine ? engine->GetMyUser() : nullptr;
    // The dialog gets the users present now and the user's money; the money is 0 without an engine
    // or own user, and OnBalance keeps it current later.
    m_groupGift->OpenGroupGift(&m_context.Res->imgLstUserOrder, m_users->Present(), me ? me->Money : 0,
                               clicked);
    m_groupGift->show();
    m_groupGift->raise();
}

void TRoomGifts::Exchange()
{
    IClientEngine *engine = m_context.Engine;
    const TMyUserData *me = engine ? engine->GetMyUser() : nullptr;
    // A missing engine or own user is treated like a rank below FirstPaidRank.
    if (!me || me->Rank < FirstPaidRank) {
        systemLine(QStringLiteral("<a href=\"\" target=\"_blank\">注册用户暂时无法使用此功能，请升级成VIP用户！</a>"));
        return;
    }
    // The points are taken now, so the dialog shows the balance at the moment of the click.
    const qint32 points = me->GiftPoints;
    // Opened from the event loop, not from inside the click, so no engine callback waits behind the dialog.
    QPointer<QWidget> owner = m_panel->window();
    // The timer's context is the panel, so nothing runs if the panel is gone, and the QPointer
    // follows the window's lifetime.
    QTimer::singleShot(0, m_panel, [this, owner, points] {
        // Each exchange creates a new dialog; none is kept in a member.
        auto *dialog = new TfrmExchangeMoney(owner);
        dialog->OnExchange = [this](qint32 value) {
            if (IClientEngine *e = m_context.Engine)
                e->ExchangePoints(value);
        };
        dialog->OpenExchange(points);
    });
}

void TRoomGifts::ShowMyGift()
{
    // The statistic is absent after DropStatistic, and that case gets the same chat line as an
    // empty one.
    if (!m_statistic || m_statistic->IsEmpty()) {
        systemLine(QStringLiteral("您没有发送过礼物，也没有收到过礼物。"));
        return;
    }
    if (!m_myGift)
        m_myGift = new TfrmMyGift(m_panel->window());
    // The window is refilled on every showing, so it reflects all records up to now.
    m_myGift->Fill(*m_statistic);
    m_myGift->ShowMyGift();
}
