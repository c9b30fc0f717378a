#pragma once
// The platform's stores each keep their own named SQLite connection; these helpers make, open and drop one.
#include <QSqlDatabase>
#include <QString>

namespace sqlite {

// A connection name of its own: "<prefix>-<uuid>".
QString NewConnectionName(const QString &prefix);
// Opens the file (its folder created when missing) on the named connection, adding the connection when it
// does not exist yet. An invalid or closed database with `error` set on failure.
QSqlDatabase Open(const QString &connection, const QString &file, QString *error);
// Makes the folder and its missing parents, each readable by its owner only; true when the folder exists.
bool MakePrivateFolders(const QString &folder);
// Closes and removes the named connection.
void Drop(const QString &connection);

} // namespace sqlite
