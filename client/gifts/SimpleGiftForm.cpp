/*
 * Implements the quick-gift chooser: a fixed 195×117 frameless tool panel with four
 * picture-and-radio places, a count box and an OK button. ShowAt fills the places from a catalogue
 * only on a showing that has a catalogue while Candidates is still empty, and it remembers that
 * catalogue. btnOKClick later writes the count and the chosen candidate back to the remembered
 * catalogue. The panel hides itself on OK, on its × button, on a bare Escape and whenever it loses
 * activation, and later showings reuse the same candidates.
 */
#include "SimpleGiftForm.h"

#include "Catalogues.h"
#include "GiftRules.h"

#include <QKeyEvent>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

// Starts null.
TfrmSimpleGift *frmSimpleGift = nullptr;

QStringList TfrmSimpleGift::CountItems()
{
    // Thirteen counts in ascending order; index 0, "1", is selected by default here.
    return {"1", "11", "38", "99", "438", "520", "999", "1314", "3344", "5151", "6666", "8888", "9999"};
}

TfrmSimpleGift::TfrmSimpleGift(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSimpleGift"));
    setProperty("skin", QStringLiteral("SimpleGiftPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(195, 117);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    // Pointers to the member pointers let one loop create the four places and store each widget in
    // its named member.
    QLabel **images[] = {&Image1, &Image2, &Image3, &Image4};
    QRadioButton **radios[] = {&bsSkinCheckRadioBox1, &bsSkinCheckRadioBox2, &bsSkinCheckRadioBox3,
                               &bsSkinCheckRadioBox4};
    for (int i = 0; i < 4; ++i) {
        auto *img = new QLabel(this);
        img->setObjectName(QStringLiteral("Image%1").arg(i + 1));
        img->setFixedSize(30, 30);
        img->setScaledContents(true);
        // The panel filters its own pictures so that a press on a picture checks the radio below
        // it (see eventFilter).
        img->installEventFilter(this);
        *images[i] = img;
        auto *radio = new QRadioButton(this);
        radio->setObjectName(QStringLiteral("bsSkinCheckRadioBox%1").arg(i + 1));
        *radios[i] = radio;
        grid->addWidget(img, 0, i, Qt::AlignHCenter);
        grid->addWidget(radio, 1, i, Qt::AlignHCenter);
    }
    // The first place starts checked, so a choice exists even when the user clicks nothing.
    bsSkinCheckRadioBox1->setChecked(true);

    CbGiftNum = new QComboBox(this);
    CbGiftNum->setObjectName(QStringLiteral("CbGiftNum"));
    CbGiftNum->addItems(CountItems());
    CbGiftNum->setCurrentIndex(0);
    CbGiftNum->setEditable(true);
    // The box is editable so any count can be typed, and NoInsert keeps a typed count from being
    // added to the list.
    CbGiftNum->setInsertPolicy(QComboBox::NoInsert);
    giftrules::AcceptDigitsOnly(CbGiftNum);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    connect(btnOK, &QPushButton::clicked, this, &TfrmSimpleGift::btnOKClick);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("批量："), this));
    bottom->addWidget(CbGiftNum, 1);
    bottom->addWidget(btnOK);

    btnClose = new QToolButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setText(QStringLiteral("×"));
    btnClose->setAutoRaise(true);
    btnClose->setFixedSize(14, 14);
    connect(btnClose, &QToolButton::clicked, this, &QWidget::hide);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 2, 6, 6);
    root->setSpacing(2);
    auto *head = new QHBoxLayout;
    head->addStretch();
    head->addWidget(btnClose);
    root->addLayout(head);
    root->addLayout(grid);
    root->addLayout(bottom);
}

void TfrmSimpleGift::ShowAt(const QPoint &screenPoint, TGiftInfoManager *catalogue, const QString &programDir)
{
    // Candidates are gathered only once. A later call with another catalogue keeps both the old
    // candidates and the old m_catalogue, while a catalogue with no simple gifts leaves the list
    // empty, so the next showing tries again.
    if (catalogue && Candidates.isEmpty()) {
        m_catalogue = catalogue;
        // Candidates follow catalogue order, each stored as the gift number in text; for example,
        // gift 12 becomes "12".
        for (int i = 0; i < catalogue->gifts.count(); ++i)
            if (catalogue->gifts.at(i)->simple)
                Candidates << QString::number(catalogue->gifts.at(i)->id);
        QLabel *images[] = {Image1, Image2, Image3, Image4};
        QRadioButton *radios[] = {bsSkinCheckRadioBox1, bsSkinCheckRadioBox2, bsSkinCheckRadioBox3, bsSkinCheckRadioBox4};
        for (int i = 0; i < 4; ++i) {
            // With two candidates, places 3 and 4 are disabled and get no picture, and eventFilter
            // will not check their radios.
            const bool there = i < Candidates.size();
            images[i]->setEnabled(there);
            radios[i]->setEnabled(there);
            if (!there)
                continue;
            QImage picture;
            // programDir is joined as given, so it must already end in a separator.
            const QString file = programDir + QStringLiteral("GiftItem/") + Candidates[i] + QStringLiteral(".bmp");
            if (QFileInfo::exists(file))
                picture = QImageReader(file).read();
            // A missing or unreadable file falls back to the catalogue's own picture, looked up by
            // the gift's index in the list.
            if (picture.isNull())
                picture = catalogue->pictures.image(catalogue->gifts.indexOf(Candidates[i]));
            images[i]->setPixmap(QPixmap::fromImage(picture));
            const TGiftInfo *g = catalogue->gifts.find(Candidates[i]);
            images[i]->setToolTip(g ? g->name : QString());
        }
    }
    move(screenPoint);
    show();
    raise();
    activateWindow();
}

void TfrmSimpleGift::btnOKClick()
{
    if (m_catalogue) {
        // The count is written whenever a catalogue is remembered, even if no candidate can be set
        // below.
        m_catalogue->SetQuickGiftCount(qint32(giftrules::DialogCount(CbGiftNum->currentText(), 1)));
        const QRadioButton *radios[] = {bsSkinCheckRadioBox1, bsSkinCheckRadioBox2, bsSkinCheckRadioBox3, bsSkinCheckRadioBox4};
        // The radios are exclusive, so at most one is checked; place 0 is used when none is.
        int chosen = 0;
        for (int i = 0; i < 4; ++i)
            if (radios[i]->isChecked())
                chosen = i;
        // The index check guards against a place with no candidate: with an empty list, radio 1 is
        // still checked, chosen stays 0, and nothing is set.
        if (chosen < Candidates.size())
            m_catalogue->SetQuickGift(qint16(Candidates[chosen].toInt()));
    }
    hide();
}

bool TfrmSimpleGift::event(QEvent *e)
{
    // Losing activation, as with a click elsewhere, hides the panel; the event still goes on to
    // QWidget.
    if (e->type() == QEvent::WindowDeactivate)
        hide();
    return QWidget::event(e);
}

void TfrmSimpleGift::keyPressEvent(QKeyEvent *e)
{
    // Only a bare Escape hides the panel; Escape with any modifier goes on to QWidget.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        hide();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TfrmSimpleGift::eventFilter(QObject *watched, QEvent *e)
{
    // A press on a picture checks its radio only for an enabled place, and the event is not
    // consumed, so the label still receives it.
    if (e->type() == QEvent::MouseButtonPress) {
        QLabel *images[] = {Image1, Image2, Image3, Image4};
        QRadioButton *radios[] = {bsSkinCheckRadioBox1, bsSkinCheckRadioBox2, bsSkinCheckRadioBox3, bsSkinCheckRadioBox4};
        for (int i = 0; i < 4; ++i)
            if (watched == images[i] && radios[i]->isEnabled())
                radios[i]->setChecked(true);
    }
    return QWidget::eventFilter(watched, e);
}
