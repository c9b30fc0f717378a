// The room's sound settings on mixers described in code: which line, source and control each operation
// reaches, the three modes with and without a recording selector, and a machine without a sound card.
#include "AudioSet.h"
#include "MemoryMixer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace mixer;

namespace {

Control ctl(quint32 type, int channels = 2, QStringList items = {}) { return Control{-1, type, channels, items}; }
Line src(quint32 type, const char *name, QList<Control> controls) { return Line{type, QString::fromUtf8(name), controls, {}}; }

Line playback()
{
    return Line{DstSpeakers, "Master", {ctl(Volume), ctl(Mute)},
                {src(SrcMicrophone, "Mic", {ctl(Volume), ctl(Mute), ctl(OnOff, 1)}), src(SrcWaveOut, "PCM", {ctl(Volume), ctl(Mute)})}};
}

// A card whose recording line has a source selector and a "Stereo Mix".
TMemoryMixer *selectorCard()
{
    Line rec{DstWaveIn, "Capture", {ctl(Volume), ctl(Mux, 1, {"Mic", "Line", "Stereo Mix"})},
             {src(SrcMicrophone, "Mic", {ctl(Volume)}), src(SrcAnalog, "Line", {ctl(Volume)}), src(SrcAnalog, "Stereo Mix", {ctl(Volume)})}};
    return new TMemoryMixer({{playback(), rec}});
}

// A card without a selector, whose stereo mix has a Chinese name; a source without controls comes first.
TMemoryMixer *muteCard()
{
    Line rec{DstWaveIn, "录音", {ctl(Volume)},
             {src(SrcMicrophone, "Empty Mic", {}), src(SrcMicrophone, "麦克风", {ctl(Volume), ctl(Mute)}),
              src(SrcAnalog, "线路输入", {ctl(Volume), ctl(Mute)}), src(SrcAnalog, "您听到的声音", {ctl(Volume), ctl(Mute)})}};
    return new TMemoryMixer({{playback(), rec}});
}

// A card whose recording line has neither a microphone nor a stereo mix.
TMemoryMixer *bareCard()
{
    Line rec{DstWaveIn, "Capture", {ctl(Volume)}, {src(SrcAnalog, "Line", {ctl(Volume)})}};
    return new TMemoryMixer({{Line{DstSpeakers, "Master", {ctl(Volume)}, {}}, rec}});
}

} // namespace

TEST(AudioSet, EachVolumeTargetReachesItsControlOrItsFallback)
{
    struct Case
    {
        const char *card;
        TMemoryMixer *(*make)();
        int target;
        const char *destination;
        const char *source; // "" = the destination's own volume; nullptr = no control at all
    };
    const Case cases[] = {
        {"selector", selectorCard, TAudioSet::MasterPlayback, "Master", ""},
        {"selector", selectorCard, TAudioSet::MicRecording, "Capture", "Mic"},
        {"selector", selectorCard, TAudioSet::MicPlayback, "Master", "Mic"},
        {"selector", selectorCard, TAudioSet::WavePlayback, "Master", "PCM"},
        {"selector", selectorCard, TAudioSet::StereoMixRecording, "Capture", "Stereo Mix"}, // "stereo", any case
        {"mute", muteCard, TAudioSet::MicRecording, "录音", "麦克风"},                      // the empty one is passed over
        {"mute", muteCard, TAudioSet::StereoMixRecording, "录音", "您听到的声音"},
        {"bare", bareCard, TAudioSet::MicRecording, "Capture", ""},       // no microphone: the line itself
        {"bare", bareCard, TAudioSet::StereoMixRecording, "Capture", ""}, // "Line" is no stereo mix
        {"bare", bareCard, TAudioSet::MicPlayback, "Master", nullptr},
        {"bare", bareCard, TAudioSet::WavePlayback, "Master", nullptr},
        {"bare", bareCard, 9, "Master", nullptr},
    };
    for (const Case &c : cases) {
        auto *m = c.make();
        TAudioSet audio{std::unique_ptr<IMixer>(m)};
        const QString what = QStringLiteral("%1 card, target %2").arg(QLatin1String(c.card)).arg(c.target);
        audio.SetVolume(c.target, 40000);
        if (!c.source) {
            EXPECT_TRUE(m->Writes.isEmpty()) << qPrintable(what);
            EXPECT_EQ(audio.GetVolume(c.target), 0u) << qPrintable(what);
            continue;
        }
        EXPECT_EQ(m->ValuesOf(QString::fromUtf8(c.destination), QString::fromUtf8(c.source), Volume), QVector<quint32>({40000, 40000}))
            << qPrintable(what);
        // Reads give the largest channel.
        m->SetValues(m->ControlId(QString::fromUtf8(c.destination), QString::fromUtf8(c.source), Volume), {100, 3000});
        EXPECT_EQ(audio.GetVolume(c.target), 3000u) << qPrintable(what);
    }
}

TEST(AudioSet, ModesWithASelectorSelectOneSourceAndMutingTheMicrophoneLeavesTheSelection)
{
    auto *m = selectorCard();
    TAudioSet audio{std::unique_ptr<IMixer>(m)};
    const auto selection = [&] { return m->ValuesOf("Capture", "", Mux); };
    audio.SetSpeechMode();
    EXPECT_EQ(selection(), QVector<quint32>({1, 0, 0}));
    audio.SetSongMode();
    EXPECT_EQ(selection(), QVector<quint32>({0, 0, 1}));
    audio.SetSpeechMode();
    audio.SetKaraokeMode(); // the microphone, then the stereo mix: the mix stays selected
    EXPECT_EQ(selection(), QVector<quint32>({0, 0, 1}));
    audio.SetSpeechMode();
    audio.SetMute(TAudioSet::MicRecording, true);
    EXPECT_EQ(selection(), QVector<quint32>({1, 0, 0}));
    // The playback line's microphone has no selector: its mute follows the flag.
    EXPECT_EQ(m->ValuesOf("Master", "Mic", Mute), QVector<quint32>({0, 0}));
    audio.SetSongMode();
    EXPECT_EQ(m->ValuesOf("Master", "Mic", Mute), QVector<quint32>({1, 1}));
}

TEST(AudioSet, ModesWithoutASelectorMuteAndUnmuteTheSourcesInOrder)
{
    struct Case
    {
        void (TAudioSet::*mode)();
        quint32 micRecording, stereoMix, micPlayback;
    };
    const Case cases[] = {
        {&TAudioSet::SetSongMode, 1, 0, 1},
        {&TAudioSet::SetSpeechMode, 0, 1, 0},
        {&TAudioSet::SetKaraokeMode, 0, 0, 0},
    };
    for (const Case &c : cases) {
        auto *m = muteCard();
        TAudioSet audio{std::unique_ptr<IMixer>(m)};
        (audio.*c.mode)();
        const int mic = m->ControlId("录音", "麦克风", Mute), mix = m->ControlId("录音", "您听到的声音", Mute),
                  play = m->ControlId("Master", "Mic", Mute);
        EXPECT_EQ(m->Writes, QStringList({QStringLiteral("%1:%2,%2").arg(mic).arg(c.micRecording),
                                          QStringLiteral("%1:%2,%2").arg(mix).arg(c.stereoMix),
                                          QStringLiteral("%1:%2,%2").arg(play).arg(c.micPlayback)}));
        EXPECT_EQ(m->ValuesOf("录音", "线路输入", Mute), QVector<quint32>({0, 0})) << "other sources are left alone";
    }
}

TEST(AudioSet, MutesAndTheMicrophoneBoost)
{
    auto *m = muteCard();
    TAudioSet audio{std::unique_ptr<IMixer>(m)};
    audio.SetMute(TAudioSet::MasterPlayback, true);
    EXPECT_EQ(m->ValuesOf("Master", "", Mute), QVector<quint32>({1, 1}));
    audio.SetMute(TAudioSet::MasterPlayback, false);
    EXPECT_EQ(m->ValuesOf("Master", "", Mute), QVector<quint32>({0, 0}));
    audio.SetMute(TAudioSet::MicRecording, true);
    EXPECT_EQ(m->ValuesOf("录音", "麦克风", Mute), QVector<quint32>({1, 1}));
    audio.SetMute(TAudioSet::MicPlayback, true);
    EXPECT_EQ(m->ValuesOf("Master", "Mic", Mute), QVector<quint32>({1, 1}));
    m->Writes.clear();
    audio.SetMute(TAudioSet::WavePlayback, true); // not a mute target
    EXPECT_TRUE(m->Writes.isEmpty());

    EXPECT_FALSE(audio.GetMicBoost());
    audio.SetMicBoost(true);
    EXPECT_TRUE(audio.GetMicBoost());
    EXPECT_EQ(m->ValuesOf("Master", "Mic", OnOff), QVector<quint32>({1}));
    audio.SetMicBoost(false);
    EXPECT_FALSE(audio.GetMicBoost());
}

TEST(AudioSet, LinesAreFoundAcrossDevicesAndAMachineWithoutACardDoesNothing)
{
    // Playback on the first device, recording on the second; the third is not looked at. A later line of a
    // type replaces an earlier one of the same device.
    Line early{DstSpeakers, "Early", {ctl(Volume)}, {}};
    Line late{DstSpeakers, "Late", {ctl(Volume)}, {}};
    Line rec{DstWaveIn, "Rec", {ctl(Volume)}, {}};
    Line other{DstWaveIn, "Other", {ctl(Volume)}, {}};
    auto *m = new TMemoryMixer({{early, late}, {rec}, {other}});
    TAudioSet audio{std::unique_ptr<IMixer>(m)};
    audio.SetVolume(TAudioSet::MasterPlayback, 7);
    audio.SetVolume(TAudioSet::MicRecording, 9);
    EXPECT_EQ(m->ValuesOf("Late", "", Volume), QVector<quint32>({7, 7}));
    EXPECT_EQ(m->ValuesOf("Early", "", Volume), QVector<quint32>({0, 0}));
    EXPECT_EQ(m->ValuesOf("Rec", "", Volume), QVector<quint32>({9, 9}));
    EXPECT_EQ(m->ValuesOf("Other", "", Volume), QVector<quint32>({0, 0}));

    // No card: nothing found, nothing written, every read 0.
    for (TAudioSet *none : {new TAudioSet(std::make_unique<TMemoryMixer>()), new TAudioSet(nullptr)}) {
        EXPECT_FALSE(none->HasPlayback());
        EXPECT_FALSE(none->HasRecording());
        for (int t = 0; t <= 4; ++t) {
            none->SetVolume(t, 1000);
            EXPECT_EQ(none->GetVolume(t), 0u);
        }
        none->SetMute(0, true);
        none->SetSongMode();
        none->SetSpeechMode();
        none->SetKaraokeMode();
        none->SetMicBoost(true);
        EXPECT_FALSE(none->GetMicBoost());
        delete none;
    }
}

TEST(AudioSet, TheMachinesMixerOpensWithOrWithoutASoundCard)
{
    // On a machine without a card (as in CI) this is the empty mixer; with one, its lines are listed. Either
    // way reading and writing a volume is harmless: it writes back what it read.
    TAudioSet audio;
    const quint32 before = audio.GetVolume(TAudioSet::MasterPlayback);
    audio.SetVolume(TAudioSet::MasterPlayback, before);
    EXPECT_NEAR(double(audio.GetVolume(TAudioSet::MasterPlayback)), double(before), 65535.0 / 100);
}

// ALSA's simple elements through a real control device: a PulseAudio server of the test's own with a null
// sink and source, reached through alsa-plugins' "pulse" control (Master and Capture), when both are installed.
TEST(AlsaMixer, VolumesAndMutesGoThroughALSAsSimpleElements)
{
    const QString pulse = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (pulse.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_ctl_pulse.so")))
        GTEST_SKIP() << "PulseAudio or alsa-plugins' pulse control not installed";
    QTemporaryDir runtime;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(pulse, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                         "-L", "module-null-sink sink_name=qvnull", "-L", "module-null-source source_name=qvmic",
                         "-L", "module-native-protocol-unix"});
    ASSERT_TRUE(server.waitForStarted(5000));
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(runtime.filePath("pulse/native")) && t.elapsed() < 10000)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(runtime.filePath("pulse/native"))) << server.readAll().constData();

    {
        TAudioSet audio(CreateAlsaMixer({QStringLiteral("pulse")}));
        ASSERT_TRUE(audio.HasPlayback());
        ASSERT_TRUE(audio.HasRecording());
        // Written and read back through ALSA and the server; the element's range rounds a little.
        for (quint32 v : {0u, 30000u, 65535u}) {
            audio.SetVolume(TAudioSet::MasterPlayback, v);
            EXPECT_NEAR(double(audio.GetVolume(TAudioSet::MasterPlayback)), double(v), 2.0) << v;
        }
        // No microphone source on this recording line: target 1 is the line's own volume, and so is the
        // stereo mix's.
        audio.SetVolume(TAudioSet::MicRecording, 20000);
        EXPECT_NEAR(double(audio.GetVolume(TAudioSet::MicRecording)), 20000.0, 2.0);
        EXPECT_NEAR(double(audio.GetVolume(TAudioSet::StereoMixRecording)), 20000.0, 2.0);
        EXPECT_EQ(audio.GetVolume(TAudioSet::MicPlayback), 0u) << "no microphone on the playback line";
    }
    {
        // The playback mute is the element's switch, turned over; a second mixer sees what the first did.
        auto raw = CreateAlsaMixer({QStringLiteral("pulse")});
        const mixer::Line master = raw->Devices().first().first();
        ASSERT_EQ(master.type, mixer::DstSpeakers);
        const mixer::Control *mute = master.control(mixer::Mute);
        ASSERT_TRUE(mute);
        TAudioSet audio(std::move(raw));
        audio.SetMute(TAudioSet::MasterPlayback, true);
        auto check = CreateAlsaMixer({QStringLiteral("pulse")});
        const QVector<quint32> muted = check->Values(mute->id);
        ASSERT_FALSE(muted.isEmpty());
        EXPECT_TRUE(std::all_of(muted.begin(), muted.end(), [](quint32 v) { return v == 1; }));
        audio.SetMute(TAudioSet::MasterPlayback, false);
        const QVector<quint32> unmuted = CreateAlsaMixer({QStringLiteral("pulse")})->Values(mute->id);
        EXPECT_TRUE(std::all_of(unmuted.begin(), unmuted.end(), [](quint32 v) { return v == 0; }));
    }
    server.kill();
    server.waitForFinished(3000);
    if (oldRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
}
