// libAVEngine.so: the audio/video engine of the video slots (CreateAVEngine). Each engine owns a picture
// area widget and at most one MediaSession; see interfaces/AVEngineInf.h for the calling rules.
//
// Environment:
//   QV_AV_SYNTHETIC=1   send the test picture and a 440 Hz tone instead of the camera and microphone
//   QV_AV_CAMERA=/dev/videoN   the camera to use (default: the one chosen in the camera dialog, kept in
//                       AVSet.ini of the user's data folder, else the first capture device)
//   QV_AV_AUDIO_SINK=<GStreamer sink description>   where received sound plays (default: the system's
//                       output when the machine has one, otherwise a null sink)
//   QV_AV_DEBUG=1       stream progress on standard error
#include "AVEngineInf.h"
#include "CameraDevices.h"
#include "MediaSession.h"
#include "TestPicture.h"
#include "UserDataFolder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>

#include <gst/gst.h>

#include <memory>

#include <dlfcn.h>

namespace {

bool initGStreamer()
{
    static const bool ok = [] {
        GError *err = nullptr;
        const bool r = gst_init_check(nullptr, nullptr, &err);
        if (err) {
            qWarning("AVEngine: GStreamer cannot start: %s", err->message);
            g_error_free(err);
        }
        return r;
    }();
    return ok;
}

// The folder this library was loaded from: the program folder.
QString libraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&libraryFolder), &info) == 0 || !info.dli_fname)
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

// The camera to send: QV_AV_CAMERA, else the one chosen in the camera dialog (AVSet.ini), else the first.
// An empty path with `disabled` set: the user chose "禁用".
QString chosenCamera(bool &disabled)
{
    disabled = false;
    const QString forced = qEnvironmentVariable("QV_AV_CAMERA");
    if (!forced.isEmpty())
        return QFileInfo::exists(forced) ? forced : QString();
    const QList<CameraDevice> list = cameras::List();
    // The camera dialog keeps its choice among the user's files, which follow the program folder's rule.
    const int position = cameras::StoredPosition(userdata::ChooseDataFolder(libraryFolder(), userdata::StandardDataFolder()));
    if (position == list.size() && !list.isEmpty()) {
        disabled = true;
        return QString();
    }
    const CameraDevice chosen = cameras::At(list, position);
    if (!chosen.path.isEmpty())
        return chosen.path;
    return list.isEmpty() ? QString() : list.first().path;
}

// Whether the machine has a sound device of the kind ("playback" or "capture") or a sound server.
bool hasSound(const char *kind)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && (QFileInfo::exists(runtime + QStringLiteral("/pulse/native"))
                               || QFileInfo::exists(runtime + QStringLiteral("/pipewire-0"))))
        return true;
    QFile pcm(QStringLiteral("/proc/asound/pcm"));
    if (!pcm.open(QIODevice::ReadOnly))
        return false;
    return pcm.readAll().contains(kind);
}

QString audioSink()
{
    const QString chosen = qEnvironmentVariable("QV_AV_AUDIO_SINK");
    if (!chosen.isEmpty())
        return chosen;
    return hasSound("playback") ? QStringLiteral("autoaudiosink") : QStringLiteral("fakesink sync=true");
}

// The picture area: the last picture scaled into the widget, keeping its shape, on black.
class TVideoView : public QWidget
{
public:
    explicit TVideoView(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("avngn"));
    }
    void setPicture(const QImage &image)
    {
        m_image = image;
        update();
    }
    void clear()
    {
        m_image = QImage();
        update();
    }
    std::function<void()> clicked;
    std::function<void()> pressed;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (m_image.isNull())
            return;
        QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_image);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (pressed)
            pressed();
        QWidget::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && clicked)
            clicked();
        QWidget::mouseReleaseEvent(e);
    }

private:
    QImage m_image;
};

class TAVEngine final : public QObject, public IAVEngine
{
public:
    explicit TAVEngine(QWidget *parent)
    {
        m_view = new TVideoView(parent);
        m_view->clicked = [this] {
            if (m_sink)
                m_sink->OnClick();
        };
        m_view->pressed = [this] {
            if (m_sink)
                m_sink->OnMouseDown();
        };
    }
    ~TAVEngine() override
    {
        closeSession();
        delete m_zoom;
        delete m_view;
    }

    void Release() override
    {
        m_sink = nullptr;
        closeSession();
        // Released from inside one of our own events, the engine goes once that event has returned.
        deleteLater();
        if (m_view)
            m_view->hide();
    }
    int32_t SetSink(IAVEngineSink *sink) override
    {
        m_sink = sink;
        return 0;
    }
    QWidget *VideoWidget() override { return m_view; }

    int32_t OpenStream(const char16_t *address, int32_t port, int32_t, uint8_t own) override
    {
        closeSession();
        if (!initGStreamer())
            return refuse(-1, TAVStreamFailure::DeviceFailed);
        const QString addressText = QString::fromUtf16(address ? address : u"");
        QHostAddress server;
        if (!server.setAddress(addressText) || port <= 0 || port > 65535)
            return refuse(-2, TAVStreamFailure::NoMediaServer);
        // "<signalling port>:<key>", then optionally the relay: " <user name> <password> <uri>...".
        const QList<QByteArray> fields = m_key.split(' ');
        const QList<QByteArray> key = fields.value(0).split(':');
        bool portOk = false;
        const int signalPort = key.size() == 2 ? key[0].toInt(&portOk) : 0;
        if (!portOk || signalPort <= 0 || signalPort > 65535 || key[1].isEmpty())
            return refuse(-3, TAVStreamFailure::NoMediaServer); // no media key: the room has no media server
        MediaOptions o;
        o.server = server;
        o.signalPort = quint16(signalPort);
        o.key = QString::fromLatin1(key[1]);
        o.stream = quint16(port);
        o.own = own != 0;
        o.videoKbps = m_videoKbps;
        o.audioBitrate = m_audioBitrate;
        o.synthetic = qEnvironmentVariableIntValue("QV_AV_SYNTHETIC") != 0;
        if (o.own) {
            o.camera = chosenCamera(o.cameraDisabled);
            o.synthetic = o.synthetic || o.camera == QLatin1String(cameras::SyntheticPath);
        }
        o.microphone = o.own && hasSound("capture");
        o.audioSink = audioSink();
        o.loopbackOnly = server.isLoopback();
        if (fields.size() >= 4) {
            o.relayUser = QString::fromLatin1(fields[1]);
            o.relayPassword = QString::fromLatin1(fields[2]);
            for (int i = 3; i < fields.size(); ++i)
                if (!fields[i].isEmpty())
                    o.relays << QString::fromLatin1(fields[i]);
        }
        m_session = std::make_unique<MediaSession>(o);
        m_session->setPlayAudio(m_audioOn);
        m_session->setSendMuted(m_sendMuted);
        m_session->setPlaybackVolume(m_playbackVolume);
        m_firstPicture = true;
        QObject::connect(m_session.get(), &MediaSession::picture, this, [this](const QImage &image) {
            m_last = image;
            if (m_videoOn)
                m_view->setPicture(image);
            if (m_zoom)
                static_cast<TVideoView *>(m_zoom.data())->setPicture(image);
            if (m_firstPicture && m_videoOn) {
                m_firstPicture = false;
                if (m_sink)
                    m_sink->OnVideoOut();
            }
        });
        QObject::connect(m_session.get(), &MediaSession::spectrum, this, [this](const std::vector<int16_t> &pairs) {
            if (m_sink)
                m_sink->OnFFTOut(pairs.data(), int32_t(pairs.size()));
        });
        QObject::connect(m_session.get(), &MediaSession::volume, this, [this](quint32 level) {
            if (m_sink)
                m_sink->OnVolumeOut(level);
        });
        QObject::connect(m_session.get(), &MediaSession::ended, this, [this](int reason, const QString &) {
            // The picture goes with the stream.
            m_last = QImage();
            m_view->clear();
            if (reason != int(MediaSession::StreamEnded) && m_sink)
                m_sink->OnStreamFailed(reason);
        });
        m_session->start();
        return 0;
    }
    int32_t CloseStream() override
    {
        closeSession();
        return 0;
    }
    int32_t SetTuningA(int32_t value) override
    {
        m_videoKbps = qBound(100, value < 100 ? 300 : value / 8, 5000);
        return 0;
    }
    int32_t SetTuningB(int32_t value) override
    {
        m_audioBitrate = qBound(6000, value * 10, 128000);
        return 0;
    }
    int32_t SetMediaKey(const char *key) override
    {
        m_key = QByteArray(key ? key : "");
        return 0;
    }
    int32_t SetSendMute(int32_t on) override
    {
        m_sendMuted = on != 0;
        if (m_session)
            m_session->setSendMuted(m_sendMuted);
        return 0;
    }
    int32_t SetPlaybackVolume(int32_t volume) override
    {
        m_playbackVolume = qBound(0, volume, 65535) / 65535.0;
        if (m_session)
            m_session->setPlaybackVolume(m_playbackVolume);
        return 0;
    }
    int32_t EnableVideo(int32_t on) override
    {
        m_videoOn = on != 0;
        if (m_videoOn && !m_last.isNull())
            m_view->setPicture(m_last);
        else if (!m_videoOn)
            m_view->clear();
        return 0;
    }
    int32_t EnableAudio(int32_t on) override
    {
        m_audioOn = on != 0;
        if (m_session) {
            m_session->setPlayAudio(m_audioOn);
            m_session->setSendMuted(m_sendMuted);
            m_session->setPlaybackVolume(m_playbackVolume);
        }
        return 0;
    }
    int32_t ZoomVideo() override
    {
        if (m_zoom) {
            delete m_zoom;
            return 0;
        }
        auto *zoom = new TVideoView(nullptr);
        zoom->setAttribute(Qt::WA_DeleteOnClose);
        zoom->setObjectName(QStringLiteral("avngnZoom"));
        zoom->setWindowTitle(QStringLiteral("视频"));
        zoom->resize(testpicture::Width * 2, testpicture::Height * 2);
        if (!m_last.isNull())
            zoom->setPicture(m_last);
        m_zoom = zoom;
        zoom->show();
        return 0;
    }
    int32_t CaptureFrame(const char16_t *path, uint8_t *result) override
    {
        if (result)
            *result = 0;
        const QString file = QString::fromUtf16(path ? path : u"");
        if (file.isEmpty() || m_last.isNull())
            return 0;
        // Written beside and renamed into place: a failure leaves no partial file.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || !m_last.convertToFormat(QImage::Format_RGB888).save(&out, "BMP") || !out.commit())
            return 0;
        if (result)
            *result = 1;
        return 0;
    }

    // For the tests of the component: the session's offered candidates and the path its media took.
    QStringList candidates() const { return m_session ? m_session->offeredCandidates() : QStringList(); }
    QString selectedPath() const { return m_session ? m_session->selectedPath() : QString(); }

private:
    // OpenStream's failure: the result for the caller, and the reason to the sink once the call has returned.
    int32_t refuse(int32_t result, TAVStreamFailure reason)
    {
        // Not told when another OpenStream or a CloseStream came in between.
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(this, [this, reason, generation] {
            if (m_sink && generation == m_generation)
                m_sink->OnStreamFailed(int32_t(reason));
        }, Qt::QueuedConnection);
        return result;
    }

    void closeSession()
    {
        ++m_generation;
        m_session.reset();
        m_last = QImage();
        if (m_view)
            m_view->clear();
    }

    QPointer<TVideoView> m_view;
    QPointer<QWidget> m_zoom;
    IAVEngineSink *m_sink = nullptr;
    std::unique_ptr<MediaSession> m_session;
    QByteArray m_key;
    QImage m_last;
    int m_videoKbps = 300;
    int m_audioBitrate = 25000;
    bool m_videoOn = true;
    bool m_audioOn = true;
    bool m_sendMuted = false;
    double m_playbackVolume = 1.0;
    bool m_firstPicture = true;
    quint64 m_generation = 0; // counts closed streams
};

} // namespace

extern "C" Q_DECL_EXPORT IAVEngine *CreateAVEngine(QWidget *parent) { return new TAVEngine(parent); }

// The candidates an engine's stream offered ("address port" lines, joined by newlines into `out`, at most
// `size` bytes); for tests of where media may go.
extern "C" Q_DECL_EXPORT int AVEngineOfferedCandidates(IAVEngine *engine, char *out, int size)
{
    const QByteArray text = static_cast<TAVEngine *>(engine)->candidates().join(QLatin1Char('\n')).toUtf8();
    if (!out || size <= 0)
        return int(text.size());
    const int n = qMin(int(text.size()), size - 1);
    memcpy(out, text.constData(), size_t(n));
    out[n] = 0;
    return n;
}

// The kind of path the engine's stream took ("host", "srflx", "prflx", "relay-udp", "relay-tcp", "relay-tls"; see
// MediaSession::selectedPath) into `out` (at most `size` bytes); for tests of when the relay is used.
extern "C" Q_DECL_EXPORT int AVEngineSelectedPath(IAVEngine *engine, char *out, int size)
{
    const QByteArray text = static_cast<TAVEngine *>(engine)->selectedPath().toUtf8();
    if (!out || size <= 0)
        return int(text.size());
    const int n = qMin(int(text.size()), size - 1);
    memcpy(out, text.constData(), size_t(n));
    out[n] = 0;
    return n;
}
