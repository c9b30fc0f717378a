// Screenshots of the advanced sound settings (on a mixer described in code, as a machine with a sound card
// would show it) and of the camera dialog previewing the synthetic camera (not a test):
//   av_dialogs_shot [output-prefix]   writes <prefix>-expert.png and <prefix>-camera.png
#include "CameraPreview.h"
#include "CommonServices.h"
#include "ExpertSettingsForm.h"
#include "MemoryMixer.h"
#include "VideoWizzardForm.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace mixer;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MapChineseFonts();
    SetProgramDir(QStringLiteral(QV_PROGRAM_DIR "/")); // where the camera preview's component lies
    const QString prefix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("av-dialogs");
    const auto ctl = [](quint32 type, int channels = 2, QStringList items = {}) { return Control{-1, type, channels, items}; };
    Line play{DstSpeakers, "Master", {ctl(Volume), ctl(Mute)},
              {Line{SrcMicrophone, "Mic", {ctl(Volume), ctl(Mute), ctl(OnOff, 1)}, {}}, Line{SrcWaveOut, "PCM", {ctl(Volume)}, {}}}};
    Line rec{DstWaveIn, "Capture", {ctl(Volume), ctl(Mux, 1, {"Mic", "Stereo Mix"})},
             {Line{SrcMicrophone, "Mic", {ctl(Volume)}, {}}, Line{SrcAnalog, "Stereo Mix", {ctl(Volume)}, {}}}};
    auto *m = new TMemoryMixer({{play, rec}});
    const struct { const char *d; const char *s; quint32 v; } values[] = {
        {"Master", "", 52000}, {"Master", "PCM", 40000}, {"Master", "Mic", 30000}, {"Capture", "Stereo Mix", 20000}, {"Capture", "Mic", 47000}};
    for (const auto &v : values)
        m->SetValues(m->ControlId(v.d, v.s, Volume), {v.v, v.v});
    m->SetValues(m->ControlId("Master", "Mic", OnOff), {1});
    TfrmExpertSettings expert(nullptr, std::make_unique<TAudioSet>(std::unique_ptr<IMixer>(m)));
    expert.show();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        app.processEvents();
    const QString expertFile = prefix + QStringLiteral("-expert.png");
    expert.grab().save(expertFile);

    TfrmVideoWizzard camera(nullptr, {{"synthetic", QStringLiteral("测试图像")}});
    camera.show();
    t.restart();
    while (t.elapsed() < 1500 || camera.vwVideo->Pictures() < 3) {
        app.processEvents();
        if (t.elapsed() > 8000)
            break;
    }
    const QString cameraFile = prefix + QStringLiteral("-camera.png");
    camera.grab().save(cameraFile);
    std::printf("%s\n%s\n", qPrintable(expertFile), qPrintable(cameraFile));
    return camera.vwVideo->Pictures() > 0 ? 0 : 1;
}
