/*
 * Connects the chat frame's horn button, its notice menu and the temporary notice button to
 * permission checks and to three send dialogs. Each check reads the user's room level or rank, or
 * the room's notice switch, from the engine; the roomrules functions turn those values into a
 * decision or a refusal text, and a refusal is shown as a system line in the chat. Each dialog is
 * created on first use, stored in a member and reused after that. On creation each dialog gets the
 * emotion picker and a send callback that encodes the HTML as GBK and passes it to the engine.
 */
#include "RoomHorns.h"

#include "ChatViewFrame.h"
#include "Gbk.h"
#include "HtmlChatEdit.h"
#include "LabaForm.h"
#include "NoticeRules.h"
#include "RoomChat.h"
#include "RoomContext.h"
#include "RoomEmotions.h"
#include "RoomNoticeForm.h"
#include "SystemNoticeForm.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

using namespace roomrules;

TRoomHorns::TRoomHorns(TRoomContext &context, QWidget *window, TRoomChat *chat)
    : m_context(context)
    , m_window(window)
    , m_chat(chat)
    , m_frame(chat->frameChatView())
{
    // The room takes the horn button over from the frame; the menu's items and the notice button are its own.
    QObject::disconnect(m_frame->btnLaba, nullptr, m_frame, nullptr);
    // These connections use m_frame as their context, so they end when the frame is destroyed. The
    // lambdas capture this, so they call into this object for as long as the frame lives.
    QObject::connect(m_frame->btnLaba, &QToolButton::clicked, m_frame, [this] { btnLabaClick(); });
    QObject::connect(m_frame->popNotify, &QMenu::aboutToShow, m_frame, [this] { popNotifyPopup(); });
    QObject::connect(m_frame->miLaba, &QAction::triggered, m_frame, [this] { miLabaClick(); });
    QObject::connect(m_frame->miSendSystem, &QAction::triggered, m_frame, [this] { miSendSystemClick(); });
    QObject::connect(m_frame->btnRoomNotice, &QToolButton::clicked, m_frame, [this] { btnRoomNoticeClick(); });
}

int TRoomHorns::roomLevel() const
{
    // If there is no engine or no user data, the level is 0.
    const TMyUserData *me = m_context.Engine ? m_context.Engine->GetMyUser() : nullptr;
    return me ? me->RoomLevel : 0;
}

int TRoomHorns::rank() const
{
    const TMyUserData *me = m_context.Engine ? m_context.Engine->GetMyUser() : nullptr;
    return me ? me->Rank : 0;
}

bool TRoomHorns::roomNoticeEnabled() const
{
    const TRoomData *room = m_context.Engine ? m_context.Engine->GetRoomData() : nullptr;
    // If there is no engine or no room data, the room's notices count as off.
    return room && room->RoomNoticeEnabled != 0;
}

void TRoomHorns::show(QWidget *dialog)
{
    // A reused dialog may be hidden or behind other windows, so it is also raised and given focus.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void TRoomHorns::btnLabaClick()
{
    // HornButtonAction decides whether a click acts as the horn item or opens the notice menu.
    if (HornButtonAction(roomLevel()) == THornButton::HornItem)
        miLabaClick();
    else
        m_frame->PopupMenu(m_frame->popNotify);
}

void TRoomHorns::popNotifyPopup()
{
    // This runs each time the menu is about to open, so a level change since the last opening
    // takes effect.
    m_frame->miSendSystem->setVisible(SystemNoticeAllowed(roomLevel()));
}

void TRoomHorns::miLabaClick()
{
    if (!HornAllowed(rank())) {
        m_chat->ShowSystemLine(VipOnlyLine());
        return;
    }
    show(LabaForm());
}

void TRoomHorns::miSendSystemClick()
{
    // The level is checked again on trigger rather than relying only on the item being hidden.
    if (SystemNoticeAllowed(roomLevel()))
        show(SystemNoticeForm());
}

void TRoomHorns::btnRoomNoticeClick()
{
    // An empty refusal means the user is allowed.
    const QString refusal = RoomNoticeRefusal(roomLevel(), roomNoticeEnabled());
    if (!refusal.isEmpty()) {
        m_chat->ShowSystemLine(refusal);
        return;
    }
    show(RoomNoticeForm());
}

void TRoomHorns::RelayAsNotice(const QString &html)
{
    const QString refusal = RelayRefusal(roomLevel(), roomNoticeEnabled());
    if (!refusal.isEmpty()) {
        m_chat->ShowSystemLine(refusal);
        return;
    }
    // The dialog is created if needed but never shown. The text goes straight into its input box
    // and is sent through the dialog's own send path.
    TfrmRoomNotice *dialog = RoomNoticeForm();
    dialog->hceInput->InsertHtml(html);
    dialog->Send();
}

// The dialogs' emotion button opens the room's picker; a pick goes into the dialog's input box.
void TRoomHorns::offerEmotions(TNoticeDialog *dialog)
{
    // The QPointer becomes null if the dialog is destroyed while the picker is open, so a late
    // pick is dropped.
    QPointer<TNoticeDialog> target(dialog);
    dialog->OnSelectEmotion = [this, target](const QPoint &at) {
        m_chat->Emotions().OfferPicker(at, [target](const QString &folder, const QString &file) {
            if (target)
                target->InsertEmotion(folder, file);
        });
    };
}

TfrmLaba *TRoomHorns::LabaForm()
{
    if (!m_laba) {
        // The room window is the parent, so it owns the dialog; m_laba keeps it for reuse.
        m_laba = new TfrmLaba(m_context.Fonts, m_context.Settings, m_window);
        offerEmotions(m_laba);
        m_laba->OnSendHorn = [this](const QString &html, bool world) {
            if (IClientEngine *engine = m_context.Engine) {
                // The encoded bytes stay alive until SendHorn returns; the world flag is passed as
                // 1 or 0.
                const QByteArray text = gbk::encode(html);
                engine->SendHorn(text.constData(), world ? 1 : 0);
            }
        };
    }
    return m_laba;
}

TfrmRoomNotice *TRoomHorns::RoomNoticeForm()
{
    if (!m_roomNotice) {
        m_roomNotice = new TfrmRoomNotice(m_context.Fonts, m_context.Settings, m_window);
        offerEmotions(m_roomNotice);
        m_roomNotice->OnSendNotice = [this](const QString &html) {
            if (IClientEngine *engine = m_context.Engine) {
                const QByteArray text = gbk::encode(html);
                engine->SendRoomNotice(text.constData());
            }
        };
    }
    return m_roomNotice;
}

TfrmSystemNotice *TRoomHorns::SystemNoticeForm()
{
    if (!m_systemNotice) {
        m_systemNotice = new TfrmSystemNotice(m_context.Fonts, m_context.Settings, m_window);
        offerEmotions(m_systemNotice);
        m_systemNotice->OnSendNotice = [this](const QString &html) {
            if (IClientEngine *engine = m_context.Engine) {
                const QByteArray text = gbk::encode(html);
                engine->SendSystemNotice(text.constData());
            }
        };
    }
    return m_systemNotice;
}
