#include "RoomPanels.h"

#include "ResModule.h"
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
    OnPlayback(btnVolumeRece->isChecked() ? 0 : tbRecvVolume->value());
}

std::function<std::unique_ptr<TAudioSet>()> TRoomMicStrip::AudioFactory = [] { return std::make_unique<TAudioSet>(); };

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
        if (item.picture >= 0 && gResModule) {
            const QPixmap pm = gResModule->imgLstMicro.pixmap(item.picture);
            if (!pm.isNull())
                a->setIcon(QIcon(pm));
        }
        const int kind = item.kind;
        connect(a, &QAction::triggered, this, [this, kind] {
            if (OnMicRequest)
                OnMicRequest(kind);
        });
    }
    connect(btnMic, &QToolButton::clicked, this, [this] { popMic->popup(QCursor::pos()); });
    SetMicState(0);
}

QList<QAction *> TRoomMicStrip::MicActions() const
{
    return popMic->actions();
}

void TRoomMicStrip::SetMicState(int kind)
{
    m_micState = kind;
    const int shown = kind >= 1 && kind <= 4 ? kind : -1;
    btnMic->setProperty("skin", QStringLiteral("button_mic_state_%1").arg(shown));
    btnMic->setText(shown > 0 ? QStringLiteral("下麦") : QStringLiteral("上麦"));
    btnMic->style()->unpolish(btnMic);
    btnMic->style()->polish(btnMic);
}

// ---- Gift area ----------------------------------------------------------------------------------------------

TRoomGiftArea::TRoomGiftArea(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlGift"));
    setProperty("skin", QStringLiteral("panel_gift"));
    setAttribute(Qt::WA_StyledBackground);

    pcGift = new QTabWidget(this);
    pcGift->setObjectName(QStringLiteral("pcGift"));
    pcGift->setProperty("skin", QStringLiteral("tab"));
    pcGift->setDocumentMode(false);
    const char *tabs[] = {"浪漫", "祝福", "趣味", "货币", "豪华", "幸运"};
    for (int i = 0; i < 6; ++i) {
        auto *view = new QListWidget(pcGift);
        view->setObjectName(QStringLiteral("lvGift%1").arg(i + 1));
        view->setViewMode(QListView::IconMode);
        view->setMovement(QListView::Static);
        view->setResizeMode(QListView::Adjust);
        view->setGridSize(QSize(43, 54));
        view->setIconSize(QSize(30, 30));
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        lvGift[i] = view;
        pcGift->addTab(view, QString::fromUtf8(tabs[i]));
    }

    pnlGiftValue = new QWidget(this);
    pnlGiftValue->setObjectName(QStringLiteral("pnlGiftValue"));
    pnlGiftValue->setProperty("skin", QStringLiteral("panel_giftvalue"));
    pnlGiftValue->setAttribute(Qt::WA_StyledBackground);
    pnlGiftValue->setFixedHeight(60);
    auto red = [this](const QString &text) {
        auto *l = new QLabel(text, pnlGiftValue);
        l->setStyleSheet(QStringLiteral("color: #D8201A;"));
        return l;
    };
    cbbRecipient = new QComboBox(pnlGiftValue);
    cbbRecipient->setObjectName(QStringLiteral("cbbRecipient"));
    cbbRecipient->setFixedWidth(110);
    cbbCount = new QComboBox(pnlGiftValue);
    cbbCount->setObjectName(QStringLiteral("cbbCount"));
    cbbCount->setEditable(true);
    cbbCount->setFixedWidth(65);
    cbbCount->setMaxVisibleItems(12);
    for (const char *item : {"1", "11", "38", "99", "438", "520(我爱你)", "666(丘比特之箭)", "888(笑脸)",
                             "920(就爱你)", "999(比翼双飞)", "1314(一生一世)", "3344", "5151", "6666", "8888",
                             "9999", "99999", "999999"})
        cbbCount->addItem(QString::fromUtf8(item));
    lblPoints = new QLabel(QStringLiteral("0"), pnlGiftValue);
    lblPoints->setObjectName(QStringLiteral("lblPoints"));
    lblCoins = new QLabel(QStringLiteral("0"), pnlGiftValue);
    lblCoins->setObjectName(QStringLiteral("lblCoins"));
    lblCoins->setStyleSheet(QStringLiteral("color: #D8201A; font-weight: bold;"));
    btnExchange = new QPushButton(QStringLiteral("积分兑换"), pnlGiftValue);
    btnExchange->setObjectName(QStringLiteral("btnExchange"));
    btnExchange->setProperty("skin", QStringLiteral("button_link"));
    btnMyGift = new QPushButton(QStringLiteral("消费明细"), pnlGiftValue);
    btnMyGift->setObjectName(QStringLiteral("btnMyGift"));
    btnMyGift->setProperty("skin", QStringLiteral("button_link"));

    auto *row1 = new QHBoxLayout;
    row1->setSpacing(3);
    row1->addWidget(red(QStringLiteral("赠与")));
    row1->addWidget(cbbRecipient);
    row1->addSpacing(2);
    row1->addWidget(red(QStringLiteral("数量")));
    row1->addWidget(cbbCount);
    row1->addStretch(1);
    auto *row2 = new QHBoxLayout;
    row2->setSpacing(2);
    row2->addWidget(new QLabel(QStringLiteral("积分："), pnlGiftValue));
    row2->addWidget(lblPoints);
    row2->addSpacing(6);
    row2->addWidget(red(QStringLiteral("金币：")));
    row2->addWidget(lblCoins);
    row2->addStretch(1);
    row2->addWidget(btnExchange);
    row2->addWidget(btnMyGift);
    auto *band = new QVBoxLayout(pnlGiftValue);
    band->setContentsMargins(4, 4, 4, 4);
    band->setSpacing(3);
    band->addLayout(row1);
    band->addLayout(row2);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pcGift, 1);
    column->addWidget(pnlGiftValue);
}

void TRoomGiftArea::SetBalance(int coins, int points)
{
    lblCoins->setText(QString::number(coins));
    lblPoints->setText(QString::number(points));
}

void TRoomGiftArea::AddRecipient(int account, const QString &name)
{
    int index = cbbRecipient->findData(account);
    if (index < 0) {
        cbbRecipient->addItem(name, account);
        index = cbbRecipient->count() - 1;
    }
    cbbRecipient->setCurrentIndex(index);
}

void TRoomGiftArea::RenameRecipient(int account, const QString &name)
{
    const int index = cbbRecipient->findData(account);
    if (index >= 0)
        cbbRecipient->setItemText(index, name);
}

void TRoomGiftArea::RemoveRecipient(int account)
{
    const int index = cbbRecipient->findData(account);
    if (index < 0)
        return;
    const bool selected = index == cbbRecipient->currentIndex();
    cbbRecipient->removeItem(index);
    if (selected)
        cbbRecipient->setCurrentIndex(-1);
}

int TRoomGiftArea::SelectedRecipient() const
{
    return cbbRecipient->currentIndex() >= 0 ? cbbRecipient->currentData().toInt() : 0;
}
