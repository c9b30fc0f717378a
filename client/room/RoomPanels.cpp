#include "RoomPanels.h"

#include "CodeTables.h"
#include "CommonServices.h"
#include "ResModule.h"
#include "RoomRules.h"

#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QMenu>
#include <QMovie>
#include <QRadialGradient>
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
    } else if (name == "close") {
        p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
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

// The video area of a slot whose holder is on the air, until the video engine draws his picture there: a
// stage with a microphone, his name and the slot's state.
class TOnMicView : public QWidget
{
public:
    explicit TOnMicView(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

    void SetShown(const QString &name, const QString &state, bool own)
    {
        m_name = name;
        m_state = state;
        m_own = own;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QLinearGradient back(r.topLeft(), r.bottomLeft());
        back.setColorAt(0, QColor(0x1B, 0x27, 0x3E));
        back.setColorAt(1, QColor(0x2C, 0x47, 0x6C));
        p.fillRect(r, back);
        // A spotlight on the microphone.
        const QPointF centre(r.center().x(), r.height() * 0.40);
        const qreal unit = qMin(r.width(), r.height());
        QRadialGradient light(centre, unit * 0.48);
        light.setColorAt(0, QColor(255, 236, 180, 120));
        light.setColorAt(1, QColor(255, 236, 180, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(light);
        p.drawEllipse(centre, unit * 0.48, unit * 0.48);

        // The microphone: a rounded head with a grille, its holder and stand.
        const qreal h = unit * 0.30;
        const QRectF head(centre.x() - h * 0.28, centre.y() - h * 0.62, h * 0.56, h * 0.86);
        QLinearGradient metal(head.topLeft(), head.topRight());
        metal.setColorAt(0, QColor(0xE8, 0xEC, 0xF2));
        metal.setColorAt(0.5, QColor(0xB8, 0xC2, 0xD0));
        metal.setColorAt(1, QColor(0x84, 0x90, 0xA2));
        p.setBrush(metal);
        p.setPen(QPen(QColor(0x5A, 0x66, 0x78), 1));
        p.drawRoundedRect(head, head.width() / 2, head.width() / 2);
        p.setPen(QPen(QColor(0x6E, 0x7A, 0x8C, 160), 1));
        for (int i = 1; i < 4; ++i) {
            const qreal y = head.top() + head.height() * i / 4.0;
            p.drawLine(QPointF(head.left() + 3, y), QPointF(head.right() - 3, y));
        }
        p.setPen(QPen(QColor(0xF2, 0xC8, 0x4B), qMax<qreal>(2, h * 0.07), Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const QRectF arc(head.left() - h * 0.14, head.top() + head.height() * 0.30, head.width() + h * 0.28,
                         head.height() * 0.95);
        p.drawArc(arc, 180 * 16, 180 * 16);
        p.drawLine(QPointF(centre.x(), arc.bottom()), QPointF(centre.x(), arc.bottom() + h * 0.22));
        p.drawLine(QPointF(centre.x() - h * 0.22, arc.bottom() + h * 0.22),
                   QPointF(centre.x() + h * 0.22, arc.bottom() + h * 0.22));

        // "On the air" mark at the top left.
        QFont mark = font();
        mark.setPixelSize(11);
        mark.setBold(true);
        p.setFont(mark);
        const QString onAir = QStringLiteral("直播中");
        const QFontMetricsF mf(mark);
        const QRectF badge(8, 8, mf.horizontalAdvance(onAir) + 20, mf.height() + 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD8, 0x20, 0x1A, 220));
        p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(badge.left() + 8, badge.center().y()), 2.5, 2.5);
        p.setPen(Qt::white);
        p.drawText(badge.adjusted(14, 0, -4, 0), Qt::AlignCenter, onAir);

        // The holder's name and the slot's state.
        QFont big = font();
        big.setPixelSize(qBound(12, int(unit * 0.085), 18));
        big.setBold(true);
        p.setFont(big);
        const qreal nameTop = arc.bottom() + h * 0.34;
        const QRectF nameBox(6, nameTop, r.width() - 12, QFontMetricsF(big).height() + 2);
        p.setPen(QColor(0xFF, 0xFF, 0xFF));
        p.drawText(nameBox, Qt::AlignHCenter | Qt::AlignVCenter,
                   QFontMetrics(big).elidedText(m_name, Qt::ElideRight, int(nameBox.width())));
        QFont small = font();
        small.setPixelSize(12);
        p.setFont(small);
        p.setPen(m_own ? QColor(0xF2, 0xC8, 0x4B) : QColor(0xA8, 0xC4, 0xE8));
        p.drawText(QRectF(6, nameBox.bottom() + 2, r.width() - 12, QFontMetricsF(small).height() + 2),
                   Qt::AlignHCenter | Qt::AlignVCenter, m_state);
    }

private:
    QString m_name;
    QString m_state;
    bool m_own = false;
};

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

    // The title bar of a floating slot: the kind of the microphone and the close button.
    pnlVideoTop = new QWidget(this);
    pnlVideoTop->setObjectName(QStringLiteral("pnlVideoTop"));
    pnlVideoTop->setAttribute(Qt::WA_StyledBackground);
    pnlVideoTop->setFixedHeight(20);
    pnlVideoTop->setCursor(Qt::SizeAllCursor);
    lblTitle = new QLabel(pnlVideoTop);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setTextFormat(Qt::PlainText);
    lblTitle->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
    btnCloseVideo = stripButton(pnlVideoTop, "btnCloseVideo", QStringLiteral("关闭"), stripIcon("close", QColor(0xFF, 0xFF, 0xFF)));
    btnCloseVideo->setFixedSize(18, 18);
    btnCloseVideo->setIconSize(QSize(14, 14));
    btnCloseVideo->setCursor(Qt::ArrowCursor);
    btnCloseVideo->hide();
    connect(btnCloseVideo, &QToolButton::clicked, this, &TRoomVideoSlot::btnCloseVideoClick);
    auto *title = new QHBoxLayout(pnlVideoTop);
    title->setContentsMargins(6, 0, 1, 0);
    title->setSpacing(2);
    title->addWidget(lblTitle, 1);
    title->addWidget(btnCloseVideo);
    pnlVideoTop->hide();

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
    pnlOnMic = new TOnMicView(pnlVideoClient);
    pnlOnMic->setObjectName(QStringLiteral("pnlOnMic"));
    pnlOnMic->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pnlOnMic->hide();
    auto *client = new QVBoxLayout(pnlVideoClient);
    client->setContentsMargins(2, 2, 2, 2);
    client->setSpacing(0);
    client->addWidget(imgVideoBack, 1);
    client->addWidget(pnlOnMic, 1);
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
    column->addWidget(pnlVideoTop);
    column->addWidget(pnlVideoClient, 1);
    column->addWidget(pnlVideoBottom);

    // The menu of the user shown.
    popMenu = new QMenu(this);
    popMenu->setObjectName(QStringLiteral("popMenu"));
    miSelectChat = popMenu->addAction(QStringLiteral("选中聊天"));
    miSelectChat->setObjectName(QStringLiteral("miSelectChat"));
    miSelectGift = popMenu->addAction(QStringLiteral("选中赠送"));
    miSelectGift->setObjectName(QStringLiteral("miSelectGift"));
    miCancelMic = popMenu->addAction(QStringLiteral("取消主持"));
    miCancelMic->setObjectName(QStringLiteral("miCancelMic"));
    popMenu->addSeparator();
    miFindUser = popMenu->addAction(QStringLiteral("用户定位"));
    miFindUser->setObjectName(QStringLiteral("miFindUser"));
    const auto raiser = [this](TSelectUser TRoomVideoSlot::*event) {
        return [this, event] {
            if (this->*event)
                (this->*event)(m_shownUserID, m_shownUserName);
        };
    };
    connect(miSelectChat, &QAction::triggered, this, raiser(&TRoomVideoSlot::OnSelectUserToChat));
    connect(miSelectGift, &QAction::triggered, this, raiser(&TRoomVideoSlot::OnSelectUserToGift));
    connect(miCancelMic, &QAction::triggered, this, raiser(&TRoomVideoSlot::OnCancelMic));
    connect(miFindUser, &QAction::triggered, this, raiser(&TRoomVideoSlot::OnFindUserInUserList));
    connect(popMenu, &QMenu::aboutToShow, this, &TRoomVideoSlot::popMenuPopup);
    connect(btnVideoRecvMenu, &QToolButton::clicked, this, &TRoomVideoSlot::btnVideoRecvMenuClick);

    // Clicks on the name and the video; presses that drag a floating slot.
    for (QWidget *w : {static_cast<QWidget *>(this), pnlVideoTop, pnlVideoBottom, static_cast<QWidget *>(lblName), pnlOnMic})
        w->installEventFilter(this);
    pnlOnMic->setCursor(Qt::PointingHandCursor);

    StopShow();
}

QString TRoomVideoSlot::stateText() const
{
    if (m_floating)
        return m_own ? QStringLiteral("私麦 · 您正在主持") : QStringLiteral("私麦 · 正在主持");
    return m_own ? QStringLiteral("%1号麦 · 您正在主持").arg(m_number) : QStringLiteral("%1号麦 · 正在主持").arg(m_number);
}

void TRoomVideoSlot::SetFloating()
{
    m_floating = true;
    // The skin dresses a floating slot by this property (the fixed ones by name).
    setProperty("floating", true);
    style()->unpolish(this);
    style()->polish(this);
    pnlVideoTop->show();
    btnCloseVideo->show();
    lblTitle->setText(m_shownUserID ? MicKindName(m_micKind) : QStringLiteral("私麦"));
    if (!m_shownUserID)
        lblSlot->setText(QStringLiteral("私麦 · 空闲"));
}

void TRoomVideoSlot::DisposeFrame()
{
    hide();
    setObjectName(QString());
    deleteLater();
}

void TRoomVideoSlot::btnVideoRecvMenuClick()
{
    if (!m_shownUserID)
        return;
    popMenu->popup(QCursor::pos());
}

void TRoomVideoSlot::popMenuPopup()
{
    miCancelMic->setVisible(m_micKind == 1);
}

void TRoomVideoSlot::btnCloseVideoClick()
{
    const int account = m_shownUserID;
    if (OnCloseVideo)
        OnCloseVideo(account);
    // The room normally removes the slot itself; one still showing its user empties itself and goes.
    if (account && m_shownUserID) {
        StopShow();
        DisposeFrame();
    }
}

void TRoomVideoSlot::ShownUserClick()
{
    // Copies: an event may change the slot.
    const int account = m_shownUserID;
    const QString name = m_shownUserName;
    for (TSelectUser *event : {&OnSelectUserToChat, &OnSelectUserToGift, &OnFindUserInUserList})
        if (*event)
            (*event)(account, name);
}

bool TRoomVideoSlot::StartsDrag(const QWidget *pressed, const QPoint &pos) const
{
    if (!m_floating || !pressed)
        return false;
    if (pressed == pnlOnMic)
        return m_micKind > 1;
    QPoint at = pos;
    if (pressed == pnlVideoTop) // the title bar counts as the slot itself
        at = pnlVideoTop->mapTo(this, pos);
    return at.x() > 0 && at.x() < width() && at.y() > 0 && at.y() < 20;
}

bool TRoomVideoSlot::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    const bool area = w && (w == this || w == pnlVideoTop || w == pnlVideoBottom || w == lblName || w == pnlOnMic);
    if (!area)
        return QFrame::eventFilter(watched, event);
    const bool clickable = w == lblName || w == pnlOnMic;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        // The left button alone.
        if (me->button() != Qt::LeftButton || me->buttons() != Qt::LeftButton)
            break;
        m_pressed = w;
        m_pressGlobal = me->globalPosition().toPoint();
        m_grab = mapFromGlobal(m_pressGlobal);
        m_moved = false;
        m_dragging = StartsDrag(w, me->position().toPoint());
        if (m_dragging || clickable)
            return true; // the rest of the press comes here
        m_pressed = nullptr;
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (m_pressed != w || !(me->buttons() & Qt::LeftButton))
            break;
        const QPoint global = me->globalPosition().toPoint();
        if ((global - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance())
            m_moved = true;
        if (m_dragging && parentWidget()) {
            // Kept on the room window, whose client area it is placed on.
            const QSize room = parentWidget()->size();
            QPoint to = parentWidget()->mapFromGlobal(global) - m_grab;
            to.setX(qBound(0, to.x(), qMax(0, room.width() - width())));
            to.setY(qBound(0, to.y(), qMax(0, room.height() - height())));
            move(to);
            raise();
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (m_pressed != w || me->button() != Qt::LeftButton)
            break;
        const bool click = clickable && !m_moved && w->rect().contains(me->position().toPoint());
        m_pressed = nullptr;
        m_dragging = false;
        if (click)
            ShownUserClick();
        return true;
    }
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void TRoomVideoSlot::StartShow(bool own, int account, const QString &name, int level, int rank, int micKind,
                               const QString &address, int port, int streamConstant, bool streamOwn)
{
    m_own = own;
    m_shownUserID = account;
    m_shownUserName = name;
    m_micKind = micKind;
    m_address = address;
    m_port = port;
    m_streamConstant = streamConstant;
    m_streamOwn = streamOwn;
    lblName->setText(name);
    lblName->setToolTip(QStringLiteral("%1(%2)").arg(name, QString::number(account)));
    imgVideoBack->hide();
    lblSlot->hide();
    static_cast<TOnMicView *>(pnlOnMic)->SetShown(name, stateText(), own);
    pnlOnMic->show();
    if (m_floating)
        lblTitle->setText(MicKindName(micKind));
    btnGift1->setEnabled(true);
    btnGift2->setEnabled(true);
    btnVideoRecvMenu->setEnabled(true);

    // The rank picture, animated; a missing file keeps the picture the label has.
    m_rankPicture = roomrules::SlotRankPicture(level, rank);
    const QString gif = ProgramDir() + QStringLiteral("Dat/%1.gif").arg(m_rankPicture);
    if (QFileInfo::exists(gif)) {
        if (m_rankMovie) {
            m_rankMovie->stop();
            delete m_rankMovie;
        }
        m_rankMovie = new QMovie(gif, QByteArray(), this);
        m_rankMovie->setScaledSize(QSize(16, 16));
        imgGif->setMovie(m_rankMovie);
        m_rankMovie->start();
    }
}

void TRoomVideoSlot::StopShow()
{
    m_own = false;
    m_shownUserID = 0;
    m_shownUserName.clear();
    m_micKind = -1;
    m_address.clear();
    m_port = 0;
    m_rankPicture = 0;
    lblName->clear();
    lblName->setToolTip(QString());
    if (m_rankMovie) {
        m_rankMovie->stop();
        imgGif->setMovie(nullptr);
        delete m_rankMovie;
        m_rankMovie = nullptr;
    }
    imgGif->clear();
    pnlOnMic->hide();
    imgVideoBack->show();
    lblSlot->show();
    lblSlot->setText(m_floating ? QStringLiteral("私麦 · 空闲") : QStringLiteral("%1号麦 · 空闲").arg(m_number));
    if (popMenu)
        popMenu->close();
    btnGift1->setEnabled(false);
    btnGift2->setEnabled(false);
    btnVideoRecvMenu->setEnabled(false);
}

void TRoomVideoSlot::RenameShownUser(const QString &name)
{
    if (!m_shownUserID)
        return;
    m_shownUserName = name;
    lblName->setText(name);
    lblName->setToolTip(QStringLiteral("%1(%2)").arg(name, QString::number(m_shownUserID)));
    static_cast<TOnMicView *>(pnlOnMic)->SetShown(name, stateText(), m_own);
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
