/*
 * Decides where the user's files live. A test override wins first; next, a program folder that was
 * set explicitly; otherwise userdata::ChooseDataFolder chooses between the program folder and the
 * standard folder. PrepareUserDataDir records a portable folder in the per-user settings. On a run
 * that uses another folder, it imports the files of that recorded folder while the data folder
 * holds none yet.
 */
#include "UserData.h"

#include "CommonServices.h"
#include "IniFile.h"
#include "UserDataFolder.h"

#include <QDir>

namespace {

QString &dataDirOverride()
{
    static QString dir;
    return dir;
}

const QString kSection = QStringLiteral("ChatRoom");
const QString kPortableKey = QStringLiteral("PortableFolder");

} // namespace

QString UserDataDir()
{
    if (!dataDirOverride().isEmpty())
        return dataDirOverride();
    if (ProgramDirOverridden())
        return ProgramDir();
    return userdata::ChooseDataFolder(ProgramDir(), userdata::StandardDataFolder());
}

void SetUserDataDir(const QString &dir)
{
    // The trailing '/' is added so callers can append file names directly; for example "/tmp/x"
    // becomes "/tmp/x/". An empty value restores the default rule.
    dataDirOverride() = dir.isEmpty() || dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString PrepareUserDataDir()
{
    const QString data = UserDataDir();
    IniFile settings(UserSettingsFile());
    if (data == ProgramDir()) {
        // The key is written only when it has changed, so a normal portable start does not rewrite
        // the settings file.
        if (settings.readString(kSection, kPortableKey) != data)
            settings.writeString(kSection, kPortableKey, data);
        return {};
    }
    const QString portable = settings.readString(kSection, kPortableKey);
    // Nothing is imported when no portable folder was recorded or the data folder already holds
    // user files.
    if (portable.isEmpty() || userdata::HoldsUserFiles(data))
        return {};
    QString error;
    const QStringList copied = userdata::ImportUserFiles(portable, data, &error);
    if (!error.isEmpty())
        return QStringLiteral("user files of %1: %2").arg(portable, error);
    if (copied.isEmpty())
        return {};
    return QStringLiteral("user files of %1 copied to %2: %3").arg(portable, data, copied.join(QStringLiteral(", ")));
}
