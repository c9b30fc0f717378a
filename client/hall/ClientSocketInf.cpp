/*
 * Implements TClientSocketHelper, which loads the socket component library on demand, asks the
 * library's factory for one IClientSocket and releases that socket again. The library stays loaded
 * between sockets, so a CreateInstance after CloseInstance resolves the factory again from the
 * already loaded library.
 */
#include "ClientSocketInf.h"

#include "CommonServices.h"

#include <QDir>

TClientSocketHelper::TClientSocketHelper(const QString &folder)
    : m_folder(folder)
{
}

TClientSocketHelper::~TClientSocketHelper()
{
    CloseInstance();
    // The library is not unloaded: a socket released inside one of its own events is freed a moment later
    // by code that lives in the library.
}

QString TClientSocketHelper::LibraryPath(const QString &folder)
{
    // An empty folder means the program folder. A slash is added only when missing, so "/opt/x"
    // and "/opt/x/" give the same path.
    QString dir = folder.isEmpty() ? ProgramDir() : folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("libClientSocket.so");
}

bool TClientSocketHelper::CreateInstance()
{
    if (m_socket)
        return true;
    m_error.clear();
    // The library is loaded at most once per helper. A failed load leaves it unloaded, so the next
    // call tries the file again.
    if (!m_library.isLoaded()) {
        m_library.setFileName(LibraryPath(m_folder));
        if (!m_library.load()) {
            m_error = m_library.errorString();
            DebugLine(QStringLiteral("TClientSocketHelper: cannot load %1: %2").arg(m_library.fileName(), m_error));
            return false;
        }
    }
    auto factory = reinterpret_cast<CreateClientSocketFunc>(m_library.resolve(QV_CLIENT_SOCKET_FACTORY));
    if (!factory) {
        m_error = QStringLiteral("%1 has no %2").arg(m_library.fileName(), QStringLiteral(QV_CLIENT_SOCKET_FACTORY));
        DebugLine(QStringLiteral("TClientSocketHelper: ") + m_error);
        return false;
    }
    m_socket = factory();
    if (!m_socket) {
        m_error = QStringLiteral("%1 gave no socket").arg(QStringLiteral(QV_CLIENT_SOCKET_FACTORY));
        DebugLine(QStringLiteral("TClientSocketHelper: ") + m_error);
        return false;
    }
    return true;
}

void TClientSocketHelper::CloseInstance()
{
    if (!m_socket)
        return;
    // m_socket is cleared before SetSink and Release, so any code reached from those calls that
    // asks Socket() or IsLoaded() already sees no socket.
    IClientSocket *s = m_socket;
    m_socket = nullptr;
    s->SetSink(nullptr);
    s->Release();
}
