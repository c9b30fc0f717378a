/*
 * Wraps an IMixer so the room's sound settings become reads and writes of single mixer controls.
 * The constructor copies one playback (speakers) and one recording (wave input) destination line.
 * Every later call finds a source on one of those copies with findSource, takes a control by type,
 * and reads or writes it through the mixer by control id. Volumes go through volumeControl and
 * mutes and modes through muteSource, while every write spreads one value over all channels in
 * setAll.
 */
#include "AudioSet.h"

#include <algorithm>

using namespace mixer;

TAudioSet::TAudioSet()
    : TAudioSet(CreateSystemMixer())
{
}

TAudioSet::TAudioSet(std::unique_ptr<IMixer> m)
    : m_mixer(std::move(m))
{
    if (!m_mixer)
        return;
    // Every destination of type speakers or wave input is taken, a later one replacing an earlier one; the
    // scan ends after the first device at whose end both are known (they may come from different devices).
    for (const QList<Line> &device : m_mixer->Devices()) {
        for (const Line &line : device) {
            if (line.type == DstSpeakers)
                m_playback = line;
            else if (line.type == DstWaveIn)
                m_recording = line;
        }
        if (m_playback.type != 0 && m_recording.type != 0)
            break;
    }
}

const QStringList &TAudioSet::StereoMixKeywords()
{
    static const QStringList keywords = {QStringLiteral("stereo"), QStringLiteral("立体声"), QStringLiteral("您听到的声音"),
                                         QStringLiteral("混音"),   QStringLiteral("混响"),   QStringLiteral("mix"),
                                         QStringLiteral("合成")};
    return keywords;
}

// Sources are tried in list order, and one with no controls is passed over even when its type
// matches. For the analog type the lowercased name must also contain a keyword: "Stereo Mix"
// becomes "stereo mix", which contains "stereo" and is taken, while "Line In" is skipped.
const Line *TAudioSet::findSource(const Line &destination, quint32 sourceType)
{
    for (const Line &source : destination.sources) {
        if (source.type != sourceType || source.controls.isEmpty())
            continue;
        if (sourceType == SrcAnalog) {
            const QString name = source.name.toLower();
            if (!std::any_of(StereoMixKeywords().begin(), StereoMixKeywords().end(),
                             [&](const QString &k) { return name.contains(k); }))
                continue;
        }
        return &source;
    }
    return nullptr;
}

const Control *TAudioSet::volumeControl(int target) const
{
    switch (target) {
    case MasterPlayback:
        return m_playback.control(Volume);
    case MicRecording:
        // Microphone and stereo mix on the recording line fall back to the recording line's own
        // volume; the two playback sources below have no fallback and give nullptr.
        if (const Line *mic = findSource(m_recording, SrcMicrophone))
            return mic->control(Volume);
        return m_recording.control(Volume);
    case MicPlayback:
        if (const Line *mic = findSource(m_playback, SrcMicrophone))
            return mic->control(Volume);
        return nullptr;
    case WavePlayback:
        if (const Line *wave = findSource(m_playback, SrcWaveOut))
            return wave->control(Volume);
        return nullptr;
    case StereoMixRecording:
        if (const Line *mix = findSource(m_recording, SrcAnalog))
            return mix->control(Volume);
        return m_recording.control(Volume);
    default:
        return nullptr;
    }
}

quint32 TAudioSet::GetVolume(int target) const
{
    const Control *c = volumeControl(target);
    if (!c || !m_mixer)
        return 0;
    const QVector<quint32> v = m_mixer->Values(c->id);
    // A control holding 1000 and 3000 reads as 3000; an empty answer from the mixer reads as 0.
    return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end());
}

void TAudioSet::setAll(const Control *control, quint32 value)
{
    if (!control || !m_mixer)
        return;
    // A control reporting 0 channels still gets one value; a stereo control set to 500 is written
    // as {500, 500}.
    m_mixer->SetValues(control->id, QVector<quint32>(std::max(1, control->channels), value));
}

void TAudioSet::SetVolume(int target, quint32 value)
{
    // Values above the range are clamped first, so 70000 is written as 65535.
    setAll(volumeControl(target), std::min(value, VolumeMax));
}

void TAudioSet::muteSource(const Line &destination, quint32 sourceType, bool flag)
{
    const Line *source = findSource(destination, sourceType);
    if (!source || !m_mixer)
        return;
    // The destination's selector, when it has one, takes the place of the source's mute control,
    // which is touched only when there is no selector.
    if (const Control *mux = destination.control(Mux)) {
        // With a selector, switching a source on makes it the only one selected; switching it off leaves
        // the selection as it is.
        if (!flag && !mux->items.isEmpty()) {
            QVector<quint32> values(mux->items.size());
            // Matching is by exact name: with items {"Mic", "Stereo Mix"} and source "Stereo Mix"
            // the write is {0, 1}.
            for (int i = 0; i < mux->items.size(); ++i)
                values[i] = mux->items[i] == source->name ? 1 : 0;
            m_mixer->SetValues(mux->id, values);
        }
        return;
    }
    setAll(source->control(Mute), flag ? 1 : 0);
}

void TAudioSet::SetMute(int target, bool flag)
{
    switch (target) {
    case MasterPlayback:
        setAll(m_playback.control(Mute), flag ? 1 : 0);
        break;
    case MicRecording:
        muteSource(m_recording, SrcMicrophone, flag);
        break;
    case MicPlayback:
        muteSource(m_playback, SrcMicrophone, flag);
        break;
    default:
        break;
    }
}

// With a selector on the recording line, the first call changes nothing, because switching off
// leaves the selection, and the second selects the stereo mix alone.
void TAudioSet::SetSongMode()
{
    muteSource(m_recording, SrcMicrophone, true);
    muteSource(m_recording, SrcAnalog, false);
    muteSource(m_playback, SrcMicrophone, true);
}

void TAudioSet::SetSpeechMode()
{
    muteSource(m_recording, SrcMicrophone, false);
    muteSource(m_recording, SrcAnalog, true);
    muteSource(m_playback, SrcMicrophone, false);
}

void TAudioSet::SetKaraokeMode()
{
    muteSource(m_recording, SrcMicrophone, false);
    muteSource(m_recording, SrcAnalog, false);
    muteSource(m_playback, SrcMicrophone, false);
}

bool TAudioSet::GetMicBoost() const
{
    const Line *mic = findSource(m_playback, SrcMicrophone);
    const Control *boost = mic ? mic->control(OnOff) : nullptr;
    if (!boost || !m_mixer)
        return false;
    const QVector<quint32> v = m_mixer->Values(boost->id);
    // Only the first channel is read, so the boost counts as on whenever that channel is nonzero.
    return !v.isEmpty() && v.first() != 0;
}

void TAudioSet::SetMicBoost(bool on)
{
    const Line *mic = findSource(m_playback, SrcMicrophone);
    setAll(mic ? mic->control(OnOff) : nullptr, on ? 1 : 0);
}
