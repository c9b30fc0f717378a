// GiftXianNvFrom, not GiftXianNvForm: the unit keeps the name the program's module list gives it,
// misspelling and all; this line lets a search for either spelling find it.
#include "GiftXianNvFrom.h"

#include "GiftCatalogue.h"

#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

// The base chooser is given a filter that keeps only fairy-shower gifts.
TfrmGiftXianNv::TfrmGiftXianNv(const TGiftInfoManager &catalogue, QWidget *parent)
    : TGiftChooserDialog(catalogue, [](const TGiftInfo &g) { return g.kind == giftcatalogue::FairyShower; }, false,
                         parent)
{
    setObjectName(QStringLiteral("frmGiftXianNv"));
    setWindowTitle(QStringLiteral("仙女散花"));
    recipientArea()->addWidget(new QLabel(QStringLiteral("请确定赠予对象："), this));
    auto *grid = new QGridLayout;
    QRadioButton **buttons[] = {&rbXianNv1, &rbXianNv2, &rbXianNv3, &rbXianNv4};
    const QString captions[] = {QStringLiteral("所有主持"), QStringLiteral("所有管理员"), QStringLiteral("VIP用户以上"),
                                QStringLiteral("注册用户以上")};
    // The buttons fill a two-column grid row by row: index 2 (VIP用户以上) lands at row 1, column 0.
    for (int i = 0; i < 4; ++i) {
        auto *b = new QRadioButton(captions[i], this);
        b->setObjectName(QStringLiteral("rbXianNv%1").arg(i + 1));
        *buttons[i] = b;
        grid->addWidget(b, i / 2, i % 2);
    }
    // Checking the first button makes sure a group is always chosen, since radio buttons under one
    // parent exclude each other.
    rbXianNv1->setChecked(true);
    recipientArea()->addLayout(grid);
}

void TfrmGiftXianNv::ShowXianNv()
{
    SelectGift(0);
    show();
    // raise also brings the dialog to the front when it is already open.
    raise();
}

// The first checked of buttons 2 to 4 decides. Otherwise the hosts group, which belongs to button
// 1, is returned.
int TfrmGiftXianNv::recipient() const
{
    if (rbXianNv2->isChecked())
        return giftcatalogue::AllManagers;
    if (rbXianNv3->isChecked())
        return giftcatalogue::VipAndAbove;
    if (rbXianNv4->isChecked())
        return giftcatalogue::RegisteredAndAbove;
    return giftcatalogue::AllHosts;
}
