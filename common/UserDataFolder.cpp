/*
 * Decides where a user's files live and copies them between folders, using Qt file calls and
 * access(2). ChooseDataFolder keeps a writable, unpackaged program folder that already holds user
 * files, and otherwise uses the given standard folder. ImportUserFiles copies the named user files
 * from one folder into another that has none yet. Each file is copied under a ".part" name in the
 * target folder and then renamed, and directory trees are copied recursively without following
 * symbolic links.
 */
#include "UserDataFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <unistd.h>

namespace userdata {

namespace {

QString withSlash(const QString &dir)
{
    // An empty folder stays empty instead of becoming "/", so an unset folder is never turned into
    // the root.
    if (dir.isEmpty() || dir.endsWith(QLatin1Char('/')))
        return dir;
    return dir + QLatin1Char('/');
}

// access(2) answers for this process's user, which is what matters here (QFileInfo::isWritable reads the
// mode bits only).
bool writableFolder(const QString &dir)
{
    const QFileInfo fi(dir);
    // Adding entries to a folder needs both write and search permission, hence W_OK together with
    // X_OK.
    return fi.isDir() && ::access(QFile::encodeName(fi.absoluteFilePath()).constData(), W_OK | X_OK) == 0;
}

// Copies one file through a temporary name in the target's folder.
bool copyFile(const QString &from, const QString &to, QString *error)
{
    const QString part = to + QStringLiteral(".part");
    // A .part file left from an earlier failed copy is removed first, because QFile::copy will not
    // overwrite an existing file.
    QFile::remove(part);
    if (!QFile::copy(from, part) || !QFile::rename(part, to)) {
        QFile::remove(part);
        // Only the first failure is recorded; later failures leave the message unchanged.
        if (error && error->isEmpty())
            *error = QStringLiteral("cannot copy %1 to %2").arg(from, to);
        return false;
    }
    return true;
}

bool copyTree(const QString &from, const QString &to, QString *error)
{
    if (!QDir().mkpath(to)) {
        if (error && error->isEmpty())
            *error = QStringLiteral("cannot create %1").arg(to);
        return false;
    }
    bool ok = true;
    const QDir source(from);
    for (const QFileInfo &entry :
         source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        const QString target = QDir(to).filePath(entry.fileName());
        // ok sits on the right so that one failed entry does not stop the rest from being copied;
        // the result is false if any entry failed.
        ok = (entry.isDir() ? copyTree(entry.filePath(), target, error) : copyFile(entry.filePath(), target, error))
             && ok;
    }
    return ok;
}

} // namespace

QStringList UserFileNames()
{
    return {QStringLiteral("Users"),    QStringLiteral("lastlogin.dat"), QStringLiteral("Reply.dat"),
            QStringLiteral("AVSet.ini"), QStringLiteral("Log")};
}

bool HoldsUserFiles(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QDir dir(folder);
    for (const QString &name : UserFileNames())
        if (QFileInfo::exists(dir.filePath(name)))
            return true;
    return false;
}

QString StandardDataFolder()
{
    // XDG: a relative XDG_DATA_HOME is invalid and ignored.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QLatin1String("/.local/share");
    return withSlash(base) + QLatin1String("Quilvane/");
}

bool PackagedProgramFolder(const QString &programDir)
{
    // Either the marker file or this user's lack of write access makes the folder count as
    // packaged.
    return QFileInfo::exists(QDir(programDir).filePath(QLatin1String(PackagedMarker))) || !writableFolder(programDir);
}

QString ChooseDataFolder(const QString &programDir, const QString &standardFolder)
{
    if (!programDir.isEmpty() && !PackagedProgramFolder(programDir) && HoldsUserFiles(programDir))
        return withSlash(programDir);
    return withSlash(standardFolder);
}

QStringList ImportUserFiles(const QString &from, const QString &to, QString *error)
{
    QStringList copied;
    // Comparing canonical paths catches the same folder named two ways, such as with a trailing
    // '/' or through a link. A target that already holds any user file stops the import entirely.
    if (from.isEmpty() || to.isEmpty() || QDir(from).canonicalPath() == QDir(to).canonicalPath()
        || HoldsUserFiles(to) || !HoldsUserFiles(from))
        return copied;
    if (!QDir().mkpath(to)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(to);
        return copied;
    }
    // Accounts, the last account, replies and the camera choice; old logs stay with the program they
    // describe.
    for (const QString &name : UserFileNames()) {
        if (name == QLatin1String("Log"))
            continue;
        const QFileInfo source(QDir(from).filePath(name));
        // Top-level symbolic links are skipped, as they are inside trees.
        if (!source.exists() || source.isSymLink())
            continue;
        const QString target = QDir(to).filePath(name);
        // A name is listed only when its whole file or tree copied; a partly copied tree stays on
        // disk but is not reported.
        if (source.isDir() ? copyTree(source.filePath(), target, error) : copyFile(source.filePath(), target, error))
            copied << name;
    }
    return copied;
}

} // namespace userdata
