#pragma once
// ClearSealFrom, not ClearSealForm: the unit keeps the name the program's module list gives it,
// misspelling and all; this line lets a search for either spelling find it.
// The confirmation before a seal is cleared: "清除印章，您将付出10000金币！" with "确定" (accepted) and
// "取消" (rejected). The room window creates it on first use and opens it (modal, without a loop of its own).
#include <QDialog>

class QLabel;
class QPushButton;

class TfrmClearSeal : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmClearSeal(QWidget *parent = nullptr);

    QLabel *lblHint = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
