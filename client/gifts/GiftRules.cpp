/*
 * Turns the gift windows' raw inputs into decisions. Count and cheque texts all pass through one
 * parser that trims blanks, reads a signed integer and rejects anything outside 32 bits. Each rule
 * returns a value or enum that the calling window applies, and nothing here keeps state between
 * calls.
 */
#include "GiftRules.h"

#include "Catalogues.h"
#include "Gbk.h"
#include "GiftCatalogue.h"
#include "GiftStatistic.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

#include <cstdlib>

namespace giftrules {

namespace {

// Delphi's StrToIntDef: optional sign, digits, blanks around; anything else is not a number.
bool toNumber(const QString &text, qint64 *out)
{
    bool ok = false;
    // Blanks are trimmed first, so " 12 " reads as 12. The value is parsed into 64 bits and kept
    // only if it fits 32 bits, so "3000000000" counts as not a number.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (ok && v >= INT32_MIN && v <= INT32_MAX) {
        *out = v;
        return true;
    }
    return false;
}

class DigitFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only key presses are judged. Backspace always passes. A press whose first character is
        // printable is eaten when any of its characters is neither a digit nor a space, so keys
        // such as arrows and Enter, which type nothing printable, still reach the edit.
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Backspace)
                return false;
            const QString text = key->text();
            if (!text.isEmpty() && text.at(0).isPrint()) {
                for (QChar c : text)
                    if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char(' '))
                        return true; // eaten
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

qint64 PanelCount(const QString &text)
{
    // Only the text before the first "(" is read, so "(99)" leaves an empty string and gives the
    // fallback 1.
    const int paren = text.indexOf(QLatin1Char('('));
    return DialogCount(paren >= 0 ? text.left(paren) : text, 1);
}

qint64 DialogCount(const QString &text, qint64 fallback)
{
    qint64 v = 0;
    return toNumber(text, &v) ? v : fallback;
}

QString ShortCaption(const QString &name)
{
    return gbk::cutText(name, 6);
}

QString PanelHint(const TGiftInfo &gift)
{
    QString hint = gift.value != 0 ? QStringLiteral("%1,价格:%2币").arg(gift.name).arg(gift.value) : gift.name;
    if (gift.kind == giftcatalogue::Lucky)
        hint += QStringLiteral(",送出有机会获赠最高500倍金币");
    return hint;
}

QString ChooserHint(const TGiftInfo &gift)
{
    return QStringLiteral("%1,价格:%2币").arg(gift.name).arg(gift.value);
}

// The order matters: group and fairy shower gifts open their dialogs even with no recipient
// chosen, while cheques and ordinary gifts need one. A count of "abc" reads as 1 and gives Give;
// only a count of exactly 0 gives ResetCount.
PanelClick ClickGift(int kind, bool hasRecipient, const QString &countText)
{
    if (kind == giftcatalogue::Group)
        return {PanelAction::GroupGift, 0};
    if (kind == giftcatalogue::FairyShower)
        return {PanelAction::FairyShower, 0};
    if (!hasRecipient)
        return {PanelAction::Nothing, 0};
    if (kind == giftcatalogue::Cheque)
        return {PanelAction::Cheque, 0};
    const qint64 count = PanelCount(countText);
    if (count == 0)
        return {PanelAction::ResetCount, 0};
    return {PanelAction::Give, count};
}

ChequeCheck CheckCheque(const QString &amountText, const QString &confirmText, qint32 recipient, qint32 *amount)
{
    // The amount is checked first, so when both boxes are wrong only BadAmount is reported. An
    // amount that is not a number becomes 0 and fails the range.
    const qint64 a = DialogCount(amountText, 0);
    if (a < giftcatalogue::ChequeMin || a > giftcatalogue::ChequeMax)
        return ChequeCheck::BadAmount;
    qint64 confirm = 0;
    // The two are compared as numbers, so "00123" or " 123 " confirms recipient 123, and a
    // confirmation that is not a number is always rejected.
    if (!toNumber(confirmText, &confirm) || confirm != recipient)
        return ChequeCheck::BadConfirmation;
    // The amount is written only on Accept, and only when the pointer is not null.
    if (amount)
        *amount = qint32(a);
    return ChequeCheck::Accept;
}

QString ChequeHint(ChequeCheck check)
{
    switch (check) {
    case ChequeCheck::BadAmount: return QStringLiteral("提示：支票金额只能是50到5000万");
    case ChequeCheck::BadConfirmation: return QStringLiteral("提示：请重新输入确认ID");
    // Accept gives an empty text, so a caller that always shows the hint clears an earlier
    // warning.
    default: return {};
    }
}

bool GroupTicked(bool all, bool hosts, bool managers, bool vipAndAbove, int rank, int level)
{
    // Any one ticked box selects a row. Hosts are ranks 2000 to 2099, VIP and above is any rank of
    // 1000 or more, and managers are room levels of 30 or more. Example: rank 1500 with level 10
    // is ticked by the VIP box only.
    return all || (hosts && rank / 100 == 20) || (managers && level >= 30) || (vipAndAbove && rank / 100 > 9);
}

qint64 GroupTotal(const QString &countText, qint64 price, int ticked)
{
    // Multiplying in 64 bits keeps large totals exact: count "999999" at price 5000 for 3 users
    // gives 14999985000. A count that is not a number gives a total of 0.
    return DialogCount(countText, 0) * price * qint64(ticked);
}

MyGiftTables BuildMyGiftTables(const TGiftStatistic &statistic)
{
    MyGiftTables t;
    qint64 coins = 0, points = 0;
    for (int i = 0; i < statistic.EntryCount(TGiftStatistic::Received); ++i) {
        const TGiftStatisticEntry *e = statistic.EntryAt(i, TGiftStatistic::Received);
        // Gift kinds 3 and 5 earn coins and every other kind earns points, so each row fills one
        // earned column and writes 0 in the other.
        const bool inCoins = e->GiftKind == 3 || e->GiftKind == 5;
        (inCoins ? coins : points) += e->AmountEarned;
        t.received.append({e->GiftName, QStringLiteral("%1(%2)").arg(e->OtherName).arg(e->OtherUser),
                           QString::number(e->Count), QString::number(inCoins ? e->AmountEarned : 0),
                           QString::number(inCoins ? 0 : e->AmountEarned)});
    }
    // The total row is added only when something was earned, so rows whose amounts are all zero
    // get no total.
    if (coins > 0 || points > 0)
        t.received.append({QStringLiteral("总计"), QString(), QString(), QString::number(coins), QString::number(points)});
    qint64 spent = 0;
    for (int i = 0; i < statistic.EntryCount(TGiftStatistic::Sent); ++i) {
        const TGiftStatisticEntry *e = statistic.EntryAt(i, TGiftStatistic::Sent);
        // Spent coins are widened to 64 bits, then shown and summed as absolute values, so a
        // stored -300 appears as 300.
        const qint64 abs = std::llabs(qint64(e->CoinsSpent));
        spent += abs;
        t.sent.append({e->GiftName, QStringLiteral("%1(%2)").arg(e->OtherName).arg(e->OtherUser),
                       QString::number(e->Count), QString::number(abs)});
    }
    if (spent > 0)
        t.sent.append({QStringLiteral("总计"), QString(), QString(), QString::number(spent)});
    t.sentTabFirst = statistic.EntryCount(TGiftStatistic::Sent) > 0 && statistic.EntryCount(TGiftStatistic::Received) == 0;
    return t;
}

void AcceptDigitsOnly(QLineEdit *edit)
{
    // The filter is parented to the edit, so it is destroyed together with it.
    edit->installEventFilter(new DigitFilter(edit));
}

void AcceptDigitsOnly(QComboBox *editableBox)
{
    // A box that is not editable has no line edit and is left unfiltered.
    if (editableBox->lineEdit())
        AcceptDigitsOnly(editableBox->lineEdit());
}

QStringList DialogCountItems()
{
    // Thirteen items; the group gift dialog appends two larger counts to this list.
    return {QStringLiteral("1"),    QStringLiteral("11"),   QStringLiteral("38"),   QStringLiteral("99"),
            QStringLiteral("438"),  QStringLiteral("520"),  QStringLiteral("999"),  QStringLiteral("1314"),
            QStringLiteral("3344"), QStringLiteral("5151"), QStringLiteral("6666"), QStringLiteral("8888"),
            QStringLiteral("9999")};
}

} // namespace giftrules
