// The machine's mixer through alsa-lib's simple mixer elements, shaped as the desktop mixer model the audio
// settings work on. How each of their targets is found on an ALSA card:
//
//   model                                   ALSA simple element
//   ------------------------------------    --------------------------------------------------------------
//   playback line (speakers)                "Master" (else "PCM"): playback volume; mute = not its playback
//                                           switch
//     microphone source                     "Mic" (or the first playback element named "...Mic..."):
//                                           playback volume, mute = not its playback switch; on/off =
//                                           "Mic Boost" (its switch, or its volume at maximum / 0)
//     wave output source                    "PCM" when "Master" is the line: playback volume and switch
//   recording line (wave input)             "Capture" (else the first capture element): capture volume;
//                                           selector = the enumerated "Capture Source" / "Input Source"
//     microphone source                     the first capture element named "...Mic..." (not a boost):
//                                           capture volume, mute = not its capture switch
//     stereo-mix source (analog)            each other capture element, by its name ("Stereo Mix", "Mix",
//                                           ...): capture volume and switch; the audio settings pick the
//                                           one named by their keywords
//
// Source names are the element names, which are also the selector's item names on cards that have one.
// Volumes are scaled between the element's range and 0..65535. Without a sound card the mixer is empty.
#include "MemoryMixer.h"
#include "Mixer.h"

#include <alsa/asoundlib.h>

#include <vector>

using namespace mixer;

namespace {

// Each opened control device becomes a list of Lines. The ids of their Controls index m_controls,
// and Values and SetValues look up the Ref by id and talk to that ALSA element channel by channel.
class TAlsaMixer : public IMixer
{
public:
    // devices: ALSA control devices to open ("hw:0", "pulse", ...); empty = every sound card.
    explicit TAlsaMixer(const QStringList &devices)
    {
        // With an explicit device list, only those devices are opened; one that fails to open is
        // skipped and no cards are enumerated.
        if (!devices.isEmpty()) {
            for (const QString &d : devices)
                openDevice(d.toLocal8Bit());
            return;
        }
        // snd_card_next starts from -1 and sets card to -1 after the last card, so the loop ends
        // there or on an error.
        int card = -1;
        while (snd_card_next(&card) == 0 && card >= 0)
            openDevice(QByteArray("hw:") + QByteArray::number(card));
    }
    ~TAlsaMixer() override
    {
        // Ref element pointers belong to these handles, so control ids are usable only while this
        // object lives.
        for (snd_mixer_t *h : m_handles)
            snd_mixer_close(h);
    }

    // There is one inner list per device that produced at least one line, in opening order.
    // Devices without lines are left out, so an index here is not a card number.
    QList<QList<Line>> Devices() const override { return m_devices; }

    QVector<quint32> Values(int id) const override
    {
        // An unknown id returns an empty vector.
        if (id < 0 || id >= int(m_controls.size()))
            return {};
        const Ref &r = m_controls[size_t(id)];
        QVector<quint32> out;
        // A selector gives one value per item, with 1 on the item selected on front-left. For
        // example, items Mic, Line and Mix with Line selected give {0, 1, 0}.
        if (r.kind == Ref::Enum) {
            unsigned int selected = 0;
            snd_mixer_selem_get_enum_item(r.elem, SND_MIXER_SCHN_FRONT_LEFT, &selected);
            const int items = snd_mixer_selem_get_enum_items(r.elem);
            for (int i = 0; i < items; ++i)
                out << (unsigned(i) == selected ? 1u : 0u);
            return out;
        }
        // Other kinds give one value per channel the element has on its side, in channel-id order;
        // SetValues consumes values in the same order.
        for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch) {
            const auto c = snd_mixer_selem_channel_id_t(ch);
            if (!hasChannel(r, c))
                continue;
            long v = 0;
            // sw starts at 1, so a read that fails reports unmuted for mute kinds and on for a
            // boost switch.
            int sw = 1;
            switch (r.kind) {
            case Ref::PlaybackVolume:
                snd_mixer_selem_get_playback_volume(r.elem, c, &v);
                out << scaleOut(r, v);
                break;
            case Ref::CaptureVolume:
                snd_mixer_selem_get_capture_volume(r.elem, c, &v);
                out << scaleOut(r, v);
                break;
            case Ref::PlaybackMute:
                snd_mixer_selem_get_playback_switch(r.elem, c, &sw);
                // Mute is the inverse of the switch: a switch that is on passes sound, so it reads
                // 0.
                out << (sw ? 0u : 1u);
                break;
            case Ref::CaptureMute:
                snd_mixer_selem_get_capture_switch(r.elem, c, &sw);
                out << (sw ? 0u : 1u);
                break;
            case Ref::BoostSwitch:
                snd_mixer_selem_get_playback_switch(r.elem, c, &sw);
                out << (sw ? 1u : 0u);
                break;
            case Ref::BoostVolume:
                if (snd_mixer_selem_has_playback_volume(r.elem))
                    snd_mixer_selem_get_playback_volume(r.elem, c, &v);
                else
                    snd_mixer_selem_get_capture_volume(r.elem, c, &v);
                // A boost volume reads as on whenever it is above its minimum.
                out << (v > r.min ? 1u : 0u);
                break;
            case Ref::Enum:
                break;
            }
        }
        return out;
    }

    void SetValues(int id, const QVector<quint32> &values) override
    {
        // An unknown id or an empty vector changes nothing.
        if (id < 0 || id >= int(m_controls.size()) || values.isEmpty())
            return;
        const Ref &r = m_controls[size_t(id)];
        if (r.kind == Ref::Enum) {
            // The first nonzero value picks the item; all zeros leave the selection unchanged.
            for (int i = 0; i < values.size(); ++i)
                if (values[i] != 0) {
                    snd_mixer_selem_set_enum_item(r.elem, SND_MIXER_SCHN_FRONT_LEFT, unsigned(i));
                    return;
                }
            return;
        }
        // Values are matched to channels in channel-id order. With fewer values than channels, the
        // remaining channels stay as they are; extra values are ignored.
        int index = 0;
        for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch) {
            const auto c = snd_mixer_selem_channel_id_t(ch);
            if (!hasChannel(r, c))
                continue;
            if (index >= values.size())
                return;
            const quint32 v = values[index++];
            switch (r.kind) {
            case Ref::PlaybackVolume:
                snd_mixer_selem_set_playback_volume(r.elem, c, scaleIn(r, v));
                break;
            case Ref::CaptureVolume:
                snd_mixer_selem_set_capture_volume(r.elem, c, scaleIn(r, v));
                break;
            case Ref::PlaybackMute:
                snd_mixer_selem_set_playback_switch(r.elem, c, v ? 0 : 1);
                break;
            case Ref::CaptureMute:
                snd_mixer_selem_set_capture_switch(r.elem, c, v ? 0 : 1);
                break;
            case Ref::BoostSwitch:
                snd_mixer_selem_set_playback_switch(r.elem, c, v ? 1 : 0);
                break;
            case Ref::BoostVolume:
                if (snd_mixer_selem_has_playback_volume(r.elem))
                    snd_mixer_selem_set_playback_volume(r.elem, c, v ? r.max : r.min);
                else
                    snd_mixer_selem_set_capture_volume(r.elem, c, v ? r.max : r.min);
                break;
            case Ref::Enum:
                break;
            }
        }
    }

private:
    // What one control id stands for: the element, the meaning of its values, and the raw volume
    // range read once in add.
    struct Ref
    {
        enum Kind { PlaybackVolume, CaptureVolume, PlaybackMute, CaptureMute, BoostSwitch, BoostVolume, Enum } kind;
        snd_mixer_elem_t *elem = nullptr;
        long min = 0, max = 0;
        bool capture = false;
    };

    static bool hasChannel(const Ref &r, snd_mixer_selem_channel_id_t c)
    {
        // Capture kinds count capture channels. A boost with no playback volume lives on the
        // capture side, matching the range add reads for it.
        if (r.kind == Ref::CaptureVolume || r.kind == Ref::CaptureMute)
            return snd_mixer_selem_has_capture_channel(r.elem, c) != 0;
        if (r.kind == Ref::BoostVolume && !snd_mixer_selem_has_playback_volume(r.elem))
            return snd_mixer_selem_has_capture_channel(r.elem, c) != 0;
        return snd_mixer_selem_has_playback_channel(r.elem, c) != 0;
    }
    static quint32 scaleOut(const Ref &r, long v)
    {
        // An empty or inverted range reads as 0.
        if (r.max <= r.min)
            return 0;
        // Linear scaling with truncation, clamped to 0..VolumeMax. For example, with range 0..31
        // and VolumeMax 65535, raw 31 gives 65535 and raw 16 gives 16*65535/31 = 33824.
        return quint32(qBound(0LL, (qint64(v) - r.min) * VolumeMax / (r.max - r.min), qint64(VolumeMax)));
    }
    static long scaleIn(const Ref &r, quint32 v)
    {
        // Inputs above VolumeMax are clamped, and adding VolumeMax/2 rounds to nearest. For
        // example, with range 0..31, 32768 gives (32768*31 + 32767)/65535 = 16.
        return r.min + long((qint64(qMin(v, VolumeMax)) * (r.max - r.min) + VolumeMax / 2) / VolumeMax);
    }

    // The Ref is appended, so the control's id is its index in m_controls. Its range comes from
    // the playback side or the capture side, following the same choice as hasChannel. At least one
    // channel is reported even when none is found, and a selector also carries its item names.
    Control add(quint32 type, Ref::Kind kind, snd_mixer_elem_t *elem)
    {
        Ref r{kind, elem, 0, 0, false};
        if (kind == Ref::PlaybackVolume || (kind == Ref::BoostVolume && snd_mixer_selem_has_playback_volume(elem)))
            snd_mixer_selem_get_playback_volume_range(elem, &r.min, &r.max);
        else if (kind == Ref::CaptureVolume || kind == Ref::BoostVolume)
            snd_mixer_selem_get_capture_volume_range(elem, &r.min, &r.max);
        m_controls.push_back(r);
        Control c;
        c.id = int(m_controls.size()) - 1;
        c.type = type;
        int channels = 0;
        for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch)
            channels += hasChannel(r, snd_mixer_selem_channel_id_t(ch)) ? 1 : 0;
        c.channels = qMax(1, channels);
        if (kind == Ref::Enum) {
            const int items = snd_mixer_selem_get_enum_items(elem);
            for (int i = 0; i < items; ++i) {
                // The buffer is zeroed and one byte smaller is passed, so the name always ends in
                // a terminator.
                char name[128] = {};
                snd_mixer_selem_get_enum_item_name(elem, unsigned(i), sizeof name - 1, name);
                c.items << QString::fromUtf8(name);
            }
        }
        return c;
    }

    static QString nameOf(snd_mixer_elem_t *e) { return QString::fromUtf8(snd_mixer_selem_get_name(e)); }

    // If open, attach, register or load fails, the handle is closed and the device is skipped.
    // Only active elements are considered.
    void openDevice(const QByteArray &device)
    {
        snd_mixer_t *h = nullptr;
        if (snd_mixer_open(&h, 0) < 0)
            return;
        if (snd_mixer_attach(h, device.constData()) < 0 || snd_mixer_selem_register(h, nullptr, nullptr) < 0
            || snd_mixer_load(h) < 0) {
            snd_mixer_close(h);
            return;
        }
        // The handle is kept from here on, even if the device yields no lines.
        m_handles.push_back(h);
        std::vector<snd_mixer_elem_t *> elems;
        for (snd_mixer_elem_t *e = snd_mixer_first_elem(h); e; e = snd_mixer_elem_next(e))
            if (snd_mixer_selem_is_active(e))
                elems.push_back(e);
        // Exact name match among the active elements; the first match wins.
        const auto find = [&](const char *name) -> snd_mixer_elem_t * {
            for (snd_mixer_elem_t *e : elems)
                if (nameOf(e) == QLatin1String(name))
                    return e;
            return nullptr;
        };

        QList<Line> lines;
        // Playback.
        snd_mixer_elem_t *master = find("Master");
        snd_mixer_elem_t *pcm = find("PCM");
        // Master is preferred. PCM becomes the line only when there is no Master, and then it is
        // not added again as the wave source, because that branch needs both.
        snd_mixer_elem_t *lineElem = master ? master : pcm;
        // A line element without a playback volume yields no playback line, and so no microphone
        // or wave source either.
        if (lineElem && snd_mixer_selem_has_playback_volume(lineElem)) {
            Line play{DstSpeakers, nameOf(lineElem), {}, {}};
            play.controls << add(Volume, Ref::PlaybackVolume, lineElem);
            if (snd_mixer_selem_has_playback_switch(lineElem))
                play.controls << add(Mute, Ref::PlaybackMute, lineElem);
            snd_mixer_elem_t *mic = find("Mic");
            // The fallback is the first active element with "Mic" in its name, without "Boost",
            // that has a playback volume.
            if (!mic)
                for (snd_mixer_elem_t *e : elems)
                    if (nameOf(e).contains(QLatin1String("Mic")) && !nameOf(e).contains(QLatin1String("Boost"))
                        && snd_mixer_selem_has_playback_volume(e)) {
                        mic = e;
                        break;
                    }
            if (mic && snd_mixer_selem_has_playback_volume(mic)) {
                Line src{SrcMicrophone, nameOf(mic), {}, {}};
                src.controls << add(Volume, Ref::PlaybackVolume, mic);
                if (snd_mixer_selem_has_playback_switch(mic))
                    src.controls << add(Mute, Ref::PlaybackMute, mic);
                // A switch-only boost becomes BoostSwitch; a boost with a volume on either side
                // becomes BoostVolume; a boost with neither adds no on/off control.
                if (snd_mixer_elem_t *boost = find("Mic Boost")) {
                    if (snd_mixer_selem_has_playback_switch(boost) && !snd_mixer_selem_has_playback_volume(boost))
                        src.controls << add(OnOff, Ref::BoostSwitch, boost);
                    else if (snd_mixer_selem_has_playback_volume(boost) || snd_mixer_selem_has_capture_volume(boost))
                        src.controls << add(OnOff, Ref::BoostVolume, boost);
                }
                play.sources << src;
            }
            if (master && pcm && snd_mixer_selem_has_playback_volume(pcm)) {
                Line wave{SrcWaveOut, nameOf(pcm), {}, {}};
                wave.controls << add(Volume, Ref::PlaybackVolume, pcm);
                if (snd_mixer_selem_has_playback_switch(pcm))
                    wave.controls << add(Mute, Ref::PlaybackMute, pcm);
                play.sources << wave;
            }
            lines << play;
        }
        // Recording.
        snd_mixer_elem_t *capture = find("Capture");
        // The fallback is the first active element in ALSA order with a capture volume.
        if (!capture)
            for (snd_mixer_elem_t *e : elems)
                if (snd_mixer_selem_has_capture_volume(e)) {
                    capture = e;
                    break;
                }
        if (capture) {
            Line rec{DstWaveIn, nameOf(capture), {}, {}};
            if (snd_mixer_selem_has_capture_volume(capture))
                rec.controls << add(Volume, Ref::CaptureVolume, capture);
            // The first of the two names that exists as an enumerated element becomes the one
            // selector; there is at most one.
            for (const char *selector : {"Capture Source", "Input Source"})
                if (snd_mixer_elem_t *mux = find(selector); mux && snd_mixer_selem_is_enumerated(mux)) {
                    rec.controls << add(Mux, Ref::Enum, mux);
                    break;
                }
            bool micFound = false;
            // Every other element with a capture volume becomes a source, except boosts. The first
            // one with "Mic" in its name is the microphone and later ones are analog. For example,
            // "Mic", "Front Mic" and "Line" give one microphone and two analog sources.
            for (snd_mixer_elem_t *e : elems) {
                if (e == capture || !snd_mixer_selem_has_capture_volume(e) || nameOf(e).contains(QLatin1String("Boost")))
                    continue;
                const bool isMic = !micFound && nameOf(e).contains(QLatin1String("Mic"));
                micFound = micFound || isMic;
                Line src{isMic ? SrcMicrophone : SrcAnalog, nameOf(e), {}, {}};
                src.controls << add(Volume, Ref::CaptureVolume, e);
                if (snd_mixer_selem_has_capture_switch(e))
                    src.controls << add(Mute, Ref::CaptureMute, e);
                rec.sources << src;
            }
            lines << rec;
        }
        // A device with neither a playback nor a recording line adds no entry to Devices.
        if (!lines.isEmpty())
            m_devices << lines;
    }

    std::vector<snd_mixer_t *> m_handles;
    std::vector<Ref> m_controls;
    QList<QList<Line>> m_devices;
};

} // namespace

std::unique_ptr<IMixer> CreateAlsaMixer(const QStringList &devices)
{
    return std::make_unique<TAlsaMixer>(devices);
}

std::unique_ptr<IMixer> CreateSystemMixer()
{
    // Every card is enumerated; when none yields a line, the memory mixer is returned instead.
    auto alsa = std::make_unique<TAlsaMixer>(QStringList());
    if (alsa->Devices().isEmpty())
        return std::make_unique<TMemoryMixer>(); // no sound card: an empty mixer, every operation does nothing
    return alsa;
}
