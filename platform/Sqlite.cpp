/*
 * Opens SQLite files on named Qt connections, first making missing folders and the file itself
 * with owner-only permissions, and closes those connections again. StatementCache keeps one
 * prepared QSqlQuery per SQL text, and each get() finishes the query's previous result before
 * handing it back.
 */
#include "Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>

namespace sqlite {

QString NewConnectionName(const QString &prefix)
{
    return prefix + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

namespace {

constexpr QFileDevice::Permissions OwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions OwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

// Walks up from the cleaned path to the first existing folder, collecting the missing ones
// outermost first: for /a/b/c with only /a present, /a/b is made before /a/b/c. Only folders made
// here get the owner-only mode, and the final isDir also counts a folder another process made
// meanwhile.
bool MakePrivateFolders(const QString &folder)
{
    QStringList missing;
    for (QString f = QDir::cleanPath(folder); !QFileInfo::exists(f); f = QFileInfo(f).absolutePath()) {
        missing.prepend(f);
        if (QFileInfo(f).absolutePath() == f)
            break;
    }
    for (const QString &f : std::as_const(missing))
        if (QDir().mkdir(f))
            QFile::setPermissions(f, OwnerOnlyFolder);
    return QFileInfo(folder).isDir();
}

QSqlDatabase Open(const QString &connection, const QString &file, QString *error)
{
    // Names starting with ':', such as SQLite's ':memory:', have no file on disk to prepare.
    if (!file.startsWith(QLatin1Char(':'))) {
        MakePrivateFolders(QFileInfo(file).absolutePath());
        // The store holds the accounts: it is its owner's file alone (SQLite gives its journals the same mode).
        QFile f(file);
        if (!f.exists())
            f.open(QIODevice::WriteOnly, OwnerOnlyFile);
        f.setPermissions(OwnerOnlyFile);
    }
    QSqlDatabase db = QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false)
                                                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file);
    if (!db.open() && error)
        *error = QStringLiteral("cannot open %1: %2").arg(file, db.lastError().text());
    return db;
}

void Drop(const QString &connection)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(connection))
        QSqlDatabase::removeDatabase(connection);
}

QSqlQuery *StatementCache::get(const QString &connection, const QString &sql)
{
    auto it = m_queries.find(sql);
    if (it == m_queries.end()) {
        auto q = std::make_shared<QSqlQuery>(QSqlDatabase::database(connection, false));
        // A statement that fails to prepare is not cached, so the next call tries again.
        if (!q->prepare(sql))
            return nullptr;
        it = m_queries.insert(sql, q);
    }
    QSqlQuery *q = it->get();
    q->finish();
    return q;
}

} // namespace sqlite
