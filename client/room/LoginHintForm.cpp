/*
 * Shows the room-creation hint and guards against a room that never answers. ShowForHall disables
 * the hall and paints the hint at once. AttachRoom stores the room and starts the single-shot
 * guard. The guard either times out, warns the user and closes the room, or is stopped by Hide,
 * HideFor or any hide of the window. Every one of those paths ends in released, which enables the
 * hall again, stops the timer and forgets the room.
 */
#include "LoginHintForm.h"

#include "ResDLL.h"
#include "RoomRules.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTimer>

// Set by the hall; the destructor clears it only while it still points at this instance.
TfrmLoginHint *frmLoginHint = nullptr;

TfrmLoginHint::TfrmLoginHint(QWidget *hall, TResDLL *res)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_hall(hall)
{
    setObjectName(QStringLiteral("frmLoginHint"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("提示"));

    if (res)
        res->loadJpeg(m_background, QStringLiteral("loginhint"), QStringLiteral("JPG"));
    // The window takes the picture's own size, or 320 x 100 when the library is null or has no
    // picture.
    setFixedSize(m_background.isNull() ? QSize(320, 100) : m_background.size());

    lblHint = new QLabel(this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    lblHint->setWordWrap(true);
    lblHint->setTextFormat(Qt::PlainText); // hints name rooms
    lblHint->setStyleSheet(QStringLiteral("color: #1A5CB4; font-weight: bold; background: transparent;"));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(13);
    lblHint->setFont(f);
    auto *layout = new QHBoxLayout(this);
    // The picture carries the logo at its left; the text stands to the right of it.
    layout->setContentsMargins(m_background.isNull() ? 16 : 100, 8, 12, 8);
    layout->addWidget(lblHint);

    tmrTimeOver = new QTimer(this);
    tmrTimeOver->setObjectName(QStringLiteral("tmrTimeOver"));
    tmrTimeOver->setSingleShot(true);
    tmrTimeOver->setInterval(roomrules::HintTimeOutMs);
    connect(tmrTimeOver, &QTimer::timeout, this, &TfrmLoginHint::tmrTimeOverTimer);

    SetText(QStringLiteral("正在创建房间..."));
    // Centres the window on the primary screen's available area; with no screen the window stays
    // where Qt puts it.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(0, 0), size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

TfrmLoginHint::~TfrmLoginHint()
{
    if (frmLoginHint == this)
        frmLoginHint = nullptr;
}

void TfrmLoginHint::SetText(const QString &text)
{
    lblHint->setText(text);
    // An immediate repaint, because the caller may keep working before control goes back to the
    // event loop.
    if (isVisible())
        lblHint->repaint();
}

QString TfrmLoginHint::Text() const
{
    return lblHint->text();
}

void TfrmLoginHint::ShowForHall()
{
    if (m_hall)
        m_hall->setEnabled(false);
    show();
    raise();
    // Lets the hint paint while keeping user input queued, so the disabled hall gets no clicks in
    // between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmLoginHint::AttachRoom(QWidget *room)
{
    m_room = room;
    // start() on a running timer restarts it, so attaching another room gives the full time-out
    // again.
    tmrTimeOver->start();
}

void TfrmLoginHint::Hide()
{
    hide();
    released(); // also when the hint was never shown: no hide event comes then
}

void TfrmLoginHint::HideFor(QWidget *room)
{
    // A null m_room means no room is attached, so any room may hide the hint.
    if (m_room && m_room != room)
        return;
    Hide();
}

void TfrmLoginHint::released()
{
    if (m_hall)
        m_hall->setEnabled(true);
    tmrTimeOver->stop();
    m_room = nullptr;
}

void TfrmLoginHint::tmrTimeOverTimer()
{
    tmrTimeOver->stop();
    // Held in a QPointer of its own because the modal box below runs a nested event loop.
    QPointer<QWidget> room = m_room;
    if (!room)
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("提示"), QStringLiteral("与服务器连接失败！"),
                    QMessageBox::Ok, m_hall);
    box.exec();
    // The room may have gone while the box was up (its own failure closed it); the pointer knows.
    if (room)
        room->close();
    Hide();
}

void TfrmLoginHint::hideEvent(QHideEvent *event)
{
    // Runs on every hide, so hiding the widget by any route has the same effect as Hide. Hide
    // therefore calls released twice, which repeats the same settings.
    released();
    QWidget::hideEvent(event);
}

void TfrmLoginHint::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_background.isNull()) {
        p.drawImage(0, 0, m_background);
        return;
    }
    p.fillRect(rect(), QColor(0xEA, 0xF3, 0xFC));
    p.setPen(QColor(0x7E, 0xAE, 0xE6));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
