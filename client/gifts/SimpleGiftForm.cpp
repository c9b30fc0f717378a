#include "SimpleGiftForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

TfrmSimpleGift *frmSimpleGift = nullptr;

QStringList TfrmSimpleGift::CountItems()
{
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
    QLabel **images[] = {&Image1, &Image2, &Image3, &Image4};
    QRadioButton **radios[] = {&bsSkinCheckRadioBox1, &bsSkinCheckRadioBox2, &bsSkinCheckRadioBox3,
                               &bsSkinCheckRadioBox4};
    for (int i = 0; i < 4; ++i) {
        auto *img = new QLabel(this);
        img->setObjectName(QStringLiteral("Image%1").arg(i + 1));
        img->setFixedSize(30, 30);
        img->setScaledContents(true);
        *images[i] = img;
        auto *radio = new QRadioButton(this);
        radio->setObjectName(QStringLiteral("bsSkinCheckRadioBox%1").arg(i + 1));
        *radios[i] = radio;
        grid->addWidget(img, 0, i, Qt::AlignHCenter);
        grid->addWidget(radio, 1, i, Qt::AlignHCenter);
    }
    bsSkinCheckRadioBox1->setChecked(true);

    CbGiftNum = new QComboBox(this);
    CbGiftNum->setObjectName(QStringLiteral("CbGiftNum"));
    CbGiftNum->addItems(CountItems());
    CbGiftNum->setCurrentIndex(0);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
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
