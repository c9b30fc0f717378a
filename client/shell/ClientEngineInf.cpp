/*
 * Loads the room engine component library and drives it. A TClientEngineHelper owns one engine
 * from the library's factory and keeps m_library loaded. HandApplication hands the library the
 * application object at start-up, and PrepareRoomConnection keeps its resolved export between
 * calls. CreateInstance must succeed before Engine() returns an engine, which ConnectRoomEngine
 * then feeds a TRoomEntry.
 */
#include "ClientEngineInf.h"

#include "CommonServices.h"
#include "Gbk.h"

#include <QCoreApplication>

TClientEngineHelper::TClientEngineHelper(const QString &folder)
    : m_folder(folder)
{
    DebugLine(QStringLiteral("TClientEngineHelper.Create called"));
}

TClientEngineHelper::~TClientEngineHelper()
{
    // Closing here means a helper going out of scope never leaves its engine running; m_library is
    // not unloaded.
    CloseInstance();
    DebugLine(QStringLiteral("TClientEngineHelper.Destroy called"));
}

QString TClientEngineHelper::LibraryPath(const QString &folder)
{
    // Example: folder "/opt/q" gives "/opt/q/libClientModule.so"; an empty folder takes
    // ProgramDir(), which already ends with '/'.
    QString dir = folder.isEmpty() ? ProgramDir() : folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("libClientModule.so");
}

bool TClientEngineHelper::CreateInstance()
{
    // The old engine goes first, and m_error is cleared so ErrorString describes only this attempt
    // and stays empty on success.
    CloseInstance();
    m_error.clear();
    if (!m_library.isLoaded()) {
        m_library.setFileName(LibraryPath(m_folder));
        if (!m_library.load()) {
            m_error = m_library.errorString();
            DebugLine(QStringLiteral("TClientEngineHelper.CreateInstance: cannot load %1: %2")
                          .arg(m_library.fileName(), m_error));
            return false;
        }
    }
    auto factory = reinterpret_cast<CreateClientEngineFunc>(m_library.resolve(QV_CLIENT_ENGINE_FACTORY));
    if (!factory) {
        m_error = QStringLiteral("%1 has no %2").arg(m_library.fileName(), QStringLiteral(QV_CLIENT_ENGINE_FACTORY));
        DebugLine(QStringLiteral("TClientEngineHelper.CreateInstance: ") + m_error);
        return false;
    }
    m_engine = factory();
    if (!m_engine) {
        m_error = QStringLiteral("%1 gave no engine").arg(QStringLiteral(QV_CLIENT_ENGINE_FACTORY));
        DebugLine(QStringLiteral("TClientEngineHelper.CreateInstance: ") + m_error);
        return false;
    }
    DebugLine(QStringLiteral("TClientEngineHelper.CreateInstance successed"));
    return true;
}

void TClientEngineHelper::CloseInstance()
{
    if (!m_engine)
        return;
    IClientEngine *e = m_engine;
    // m_engine is cleared before Shutdown and Release, so a nested CloseInstance or Engine() call
    // made while they run sees no engine.
    m_engine = nullptr;
    e->Shutdown();
    e->Release();
    DebugLine(QStringLiteral("TClientEngineHelper.CloseInstance() successed"));
}

bool TClientEngineHelper::HandApplication(QCoreApplication *app, QString *error, const QString &folder)
{
    // Loaded once for the whole run, as the room windows' helpers load it again later.
    QLibrary lib(LibraryPath(folder));
    // lib is a local, but a QLibrary going out of scope does not unload the library, so setApp
    // stays callable afterwards.
    if (!lib.load()) {
        if (error)
            *error = lib.errorString();
        return false;
    }
    auto setApp = reinterpret_cast<SetApplicationFunc>(lib.resolve(QV_CLIENT_ENGINE_SET_APPLICATION));
    if (!setApp) {
        if (error)
            *error = QStringLiteral("%1 has no %2").arg(lib.fileName(), QStringLiteral(QV_CLIENT_ENGINE_SET_APPLICATION));
        return false;
    }
    setApp(app);
    return true;
}

void TClientEngineHelper::PrepareRoomConnection(const QList<uint32_t> &servers, uint16_t port, const QString &folder)
{
    if (servers.isEmpty() || port == 0)
        return;
    // Resolved once; the library stays loaded for the whole run (see HandApplication).
    static PrepareRoomConnectionFunc prepare = nullptr;
    static QString resolvedFrom;
    const QString path = LibraryPath(folder);
    // The cached pointer is reused while the folder gives the same path; a new path or an earlier
    // failure loads and resolves again. For example, a first call with the library missing logs
    // and returns, and the next call tries again.
    if (!prepare || resolvedFrom != path) {
        QLibrary lib(path);
        // On failure lib.errorString() describes either the failed load or the missing export.
        prepare = lib.load() ? reinterpret_cast<PrepareRoomConnectionFunc>(lib.resolve(QV_CLIENT_ENGINE_PREPARE)) : nullptr;
        resolvedFrom = path;
        if (!prepare) {
            DebugLine(QStringLiteral("TClientEngineHelper.PrepareRoomConnection: ") + lib.errorString());
            return;
        }
    }
    // Only the first server is opened ahead.
    prepare(servers.first(), port);
}

int32_t ConnectRoomEngine(IClientEngine *engine, const TRoomEntry &entry, int32_t roomsEntered)
{
    if (!engine)
        return -1;
    engine->BeginConnect();
    for (uint32_t server : entry.Servers)
        engine->AddServer(server);
    // The locals keep the GBK bytes alive during EnterRoom; an empty text passes an empty
    // '\0'-terminated string, not null.
    const QByteArray password = gbk::encode(entry.RoomPassword);
    const QByteArray digest = gbk::encode(entry.PasswordDigest);
    return engine->EnterRoom(entry.RoomNumber, entry.Account, password.constData(), digest.constData(),
                             entry.Port, entry.Hidden ? 1 : 0, roomsEntered);
}
