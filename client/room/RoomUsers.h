#pragma once
// The room's users: the user list (pnlUserList), its menu (popUserList) prepared for the selected user and
// carried out, the seal dialogs and the user information window, and the engine's reports about users
// (enter, leave, level, rename, microphone state, chat ban, seal, details, the weekly city titles).
#include "UserMenuRules.h"

#include <QString>

#include <cstdint>

class QAction;
class QMenu;
class QWidget;
class TfrmClearSeal;
class TfrmSeal;
class TfrmUserInfo;
class TRoomChat;
class TRoomGifts;
class TUserListPanel;
class TUserTable;
struct TRoomContext;

class TRoomUsers
{
public:
    TRoomUsers(TRoomContext &context, QWidget *window, QWidget *parent);
    void Link(TRoomChat *chat, TRoomGifts *gifts);

    TUserListPanel *pnlUserList() const { return m_list; }
    // The users present, as the list holds them.
    const TUserTable &Present() const;
    QMenu *popUserList() const { return m_menu; }
    QAction *UserMenuAction(usermenu::TUserMenuItem item) const { return m_actions[item]; }
    // Created on first use, kept while the window lives.
    TfrmSeal *frmSeal() const { return m_seal; }
    TfrmClearSeal *frmClearSeal() const { return m_clearSeal; }
    TfrmUserInfo *frmUserInfo() const { return m_userInfo; }

    // The user menu: prepares every item for the selected user when it opens, and carries out a chosen item.
    void popUserListPopup();
    void UserMenuClick(usermenu::TUserMenuItem item);
    void ShowUser(int account);
    void LocateUser(int account);
    // After entering: the own number and the room's owner mark the list.
    void Entered(int ownAccount, int roomOwner);
    void Clear();

    void OnUserEnter(int32_t account, const char *name, int16_t face, int16_t level, int16_t rank, int16_t star,
                     int16_t micState, uint8_t camera, uint8_t invisible, uint8_t chatBanned, int32_t sealNumber);
    void OnUserLeave(int32_t account);
    void OnUserMicState(int32_t account, int16_t state);
    void OnUserLevel(int32_t account, int16_t level);
    void OnUserRename(int32_t account, const QString &name, int16_t face);
    void OnUserDetail(int32_t account, int32_t giftPoints, int32_t coins, uint32_t address);
    void OnUserChatBan(int32_t account, uint8_t banned);
    void OnUserSeal(int32_t account, int32_t sealNumber);
    void OnCityTitleReset();

private:
    void buildMenu();
    // The menu's view of the selected user; false when no user is selected.
    bool menuInput(usermenu::TUserMenuInput &in, QString *name = nullptr) const;
    void openSeal(int account, const QString &name);
    void openClearSeal(int account, const QString &name);

    TRoomContext &m_context;
    QWidget *m_window = nullptr;
    TUserListPanel *m_list = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_actions[usermenu::ItemCount] = {};
    TfrmSeal *m_seal = nullptr;
    TfrmClearSeal *m_clearSeal = nullptr;
    TfrmUserInfo *m_userInfo = nullptr;
    TRoomChat *m_chat = nullptr;
    TRoomGifts *m_gifts = nullptr;
};
