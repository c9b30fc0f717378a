#pragma once
// The audio/video engine: one instance per video slot, living in the component library libAVEngine.so of the
// program folder (exported factory CreateAVEngine). It receives, plays and draws one microphone holder's
// stream, or captures and sends the signed-in user's own. The client's TAVEngineHelper (AVEngineHelper.h)
// loads the library and makes instances.
//
// Calling rules:
// - Call only from the user-interface thread. Events come back through IAVEngineSink on that thread, never
//   from inside the call that caused them.
// - Results: 0 when done or taken up, a negative number when the operation failed (the caller reports it as a
//   failure of the action that called it).
// - Wide texts are zero-terminated UTF-16.
//
// Streams. OpenStream(address, port, 100, own) finds the stream of one microphone holder on the platform's
// media server: `address` is the media server (dotted IPv4, from the microphone event), `port` the stream's
// number on it (each holder's stream has its own), `own` 1 to capture and publish, 0 to receive. Before it,
// SetMediaKey hands over the user's media key, issued by the room service when the room was entered; the
// media server lets a key publish or receive only what the room service allows that user.
#include <QString>

#include <cstdint>

class QWidget;

// Why a stream could not start or stopped by itself (IAVEngineSink::OnStreamFailed).
enum class TAVStreamFailure : int32_t {
    NoMediaServer = 1,  // the room offers no sound and video (no media key, or the platform runs no media server)
    Unreachable = 2,    // the media server's signalling cannot be reached (refused, timed out, closed)
    Refused = 3,        // the media server refused the stream (key, certificate, stream not on the air)
    NetworkBlocked = 4, // signalling worked but the media path did not connect (UDP blocked, no route)
    DeviceFailed = 5,   // the camera, the microphone or the engine's own pipeline failed
    NotOnAir = 6,       // the holder's stream never reached the media server
};

// Events of one engine, in the order of their dispatch ids 201 to 206.
class IAVEngineSink
{
public:
    // 201: a picture has been drawn (repeated calls are harmless).
    virtual void OnVideoOut() = 0;
    // 202: the level of the sound being played, 0 to 32767.
    virtual void OnVolumeOut(uint32_t volume) = 0;
    // 203: the spectrum of the sound being played: `length` signed 16-bit numbers as (real, imaginary)
    // pairs. The data is valid only during the call.
    virtual void OnFFTOut(const int16_t *data, int32_t length) = 0;
    // 204, 205: a click and a press on the picture area.
    virtual void OnClick() = 0;
    virtual void OnMouseDown() = 0;
    // 206: the stream could not start or stopped by itself (not after CloseStream); `reason` is a
    // TAVStreamFailure. The engine stays usable: CloseStream, OpenStream and every setting are harmless.
    virtual void OnStreamFailed(int32_t reason) = 0;

protected:
    ~IAVEngineSink() = default;
};

class IAVEngine
{
public:
    // Frees the engine: closes the stream and destroys the picture area. The pointer is invalid afterwards.
    virtual void Release() = 0;
    // Where events go; nullptr stops them.
    virtual int32_t SetSink(IAVEngineSink *sink) = 0;
    // The picture area: a widget of the engine's, child of the parent given at creation; the caller places
    // it and may put its own widgets inside it.
    virtual QWidget *VideoWidget() = 0;

    // 1: starts receiving (own = 1: capturing and sending) the stream. A stream already open is closed first.
    // A negative result means no stream was started (no media key, a bad address); OnStreamFailed follows
    // with the reason, as for a stream that fails later.
    virtual int32_t OpenStream(const char16_t *address, int32_t port, int32_t constant, uint8_t own) = 0;
    // 2: stops everything; the picture area is cleared.
    virtual int32_t CloseStream() = 0;
    // 3: the video bitrate of an own stream in units of 125 bit/s (the slots' 2500 = 312 kbit/s; clamped to
    // 100 to 5000 kbit/s).
    virtual int32_t SetTuningA(int32_t value) = 0;
    // 4: the audio bitrate in units of 10 bit/s for an own stream (2500 = 25 kbit/s; clamped to 6 to 128
    // kbit/s).
    virtual int32_t SetTuningB(int32_t value) = 0;
    // 5: the user's media key (zero-terminated ASCII), used by the next OpenStream.
    virtual int32_t SetMediaKey(const char *key) = 0;
    // 6: 1 sends silence in place of the microphone (an own stream), 0 sends it again. Kept for later
    // streams of this engine.
    virtual int32_t SetSendMute(int32_t on) = 0;
    // 7: the level received sound plays at, 0 (silent) to 65535 (as sent). Kept for later streams.
    virtual int32_t SetPlaybackVolume(int32_t volume) = 0;
    // 8: 1 draws the picture, 0 stops drawing it (the picture area shows nothing of the stream). An own
    // stream keeps sending either way.
    virtual int32_t EnableVideo(int32_t on) = 0;
    // 9: 1 plays the sound, 0 silences it. For an own stream this is whether the user hears himself; the
    // microphone is sent either way.
    virtual int32_t EnableAudio(int32_t on) = 0;
    // 10: shows the picture enlarged in a window of its own; a second call closes it.
    virtual int32_t ZoomVideo() = 0;
    // 11: writes the current picture as a 24-bit BMP file; *result 1 when written, 0 otherwise (no picture
    // yet, or the file could not be written; nothing is left behind then).
    virtual int32_t CaptureFrame(const char16_t *path, uint8_t *result) = 0;

protected:
    ~IAVEngine() = default;
};

// The library's export: extern "C" IAVEngine *CreateAVEngine(QWidget *parent).
using CreateAVEngineFunc = IAVEngine *(*)(QWidget *parent);
#define QV_AV_ENGINE_FACTORY "CreateAVEngine"
