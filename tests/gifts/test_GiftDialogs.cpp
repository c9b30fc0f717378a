// The gift panel and the gift dialogs driven through their controls, over the installation's catalogues.
#include "GiftChooserDialog.h"
#include "GiftPanel.h"
#include "GiftStatistic.h"
#include "GiftXianNvFrom.h"
#include "GiveChequeForm.h"
#include "GiveGroupGiftForm.h"
#include "MyGiftForm.h"
#include "SimpleGiftForm.h"
#include "UserListRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// QV_PROGRAM_DIR is fixed at build time, so these tests read the installation's own catalogue
// files.
const QString Folder = QStringLiteral(QV_PROGRAM_DIR "/GiftItem/");

// The catalogue is loaded once and shared by every test in the process; it is loaded again only
// while it has no gifts. Any test that changes its quick gift must restore it, as the quick-gift
// test does at its end.
TGiftInfoManager &mainCatalogue()
{
    static TGiftInfoManager m(Folder + QStringLiteral("gift.xml"));
    if (m.gifts.isEmpty())
        m.LoadCatalogue(m.fileName());
    return m;
}

// Same as the main catalogue, for the world-gift catalogue used by the world-gift chooser.
TGiftInfoManager &worldCatalogue()
{
    static TGiftInfoManager m(Folder + QStringLiteral("WorldGift.xml"));
    if (m.gifts.isEmpty())
        m.LoadCatalogue(m.fileName());
    return m;
}

// Types text into a widget key by key, as a user would.
void type(QWidget *w, const QString &text)
{
    // Each character goes as its own KeyPress with key code 0 and only text, so any per-key
    // filtering in the widget is exercised. setText would skip that filtering. No key releases are
    // sent.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// Returns the first item whose caption matches exactly, or nullptr, so callers assert or use the
// result directly.
QListWidgetItem *itemNamed(QListWidget *view, const QString &caption)
{
    for (int i = 0; i < view->count(); ++i)
        if (view->item(i)->text() == caption)
            return view->item(i);
    return nullptr;
}

// Records one callback call. message stays empty for callbacks that carry none.
struct Given
{
    int to = 0, gift = 0, count = 0;
    QString message;
};

TEST(GiftPanel, ShowsTheCatalogueAndSendsByItsRules)
{
    TGiftPanel panel;
    panel.resize(260, 236);
    panel.LoadGifts(1, QString(), mainCatalogue().pictures, mainCatalogue().gifts, Folder);
    panel.show();
    // The gifts are spread over the tab lists; their total must equal the catalogue size, so no
    // gift is dropped or shown twice.
    int shown = 0;
    for (QListWidget *v : panel.lvGift)
        shown += v->count();
    EXPECT_EQ(shown, mainCatalogue().gifts.count());
    EXPECT_EQ(panel.pcGift->tabText(5), QStringLiteral("幸运"));
    QListWidgetItem *cupid = itemNamed(panel.lvGift[0], QStringLiteral("丘比特之箭"));
    // 丘比特之箭 is ten GBK bytes, longer than the six bytes ShortCaption keeps, yet the panel caption
    // is the full name.
    ASSERT_TRUE(cupid) << "a long name is shown whole";
    EXPECT_EQ(cupid->toolTip(), QStringLiteral("丘比特之箭,价格:520币"));
    // Every name fits its cell whole, below the picture, in the lines the cell has.
    for (QListWidget *v : panel.lvGift)
        for (int i = 0; i < v->count(); ++i) {
            const QString name = v->item(i)->text();
            EXPECT_EQ(name, panel.GiftOf(v->item(i))->name);
            // Measures the name word-wrapped in the cell width less 2, with room for up to 1000
            // pixels of height. The result must then fit below the icon plus 4 pixels in the grid
            // cell.
            const QRect text = v->fontMetrics().boundingRect(QRect(0, 0, v->gridSize().width() - 2, 1000),
                                                             Qt::TextWordWrap | Qt::AlignHCenter, name);
            EXPECT_LE(text.width(), v->gridSize().width()) << name.toStdString();
            EXPECT_LE(v->iconSize().height() + 4 + text.height(), v->gridSize().height()) << name.toStdString();
        }
    EXPECT_TRUE(itemNamed(panel.lvGift[5], QStringLiteral("幸运草"))->toolTip().endsWith(QStringLiteral(",送出有机会获赠最高500倍金币")));

    QList<Given> given;
    int group = 0, fairy = 0, cheques = 0;
    // The lambdas capture locals by reference; the panel and the locals both end with this test.
    panel.OnGiveGift = [&](int to, int gift, int count) { given.append({to, gift, count}); };
    const TGiftInfo *groupGift = nullptr;
    panel.OnGiveGroupGift = [&](const TGiftInfo *g) {
        ++group;
        groupGift = g;
    };
    panel.OnGiveGiftXianNv = [&] { ++fairy; };
    panel.OnGiveEventSpecial = [&](int to, const QString &name, const TGiftInfo *g) {
        ++cheques;
        EXPECT_EQ(to, 77);
        EXPECT_EQ(name, QStringLiteral("小李"));
        EXPECT_EQ(g->kind, 5);
    };
    QListWidgetItem *rose = itemNamed(panel.lvGift[0], QStringLiteral("玫瑰"));

    // No recipient: ordinary gifts send nothing, a group gift still opens its dialog.
    panel.GiftPressed(rose, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(given.isEmpty());
    // A group gift acts without a recipient and passes the clicked gift, so the dialog can
    // preselect it.
    panel.GiftPressed(itemNamed(panel.lvGift[2], QStringLiteral("群刷掌声")), Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(group, 1);
    ASSERT_TRUE(groupGift);
    EXPECT_EQ(groupGift->name, QStringLiteral("群刷掌声")) << "the dialog learns which group gift was clicked";
    // 仙女散花 opens its chooser without a recipient, like the group gift.
    panel.GiftPressed(itemNamed(panel.lvGift[1], QStringLiteral("仙女散花")), Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(fairy, 1);

    panel.AddRecipient(77, QStringLiteral("小李"));
    panel.AddRecipient(78, QStringLiteral("小王"));
    // Adding 77 a second time adds no row, and 77 is the selection afterwards.
    panel.AddRecipient(77, QStringLiteral("小李"));
    EXPECT_EQ(panel.cbbRecipient->count(), 2) << "listed once";
    EXPECT_EQ(panel.SelectedRecipient(), 77) << "and selected";

    // "520(我爱你)" sends 520, through a real press on the view; the count box shows "1" again.
    panel.cbbCount->setCurrentIndex(panel.cbbCount->findText(QStringLiteral("520(我爱你)")));
    panel.pcGift->setCurrentIndex(0);
    // The press goes to the viewport, where the list view receives mouse events. Its position is
    // the centre of the rose's cell in viewport coordinates, and the global position is mapped
    // from there.
    const QPoint at = panel.lvGift[0]->visualItemRect(rose).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, panel.lvGift[0]->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel.lvGift[0]->viewport(), &press);
    ASSERT_EQ(given.size(), 1);
    EXPECT_EQ(given[0].to, 77);
    // The rose is gift 1 in the installation's catalogue.
    EXPECT_EQ(given[0].gift, 1);
    EXPECT_EQ(given[0].count, 520);
    // After a send the count box goes back to "1", so the next click does not repeat 520.
    EXPECT_EQ(panel.cbbCount->currentText(), QStringLiteral("1"));

    // A right press or one with Shift sends nothing.
    panel.GiftPressed(rose, Qt::RightButton, Qt::NoModifier);
    panel.GiftPressed(rose, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(given.size(), 1);

    // Letters do not go into the count box; "0" sends nothing and the box shows "1" again.
    panel.cbbCount->setEditText(QString());
    type(panel.cbbCount->lineEdit(), QStringLiteral("a1b2"));
    // "a" and "b" are rejected key by key, leaving "12".
    EXPECT_EQ(panel.cbbCount->currentText(), QStringLiteral("12"));
    panel.cbbCount->setEditText(QString());
    type(panel.cbbCount->lineEdit(), QStringLiteral("0"));
    // A count of "0" gives ResetCount: nothing is sent and the box shows "1" again.
    panel.GiftPressed(rose, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(given.size(), 1);
    EXPECT_EQ(panel.cbbCount->currentText(), QStringLiteral("1"));

    // A cheque opens its dialog for the selected recipient.
    panel.GiftPressed(itemNamed(panel.lvGift[3], QStringLiteral("支票")), Qt::LeftButton, Qt::NoModifier);
    // The cheque callback itself checks the recipient 77, its name and kind 5.
    EXPECT_EQ(cheques, 1);

    // The selected recipient leaves: no selection, the next click sends nothing.
    panel.RemoveRecipient(77);
    // 0 means there is no selection after the selected recipient is removed.
    EXPECT_EQ(panel.SelectedRecipient(), 0);
    panel.GiftPressed(rose, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(given.size(), 1);

    // Coins and points are shown as plain numbers.
    panel.SetBalance(123, 45);
    EXPECT_EQ(panel.lblCoins->text(), QStringLiteral("123"));
    EXPECT_EQ(panel.lblPoints->text(), QStringLiteral("45"));
}

TEST(GiftDialogs, ChequeChecksItsAmountAndConfirmation)
{
    TfrmGiveCheque d;
    QList<QStringList> calls;
    d.OnGiveCheque = [&](int to, int gift, const QString &nick, int amount) {
        calls.append({QString::number(to), QString::number(gift), nick, QString::number(amount)});
    };
    // Gift 61 is passed through unchanged to OnGiveCheque.
    d.ShowCheque(123, 61, QStringLiteral("小李"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("支票"));
    EXPECT_EQ(d.lbUser->text(), QStringLiteral("(123)小李"));
    // The amount starts at 50, the lowest amount the check accepts.
    EXPECT_EQ(d.edtGiveValue->text(), QStringLiteral("50"));

    d.edtGiveValue->clear();
    // "x" is rejected key by key, leaving 49, which is below the minimum.
    type(d.edtGiveValue, QStringLiteral("4x9"));
    EXPECT_EQ(d.edtGiveValue->text(), QStringLiteral("49"));
    d.btnOK->click();
    EXPECT_EQ(d.lbHint->text(), QStringLiteral("提示：支票金额只能是50到5000万"));
    d.edtGiveValue->setText(QStringLiteral("5000"));
    // An amount in range, but a confirmation that differs from the recipient 123.
    d.edtUserID->setText(QStringLiteral("124"));
    d.btnOK->click();
    EXPECT_EQ(d.lbHint->text(), QStringLiteral("提示：请重新输入确认ID"));
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(calls.isEmpty());
    // The confirmation is compared as a number, so "0123" matches 123.
    d.edtUserID->setText(QStringLiteral("0123"));
    d.btnOK->click();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], (QStringList{QStringLiteral("123"), QStringLiteral("61"), QStringLiteral("小李"), QStringLiteral("5000")}));
    // An accepted cheque sends once and hides the dialog.
    EXPECT_FALSE(d.isVisible());
}

TEST(GiftDialogs, ChooserDialogsSendWhatWasChosen)
{
    QList<Given> given;
    // The callbacks pass (to, gift, message, count), which is not the field order of Given, so the
    // lambda reorders them.
    auto record = [&](int to, int gift, const QString &message, int count) { given.append({to, gift, count, message}); };

    TfrmGiftAttachMessage attach(mainCatalogue());
    attach.OnGive = record;
    // The installation has two gifts of kind 4 in category 5.
    EXPECT_EQ(attach.GiftCount(), 2) << "category 5, kind 4";
    attach.ShowAttachMessage(77, QStringLiteral("小李"));
    EXPECT_EQ(attach.lbUserTo->text(), QStringLiteral("小李"));
    attach.cmbNum->setEditText(QStringLiteral("38"));
    attach.edtMessage->setText(QStringLiteral("  生日快乐  "));
    attach.btnOK->click();
    ASSERT_EQ(given.size(), 1);
    EXPECT_EQ(given[0].to, 77);
    // No gift was clicked, so 101 is the gift ShowAttachMessage leaves selected.
    EXPECT_EQ(given[0].gift, 101);
    EXPECT_EQ(given[0].count, 38);
    // The message is trimmed before it is sent.
    EXPECT_EQ(given[0].message, QStringLiteral("生日快乐"));

    TfrmWorldGiftProp world(worldCatalogue());
    world.OnGive = record;
    world.ShowWorldProp(78, QStringLiteral("小王"));
    // The world chooser shows the name followed by the id in parentheses; the attach chooser shows
    // the name alone.
    EXPECT_EQ(world.lbUserTo->text(), QStringLiteral("小王(78)"));
    EXPECT_EQ(world.GiftCount(), worldCatalogue().gifts.count());
    world.cmbNum->setEditText(QStringLiteral("abc"));
    world.btnOK->click();
    ASSERT_EQ(given.size(), 2);
    // DialogCount falls back to 1 for a count that is not a number.
    EXPECT_EQ(given[1].count, 1) << "a count that is not a number sends one";
    EXPECT_EQ(given[1].gift, 201);

    TfrmGiftXianNv fairy(mainCatalogue());
    fairy.OnGive = record;
    fairy.ShowXianNv();
    fairy.rbXianNv3->setChecked(true);
    fairy.btnOK->click();
    ASSERT_EQ(given.size(), 3);
    // The fairy chooser has no recipient argument. Its third choice is recorded with target -4 and
    // gift 26.
    EXPECT_EQ(given[2].to, -4);
    EXPECT_EQ(given[2].gift, 26);
    EXPECT_EQ(given[2].count, 1);

    // No gift chosen: the button does nothing.
    world.ShowWorldProp(78, QStringLiteral("小王"));
    // Both the selection and the current item are cleared, so no gift counts as chosen.
    world.lvGifts->clearSelection();
    world.lvGifts->setCurrentItem(nullptr);
    world.btnOK->click();
    EXPECT_EQ(given.size(), 3);
    EXPECT_TRUE(world.isVisible());
}

TEST(GiftDialogs, GroupGiftTicksTotalsAndSends)
{
    TUserListState users;
    // The levels and ranks follow the GroupTicked cases: level 30 and above ticks as a manager, so
    // users 2 and 4 are managers.
    users.AddUser(1, QStringLiteral("游客甲"), 1, 100, 0, 0, 0, false, false, false, -1);
    users.AddUser(2, QStringLiteral("管理乙"), 30, 100, 0, 0, 0, false, false, false, -1);
    users.AddUser(3, QStringLiteral("主持丙"), 1, 2010, 0, 0, 0, false, false, false, -1);
    users.AddUser(4, QStringLiteral("房主丁"), 50, 1060, 0, 0, 0, false, false, false, -1);
    TfrmGiveGroupGift d(mainCatalogue());
    QList<Given> given;
    d.OnGiveGroupGift = [&](int to, int gift, int count) { given.append({to, gift, count}); };
    d.OpenGroupGift(nullptr, users.UserList(), 100000);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("群刷道具"));
    ASSERT_EQ(d.lvUserList->topLevelItemCount(), 4);
    // Column 3 holds the user id; row 0 is user 4.
    EXPECT_EQ(d.lvUserList->topLevelItem(0)->text(3), QStringLiteral("4")) << "the highest sort key first";
    EXPECT_EQ(d.cbbGiftType->currentText(), QStringLiteral("浪漫"));
    EXPECT_EQ(d.lblGiftName->text(), QStringLiteral("玫瑰"));
    EXPECT_EQ(d.lblSelectCount->text(), QStringLiteral("您已经选中：0 人"));

    d.btnOK->click();
    // With no user ticked, OK sends nothing.
    EXPECT_TRUE(given.isEmpty()) << "nobody ticked";

    // Opened for a group gift clicked on the panel: its type and the gift itself are chosen.
    const TGiftInfo *applause = mainCatalogue().Find(46);
    ASSERT_TRUE(applause);
    d.OpenGroupGift(nullptr, users.UserList(), 100000, applause);
    EXPECT_EQ(d.cbbGiftType->currentText(), QStringLiteral("趣味"));
    EXPECT_EQ(d.cbbGiftInfo->currentText(), QStringLiteral("群刷掌声"));
    EXPECT_EQ(d.lblGiftName->text(), QStringLiteral("群刷掌声"));
    ASSERT_TRUE(d.ChosenGift());
    EXPECT_EQ(d.ChosenGift()->id, 46);
    // Opened again without one: "浪漫" and its first gift, as before.
    d.OpenGroupGift(nullptr, users.UserList(), 100000);
    EXPECT_EQ(d.cbbGiftType->currentText(), QStringLiteral("浪漫"));
    EXPECT_EQ(d.lblGiftName->text(), QStringLiteral("玫瑰"));

    // By hand, then "管理": managers ticked, everybody else unticked.
    for (int row = 0; row < 4; ++row)
        if (d.lvUserList->topLevelItem(row)->text(3) == QStringLiteral("1"))
            d.ToggleRow(row);
    // Only user 1 has been ticked by hand.
    EXPECT_EQ(d.TickedCount(), 1);
    // The manager box ticks users 4 and 2 and unticks user 1, so the hand tick is replaced rather
    // than added to.
    d.chkSelectManager->click();
    EXPECT_EQ(d.TickedCount(), 2);
    QStringList ticked;
    for (int row = 0; row < 4; ++row)
        if (d.lvUserList->topLevelItem(row)->checkState(0) == Qt::Checked)
            ticked << d.lvUserList->topLevelItem(row)->text(3);
    // Ticked users are read in row order, so 4 comes before 2.
    EXPECT_EQ(ticked, (QStringList{QStringLiteral("4"), QStringLiteral("2")}));

    d.cbbGiftCount->setEditText(QStringLiteral("520"));
    // 10400 = 520 gifts × 2 ticked users × price 10 of 玫瑰.
    EXPECT_EQ(d.lblGiftValue->text(), QStringLiteral("10400"));
    EXPECT_EQ(d.lblSelectCount->text(), QStringLiteral("您已经选中：2 人"));
    d.cbbGiftCount->setEditText(QStringLiteral("999999"));
    d.cbbGiftType->setCurrentIndex(4); // 豪华: the first priced gift
    // 999999 × price × 2 can exceed 32 bits, so the expected total is computed in qint64, as Total
    // must be.
    EXPECT_EQ(d.Total(), qint64(999999) * d.ChosenGift()->value * 2);

    d.cbbGiftType->setCurrentIndex(0);
    d.cbbGiftCount->setEditText(QStringLiteral("3"));
    // One OnGiveGroupGift call is made per ticked user, in row order, each with count 3.
    d.btnOK->click();
    ASSERT_EQ(given.size(), 2);
    EXPECT_EQ(given[0].to, 4);
    EXPECT_EQ(given[1].to, 2);
    EXPECT_EQ(given[1].count, 3);

    // Less money than the price: one gift, to the first ticked row.
    given.clear();
    // With money below the price, OK sends a single gift, to the first ticked row.
    d.UserMoney = 5;
    d.btnOK->click();
    ASSERT_EQ(given.size(), 1);
    EXPECT_EQ(given[0].to, 4);
}

TEST(GiftDialogs, MyGiftWindowOpensOnTheSentTabForSentGiftsOnly)
{
    TGiftStatistic s;
    // Two sends to 小李 (2 and 1) are merged into one row with count 3. Amounts 20 + 10 + 10 give
    // the total 40 in the last row.
    s.AddTransaction({77, QStringLiteral("小李"), 1, 0, QStringLiteral("玫瑰"), 2, -20, 20}, TGiftStatistic::Sent);
    s.AddTransaction({77, QStringLiteral("小李"), 1, 0, QStringLiteral("玫瑰"), 1, -10, 10}, TGiftStatistic::Sent);
    s.AddTransaction({78, QStringLiteral("小王"), 1, 0, QStringLiteral("玫瑰"), 1, -10, 10}, TGiftStatistic::Sent);
    TfrmMyGift w;
    w.Fill(s);
    w.ShowMyGift();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("我的礼物"));
    // Only sent gifts exist, so the window opens on the sent tab.
    EXPECT_EQ(w.pcMyGift->currentWidget(), w.lvSent);
    ASSERT_EQ(w.lvSent->rowCount(), 3) << "two users and the total";
    EXPECT_EQ(w.lvSent->item(0, 2)->text(), QStringLiteral("3"));
    EXPECT_EQ(w.lvSent->item(2, 3)->text(), QStringLiteral("40"));
    EXPECT_EQ(w.lvReceived->rowCount(), 0);
}

TEST(GiftDialogs, QuickGiftChooserSetsTheCataloguesQuickGift)
{
    TGiftInfoManager &m = mainCatalogue();
    TfrmSimpleGift chooser;
    chooser.ShowAt(QPoint(100, 100), &m, QStringLiteral(QV_PROGRAM_DIR "/"));
    ASSERT_GE(chooser.Candidates.size(), 4);
    EXPECT_FALSE(chooser.Image3->pixmap().isNull()) << "a picture even where \"<number>.bmp\" is not the file's name";
    // A press at (5, 5) inside the third picture ticks the third radio button.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), chooser.Image3->mapToGlobal(QPoint(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(chooser.Image3, &click);
    EXPECT_TRUE(chooser.bsSkinCheckRadioBox3->isChecked());
    chooser.CbGiftNum->setCurrentIndex(chooser.CbGiftNum->findText(QStringLiteral("99")));
    chooser.btnOK->click();
    // The third candidate, with count 99, becomes the catalogue's quick gift.
    EXPECT_EQ(m.GetQuickGift(), chooser.Candidates[2].toInt());
    EXPECT_EQ(m.GetQuickGiftCount(), 99);
    EXPECT_FALSE(chooser.isVisible());
    // The shared static catalogue is restored, so later tests in the process do not see this
    // choice.
    m.SetQuickGift(0);
    m.SetQuickGiftCount(1);
}

} // namespace
