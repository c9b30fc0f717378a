// GStreamer first: glib's headers use a name that Qt defines as a keyword.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/colorbalance.h>
#include <gst/video/video.h>

#include "CameraPreview.h"

#include <QMetaObject>
#include <QPainter>

namespace {

bool initGStreamer()
{
    static const bool ok = gst_init_check(nullptr, nullptr, nullptr);
    return ok;
}

} // namespace

TCameraPreview::TCameraPreview(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vwVideo"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TCameraPreview::~TCameraPreview() { Stop(); }

void TCameraPreview::Stop()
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
}

void TCameraPreview::Start(const QString &path)
{
    Stop();
    m_pictures = 0;
    if (path.isEmpty() || !initGStreamer())
        return;
    QString source;
    if (path == QLatin1String("synthetic"))
        source = QStringLiteral("videotestsrc is-live=true pattern=smpte ! videobalance name=adjust");
    else
        source = QStringLiteral("v4l2src name=adjust device=%1 ! decodebin").arg(path);
    const QString description =
        source + QStringLiteral(" ! videoconvert ! videoscale ! video/x-raw,format=BGRx,width=320,height=240 ! "
                                "appsink name=sink sync=false max-buffers=1 drop=true");
    GError *err = nullptr;
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &err);
    if (err) {
        g_error_free(err);
        if (pipeline)
            gst_object_unref(pipeline);
        return;
    }
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *appsink, gpointer self) -> GstFlowReturn {
        auto *me = static_cast<TCameraPreview *>(self);
        GstSample *sample = gst_app_sink_pull_sample(appsink);
        if (!sample)
            return GST_FLOW_OK;
        if (me->m_pending.exchange(true)) {
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }
        GstVideoInfo info;
        GstMapInfo map;
        QImage image;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            image = QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                           GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32)
                        .copy();
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        QMetaObject::invokeMethod(me, [me, image] { me->onPicture(image); }, Qt::QueuedConnection);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    gst_object_unref(sink);
    GstElement *adjust = gst_bin_get_by_name(GST_BIN(pipeline), "adjust");
    if (adjust) {
        if (GST_IS_COLOR_BALANCE(adjust))
            m_source = adjust;
        gst_object_unref(adjust); // the pipeline keeps it
    }
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        m_source = nullptr;
        return;
    }
    m_pipeline = pipeline;
}

void TCameraPreview::onPicture(const QImage &image)
{
    m_pending = false;
    if (!m_pipeline || image.isNull())
        return;
    m_image = image;
    ++m_pictures;
    update();
}

QList<TCameraPreview::Adjustment> TCameraPreview::Adjustments() const
{
    QList<Adjustment> out;
    if (!m_source)
        return out;
    GstColorBalance *balance = GST_COLOR_BALANCE(m_source);
    for (const GList *l = gst_color_balance_list_channels(balance); l; l = l->next) {
        auto *channel = GST_COLOR_BALANCE_CHANNEL(l->data);
        out.append({QString::fromUtf8(channel->label), channel->min_value, channel->max_value,
                    gst_color_balance_get_value(balance, channel)});
    }
    return out;
}

void TCameraPreview::SetAdjustment(const QString &name, int value)
{
    if (!m_source)
        return;
    GstColorBalance *balance = GST_COLOR_BALANCE(m_source);
    for (const GList *l = gst_color_balance_list_channels(balance); l; l = l->next) {
        auto *channel = GST_COLOR_BALANCE_CHANNEL(l->data);
        if (QString::fromUtf8(channel->label) == name)
            gst_color_balance_set_value(balance, channel, qBound(channel->min_value, value, channel->max_value));
    }
}

void TCameraPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x10, 0x18, 0x24));
    if (m_image.isNull())
        return;
    const QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), m_image);
}
