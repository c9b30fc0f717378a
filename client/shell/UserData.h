#pragma once
// The folder of the signed-in person's files (Users/<number>/, lastlogin.dat, Reply.dat, AVSet.ini, Log/,
// captures) for this run of the client. Every place that writes such a file asks UserDataDir(); the
// installation's own files stay in ProgramDir().
#include <QString>

// The user's data folder with a trailing '/': the program folder when it is a portable one (writable and
// already holding the user's files), else ~/.local/share/Quilvane. A program folder set with SetProgramDir
// counts as a portable one unless SetUserDataDir names another folder.
QString UserDataDir();
// Points the user's files elsewhere (tests); empty: back to the rule above.
void SetUserDataDir(const QString &dir);

// Called once at start: a portable program folder is remembered in the per-user settings, and the first
// start that uses the standard data folder copies the files of the portable folder remembered there, so
// that a user who installs the package finds his accounts. Returns a line for the log, empty when nothing
// was done.
QString PrepareUserDataDir();
