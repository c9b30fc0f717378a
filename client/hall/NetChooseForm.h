#pragma once
// The network choice: the user's network kind (telecom or netcom), read by the login dialog's region box
// at the next start.
#include <QDialog>

class QCheckBox;
class QPushButton;
class QRadioButton;

class TfrmNetChoose : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNetChoose(QWidget *parent = nullptr);

    QRadioButton *crbTelecom = nullptr;
    QRadioButton *crbNetcom = nullptr;
    QCheckBox *crbDefaultChoose = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void btnOKClick();
};
