#include "LoginService.h"
#include "TcpListen.h"

#include "AccountStore.h"
#include "LoginPackets.h"

#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {
// A client that asks but does not read its replies is dropped once this much waits to be sent.
constexpr qint64 MaxPendingOutput = 256 * 1024;
} // namespace

class LoginService::Connection : public QObject
{
public:
    Connection(LoginService *service, QTcpSocket *socket, quint32 serial)
        : QObject(service), m_service(service), m_socket(socket), m_serial(serial), m_peer(socket->peerAddress())
    {
        socket->setParent(this);
        m_idle.setSingleShot(true);
        m_idle.setInterval(service->m_config.idleSeconds * 1000);
        connect(&m_idle, &QTimer::timeout, this, [this] { close("idle"); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { readPackets(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { close(nullptr); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this] { close(nullptr); });
        m_idle.start();
    }

    QHostAddress peer() const { return m_peer; }

    // graceful: what was written still goes out (bounded in time), otherwise the connection is cut.
    void close(const char *why, bool graceful = false)
    {
        if (m_closed)
            return;
        m_closed = true;
        m_idle.stop();
        if (why)
            m_service->log(QStringLiteral("connection %1 closed: %2").arg(QString::number(m_serial), QLatin1String(why)));
        m_socket->disconnect(this);
        if (graceful && m_socket->state() == QAbstractSocket::ConnectedState) {
            QTcpSocket *s = m_socket;
            s->setParent(nullptr);
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QTimer::singleShot(5000, s, [s] {
                s->abort();
                s->deleteLater();
            });
            s->disconnectFromHost();
        } else {
            m_socket->abort();
        }
        m_service->dropConnection(this);
    }

private:
    void readPackets()
    {
        while (!m_closed && m_socket->bytesAvailable() > 0) {
            m_decoder.feed(m_socket->read(16 * 1024));
            QByteArray packet;
            for (;;) {
                const auto r = m_decoder.next(packet);
                if (r == loginpkt::FrameDecoder::NeedMore)
                    break;
                if (r == loginpkt::FrameDecoder::Malformed) {
                    close("malformed frame");
                    return;
                }
                const Outcome out = m_service->handlePacket(packet, m_serial);
                if (out.served)
                    m_idle.start(); // commands the service ignores do not keep the connection
                if (out.close) {
                    close("malformed packet");
                    return;
                }
                if (!out.reply.isEmpty())
                    m_socket->write(loginpkt::EncodeFrame(out.reply));
                if (out.failedLogin && ++m_failedLogins >= m_service->m_config.maxFailedLogins) {
                    // Let the refusal go out, then end the connection.
                    close("too many failed sign-ins", true);
                    return;
                }
                if (m_socket->bytesToWrite() > MaxPendingOutput) {
                    close("replies not read");
                    return;
                }
            }
        }
    }

    LoginService *m_service;
    QTcpSocket *m_socket;
    quint32 m_serial;
    const QHostAddress m_peer;
    loginpkt::FrameDecoder m_decoder;
    QTimer m_idle;
    int m_failedLogins = 0;
    bool m_closed = false;
};

LoginService::LoginService(const PlatformConfig &config, AccountStore &store, QObject *parent)
    : QObject(parent), m_config(config), m_store(store)
{
    m_server.setMaxPendingConnections(64);
    connect(&m_server, &QTcpServer::newConnection, this, &LoginService::acceptConnections);
    ResumeAcceptingAfterErrors(m_server);
}

LoginService::~LoginService()
{
    m_server.close();
    // The connections are children and go with this object.
}

bool LoginService::listen(QString *error)
{
    return ListenForService(m_server, "login service", m_config.loginAddress, m_config.loginPort, error);
}

void LoginService::acceptConnections()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        if (m_connections.size() >= m_config.maxConnections) {
            log(QStringLiteral("connection refused: %1 open").arg(m_connections.size()));
            s->abort();
            s->deleteLater();
            continue;
        }
        if (m_perAddress.count(s->peerAddress()) >= m_config.maxConnectionsPerAddress) {
            log(QStringLiteral("connection refused: %1 open from its address").arg(m_config.maxConnectionsPerAddress));
            s->abort();
            s->deleteLater();
            continue;
        }
        auto *c = new Connection(this, s, ++m_serial);
        m_connections.insert(c);
        m_perAddress.add(c->peer());
    }
}

void LoginService::dropConnection(Connection *c)
{
    if (m_connections.remove(c)) {
        m_perAddress.remove(c->peer());
        c->deleteLater();
        emit connectionClosed();
    }
}

void LoginService::log(const QString &line) const
{
    if (!m_config.verbose)
        return;
    QTextStream(stderr) << "login service: " << line << Qt::endl;
}

LoginService::Outcome LoginService::handlePacket(const QByteArray &packet, quint32 sessionValue)
{
    Outcome out;
    const auto command = loginpkt::PacketCommand(packet);
    if (!command) {
        out.close = true;
        return out;
    }
    switch (*command) {
    case loginpkt::CmdVersionRequest: {
        if (!loginpkt::ParseVersionRequest(packet)) {
            out.close = true;
            break;
        }
        out.reply = loginpkt::BuildVersionReply({sessionValue, m_config.requiredVersion});
        out.served = true;
        break;
    }
    case loginpkt::CmdLoginRequest:
        if (!loginpkt::ParseLoginRequest(packet))
            out.close = true;
        else
            out.reply = loginReply(packet, &out.failedLogin);
        out.served = true;
        break;
    case loginpkt::CmdBankRequest:
        if (!loginpkt::ParseBankRequest(packet))
            out.close = true;
        else
            out.reply = bankReply(packet, &out.failedLogin);
        out.served = true;
        break;
    default:
        break; // other commands are not ours: ignored
    }
    return out;
}

QByteArray LoginService::loginReply(const QByteArray &packet, bool *failed)
{
    const loginpkt::LoginRequest req = *loginpkt::ParseLoginRequest(packet);
    loginpkt::LoginReply reply;
    reply.userNumber = req.byName ? 0 : req.number;

    const auto account = req.byName ? m_store.findByName(req.name) : m_store.findByNumber(req.number);
    // The password as typed (offset 100) is not looked at: the digest is what proves it.
    if (!account) {
        reply.error = logintext::unknownAccount();
        *failed = true;
        log(QStringLiteral("sign-in refused: unknown account"));
    } else if (!m_store.checkPassword(account->number, req.digest)) {
        reply.error = logintext::wrongPassword();
        *failed = true;
        log(QStringLiteral("sign-in refused: wrong password for %1").arg(account->number));
    } else {
        reply.userNumber = account->number;
        reply.nickname = account->nickname;
        reply.face = account->face;
        reply.points = account->points;
        reply.coins = account->coins;
        reply.level = account->level;
        reply.rank = account->rank;
        reply.star = account->star;
        reply.netKind = account->netKind;
        reply.roomServers = m_config.roomServers;
        log(QStringLiteral("signed in: %1").arg(account->number));
    }
    return loginpkt::BuildLoginReply(reply);
}

QByteArray LoginService::bankReply(const QByteArray &packet, bool *failed)
{
    const loginpkt::BankRequest req = *loginpkt::ParseBankRequest(packet);
    loginpkt::BankReply reply;
    const auto account = m_store.findByNumber(req.userNumber);
    if (!account || !m_store.checkPassword(account->number, req.digest)) {
        reply.error = account ? logintext::wrongPassword() : logintext::unknownAccount();
        *failed = true;
        return loginpkt::BuildBankReply(reply);
    }
    AccountRecord after = *account;
    switch (req.operation) {
    case loginpkt::BankQuery:
        break;
    case loginpkt::BankDeposit:
    case loginpkt::BankWithdraw:
        switch (m_store.moveCoins(account->number, req.operation == loginpkt::BankDeposit, req.coins, &after)) {
        case AccountStore::BankResult::Done:
            emit coinsMoved(account->number);
            break;
        case AccountStore::BankResult::NotEnoughCarried:
            reply.error = logintext::bankNotEnoughCarried();
            break;
        case AccountStore::BankResult::NotEnoughBanked:
            reply.error = logintext::bankNotEnoughBanked();
            break;
        case AccountStore::BankResult::BadAmount:
            reply.error = logintext::bankBadAmount();
            break;
        case AccountStore::BankResult::NoAccount:
            reply.error = logintext::unknownAccount();
            break;
        case AccountStore::BankResult::Failed:
            reply.error = logintext::serviceFault();
            break;
        }
        break;
    default:
        reply.error = logintext::bankBadOperation();
        break;
    }
    reply.carried = after.coins;
    reply.banked = after.bank;
    return loginpkt::BuildBankReply(reply);
}
