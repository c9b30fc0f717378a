#pragma once
// One stream of the audio/video engine: the conversation with the platform's media signalling (one TCP
// connection, length-prefixed JSON frames) and the GStreamer pipeline around webrtcbin that sends the own
// camera and microphone (VP8, Opus) or receives, decodes and plays a holder's stream.
//
// Lives in the user-interface thread. GStreamer calls back on its own threads; everything those callbacks
// produce (pictures, spectra, descriptions) is handed to this thread by queued calls with the session as
// their context object, so Qt drops the calls still queued when the session goes; the pipeline is stopped
// (its threads joined) before that. Values those threads share with this one are atomics or under
// m_audioLock; everything else is touched on this thread only.
#include "AVEngineInf.h"
#include "LengthFrames.h"
#include "Spectrum.h"

#include <QHostAddress>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QSslSocket>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstPromise GstPromise;

struct MediaOptions
{
    QHostAddress server;         // the media server (and its signalling)
    quint16 signalPort = 0;
    QString key;
    quint16 stream = 0;
    bool own = false;
    int videoKbps = 300;
    int audioBitrate = 25000;    // bit/s
    bool synthetic = false;      // send the test picture and tone instead of the camera and microphone
    QString camera;              // /dev/videoN, empty = none
    bool cameraDisabled = false; // the user chose no camera: a black picture is sent
    bool microphone = false;     // a capture device exists
    QString audioSink;           // GStreamer description of the playback sink
    bool loopbackOnly = false;   // offer only 127.0.0.1 as candidate
    // The platform's TURN relay, for a direct path that fails: "turn:host:port?transport=udp|tcp" and
    // "turns:host:port?transport=tcp" URIs with their (short-lived) user name and password. Empty = none.
    QStringList relays;
    QString relayUser;
    QString relayPassword;
};

// The relay's URIs as webrtcbin takes them ("turn(s)://user:password@host:port?transport=...").
QStringList WebrtcTurnServers(const MediaOptions &options);

class MediaSession : public QObject
{
    Q_OBJECT
public:
    explicit MediaSession(const MediaOptions &options, QObject *parent = nullptr);
    ~MediaSession() override;

    void start();
    // Stops the pipeline and the signalling; no signal follows.
    void stop();

    void setPlayAudio(bool on);
    // An own stream: the microphone is replaced by silence for the receivers.
    void setSendMuted(bool muted);
    // A received stream: the level it plays at, 0 to 1.
    void setPlaybackVolume(double volume);
    bool running() const { return m_pipeline != nullptr; }

    // The local candidates offered (for the tests of where media may go): "address port" lines.
    QStringList offeredCandidates() const { return m_candidates; }
    QString lastError() const { return m_error; }
    // The kind of the local candidate of the pair ICE chose ("host", "srflx", "prflx", "relay-udp",
    // "relay-tcp", "relay-tls"), empty while none is chosen; from any thread.
    QString selectedPath() const;
    // How long the signalling may take to connect, and the media path to connect once the descriptions
    // were exchanged, before the stream is given up.
    static constexpr int ConnectTimeoutMs = 10000;
    static constexpr int MediaPathTimeoutMs = 20000;
    static constexpr int RelayGatherTimeoutMs = 4000;
    static constexpr TAVStreamFailure StreamEnded = TAVStreamFailure(0);

Q_SIGNALS:
    void picture(const QImage &image);
    void spectrum(const std::vector<int16_t> &pairs);
    void volume(quint32 level);
    // The stream ended or failed: `reason` is a TAVStreamFailure, or StreamEnded when the media server
    // ended it (the holder left); `why` for the debug output.
    void ended(int reason, const QString &why);

private:
    void onSignalData();
    void onSignal(const QJsonObject &m);
    void send(const QJsonObject &m);
    void fail(TAVStreamFailure kind, const QString &why);

    bool buildPublisher();
    bool buildReceiver();
    void prepareWebrtc();
    void restrictCandidates();
    void createOffer();
    void onOfferCreated(GstPromise *promise);
    void applyRemote(const QString &type, const QString &sdp);
    void onAnswerCreated(GstPromise *promise);
    void whenGathered(const QString &op);
    void sendLocalDescription(const QString &op);

    // GStreamer callbacks (streaming threads).
    static void onPadAdded(GstElement *webrtc, GstPad *pad, void *self);
    static void onGatheringChanged(GstElement *webrtc, void *pspec, void *self);
    static void onIceStateChanged(GstElement *webrtc, void *pspec, void *self);
    void attachAudioSink(GstElement *appsink);
    void attachVideoSink(GstElement *appsink);
    void onVideoSample(GstElement *appsink);
    void onAudioSample(GstElement *appsink);

    MediaOptions m_options;
    QString m_tlsRefusal; // why the signalling's certificate was refused
    QSslSocket m_socket; // TLS to the platform's media signalling: the media key never travels in clear
    LengthFrameDecoder m_decoder{2, 256 * 1024};
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstElement *m_playVolume = nullptr;
    GstElement *m_sendVolume = nullptr;
    bool m_sendMuted = false;
    QString m_pendingOp;       // "publish" or "answer" while gathering
    bool m_gathered = false;
    QTimer m_candidateQuiet;
    bool m_candidateSeen = false;
    int m_offerWaits = 0;
    bool m_stopped = false;
    QStringList m_candidates;
    QString m_error;
    TAVStreamFailure m_failure = StreamEnded;
    QTimer m_connectDeadline;   // the signalling's connect and handshake, then the media path
    QTimer m_gatherDeadline;    // with a relay: the description waits for its candidates this long at most


    // Shared with the streaming threads.
    std::atomic<bool> m_picturePending{false};
    std::mutex m_audioLock;
    std::vector<float> m_audio;     // the last samples, for the spectrum
    qint64 m_samplesSinceSpectrum = 0;
    SpectrumAnalyser m_analyser;
    std::atomic<bool> m_playAudio{true};
    std::atomic<double> m_playbackVolume{1.0};
};
