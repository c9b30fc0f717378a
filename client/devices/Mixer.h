#pragma once
// The sound card's mixer as the audio settings see it: devices, each with destination lines (playback,
// recording) that have controls and source lines (microphone, wave output, analog inputs) that have controls
// of their own. Lines and controls carry the type numbers of the classic desktop mixer model, so the audio
// settings' rules read the same whatever the machine's mixer is.
//
// Values: a volume is 0 to 65535 per channel; a mute or on/off control 0 or 1 per channel; a selector (MUX)
// has one value per item, 1 for the selected items.
//
// Two implementations: TAlsaMixer (the machine's sound cards through alsa-lib) and TMemoryMixer (a mixer
// described in code, for tests and for machines without a sound card, where it is empty).
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace mixer {

// Line types.
constexpr quint32 DstSpeakers = 4;
constexpr quint32 DstWaveIn = 7;
constexpr quint32 SrcMicrophone = 0x1003;
constexpr quint32 SrcWaveOut = 0x1008;
constexpr quint32 SrcAnalog = 0x100A;
// Control types.
constexpr quint32 Volume = 0x50030001;
constexpr quint32 Mute = 0x20010002;
constexpr quint32 OnOff = 0x20010001;
constexpr quint32 Mux = 0x70010001;

constexpr quint32 VolumeMax = 65535;

struct Control
{
    int id = -1;             // the mixer's own handle for the values
    quint32 type = 0;
    int channels = 1;
    QStringList items;       // a selector's item names, in order
};

struct Line
{
    quint32 type = 0;
    QString name;
    QList<Control> controls;
    QList<Line> sources;     // a destination line's sources (empty for a source)

    // The first control of a type, or nullptr.
    const Control *control(quint32 controlType) const
    {
        for (const Control &c : controls)
            if (c.type == controlType)
                return &c;
        return nullptr;
    }
};

} // namespace mixer

class IMixer
{
public:
    virtual ~IMixer() = default;
    // Each device's destination lines, in order.
    virtual QList<QList<mixer::Line>> Devices() const = 0;
    // A control's values: one per channel, or one per item for a selector. Empty for an unknown id.
    virtual QVector<quint32> Values(int controlId) const = 0;
    // Writes a control's values (as many as Values gives; extra ones are ignored, missing ones unchanged).
    virtual void SetValues(int controlId, const QVector<quint32> &values) = 0;
};

// The machine's mixer: ALSA's sound cards (simple mixer elements); an empty mixer without a card.
std::unique_ptr<IMixer> CreateSystemMixer();
// ALSA's mixer on the named control devices ("hw:0", "pulse", ...); empty when none opens.
std::unique_ptr<IMixer> CreateAlsaMixer(const QStringList &devices);
