/*
 * Connects the room's user list panel to its context menu, the chat and gift parts, the seal
 * dialogs and the user information window, and applies the engine's user reports to the list. The
 * constructor builds the panel and menu. Link must then supply the chat and gifts, because the
 * list's selection callbacks and several menu items call them. Opening the menu and clicking an
 * item both read the selected user and the own rights through menuInput. A click either acts
 * locally or passes the item to RunEngineCommand.
 */
#include "RoomUsers.h"

#include "ChatViewFrame.h"
#include "ClearSealFrom.h"
#include "Gbk.h"
#include "ResModule.h"
#include "RoomChat.h"
#include "RoomContext.h"
#include "RoomGifts.h"
#include "RoomRules.h"
#include "SealForm.h"
#include "SealTable.h"
#include "UserInfoForm.h"
#include "UserListPanel.h"

#include <QMenu>
#include <QTimer>

using namespace usermenu;

TRoomUsers::TRoomUsers(TRoomContext &context, QWidget *window, QWidget *parent)
    : m_context(context)
    , m_window(window)
{
    m_list = new TUserListPanel(parent);
    m_list->setObjectName(QStringLiteral("pnlUserList"));
    buildMenu();
}

void TRoomUsers::buildMenu()
{
    // Action i is stored at m_actions[i], so an item's value indexes its action here and in
    // popUserListPopup. Each lambda captures the item, not the action.
    m_menu = new QMenu(m_window);
    m_menu->setObjectName(QStringLiteral("popUserList"));
    for (int i = 0; i < ItemCount; ++i) {
        const auto item = TUserMenuItem(i);
        if (SeparatorBefore(item))
            m_menu->addSeparator();
        QAction *a = m_menu->addAction(DesignedCaption(item));
        a->setObjectName(ItemName(item));
        QObject::connect(a, &QAction::triggered, m_menu, [this, item] { UserMenuClick(item); });
        m_actions[i] = a;
    }
    // Captions, visibility and enabled state depend on the selected user, so they are set again
    // each time the menu is about to show.
    QObject::connect(m_menu, &QMenu::aboutToShow, m_menu, [this] { popUserListPopup(); });
    m_list->SetPopupMenu(m_menu);
}

void TRoomUsers::Link(TRoomChat *chat, TRoomGifts *gifts)
{
    m_chat = chat;
    m_gifts = gifts;
    if (TgResModule *res = m_context.Res)
        m_list->SetImages(&res->imgLstUserOrder, &res->PngSeal, &res->pngUserList);
    // A chosen user becomes the chat target.
    m_list->OnSelectUser = [this](const QModelIndex &, int account, const QString &name) {
        m_chat->SetChatTarget(account, name);
    };
    // A user chosen for a gift is added to the gift recipients under the name the list reports.
    m_list->OnSelectUserToGift = [this](const QModelIndex &, int account, const QString &name) {
        m_gifts->AddRecipient(account, name);
    };
}

void TRoomUsers::ShowUser(int account)
{
    m_list->ShowUser(account);
}

void TRoomUsers::LocateUser(int account)
{
    m_list->LocateUser(account);
}

const TUserTable &TRoomUsers::Present() const
{
    return m_list->UserList();
}

void TRoomUsers::Entered(int ownAccount, int roomOwner)
{
    m_list->SetUserID(ownAccount);
    m_list->SetRoomOwnerID(roomOwner);
}

void TRoomUsers::Clear()
{
    m_list->ClearUsers();
}

// ---- The user menu ----

bool TRoomUsers::menuInput(TUserMenuInput &in, QString *name) const
{
    // With no selected user there is no input, and callers then disable the menu or ignore the
    // click.
    const TUserListEntry *s = m_list->SelectedUser();
    if (!s)
        return false;
    // Without an engine, the own level, rank, master and vice masters keep TUserMenuInput's
    // initial values.
    if (IClientEngine *engine = m_context.Engine) {
        // Rights are read from the engine at the moment of use.
        const TMyUserData *me = engine->GetMyUser();
        in.ownLevel = me->RoomLevel;
        in.ownRank = me->Rank;
        const TRoomData *room = engine->GetRoomData();
        in.masterID = room->MasterID;
        in.viceMasters = {room->ViceMaster1, room->ViceMaster2, room->ViceMaster3, room->ViceMaster4};
    }
    in.ownAccount = m_context.Account;
    in.account = s->UserID;
    in.level = s->RoomLevel;
    in.micState = s->MicState;
    in.chatBanned = s->ChatBanned != 0;
    in.sealImage = s->SealImage;
    // The name is cut to its first 31 characters before it reaches the chat, gift and seal
    // windows.
    if (name)
        *name = s->UserName.left(31);
    return true;
}

void TRoomUsers::popUserListPopup()
{
    TUserMenuInput in;
    if (!menuInput(in)) {
        // The list opens its menu only over a selected user; should the selection be gone by now, the menu
        // offers nothing and closes.
        for (QAction *a : m_actions)
            a->setEnabled(false);
        // The close is queued with a zero timeout, so it runs from the event loop after the
        // aboutToShow handling has returned.
        QTimer::singleShot(0, m_menu, &QMenu::close);
        return;
    }
    // PrepareUserMenu gives one state per item, in item order, which matches m_actions by index.
    const TUserMenuState state = PrepareUserMenu(in);
    for (int i = 0; i < ItemCount; ++i) {
        QAction *a = m_actions[i];
        const TItemState &item = state.items[size_t(i)];
        a->setText(item.caption);
        a->setVisible(item.visible);
        a->setEnabled(item.enabled);
    }
}

void TRoomUsers::UserMenuClick(TUserMenuItem item)
{
    TUserMenuInput in;
    QString name;
    // The selection is read again at click time rather than taken from when the menu opened.
    if (!menuInput(in, &name))
        return;
    // Choosing oneself as gift recipient or chat target is ignored, but the other items are
    // carried out for the own account too.
    const bool self = in.account == m_context.Account;
    switch (item) {
    case miSelectGiveUser:
        if (!self)
            m_gifts->AddRecipient(in.account, name);
        break;
    case miSelectToChat:
        if (!self) {
            m_chat->SetChatTarget(in.account, name);
            m_chat->FocusEditor();
        }
        break;
    case miGiftAttachMessage:
        m_gifts->ShowAttachMessage(in.account, name);
        break;
    case miGiveWorldGiftProp:
        m_gifts->ShowWorldProp(in.account, name);
        break;
    case miSeal:
        openSeal(in.account, name);
        break;
    case miClearSeal:
        openClearSeal(in.account, name);
        break;
    // Every other item becomes an engine command built from the same input; with no engine the
    // click does nothing.
    default:
        if (m_context.Engine)
            RunEngineCommand(*m_context.Engine, item, in);
        break;
    }
}

void TRoomUsers::openSeal(int account, const QString &name)
{
    // The dialog is built once, and its stamp callback forwards whichever user the dialog holds at
    // press time. Later calls only change that user through SetUser.
    if (!m_seal) {
        TgResModule *res = m_context.Res;
        m_seal = new TfrmSeal(res ? res->sealList() : nullptr, res ? &res->imgSeal : nullptr, m_window);
        m_seal->OnStamp = [this](int to, int sealNumber, const QString &userName) {
            if (!m_context.Engine)
                return;
            // The engine takes the name as GBK bytes, and gbkName keeps them alive through the
            // call.
            const QByteArray gbkName = gbk::encode(userName);
            m_context.Engine->StampSeal(to, sealNumber, gbkName.constData());
        };
    }
    m_seal->SetUser(account, name);
    m_seal->show();
    m_seal->raise();
    m_seal->activateWindow();
}

void TRoomUsers::openClearSeal(int account, const QString &name)
{
    if (!m_clearSeal)
        m_clearSeal = new TfrmClearSeal(m_window);
    // The user chosen now, whatever the list selects while the box is open; the box is modal without a loop
    // of its own.
    const QByteArray gbkName = gbk::encode(name);
    // Dropping earlier handlers leaves a single accepted connection. Without this, accepting would
    // also clear the seals of every user the box had been opened for before.
    QObject::disconnect(m_clearSeal, &QDialog::accepted, nullptr, nullptr);
    QObject::connect(m_clearSeal, &QDialog::accepted, m_clearSeal, [this, account, gbkName] {
        if (m_context.Engine)
            m_context.Engine->ClearSeal(account, gbkName.constData());
    });
    m_clearSeal->open();
}

// ---- The engine's reports ----

void TRoomUsers::OnUserEnter(int32_t account, const char *name, int16_t face, int16_t level, int16_t rank,
                             int16_t star, int16_t micState, uint8_t camera, uint8_t invisible, uint8_t chatBanned,
                             int32_t sealNumber)
{
    // Without an engine, the own level counts as 0 when deciding whether an invisible user is
    // listed.
    const int ownLevel = m_context.Engine ? LevelOf(m_context.Engine->GetMyUser()->RoomLevel) : 0;
    if (!userlist::MayListUser(invisible != 0, qint16(ownLevel)))
        return;
    // The name arrives as GBK, and a null name lists the user with an empty one. The seal number
    // becomes a small-picture index, which is -1 when there is none.
    m_list->AddUser(account, name ? gbk::decode(QByteArray(name)) : QString(), level, rank, star, micState, face,
                    camera != 0, invisible != 0, chatBanned != 0, SealPictureIndex(m_context.Res, sealNumber));
}

void TRoomUsers::OnUserLeave(int32_t account)
{
    m_list->RemoveUser(account);
}

void TRoomUsers::OnUserMicState(int32_t account, int16_t state)
{
    m_list->SetUserMicState(account, state);
}

void TRoomUsers::OnUserLevel(int32_t account, int16_t level)
{
    m_list->SetUserLevel(account, level);
}

void TRoomUsers::OnUserRename(int32_t account, const QString &name, int16_t face)
{
    m_list->SetUserNameFace(account, name, face);
}

void TRoomUsers::OnUserDetail(int32_t account, int32_t giftPoints, int32_t coins, uint32_t address)
{
    const TUserListEntry *user = m_list->FindUser(account);
    // Details of a user no longer in the list are dropped.
    if (!user)
        return;
    if (!m_userInfo)
        m_userInfo = new TfrmUserInfo(m_context.Res ? &m_context.Res->FaceList : nullptr, m_window);
    m_userInfo->Fill(*user, giftPoints, coins, address);
    // Modal to the room without an event loop of its own inside the engine's callback.
    m_userInfo->open();
}

void TRoomUsers::OnUserChatBan(int32_t account, uint8_t banned)
{
    m_list->SetUserChatBanned(account, banned != 0);
}

void TRoomUsers::OnUserSeal(int32_t account, int32_t sealNumber)
{
    // A seal number of 0 or less, or one missing from the catalogue, gives index -1.
    m_list->SetUserSeal(account, SealPictureIndex(m_context.Res, sealNumber));
}

void TRoomUsers::OnCityTitleReset()
{
    m_list->ResetCityTitles();
}
