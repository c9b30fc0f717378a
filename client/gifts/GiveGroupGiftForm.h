#pragma once
// "群刷道具": one gift to many users of the room. The user ticks recipients one by one or by group, chooses a
// type, a gift and a count, sees the total, and sends: one OnGiveGroupGift per ticked row.
//
// The dialog keeps its own copy of the users it was opened with (number, name, level, rank, icon cycles),
// so a user leaving while it is open leaves no dangling row, and its animation does not disturb the user
// list's.
#include "Catalogues.h"
#include "UserListRules.h"

#include <QDialog>
#include <QList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmGiveGroupGift : public QDialog
{
    Q_OBJECT
public:
    TfrmGiveGroupGift(const TGiftInfoManager &catalogue, QWidget *parent = nullptr);

    // Fills the dialog: the type and gift of `preset` (the gift clicked on the panel) when the dialog lists
    // it, else type "浪漫" and its first priced gift; count "1", the rows ordered by SortKey (highest first,
    // equal keys in table order), nothing ticked.
    void OpenGroupGift(const TImageList *levelImages, const TUserTable &users, qint32 coins,
                       const TGiftInfo *preset = nullptr);

    qint32 UserMoney = 0;
    std::function<void(int AUserIDTo, int AGiftID, int AGiftCount)> OnGiveGroupGift;

    // The gift chosen (null when the type has no priced gift).
    const TGiftInfo *ChosenGift() const;
    int TickedCount() const;
    qint64 Total() const;
    // Ticks or unticks a row (as a click in its check box does).
    void ToggleRow(int row);
    // The four group boxes' rule over every row.
    void ApplyGroups();
    void btnOKClick();
    // One step of the icon animation.
    void Timer1Timer();

    QCheckBox *chkSelectAll = nullptr;
    QCheckBox *chkSelectBaby = nullptr;
    QCheckBox *chkSelectManager = nullptr;
    QCheckBox *chkSelectVIP = nullptr;
    QTreeWidget *lvUserList = nullptr;
    QComboBox *cbbGiftType = nullptr;
    QComboBox *cbbGiftInfo = nullptr;
    QComboBox *cbbGiftCount = nullptr;
    QLabel *ImgGift = nullptr;
    QLabel *lblGiftName = nullptr;
    QLabel *lblGiftPrice = nullptr;
    QLabel *lblGiftValue = nullptr;
    QLabel *lblSelectCount = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QTimer *Timer1 = nullptr;

private:
    struct Row
    {
        qint32 UserID = 0;
        QString Name;
        qint16 Level = 0;
        qint16 Rank = 0;
        bool Invisible = false;
        bool Prestige = false;
        TIconCycle RankIcon;
        TIconCycle FaceIcon;
        bool Ticked = false;
    };
    void fillGifts();
    void showGift();
    void updateCounts();
    void paintRow(int row);

    const TGiftInfoManager &m_catalogue;
    const TImageList *m_levelImages = nullptr;
    QList<Row> m_rows;
};
