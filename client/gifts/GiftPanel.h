#pragma once
// The gift panel (pnlGift): the main catalogue's gifts on six category tabs, the recipient and count boxes,
// the user's points and coins, and the "积分兑换" and "消费明细" links. It sends nothing itself: a click raises
// one of its events, which the room turns into an engine call or a dialog.
#include "Catalogues.h"

#include <QFrame>
#include <QSize>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;

// A gift's cell on the tabs: 30 x 30 picture and two lines of name.
inline constexpr QSize GiftCellSize(43, 70);

class TGiftPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TGiftPanel(QWidget *parent = nullptr);

    // Shows the first tab and adds every gift of the list to the view of its category (1 to 6; gifts of
    // other categories are not shown), each with its picture of the list. `kind` and `text` are what the
    // room passes (1 and nothing) and change nothing here.
    void LoadGifts(int kind, const QString &text, const TImageList &pictures, const TKeyedList<TGiftInfo> &gifts,
                   const QString &pictureFolder);
    // The recipient box: a user is added once (then selected), renamed in place, removed (no selection
    // afterwards when he was the selected one). Users the box lacks are ignored.
    void AddRecipient(int account, const QString &name);
    void RenameRecipient(int account, const QString &name);
    void RemoveRecipient(int account);
    // The selected recipient's account, 0 for none.
    int SelectedRecipient() const;
    // Shows the two numbers in decimal after "金币：" and "积分：".
    void SetBalance(int coins, int points);
    // The gift of a view's item (null for none).
    const TGiftInfo *GiftOf(const QListWidgetItem *item) const;
    // What a press on an item does (the views' left presses come here; a test may call it).
    void GiftPressed(QListWidgetItem *item, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

    std::function<void(int AUserIDTo, int AGiftID, int AGiftCount)> OnGiveGift;
    std::function<void(int AUserIDTo, const QString &ANickName, const TGiftInfo *Agiftinfo)> OnGiveEventSpecial;
    std::function<void(const TGiftInfo *gift)> OnGiveGroupGift; // the group gift clicked
    std::function<void()> OnGiveGiftXianNv;
    std::function<void()> OnExchange;
    std::function<void()> OnMyGift;

    QTabWidget *pcGift = nullptr;
    QListWidget *lvGift[6] = {};
    QWidget *pnlGiftValue = nullptr;
    QComboBox *cbbRecipient = nullptr;
    QComboBox *cbbCount = nullptr;
    QLabel *lblPoints = nullptr;
    QLabel *lblCoins = nullptr;
    QPushButton *btnExchange = nullptr;
    QPushButton *btnMyGift = nullptr;

    const QString &PictureFolder() const { return m_folder; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const TKeyedList<TGiftInfo> *m_gifts = nullptr;
    QString m_folder;
};
