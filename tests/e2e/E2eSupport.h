#pragma once
// Fixtures for end-to-end tests: a program folder in a temporary directory that holds links to the built
// component libraries and installation files pointing at a test platform, and a watcher that answers the
// message boxes the client shows.
#include "CommonServices.h"
#include "IniFile.h"
#include "PlatformTestSupport.h"
#include "PlatformTls.h"
#include "UpdateSignature.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {

// A program folder for one test: components linked from the build, loginsl.dat, WebUrl.ini and the version
// resource written for the given platform, and the platform's update key as the installation's key.
struct ProgramFolder
{
    QTemporaryDir dir;

    explicit ProgramFolder(const platformtest::RunningPlatform &p, const QStringList &servers = {"127.0.0.1"},
                           const QString &version = QString())
        : ProgramFolder(p.loginPort(), p.webPort(), p.platform->config().dataDir, servers, version)
    {
    }

    // For a platform given by its ports and data folder (a platform process, say).
    ProgramFolder(quint16 loginPort, quint16 webPort, const QString &platformDataDir,
                  const QStringList &servers = {"127.0.0.1"}, const QString &version = QString())
    {
        for (const char *lib : {"libClientSocket.so", "libClientModule.so", "ResModule.rcc"})
            QFile::link(QStringLiteral(QV_PROGRAM_DIR "/") + QLatin1String(lib), dir.filePath(QLatin1String(lib)));
        IniFile login(dir.filePath("loginsl.dat"));
        login.writeInteger("server", "ServerCount", int(servers.size()));
        login.writeInteger("server", "ServerPort", loginPort);
        for (int i = 0; i < servers.size(); ++i)
            login.writeString("server", QStringLiteral("Server%1").arg(i + 1), servers[i]);
        IniFile web(dir.filePath("WebUrl.ini"));
        const QString base = QStringLiteral("https://127.0.0.1:%1/").arg(webPort);
        web.writeString("WebUrl", "Url0", base);
        web.writeString("WebUrl", "Url1", base + "mini/");
        web.writeString("WebUrl", "Url2", base + "manage/");
        const QString v = version.isEmpty() ? IniFile(QStringLiteral(QV_PROGRAM_DIR "/ChatRoom.version"))
                                                  .readString("StringFileInfo", "FileVersion")
                                            : version;
        IniFile(dir.filePath("ChatRoom.version")).writeString("StringFileInfo", "FileVersion", v);
        QFile::copy(updatesig::PublicKeyFile(platformDataDir), dir.filePath("update.pub"));
        // The connections trust this platform's authority only, from the folder's copy. An installation's
        // components find it beside themselves; here the components stay loaded from the first folder of the
        // process, so they are pointed at this one.
        QFile::copy(platformtls::AuthorityFile(platformDataDir), dir.filePath(platformtls::TrustFileName));
        qputenv("QV_PLATFORM_CA", dir.filePath(platformtls::TrustFileName).toLocal8Bit());
        SetProgramDir(dir.path() + "/");
    }
    ~ProgramFolder() { SetProgramDir(QString()); }
    QString path(const QString &name) const { return dir.filePath(name); }
};

// Answers every message box that becomes visible: `answer` picks the button from the box's caption and
// text; every box seen is recorded as "caption|text".
class BoxWatcher
{
public:
    std::function<QMessageBox::StandardButton(const QString &caption, const QString &text)> answer =
        [](const QString &, const QString &) { return QMessageBox::Ok; };
    QStringList seen;
    // Runs on every tick too. A timer never fires again while its own slot runs, so anything that opens a
    // modal loop must be posted from here, not run in it.
    std::function<void()> onTick;

    BoxWatcher()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }

private:
    void tick()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible() || box->property("e2eAnswered").toBool())
                continue;
            box->setProperty("e2eAnswered", true);
            seen.append(box->windowTitle() + "|" + box->text());
            QAbstractButton *b = box->button(answer(box->windowTitle(), box->text()));
            if (b)
                b->click();
            else
                box->done(0);
        }
        if (onTick)
            onTick();
    }
    QTimer m_timer;
};

// A TCP port on a loopback address that is known to refuse connections for as long as this object lives: a
// socket is bound to it and never listens, so nothing else can listen there and a connection is refused at
// once. With a fixed port, the first loopback address 127.0.0.x (x from 2) where the port is free is taken.
class ClosedPort
{
public:
    explicit ClosedPort(quint16 fixedPort = 0)
    {
        for (int host = fixedPort ? 2 : 1; host < 255 && m_fd < 0; ++host) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(fixedPort);
            a.sin_addr.s_addr = htonl((127u << 24) | quint32(host));
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
                socklen_t len = sizeof a;
                ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
                m_fd = fd;
                m_port = ntohs(a.sin_port);
                m_address = QStringLiteral("127.0.0.%1").arg(host);
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    ~ClosedPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;

    bool ok() const { return m_fd >= 0; }
    QString address() const { return m_address; }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    QString m_address;
};

} // namespace e2e
