/*
 * Builds the advanced sound dialog by hand and wires each widget straight to one TAudioSet: radio
 * buttons apply a mode, sliders write a volume on every change, and the checkbox writes the
 * microphone boost. readMixer runs on each show and sets the widgets from the mixer, using
 * m_reading to keep the boost checkbox from writing back. The links go out through hooks:
 * VolumeControlProgram and StartProgram for the desktop volume control, and OnOpenVideo for local
 * video. These hooks can be replaced so that no real program starts.
 */
#include "ExpertSettingsForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardPaths>
#include <QVBoxLayout>

// Candidates are tried in order, and only the program name is searched for. Its full path replaces
// it while the arguments stay, so gnome-control-center yields its path followed by "sound".
std::function<QStringList()> TfrmExpertSettings::VolumeControlProgram = [] {
    // The desktop's own volume controls, the first installed one.
    const QList<QStringList> candidates = {{QStringLiteral("pavucontrol")},
                                           {QStringLiteral("gnome-control-center"), QStringLiteral("sound")},
                                           {QStringLiteral("pavucontrol-qt")},
                                           {QStringLiteral("kmix")}};
    for (const QStringList &c : candidates) {
        const QString path = QStandardPaths::findExecutable(c.first());
        if (!path.isEmpty()) {
            QStringList out = c;
            out[0] = path;
            return out;
        }
    }
    return QStringList();
};

std::function<bool(const QString &, const QStringList &)> TfrmExpertSettings::StartProgram =
    [](const QString &program, const QStringList &arguments) { return QProcess::startDetached(program, arguments); };

namespace {

// The dummy anchor makes the label show as a link and emit linkActivated, and the interaction
// flags let both mouse and keyboard trigger it.
QLabel *link(const QString &text, const char *name, QWidget *parent)
{
    auto *l = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text), parent);
    l->setObjectName(QLatin1String(name));
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return l;
}

} // namespace

// A null audio argument makes the dialog build its own TAudioSet on the machine's mixer, so
// m_audio is never null afterwards.
TfrmExpertSettings::TfrmExpertSettings(QWidget *parent, std::unique_ptr<TAudioSet> audio)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_audio(audio ? std::move(audio) : std::make_unique<TAudioSet>())
{
    setObjectName(QStringLiteral("frmExpertSettings"));
    setWindowTitle(QStringLiteral("高级设置"));
    setModal(false);

    auto *heading = new QLabel(QStringLiteral("请根据您的需要进行选择："), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    crbOK = new QRadioButton(QStringLiteral("在麦上唱歌，打开混音"), this);
    crbOK->setObjectName(QStringLiteral("crbOK"));
    crbSay = new QRadioButton(QStringLiteral("在麦上对话，只需要麦克风声音"), this);
    crbSay->setObjectName(QStringLiteral("crbSay"));
    crbSong = new QRadioButton(QStringLiteral("只在麦上放歌，麦克风静音"), this);
    crbSong->setObjectName(QStringLiteral("crbSong"));
    crbOK->setChecked(true); // the first mode starts checked; it is applied only when picked
    // toggled also fires on the button that loses the check, so each handler acts only when its
    // own button becomes checked.
    connect(crbOK, &QRadioButton::toggled, this, [this](bool on) { if (on) m_audio->SetKaraokeMode(); });
    connect(crbSay, &QRadioButton::toggled, this, [this](bool on) { if (on) m_audio->SetSpeechMode(); });
    connect(crbSong, &QRadioButton::toggled, this, [this](bool on) { if (on) m_audio->SetSongMode(); });

    tbMasterVolume = volumeSlider("tbMasterVolume", TAudioSet::MasterPlayback);
    tbWaveVolume = volumeSlider("tbWaveVolume", TAudioSet::WavePlayback);
    tbMicOutVolume = volumeSlider("tbMicOutVolume", TAudioSet::MicPlayback);
    tbStereoVolume = volumeSlider("tbStereoVolume", TAudioSet::StereoMixRecording);
    tbMicInVolume = volumeSlider("tbMicInVolume", TAudioSet::MicRecording);
    crbMicPhoneIncrease = new QCheckBox(QStringLiteral("加强"), this);
    crbMicPhoneIncrease->setObjectName(QStringLiteral("crbMicPhoneIncrease"));
    connect(crbMicPhoneIncrease, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_reading)
            m_audio->SetMicBoost(on);
    });

    const auto row = [this](QGridLayout *grid, int r, const QString &caption, QSlider *slider, QWidget *extra = nullptr) {
        grid->addWidget(new QLabel(caption, this), r, 0);
        grid->addWidget(slider, r, 1);
        if (extra)
            grid->addWidget(extra, r, 2);
    };
    auto *playBox = new QGroupBox(QStringLiteral("播放源控制："), this);
    auto *play = new QGridLayout(playBox);
    row(play, 0, QStringLiteral("总音量"), tbMasterVolume);
    row(play, 1, QStringLiteral("伴奏"), tbWaveVolume);
    row(play, 2, QStringLiteral("麦克风"), tbMicOutVolume, crbMicPhoneIncrease);
    play->setColumnStretch(1, 1);
    auto *recBox = new QGroupBox(QStringLiteral("录音源控制："), this);
    auto *rec = new QGridLayout(recBox);
    row(rec, 0, QStringLiteral("立体声混音"), tbStereoVolume);
    row(rec, 1, QStringLiteral("麦克风"), tbMicInVolume);
    rec->setColumnStretch(1, 1);

    lblMoreVolume = link(QStringLiteral("更多音量调节"), "lblMoreVolume", this);
    connect(lblMoreVolume, &QLabel::linkActivated, this, [this] {
        // A missing hook, an empty result and a failed start all fall through to the notice below.
        const QStringList program = VolumeControlProgram ? VolumeControlProgram() : QStringList();
        if (!program.isEmpty() && StartProgram(program.first(), program.mid(1)))
            return;
        // Nothing to open: say so instead of doing nothing.
        auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"),
                                    QStringLiteral("没有找到系统的音量调节程序，请安装 pavucontrol 后再试。"),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("msgNoVolumeControl"));
        // open() shows the box without blocking this handler, and the attribute deletes it once it
        // is closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    lblOpenVideo = link(QStringLiteral("打开本地视频"), "lblOpenVideo", this);
    connect(lblOpenVideo, &QLabel::linkActivated, this, [this] {
        if (OnOpenVideo)
            OnOpenVideo();
    });
    bsSkinButton1 = new QPushButton(QStringLiteral("关闭"), this);
    bsSkinButton1->setObjectName(QStringLiteral("bsSkinButton1"));
    connect(bsSkinButton1, &QPushButton::clicked, this, &QDialog::close);

    auto *links = new QHBoxLayout;
    links->addWidget(lblMoreVolume);
    links->addSpacing(16);
    links->addWidget(lblOpenVideo);
    links->addStretch();
    links->addWidget(bsSkinButton1);
    auto *column = new QVBoxLayout(this);
    column->addWidget(heading);
    column->addWidget(crbOK);
    column->addWidget(crbSay);
    column->addWidget(crbSong);
    column->addWidget(playBox);
    column->addWidget(recBox);
    column->addLayout(links);
    setFixedWidth(360);
}

TfrmExpertSettings::~TfrmExpertSettings() = default;

QSlider *TfrmExpertSettings::volumeSlider(const char *name, int target)
{
    auto *s = new QSlider(Qt::Horizontal, this);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, int(mixer::VolumeMax));
    // Steps are about 1% (655) and 10% (6553) of the 0 to 65535 range.
    s->setSingleStep(655);
    s->setPageStep(6553);
    // Every change is written, the values read at show included.
    connect(s, &QSlider::valueChanged, this, [this, target](int v) { m_audio->SetVolume(target, quint32(v)); });
    return s;
}

void TfrmExpertSettings::readMixer()
{
    // These are the same slider-to-target pairs as at construction; their order only decides the
    // order of the writes.
    const struct { QSlider *slider; int target; } volumes[] = {
        {tbMasterVolume, TAudioSet::MasterPlayback},  {tbWaveVolume, TAudioSet::WavePlayback},
        {tbMicOutVolume, TAudioSet::MicPlayback},     {tbStereoVolume, TAudioSet::StereoMixRecording},
        {tbMicInVolume, TAudioSet::MicRecording},
    };
    for (const auto &v : volumes) {
        // A volume the mixer lacks is left to the system: shown full, as the room's strip shows it, and
        // locked with the reason.
        const bool present = m_audio->HasVolume(v.target);
        v.slider->setEnabled(present);
        v.slider->setToolTip(present ? QString() : QStringLiteral("本机的混音器没有这项音量，由系统控制"));
        const int value = present ? int(m_audio->GetVolume(v.target)) : int(mixer::VolumeMax);
        // A missing volume is set with signals blocked, so no write is attempted. A present one is
        // written once per show either way: setValue with an unchanged value emits no
        // valueChanged, so in that case the write is made directly.
        if (!present) {
            const QSignalBlocker quiet(v.slider);
            v.slider->setValue(value);
        } else if (v.slider->value() == value)
            m_audio->SetVolume(v.target, quint32(value)); // applied as a change would be
        else
            v.slider->setValue(value);
    }
    // While the flag is set, the boost checkbox's toggled handler skips its write, so setting it
    // to the value just read writes nothing.
    m_reading = true;
    crbMicPhoneIncrease->setChecked(m_audio->GetMicBoost());
    m_reading = false;
}

void TfrmExpertSettings::showEvent(QShowEvent *event)
{
    // The mixer is read before the base handler runs, so the controls hold current values when the
    // dialog appears.
    readMixer();
    QDialog::showEvent(event);
}
