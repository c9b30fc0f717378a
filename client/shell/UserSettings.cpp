/*
 * Derives a user's folder and Config.dat path from a base folder and the account text, and reads
 * or writes the [Font] section through IniFile. A default-constructed object has an empty folder.
 * For it, ConfigPath is empty, ReadFonts returns the defaults and the writes do nothing.
 */
#include "UserSettings.h"

#include "IniFile.h"

#include <QFileInfo>

TUserSettings::TUserSettings(const QString &programDir, const QString &account)
    : m_folder(programDir + QStringLiteral("Users/") + account + QLatin1Char('/'))
{
}

QString TUserSettings::ConfigPathOf(const QString &programDir, const QString &account)
{
    return TUserSettings(programDir, account).ConfigPath();
}

QString TUserSettings::ConfigPath() const
{
    return IsSet() ? m_folder + QStringLiteral("Config.dat") : QString();
}

bool TUserSettings::ConfigExists() const
{
    return IsSet() && QFileInfo::exists(ConfigPath());
}

TUserFont TUserSettings::ReadFonts() const
{
    const QString d = QString::fromUtf8(DefaultFontText);
    // Without a Config.dat, all four fonts are the default text, so no settings file is opened at
    // all.
    if (!ConfigExists())
        return {d, d, d, d};
    IniFile ini(ConfigPath());
    const QString section = QStringLiteral("Font");
    return {ini.readString(section, QStringLiteral("Chat"), d), ini.readString(section, QStringLiteral("Laba"), d),
            ini.readString(section, QStringLiteral("RoomNotice"), d),
            ini.readString(section, QStringLiteral("SystemNotice"), d)};
}

void TUserSettings::WriteChatFont(const QString &fontText) const
{
    WriteFont(QStringLiteral("Chat"), fontText);
}

void TUserSettings::WriteFont(const QString &key, const QString &fontText) const
{
    // The existence check comes first, so a write never starts a Config.dat for a user who has
    // none.
    if (ConfigExists())
        IniFile(ConfigPath()).writeString(QStringLiteral("Font"), key, fontText);
}
