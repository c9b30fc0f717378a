#pragma once
// What the three gift chooser dialogs ("赠言", "世界道具", "仙女散花") share: the gifts of a catalogue that
// pass the dialog's filter as large icons with their own pictures, the message box (at most 40 bytes) and
// the "发送"/"取消" buttons. Each dialog adds its recipient part and calls OnGive with what was chosen.
#include "Catalogues.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

class TGiftChooserDialog : public QDialog
{
    Q_OBJECT
public:
    // Called with (recipient or group code, gift number, message, count).
    std::function<void(int to, int giftId, const QString &message, int count)> OnGive;

    // The gifts shown, in catalogue order.
    int GiftCount() const;
    const TGiftInfo *SelectedGift() const;
    void SelectGift(int row);

    void btnOKClick();

    QListWidget *lvGifts = nullptr;
    QLineEdit *edtMessage = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QComboBox *cmbNum = nullptr; // null where the dialog has no count

protected:
    TGiftChooserDialog(const TGiftInfoManager &catalogue, const std::function<bool(const TGiftInfo &)> &filter,
                       bool withCount, QWidget *parent);
    // The layout's place for the dialog's own recipient part (between the gifts and the message).
    QVBoxLayout *recipientArea() const { return m_recipientArea; }
    // The "赠予用户：" row with the count box, under its caption; returns the (red) label of the user.
    QLabel *addRecipientRow();
    // The recipient or group code the dialog sends to.
    virtual int recipient() const = 0;
    virtual bool fixedCountOfOne() const { return false; }

private:
    const TGiftInfoManager &m_catalogue;
    QList<int> m_positions; // catalogue position of each shown gift
    QVBoxLayout *m_recipientArea = nullptr;
};

// "赠言": gifts of category 5 and kind 4 to one user.
class TfrmGiftAttachMessage : public TGiftChooserDialog
{
    Q_OBJECT
public:
    explicit TfrmGiftAttachMessage(const TGiftInfoManager &catalogue, QWidget *parent = nullptr);
    void ShowAttachMessage(int userId, const QString &nickName);
    QLabel *lbUserTo = nullptr;

protected:
    int recipient() const override { return m_user; }

private:
    int m_user = 0;
};

// "世界道具": every gift of the world catalogue to one user; the room sends it with the world flag.
class TfrmWorldGiftProp : public TGiftChooserDialog
{
    Q_OBJECT
public:
    explicit TfrmWorldGiftProp(const TGiftInfoManager &worldCatalogue, QWidget *parent = nullptr);
    void ShowWorldProp(int userId, const QString &nickName);
    QLabel *lbUserTo = nullptr;

protected:
    int recipient() const override { return m_user; }

private:
    int m_user = 0;
};
