#pragma once
// The room service's settings and management: the room record and its notices, room managers and temporary
// managers, kicks and bans, the favourites, a member's own data and what managers may look up about others,
// and the weekly end of the city titles.
#include "RoomServiceHub.h"

#include <QTimer>

namespace roomservice {

class SettingsPart
{
public:
    SettingsPart(Hub &hub, PasswordChecker &checker);

    void saveSettings(Member *c, const roomproto::SaveRoomSettings &m);
    void setTempManager(Member *c, qint32 account, bool set);
    void setRoomManager(Member *c, qint32 account);
    void kick(Member *c, qint32 mode, qint32 account);
    void addFavorite(Member *c);
    void modifyInfo(Member *c, const roomproto::ModifyMyInfo &m);
    void userDetail(Member *c, qint32 account);
    void queryAddress(Member *c, qint32 account);
    // Ends the city titles (levels 100 and 200) now: the accounts take the level of their rank and every
    // room is told.
    void resetCityTitles();

    // Another node's events: a site manager's kick (every room here where the user is, but `except`), an
    // account whose nickname or face changed (read from the store when the account is present here).
    void kickElsewhere(const nodeevent::Event &e, const Member *except = nullptr);
    void showStoredProfile(quint32 account);

private:
    // The room record's fields as an editor at c's level may change them; a field he may not change keeps
    // its value and sets `ignored` (the caller then refuses the whole change).
    void applyRoomChanges(const Member *c, const roomproto::RoomInfo &in, roomproto::RoomInfo &out,
                          bool &ignored) const;
    // The profile change of a user who proved his password.
    void modifyInfoChecked(Member *c, const roomproto::ModifyMyInfo &m);
    // Every room of this node where the account is present shows its nickname and face.
    void showProfile(quint32 account, const QString &nickname, qint16 face);
    static QString kickLine(qint32 mode); // "%1 (who) ... %2 (by whom)"
    static QString kickedText(const QString &by);
    static QString blacklistedText(const QString &by);
    // City titles end on a weekly schedule.
    void scheduleCityTitleReset();

    Hub &m_hub;
    PasswordChecker &m_checker;
    QTimer m_cityTitleTimer;
};

} // namespace roomservice
