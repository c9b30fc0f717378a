#pragma once
// The quick-gift chooser: a small borderless panel with four candidate gifts and a count, shown by a room
// at a screen point. One window serves the whole process.
#include <QPoint>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;
class TGiftInfoManager;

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

    // Gift numbers (as text) of the main catalogue's quick candidates, collected at the first showing.
    QStringList Candidates;

    // Moves the chooser's top-left corner to the point and shows it. The first showing collects the
    // candidates and loads the first four pictures ("GiftItem/<number>.bmp", the catalogue's own picture of
    // the gift when that file is missing); fewer than four candidates leave the rest of the places off.
    void ShowAt(const QPoint &screenPoint, TGiftInfoManager *catalogue, const QString &programDir);
    // The count becomes the catalogue's quick-gift count and the chosen candidate its quick gift; closes.
    void btnOKClick();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    // Escape closes it, as its × does.
    void keyPressEvent(QKeyEvent *e) override;

private:
    TGiftInfoManager *m_catalogue = nullptr;
};

extern TfrmSimpleGift *frmSimpleGift;
