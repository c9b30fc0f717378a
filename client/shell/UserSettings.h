#pragma once
// The signed-in user's files: "Users/<number>/" of the user's data folder (UserDataDir) and its Config.dat
// (GBK INI). The one place that builds those paths; the login dialog, the hall and the rooms ask it.
#include "Session.h"

#include <QString>

class TUserSettings
{
public:
    TUserSettings() = default;
    // programDir: the folder that holds Users/ (UserDataDir()), ending with "/"; account is the account text
    // as typed (a number or a name).
    TUserSettings(const QString &programDir, const QString &account);

    static QString ConfigPathOf(const QString &programDir, const QString &account);

    bool IsSet() const { return !m_folder.isEmpty(); }
    QString Folder() const { return m_folder; }
    QString ConfigPath() const;
    bool ConfigExists() const;

    // The [Font] texts, each "宋体,9,0,0,0,0" when missing.
    TUserFont ReadFonts() const;
    // Writes [Font] Chat, only into a Config.dat that exists (a user without one keeps no settings).
    void WriteChatFont(const QString &fontText) const;
    // The same for any key of [Font] ("Laba", "RoomNotice", "SystemNotice").
    void WriteFont(const QString &key, const QString &fontText) const;

private:
    QString m_folder;
};
