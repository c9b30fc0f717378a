/*
 * Accepts TCP connections for the login service and serves their framed packets one at a time.
 * acceptConnections admits each newcomer under the connection limits, perhaps evicting an idle
 * connection, and wraps it in a Connection. The Connection decodes frames and passes each packet
 * to handlePacket. Version requests are answered at once; sign-in and bank requests go through the
 * PasswordChecker, whose callback builds the reply. The Outcome handed back decides whether the
 * Connection writes, restarts its idle timer, counts a failed sign-in or closes. Connections are
 * children of the service and leave through dropConnection.
 */
#include "LoginService.h"
#include "TcpListen.h"

#include "AccountStore.h"
#include "LoginPackets.h"
#include "PasswordChecker.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {
// A client that asks but does not read its replies is dropped once this much waits to be sent.
constexpr qint64 MaxPendingOutput = 256 * 1024;
// What a client sends while its last packet waits for a password check is buffered up to this much; beyond
// it the socket is not read (TCP holds the client back).
constexpr qint64 MaxPendingInput = 64 * 1024;
} // namespace

// One client connection, owned by the service and owning its socket; it exists until close() hands
// it to dropConnection.
class LoginService::Connection : public QObject
{
public:
    Connection(LoginService *service, QTcpSocket *socket, quint32 serial)
        : QObject(service), m_service(service), m_socket(socket), m_serial(serial), m_peer(socket->peerAddress())
    {
        // Reparenting makes the socket go with the Connection when dropConnection deletes it.
        socket->setParent(this);
        // This bound stops reading from the socket while packets pile up behind a pending check.
        socket->setReadBufferSize(MaxPendingInput);
        m_idle.setSingleShot(true);
        // Single-shot, and restarted only by a served answer. With idleSeconds 120 the interval is
        // 120000 ms; a client sending nothing served for that long is closed.
        m_idle.setInterval(service->m_config.idleSeconds * 1000);
        connect(&m_idle, &QTimer::timeout, this, [this] { close("idle"); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { readPackets(); });
        // A loss can raise both this and errorOccurred; the m_closed guard in close() keeps it to
        // one pass, with no reason logged.
        connect(socket, &QTcpSocket::disconnected, this, [this] { close(nullptr); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this] { close(nullptr); });
        m_idle.start();
        m_lastActive = QDeadlineTimer::current().deadline();
    }

    QHostAddress peer() const { return m_peer; }
    // Since when it waits for nothing of the service (ms, monotonic); nothing while a packet is served.
    std::optional<qint64> idleSince() const { return m_waiting ? std::nullopt : std::optional<qint64>(m_lastActive); }

    // graceful: what was written still goes out (bounded in time), otherwise the connection is cut.
    void close(const char *why, bool graceful = false)
    {
        if (m_closed)
            return;
        m_closed = true;
        m_idle.stop();
        if (why)
            m_service->log(QStringLiteral("connection %1 closed: %2").arg(QString::number(m_serial), QLatin1String(why)));
        // Disconnecting first keeps the socket's signals from abort() or a later disconnect from
        // calling back into this object.
        m_socket->disconnect(this);
        if (graceful && m_socket->state() == QAbstractSocket::ConnectedState) {
            CloseAfterWrites(m_socket);
        } else {
            m_socket->abort();
        }
        // Reached once per connection: the service forgets it, lowers its address count and
        // deletes it later.
        m_service->dropConnection(this);
    }

private:
    // Packets are served one at a time: while one waits for its password check the others wait in the
    // decoder and in the socket's (bounded) buffer, so that replies go out in the order of the requests.
    void readPackets()
    {
        // m_reading marks the loop as running. When an answer comes back inside handlePacket,
        // answered() then only clears m_waiting, and this loop takes the next packet itself
        // instead of nesting.
        m_reading = true;
        while (!m_closed && !m_waiting) {
            QByteArray packet;
            const auto r = m_decoder.next(packet);
            if (r == loginpkt::FrameDecoder::NeedMore) {
                // More bytes are read, at most 16 KiB at a time, only when the decoder lacks a
                // whole frame.
                if (m_socket->bytesAvailable() <= 0)
                    break;
                m_decoder.feed(ReadAvailable(*m_socket, 16 * 1024));
                continue;
            }
            if (r == loginpkt::FrameDecoder::Malformed) {
                close("malformed frame");
                break;
            }
            // Set before handlePacket, because the answer may arrive inside that call.
            m_waiting = true;
            SecureServer::requestArrived(m_socket);
            m_service->handlePacket(packet, m_serial, m_peer, this, [this](const Outcome &out) { answered(out); });
        }
        m_reading = false;
    }

    void answered(const Outcome &out)
    {
        m_waiting = false;
        // The time of the answer counts as the last activity, and idleSince() reports it again
        // from now on.
        m_lastActive = QDeadlineTimer::current().deadline();
        // A connection closed while its packet was checked writes nothing.
        if (m_closed)
            return;
        if (out.served)
            m_idle.start(); // commands the service ignores do not keep the connection
        if (out.close) {
            close("malformed packet");
            return;
        }
        if (!out.reply.isEmpty())
            m_socket->write(loginpkt::EncodeFrame(out.reply));
        // With maxFailedLogins 3, the third failed sign-in or bank check sends its refusal and
        // then closes; the count is never reset.
        if (out.failedLogin && ++m_failedLogins >= m_service->m_config.maxFailedLogins) {
            // Let the refusal go out, then end the connection.
            close("too many failed sign-ins", true);
            return;
        }
        // Checked after each write: a client that leaves more than 256 KiB unsent is cut off.
        if (PendingOutput(m_socket) > MaxPendingOutput) {
            close("replies not read");
            return;
        }
        // After an asynchronous answer no loop is running, so reading resumes here; after a
        // synchronous one the running loop goes on.
        if (!m_reading)
            readPackets(); // answered after a check: go on with what arrived meanwhile
    }

    LoginService *m_service;
    QTcpSocket *m_socket;
    quint32 m_serial;
    const QHostAddress m_peer;
    loginpkt::FrameDecoder m_decoder;
    QTimer m_idle;
    int m_failedLogins = 0;
    bool m_closed = false;
    bool m_waiting = false; // a packet waits for its outcome
    bool m_reading = false;
    qint64 m_lastActive = 0;
};

LoginService::LoginService(const PlatformConfig &config, AccountStore &store, PasswordChecker &checker,
                           QObject *parent)
    : QObject(parent), m_config(config), m_store(store), m_checker(checker)
{
    // Up to 64 connections wait in the queue before acceptConnections takes them.
    m_server.setMaxPendingConnections(64);
    m_server.setServiceName(QStringLiteral("login service"));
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
    // Drains every pending connection each time the signal fires.
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        const QHostAddress peer = s->peerAddress();
        // Full: the newcomer takes the place of the longest idle connection of the heaviest address.
        const AdmissionLimits limits{m_config.maxConnections, m_config.maxConnectionsPerAddress};
        const auto admission = AdmitConnection(m_connections, m_perAddress, peer, limits,
                                               [](Connection *c) { return ConnectionSlot{c->peer(), c->idleSince()}; });
        if (admission.refused()) {
            RefuseConnection(s, admission.verdict, peer, limits, m_connections.size(), m_refusals);
            continue;
        }
        // The evicted connection is closed before the newcomer is counted.
        if (admission.evicted) {
            Connection *evicted = *admission.evicted;
            m_refusals.note(QStringLiteral("closed an idle connection of %1 for one of %2: %3 open")
                                .arg(evicted->peer().toString(), peer.toString(), QString::number(m_connections.size())));
            evicted->close("its place went to a connection of a lighter address");
        }
        // Serials start at 1; they name the connection in log lines and are the session value of
        // its version replies.
        auto *c = new Connection(this, s, ++m_serial);
        m_connections.insert(c);
        m_perAddress.add(c->peer());
    }
}

void LoginService::dropConnection(Connection *c)
{
    // remove() succeeds only the first time, so a repeated call neither lowers the address count
    // twice nor deletes twice. deleteLater is needed because this runs inside the Connection's own
    // methods.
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

void LoginService::handlePacket(const QByteArray &packet, quint32 sessionValue, const QHostAddress &peer,
                                QObject *context, OutcomeDone done)
{
    // A default Outcome neither serves, closes nor replies. So a command other than the three
    // handled writes nothing and leaves the idle timer running down.
    Outcome out;
    const auto command = loginpkt::PacketCommand(packet);
    if (!command) {
        out.close = true;
        done(out);
        return;
    }
    switch (*command) {
    case loginpkt::CmdVersionRequest:
        // An unparsable version request closes the connection without being counted as served.
        if (!loginpkt::ParseVersionRequest(packet)) {
            out.close = true;
            break;
        }
        out.reply = loginpkt::BuildVersionReply({sessionValue, m_config.requiredVersion});
        out.served = true;
        break;
    case loginpkt::CmdLoginRequest:
        if (loginpkt::ParseLoginRequest(packet)) {
            // done moves into the checker's callback, which alone calls it.
            login(packet, peer, context, std::move(done));
            return;
        }
        out.close = true;
        out.served = true;
        break;
    case loginpkt::CmdBankRequest:
        if (loginpkt::ParseBankRequest(packet)) {
            bank(packet, peer, context, std::move(done));
            return;
        }
        out.close = true;
        out.served = true;
        break;
    default:
        break; // other commands are not ours: ignored
    }
    done(out);
}

void LoginService::login(const QByteArray &packet, const QHostAddress &peer, QObject *context, OutcomeDone done)
{
    const loginpkt::LoginRequest req = *loginpkt::ParseLoginRequest(packet);
    // An unknown account is checked as number 0, so the checker still runs and decides the
    // verdict.
    const auto account = req.byName ? m_store.findByName(req.name) : m_store.findByNumber(req.number);
    // The password as typed (offset 100) is not looked at: the digest is what proves it.
    m_checker.check(peer, account ? account->number : 0, req.digest, context,
                    [this, req, account, done = std::move(done)](const PasswordChecker::Result &result) {
        Outcome out;
        out.served = true;
        loginpkt::LoginReply reply;
        // A sign-in by name answers with 0 as the number until it succeeds.
        reply.userNumber = req.byName ? 0 : req.number;
        // A refusal the checker gives before comparing any digest is sent as it is; only
        // TooManyFailures among these counts toward the connection's limit.
        if (const QString refusal = result.refusal(); !refusal.isEmpty()) {
            reply.error = refusal;
            out.failedLogin = result.verdict == PasswordChecker::Verdict::TooManyFailures;
            log(QStringLiteral("sign-in refused unchecked: %1").arg(refusal));
        } else if (result.verdict == PasswordChecker::Verdict::NoAccount) {
            reply.error = logintext::unknownAccount();
            out.failedLogin = true;
            log(QStringLiteral("sign-in refused: unknown account"));
        } else if (!result.proven()) {
            reply.error = logintext::wrongPassword();
            out.failedLogin = true;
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
            // The room servers come from the callback when one is set, otherwise from the
            // settings.
            reply.roomServers = m_roomServers ? m_roomServers() : m_config.roomServers;
            log(QStringLiteral("signed in: %1").arg(account->number));
        }
        out.reply = loginpkt::BuildLoginReply(reply);
        done(out);
    });
}

void LoginService::bank(const QByteArray &packet, const QHostAddress &peer, QObject *context, OutcomeDone done)
{
    const loginpkt::BankRequest req = *loginpkt::ParseBankRequest(packet);
    const auto account = m_store.findByNumber(req.userNumber);
    m_checker.check(peer, account ? account->number : 0, req.digest, context,
                    [this, req, done = std::move(done)](const PasswordChecker::Result &result) {
        Outcome out;
        out.served = true;
        // The account as it is now: coins may have moved while the password was checked.
        const auto now = result.proven() ? m_store.findByNumber(req.userNumber) : std::nullopt;
        if (now) {
            out.reply = bankReply(req, *now);
        } else {
            loginpkt::BankReply reply;
            reply.error = result.refusal();
            // Without refusal text, Wrong reads as a wrong password and any other unproven verdict
            // as an unknown account.
            if (reply.error.isEmpty())
                reply.error = result.verdict == PasswordChecker::Verdict::Wrong ? logintext::wrongPassword()
                                                                                : logintext::unknownAccount();
            // Every failed bank check counts toward the connection's limit except the
            // TooManyChecks and Busy verdicts.
            out.failedLogin = result.verdict != PasswordChecker::Verdict::TooManyChecks
                              && result.verdict != PasswordChecker::Verdict::Busy;
            out.reply = loginpkt::BuildBankReply(reply);
        }
        done(out);
    });
}

QByteArray LoginService::bankReply(const loginpkt::BankRequest &req, const AccountRecord &account)
{
    loginpkt::BankReply reply;
    // after starts as the account just read, so a query reports its balances unchanged.
    AccountRecord after = account;
    switch (req.operation) {
    case loginpkt::BankQuery:
        break;
    case loginpkt::BankDeposit:
    case loginpkt::BankWithdraw:
        // The direction flag is true for a deposit; coinsMoved is emitted only when the store
        // reports Done.
        switch (m_store.moveCoins(account.number, req.operation == loginpkt::BankDeposit, req.coins, &after)) {
        case AccountStore::BankResult::Done:
            emit coinsMoved(account.number);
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
    // The balances are filled in whether or not the reply carries an error.
    reply.carried = after.coins;
    reply.banked = after.bank;
    return loginpkt::BuildBankReply(reply);
}
