/*
 * Loads the room engine component library and uses its exports. A TClientEngineHelper owns one
 * engine made by the library's factory and keeps its QLibrary loaded across instances. The static
 * helpers fetch single exports through libraryExport. CreateInstance must succeed before Engine()
 * returns an engine, and ConnectRoomEngine then drives that engine.
 */
#include "ClientEngineHelper.h"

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
    // Closing here means a helper going out of scope never leaves its engine running; the library
    // itself stays loaded.
    CloseInstance();
    DebugLine(QStringLiteral("TClientEngineHelper.Destroy called"));
}

QString TClientEngineHelper::LibraryPath(const QString &folder)
{
    // Example: folder "/opt/q" gives "/opt/q/libClientModule.so"; an empty folder takes
    // ProgramDir(), which already ends with '/', so no second slash is added.
    QString dir = folder.isEmpty() ? ProgramDir() : folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("libClientModule.so");
}

bool TClientEngineHelper::CreateInstance()
{
    // Any earlier engine is released first, so one helper never holds two, and m_error is cleared
    // so ErrorString describes only this attempt and stays empty on success.
    CloseInstance();
    m_error.clear();
    // The file name is set only for the first load; later calls reuse the loaded library.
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
    // The helper now owns the engine and gives it back only through Shutdown and Release in
    // CloseInstance.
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
    // m_engine is cleared before Shutdown and Release run, so a nested CloseInstance or Engine()
    // call made meanwhile finds no engine and does nothing.
    m_engine = nullptr;
    e->Shutdown();
    e->Release();
    DebugLine(QStringLiteral("TClientEngineHelper.CloseInstance() successed"));
}

// One export of the library in `folder`, loaded for the whole run (QLibrary keeps it loaded: the room windows'
// helpers load it again later); nullptr, with `error` set, when the library or the export is missing.
static QFunctionPointer libraryExport(const QString &folder, const char *name, QString *error)
{
    QLibrary lib(TClientEngineHelper::LibraryPath(folder));
    if (!lib.load()) {
        if (error)
            *error = lib.errorString();
        return nullptr;
    }
    const QFunctionPointer f = lib.resolve(name);
    if (!f && error)
        *error = QStringLiteral("%1 has no %2").arg(lib.fileName(), QString::fromLatin1(name));
    return f;
}

bool TClientEngineHelper::HandApplication(QCoreApplication *app, QString *error, const QString &folder)
{
    // error may be null, in which case nothing is reported; the application object is handed over
    // only when the export resolved.
    auto setApp = reinterpret_cast<SetApplicationFunc>(libraryExport(folder, QV_CLIENT_ENGINE_SET_APPLICATION, error));
    if (!setApp)
        return false;
    setApp(app);
    return true;
}

void TClientEngineHelper::PrepareRoomConnection(const QList<uint32_t> &servers, uint16_t port, const QString &folder)
{
    // Without servers or a port there is nothing to open, so the library is not even loaded.
    if (servers.isEmpty() || port == 0)
        return;
    QString error;
    auto prepare = reinterpret_cast<PrepareRoomConnectionFunc>(libraryExport(folder, QV_CLIENT_ENGINE_PREPARE, &error));
    if (!prepare) {
        DebugLine(QStringLiteral("TClientEngineHelper.PrepareRoomConnection: ") + error);
        return;
    }
    // The engine tries the servers in this order: the first is where the entry goes when it is up.
    prepare(servers.first(), port);
}

void TClientEngineHelper::ForgetRoomSessions(const QString &folder)
{
    QString error;
    auto forget = reinterpret_cast<ForgetRoomSessionsFunc>(libraryExport(folder, QV_CLIENT_ENGINE_FORGET_SESSIONS, &error));
    // A missing library or export is only logged; the caller gets no result either way.
    if (forget)
        forget();
    else
        DebugLine(QStringLiteral("TClientEngineHelper.ForgetRoomSessions: ") + error);
}

int32_t ConnectRoomEngine(IClientEngine *engine, const TRoomEntry &entry, int32_t roomsEntered)
{
    if (!engine)
        return -1;
    engine->BeginConnect();
    for (uint32_t server : entry.Servers)
        engine->AddServer(server);
    // The QByteArray locals keep the GBK bytes alive for the whole EnterRoom call; an empty text
    // still passes a pointer to an empty '\0'-terminated string, not null.
    const QByteArray password = gbk::encode(entry.RoomPassword);
    const QByteArray digest = gbk::encode(entry.PasswordDigest);
    return engine->EnterRoom(entry.RoomNumber, entry.Account, password.constData(), digest.constData(),
                             entry.Port, entry.Hidden ? 1 : 0, roomsEntered);
}
