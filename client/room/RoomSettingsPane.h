#pragma once
// The room's top bar (pnlTop): the signed-in user's head picture, name and number, the room's name and the
// room buttons ("我在哪儿", "个人设置", "充值", "室主" for the levels that may change the room's settings),
// and the room renames the engine reports. "室主" opens the room settings dialog (TfrmRoomInfo), whose saves
// go to SaveRoomSettings; "个人设置" opens the personal settings (TfrmMyInfoSet), whose result goes to
// ModifyMyInfo. A new password digest is kept for reconnections once the room service confirmed the change
// (its rename of the own user follows every accepted change).
#include "EngineRecords.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QLabel;
class QToolButton;
class QWidget;
class TfrmMyInfoSet;
class TfrmRoomInfo;
class TRoomUsers;
struct TRoomContext;

class TRoomSettingsPane
{
public:
    TRoomSettingsPane(TRoomContext &context, QWidget *parent);
    void Link(TRoomUsers *users);

    QWidget *pnlTop() const { return m_top; }
    QLabel *lblName() const { return m_name; }
    QLabel *lbID() const { return m_id; }
    QLabel *lblRoomName() const { return m_roomName; }
    QToolButton *btnRoomOwnerSetting() const { return m_ownerSetting; }

    // After entering: the room's number and name, the own number, and the owner's button for his level.
    void Entered(int roomNumber, const QString &roomName, int level);
    // When the window first shows: the own head picture and name.
    void ShowOwnUser();

    QToolButton *btnModifyInfo() const { return m_modifyInfo; }

    void btnLookMeClick();
    void OnRoomRename(int32_t roomNumber, const char *roomName);
    // A user's new nickname and face; the own one shows in the bar and confirms a pending password change.
    void UserRenamed(int32_t account, const QString &name, int16_t face);

    // "室主": the level check, then the dialog filled from the engine's records, shown without blocking.
    void btnRoomOwnerSettingClick();
    // The dialog's save: SaveRoomSettings with both copies and flags.
    void SaveRoomSettings(const TRoomData &room, bool roomChanged, const TRoomNoticeData &notices,
                          bool noticesChanged);
    // "个人设置": a new TfrmMyInfoSet, modal to the room window.
    void btnModifyInfoClick();
    // The personal settings' result: ModifyMyInfo(old digest, nickname, new digest, face).
    void ModifyMyInfo(const QString &oldDigest, const QString &nickname, const QString &newDigest, int face);

    // The room's stored password digest (the window's connection parameter) and how a new one is kept.
    std::function<QString()> StoredDigest;
    // The window keeps the digest and hands it to the user's other rooms.
    std::function<void(const QString &digest)> KeepDigest;

    TfrmRoomInfo *frmRoomInfo() const { return m_roomInfo; }
    TfrmMyInfoSet *frmMyInfoSet() const;
    QString PendingDigest() const { return m_pendingDigest; }

private:
    void buildTopBar();
    void setRoomName(int roomNumber, const QString &name);

    TRoomContext &m_context;
    TRoomUsers *m_users = nullptr;
    QWidget *m_top = nullptr;
    QLabel *m_head = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_id = nullptr;
    QLabel *m_roomName = nullptr;
    QToolButton *m_lookMe = nullptr;
    QToolButton *m_modifyInfo = nullptr;
    QToolButton *m_addCards = nullptr;
    QToolButton *m_ownerSetting = nullptr;
    TfrmRoomInfo *m_roomInfo = nullptr;       // created on first use, owned by the room window
    QPointer<TfrmMyInfoSet> m_myInfo;         // the open personal settings, if any
    QString m_pendingDigest;                  // sent with ModifyMyInfo, not yet confirmed
};
