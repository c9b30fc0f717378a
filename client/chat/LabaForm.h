#pragma once
// The horn dialog "小喇叭": a paid broadcast of at most 200 bytes in the stored "Laba" font (size 10). The
// kind "世界喇叭" exists but its radio button is hidden.
#include "NoticeDialog.h"

#include <functional>

class QRadioButton;

class TfrmLaba : public TNoticeDialog
{
    Q_OBJECT
public:
    using TSendHornEvent = std::function<void(const QString &html, bool world)>;

    TfrmLaba(TUserFont *fonts, const TUserSettings &settings, QWidget *parent = nullptr);

    TSendHornEvent OnSendHorn;

    // A horn kind chosen: the label names its price.
    void CheckBoxLabaClick();
    void CheckBoxWorldLabaClick();

    QRadioButton *CheckBoxLaba;
    QRadioButton *CheckBoxWorldLaba;
    QLabel *lblaba;
    QPushButton *btnOK;

protected:
    void fire(const QString &chatText) override;
};
