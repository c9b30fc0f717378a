/*
 * Produces the update shell program and writes it. Build() checks the version and embeds it in a
 * script, and Write() stores that script atomically as a file everyone can run.
 */
#include "UpdateProgram.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace updateprogram {

QByteArray Build(const QString &version)
{
    // The version is four decimal numbers (checked by the configuration); refuse anything else so that no
    // text of the configuration can reach the shell.
    static const QRegularExpression re(QStringLiteral("^\\d{1,5}\\.\\d{1,5}\\.\\d{1,5}\\.\\d{1,5}$"));
    if (!re.match(version).hasMatch())
        return {};
    QByteArray v = version.toLatin1();
    // The script finds its own folder and writes the new version file under a name carrying the
    // shell's process id. It then moves that file over the old one, so the version file is never
    // left half written.
    return QByteArray(
               "#!/bin/sh\n"
               "# Quilvane ChatRoom update: brings the client in this program's folder to version ") + v + "\n"
           "set -e\n"
           "dir=$(CDPATH= cd -- \"$(dirname -- \"$0\")\" && pwd)\n"
           "tmp=\"$dir/ChatRoom.version.$$\"\n"
           "printf '; Version of the ChatRoom program in this folder.\\r\\n[StringFileInfo]\\r\\nFileVersion=%s\\r\\n' '"
        + v + "' > \"$tmp\"\n"
              "mv -f \"$tmp\" \"$dir/ChatRoom.version\"\n"
              "echo \"ChatRoom updated to version " + v + "\"\n";
}

bool Write(const QString &path, const QString &version, QString *error)
{
    const QByteArray program = Build(version);
    if (program.isEmpty()) {
        if (error)
            *error = QStringLiteral("update program: \"%1\" is not a version").arg(version);
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(program) != program.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("cannot write the update program %1").arg(path);
        return false;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther);
    return true;
}

} // namespace updateprogram
