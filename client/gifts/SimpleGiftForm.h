#pragma once
// The quick-gift chooser: a small borderless panel with four candidate gifts and a count, shown by a room
// at a screen point. One window serves the whole process.
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

class TfrmSimpleGift : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmSimpleGift(QWidget *parent = nullptr);

    // The count box items shared with the other gift dialogs.
    static QStringList CountItems();

    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *Image3 = nullptr;
    QLabel *Image4 = nullptr;
    QRadioButton *bsSkinCheckRadioBox1 = nullptr;
    QRadioButton *bsSkinCheckRadioBox2 = nullptr;
    QRadioButton *bsSkinCheckRadioBox3 = nullptr;
    QRadioButton *bsSkinCheckRadioBox4 = nullptr;
    QComboBox *CbGiftNum = nullptr;
    QPushButton *btnOK = nullptr;
    QToolButton *btnClose = nullptr;

    // Gift numbers (as text) of the four candidates.
    QStringList Candidates;
};

extern TfrmSimpleGift *frmSimpleGift;
