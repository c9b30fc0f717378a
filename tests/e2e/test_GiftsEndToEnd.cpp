// Gifts from room window to room window through the platform: a click on the gift panel reaches the
// receiver's statistics, both windows show the store's balances, the refusal for want of coins moves nothing,
// and the my-gifts window shows what was given.
#include "E2eSupport.h"
#include "RoomEnvironment.h"

#include "ChatViewFrame.h"
#include "GiftPanel.h"
#include "GiftStatistic.h"
#include "HtmlChatView.h"
#include "MyGiftForm.h"
#include "RoomChat.h"
#include "RoomGifts.h"

#include <QComboBox>
#include <QHostAddress>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTableWidget>
#include <QTextBrowser>
#include <QtEndian>

#include <gtest/gtest.h>

using platformtest::waitUntil;

namespace {

// A left click on a gift of the panel, on its tab.
void clickGift(TGiftPanel *panel, QListWidgetItem *item)
{
    // The gift's list may sit on a tab that is not current. Making it current and scrolling to the
    // item ensures visualItemRect gives a visible spot, and the click lands on the item's centre
    // in viewport coordinates.
    QListWidget *view = item->listWidget();
    for (QTabWidget *tabs : panel->findChildren<QTabWidget *>())
        if (tabs->indexOf(view) >= 0)
            tabs->setCurrentWidget(view);
    view->scrollToItem(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualItemRect(item).center());
}

// Searches every list of the panel and returns the first item whose gift has the id, or nullptr
// when none has it.
QListWidgetItem *giftItem(TGiftPanel *panel, int giftId)
{
    for (QListWidget *view : panel->lvGift)
        for (int i = 0; i < view->count(); ++i)
            if (panel->GiftOf(view->item(i))->id == giftId)
                return view->item(i);
    return nullptr;
}

// Creates a room window, gives it the loopback address as a big-endian IPv4 number and starts the
// entry into room 1003 with the password digest. When Create fails, it returns nullptr and
// Create's error text is left in error.
TfrmRoom *openRoom(quint16 port, int account, const char *password, QString *error)
{
    TfrmRoom *w = TfrmRoom::Create(TRoomContext::FromProcess(), error);
    if (!w)
        return nullptr;
    w->AddServer(qToBigEndian(QHostAddress(QHostAddress::LocalHost).toIPv4Address()));
    w->Start(1003, account, false, port, loginpkt::PasswordDigest(QString::fromLatin1(password)), QString());
    return w;
}

TEST(GiftsEndToEnd, AClickReachesBothStatisticsAndBalancesAndShortMoneyIsRefused)
{
    // Both gift catalogues come from the program folder, and the lucky chance is set to 0 percent.
    platformtest::RunningPlatform p([](PlatformConfig &c) {
        c.giftCatalogue = QStringLiteral(QV_PROGRAM_DIR "/GiftItem/gift.xml");
        c.worldGiftCatalogue = QStringLiteral(QV_PROGRAM_DIR "/GiftItem/WorldGift.xml");
        c.luckyChancePercent = 0;
    });
    ASSERT_TRUE(p.started) << p.startError.toStdString();
    e2e::ProgramFolder folder(p);
    e2e::RoomEnvironment env(folder);
    // Gift loading starts before the rooms open; the check on the panel's first list below relies
    // on the catalogues being in.
    env.res->startGiftLoading();
    const quint16 port = p.platform->roomService()->port();

    QString error;
    QPointer<TfrmRoom> sender = openRoom(port, 10002, "demo10002", &error);
    QPointer<TfrmRoom> receiver = openRoom(port, 10003, "demo10003", &error);
    ASSERT_TRUE(sender && receiver) << error.toStdString();
    TGiftStatistic *closedWith = nullptr;
    int closedEntries = -1;
    // The entry count is read inside the callback, while the statistic is still at hand; -1 marks
    // that the callback has not run.
    receiver->SetCloseCallback([&](TGiftStatistic *s) {
        closedWith = s;
        closedEntries = s ? s->EntryCount(TGiftStatistic::Received) : -1;
    });
    // Non-zero coin labels show both windows have their balances, and the sender must see user
    // 10003 in the room before that user can be chosen as recipient.
    ASSERT_TRUE(waitUntil([&] {
        return sender->Gifts().pnlGift()->lblCoins->text() != QStringLiteral("0")
               && receiver->Gifts().pnlGift()->lblCoins->text() != QStringLiteral("0")
               && sender->Engine() && sender->Engine()->FindRoomUser(10003);
    }, 20000));

    TGiftPanel *panel = sender->Gifts().pnlGift();
    ASSERT_GT(panel->lvGift[0]->count(), 0) << "the panel waited for the catalogues";
    // The records are copied, so they keep the balances from before the gift.
    const AccountRecord senderBefore = *p.platform->store().findByNumber(10002);
    const AccountRecord receiverBefore = *p.platform->store().findByNumber(10003);

    sender->Gifts().AddRecipient(10003, QStringLiteral("房间管理"));
    panel->cbbCount->setCurrentIndex(panel->cbbCount->findText(QStringLiteral("99")));
    clickGift(panel, giftItem(panel, 1));
    ASSERT_TRUE(waitUntil([&] { return receiver->Gifts().Statistic()->EntryCount(TGiftStatistic::Received) == 1; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return sender->Gifts().Statistic()->EntryCount(TGiftStatistic::Sent) == 1; }, 10000));
    const TGiftStatisticEntry *got = receiver->Gifts().Statistic()->EntryAt(0, TGiftStatistic::Received);
    EXPECT_EQ(got->OtherUser, 10002);
    EXPECT_EQ(got->GiftID, 1);
    EXPECT_EQ(got->Count, 99);
    // 99 of gift 1 come to 990, i.e. 10 each: the sender's entry records −990 coins, the store
    // moves 990 coins off the sender and adds 990 points to the receiver.
    EXPECT_EQ(got->AmountEarned, 990);
    const TGiftStatisticEntry *gave = sender->Gifts().Statistic()->EntryAt(0, TGiftStatistic::Sent);
    EXPECT_EQ(gave->OtherUser, 10003);
    EXPECT_EQ(gave->CoinsSpent, -990);
    EXPECT_EQ(sender->Gifts().Statistic()->EntryCount(TGiftStatistic::Received), 0);

    const AccountRecord senderAfter = *p.platform->store().findByNumber(10002);
    const AccountRecord receiverAfter = *p.platform->store().findByNumber(10003);
    EXPECT_EQ(senderAfter.coins, senderBefore.coins - 990);
    EXPECT_EQ(receiverAfter.points, receiverBefore.points + 990);
    EXPECT_TRUE(waitUntil([&] {
        return panel->lblCoins->text() == QString::number(senderAfter.coins)
               && receiver->Gifts().pnlGift()->lblPoints->text() == QString::number(receiverAfter.points);
    }));

    // 999999 sports cars: far beyond the coins; a clear line, nothing moves, no record.
    panel->cbbCount->setCurrentIndex(panel->cbbCount->findText(QStringLiteral("999999")));
    // 999999 of gift 105 exceed the sender's coins; the refusal shows only as a line in the
    // private chat, and the store and the sent count stay as they were.
    clickGift(panel, giftItem(panel, 105));
    ASSERT_TRUE(waitUntil([&] {
        return sender->Chat().frameChatView()->hcvPrivate->document()->toPlainText().contains(QStringLiteral("您的金币不足"));
    }));
    EXPECT_EQ(p.platform->store().findByNumber(10002)->coins, senderAfter.coins);
    EXPECT_EQ(sender->Gifts().Statistic()->EntryCount(TGiftStatistic::Sent), 1);

    // "消费明细" shows the sent gift.
    QTest::mouseClick(panel->btnMyGift, Qt::LeftButton);
    // The window exists only after the button click; row 0, column 2 of its sent list holds the
    // count of the one gift given.
    ASSERT_TRUE(sender->Gifts().MyGiftWindow());
    EXPECT_TRUE(sender->Gifts().MyGiftWindow()->isVisible());
    EXPECT_EQ(sender->Gifts().MyGiftWindow()->lvSent->item(0, 2)->text(), QStringLiteral("99"));

    // The receiver's window hands its statistics over when it closes.
    receiver->close();
    // Closing the receiver hands its statistic to the callback, which sees the one received entry.
    ASSERT_TRUE(waitUntil([&] { return closedEntries >= 0; }));
    EXPECT_EQ(closedEntries, 1);
    sender->close();
}

} // namespace
