// The download service: one QNetworkAccessManager in the user-interface thread; each download streams
// into "<name>.part" in the destination folder and is renamed to its name only when it is complete, so a
// broken or stopped download never leaves a partial file under the real name.
#include "DownloadServiceApi.h"
#include "PlatformTls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

#include <cstdio>

// Declared ahead of its definition so that its own address can be passed to TrustFileBeside in
// StartDownload, which looks for the trust file next to the library that holds this function.
extern "C" __attribute__((visibility("default"))) void CreateDownLoadService(IDownLoadService **service);

#include <map>
#include <memory>

namespace {

// Reads a fixed-width character field that need not be zero-terminated. It stops at the first NUL
// or at `width`, whichever comes first. With width 8, "abc\0..." gives "abc", and eight non-NUL
// bytes give all eight.
QString fieldText(const char *field, int width)
{
    int n = 0;
    while (n < width && field[n] != '\0')
        ++n;
    // Paths and addresses are ASCII or GBK; the folder is a local path in the local encoding.
    return QString::fromLocal8Bit(field, n);
}

// Each job is found by its handle. The reply's signals reach started/received/finished only
// through that handle, so a job already stopped or finished no longer matches and its late signals
// do nothing.
class DownloadService final : public QObject, public IDownLoadService
{
public:
    // Follows redirects except those that lower the security, such as https to http.
    DownloadService() { m_net.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy); }
    ~DownloadService() override { stopAll(); }

    // Returns 0 for a null window; real handles start at 1. The window is kept as a QPointer, so a
    // window destroyed later reads as null and gets no messages.
    uint32_t RegisterWindow(QObject *window) override
    {
        if (!window)
            return 0;
        const uint32_t h = ++m_nextWindow;
        m_windows.insert(h, window);
        return h;
    }

    // Returns 0 only when the window is unknown or gone. For any other rejection it returns a
    // fresh handle and posts WM_DOWNLOAD_END with 0, so the caller always gets its END message.
    // The name must be a single path component other than "." or "..", the source must be http or
    // https, and the folder must exist.
    uint32_t StartDownload(TDownloadRequest request) override
    {
        QPointer<QObject> window = m_windows.value(request.Window);
        const uint32_t handle = ++m_nextDownload;
        const QString name = fieldText(request.FileName, sizeof request.FileName);
        const QString folder = fieldText(request.Folder, sizeof request.Folder);
        const QUrl source(fieldText(request.Source, sizeof request.Source));
        const bool nameOk = !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
            && name != QLatin1String(".") && name != QLatin1String("..");
        const bool sourceOk = source.isValid() && (source.scheme() == QLatin1String("http") || source.scheme() == QLatin1String("https"));
        if (!window || !nameOk || !sourceOk || folder.isEmpty() || !QDir(folder).exists()) {
            if (window)
                post(window, WM_DOWNLOAD_END, handle, 0);
            return window ? handle : 0;
        }

        auto job = std::make_unique<Job>();
        job->window = window;
        job->target = QDir(folder).filePath(name);
        // WriteOnly with Truncate: a .part left over from an earlier attempt is overwritten, not
        // appended to.
        job->part = std::make_unique<QFile>(job->target + QStringLiteral(".part"));
        if (!job->part->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            post(window, WM_DOWNLOAD_END, handle, 0);
            return handle;
        }
        QNetworkRequest req(source);
        // Qt aborts the request when no bytes move for 30000 ms; the abort then arrives in
        // finished() as an error.
        req.setTransferTimeout(30000);
        if (source.scheme() == QLatin1String("https")) {
            // Downloads come from the platform's web service: only its authority is trusted.
            QSslConfiguration tls;
            QString why;
            // On failure the job is never stored, so it needs only the .part removed and END
            // posted.
            if (!platformtls::ClientConfiguration(
                    platformtls::TrustFileBeside(reinterpret_cast<const void *>(&CreateDownLoadService)), &tls, &why)) {
                fprintf(stderr, "DownloadService: %s\n", qPrintable(why));
                job->part->remove();
                post(window, WM_DOWNLOAD_END, handle, 0);
                return handle;
            }
            req.setSslConfiguration(tls);
        }
        job->reply = m_net.get(req);
        QNetworkReply *reply = job->reply;
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, handle] { started(handle); });
        connect(reply, &QNetworkReply::readyRead, this, [this, handle] { received(handle); });
        connect(reply, &QNetworkReply::finished, this, [this, handle] { finished(handle); });
        m_jobs.emplace(handle, std::move(job));
        return handle;
    }

    // The job leaves the map before it is discarded, so its own signals cannot find it; no message
    // is posted to the window.
    void StopDownload(uint32_t handle) override
    {
        auto it = m_jobs.find(handle);
        if (it == m_jobs.end())
            return;
        std::unique_ptr<Job> job = std::move(it->second);
        m_jobs.erase(it);
        discard(*job);
    }

    // The object is deleted from the event loop, after the caller's current call has returned.
    void Release() override
    {
        stopAll();
        deleteLater();
    }

private:
    struct Job
    {
        QPointer<QObject> window;
        QString target;
        std::unique_ptr<QFile> part;
        QNetworkReply *reply = nullptr;
        // Guards against a second WM_DOWNLOAD_START, since started() runs both on metaDataChanged
        // and before every write.
        bool startSent = false;
        // Running byte total, sent with each WM_DOWNLOAD_PROGRESS: chunks of 1000, 500 and 200
        // bytes report 1000, 1500 and 1700.
        qint64 received = 0;
        // Set after a short write; later data is ignored and finished() counts the job as failed.
        bool failed = false;
    };

    static void post(QObject *window, TDownloadMessage m, uint32_t handle, int64_t value)
    {
        if (window)
            QCoreApplication::postEvent(window, new TDownloadEvent(m, handle, value));
    }

    Job *job(uint32_t handle)
    {
        auto it = m_jobs.find(handle);
        return it == m_jobs.end() ? nullptr : it->second.get();
    }

    void started(uint32_t handle)
    {
        Job *j = job(handle);
        if (!j || j->startSent)
            return;
        const int status = j->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means no HTTP status is known yet, which is let through.
        if (status != 0 && (status < 200 || status >= 300))
            return; // an error page is not the file: finished() reports the failure
        j->startSent = true;
        // Without a Content-Length the header converts to 0, so START carries 0; qMax keeps the
        // value from going negative.
        const qint64 total = j->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        post(j->window, WM_DOWNLOAD_START, handle, qMax<qint64>(0, total));
    }

    void received(uint32_t handle)
    {
        Job *j = job(handle);
        if (!j || j->failed)
            return;
        const int status = j->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The body of an error status is read and dropped so nothing is written to the .part file.
        if (status != 0 && (status < 200 || status >= 300)) {
            j->reply->readAll();
            return;
        }
        started(handle);
        const QByteArray data = j->reply->readAll();
        if (j->part->write(data) != data.size()) {
            j->failed = true;
            // The abort makes the reply finish, and finished() then takes the failure path because
            // `failed` is set.
            j->reply->abort();
            return;
        }
        j->received += data.size();
        post(j->window, WM_DOWNLOAD_PROGRESS, handle, j->received);
    }

    void finished(uint32_t handle)
    {
        auto it = m_jobs.find(handle);
        if (it == m_jobs.end())
            return;
        // Drains whatever is still buffered before the job is taken out of the map; received()
        // could not find the job afterwards.
        received(handle);
        std::unique_ptr<Job> j = std::move(it->second);
        m_jobs.erase(it);
        const int status = j->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool ok = !j->failed && j->reply->error() == QNetworkReply::NoError && status >= 200 && status < 300
            && j->part->flush();
        QPointer<QObject> window = j->window;
        if (!ok) {
            discard(*j);
            post(window, WM_DOWNLOAD_END, handle, 0);
            return;
        }
        j->part->close();
        // QFile::rename does not replace an existing file, so an older file under the target name
        // is removed first.
        QFile::remove(j->target);
        if (!j->part->rename(j->target)) {
            discard(*j);
            post(window, WM_DOWNLOAD_END, handle, 0);
            return;
        }
        // On success only the reply is released; the closed QFile goes with the Job when `j`
        // leaves scope.
        j->reply->deleteLater();
        post(window, WM_DOWNLOAD_COMPLETE, handle, 0);
        // COMPLETE precedes END; END's value is 1 only here and 0 on every failure path.
        post(window, WM_DOWNLOAD_END, handle, 1);
    }

    static void discard(Job &j)
    {
        if (j.reply) {
            // Disconnecting first keeps abort() from running the handle lambdas again.
            j.reply->disconnect();
            j.reply->abort();
            j.reply->deleteLater();
            j.reply = nullptr;
        }
        if (j.part) {
            j.part->close();
            j.part->remove();
        }
    }

    // Posts no messages; only the release and the destructor call it.
    void stopAll()
    {
        for (auto &entry : m_jobs)
            discard(*entry.second);
        m_jobs.clear();
    }

    QNetworkAccessManager m_net;
    QHash<uint32_t, QPointer<QObject>> m_windows;
    std::map<uint32_t, std::unique_ptr<Job>> m_jobs;
    uint32_t m_nextWindow = 0;
    uint32_t m_nextDownload = 0;
};

} // namespace

// A null out-pointer is ignored and nothing is created.
extern "C" __attribute__((visibility("default"))) void CreateDownLoadService(IDownLoadService **service)
{
    if (service)
        *service = new DownloadService;
}
