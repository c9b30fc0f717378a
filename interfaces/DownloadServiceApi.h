#pragma once
// The download service of the ClientModule component: fetches one file over HTTP(S) into a folder and
// reports to a window through posted events. The client loads it with TDownloadServiceHelper.
//
// Events are QEvents posted to the window registered with RegisterWindow; their types keep the message
// numbers the update window reacts to, and Value() carries the message's value.
#include <QEvent>

#include <cstddef>
#include <cstdint>

class QObject;

#pragma pack(push, 1)
struct TDownloadRequest
{
    uint32_t Window;      // handle from RegisterWindow: the window that receives the events
    char FileName[256];   // zero-terminated, e.g. "update.exe"; a bare name, no folder part
    char Folder[256];     // zero-terminated destination folder with its trailing separator
    char Source[256];     // zero-terminated http:// or https:// address
};
#pragma pack(pop)
static_assert(sizeof(TDownloadRequest) == 772, "download request record layout");
static_assert(offsetof(TDownloadRequest, FileName) == 4 && offsetof(TDownloadRequest, Folder) == 260
                  && offsetof(TDownloadRequest, Source) == 516,
              "download request field offsets");

enum TDownloadMessage : int {
    WM_DOWNLOAD_PROGRESS = 6578, // value: bytes received so far
    WM_DOWNLOAD_START = 6579,    // value: total size in bytes (0 when the server does not say)
    WM_DOWNLOAD_COMPLETE = 6580, // the file is in place under its name
    WM_DOWNLOAD_END = 6581,      // value: 0 = failed, 1 = done
};

class TDownloadEvent : public QEvent
{
public:
    TDownloadEvent(TDownloadMessage message, uint32_t handle, int64_t value)
        : QEvent(QEvent::Type(message)), m_handle(handle), m_value(value)
    {
    }
    TDownloadMessage Message() const { return TDownloadMessage(int(type())); }
    uint32_t Handle() const { return m_handle; } // the download's handle
    int64_t Value() const { return m_value; }

private:
    uint32_t m_handle;
    int64_t m_value;
};

class IDownLoadService
{
public:
    // Registers the window that events of later requests naming the returned handle go to. The window
    // may be destroyed at any time; its events are then dropped.
    virtual uint32_t RegisterWindow(QObject *window) = 0;
    // Starts a download and returns its handle (never 0), or 0 when the request is refused (unknown
    // window, bad file name, source that is not http or https). A refused request still ends with
    // WM_DOWNLOAD_END 0 when its window is known.
    virtual uint32_t StartDownload(TDownloadRequest request) = 0;
    // Stops the download; a partial file is removed and no further event of it arrives.
    virtual void StopDownload(uint32_t handle) = 0;
    // Stops every download and frees the service.
    virtual void Release() = 0;

protected:
    ~IDownLoadService() = default;
};

// The exported factory: extern "C" void CreateDownLoadService(IDownLoadService **service);
using CreateDownLoadServiceFunc = void (*)(IDownLoadService **);
#define QV_DOWNLOAD_SERVICE_FACTORY "CreateDownLoadService"
