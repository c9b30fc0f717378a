#pragma once
// The sign-in exchange with the login service, run by the hall for the login dialog: connect to the first
// reachable login server of loginsl.dat, check the client version, send the login request and act on the
// reply. The hall owns one instance, hands it the hall socket and routes the outcome to the login dialog
// and its own user panel through the callbacks.
#include "ClientSocketApi.h"
#include "LoginPackets.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QLockFile;

// The login servers of loginsl.dat: dotted addresses in file order (entries that do not resolve are left
// out) and the common port.
struct TLoginServerList
{
    QStringList Servers;
    quint16 ServerPort = 7400;
    bool ReadFailed = false; // the file could not be read at all
};
TLoginServerList LoadLoginServers(const QString &loginslPath,
                                  const std::function<quint32(const QString &)> &resolve);

// The client's own version packed as the login service compares it; logs "版本号得到错误" and gives 0 when
// the version text is not four numbers.
quint32 ClientVersionNumber(const QString &versionText);
// The "FileVersion" text of the program's version resource (ChatRoom.version in the program folder).
QString ClientVersionText();

// One sign-in per account on this computer: a lock named after the main site and the account, released
// when the process ends, however it ends.
class TAccountClaim
{
public:
    explicit TAccountClaim(const QString &lockFolder = QString());
    ~TAccountClaim();
    bool Claim(const QString &mainSite, const QString &account);
    void Release();
    static QString LockName(const QString &mainSite, const QString &account);

private:
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
};

class TSignInExchange : public QObject, public IClientSocketSink
{
    Q_OBJECT
public:
    explicit TSignInExchange(QObject *parent = nullptr);
    ~TSignInExchange() override;

    // The hall socket; nullptr when the component could not be loaded (every sign-in then fails).
    void SetSocket(IClientSocket *socket);
    void SetLoginServersFile(const QString &path) { m_loginslPath = path; }
    void SetResolver(std::function<quint32(const QString &)> resolve) { m_resolve = std::move(resolve); }
    void SetClientVersion(quint32 v) { m_clientVersion = v; }
    // How long a connected server may take to answer before the attempt is given up (0: wait forever).
    void SetReplyTimeout(int ms) { m_replyTimeoutMs = ms; }

    // Reloads the login servers from the file; false when the file could not be read.
    bool ReloadServers();
    const QStringList &LoginServers() const { return m_servers; }
    quint16 ServerPort() const { return m_port; }

    // Begins a sign-in with the texts the providers give at the moment of sending.
    void StartLogin(int flag = 1);

    // What the exchange needs and reports.
    std::function<QString()> AccountText;
    std::function<QString()> PasswordText;
    std::function<QString()> MacAddress;
    std::function<void(const QString &message)> OnLoginFailed;
    // The client is older than the login service requires.
    std::function<void()> OnUpdateRequired;
    // The version the login service required last (packed), and the own one.
    quint32 RequiredVersion() const { return m_requiredVersion; }
    quint32 ClientVersion() const { return m_clientVersion; }
    // The login reply accepted the account; room servers already ordered with the user's network first.
    std::function<void(const loginpkt::LoginReply &reply, const QList<loginpkt::RoomServer> &roomServers)> OnAccepted;

    int LoginRequested() const { return m_loginRequested; }
    quint32 SessionValue() const { return m_sessionValue; }

    // IClientSocketSink
    int32_t OnConnect(int32_t status, int32_t reserved, IClientSocket *socket) override;
    int32_t OnData(const char *packet, int32_t length, IClientSocket *socket) override;
    int32_t OnClose(int32_t reason, IClientSocket *socket) override;

    static QString NoServerText();
    static QString TimeoutText();
    // The login service's certificate was not issued by the platform's authority; the installation has none.
    static QString UntrustedText();
    static QString NoTrustText();

private:
    void connectFirst();
    void fail(const QString &message);
    void armReplyTimer();

    IClientSocket *m_socket = nullptr;
    QString m_loginslPath;
    std::function<quint32(const QString &)> m_resolve;
    QStringList m_servers;
    bool m_untrusted = false; // a server of this attempt presented a certificate that was refused
    quint16 m_port = 7400;
    int m_loginRequested = 0;
    quint32 m_sessionValue = 0;
    quint32 m_requiredVersion = 0;
    quint32 m_clientVersion = 0;
    int m_replyTimeoutMs = 20000;
    bool m_waitingReply = false;
    QTimer m_replyTimer;
};
