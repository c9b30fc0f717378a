#include "RoomPanels.h"

#include "ResModule.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Small pictures of the strips, drawn here so that they need no files.
QIcon stripIcon(const char *what, const QColor &ink)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.3));
    const QByteArray name(what);
    if (name == "flower") {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF0, 0x50, 0x70));
        for (int i = 0; i < 5; ++i) {
            QTransform t;
            t.translate(8, 7);
            t.rotate(i * 72);
            p.setTransform(t);
            p.drawEllipse(QRectF(-2, -6, 4, 5));
        }
        p.resetTransform();
        p.setBrush(QColor(0xFF, 0xD0, 0x40));
        p.drawEllipse(QRectF(6, 5, 4, 4));
        p.setPen(QPen(QColor(0x30, 0x90, 0x40), 1.3));
        p.drawLine(QPointF(8, 10), QPointF(8, 15));
    } else if (name == "gift") {
        p.setBrush(QColor(0xF6, 0xB0, 0x30));
        p.drawRect(QRectF(2.5, 6.5, 11, 8));
        p.drawRect(QRectF(1.5, 4.5, 13, 3));
        p.setPen(QPen(QColor(0xD0, 0x30, 0x30), 1.6));
        p.drawLine(QPointF(8, 4), QPointF(8, 15));
    } else if (name == "menu") {
        QPolygonF tri;
        tri << QPointF(4, 6) << QPointF(12, 6) << QPointF(8, 11);
        p.setBrush(ink);
        p.drawPolygon(tri);
    } else if (name == "speaker" || name == "mic") {
        p.setBrush(ink);
        if (name == "mic") {
            p.drawRoundedRect(QRectF(5.5, 1.5, 5, 8), 2.5, 2.5);
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(3.5, 4.5, 9, 8), 180 * 16, 180 * 16);
            p.drawLine(QPointF(8, 12.5), QPointF(8, 15));
        } else {
            QPolygonF cone;
            cone << QPointF(2, 6) << QPointF(5, 6) << QPointF(9, 2.5) << QPointF(9, 13.5) << QPointF(5, 10)
                 << QPointF(2, 10);
            p.drawPolygon(cone);
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(7, 4.5, 6, 7), -60 * 16, 120 * 16);
            p.drawArc(QRectF(7, 2, 9, 12), -60 * 16, 120 * 16);
        }
    }
    p.end();
    return QIcon(pm);
}

QToolButton *stripButton(QWidget *parent, const char *name, const QString &hint, const QIcon &icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    return b;
}

} // namespace

// ---- Video slot ---------------------------------------------------------------------------------------------

TRoomVideoSlot::TRoomVideoSlot(int number, QWidget *parent)
    : QFrame(parent)
    , m_number(number)
{
    setObjectName(QStringLiteral("frameAV%1").arg(number));
    setAttribute(Qt::WA_StyledBackground);
    setMinimumSize(200, 150);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    pnlVideoClient = new QWidget(this);
    pnlVideoClient->setObjectName(QStringLiteral("pnlVideoClient"));
    pnlVideoClient->setProperty("skin", QStringLiteral("panel_video_client"));
    pnlVideoClient->setAttribute(Qt::WA_StyledBackground);
    imgVideoBack = new QLabel(pnlVideoClient);
    imgVideoBack->setObjectName(QStringLiteral("imgVideoBack"));
    imgVideoBack->setAlignment(Qt::AlignCenter);
    imgVideoBack->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    QByteArray gif;
    if (gResModule && gResModule->resDll()
        && gResModule->resDll()->loadGif(gif, QStringLiteral("gifVideoBack"), QStringLiteral("GIF"))) {
        const QImage back = QImage::fromData(gif, "GIF");
        if (!back.isNull())
            imgVideoBack->setPixmap(QPixmap::fromImage(back.scaled(180, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    lblSlot = new QLabel(pnlVideoClient);
    lblSlot->setObjectName(QStringLiteral("lblSlot"));
    lblSlot->setAlignment(Qt::AlignCenter);
    lblSlot->setStyleSheet(QStringLiteral("color: #8FA8C8; background: transparent;"));
    auto *client = new QVBoxLayout(pnlVideoClient);
    client->setContentsMargins(2, 2, 2, 2);
    client->setSpacing(0);
    client->addWidget(imgVideoBack, 1);
    client->addWidget(lblSlot);

    pnlVideoBottom = new QWidget(this);
    pnlVideoBottom->setObjectName(QStringLiteral("pnlVideoBottom"));
    pnlVideoBottom->setAttribute(Qt::WA_StyledBackground);
    pnlVideoBottom->setFixedHeight(22);
    imgGif = new QLabel(pnlVideoBottom);
    imgGif->setObjectName(QStringLiteral("imgGif"));
    imgGif->setFixedSize(16, 16);
    lblName = new QLabel(pnlVideoBottom);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setAlignment(Qt::AlignCenter);
    lblName->setCursor(Qt::PointingHandCursor);
    const QColor ink(0x2C, 0x4A, 0x6E);
    btnGift1 = stripButton(pnlVideoBottom, "btnGift1", QStringLiteral("送礼物"), stripIcon("flower", ink));
    btnGift2 = stripButton(pnlVideoBottom, "btnGift2", QStringLiteral("选择礼物"), stripIcon("gift", ink));
    btnVideoRecvMenu = stripButton(pnlVideoBottom, "btnVideoRecvMenu", QStringLiteral("菜单"), stripIcon("menu", ink));
    auto *bottom = new QHBoxLayout(pnlVideoBottom);
    bottom->setContentsMargins(3, 0, 1, 0);
    bottom->setSpacing(1);
    bottom->addWidget(imgGif);
    bottom->addWidget(lblName, 1);
    bottom->addWidget(btnGift1);
    bottom->addWidget(btnGift2);
    bottom->addWidget(btnVideoRecvMenu);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(pnlVideoClient, 1);
    column->addWidget(pnlVideoBottom);

    StopShow();
}

void TRoomVideoSlot::StopShow()
{
    m_shownUserID = 0;
    m_shownUserName.clear();
    m_micKind = -1;
    lblName->clear();
    imgGif->clear();
    lblSlot->setText(QStringLiteral("%1号麦 · 空闲").arg(m_number));
    btnGift1->setEnabled(false);
    btnGift2->setEnabled(false);
    btnVideoRecvMenu->setEnabled(false);
}

// ---- Microphone strip ---------------------------------------------------------------------------------------

TRoomMicStrip::TRoomMicStrip(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("frameUserCtr"));
    setProperty("skin", QStringLiteral("room_toolbar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(54);

    const QColor ink(0x2C, 0x4A, 0x6E);
    btnMic = new QToolButton(this);
    btnMic->setObjectName(QStringLiteral("btnMic"));
    btnMic->setText(QStringLiteral("上麦"));
    btnMic->setIcon(stripIcon("mic", QColor(0x4A, 0x58, 0x68)));
    btnSendMute = stripButton(this, "btnSendMute", QStringLiteral("麦克风静音"), stripIcon("mic", ink));
    btnSendMute->setCheckable(true);
    tbSendVolume = new QSlider(Qt::Horizontal, this);
    tbSendVolume->setObjectName(QStringLiteral("tbSendVolume"));
    tbSendVolume->setRange(0, 100);
    tbSendVolume->setValue(80);
    tbSendVolume->setMinimumWidth(30);
    btnRecvMute = stripButton(this, "btnRecvMute", QStringLiteral("扬声器静音"), stripIcon("speaker", ink));
    btnRecvMute->setCheckable(true);
    tbRecvVolume = new QSlider(Qt::Horizontal, this);
    tbRecvVolume->setObjectName(QStringLiteral("tbRecvVolume"));
    tbRecvVolume->setRange(0, 100);
    tbRecvVolume->setValue(80);
    tbRecvVolume->setMinimumWidth(30);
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
    volumes->addWidget(btnSendMute);
    volumes->addWidget(tbSendVolume, 1);
    volumes->addSpacing(4);
    volumes->addWidget(btnRecvMute);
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
    SetMicState(0);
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
