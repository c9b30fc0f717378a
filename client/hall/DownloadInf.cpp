/*
 * Loads the download service from the component library and keeps it until CloseInstance releases
 * it. CreateInstance builds the library path, loads the library, finds the factory symbol and lets
 * the factory fill m_service. Each failure stores a message for ErrorString and returns false. The
 * destructor releases any service still held.
 */
#include "DownloadInf.h"

#include "CommonServices.h"

TDownloadServiceHelper::TDownloadServiceHelper(const QString &folder)
    : m_folder(folder)
{
    DebugLine(QStringLiteral("TDownLoadServiceHelper.Create called"));
}

TDownloadServiceHelper::~TDownloadServiceHelper()
{
    CloseInstance();
    DebugLine(QStringLiteral("TDownLoadServiceHelper.Destroy called"));
}

QString TDownloadServiceHelper::LibraryPath(const QString &folder)
{
    QString dir = folder.isEmpty() ? ProgramDir() : folder;
    // The slash is added only when missing, so "/opt/app" and "/opt/app/" both give
    // "/opt/app/libClientModule.so".
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("libClientModule.so");
}

bool TDownloadServiceHelper::CreateInstance()
{
    // While a service is held, a repeated call succeeds without loading again.
    if (m_service)
        return true;
    m_library.setFileName(LibraryPath(m_folder));
    if (!m_library.load()) {
        m_error = m_library.errorString();
        return false;
    }
    auto factory = reinterpret_cast<CreateDownLoadServiceFunc>(m_library.resolve(QV_DOWNLOAD_SERVICE_FACTORY));
    if (!factory) {
        m_error = QStringLiteral("%1 has no %2").arg(m_library.fileName(), QLatin1String(QV_DOWNLOAD_SERVICE_FACTORY));
        return false;
    }
    factory(&m_service);
    // Success is judged only by whether the factory set the pointer, not by anything the factory
    // returns.
    if (!m_service) {
        m_error = QStringLiteral("the download service could not be created");
        return false;
    }
    DebugLine(QStringLiteral("TDownLoadServiceHelper.CreateInstance successed"));
    return true;
}

void TDownloadServiceHelper::CloseInstance()
{
    if (!m_service)
        return;
    m_service->Release();
    m_service = nullptr;
    // The service frees itself from the event loop; the library stays mapped for the rest of the run so
    // that this deferred deletion never runs code that was unloaded.
    DebugLine(QStringLiteral("TDownLoadServiceHelper.CloseInstance() successed"));
}
