#pragma once
// The client's side of the room engine component (interfaces/ClientEngineInf.h): its loader, and what a
// room window keeps to enter its room.
#include "ClientEngineInf.h"

#include <QLibrary>
#include <QList>
#include <QString>

#include <cstdint>

// The room service's port when a room link gives none.
inline constexpr uint16_t DefaultRoomPort = 7410;

// What a room window keeps to (re)enter its room: the room link's values, the signed-in account and the
// room servers of the login reply, in the hall's order.
struct TRoomEntry
{
    int32_t RoomNumber = 0;
    int32_t Account = 0;
    QString RoomPassword;      // as typed; empty when the room has none or the user is not asked
    QString PasswordDigest;    // MD5 of the account password, 32 lower-case hexadecimal digits
    uint16_t Port = DefaultRoomPort;
    bool Hidden = false;       // enter invisibly (the service grants it only to the levels that may)
    QList<uint32_t> Servers;   // IPv4, network byte order
};

// The connect steps of a room window after its hint text: BeginConnect, AddServer for every server in
// order, EnterRoom with the entry and the count of rooms entered. Returns EnterRoom's result (-1 without an
// engine).
int32_t ConnectRoomEngine(IClientEngine *engine, const TRoomEntry &entry, int32_t roomsEntered);

// Loader and holder of one room window's engine.
class TClientEngineHelper
{
public:
    // folder: where the component library lies; empty = the program folder.
    explicit TClientEngineHelper(const QString &folder = QString());
    ~TClientEngineHelper();
    TClientEngineHelper(const TClientEngineHelper &) = delete;
    TClientEngineHelper &operator=(const TClientEngineHelper &) = delete;

    // Closes any instance, loads the library and creates a new engine. False when the library or its factory
    // is missing or the factory gives nothing; ErrorString() says why.
    bool CreateInstance();
    // Shutdown, then releases the engine. The library stays loaded (a release from inside one of the
    // engine's callbacks finishes in library code a moment later).
    void CloseInstance();

    IClientEngine *Engine() const { return m_engine; }
    QString ErrorString() const { return m_error; }

    // Full path of the component library in a folder ("" = the program folder).
    static QString LibraryPath(const QString &folder = QString());
    // Start-up: loads the library and hands it the application object. False, with `error` set, when the
    // library or its SetApplication export is missing; the program must not go on then.
    static bool HandApplication(QCoreApplication *app, QString *error, const QString &folder = QString());
    // Opens a room connection ahead of an entry to the first of `servers` (network byte order) on `port`, so
    // that the entry that follows soon after does not wait for the connect and the TLS handshake. Does
    // nothing without servers or when the library cannot be loaded.
    static void PrepareRoomConnection(const QList<uint32_t> &servers, uint16_t port, const QString &folder = QString());
    // Forgets the session tickets kept for the room services: the next entries make full handshakes.
    static void ForgetRoomSessions(const QString &folder = QString());

private:
    QString m_folder;
    QLibrary m_library;
    IClientEngine *m_engine = nullptr;
    QString m_error;
};
