#pragma once
// The room's top bar (pnlTop): the signed-in user's head picture, name and number, the room's name and the
// room buttons ("我在哪儿", "个人设置", "充值", "室主" for the levels that may change the room's settings),
// and the room renames the engine reports.
#include <QString>

#include <cstdint>

class QLabel;
class QToolButton;
class QWidget;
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

    void btnLookMeClick();
    void OnRoomRename(int32_t roomNumber, const char *roomName);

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
};
