#pragma once
// The gift windows' rules as plain functions: counts read from the count boxes, captions and hints of the
// gift views, what a click on the gift panel does, the cheque's checks, the group gift's ticks and total,
// and the rows of the my-gifts window. The windows call these and apply the result.
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QComboBox;
class QLineEdit;
class QWidget;
class TGiftStatistic;
struct TGiftInfo;

namespace giftrules {

// The gift panel's count box: the part before the first "(" (or the whole text) as an integer, 1 when it is
// not a number ("520(我爱你)" gives 520, "abc" 1, "0" 0).
qint64 PanelCount(const QString &text);
// The dialogs' count boxes: the text as an integer, `fallback` when it is not a number.
qint64 DialogCount(const QString &text, qint64 fallback);

// A gift's caption on a gift view: the first 6 GBK bytes of its name (three Chinese characters).
QString ShortCaption(const QString &name);
// The gift panel's hint: "%s,价格:%d币" (name alone for price 0); lucky gifts add their promise.
QString PanelHint(const TGiftInfo &gift);
// The gift chooser dialogs' hint: always with the price.
QString ChooserHint(const TGiftInfo &gift);

// What a left click on a gift of the panel does.
enum class PanelAction {
    Nothing,      // no recipient chosen (ordinary gifts and cheques)
    GroupGift,    // kind 7: the group gift dialog
    FairyShower,  // kind 8: the fairy shower dialog
    Cheque,       // kind 5: the cheque dialog for the recipient
    ResetCount,   // count 0: nothing is sent, the count box shows "1" again
    Give,         // the gift with `count`, then the count box shows "1" again
};
struct PanelClick
{
    PanelAction action = PanelAction::Nothing;
    qint64 count = 0;
};
PanelClick ClickGift(int kind, bool hasRecipient, const QString &countText);

// The cheque dialog's button: the amount (units of ten thousand coins) must be 50 to 5000 and the
// confirmation the recipient's number (compared as numbers).
enum class ChequeCheck { Accept, BadAmount, BadConfirmation };
ChequeCheck CheckCheque(const QString &amountText, const QString &confirmText, qint32 recipient, qint32 *amount);
QString ChequeHint(ChequeCheck check);

// The group gift dialog: whether a row is ticked by the group boxes, and the total cost (64 bits).
bool GroupTicked(bool all, bool hosts, bool managers, bool vipAndAbove, int rank, int level);
qint64 GroupTotal(const QString &countText, qint64 price, int ticked);

// The my-gifts window's two tables, rows of texts in column order, a "总计" row last when its sums are
// above 0. Received: 名称, 赠送用户, 数量, 得到金币, 得到积分. Sent: 名称, 接收用户, 数量, 扣除金币.
struct MyGiftTables
{
    QList<QStringList> received;
    QList<QStringList> sent;
    bool sentTabFirst = false; // sent entries and no received ones
};
MyGiftTables BuildMyGiftTables(const TGiftStatistic &statistic);

// Typing into the box accepts only digits, space and Backspace (other keys that type nothing still work).
void AcceptDigitsOnly(QLineEdit *edit);
void AcceptDigitsOnly(QComboBox *editableBox);

// The count items of the gift dialogs.
QStringList DialogCountItems();

} // namespace giftrules
