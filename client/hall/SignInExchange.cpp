/*
 * Loads the login server list, packs the client version, keeps one sign-in per account with a lock
 * file, and runs the sign-in over an IClientSocket. StartLogin connects to the first listed
 * server. Each failed connection drops that server and tries the next one. A successful connection
 * sends the version request and arms the reply timer. The version reply either stops at a version
 * mismatch or sends the login request, and the login reply ends in OnLoginFailed or OnAccepted.
 * The timer, fail and OnClose share m_waitingReply and m_replyTimer, so a stalled or dropped
 * connection ends the wait with TimeoutText.
 */
#include "SignInExchange.h"

#include "CommonServices.h"
#include "IniFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace {
// Milliseconds of the monotonic clock, as a 32-bit tick count.
quint32 tickCount()
{
    // The count is cut to 32 bits, so it wraps every 2^32 ms, which is about 49.7 days.
    QElapsedTimer t;
    t.start();
    return quint32(t.msecsSinceReference());
}
} // namespace

TLoginServerList LoadLoginServers(const QString &loginslPath, const std::function<quint32(const QString &)> &resolve)
{
    TLoginServerList out;
    QFileInfo fi(loginslPath);
    // A missing or unreadable file gives an empty list with ReadFailed set and the default port
    // 7400, which ReloadServers turns into false.
    if (!fi.isFile() || !fi.isReadable()) {
        out.ReadFailed = true;
        return out;
    }
    IniFile ini(loginslPath);
    const QString section = QStringLiteral("server");
    const int count = ini.readInteger(section, QStringLiteral("ServerCount"), 0);
    const int port = ini.readInteger(section, QStringLiteral("ServerPort"), 7400);
    // The cast to quint16 keeps only the low 16 bits, so a configured 70000 becomes port 4464.
    out.ServerPort = quint16(port);
    // A hostile count must not make us loop for long: no installation lists more than a few hundred.
    for (int i = 1; i <= qMin(count, 256); ++i) {
        // The keys are Server1 to ServerN, and a blank entry is skipped without stopping the scan,
        // so Server3 is still read when Server2 is empty.
        const QString host = ini.readString(section, QStringLiteral("Server%1").arg(i)).trimmed();
        if (host.isEmpty())
            continue;
        // A resolver injected through SetResolver replaces HostToIp. A result of 0 counts as
        // unresolved and the entry is dropped, so Servers holds resolved dotted addresses rather
        // than the names as written.
        const quint32 addr = resolve ? resolve(host) : HostToIp(host);
        if (addr != 0)
            out.Servers.append(IpToText(addr));
    }
    return out;
}

QString ClientVersionText()
{
    return ProgramVersionText();
}

quint32 ClientVersionNumber(const QString &versionText)
{
    const auto v = loginpkt::PackVersionText(versionText);
    // An empty optional logs the text and the message and gives 0 as the client's version.
    if (!v) {
        WriteLog(versionText);
        WriteLog(QStringLiteral("版本号得到错误"));
        return 0;
    }
    return *v;
}

TAccountClaim::TAccountClaim(const QString &lockFolder)
    : m_folder(lockFolder)
{
    // An empty lockFolder picks the per-user runtime directory, or the temp directory when there
    // is none; the folder is created only by Claim.
    if (m_folder.isEmpty()) {
        QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (base.isEmpty())
            base = QDir::tempPath();
        m_folder = base + QStringLiteral("/quilvane-accounts");
    }
}

TAccountClaim::~TAccountClaim() { Release(); }

QString TAccountClaim::LockName(const QString &mainSite, const QString &account)
{
    // The name mixes an address and a user's text: hash it so that no character can leave the folder.
    const QByteArray key = (QStringLiteral("Hall") + mainSite + account).toUtf8();
    // The same site and account always give the same 64-hex-digit name, so two processes signing
    // in to one account meet on one file.
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) + QStringLiteral(".lock");
}

bool TAccountClaim::Claim(const QString &mainSite, const QString &account)
{
    // Releasing first keeps at most one lock per TAccountClaim. A failed Claim leaves an unlocked
    // m_lock, which Release handles through isLocked.
    Release();
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(m_folder + QLatin1Char('/') + LockName(mainSite, account));
    // A lock is stale only when its process has ended, never because it is old.
    m_lock->setStaleLockTime(0);
    // A zero timeout returns at once: false when another running process holds this account's
    // lock.
    if (m_lock->tryLock(0))
        return true;
    return false;
}

void TAccountClaim::Release()
{
    if (m_lock) {
        if (m_lock->isLocked())
            m_lock->unlock();
        m_lock.reset();
    }
}

TSignInExchange::TSignInExchange(QObject *parent)
    : QObject(parent)
{
    // The version is packed once here from the version text; SetClientVersion can replace it
    // later.
    m_clientVersion = ClientVersionNumber(ClientVersionText());
    m_replyTimer.setSingleShot(true);
    connect(&m_replyTimer, &QTimer::timeout, this, [this] {
        if (!m_waitingReply)
            return;
        // The wait is cleared before Close, so if Close leads to OnClose, that handler finds no
        // answer awaited and does not report a second failure.
        m_waitingReply = false;
        if (m_socket)
            m_socket->Close(0);
        fail(TimeoutText());
    });
}

TSignInExchange::~TSignInExchange()
{
    // The sink is detached so that the socket no longer calls into a destroyed exchange.
    if (m_socket)
        m_socket->SetSink(nullptr);
}

QString TSignInExchange::NoServerText() { return QStringLiteral("无法获取到登录服务器IP，请检查网络状况！"); }
QString TSignInExchange::TimeoutText() { return QStringLiteral("与服务器连接超时！请检查网络状况！"); }
QString TSignInExchange::UntrustedText()
{
    return QStringLiteral("服务器的证书不是本平台签发的，连接已拒绝！请确认网络安全，或向管理员索取正确的平台证书（platform-ca.pem）。");
}
QString TSignInExchange::NoTrustText()
{
    return QStringLiteral("程序目录中缺少平台证书（platform-ca.pem），无法建立加密连接！请重新安装程序。");
}

void TSignInExchange::SetSocket(IClientSocket *socket)
{
    // The old socket is detached before the new one is taken. A nullptr leaves StartLogin failing
    // with TimeoutText.
    if (m_socket)
        m_socket->SetSink(nullptr);
    m_socket = socket;
    if (m_socket)
        m_socket->SetSink(this);
}

bool TSignInExchange::ReloadServers()
{
    const TLoginServerList list = LoadLoginServers(m_loginslPath, m_resolve);
    // The list and port are replaced even on a read failure, with an empty list and port 7400.
    m_servers = list.Servers;
    m_port = list.ServerPort;
    return !list.ReadFailed;
}

void TSignInExchange::fail(const QString &message)
{
    // The wait is cleared and the timer stopped before the callback, so a callback that starts a
    // new login begins from a clean state.
    m_waitingReply = false;
    m_replyTimer.stop();
    if (OnLoginFailed)
        OnLoginFailed(message);
}

void TSignInExchange::armReplyTimer()
{
    m_waitingReply = true;
    if (m_replyTimeoutMs > 0)
        m_replyTimer.start(m_replyTimeoutMs);
}

void TSignInExchange::StartLogin(int flag)
{
    // A flag of 0 records the version reply but sends no login request. m_untrusted is reset for
    // each attempt.
    m_loginRequested = flag;
    m_untrusted = false;
    // Failed connections consume m_servers, so a list emptied by an earlier attempt is read again
    // from the file.
    if (m_servers.isEmpty())
        ReloadServers();
    if (m_servers.isEmpty()) {
        fail(NoServerText());
        return;
    }
    if (!m_socket) {
        fail(TimeoutText());
        return;
    }
    connectFirst();
}

void TSignInExchange::connectFirst()
{
    // The first entry is always the server being tried; OnConnect removes it on failure, so the
    // next call reaches the next server.
    const QByteArray addr = m_servers.first().toLatin1();
    m_socket->Connect(addr.constData(), m_port);
}

int32_t TSignInExchange::OnConnect(int32_t status, int32_t, IClientSocket *)
{
    // The whole attempt ends here without trying the remaining servers.
    if (status == IClientSocket::ConnectNoTrust) {
        fail(NoTrustText()); // every server would be refused alike
        return -1;
    }
    if (status != 0) {
        // The flag stays set for the rest of the attempt. For example, if server A refuses the
        // certificate and server B times out, the emptied list reports UntrustedText.
        m_untrusted = m_untrusted || status == IClientSocket::ConnectUntrusted;
        if (!m_servers.isEmpty())
            m_servers.removeFirst();
        if (!m_servers.isEmpty())
            connectFirst();
        else
            fail(m_untrusted ? UntrustedText() : TimeoutText());
        return -1;
    }
    if (m_servers.isEmpty() || !m_socket)
        return -1;
    loginpkt::VersionRequest req;
    // The server address sent is resolved again from the dotted text of the connected entry.
    req.serverAddr = m_resolve ? m_resolve(m_servers.first()) : HostToIp(m_servers.first());
    req.serverPort = m_port;
    req.account = loginpkt::AccountNumberOrZero(AccountText ? AccountText() : QString());
    const QByteArray packet = loginpkt::BuildVersionRequest(req);
    m_socket->Send(packet.constData(), int32_t(packet.size()));
    // Now the version reply is awaited, with the timer running when a timeout is set.
    armReplyTimer();
    return -1;
}

int32_t TSignInExchange::OnData(const char *packet, int32_t length, IClientSocket *)
{
    // A negative length is treated as empty. Packets without a readable command are ignored.
    const QByteArray data(packet, qMax(0, length));
    const auto cmd = loginpkt::PacketCommand(data);
    if (!cmd)
        return -1;
    if (*cmd == loginpkt::CmdVersionReply) {
        const auto reply = loginpkt::ParseVersionReply(data);
        if (!reply)
            return -1; // too short to hold its fields: ignored
        // These values are stored even when no login was requested, so RequiredVersion and
        // SessionValue report a version-only check.
        m_sessionValue = reply->sessionValue;
        m_requiredVersion = reply->requiredVersion;
        if (m_loginRequested == 0)
            return -1;
        // Any difference, older or newer, goes to OnUpdateRequired. The wait stops, the socket is
        // left open and OnLoginFailed is not called.
        if (reply->requiredVersion != m_clientVersion) {
            m_waitingReply = false;
            m_replyTimer.stop();
            if (OnUpdateRequired)
                OnUpdateRequired();
            return -1;
        }
        // The account, password and MAC address are read at this moment. Without a MacAddress
        // provider, GetMacAddress is used.
        const loginpkt::LoginRequest req = loginpkt::MakeLoginRequest(
            AccountText ? AccountText() : QString(), PasswordText ? PasswordText() : QString(),
            MacAddress ? MacAddress() : GetMacAddress(), tickCount());
        const QByteArray out = loginpkt::BuildLoginRequest(req);
        if (m_socket)
            m_socket->Send(out.constData(), int32_t(out.size()));
        // Re-arming restarts the timer, so the login reply gets its own full timeout.
        armReplyTimer();
        return -1;
    }
    if (*cmd == loginpkt::CmdLoginReply) {
        const auto reply = loginpkt::ParseLoginReply(data);
        if (!reply)
            return -1;
        // Any parsed login reply ends the wait before either callback runs.
        m_waitingReply = false;
        m_replyTimer.stop();
        if (!reply->error.isEmpty()) {
            fail(reply->error);
            return -1;
        }
        // The same resolver used for login servers orders the room servers by the reply's network
        // kind.
        const auto resolve = m_resolve ? m_resolve : [](const QString &h) { return HostToIp(h); };
        const QList<loginpkt::RoomServer> servers = loginpkt::OrderRoomServers(reply->roomServers, reply->netKind, resolve);
        if (OnAccepted)
            OnAccepted(*reply, servers);
        return -1;
    }
    return -1; // other commands are not ours
}

int32_t TSignInExchange::OnClose(int32_t, IClientSocket *)
{
    // A connection that ends while an answer is awaited would otherwise leave the dialog locked.
    if (m_waitingReply)
        fail(TimeoutText());
    return 0;
}
