#pragma once
// GiftXianNvFrom, not GiftXianNvForm: the unit keeps the name the program's module list gives it,
// misspelling and all; this line lets a search for either spelling find it.
// "仙女散花": a fairy shower gift (kind 8) to a group of the room chosen with four radio buttons; always one.
#include "GiftChooserDialog.h"

class QRadioButton;

class TfrmGiftXianNv : public TGiftChooserDialog
{
    Q_OBJECT
public:
    explicit TfrmGiftXianNv(const TGiftInfoManager &catalogue, QWidget *parent = nullptr);
    // Shows the dialog with the first gift selected.
    void ShowXianNv();

    QRadioButton *rbXianNv1 = nullptr; // 所有主持, -2
    QRadioButton *rbXianNv2 = nullptr; // 所有管理员, -3
    QRadioButton *rbXianNv3 = nullptr; // VIP用户以上, -4
    QRadioButton *rbXianNv4 = nullptr; // 注册用户以上, -5

protected:
    int recipient() const override;
    bool fixedCountOfOne() const override { return true; }
};
