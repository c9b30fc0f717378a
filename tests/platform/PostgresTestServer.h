/*
 * Builds at most one PostgreSQL server per test process and hands out databases on it. The first
 * call to shared() runs start(), which checks for the programs and the Qt driver, prepares the
 * folder, password file and ownership, takes or builds the template under a file lock, copies it,
 * appends settings and launches postgres, then polls until the admin connection opens.
 * newDatabase() creates a database through that admin connection and returns settings that point
 * to it. Any failure writes why(); the destructor drops the Qt connections and stops the server.
 */
#pragma once
// A private PostgreSQL server for the tests of the PostgreSQL store: the Debian package's initdb and postgres
// (/usr/lib/postgresql/<version>/bin, else PATH) make a cluster in a temporary folder that listens on a Unix
// socket there and on no TCP port, with password authentication, run by an unprivileged user when the
// tests run as root. The cluster made by initdb is kept as a template in the temporary folder and copied
// for each test process (making one takes seconds, copying it a fraction). Every test gets a database of
// its own.
#include "PlatformConfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace pgtest {

// Only shared() constructs this class, since the constructor is private.
class PostgresServer
{
public:
    // The process's server, started at the first call; nullptr when there is none, with why().
    static PostgresServer *shared()
    {
        // A function-local static is initialized once per process, so a failed start is not
        // retried and every later call gives nullptr.
        static std::unique_ptr<PostgresServer> server = [] {
            auto s = std::unique_ptr<PostgresServer>(new PostgresServer);
            if (!s->start())
                s.reset();
            return s;
        }();
        return server.get();
    }
    // Why shared() gives no server.
    static QString &why()
    {
        static QString text;
        return text;
    }

    ~PostgresServer()
    {
        // When start() failed before making the folder, there is no server and no connection to
        // undo.
        if (!m_dir)
            return;
        for (const QString &c : m_connections)
            QSqlDatabase::removeDatabase(c);
        // The server was launched with PR_SET_PDEATHSIG as well, so it also gets SIGQUIT if this
        // process dies without running the destructor.
        if (m_server > 0) {
            ::kill(m_server, SIGQUIT); // immediate shutdown: the server ends its own processes
            int status = 0;
            // The wait is retried on EINTR so that the server process is always reaped before the
            // temporary folder is removed.
            while (::waitpid(m_server, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // A new empty database and the settings that reach it (the password in a file).
    StoreSettings newDatabase()
    {
        // The name is "qv_" plus 16 hex digits, so it is a valid unquoted identifier and needs no
        // quoting in CREATE DATABASE.
        const QString name = QStringLiteral("qv_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
        QSqlDatabase admin = adminConnection();
        QSqlQuery q(admin);
        // On failure only why() is set; the settings are still returned, and the caller finds out
        // when it tries to connect.
        if (!q.exec(QStringLiteral("CREATE DATABASE %1").arg(name)))
            why() = QStringLiteral("CREATE DATABASE: %1").arg(q.lastError().text());
        return settings(name);
    }

    StoreSettings settings(const QString &database) const
    {
        StoreSettings s;
        s.driver = StoreSettings::Driver::Postgresql;
        // A host that starts with '/' is taken by libpq as the folder that holds the Unix socket,
        // not as a host name.
        s.host = m_dir->path();
        // No TCP port is opened (listen_addresses is empty); the number only names the socket file
        // .s.PGSQL.5432.
        s.port = Port;
        s.database = database;
        s.user = QStringLiteral("quilvane");
        s.passwordFile = passwordFile();
        return s;
    }

    QString socketFolder() const { return m_dir->path(); }
    QString passwordFile() const { return m_dir->filePath(QStringLiteral("password")); }
    QString password() const { return QStringLiteral("store-secret"); }
    QString logFile() const { return m_dir->filePath(QStringLiteral("server.log")); }
    static constexpr int Port = 5432;

private:
    PostgresServer() = default;

    QString dataDir() const { return m_dir->filePath(QStringLiteral("data")); }

    static QString findBin()
    {
        QDir lib(QStringLiteral("/usr/lib/postgresql"));
        QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Folders are sorted numerically from high to low, so the newest major version is tried
        // first; a name that is not a number gives 0 and sorts last.
        std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
        for (const QString &v : versions)
            if (QFileInfo(lib.filePath(v + "/bin/initdb")).isExecutable() && QFileInfo(lib.filePath(v + "/bin/postgres")).isExecutable())
                return lib.filePath(v + "/bin");
        const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
        // The PATH fallback is accepted only when postgres sits in the same folder as initdb.
        if (!initdb.isEmpty() && QFileInfo(QFileInfo(initdb).dir().filePath("postgres")).isExecutable())
            return QFileInfo(initdb).absolutePath();
        return QString();
    }

    // Runs a program to its end (as the server's user when `asServer` and the tests run as root), its
    // output appended to the server's log. True when it exits with 0.
    bool run(const QStringList &argv, bool asServer) const
    {
        const pid_t pid = spawn(argv, asServer, false);
        if (pid < 0)
            return false;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A program killed by a signal, or one that exits with anything other than 0, counts as a
        // failure.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Starts a program; `tiedToUs`: it gets SIGQUIT when this process ends, however it ends (a server left
    // behind by a crashed test would run on).
    pid_t spawn(const QStringList &argv, bool asServer, bool tiedToUs) const
    {
        // The argument buffers are built before fork, so the child only makes system calls. The
        // QByteArrays keep the char pointers valid until execv.
        std::vector<QByteArray> bytes;
        for (const QString &a : argv)
            bytes.push_back(QFile::encodeName(a));
        std::vector<char *> args;
        for (QByteArray &b : bytes)
            args.push_back(b.data());
        args.push_back(nullptr);
        const QByteArray log = QFile::encodeName(m_dir->filePath(QStringLiteral("server.log")));
        const QByteArray folder = QFile::encodeName(m_dir->path());
        // The parent's pid is taken before fork so the child can tell whether the parent died
        // before prctl took effect.
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0)
            return -1;
        if (pid == 0) {
            // The child's stdout and stderr go to the log. If the log cannot be opened, the child
            // keeps the inherited ones.
            const int fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            [[maybe_unused]] const int moved = ::chdir(folder.constData());
            if (asServer && m_uid >= 0) {
                // Groups are dropped and the gid set before setuid, because an unprivileged
                // process can no longer change its group. The exit codes 126, 125 and 127 (user
                // change, parent tie, exec) all make run() return false.
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(m_gid)) != 0 || ::setuid(uid_t(m_uid)) != 0)
                    ::_exit(126);
            }
            // After the change of user, which clears the parent-death signal.
            if (tiedToUs && (::prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || ::getppid() != parent))
                ::_exit(125);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        return pid;
    }

    bool chownAll(const QString &path) const
    {
        // When the tests do not run as root, every file already belongs to the user who runs the
        // server.
        if (m_uid < 0)
            return true;
        if (::chown(QFile::encodeName(path).constData(), uid_t(m_uid), gid_t(m_gid)) != 0)
            return false;
        // lchown changes a symbolic link itself rather than its target. Hidden and System include
        // dotfiles such as the socket's lock file.
        QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (::lchown(QFile::encodeName(it.next()).constData(), uid_t(m_uid), gid_t(m_gid)) != 0)
                return false;
        return true;
    }

    bool start()
    {
        m_bin = findBin();
        if (m_bin.isEmpty()) {
            why() = QStringLiteral("no PostgreSQL server: initdb and postgres are neither in /usr/lib/postgresql/*/bin nor on "
                                   "PATH (scripts/setup.sh installs the Debian package postgresql)");
            return false;
        }
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            why() = QStringLiteral("no Qt PostgreSQL driver (scripts/setup.sh installs libqt6sql6-psql)");
            return false;
        }
        // postgres refuses to run as root, so the server and initdb run as nobody instead.
        if (::geteuid() == 0) {
            const passwd *pw = ::getpwnam("nobody");
            if (!pw) {
                why() = QStringLiteral("running as root and there is no user nobody to run the server as");
                return false;
            }
            m_uid = int(pw->pw_uid);
            m_gid = int(pw->pw_gid);
        }
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qvpg-XXXXXX"));
        // The data folder is restricted to its owner because postgres refuses a data folder with
        // wider permissions.
        if (!m_dir->isValid() || !QDir().mkpath(dataDir())
            || !QFile::setPermissions(dataDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            why() = QStringLiteral("cannot make a temporary folder");
            return false;
        }
        QFile pw(passwordFile());
        // initdb --pwfile reads the password from the first line of this file.
        if (!pw.open(QIODevice::WriteOnly) || pw.write(password().toUtf8() + "\n") <= 0) {
            why() = QStringLiteral("cannot write the password file");
            return false;
        }
        pw.close();
        // The ownership change comes first: initdb and cp run as the server's user and must read
        // the password file and write into the data folder.
        if (!chownAll(m_dir->path()) || !makeTemplate()
            || !run({QStringLiteral("/bin/cp"), QStringLiteral("-a"), m_template + "/.", dataDir()}, true)) {
            why() = QStringLiteral("initdb failed (%1)").arg(logFile());
            return false;
        }
        QFile conf(QDir(dataDir()).filePath(QStringLiteral("postgresql.conf")));
        // Settings appended at the end override earlier ones. fsync and the related settings are
        // turned off for speed, since the cluster is thrown away after the run.
        if (!conf.open(QIODevice::Append)
            || conf.write(QStringLiteral("\nlisten_addresses = ''\nunix_socket_directories = '%1'\nport = %2\n"
                                         "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
                                         "max_connections = 60\nshared_buffers = 16MB\ndeadlock_timeout = 100ms\n")
                              .arg(m_dir->path())
                              .arg(Port)
                              .toUtf8())
                   <= 0) {
            why() = QStringLiteral("cannot write postgresql.conf");
            return false;
        }
        conf.close();
        m_server = spawn({m_bin + "/postgres", "-D", dataDir()}, true, true);
        QElapsedTimer waited;
        waited.start();
        // Polls every 50 ms for up to 30 s. The socket file must exist before a connection attempt
        // is worth making.
        while (m_server > 0 && waited.elapsed() < 30000) {
            if (QFileInfo::exists(QDir(m_dir->path()).filePath(QStringLiteral(".s.PGSQL.%1").arg(Port)))
                && adminConnection().isOpen())
                return true;
            int status = 0;
            // If postgres has already exited, it is reaped here and m_server is cleared, so the
            // destructor sends no signal.
            if (::waitpid(m_server, &status, WNOHANG) == m_server) {
                m_server = -1;
                break;
            }
            // Dropping the failed connection makes adminConnection() register a new one on the
            // next pass.
            QSqlDatabase::removeDatabase(QStringLiteral("pg-test-admin"));
            QThread::msleep(50);
        }
        // This is also reached on timeout with postgres still running; the reset in shared() then
        // stops it.
        why() = QStringLiteral("the test server did not start (%1)").arg(logFile());
        return false;
    }

    // initdb's cluster for this server's programs and user, made once into the temporary folder.
    bool makeTemplate()
    {
        // The key comes from the program folder and the uid, so other installations or users get
        // separate templates. Example: 12 hex digits of a SHA-1.
        const QByteArray key = QCryptographicHash::hash((m_bin + QString::number(m_uid)).toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
        m_template = QDir::tempPath() + QStringLiteral("/quilvane-pg-template-") + QString::fromLatin1(key);
        // The lock makes concurrent test processes build a given template only once. Waiting and
        // staleness are both capped at 120 s.
        QLockFile lock(m_template + QStringLiteral(".lock"));
        lock.setStaleLockTime(120000);
        if (!lock.tryLock(120000))
            return false;
        // PG_VERSION appears only after the rename below, so its presence means the template is
        // complete.
        if (QFileInfo(m_template + QStringLiteral("/PG_VERSION")).exists())
            return true;
        // The template is built under ".new" and renamed afterwards, so no process copies a
        // half-made one. A leftover from a crashed run is deleted first.
        const QString fresh = m_template + QStringLiteral(".new");
        QDir(fresh).removeRecursively();
        if (!QDir().mkpath(fresh) || !chownAll(fresh))
            return false;
        // initdb makes quilvane the superuser with the file's password, requires SCRAM on the
        // local socket and rejects every host connection.
        if (!run({m_bin + "/initdb", "-D", fresh, "-U", "quilvane", "--pwfile=" + passwordFile(), "--auth-local=scram-sha-256",
                  "--auth-host=reject", "-E", "UTF8", "--locale=C", "--no-sync"},
                 true))
            return false;
        return QDir().rename(fresh, m_template);
    }

    QSqlDatabase adminConnection()
    {
        const QString name = QStringLiteral("pg-test-admin");
        // One named connection is shared by every call in the process.
        if (QSqlDatabase::contains(name))
            return QSqlDatabase::database(name);
        // The name is recorded so that the destructor removes the connection before the server
        // stops.
        m_connections << name;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(m_dir->path());
        db.setPort(Port);
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(QStringLiteral("quilvane"));
        db.setPassword(password());
        // A failed open only sets why(); start() checks isOpen() itself, and newDatabase() sees
        // the failure through its query.
        if (!db.open())
            why() = QStringLiteral("cannot reach the test server: %1").arg(db.lastError().text());
        return db;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bin;
    QString m_template;
    QStringList m_connections;
    // -1 in m_uid or m_gid means the programs run as the current user.
    int m_uid = -1;
    int m_gid = -1;
    // -1 means no server process is running, or it has already been reaped.
    pid_t m_server = -1;
};

} // namespace pgtest
