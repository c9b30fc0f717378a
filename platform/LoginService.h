#pragma once
// The login service: TCP, one framed packet stream per connection. It answers the version request with
// the required client version, the login request from the account store and the bank request. A
// malformed frame or packet closes that connection only; every connection is served from the event loop,
// so a slow or silent client holds nobody up (and is closed after the idle time). Passwords are checked off
// that thread (PasswordChecker); a connection's next packet waits for the answer to the one before.
#include "PlatformConfig.h"
#include "TcpListen.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include "SecureServer.h"

#include <QTcpServer>

#include <functional>

class AccountStore;
struct AccountRecord;
class PasswordChecker;
namespace loginpkt {
struct BankRequest;
}
class QTcpSocket;

// The server's texts for refused requests.
namespace logintext {
inline QString unknownAccount() { return QStringLiteral("该用户不存在，请检查您输入的帐号！"); }
inline QString wrongPassword() { return QStringLiteral("密码错误，请重新输入！"); }
inline QString bankNotEnoughCarried() { return QStringLiteral("您携带的金币不足！"); }
inline QString bankNotEnoughBanked() { return QStringLiteral("您银行里的金币不足！"); }
inline QString bankBadAmount() { return QStringLiteral("金币数量不正确！"); }
inline QString bankBadOperation() { return QStringLiteral("不支持的银行操作！"); }
inline QString serviceFault() { return QStringLiteral("服务器忙，请稍后再试！"); }
} // namespace logintext

class LoginService : public QObject
{
    Q_OBJECT
public:
    LoginService(const PlatformConfig &config, AccountStore &store, PasswordChecker &checker,
                 QObject *parent = nullptr);
    ~LoginService() override;

    // The TLS settings to listen with (before listen()).
    void setSecurity(const TransportSecurity &security) { m_server.setSecurity(security); }
    // Where the room servers of a sign-in's reply come from (the live nodes of the platform); by default the
    // configured [RoomServers].
    void setRoomServers(std::function<QStringList()> source) { m_roomServers = std::move(source); }
    bool listen(QString *error);
    quint16 port() const { return m_server.serverPort(); }
    QHostAddress address() const { return m_server.serverAddress(); }
    int connectionCount() const { return int(m_connections.size()); }

    // Handles one packet of a connection from `peer`: the reply to send, nothing for a packet that needs no
    // reply, or `close` set for a packet of a known command that is malformed. `done` gets the outcome at
    // once when no password is checked, otherwise once the check is done, on this object's thread, and only
    // while `context` lives (a connection's packets wait for the outcome of the one before).
    struct Outcome
    {
        QByteArray reply;
        bool close = false;
        bool failedLogin = false;
        bool served = false; // a command of this service (others are ignored)
    };
    using OutcomeDone = std::function<void(const Outcome &)>;
    void handlePacket(const QByteArray &packet, quint32 sessionValue, const QHostAddress &peer, QObject *context,
                      OutcomeDone done);

signals:
    void coinsMoved(quint32 account); // the bank moved an account's coins
    void connectionClosed(); // for tests and diagnostics

private:
    class Connection;
    void acceptConnections();
    void dropConnection(Connection *c);
    void login(const QByteArray &packet, const QHostAddress &peer, QObject *context, OutcomeDone done);
    void bank(const QByteArray &packet, const QHostAddress &peer, QObject *context, OutcomeDone done);
    QByteArray bankReply(const loginpkt::BankRequest &req, const AccountRecord &account);
    void log(const QString &line) const;

    PlatformConfig m_config;
    std::function<QStringList()> m_roomServers;
    AccountStore &m_store;
    PasswordChecker &m_checker;
    SecureServer m_server;
    QSet<Connection *> m_connections;
    AddressCounts m_perAddress;
    RefusalLog m_refusals{QStringLiteral("login service")};
    quint32 m_serial = 0;
};
