/*
 * Runs one stream between this machine and a media server over WebRTC. The constructor wires a TLS
 * signalling socket and three timers. After start connects and the socket is encrypted, a
 * publisher builds its sending pipeline and makes an offer, while a watcher sends "watch" and
 * builds its receiving pipeline only when the server's offer arrives. Signalling is
 * length-prefixed JSON, and the local description goes out once gathering completes, candidates go
 * quiet or a deadline passes. GStreamer threads hand pictures, levels and spectra to the
 * user-interface thread through queued calls. Every failure goes through fail, which ends the
 * session once and emits ended.
 */
#include "MediaSession.h"

#include "PlatformTls.h"

#include "TestPicture.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QtEndian>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

namespace {

void debug(const QString &text)
{
    // Any value of QV_AV_DEBUG turns the output on, an empty one included; only whether the
    // variable is set counts.
    if (qEnvironmentVariableIsSet("QV_AV_DEBUG"))
        qInfo("AVEngine: %s", qPrintable(text));
}

QString sdpText(GstWebRTCSessionDescription *desc)
{
    // A missing description or SDP gives empty text, which sendLocalDescription treats as a
    // failure.
    if (!desc || !desc->sdp)
        return QString();
    gchar *text = gst_sdp_message_as_text(desc->sdp);
    const QString s = QString::fromUtf8(text);
    g_free(text);
    return s;
}

// The synthetic picture's square and time strip, drawn into each frame of the test source.
GstPadProbeReturn drawTestPicture(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    // Making the buffer writable may return a copy, so the probe's data is pointed at the returned
    // buffer and the drawing travels on with it.
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstVideoInfo vi;
    // The frame is mapped as I420 at the test picture's size, which the caps ahead of the mark
    // element fix for every video source.
    gst_video_info_set_format(&vi, GST_VIDEO_FORMAT_I420, testpicture::Width, testpicture::Height);
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &vi, buffer, GST_MAP_WRITE))
        return GST_PAD_PROBE_OK;
    // The frame number is the buffer offset when that is set, otherwise the timestamp counted in
    // frames of a fifteenth of a second: a PTS of 2 s gives 30.
    const int64_t number = GST_BUFFER_OFFSET_IS_VALID(buffer) ? int64_t(GST_BUFFER_OFFSET(buffer))
                                                              : int64_t(GST_BUFFER_PTS(buffer) / (GST_SECOND / 15));
    testpicture::drawI420(static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0),
                          static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1)), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1),
                          static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 2)), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 2),
                          number, QDateTime::currentMSecsSinceEpoch());
    gst_video_frame_unmap(&frame);
    return GST_PAD_PROBE_OK;
}

// BGRx bytes have QImage::Format_RGB32's layout on little-endian machines, and onVideoSample wraps
// the samples in that format.
constexpr const char *VideoSinkCaps = "video/x-raw,format=BGRx";

// An address inside this library: the trusted authority lies beside it.
void moduleAnchor() {}

// "turn:host:port?transport=tcp" -> scheme, host and port, transport; false for anything else.
bool splitRelayUri(const QString &uri, QString *scheme, QString *hostPort, QString *transport)
{
    // For example "turn:h:3478" gives scheme turn, host and port h:3478 and transport udp; a user
    // part, a missing port or another transport does not match.
    static const QRegularExpression shape(QStringLiteral("^(turns?):([A-Za-z0-9.-]+:[0-9]{1,5})(\\?transport=(udp|tcp))?$"));
    const QRegularExpressionMatch m = shape.match(uri);
    if (!m.hasMatch())
        return false;
    *scheme = m.captured(1);
    *hostPort = m.captured(2);
    *transport = m.captured(4).isEmpty() ? QStringLiteral("udp") : m.captured(4);
    return true;
}

} // namespace

QStringList WebrtcTurnServers(const MediaOptions &options)
{
    QStringList out;
    if (options.relayUser.isEmpty())
        return out;
    // The user name holds a colon ("<expiry>:<account>") and the password may hold '/', '+' or '=': both are
    // escaped inside the URI's user part.
    const QString user = QString::fromLatin1(QUrl::toPercentEncoding(options.relayUser));
    const QString password = QString::fromLatin1(QUrl::toPercentEncoding(options.relayPassword));
    for (const QString &uri : options.relays) {
        QString scheme, hostPort, transport;
        if (splitRelayUri(uri, &scheme, &hostPort, &transport))
            out << QStringLiteral("%1://%2:%3@%4?transport=%5").arg(scheme, user, password, hostPort, transport);
    }
    return out;
}


MediaSession::MediaSession(const MediaOptions &options, QObject *parent)
    : QObject(parent), m_options(options)
{
    // The TLS refusal text is kept, so the socket error that follows is reported as Refused with
    // that reason rather than as Unreachable.
    connect(&m_socket, &QSslSocket::sslErrors, this,
            [this](const QList<QSslError> &errors) { m_tlsRefusal = platformtls::RefusalText(errors); });
    // Started only by whenGathered, and only when relays are set.
    m_gatherDeadline.setSingleShot(true);
    m_gatherDeadline.setInterval(RelayGatherTimeoutMs);
    connect(&m_gatherDeadline, &QTimer::timeout, this, [this] {
        // Gathering takes too long (a relay transport that is blocked times out slowly): what is there goes.
        m_gathered = true;
        if (!m_pendingOp.isEmpty())
            sendLocalDescription(m_pendingOp);
    });
    m_connectDeadline.setSingleShot(true);
    // One deadline serves two phases: start arms it for connecting and the TLS handshake, and
    // sendLocalDescription arms it again for the media path. Whether the socket is encrypted tells
    // which phase timed out.
    connect(&m_connectDeadline, &QTimer::timeout, this, [this] {
        if (!m_socket.isEncrypted())
            fail(TAVStreamFailure::Unreachable, QStringLiteral("the media signalling does not answer"));
        else
            fail(TAVStreamFailure::NetworkBlocked, QStringLiteral("the media path did not connect"));
    });
    // A publisher builds its pipeline as soon as signalling is up; a watcher only asks, and builds
    // its pipeline when the server's offer comes.
    connect(&m_socket, &QSslSocket::encrypted, this, [this] {
        m_connectDeadline.stop();
        if (m_options.own) {
            if (!buildPublisher())
                return;
        } else {
            send({{QStringLiteral("op"), QStringLiteral("watch")}, {QStringLiteral("key"), m_options.key},
                  {QStringLiteral("stream"), int(m_options.stream)}});
        }
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, &MediaSession::onSignalData);
    m_candidateQuiet.setSingleShot(true);
    // Each new candidate restarts this 40 ms timer, so the description goes out once candidates
    // have stopped arriving for that long.
    m_candidateQuiet.setInterval(40);
    connect(&m_candidateQuiet, &QTimer::timeout, this, [this] {
        if (!m_pendingOp.isEmpty())
            sendLocalDescription(m_pendingOp);
    });
    // Any close of the signalling ends the stream; fail does nothing once the session has stopped,
    // so a close that follows another failure is not reported twice.
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] { fail(TAVStreamFailure::Unreachable, QStringLiteral("the media signalling closed")); });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
        // Errors while the socket still counts as connected do not end the session here.
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            fail(m_tlsRefusal.isEmpty() ? TAVStreamFailure::Unreachable : TAVStreamFailure::Refused,
                 QStringLiteral("media signalling: ") + (m_tlsRefusal.isEmpty() ? m_socket.errorString() : m_tlsRefusal));
    });
}

MediaSession::~MediaSession()
{
    // The session is marked stopped before stop, so fail does nothing from here on and no ended is
    // emitted while the session is destroyed.
    m_stopped = true;
    stop();
}

void MediaSession::start()
{
    debug(QStringLiteral("stream %1 (%2) via %3:%4").arg(m_options.stream).arg(m_options.own ? "own" : "received")
              .arg(m_options.server.toString()).arg(m_options.signalPort));
    QSslConfiguration tls;
    QString why;
    // The trust file is looked for beside this library, which is found from the address of one of
    // its functions.
    if (!platformtls::ClientConfiguration(platformtls::TrustFileBeside(reinterpret_cast<const void *>(&moduleAnchor)), &tls,
                                          &why)) {
        // The call is queued, so ended is not emitted from inside start but only after start has
        // returned.
        QMetaObject::invokeMethod(this, [this, why] { fail(TAVStreamFailure::Refused, QStringLiteral("media signalling: ") + why); },
                                  Qt::QueuedConnection);
        return;
    }
    m_socket.setSslConfiguration(tls);
    // Covers connecting and the TLS handshake; the encrypted handler stops it.
    m_connectDeadline.start(ConnectTimeoutMs);
    m_socket.connectToHostEncrypted(m_options.server.toString(), m_options.signalPort);
}

void MediaSession::stop()
{
    m_connectDeadline.stop();
    m_gatherDeadline.stop();
    // Signals are disconnected before the abort, so the abort's own error and disconnected signals
    // cannot reach fail.
    m_socket.disconnect(this);
    m_socket.abort();
    if (m_pipeline) {
        // Joins every streaming thread: no callback runs after this.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        // These three are borrowed from the pipeline and go with it.
        m_webrtc = nullptr;
        m_playVolume = nullptr;
        m_sendVolume = nullptr;
    }
}

void MediaSession::fail(TAVStreamFailure kind, const QString &why)
{
    // Only the first failure counts: its kind and reason are kept, and later calls return here.
    if (m_stopped)
        return;
    m_stopped = true;
    m_error = why;
    m_failure = kind;
    m_connectDeadline.stop();
    debug(QStringLiteral("stream %1 ended: %2").arg(m_options.stream).arg(why));
    stop();
    Q_EMIT ended(int(kind), why);
}

void MediaSession::setPlayAudio(bool on)
{
    m_playAudio = on;
    // Until the playback volume element exists the setting is only stored; buildPublisher and
    // onPadAdded apply it when they create one.
    if (m_playVolume)
        g_object_set(m_playVolume, "mute", on ? FALSE : TRUE, nullptr);
}

void MediaSession::setSendMuted(bool muted)
{
    m_sendMuted = muted;
    if (m_sendVolume)
        g_object_set(m_sendVolume, "mute", muted ? TRUE : FALSE, nullptr);
}

void MediaSession::setPlaybackVolume(double volume)
{
    // The volume is clamped to 0..1, so 1.5 plays at full volume. The value is atomic because
    // streaming threads read it.
    m_playbackVolume = qBound(0.0, volume, 1.0);
    if (m_playVolume)
        g_object_set(m_playVolume, "volume", m_playbackVolume.load(), nullptr);
}

// ---- Signalling ---------------------------------------------------------------------------------------------

void MediaSession::send(const QJsonObject &m)
{
    const QByteArray body = QJsonDocument(m).toJson(QJsonDocument::Compact);
    char length[4];
    // Each frame is a four-byte little-endian length followed by the compact JSON: a 20-byte body
    // goes out behind the bytes 14 00 00 00.
    qToLittleEndian(quint32(body.size()), length);
    m_socket.write(length, 4);
    m_socket.write(body);
}

void MediaSession::onSignalData()
{
    // The decoder keeps partial frames between reads; false from feed means the framing itself is
    // broken.
    if (!m_decoder.feed(m_socket.readAll())) {
        fail(TAVStreamFailure::Refused, QStringLiteral("malformed frame from the media signalling"));
        return;
    }
    QByteArray body;
    // The loop checks m_stopped because a message handled by onSignal may end the session; frames
    // still buffered after that are ignored.
    while (!m_stopped) {
        const auto r = m_decoder.next(body);
        if (r == LengthFrameDecoder::NeedMore)
            return;
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        if (r == LengthFrameDecoder::Malformed || !doc.isObject()) {
            fail(TAVStreamFailure::Refused, QStringLiteral("malformed message from the media signalling"));
            return;
        }
        onSignal(doc.object());
    }
}

void MediaSession::onSignal(const QJsonObject &m)
{
    const QString op = m.value(QStringLiteral("op")).toString();
    const QString sdp = m.value(QStringLiteral("sdp")).toString();
    if (!sdp.isEmpty())
        debug(QStringLiteral("stream %1: %2 from the media server: %3").arg(m_options.stream).arg(op, sdp.split(QStringLiteral("\r\n")).filter(QStringLiteral("a=candidate")).join(QStringLiteral(" | "))));
    // Each message is taken only in its expected state: an answer by a publisher that has a
    // webrtcbin, an offer by a watcher with no pipeline yet. A second offer, an answer to a
    // watcher or a description without SDP falls through to the unexpected-message failure below.
    if (op == QLatin1String("answer") && m_options.own && m_webrtc && !sdp.isEmpty()) {
        applyRemote(QStringLiteral("answer"), sdp);
    } else if (op == QLatin1String("offer") && !m_options.own && !m_pipeline && !sdp.isEmpty()) {
        if (buildReceiver())
            applyRemote(QStringLiteral("offer"), sdp);
    } else if (op == QLatin1String("started")) {
        debug(QStringLiteral("stream %1 started").arg(m_options.stream));
    } else if (op == QLatin1String("error") || op == QLatin1String("ended")) {
        // "ended": the holder's stream is over, which the room learns from its own events; not a failure.
        const int code = m.value(QStringLiteral("code")).toInt();
        // "ended" maps to StreamEnded, which the engine does not pass to its sink. An error with
        // code 503 means there is no media server, 404 means the stream is not on air, and any
        // other code is a refusal.
        fail(op == QLatin1String("ended") ? StreamEnded
             : code == 503               ? TAVStreamFailure::NoMediaServer
             : code == 404               ? TAVStreamFailure::NotOnAir
                                         : TAVStreamFailure::Refused,
             QStringLiteral("%1 %2 %3").arg(op).arg(m.value(QStringLiteral("code")).toInt()).arg(m.value(QStringLiteral("text")).toString()));
    } else {
        fail(TAVStreamFailure::Refused, QStringLiteral("unexpected message \"%1\" from the media signalling").arg(op));
    }
}

// ---- Pipelines ----------------------------------------------------------------------------------------------

bool MediaSession::buildPublisher()
{
    QString video;
    // A disabled camera sends black unless synthetic is set; a named camera is opened through
    // v4l2src; otherwise the test pattern goes out, and the probe added below draws onto it.
    if (m_options.cameraDisabled && !m_options.synthetic)
        video = QStringLiteral("videotestsrc is-live=true pattern=black ! videoconvert");
    else if (!m_options.synthetic && !m_options.camera.isEmpty())
        video = QStringLiteral("v4l2src device=%1 ! decodebin ! videoconvert").arg(m_options.camera);
    else
        video = QStringLiteral("videotestsrc is-live=true pattern=smpte ! videoconvert");
    // The microphone is used only when synthetic is off and a capture device was found; otherwise
    // a 440 Hz sine at 0.4 volume is sent.
    const QString audio = !m_options.synthetic && m_options.microphone
                              ? QStringLiteral("autoaudiosrc")
                              : QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.4");
    // One encoder thread: at 320 x 240 libvpx's second thread mostly spins waiting for rows, about a third
    // of a core against a few per cent for one thread.
    const QString description = QStringLiteral(
        "webrtcbin name=w bundle-policy=max-bundle "
        "%1 ! videoscale ! videorate ! video/x-raw,format=I420,width=%2,height=%3,framerate=15/1 ! identity name=mark ! tee name=vt "
        "vt. ! queue max-size-buffers=2 leaky=downstream ! vp8enc deadline=1 cpu-used=8 end-usage=cbr target-bitrate=%4 "
        "keyframe-max-dist=30 lag-in-frames=0 error-resilient=partitions threads=1 ! rtpvp8pay pt=96 picture-id-mode=15-bit ssrc=%9 ! "
        "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000,ssrc=(uint)%9 ! w. "
        "vt. ! queue max-size-buffers=1 leaky=downstream ! videoconvert ! %5 ! appsink name=vsink sync=false max-buffers=1 drop=true "
        "%6 ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 ! tee name=at "
        "at. ! queue ! volume name=sendvol ! audioconvert ! opusenc bitrate=%7 frame-size=20 ! rtpopuspay pt=111 ssrc=%10 ! "
        "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,ssrc=(uint)%10 ! w. "
        "at. ! queue leaky=downstream max-size-time=200000000 ! audioconvert ! audio/x-raw,format=F32LE ! appsink name=asink sync=false "
        "at. ! queue leaky=downstream ! volume name=vol mute=true ! audioconvert ! audioresample ! %8")
        .arg(video)
        .arg(testpicture::Width)
        .arg(testpicture::Height)
        .arg(m_options.videoKbps * 1000)
        .arg(QLatin1String(VideoSinkCaps))
        .arg(audio)
        .arg(m_options.audioBitrate)
        .arg(m_options.audioSink)
        // The media server tells the bundled streams apart by their SSRCs, which the offer must name.
        .arg(QRandomGenerator::global()->bounded(1u, 0x7FFFFFFFu))
        .arg(QRandomGenerator::global()->bounded(1u, 0x7FFFFFFFu));
    GError *err = nullptr;
    // The video tee feeds the VP8 encoder into webrtcbin and a local picture into an appsink. The
    // audio tee feeds Opus through sendvol into webrtcbin, floats into an appsink for the
    // spectrum, and local playback through vol, which starts muted. target-bitrate is in bits per
    // second, so 300 kbps becomes 300000.
    m_pipeline = gst_parse_launch(description.toUtf8().constData(), &err);
    // Any reported error counts as failure, even when a partial pipeline came back; that pipeline
    // is released first.
    if (!m_pipeline || err) {
        const QString why = err ? QString::fromUtf8(err->message) : QStringLiteral("no pipeline");
        if (err)
            g_error_free(err);
        if (m_pipeline) {
            gst_object_unref(m_pipeline);
            m_pipeline = nullptr;
        }
        fail(TAVStreamFailure::DeviceFailed, QStringLiteral("cannot build the sending pipeline: ") + why);
        return false;
    }
    m_webrtc = gst_bin_get_by_name(GST_BIN(m_pipeline), "w");
    // The reference is dropped at once; the pointer stays valid while the pipeline holds the
    // element, and stop clears it.
    gst_object_unref(m_webrtc); // the pipeline keeps it
    m_playVolume = gst_bin_get_by_name(GST_BIN(m_pipeline), "vol");
    gst_object_unref(m_playVolume);
    // Settings made before the pipeline existed are applied now.
    g_object_set(m_playVolume, "mute", m_playAudio ? FALSE : TRUE, nullptr);
    m_sendVolume = gst_bin_get_by_name(GST_BIN(m_pipeline), "sendvol");
    gst_object_unref(m_sendVolume);
    g_object_set(m_sendVolume, "mute", m_sendMuted ? TRUE : FALSE, nullptr);
    // The probe is added where the source is the moving test pattern: synthetic is set, or no
    // camera is named and the camera is not disabled.
    if (m_options.synthetic || (m_options.camera.isEmpty() && !m_options.cameraDisabled)) {
        GstElement *mark = gst_bin_get_by_name(GST_BIN(m_pipeline), "mark");
        GstPad *pad = gst_element_get_static_pad(mark, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, drawTestPicture, nullptr, nullptr);
        gst_object_unref(pad);
        gst_object_unref(mark);
    }
    GstElement *vsink = gst_bin_get_by_name(GST_BIN(m_pipeline), "vsink");
    attachVideoSink(vsink);
    gst_object_unref(vsink);
    GstElement *asink = gst_bin_get_by_name(GST_BIN(m_pipeline), "asink");
    attachAudioSink(asink);
    gst_object_unref(asink);

    // The media server only receives: every transceiver sends only.
    GArray *transceivers = nullptr;
    // The directions are set before the offer is made, so the offer describes send-only media.
    g_signal_emit_by_name(m_webrtc, "get-transceivers", &transceivers);
    for (guint i = 0; transceivers && i < transceivers->len; ++i)
        g_object_set(g_array_index(transceivers, GstWebRTCRTPTransceiver *, i), "direction",
                     GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
    if (transceivers)
        g_array_unref(transceivers);
    // The relays, ICE settings and handlers go on before the pipeline plays and before any
    // description is made.
    prepareWebrtc();
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        fail(TAVStreamFailure::DeviceFailed, QStringLiteral("the sending pipeline does not start (camera or microphone busy?)"));
        return false;
    }
    // createOffer polls until every input of webrtcbin carries caps.
    createOffer();
    return true;
}

bool MediaSession::buildReceiver()
{
    // A watcher starts with webrtcbin alone; a decoding branch is added for each stream in
    // onPadAdded once the remote offer defines the streams.
    m_webrtc = gst_element_factory_make("webrtcbin", "w");
    if (!m_webrtc) {
        fail(TAVStreamFailure::DeviceFailed, QStringLiteral("cannot build the receiving pipeline (webrtcbin missing)"));
        return false;
    }
    m_pipeline = gst_pipeline_new("receive");
    // Takes the new pipeline's floating reference, so m_pipeline owns an ordinary reference that
    // stop releases.
    gst_object_ref_sink(m_pipeline);
    // latency is the jitter buffer's delay in milliseconds.
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", 40u, nullptr);
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
    g_signal_connect(m_webrtc, "pad-added", G_CALLBACK(&MediaSession::onPadAdded), this);
    prepareWebrtc();
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        fail(TAVStreamFailure::DeviceFailed, QStringLiteral("the receiving pipeline does not start"));
        return false;
    }
    return true;
}

void MediaSession::prepareWebrtc()
{
    restrictCandidates();
    // These handlers run on GStreamer's threads and reach the session only through queued calls.
    g_signal_connect(m_webrtc, "notify::ice-gathering-state", G_CALLBACK(&MediaSession::onGatheringChanged), this);
    g_signal_connect(m_webrtc, "notify::ice-connection-state", G_CALLBACK(&MediaSession::onIceStateChanged), this);
    // Host candidates are all known at once, while gathering reports completion only a fifth of a second
    // later: the description goes out once no new candidate has come for a moment.
    // With a relay the description waits for gathering to complete (the relay's candidates come a round trip
    // to it later), bounded by m_gatherDeadline.
    if (m_options.relays.isEmpty())
        g_signal_connect(m_webrtc, "on-ice-candidate", G_CALLBACK(+[](GstElement *, guint, gchar *, gpointer self) {
            // Each candidate restarts the quiet timer on the user-interface thread; the timer's
            // expiry sends the description if one is pending.
            auto *s = static_cast<MediaSession *>(self);
            QMetaObject::invokeMethod(s, [s] {
                s->m_candidateSeen = true;
                s->m_candidateQuiet.start();
            }, Qt::QueuedConnection);
        }), this);
    // Errors of the pipeline end the stream.
    GstBus *bus = gst_element_get_bus(m_pipeline);
    // The sync handler runs on whichever thread posts the message; an error becomes a queued fail,
    // and every message is dropped here, so none waits on the bus.
    gst_bus_set_sync_handler(
        bus,
        [](GstBus *, GstMessage *message, gpointer self) -> GstBusSyncReply {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError *e = nullptr;
                gst_message_parse_error(message, &e, nullptr);
                const QString why = e ? QString::fromUtf8(e->message) : QStringLiteral("pipeline error");
                if (e)
                    g_error_free(e);
                auto *s = static_cast<MediaSession *>(self);
                QMetaObject::invokeMethod(s, [s, why] { s->fail(TAVStreamFailure::DeviceFailed, QStringLiteral("media error: ") + why); }, Qt::QueuedConnection);
            }
            return GST_BUS_DROP;
        },
        this, nullptr);
    gst_object_unref(bus);
}

void MediaSession::restrictCandidates()
{
    GObject *ice = nullptr;
    // The ICE object comes back with a reference, which both paths below release.
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    // The media server takes UDP only (TURN over TCP and TLS still reaches it through the relay).
    g_object_set(ice, "ice-tcp", FALSE, nullptr);
    // The platform's relay, for when the direct path fails. No STUN server besides: the relay's allocations
    // tell the server-reflexive address anyway, and a separate STUN request made gathering (which a description
    // with a relay waits for) take seconds longer behind NAT.
    for (const QString &turn : WebrtcTurnServers(m_options)) {
        gboolean added = FALSE;
        // add-turn-server reports whether the URI was taken; the log shows only the part after
        // '@', leaving the user name and password out.
        g_signal_emit_by_name(m_webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
        if (!added)
            debug(QStringLiteral("stream %1: relay %2 not taken").arg(m_options.stream).arg(turn.section(QLatin1Char('@'), 1)));
    }
    NiceAgent *agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    // No UPnP: the media server needs no port opened on a user's home router.
    if (agent)
        g_object_set(agent, "upnp", FALSE, nullptr);
    // Away from loopback, libnice keeps its own choice of interfaces.
    if (!m_options.loopbackOnly) {
        if (agent)
            g_object_unref(agent);
        g_object_unref(ice);
        return;
    }
    // libnice leaves loopback out of the interfaces it gathers on; naming the address makes it the only one.
    if (agent) {
        NiceAddress address;
        nice_address_init(&address);
        nice_address_set_from_string(&address, "127.0.0.1");
        nice_agent_add_local_address(agent, &address);
        g_object_unref(agent);
    }
    g_object_unref(ice);
}

// ---- Offer and answer ---------------------------------------------------------------------------------------

void MediaSession::createOffer()
{
    // The offer names the codecs of what reaches webrtcbin; made before both streams carry caps (a source
    // slow to start, a busy machine), it would leave one of them without a codec and the media server would
    // refuse it. So it waits for the caps, a few seconds at most.
    bool ready = true;
    // webrtcbin has one sink pad per linked stream, and the offer waits until each of them has
    // caps.
    GstIterator *it = gst_element_iterate_sink_pads(m_webrtc);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        ready = ready && gst_pad_has_current_caps(GST_PAD(g_value_get_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    if (!ready) {
        // At 20 ms per wait, 250 waits give up after about five seconds.
        if (++m_offerWaits > 250) {
            fail(TAVStreamFailure::DeviceFailed, QStringLiteral("the camera or the microphone sends nothing"));
            return;
        }
        // The timer is bound to this, so no retry runs after destruction; the check stops further
        // retries after a failure.
        QTimer::singleShot(20, this, [this] {
            if (m_webrtc && !m_stopped)
                createOffer();
        });
        return;
    }
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *p, gpointer self) { static_cast<MediaSession *>(self)->onOfferCreated(p); }, this, nullptr);
    g_signal_emit_by_name(m_webrtc, "create-offer", nullptr, promise);
}

void MediaSession::onOfferCreated(GstPromise *promise)
{
    // webrtcbin's thread.
    GstWebRTCSessionDescription *offer = nullptr;
    // The change function runs once the promise has its reply, so this wait returns at once.
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
        const GstStructure *reply = gst_promise_get_reply(promise);
        if (reply)
            gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
    }
    gst_promise_unref(promise);
    // The failure is queued because this runs on webrtcbin's thread, while fail belongs to the
    // user-interface thread.
    if (!offer) {
        QMetaObject::invokeMethod(this, [this] { fail(TAVStreamFailure::DeviceFailed, QStringLiteral("no offer could be made")); }, Qt::QueuedConnection);
        return;
    }
    // m_pendingOp belongs to the user-interface thread: whenGathered sets it there.
    g_signal_emit_by_name(m_webrtc, "set-local-description", offer, nullptr);
    gst_webrtc_session_description_free(offer);
    QMetaObject::invokeMethod(this, [this] { whenGathered(QStringLiteral("publish")); }, Qt::QueuedConnection);
}

void MediaSession::applyRemote(const QString &type, const QString &sdp)
{
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new(&message);
    const QByteArray text = sdp.toUtf8();
    // An SDP that the parser rejects ends the stream as a refusal.
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), guint(text.size()), message) != GST_SDP_OK) {
        gst_sdp_message_free(message);
        fail(TAVStreamFailure::Refused, QStringLiteral("malformed session description"));
        return;
    }
    GstWebRTCSessionDescription *desc = gst_webrtc_session_description_new(
        type == QLatin1String("offer") ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
    // A publisher needs nothing more: with the answer in place, the media flows once ICE connects.
    if (type == QLatin1String("answer")) {
        g_signal_emit_by_name(m_webrtc, "set-remote-description", desc, nullptr);
        gst_webrtc_session_description_free(desc);
        return;
    }
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *p, gpointer self) {
            // The answer is requested only after the remote offer is set, from within that step's
            // completion on webrtcbin's thread.
            gst_promise_unref(p);
            auto *s = static_cast<MediaSession *>(self);
            GstPromise *answer = gst_promise_new_with_change_func(
                [](GstPromise *a, gpointer me) { static_cast<MediaSession *>(me)->onAnswerCreated(a); }, s, nullptr);
            g_signal_emit_by_name(s->m_webrtc, "create-answer", nullptr, answer);
        },
        this, nullptr);
    g_signal_emit_by_name(m_webrtc, "set-remote-description", desc, promise);
    gst_webrtc_session_description_free(desc);
}

void MediaSession::onAnswerCreated(GstPromise *promise)
{
    GstWebRTCSessionDescription *answer = nullptr;
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
        const GstStructure *reply = gst_promise_get_reply(promise);
        if (reply)
            gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
    }
    gst_promise_unref(promise);
    if (!answer) {
        QMetaObject::invokeMethod(this, [this] { fail(TAVStreamFailure::DeviceFailed, QStringLiteral("no answer could be made")); }, Qt::QueuedConnection);
        return;
    }
    g_signal_emit_by_name(m_webrtc, "set-local-description", answer, nullptr);
    gst_webrtc_session_description_free(answer);
    QMetaObject::invokeMethod(this, [this] { whenGathered(QStringLiteral("answer")); }, Qt::QueuedConnection);
}

void MediaSession::onGatheringChanged(GstElement *webrtc, void *, void *self)
{
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    // Only completion matters; earlier gathering states are ignored.
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        return;
    auto *s = static_cast<MediaSession *>(self);
    QMetaObject::invokeMethod(s, [s] {
        s->m_gathered = true;
        if (!s->m_pendingOp.isEmpty())
            s->sendLocalDescription(s->m_pendingOp);
    }, Qt::QueuedConnection);
}

void MediaSession::onIceStateChanged(GstElement *webrtc, void *, void *self)
{
    GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    auto *s = static_cast<MediaSession *>(self);
    // A connection stops the media-path deadline, and a failed ICE check ends the stream as a
    // blocked network; other states change nothing.
    if (state == GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED || state == GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED)
        QMetaObject::invokeMethod(s, [s] { s->m_connectDeadline.stop(); }, Qt::QueuedConnection);
    else if (state == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED)
        QMetaObject::invokeMethod(s, [s] { s->fail(TAVStreamFailure::NetworkBlocked, QStringLiteral("the media path failed (ICE)")); },
                                  Qt::QueuedConnection);
}

void MediaSession::whenGathered(const QString &op)
{
    // The description goes out whole, with every candidate in it, once gathering is complete.
    m_pendingOp = op;
    // The op is kept even without a webrtcbin, but nothing is sent in that case.
    if (!m_webrtc)
        return;
    // Started once, the first time a description waits with relays while gathering is not yet
    // complete.
    if (!m_options.relays.isEmpty() && !m_gathered && !m_gatherDeadline.isActive())
        m_gatherDeadline.start();
    // Candidates may have arrived, and their quiet timer expired, before any description was
    // pending; restarting the timer here sends this description after the quiet interval.
    if (m_candidateSeen && !m_candidateQuiet.isActive())
        m_candidateQuiet.start();
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(m_webrtc, "ice-gathering-state", &state, nullptr);
    // When gathering is already complete, the description goes out now.
    if (m_gathered || state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        sendLocalDescription(op);
}

void MediaSession::sendLocalDescription(const QString &which)
{
    if (m_pendingOp.isEmpty() || !m_webrtc)
        return;
    const QString op = which; // may be m_pendingOp itself
    GstWebRTCSessionDescription *local = nullptr;
    g_object_get(m_webrtc, "local-description", &local, nullptr);
    const QString sdp = sdpText(local);
    if (local)
        gst_webrtc_session_description_free(local);
    if (sdp.isEmpty()) {
        fail(TAVStreamFailure::DeviceFailed, QStringLiteral("no local description"));
        return;
    }
    QStringList candidates;
    // From "a=candidate:<foundation> <component> <transport> <priority> <address> <port> typ
    // host", fields 4 and 5 give "<address> <port>", the form that offeredCandidates reports.
    for (const QString &line : sdp.split(QStringLiteral("\r\n"))) {
        if (!line.startsWith(QLatin1String("a=candidate:")))
            continue;
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() > 5)
            candidates << f[4] + QLatin1Char(' ') + f[5];
    }
    // Without a candidate yet the description waits for gathering to complete.
    if (candidates.isEmpty() && !m_gathered)
        return;
    // Clearing the pending op and both timers makes each description go out once, whichever of
    // completion, the quiet timer or the deadline came first.
    m_pendingOp.clear();
    m_candidateQuiet.stop();
    m_gatherDeadline.stop();
    m_candidates = candidates;
    debug(QStringLiteral("stream %1: %2 with candidates %3").arg(m_options.stream).arg(op, m_candidates.join(QStringLiteral(", "))));
    QJsonObject m{{QStringLiteral("op"), op}, {QStringLiteral("sdp"), sdp}};
    // Only the publisher's description names the key and the stream; a watcher's answer belongs to
    // the stream it asked to watch.
    if (op == QLatin1String("publish")) {
        m.insert(QStringLiteral("key"), m_options.key);
        m.insert(QStringLiteral("stream"), int(m_options.stream));
    }
    send(m);
    // The media path now has its time to connect (checks end with "connected" or "failed").
    GstWebRTCICEConnectionState ice = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(m_webrtc, "ice-connection-state", &ice, nullptr);
    if (ice != GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED && ice != GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED)
        m_connectDeadline.start(MediaPathTimeoutMs);
}

// ---- Decoding and sinks -------------------------------------------------------------------------------------

void MediaSession::onPadAdded(GstElement *, GstPad *pad, void *self)
{
    auto *s = static_cast<MediaSession *>(self);
    // Only source pads carry received media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    // A new pad may not carry caps yet; the query then gives the caps it can have, whose first
    // structure names the media.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure *st = gst_caps_get_structure(caps, 0);
    const QString media = QString::fromUtf8(gst_structure_get_string(st, "media"));
    gst_caps_unref(caps);
    debug(QStringLiteral("stream %1: %2 arrives").arg(s->m_options.stream).arg(media));
    QString description;
    // Video is decoded into the BGRx appsink. Audio is decoded to mono 48 kHz floats and split
    // between the spectrum appsink and playback through vol.
    if (media == QLatin1String("video"))
        description = QStringLiteral("queue ! rtpvp8depay ! vp8dec ! videoconvert ! %1 ! appsink name=vsink sync=false max-buffers=1 drop=true")
                          .arg(QLatin1String(VideoSinkCaps));
    else if (media == QLatin1String("audio"))
        description = QStringLiteral("queue ! rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample ! "
                                     "audio/x-raw,format=F32LE,rate=48000,channels=1 ! tee name=t "
                                     "t. ! queue leaky=downstream max-size-time=200000000 ! appsink name=asink sync=false "
                                     "t. ! queue ! volume name=vol ! audioconvert ! audioresample ! %1")
                          .arg(s->m_options.audioSink);
    else
        return;
    GError *err = nullptr;
    // TRUE ghosts the bin's unlinked pads, which gives the bin the sink pad linked below.
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &err);
    if (!bin || err) {
        if (err)
            g_error_free(err);
        return;
    }
    gst_bin_add(GST_BIN(s->m_pipeline), bin);
    if (GstElement *v = gst_bin_get_by_name(GST_BIN(bin), "vsink")) {
        s->attachVideoSink(v);
        gst_object_unref(v);
    }
    if (GstElement *a = gst_bin_get_by_name(GST_BIN(bin), "asink")) {
        s->attachAudioSink(a);
        gst_object_unref(a);
    }
    if (GstElement *vol = gst_bin_get_by_name(GST_BIN(bin), "vol")) {
        // The element gets the current settings at once on this streaming thread; m_playVolume
        // itself is set only on the user-interface thread.
        g_object_set(vol, "mute", s->m_playAudio ? FALSE : TRUE, "volume", s->m_playbackVolume.load(), nullptr);
        // The queued call holds its own reference: the session may have failed and dropped the pipeline by
        // the time it runs (or it may never run), and the element must outlive the call either way.
        std::shared_ptr<GstElement> held(vol, [](GstElement *e) { gst_object_unref(e); });
        QMetaObject::invokeMethod(s, [s, held] {
            if (s->m_stopped || !s->m_pipeline)
                return;
            s->m_playVolume = held.get(); // the bin keeps it as long as the pipeline lives
            g_object_set(held.get(), "volume", s->m_playbackVolume.load(), nullptr);
        }, Qt::QueuedConnection);
    }
    // The bin is brought to the pipeline's state before the pad is linked, so it is already
    // playing when data arrives.
    gst_element_sync_state_with_parent(bin);
    GstPad *sink = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
}

void MediaSession::attachVideoSink(GstElement *appsink)
{
    GstAppSinkCallbacks callbacks{};
    // The callback runs on the appsink's streaming thread, with this as its user data.
    callbacks.new_sample = [](GstAppSink *sink, gpointer self) -> GstFlowReturn {
        static_cast<MediaSession *>(self)->onVideoSample(GST_ELEMENT(sink));
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, this, nullptr);
}

void MediaSession::attachAudioSink(GstElement *appsink)
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *sink, gpointer self) -> GstFlowReturn {
        static_cast<MediaSession *>(self)->onAudioSample(GST_ELEMENT(sink));
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, this, nullptr);
}

void MediaSession::onVideoSample(GstElement *appsink)
{
    GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(appsink));
    if (!sample)
        return;
    // One picture waits for the user-interface thread at a time; a newer one replaces it only once drawn.
    if (m_picturePending.exchange(true)) {
        gst_sample_unref(sample);
        return;
    }
    GstVideoInfo info;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    QImage image;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // The pixels are copied because the mapped memory goes back to GStreamer at the unmap.
        image = QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info), GST_VIDEO_INFO_PLANE_STRIDE(&info, 0),
                       QImage::Format_RGB32)
                    .copy();
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    QMetaObject::invokeMethod(this, [this, image] {
        // The flag clears when the picture reaches this thread, even if it is then dropped, so the
        // next frame can be queued.
        m_picturePending = false;
        if (!image.isNull() && !m_stopped)
            Q_EMIT picture(image);
    }, Qt::QueuedConnection);
}

void MediaSession::onAudioSample(GstElement *appsink)
{
    GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(appsink));
    if (!sample)
        return;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    std::vector<int16_t> pairs;
    uint32_t level = 0;
    bool report = false;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // The audio is mono 32-bit float, so each float is one sample.
        const auto *samples = reinterpret_cast<const float *>(map.data);
        const int count = int(map.size / sizeof(float));
        std::lock_guard<std::mutex> guard(m_audioLock);
        m_audio.insert(m_audio.end(), samples, samples + count);
        // Only the newest SpectrumAnalyser::Size samples are kept as the analysis window.
        if (m_audio.size() > size_t(SpectrumAnalyser::Size))
            m_audio.erase(m_audio.begin(), m_audio.end() - SpectrumAnalyser::Size);
        m_samplesSinceSpectrum += count;
        // About twenty spectra a second are plenty for the bars.
        if (m_samplesSinceSpectrum >= SpectrumAnalyser::SampleRate / 20 && m_audio.size() == size_t(SpectrumAnalyser::Size)) {
            // Nothing is analysed until the window is full; after that, one spectrum follows each
            // SampleRate / 20 new samples.
            m_samplesSinceSpectrum = 0;
            // The bars show what is played: silenced shows none, a lower level lower bars.
            std::vector<float> block = m_audio;
            // Only received sound is scaled; the sender's own sound is shown as captured.
            if (!m_options.own) {
                const float gain = m_playAudio ? float(m_playbackVolume.load()) : 0.0f;
                for (float &v : block)
                    v *= gain;
            }
            m_analyser.analyse(block.data(), pairs);
            // The level is taken from the same scaled block as the bars.
            level = SpectrumAnalyser::level(block.data(), int(block.size()));
            report = true;
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    if (report)
        QMetaObject::invokeMethod(this, [this, pairs = std::move(pairs), level] {
            // Results still queued when the session stops are not emitted.
            if (m_stopped)
                return;
            Q_EMIT volume(level);
            Q_EMIT spectrum(pairs);
        }, Qt::QueuedConnection);
}

QString MediaSession::selectedPath() const
{
    // Without a webrtcbin, an ICE agent or a selected pair, the path is empty.
    if (!m_webrtc)
        return QString();
    GObject *ice = nullptr;
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return QString();
    NiceAgent *agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    g_object_unref(ice);
    if (!agent)
        return QString();
    QString path;
    // One bundled stream; its number is the agent's own, the first ones are tried.
    for (guint stream = 1; stream <= 4 && path.isEmpty(); ++stream) {
        NiceCandidate *local = nullptr, *remote = nullptr;
        // Component 1 of each stream is asked; a stream without a selected pair is skipped.
        if (!nice_agent_get_selected_pair(agent, stream, 1, &local, &remote) || !local)
            continue;
        switch (local->type) {
        case NICE_CANDIDATE_TYPE_HOST: path = QStringLiteral("host"); break;
        case NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE: path = QStringLiteral("srflx"); break;
        case NICE_CANDIDATE_TYPE_PEER_REFLEXIVE: path = QStringLiteral("prflx"); break;
        case NICE_CANDIDATE_TYPE_RELAYED: {
            // libnice ranks a relay over UDP above one over TCP (the type preference, the priority's top byte);
            // TLS is told by the relay's port, which only the turns: URI names.
            NiceAddress server;
            nice_address_init(&server);
            nice_candidate_relay_address(local, &server);
            const int port = int(nice_address_get_port(&server));
            bool tls = false;
            // For example, a relay of "turns:h:5349" with a relay port of 5349 gives relay-tls;
            // other relays are told apart by the top byte of the candidate's priority.
            for (const QString &uri : m_options.relays)
                tls = tls || (uri.startsWith(QLatin1String("turns:")) && uri.section(QLatin1Char('?'), 0, 0).endsWith(QLatin1Char(':') + QString::number(port)));
            path = tls ? QStringLiteral("relay-tls") : (local->priority >> 24) >= 30 ? QStringLiteral("relay-udp") : QStringLiteral("relay-tcp");
            break;
        }
        }
    }
    // The agent came back with a reference, which is released here.
    g_object_unref(agent);
    return path;
}
