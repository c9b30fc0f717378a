/*
 * Builds the room's microphone strip: a microphone button with its kind menu, send and receive
 * volume sliders with mute buttons, and two link buttons. The sliders and mutes write to the
 * TAudioSet mixer that the strip owns. When the mixer has no playback line, the receive level is
 * raised through OnPlayback for the engines. The sliders start at 50, their handlers are
 * connected, and only then are the mixer's values read in, so any value other than 50 is written
 * back as a move would be. SetMicState restyles the button for the current microphone kind.
 */
#include "RoomPanels.h"

#include "ImageList.h"
#include "RoomIcons.h"

#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using roomicons::StripButton;
using roomicons::StripIcon;

// ---- Microphone strip ---------------------------------------------------------------------------------------

void TRoomMicStrip::raisePlayback()
{
    // With a playback line the mixer sets the level of everything played; the engines are left alone.
    if (!OnPlayback || m_audio->HasPlayback())
        return;
    // With the receive mute down the level is 0, otherwise the slider's value. For example, an
    // unmuted slider at 32768 raises OnPlayback(32768).
    OnPlayback(btnVolumeRece->isChecked() ? 0 : tbRecvVolume->value());
}

// The constructor calls this only when no audio object is passed in, so replacing it affects
// strips made afterwards.
std::function<std::unique_ptr<TAudioSet>()> TRoomMicStrip::AudioFactory = [] { return std::make_unique<TAudioSet>(); };

void TRoomMicStrip::SetMicPictures(const TImageList &pictures)
{
    for (QAction *a : popMic->actions()) {
        // Each action carries the picture index given at creation. "下麦" has -1 and gets no
        // picture, and a null pixmap leaves the item's icon as it was.
        const int picture = a->property("picture").toInt();
        const QPixmap pm = picture >= 0 ? pictures.pixmap(picture) : QPixmap();
        if (!pm.isNull())
            a->setIcon(QIcon(pm));
    }
}

TRoomMicStrip::~TRoomMicStrip() = default;

TRoomMicStrip::TRoomMicStrip(QWidget *parent, std::unique_ptr<TAudioSet> audio)
    : QFrame(parent)
    , m_audio(audio ? std::move(audio) : AudioFactory())
{
    setObjectName(QStringLiteral("frameUserCtr"));
    setProperty("skin", QStringLiteral("room_toolbar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(54);

    const QColor ink(0x2C, 0x4A, 0x6E);
    btnMic = new QToolButton(this);
    btnMic->setObjectName(QStringLiteral("btnMic"));
    btnMic->setText(QStringLiteral("上麦"));
    btnMic->setIcon(StripIcon("mic", QColor(0x4A, 0x58, 0x68)));
    btnVolumeSend = StripButton(this, "btnVolumeSend", QStringLiteral("麦克风静音"), StripIcon("mic", ink));
    btnVolumeSend->setCheckable(true);
    tbSendVolume = new QSlider(Qt::Horizontal, this);
    tbSendVolume->setObjectName(QStringLiteral("tbSendVolume"));
    tbSendVolume->setMinimumWidth(30);
    btnVolumeRece = StripButton(this, "btnVolumeRece", QStringLiteral("扬声器静音"), StripIcon("speaker", ink));
    btnVolumeRece->setCheckable(true);
    tbRecvVolume = new QSlider(Qt::Horizontal, this);
    tbRecvVolume->setObjectName(QStringLiteral("tbRecvVolume"));
    tbRecvVolume->setMinimumWidth(30);
    // Steps of 655 and 6553 are about 1% and 10% of a 0 to 65535 range. The starting 50 is set
    // before any handler is connected, so it writes nothing.
    for (QSlider *slider : {tbSendVolume, tbRecvVolume}) {
        slider->setRange(0, int(mixer::VolumeMax));
        slider->setSingleStep(655);
        slider->setPageStep(6553);
        slider->setValue(50);
    }
    // A move writes the mixer; the values read at creation count as moves where they differ from 50.
    connect(tbSendVolume, &QSlider::valueChanged, this, [this](int v) {
        m_audio->SetVolume(TAudioSet::MicRecording, quint32(v));
        m_audio->SetVolume(TAudioSet::MicPlayback, quint32(v));
    });
    connect(tbRecvVolume, &QSlider::valueChanged, this, [this](int v) {
        m_audio->SetVolume(TAudioSet::MasterPlayback, quint32(v));
        raisePlayback();
    });
    // Without a playback (or recording) line there is no mixer value to show: the slider shows the full level
    // the engines then play (and send) at, rather than a 0 that nothing would obey.
    tbRecvVolume->setValue(m_audio->HasPlayback() ? int(m_audio->GetVolume(TAudioSet::MasterPlayback)) : int(mixer::VolumeMax));
    // The send slider shows the larger of the two microphone volumes. For example, recording 20000
    // and playback 30000 show 30000, and the handler then sets both to 30000.
    tbSendVolume->setValue(m_audio->HasRecording() || m_audio->HasPlayback()
                               ? int(qMax(m_audio->GetVolume(TAudioSet::MicRecording), m_audio->GetVolume(TAudioSet::MicPlayback)))
                               : int(mixer::VolumeMax));
    connect(btnVolumeSend, &QToolButton::toggled, this, [this](bool down) {
        m_audio->SetMute(TAudioSet::MicRecording, down);
        m_audio->SetMute(TAudioSet::MicPlayback, down);
        if (OnSendMute)
            OnSendMute(down);
    });
    connect(btnVolumeRece, &QToolButton::toggled, this, [this](bool down) {
        m_audio->SetMute(TAudioSet::MasterPlayback, down);
        raisePlayback();
    });
    btnAdvanceSet = new QPushButton(QStringLiteral("高级设置"), this);
    btnAdvanceSet->setObjectName(QStringLiteral("btnAdvanceSet"));
    btnAdvanceSet->setProperty("skin", QStringLiteral("button_link"));
    btnPersonMicmanager = new QPushButton(QStringLiteral("私麦管理"), this);
    btnPersonMicmanager->setObjectName(QStringLiteral("btnPersonMicmanager"));
    btnPersonMicmanager->setProperty("skin", QStringLiteral("button_link"));

    // The microphone button at the left over both lines; the volumes, then the two buttons, beside it.
    btnMic->setFixedSize(58, 46);
    btnMic->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnMic->setIconSize(QSize(16, 16));
    auto *volumes = new QHBoxLayout;
    volumes->setSpacing(1);
    volumes->addWidget(btnVolumeSend);
    volumes->addWidget(tbSendVolume, 1);
    volumes->addSpacing(4);
    volumes->addWidget(btnVolumeRece);
    volumes->addWidget(tbRecvVolume, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    buttons->addStretch(1);
    buttons->addWidget(btnAdvanceSet);
    buttons->addWidget(btnPersonMicmanager);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 3, 4, 3);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    // The microphone button spans both grid rows in column 0.
    grid->addWidget(btnMic, 0, 0, 2, 1);
    grid->addLayout(volumes, 0, 1);
    grid->addLayout(buttons, 1, 1);

    // The microphone menu, with the kinds' pictures of the resource module when it has them.
    popMic = new QMenu(this);
    popMic->setObjectName(QStringLiteral("popMic"));
    const struct
    {
        const char *caption;
        int kind;
        int picture;
    } items[] = {{"公麦", 1, 0}, {"私麦(所有人可连)", 2, 1}, {"私麦(VIP可连)", 3, 2}, {"私麦(需我同意可连)", 4, 3}, {"下麦", 0, -1}};
    for (const auto &item : items) {
        QAction *a = popMic->addAction(QString::fromUtf8(item.caption));
        a->setData(item.kind);
        a->setProperty("picture", item.picture);
        // The kind is copied so that each lambda captures its own value.
        const int kind = item.kind;
        connect(a, &QAction::triggered, this, [this, kind] {
            if (OnMicRequest)
                OnMicRequest(kind);
        });
    }
    connect(btnMic, &QToolButton::clicked, this, [this] { popMic->popup(QCursor::pos()); });
    // The strip starts in the off look.
    SetMicState(0);
}

QList<QAction *> TRoomMicStrip::MicActions() const
{
    return popMic->actions();
}

void TRoomMicStrip::SetMicState(int kind)
{
    m_micState = kind;
    // Kinds outside 1 to 4 map to -1. For example, kind 3 gives the skin "button_mic_state_3" and
    // the text "下麦", while 0 gives "button_mic_state_-1" and "上麦".
    const int shown = kind >= 1 && kind <= 4 ? kind : -1;
    btnMic->setProperty("skin", QStringLiteral("button_mic_state_%1").arg(shown));
    btnMic->setText(shown > 0 ? QStringLiteral("下麦") : QStringLiteral("上麦"));
    // Re-polishing makes the style sheet re-read the changed "skin" property; without it the
    // button keeps its old look.
    btnMic->style()->unpolish(btnMic);
    btnMic->style()->polish(btnMic);
}
