#pragma once
// The hall socket as the client sees it: the component's interfaces and TClientSocketHelper, the loader
// that every user of a login-service connection (the hall, each personal bank window) owns.
#include "ClientSocketApi.h" // IClientSocket, IClientSocketSink

#include <QLibrary>
#include <QString>

class TClientSocketHelper
{
public:
    // folder: where the component library lies; empty = the program folder.
    explicit TClientSocketHelper(const QString &folder = QString());
    ~TClientSocketHelper();
    TClientSocketHelper(const TClientSocketHelper &) = delete;
    TClientSocketHelper &operator=(const TClientSocketHelper &) = delete;

    // Loads the library and creates a socket. False when the library or its factory is missing, or the
    // factory gives nothing; ErrorString() then says why. A second call keeps the existing socket.
    bool CreateInstance();
    // Releases the socket (its connection is dropped). The library stays loaded for the rest of the run.
    void CloseInstance();

    IClientSocket *Socket() const { return m_socket; }
    bool IsLoaded() const { return m_socket != nullptr; }
    QString ErrorString() const { return m_error; }

    // Full path of the component library in a folder ("" = the program folder).
    static QString LibraryPath(const QString &folder = QString());

private:
    QString m_folder;
    QLibrary m_library;
    IClientSocket *m_socket = nullptr;
    QString m_error;
};
