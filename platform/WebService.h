#pragma once
// The web service of the platform (HTTPS on loopback): the main, mini and management sites the client's web
// address table points at, the registration page that creates accounts, the login banner page, the update
// download with its signature, and the hall's pages: the hall page of a signed-in user with its room links,
// the area pages of the room directory, the directory reply itself and the room search. Pages that show a
// user's own data are served only for a user number whose password digest the account store accepts.
#include "AccountStore.h"
#include "PlatformConfig.h"
#include "SecureServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccountStore;
class PasswordChecker;
class RoomStore;
class QHttpServer;
class WebGate;
class QHttpServerRequest;
class QHttpServerResponder;
class QHttpServerResponse;

// One area of the room directory: a name, a picture of the client's navigation list and its rooms.
struct WebArea
{
    qint32 id = 0;
    QString name;
    qint16 image = 2;     // picture number of the client's navigation list (1 = the first)
    bool allRooms = false; // every room of the store, whatever `rooms` says
    QList<qint32> rooms;
};

// Where the web service learns about rooms: the room store, the live head count of a room (users who can
// be seen; 0 for a room nobody is in) and the port the room service listens on (carried by room links).
struct WebRoomSource
{
    RoomStore *store = nullptr;
    std::function<int(qint32 room)> headCount;
    quint16 roomPort = 0;
};

// A platform node as the management page lists it.
struct WebNodeView
{
    QString name;
    QString roomServers;
    QString rooms; // "room:users" pairs
    qint64 users = 0;
    qint64 secondsLeft = 0; // until its row in the store expires; not live at 0 or below
};

class WebService : public QObject
{
    Q_OBJECT
public:
    WebService(const PlatformConfig &config, AccountStore &store, QObject *parent = nullptr);
    ~WebService() override;

    // The TLS settings to listen with (before listen()).
    void setSecurity(const TransportSecurity &security) { m_security = security; }
    bool listen(QString *error);
    quint16 port() const { return m_port; }
    // The server in front of the HTTP server (null before listen): its connection count and limits.
    WebGate *gate() const { return m_gate; }

    // Until a source is set the hall's pages list no rooms.
    void setRoomSource(WebRoomSource source) { m_rooms = std::move(source); }
    // The nodes of a platform on several machines, listed on the management page.
    void setNodeSource(std::function<QList<WebNodeView>()> source) { m_nodes = std::move(source); }
    // What checks the sign-in of the hall's pages; until one is set they accept none.
    void setPasswordChecker(PasswordChecker *checker) { m_checker = checker; }
    const QList<WebArea> &areas() const { return m_areas; }
    void setAreas(const QList<WebArea> &areas) { m_areas = areas; }
    // The areas of [Areas] in the configuration file (Count, Area1..n = "name,picture,rooms" where rooms is
    // "*" or room numbers separated by blanks); the built-in areas when the section is missing or unusable.
    static QList<WebArea> readAreas(const QString &configPath);
    static QList<WebArea> builtInAreas();

    // The directory reply (GBK): response({"total":..,"area":[..]}). `base` is the site address the area
    // pages are given under ("https://host:port/").
    QByteArray directoryReply(const QString &base) const;
    // The room link of the hall pages: "room:<number>,0,<room service port>,<1 when it has a password>".
    QString roomLink(qint32 room, bool hasPassword) const;

    // The update program's signature file, made by the platform's key; empty when there is no update.
    QByteArray updateSignature(QString *error = nullptr);

private:
    QHttpServerResponse registerPage(const QHttpServerRequest &request);
    QHttpServerResponse registerSubmit(const QHttpServerRequest &request);
    QHttpServerResponse registeredPage(quint32 number, const QString &password, const QString &nickname);
    QHttpServerResponse updateDownload(bool signature);
    // Registrations are limited per address, and over all addresses by a ceiling one address cannot reach.
    bool registrationAllowed(const QHostAddress &from);

    struct RoomView
    {
        qint32 number = 0;
        QString name;
        bool hasPassword = false;
        bool closed = false;
        int heads = 0;
    };
    QList<RoomView> roomViews() const;
    QString roomCards(const QList<RoomView> &rooms) const;
    QString siteBase(const QHttpServerRequest &request) const;
    // Answers a page for the account of a user number and password digest: `page` makes it when the digest
    // proves the account's password, otherwise the sign-in page (or why the check was refused) goes out.
    // The password is checked off this thread, so the answer may come after this returns; nothing is
    // written to a connection that has closed by then.
    using UserPage = std::function<QHttpServerResponse(const AccountRecord &user)>;
    // The management page: its sign-in form, or for a site manager the rooms with their head counts.
    QHttpServerResponse managePage(const std::optional<AccountRecord> &user) const;
    void signedInUser(const QHttpServerRequest &request, const QString &number, const QString &digest,
                      QHttpServerResponder &&responder, UserPage page);
    void hallPage(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void areaPage(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void searchPage(const QHttpServerRequest &request, QHttpServerResponder &&responder);

    PlatformConfig m_config;
    TransportSecurity m_security;
    AccountStore &m_store;
    PasswordChecker *m_checker = nullptr;
    WebRoomSource m_rooms;
    std::function<QList<WebNodeView>()> m_nodes;
    QList<WebArea> m_areas;
    std::unique_ptr<QHttpServer> m_http;
    WebGate *m_gate = nullptr;
    quint16 m_port = 0;

    QElapsedTimer m_registrationWindow;
    qint64 m_globalWindowStart = 0;
    int m_registrationsInWindow = 0;
    QHash<QString, std::pair<qint64, int>> m_registrationsByAddress; // window start (ms), registrations

    // The signature is made once per version of the update file.
    QDateTime m_signedModified;
    qint64 m_signedSize = -1;
    QByteArray m_signature;
};
