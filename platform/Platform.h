#pragma once
// The bundled platform in one object: the account store, the login service, the web service and the room
// service with its rooms, started
// from one configuration. The executable wraps it; tests run it in-process on ephemeral ports.
#include "AccountStore.h"
#include "JanusClient.h"
#include "JanusServer.h"
#include "MediaBroker.h"
#include "LoginService.h"
#include "NodeEventBus.h"
#include "NodeRegistry.h"
#include "RoomLeases.h"
#include "PasswordChecker.h"
#include "PlatformConfig.h"
#include "RoomService.h"
#include "RoomStore.h"
#include "SecureServer.h"
#include "TurnServer.h"
#include "WebService.h"

#include <QObject>
#include <QStringList>

#include <memory>

class Platform : public QObject
{
    Q_OBJECT
public:
    explicit Platform(const PlatformConfig &config, QObject *parent = nullptr);
    ~Platform() override;

    // Opens the store (creating the demo accounts on first start), makes the update signing key and starts
    // listening. False with `error` set when anything cannot be started.
    bool start(QString *error);

    // What to print at start: where the services listen and how to sign in.
    QStringList startupLines() const;

    const PlatformConfig &config() const { return m_config; }
    AccountStore &store() { return m_store; }
    // Every password check of the services goes through it.
    PasswordChecker *passwordChecker() const { return m_checker.get(); }
    LoginService *loginService() const { return m_login.get(); }
    WebService *webService() const { return m_web.get(); }
    RoomStore &roomStore() { return m_roomStore; }
    RoomService *roomService() const { return m_rooms.get(); }
    MediaBroker *mediaBroker() const { return m_broker.get(); }
    JanusServer *janusServer() const { return m_janus.get(); }
    JanusClient *janusClient() const { return m_janusClient.get(); }
    // The TURN relay ([Turn] Enabled), nullptr when it is off or could not start (turnProblem says why).
    TurnServer *turnServer() const { return m_turn.get(); }
    const QString &turnProblem() const { return m_turnProblem; }
    // Why the platform runs without sound and video (empty when the media server was started).
    const QString &mediaProblem() const { return m_mediaProblem; }
    // This node's row among the nodes of the store (nullptr without --node-name).
    NodeRegistry *node() const { return m_node.get(); }
    // The events this node exchanges with the platform's other nodes (nullptr on an SQLite store).
    NodeEventBus *nodeEvents() const { return m_events.get(); }
    // Which rooms this node serves (nullptr without --node-name).
    RoomLeases *roomLeases() const { return m_leases.get(); }
    int demoAccountsCreated() const { return m_demoCreated; }

    static QString databaseFile(const QString &dataDir);
    // The configured store, an SQLite store without a file of its own in databaseFile(dataDir).
    static StoreSettings storeSettings(const PlatformConfig &config);

    // The TLS settings every service listens with (set by start()).
    const TransportSecurity &transportSecurity() const { return m_security; }
    // The authority that issued the platform's own certificate, which clients trust; empty when the
    // configuration gives a certificate of its own.
    QString authorityFile() const;
    // Makes the platform's authority and its certificate for the configured addresses (or reads the one the
    // configuration gives) into `out`.
    static bool prepareTls(const PlatformConfig &config, TransportSecurity *out, QString *error);
    // The bounds of the media signalling, with the capacity the UDP port range gives.
    static MediaBroker::Limits mediaLimits(const PlatformConfig &config);

private:
    bool startMedia(QString *error);
    bool startNode(QString *error);
    bool startNodeEvents(QString *error);
    QHostAddress redirectAddress() const;
    static TransportSecurity forService(const TransportSecurity &base, int maxConnections, int maxPerAddress);
    void startJanus();
    void startTurn();
    static constexpr int MaxJanusRestarts = 5;

    PlatformConfig m_config;
    TransportSecurity m_security;
    AccountStore m_store;
    std::unique_ptr<PasswordChecker> m_checker; // declared before the services: they go first
    std::unique_ptr<LoginService> m_login;
    std::unique_ptr<WebService> m_web;
    RoomStore m_roomStore;
    std::unique_ptr<RoomService> m_rooms;
    std::unique_ptr<MediaBroker> m_broker;
    std::unique_ptr<JanusClient> m_janusClient;
    std::unique_ptr<JanusServer> m_janus;
    std::unique_ptr<TurnServer> m_turn;
    std::unique_ptr<NodeRegistry> m_node;
    std::unique_ptr<NodeEventBus> m_events;
    std::unique_ptr<RoomLeases> m_leases;
    QString m_turnProblem;
    QString m_mediaProblem;
    int m_janusRestarts = 0;
    int m_demoCreated = 0;
};
