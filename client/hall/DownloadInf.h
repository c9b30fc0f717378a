#pragma once
// Loader of the download service of the ClientModule component.
#include "DownloadServiceApi.h"

#include <QLibrary>
#include <QString>

class TDownloadServiceHelper
{
public:
    // folder: where the component library lies; empty = the program folder.
    explicit TDownloadServiceHelper(const QString &folder = QString());
    ~TDownloadServiceHelper();
    TDownloadServiceHelper(const TDownloadServiceHelper &) = delete;
    TDownloadServiceHelper &operator=(const TDownloadServiceHelper &) = delete;

    // Loads the library and creates the service; false with ErrorString() when it cannot.
    bool CreateInstance();
    // Releases the service and unloads the library.
    void CloseInstance();

    IDownLoadService *Service() const { return m_service; }
    QString ErrorString() const { return m_error; }

    static QString LibraryPath(const QString &folder = QString());

private:
    QString m_folder;
    QLibrary m_library;
    IDownLoadService *m_service = nullptr;
    QString m_error;
};
