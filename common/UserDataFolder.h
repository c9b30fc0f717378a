#pragma once
// Where the client keeps what belongs to the person using it (accounts under Users/, the last account,
// replies, the camera choice, logs, captures) as opposed to the installation's own files.
//
// An installed program folder (/usr/lib/quilvane) is read-only and shared by every user of the machine,
// so each user's files live in his own data folder (~/.local/share/Quilvane). A portable program folder
// that is writable and already holds such files keeps them where they are. The rule is plain functions of
// folders, shared by the client and the components it loads, so that both look in the same place.
#include <QString>
#include <QStringList>

namespace userdata {

// The names, relative to the folder that holds them, of the files and folders that are the user's.
QStringList UserFileNames();

// The file a package puts into the program folder it installs. The client never writes into such a folder,
// even when it could (root), and leaves updates to the system's package manager.
inline constexpr const char *PackagedMarker = "Packaged.txt";
// True when the program folder came from a package (it holds PackagedMarker) or this user may not write it.
bool PackagedProgramFolder(const QString &programDir);

// True when `folder` holds at least one of UserFileNames().
bool HoldsUserFiles(const QString &folder);

// The user's standard data folder with a trailing '/': $XDG_DATA_HOME/Quilvane (an absolute XDG_DATA_HOME
// only), else ~/.local/share/Quilvane.
QString StandardDataFolder();

// The folder (trailing '/') for the user's files of a program folder: the program folder itself when it is
// not a packaged one (see PackagedProgramFolder) and already holds the user's files (a portable install),
// else `standardFolder`.
QString ChooseDataFolder(const QString &programDir, const QString &standardFolder);

// The user's files of `from` that `to` lacks entirely are copied into `to` (each file written under a
// temporary name and renamed, so that no half-copied file is left). Nothing is copied when `to` already
// holds any user file: the data folder that is in use is never mixed with another one. Returns the names
// (of UserFileNames()) copied; `error` tells the first file that could not be copied.
QStringList ImportUserFiles(const QString &from, const QString &to, QString *error = nullptr);

} // namespace userdata
