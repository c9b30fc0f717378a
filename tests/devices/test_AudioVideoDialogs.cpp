// The advanced sound settings and the camera dialog: their controls against a mixer described in code, the
// files the camera choice is written to, and the live preview of the synthetic camera.
#include "CameraDevices.h"
#include "CameraPreview.h"
#include "TestSupport.h"
#include "CommonServices.h"
#include "ExpertSettingsForm.h"
#include "IniFile.h"
#include "MemoryMixer.h"
#include "VideoWizzardForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace mixer;
using testsupport::waitUntil;

namespace {


Control ctl(quint32 type, int channels = 2, QStringList items = {}) { return Control{-1, type, channels, items}; }

TMemoryMixer *card()
{
    Line play{DstSpeakers, "Master", {ctl(Volume), ctl(Mute)},
              {Line{SrcMicrophone, "Mic", {ctl(Volume), ctl(Mute), ctl(OnOff, 1)}, {}}, Line{SrcWaveOut, "PCM", {ctl(Volume)}, {}}}};
    Line rec{DstWaveIn, "Capture", {ctl(Volume), ctl(Mux, 1, {"Mic", "Stereo Mix"})},
             {Line{SrcMicrophone, "Mic", {ctl(Volume)}, {}}, Line{SrcAnalog, "Stereo Mix", {ctl(Volume)}, {}}}};
    return new TMemoryMixer({{play, rec}});
}

// A program folder (with the audio/video engine component, which draws the camera preview) and a per-user
// settings folder of the test's own.
struct Folders
{
    QTemporaryDir program, config;
    QByteArray oldConfig = qgetenv("XDG_DATA_HOME");
    Folders()
    {
        SetProgramDir(program.path() + QLatin1Char('/'));
        QFile::link(QStringLiteral(QV_PROGRAM_DIR "/libAVEngine.so"), program.filePath(QStringLiteral("libAVEngine.so")));
        qputenv("XDG_DATA_HOME", config.path().toUtf8());
    }
    ~Folders()
    {
        SetProgramDir(QString());
        if (oldConfig.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldConfig);
    }
};

} // namespace

TEST(ExpertSettings, ShowingReadsTheMixerAndTheControlsWriteIt)
{
    auto *m = card();
    m->SetValues(m->ControlId("Master", "", Volume), {1000, 5000});
    m->SetValues(m->ControlId("Master", "PCM", Volume), {700, 200});
    m->SetValues(m->ControlId("Capture", "Stereo Mix", Volume), {300, 300});
    m->SetValues(m->ControlId("Master", "Mic", OnOff), {1});
    TfrmExpertSettings dlg(nullptr, std::make_unique<TAudioSet>(std::unique_ptr<IMixer>(m)));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("高级设置"));
    EXPECT_TRUE(dlg.crbOK->isChecked());
    m->Writes.clear();

    // Each slider shows its largest channel, written back to every channel; the boost is only read.
    for (int round = 0; round < 2; ++round) {
        dlg.show();
        EXPECT_EQ(dlg.tbMasterVolume->value(), 5000);
        EXPECT_EQ(dlg.tbWaveVolume->value(), 700);
        EXPECT_EQ(dlg.tbStereoVolume->value(), 300);
        EXPECT_EQ(dlg.tbMicInVolume->value(), 0);
        EXPECT_EQ(m->ValuesOf("Master", "", Volume), QVector<quint32>({5000, 5000}));
        EXPECT_EQ(m->ValuesOf("Master", "PCM", Volume), QVector<quint32>({700, 700}));
        EXPECT_TRUE(dlg.crbMicPhoneIncrease->isChecked());
        EXPECT_EQ(m->ValuesOf("Master", "Mic", OnOff), QVector<quint32>({1})) << "showing leaves the boost";
        dlg.hide();
    }
    EXPECT_FALSE(m->Writes.filter(QStringLiteral("%1:").arg(m->ControlId("Master", "Mic", OnOff))).size() > 0);
    dlg.show();

    // The controls act on the mixer.
    dlg.crbMicPhoneIncrease->setChecked(false);
    EXPECT_EQ(m->ValuesOf("Master", "Mic", OnOff), QVector<quint32>({0}));
    dlg.crbMicPhoneIncrease->setChecked(true);
    EXPECT_EQ(m->ValuesOf("Master", "Mic", OnOff), QVector<quint32>({1}));
    const struct { QSlider *slider; const char *destination; const char *source; } sliders[] = {
        {dlg.tbMasterVolume, "Master", ""},       {dlg.tbWaveVolume, "Master", "PCM"}, {dlg.tbMicOutVolume, "Master", "Mic"},
        {dlg.tbStereoVolume, "Capture", "Stereo Mix"}, {dlg.tbMicInVolume, "Capture", "Mic"},
    };
    for (const auto &s : sliders) {
        s.slider->setValue(12345);
        EXPECT_EQ(m->ValuesOf(s.destination, s.source, Volume), QVector<quint32>({12345, 12345})) << s.destination << s.source;
    }
    dlg.crbSay->setChecked(true);
    EXPECT_EQ(m->ValuesOf("Capture", "", Mux), QVector<quint32>({1, 0}));
    dlg.crbSong->setChecked(true);
    EXPECT_EQ(m->ValuesOf("Capture", "", Mux), QVector<quint32>({0, 1}));
}

TEST(ExpertSettings, TheLinksOpenTheVolumeControlAndTheCamera)
{
    TfrmExpertSettings dlg(nullptr, std::make_unique<TAudioSet>(std::make_unique<TMemoryMixer>()));
    QStringList started;
    const auto oldStart = TfrmExpertSettings::StartProgram;
    const auto oldProgram = TfrmExpertSettings::VolumeControlProgram;
    TfrmExpertSettings::StartProgram = [&](const QString &p, const QStringList &a) {
        started << p + QLatin1Char(' ') + a.join(QLatin1Char(' '));
        return true;
    };
    dlg.show();
    // A click on the link's text, as the user gives it.
    const auto clickLink = [](QLabel *label) {
        const QPoint onText(label->contentsRect().left() + 2 + label->fontMetrics().horizontalAdvance(QChar(0x66F4)) / 2,
                            label->contentsRect().center().y());
        QTest::mouseClick(label, Qt::LeftButton, {}, onText);
    };
    const auto noProgramBox = [&dlg] { return dlg.findChild<QMessageBox *>(QStringLiteral("msgNoVolumeControl")); };
    TfrmExpertSettings::VolumeControlProgram = [] { return QStringList(); };
    clickLink(dlg.lblMoreVolume);
    EXPECT_TRUE(started.isEmpty());
    QMessageBox *box = noProgramBox();
    ASSERT_TRUE(box) << "no desktop volume control: the user is told so";
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->text().contains(QStringLiteral("pavucontrol")));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TfrmExpertSettings::VolumeControlProgram = [] { return QStringList{"/usr/bin/gnome-control-center", "sound"}; };
    clickLink(dlg.lblMoreVolume);
    EXPECT_EQ(started, QStringList({"/usr/bin/gnome-control-center sound"}));
    EXPECT_FALSE(noProgramBox());
    int opened = 0;
    dlg.OnOpenVideo = [&] { ++opened; };
    clickLink(dlg.lblOpenVideo);
    EXPECT_EQ(opened, 1);
    // Without a sound card nothing fails; the volumes the mixer lacks are left to the system and show full,
    // as the room's strip shows them, locked with the reason.
    dlg.hide();
    dlg.show();
    for (QSlider *s : {dlg.tbMasterVolume, dlg.tbWaveVolume, dlg.tbMicOutVolume, dlg.tbStereoVolume, dlg.tbMicInVolume}) {
        EXPECT_EQ(s->value(), int(mixer::VolumeMax)) << s->objectName().toStdString();
        EXPECT_FALSE(s->isEnabled()) << s->objectName().toStdString();
        EXPECT_FALSE(s->toolTip().isEmpty()) << s->objectName().toStdString();
    }
    EXPECT_FALSE(dlg.crbMicPhoneIncrease->isChecked());
    TfrmExpertSettings::StartProgram = oldStart;
    TfrmExpertSettings::VolumeControlProgram = oldProgram;
}

TEST(VideoWizzard, TheChoiceIsListedStoredAndPreviewed)
{
    Folders folders;
    const QList<CameraDevice> two = {{"/dev/video0", "USB Camera"}, {"/dev/video2", "Integrated Webcam"}};
    {
        // No stored choice: the first camera.
        TfrmVideoWizzard dlg(nullptr, two);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("视频设备"));
        ASSERT_EQ(dlg.cmbDevice->count(), 3);
        EXPECT_EQ(dlg.cmbDevice->itemText(1), QStringLiteral("Integrated Webcam"));
        EXPECT_EQ(dlg.cmbDevice->itemText(2), QStringLiteral("禁用"));
        EXPECT_EQ(dlg.ChosenPosition(), 0);
        // "禁用" and "确定": 2 in both files.
        dlg.cmbDevice->setCurrentIndex(2);
        dlg.btnOK->click();
        EXPECT_EQ(IniFile(folders.program.filePath("AVSet.ini")).readInteger("AVSet", "VideoDrvIndex", -1), 2);
        EXPECT_EQ(IniFile(UserSettingsFile()).readInteger("ChatRoom", "VideoDrvIndex", -1), 2);
        EXPECT_EQ(cameras::StoredPosition(folders.program.path()), 2);
    }
    {
        // The stored choice is selected again; "取消" writes nothing.
        TfrmVideoWizzard dlg(nullptr, two);
        EXPECT_EQ(dlg.ChosenPosition(), 2);
        dlg.cmbDevice->setCurrentIndex(1);
        dlg.btnCancel->click();
        EXPECT_EQ(cameras::StoredPosition(folders.program.path()), 2);
    }
    {
        // No camera: the engine sends its test picture, so that is the device listed, with nothing to
        // switch off; "确定" stores its position 0, which the engine reads as no camera.
        TfrmVideoWizzard dlg(nullptr, {});
        ASSERT_EQ(dlg.cmbDevice->count(), 1);
        EXPECT_EQ(dlg.cmbDevice->itemText(0), QStringLiteral("测试图像"));
        dlg.show();
        EXPECT_TRUE(waitUntil([&] { return dlg.vwVideo->Pictures() > 0; })) << "the preview shows the test picture";
        dlg.btnOK->click();
        EXPECT_EQ(cameras::StoredPosition(folders.program.path()), 0);
        EXPECT_TRUE(cameras::At({}, 0).path.isEmpty());
    }
    // The positions the engine reads back: "禁用" is past the last camera; out of range is nothing.
    EXPECT_EQ(cameras::At(two, 1).path, QStringLiteral("/dev/video2"));
    EXPECT_TRUE(cameras::At(two, 2).path.isEmpty());
    EXPECT_TRUE(cameras::At(two, -1).path.isEmpty());
    // A folder without device nodes has no cameras.
    QTemporaryDir noDevices;
    const QByteArray synthetic = qgetenv("QV_AV_SYNTHETIC");
    qunsetenv("QV_AV_SYNTHETIC");
    EXPECT_TRUE(cameras::List(noDevices.path()).isEmpty());
    qputenv("QV_AV_SYNTHETIC", "1");
    EXPECT_EQ(cameras::List(noDevices.path()), QList<CameraDevice>({{"synthetic", QStringLiteral("测试图像")}}));
    if (synthetic.isNull())
        qunsetenv("QV_AV_SYNTHETIC");
    else
        qputenv("QV_AV_SYNTHETIC", synthetic);
}

TEST(VideoWizzard, TheSyntheticCameraIsPreviewedWithItsPictureControlsUntilClosed)
{
    Folders folders;
    TfrmVideoWizzard dlg(nullptr, {{"synthetic", QStringLiteral("测试图像")}});
    dlg.show();
    ASSERT_TRUE(waitUntil([&] { return dlg.vwVideo->Pictures() > 2; })) << "the preview runs";
    EXPECT_TRUE(dlg.btnAdjust->isEnabled());
    const auto controls = dlg.vwVideo->Adjustments();
    ASSERT_FALSE(controls.isEmpty());
    // Turning the brightness down darkens the preview.
    const auto brightness = std::find_if(controls.begin(), controls.end(), [](const auto &a) {
        return a.name.contains(QLatin1String("BRIGHTNESS"), Qt::CaseInsensitive);
    });
    ASSERT_NE(brightness, controls.end());
    const int before = qGray(dlg.vwVideo->LastPicture().pixel(20, 40));
    dlg.vwVideo->SetAdjustment(brightness->name, brightness->min);
    const int seen = dlg.vwVideo->Pictures();
    ASSERT_TRUE(waitUntil([&] { return dlg.vwVideo->Pictures() > seen + 2; }));
    EXPECT_LT(qGray(dlg.vwVideo->LastPicture().pixel(20, 40)), before - 50);
    // "禁用" stops the preview, and so does closing.
    dlg.cmbDevice->setCurrentIndex(1);
    EXPECT_FALSE(dlg.vwVideo->Running());
    EXPECT_FALSE(dlg.btnAdjust->isEnabled());
    dlg.cmbDevice->setCurrentIndex(0);
    EXPECT_TRUE(dlg.vwVideo->Running());
    dlg.close();
    EXPECT_FALSE(dlg.vwVideo->Running());
}
