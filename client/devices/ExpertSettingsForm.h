#pragma once
// "高级设置": the advanced sound settings of a microphone holder: the three modes, the playback volumes
// (master, accompaniment, microphone) with the microphone boost, and the recording volumes (stereo mix,
// microphone), on one TAudioSet made with the dialog. Every show reads the volumes back from the mixer and
// writes them again as read (each control then holds its largest channel on every channel); the boost
// is only read. A mode is applied when the user picks it. Links: "更多音量调节" starts the desktop's own
// volume control when one is installed, "打开本地视频" raises OnOpenVideo (the opener shows the camera
// dialog).
#include "AudioSet.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

class TfrmExpertSettings : public QDialog
{
    Q_OBJECT
public:
    // audio: the mixer to work on (nullptr = the machine's).
    explicit TfrmExpertSettings(QWidget *parent = nullptr, std::unique_ptr<TAudioSet> audio = nullptr);
    ~TfrmExpertSettings() override;

    std::function<void()> OnOpenVideo;
    // The desktop's volume control (program and arguments), empty when none is installed; tests replace it.
    static std::function<QStringList()> VolumeControlProgram;
    // Starts a program detached; tests replace it.
    static std::function<bool(const QString &program, const QStringList &arguments)> StartProgram;

    TAudioSet &Audio() { return *m_audio; }

    QRadioButton *crbOK = nullptr;
    QRadioButton *crbSay = nullptr;
    QRadioButton *crbSong = nullptr;
    QSlider *tbMasterVolume = nullptr;
    QSlider *tbWaveVolume = nullptr;
    QSlider *tbMicOutVolume = nullptr;
    QCheckBox *crbMicPhoneIncrease = nullptr;
    QSlider *tbStereoVolume = nullptr;
    QSlider *tbMicInVolume = nullptr;
    QLabel *lblMoreVolume = nullptr;
    QLabel *lblOpenVideo = nullptr;
    QPushButton *bsSkinButton1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QSlider *volumeSlider(const char *name, int target);
    void readMixer();

    std::unique_ptr<TAudioSet> m_audio;
    bool m_reading = false;
};
