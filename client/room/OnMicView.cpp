/*
 * Paints the whole picture area on each paint event from three stored values set by SetShown. It
 * draws a background gradient, a spotlight, a drawn microphone, an on-air badge, the name and the
 * state. Every size is derived from the shorter side of the widget, so the drawing scales with the
 * slot.
 */
#include "OnMicView.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

TOnMicView::TOnMicView(QWidget *parent)
    : QWidget(parent)
{
    // Allowed because paintEvent fills the whole rectangle first, so Qt need not clear it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TOnMicView::SetShown(const QString &name, const QString &state, bool own)
{
    m_name = name;
    m_state = state;
    m_own = own;
    // Only schedules a repaint; several calls before the next paint give one paint.
    update();
}

void TOnMicView::paintEvent(QPaintEvent *)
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
    // unit is the shorter side. For 200 x 150 it is 150, giving a light radius of 72 and h of 45.
    const qreal unit = qMin(r.width(), r.height());
    QRadialGradient light(centre, unit * 0.48);
    light.setColorAt(0, QColor(255, 236, 180, 120));
    light.setColorAt(1, QColor(255, 236, 180, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(light);
    p.drawEllipse(centre, unit * 0.48, unit * 0.48);

    // The microphone: a rounded head with a grille, its holder and stand.
    const qreal h = unit * 0.30;
    // With h = 45 the head is 25.2 wide and 38.7 tall, and its top is 27.9 above the centre.
    const QRectF head(centre.x() - h * 0.28, centre.y() - h * 0.62, h * 0.56, h * 0.86);
    QLinearGradient metal(head.topLeft(), head.topRight());
    metal.setColorAt(0, QColor(0xE8, 0xEC, 0xF2));
    metal.setColorAt(0.5, QColor(0xB8, 0xC2, 0xD0));
    metal.setColorAt(1, QColor(0x84, 0x90, 0xA2));
    p.setBrush(metal);
    p.setPen(QPen(QColor(0x5A, 0x66, 0x78), 1));
    // A corner radius of half the width turns the short ends into semicircles.
    p.drawRoundedRect(head, head.width() / 2, head.width() / 2);
    p.setPen(QPen(QColor(0x6E, 0x7A, 0x8C, 160), 1));
    // Three grille lines at a quarter, a half and three quarters of the head's height, inset 3
    // pixels each side.
    for (int i = 1; i < 4; ++i) {
        const qreal y = head.top() + head.height() * i / 4.0;
        p.drawLine(QPointF(head.left() + 3, y), QPointF(head.right() - 3, y));
    }
    // The holder's pen is 7% of h but never thinner than 2 pixels.
    p.setPen(QPen(QColor(0xF2, 0xC8, 0x4B), qMax<qreal>(2, h * 0.07), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF arc(head.left() - h * 0.14, head.top() + head.height() * 0.30, head.width() + h * 0.28,
                     head.height() * 0.95);
    // Qt counts angles in sixteenths of a degree. Starting at 180 and sweeping 180 draws the lower
    // half, a U under the head.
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
    // The badge is 20 pixels wider than the text. The text box is inset 14 on the left, clearing
    // the dot at 8, and 4 on the right.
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
    // The name font is 8.5% of unit, kept between 12 and 18 pixels. Unit 150 gives 12 and unit 300
    // gives 18.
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
    // The state line is gold for the signed-in user's own slot and pale blue otherwise.
    p.setPen(m_own ? QColor(0xF2, 0xC8, 0x4B) : QColor(0xA8, 0xC4, 0xE8));
    p.drawText(QRectF(6, nameBox.bottom() + 2, r.width() - 12, QFontMetricsF(small).height() + 2),
               Qt::AlignHCenter | Qt::AlignVCenter, m_state);
}
