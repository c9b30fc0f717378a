#pragma once
// The room service: TCP, the room protocol of common/RoomProtocol.h. Clients enter a room with their
// account's password digest (and the room password when the room has one), see who is present, chat, and
// run the room within the rights their stored level and rank and their role in the room give them: every
// right is decided here, never taken from the client.
//
// Everything runs in the thread of the event loop, but for the key stretching of password checks, which
// runs on PasswordChecker's workers while the connection's further frames wait. Nothing blocks on a
// client: what a client is sent waits in its own socket buffer, and a client that lets more than the
// configured amount pile up is dropped; a client that sends nothing for the idle time is dropped; a
// malformed frame or message closes that connection only.
//
// The service is the network side: connections, frames, and the table that hands each request to the part
// that serves it. The parts (entry, chat, microphones, money, settings) share the rooms through one
// roomservice::Hub and reach a connection only through roomservice::Link.
#include "PlatformConfig.h"
#include "RoomProtocol.h"
#include "RoomServiceChat.h"
#include "RoomServiceEntry.h"
#include "RoomServiceHub.h"
#include "RoomServiceMics.h"
#include "RoomServiceMoney.h"
#include "RoomServiceSettings.h"
#include "RoomServiceTexts.h"
#include "SecureServer.h"
#include "TcpListen.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <QTimer>

#include <functional>

class AccountStore;
class RoomLeases;
class RoomStore;

class RoomService : public QObject, private roomservice::Link
{
    Q_OBJECT
public:
    RoomService(const PlatformConfig &config, AccountStore &accounts, RoomStore &rooms, PasswordChecker &checker,
                QObject *parent = nullptr);
    ~RoomService() override;

    // The TLS settings to listen with (before listen()).
    void setSecurity(const TransportSecurity &security) { m_server.setSecurity(security); }
    bool listen(QString *error);
    quint16 port() const { return m_server.serverPort(); }
    QHostAddress address() const { return m_server.serverAddress(); }

    int connectionCount() const { return int(m_connections.size()); }
    // Users present in a room (invisible ones included).
    int memberCount(qint32 room) const;
    // Users present in a room whom the others can see (the head count the room directory shows).
    int visibleMemberCount(qint32 room) const;

    // Media: who may publish and receive which stream, for the media signalling; and the signalling that is
    // told of every change (nullptr = none: no media keys are issued). signalPort goes into the keys.
    MediaBroker::Policy mediaPolicy() { return m_mics.mediaPolicy(); }
    void setMediaBroker(MediaBroker *broker, quint16 signalPort) { m_mics.setMediaBroker(broker, signalPort); }
    // The TURN relay's credentials for an account: sent after each media key and to every holder of a key
    // again each `refreshSeconds`, before they expire. Not set: no relay is offered.
    void setMediaRelay(std::function<roomproto::MediaRelay(qint32 account)> issue, int refreshSeconds)
    {
        m_mics.setMediaRelay(std::move(issue), refreshSeconds);
    }
    // The stream number of a user's microphone in a room, 0 when he holds none (for tests).
    quint16 mediaStreamOf(qint32 room, qint32 account) const { return m_mics.mediaStreamOf(room, account); }

    // Several nodes on one store: the rooms' leases say which rooms this node serves. Entries of a room another
    // node serves are sent there; the members of a room this node lost are told to enter again (and so reach
    // the node that serves it now).
    void setRoomLeases(RoomLeases *leases);

    // Tells every room connection of the account its coins and gift points as the store holds them now
    // (after the bank moved coins, say).
    void reportStoredBalance(quint32 account) { m_money.reportStoredBalance(account); }

    // The platform's other nodes: what must reach their rooms too goes to `publish` (horns and system
    // notices, balances, nicknames and faces, seals, a site manager's kicks); what they publish comes in through
    // deliverFromOtherNode().
    void setOtherNodes(std::function<void(const nodeevent::Event &)> publish) { m_hub.otherNodes = std::move(publish); }
    void deliverFromOtherNode(const nodeevent::Event &e);

    // The gift transactions (for tests and the benchmarks: what each moved).
    GiftLedger &giftLedger() { return m_money.ledger(); }
    int giftCount(bool world) const { return m_money.giftCount(world); }

    // Ends every seal whose time is up at the given moment (seconds since the epoch); runs every 30 seconds
    // with the current time.
    void expireSeals(qint64 atSeconds) { m_money.expireSeals(atSeconds); }
    // Ends the city titles (levels 100 and 200) now: the accounts take the level of their rank and every
    // room is told.
    void resetCityTitles() { m_settings.resetCityTitles(); }

signals:
    void connectionClosed(); // for tests and diagnostics

private:
    class Connection;

    void acceptConnections();
    void closeConnection(Connection *c, const char *why, bool graceful = false);
    // Closes the connections that said nothing for longer than they may (before entering: took too long to).
    void closeQuietConnections();
    void readFrames(Connection *c);
    // False for a malformed message (the connection is closed).
    bool handle(Connection *c, const roomproto::Frame &f);

    // One handler per request of a room member; false closes the connection (a malformed message).
    using RequestHandler = std::function<bool(RoomService &, Connection *, const roomproto::Frame &)>;
    static const QHash<uint32_t, RequestHandler> &requestHandlers();
    template <class M> static RequestHandler on(void (*act)(RoomService &, Connection *, const M &));
    static RequestHandler refused(QString (*text)());

    // What the parts may do to a member's connection.
    void send(roomservice::Member &m, const QByteArray &frame) override;
    void close(roomservice::Member &m, const char *why, bool graceful) override;
    void checkPassword(roomservice::Member &m, quint32 account, const QString &digest,
                       std::function<void(const PasswordChecker::Result &)> then) override;
    void entered(roomservice::Member &m) override;

    void log(const QString &line) const { m_hub.log(line); }

    PasswordChecker &m_checker;
    SecureServer m_server;
    AddressCounts m_perAddress;
    RefusalLog m_refusals{QStringLiteral("room service")};
    QSet<Connection *> m_connections;
    quint32 m_serial = 0;
    QTimer m_quietSweep;

    roomservice::Hub m_hub;
    roomservice::MicPart m_mics;
    roomservice::EntryPart m_entry;
    roomservice::ChatPart m_chat;
    roomservice::MoneyPart m_money;
    roomservice::SettingsPart m_settings;
};
