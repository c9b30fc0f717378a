#pragma once
// The login service: TCP, one framed packet stream per connection. It answers the version request with
// the required client version, the login request from the account store and the bank request. A
// malformed frame or packet closes that connection only; every connection is served from the event loop,
// so a slow or silent client holds nobody up (and is closed after the idle time).
#include "PlatformConfig.h"
#include "TcpListen.h"

#include <QObject>
#include <QSet>
#include <QTcpServer>

class AccountStore;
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
    LoginService(const PlatformConfig &config, AccountStore &store, QObject *parent = nullptr);
    ~LoginService() override;

    bool listen(QString *error);
    quint16 port() const { return m_server.serverPort(); }
    QHostAddress address() const { return m_server.serverAddress(); }
    int connectionCount() const { return int(m_connections.size()); }

    // Handles one packet of a connection: the reply to send, nothing for a packet that needs no reply,
    // or `close` set for a packet of a known command that is malformed. Plain so that tests can call it.
    struct Outcome
    {
        QByteArray reply;
        bool close = false;
        bool failedLogin = false;
        bool served = false; // a command of this service (others are ignored)
    };
    Outcome handlePacket(const QByteArray &packet, quint32 sessionValue);

signals:
    void coinsMoved(quint32 account); // the bank moved an account's coins
    void connectionClosed(); // for tests and diagnostics

private:
    class Connection;
    void acceptConnections();
    void dropConnection(Connection *c);
    QByteArray loginReply(const QByteArray &packet, bool *failed);
    QByteArray bankReply(const QByteArray &packet, bool *failed);
    void log(const QString &line) const;

    PlatformConfig m_config;
    AccountStore &m_store;
    QTcpServer m_server;
    QSet<Connection *> m_connections;
    AddressCounts m_perAddress;
    quint32 m_serial = 0;
};
