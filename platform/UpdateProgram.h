#pragma once
// The update program the web service offers to clients that are too old: a POSIX shell program that,
// run from the client's program folder, brings that folder's version resource (ChatRoom.version) to the
// version it carries. The platform writes it at start, so it always carries the version it requires.
#include <QByteArray>
#include <QString>

namespace updateprogram {

QByteArray Build(const QString &version);
// Writes the program for the version to the path (atomically, executable). False with `error` set.
bool Write(const QString &path, const QString &version, QString *error);

} // namespace updateprogram
