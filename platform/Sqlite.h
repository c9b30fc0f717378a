#pragma once
// The platform's stores each keep their own named SQLite connection; these helpers make, open and drop one.
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <memory>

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

// Statements prepared once on a named connection and reused: SQLite parses and plans a statement each time
// it is prepared, which costs more than running a lookup by key. Used from the connection's thread only;
// clear() before the connection is dropped.
class StatementCache
{
public:
    // The prepared statement for `sql`, its earlier result released; nullptr when it cannot be prepared.
    QSqlQuery *get(const QString &connection, const QString &sql);
    void clear() { m_queries.clear(); }

private:
    QHash<QString, std::shared_ptr<QSqlQuery>> m_queries;
};

// Releases a reused statement's result (and SQLite's read snapshot) when the lookup is done.
class Finished
{
public:
    explicit Finished(QSqlQuery *q) : m_q(q) {}
    ~Finished()
    {
        if (m_q)
            m_q->finish();
    }
    Finished(const Finished &) = delete;
    Finished &operator=(const Finished &) = delete;

private:
    QSqlQuery *m_q;
};

} // namespace sqlite
