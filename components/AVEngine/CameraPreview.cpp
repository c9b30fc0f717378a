// GStreamer first: glib's headers use a name that Qt defines as a keyword.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/colorbalance.h>
#include <gst/video/video.h>

#include "CameraDevices.h"
#include "CameraPreviewInf.h"

#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <atomic>

namespace {

bool initGStreamer()
{
    // A C++ static local is set on the first call only, so GStreamer is started once per process
    // and a failed start is not tried again.
    static const bool ok = gst_init_check(nullptr, nullptr, nullptr);
    return ok;
}

// The camera dialog's live picture of one camera (or of the synthetic one), drawn scaled into the widget,
// with the device's picture controls when it has them.
class TCameraPicture : public QWidget, public ICameraPreview
{
public:
    explicit TCameraPicture(QWidget *parent);
    ~TCameraPicture() override;

    // The preview deletes itself, so the caller's pointer is dangling afterwards; the destructor
    // stops the pipeline first.
    void Release() override { delete this; }
    QWidget *PictureWidget() override { return this; }
    int32_t Start(const char16_t *path) override;
    int32_t Stop() override;
    int32_t Running() override { return m_pipeline ? 1 : 0; }
    int32_t Pictures() override { return m_pictures; }
    int32_t LastPicture(QImage *picture) override;
    int32_t AdjustmentCount() override { return int32_t(channels().size()); }
    int32_t GetAdjustment(int32_t index, char16_t *name, int32_t nameSize, int32_t *min, int32_t *max,
                          int32_t *value) override;
    int32_t SetAdjustment(const char16_t *name, int32_t value) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void start(const QString &path);
    void onPicture(const QImage &image);
    // The picture controls of the running camera, in the device's order.
    QList<GstColorBalanceChannel *> channels() const;

    GstElement *m_pipeline = nullptr;
    GstElement *m_source = nullptr; // the element with the picture controls, if any
    QImage m_image;
    int m_pictures = 0;
    std::atomic<bool> m_pending{false};
};

} // namespace

TCameraPicture::TCameraPicture(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vwVideo"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Stopping joins the streaming threads before the widget is freed, which the appsink callback
// needs because it holds this as its user data.
TCameraPicture::~TCameraPicture() { Stop(); }

int32_t TCameraPicture::Stop()
{
    if (m_pipeline) {
        // Joins the streaming threads: no picture arrives after this.
        gst_element_set_state(GST_ELEMENT(m_pipeline), GST_STATE_NULL);
        gst_object_unref(GST_OBJECT(m_pipeline));
        m_pipeline = nullptr;
        m_source = nullptr;
    }
    m_image = QImage();
    update();
    return 0;
}

int32_t TCameraPicture::Start(const char16_t *path)
{
    start(path ? QString::fromUtf16(path) : QString());
    // Returns 0 when a pipeline now runs, or when an empty or null path only stopped the preview;
    // returns -1 when a camera was named but could not start.
    return m_pipeline || !path || !*path ? 0 : -1;
}

void TCameraPicture::start(const QString &path)
{
    Stop();
    // The count starts again with each camera, so Pictures reports only frames of the current one.
    m_pictures = 0;
    if (path.isEmpty() || !initGStreamer())
        return;
    QString source;
    // The synthetic camera gets a videobalance named adjust, so it offers picture controls like a
    // device; for a device, v4l2src itself carries that name.
    if (path == QLatin1String("synthetic"))
        source = QStringLiteral("videotestsrc is-live=true pattern=smpte ! videobalance name=adjust");
    else
        source = QStringLiteral("v4l2src name=adjust device=%1 ! decodebin").arg(path);
    // Every source ends in 320 x 240 BGRx frames, and the appsink keeps only the newest one
    // without waiting on the clock.
    const QString description =
        source + QStringLiteral(" ! videoconvert ! videoscale ! video/x-raw,format=BGRx,width=320,height=240 ! "
                                "appsink name=sink sync=false max-buffers=1 drop=true");
    GError *err = nullptr;
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &err);
    // Any reported error counts as failure, even when a partial pipeline came back; that pipeline
    // is then released.
    if (err) {
        g_error_free(err);
        if (pipeline)
            gst_object_unref(pipeline);
        return;
    }
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *appsink, gpointer self) -> GstFlowReturn {
        auto *me = static_cast<TCameraPicture *>(self);
        GstSample *sample = gst_app_sink_pull_sample(appsink);
        if (!sample)
            return GST_FLOW_OK;
        // Only one picture is queued to the user-interface thread at a time; frames that arrive
        // meanwhile are dropped until onPicture clears the flag.
        if (me->m_pending.exchange(true)) {
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }
        GstVideoInfo info;
        GstMapInfo map;
        QImage image;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // BGRx bytes have Format_RGB32's layout on little-endian machines; the copy is needed
            // because the mapped memory goes back to GStreamer at the unmap below.
            image = QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                           GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32)
                        .copy();
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        QMetaObject::invokeMethod(me, [me, image] { me->onPicture(image); }, Qt::QueuedConnection);
        return GST_FLOW_OK;
    };
    // The callbacks get this as user data, so the pipeline must be stopped before the widget is
    // destroyed, which the destructor does.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    gst_object_unref(sink);
    GstElement *adjust = gst_bin_get_by_name(GST_BIN(pipeline), "adjust");
    if (adjust) {
        // Only an element that implements GstColorBalance is kept, so a source without picture
        // controls leaves m_source null and AdjustmentCount returns 0.
        if (GST_IS_COLOR_BALANCE(adjust))
            m_source = adjust;
        gst_object_unref(adjust); // the pipeline keeps it
    }
    // A camera that will not reach the playing state is torn down at once, leaving m_pipeline null
    // so Running reports 0.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        m_source = nullptr;
        return;
    }
    m_pipeline = pipeline;
}

void TCameraPicture::onPicture(const QImage &image)
{
    m_pending = false;
    // A picture queued before Stop can still arrive after it; with no pipeline it is discarded.
    if (!m_pipeline || image.isNull())
        return;
    m_image = image;
    ++m_pictures;
    update();
}

int32_t TCameraPicture::LastPicture(QImage *picture)
{
    if (!picture)
        return -1;
    *picture = m_image;
    return 0;
}

QList<GstColorBalanceChannel *> TCameraPicture::channels() const
{
    QList<GstColorBalanceChannel *> out;
    if (!m_source)
        return out;
    // The list is asked of the element on each call, so indexes follow the device's own order.
    for (const GList *l = gst_color_balance_list_channels(GST_COLOR_BALANCE(m_source)); l; l = l->next)
        out.append(GST_COLOR_BALANCE_CHANNEL(l->data));
    return out;
}

int32_t TCameraPicture::GetAdjustment(int32_t index, char16_t *name, int32_t nameSize, int32_t *min, int32_t *max,
                                      int32_t *value)
{
    const QList<GstColorBalanceChannel *> all = channels();
    if (index < 0 || index >= all.size())
        return -1;
    GstColorBalanceChannel *channel = all.at(index);
    if (name && nameSize > 0) {
        const QString label = QString::fromUtf8(channel->label);
        // Labels are cut to fit with their terminator: a 10-character label with nameSize 6 gives
        // 5 characters and a 0.
        const int n = qMin(int(label.size()), nameSize - 1);
        std::copy_n(reinterpret_cast<const char16_t *>(label.utf16()), n, name);
        name[n] = 0;
    }
    if (min)
        *min = channel->min_value;
    if (max)
        *max = channel->max_value;
    if (value)
        *value = gst_color_balance_get_value(GST_COLOR_BALANCE(m_source), channel);
    return 0;
}

int32_t TCameraPicture::SetAdjustment(const char16_t *name, int32_t value)
{
    const QString wanted = name ? QString::fromUtf16(name) : QString();
    for (GstColorBalanceChannel *channel : channels())
        if (QString::fromUtf8(channel->label) == wanted) {
            gst_color_balance_set_value(GST_COLOR_BALANCE(m_source), channel,
                                        qBound(channel->min_value, value, channel->max_value));
            return 0;
        }
    // Returns -1 when no channel has that label, which includes a camera without controls and no
    // camera running.
    return -1;
}

void TCameraPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x10, 0x18, 0x24));
    if (m_image.isNull())
        return;
    // The picture keeps its shape: 320 x 240 in a 400 x 400 widget becomes 400 x 300, drawn 50
    // pixels down.
    const QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), m_image);
}

extern "C" Q_DECL_EXPORT ICameraPreview *CreateCameraPreview(QWidget *parent) { return new TCameraPicture(parent); }

extern "C" Q_DECL_EXPORT int32_t ListCameras(char16_t *out, int32_t size)
{
    QString text;
    for (const CameraDevice &c : cameras::List())
        text += c.path + QLatin1Char('\t') + c.name + QLatin1Char('\n');
    if (out && size > 0) {
        const int n = qMin(int(text.size()), size - 1);
        std::copy_n(reinterpret_cast<const char16_t *>(text.utf16()), n, out);
        out[n] = 0;
    }
    // The full length in UTF-16 units is returned whatever was copied, so a call with no buffer
    // tells the size needed, terminator excluded.
    return int32_t(text.size());
}
