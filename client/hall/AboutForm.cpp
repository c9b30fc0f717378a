/*
 * Builds the about box at a fixed 420×96 size with its own stylesheet. At each showing it sets the
 * three texts, places the labels and centres the box on the primary screen's available area. A
 * press on the window or on any of its labels closes it, and so does deactivation while it is
 * visible. With WA_DeleteOnClose, closing also deletes the widget, so a caller must not use the
 * pointer after that.
 */
#include "AboutForm.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

namespace {
constexpr int AboutWidth = 420;
constexpr int AboutHeight = 96;
constexpr int LabelGap = 20;
} // namespace

QString TfrmAbout::AppText() { return QStringLiteral("Quilvane视频聊天室"); }
QString TfrmAbout::CompanyText() { return QStringLiteral("Quilvane科技 版权所有"); }
QString TfrmAbout::CompanyEnText() { return QStringLiteral("Copyright (C) Quilvane Technology. All rights reserved."); }

TfrmAbout::TfrmAbout(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#frmAbout{background-color:rgb(202,239,254);border:1px solid #7FB8E0;}"
                                 "QLabel{color:#1F3A5C;}"));
    setFixedSize(AboutWidth, AboutHeight);
    lbApp = new QLabel(this);
    lbApp->setObjectName(QStringLiteral("lbApp"));
    QFont bold = lbApp->font();
    bold.setBold(true);
    lbApp->setFont(bold);
    lbCompany = new QLabel(this);
    lbCompany->setObjectName(QStringLiteral("lbCompany"));
    lbCompanyEn = new QLabel(this);
    lbCompanyEn->setObjectName(QStringLiteral("lbCompanyEn"));
    // The labels cover much of the window, so they are filtered to make a press on them close the
    // box too.
    for (QLabel *l : {lbApp, lbCompany, lbCompanyEn})
        l->installEventFilter(this);
}

void TfrmAbout::placeLabels()
{
    for (QLabel *l : {lbApp, lbCompany, lbCompanyEn})
        l->adjustSize();
    // The product and company names share one line that is centred as a whole: with widths 150 and
    // 200 plus the 20 gap, the line is 370 wide and starts at (420 - 370) / 2 = 25.
    const int lineWidth = lbApp->width() + LabelGap + lbCompany->width();
    const int x = (width() - lineWidth) / 2;
    const int y1 = height() / 2 - lbApp->height() - 4;
    lbApp->move(x, y1);
    lbCompany->move(x + lbApp->width() + LabelGap, y1 + (lbApp->height() - lbCompany->height()) / 2);
    lbCompanyEn->move((width() - lbCompanyEn->width()) / 2, height() / 2 + 4);
}

void TfrmAbout::showEvent(QShowEvent *event)
{
    lbApp->setText(AppText());
    lbCompany->setText(CompanyText());
    lbCompanyEn->setText(CompanyEnText());
    placeLabels();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QWidget::showEvent(event);
    // Activation is requested so that a later deactivation, such as a click elsewhere, closes the
    // box.
    activateWindow();
}

void TfrmAbout::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    close();
}

bool TfrmAbout::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        close();
    return QWidget::event(event);
}

bool TfrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        close();
        // Returning true consumes the press, so the label handles nothing more once close has
        // started.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
