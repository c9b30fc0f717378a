#pragma once
// TAudioSet: the room's sound settings on the machine's mixer: volumes and mutes of playback and of the
// microphone, the recording source, the microphone boost and three one-click modes for a microphone
// holder. Nothing is stored: every value is read from and written to the mixer. A mixer without the lines,
// sources or controls an operation needs makes that operation do nothing (reads give 0).
#include "Mixer.h"

#include <QString>

#include <memory>

class TAudioSet
{
public:
    // Volume targets.
    enum Target {
        MasterPlayback = 0,     // the playback line's volume
        MicRecording = 1,       // the recording line's microphone (else the recording line itself)
        MicPlayback = 2,        // the playback line's microphone
        WavePlayback = 3,       // the playback line's wave output (the accompaniment)
        StereoMixRecording = 4, // the recording line's stereo mix (else the recording line itself)
    };

    // Takes the mixer; nullptr or an empty one gives settings that do nothing.
    explicit TAudioSet(std::unique_ptr<IMixer> mixer);
    // The machine's mixer.
    TAudioSet();

    bool HasPlayback() const { return m_playback.type != 0; }
    bool HasRecording() const { return m_recording.type != 0; }

    // Whether the mixer has a volume for the target.
    bool HasVolume(int target) const { return volumeControl(target) != nullptr; }
    // The largest channel value of the target's volume, 0 when missing.
    quint32 GetVolume(int target) const;
    // Writes the value (0 to 65535) to every channel of the target's volume.
    void SetVolume(int target, quint32 value);
    // Targets 0 to 2: 0 mutes playback; 1 and 2 mute (flag true) or unmute the microphone on the recording or
    // the playback line.
    void SetMute(int target, bool flag);

    // "只在麦上放歌，麦克风静音": microphone off, stereo mix on, microphone playback off.
    void SetSongMode();
    // "在麦上对话，只需要麦克风声音": microphone on, stereo mix off, microphone playback on.
    void SetSpeechMode();
    // "在麦上唱歌，打开混音": all three on.
    void SetKaraokeMode();

    // The microphone boost: the on/off control of the playback line's microphone source.
    bool GetMicBoost() const;
    void SetMicBoost(bool on);

    // The keywords that make an analog source the stereo mix, in order.
    static const QStringList &StereoMixKeywords();

private:
    // The first source of a type on a destination (the stereo mix: an analog one named by a keyword) that
    // has at least one control; nullptr when none.
    static const mixer::Line *findSource(const mixer::Line &destination, quint32 sourceType);
    const mixer::Control *volumeControl(int target) const;
    // flag true = off, false = on.
    void muteSource(const mixer::Line &destination, quint32 sourceType, bool flag);
    void setAll(const mixer::Control *control, quint32 value);

    std::unique_ptr<IMixer> m_mixer;
    mixer::Line m_playback;
    mixer::Line m_recording;
};
