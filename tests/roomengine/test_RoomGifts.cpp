// Gifts through the room service with real engines: the price and kind come from the installation's own
// catalogue, coins and points move in one transaction, refusals move nothing, and every transaction reaches
// both parties' statistics and balances.
#include "RoomTestSupport.h"

#include "GiftCatalogue.h"
#include "GiftLedger.h"

#include <gtest/gtest.h>

using namespace roomtest;

namespace {

// Gifts of the installation's catalogue (install/Gifts.cpp).
constexpr int Rose = 1;          // 10 coins, points to the receiver
constexpr int Ingot = 62;        // coin gift, 100 coins
constexpr int SportsCar = 105;   // 9999 coins, top gift
constexpr int Clover = 121;      // lucky gift, 10 coins
constexpr int Fairy = 26;        // fairy shower, 1000 coins
constexpr int Cheque = 61;
constexpr int HeartCard = 101;   // sent with a message
constexpr int WorldFlower = 201; // world prop, 1000 coins

QString programFile(const char *name) { return QStringLiteral(QV_PROGRAM_DIR "/") + QLatin1String(name); }

class RoomGiftsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(p.started) << p.startError.toStdString(); }

    std::unique_ptr<RoomClient> entered(const Demo &who, int room = 1003)
    {
        auto c = std::make_unique<RoomClient>();
        EXPECT_NE(c->engine, nullptr) << c->helper.ErrorString().toStdString();
        if (c->engine)
            EXPECT_TRUE(c->enterAndWait(p.roomPort(), room, who.number, QString::fromLatin1(who.password)));
        return c;
    }
    AccountRecord account(int number) { return *p.platform->store().findByNumber(quint32(number)); }
    void give(RoomClient &c, int to, int gift, int count, const QString &message = {}, int world = 0)
    {
        const QByteArray m = gbk::encode(message);
        c.engine->GiveGift(to, gift, count, m.constData(), world);
    }

    static void adjust(PlatformConfig &c)
    {
        c.giftCatalogue = programFile("GiftItem/gift.xml");
        c.worldGiftCatalogue = programFile("GiftItem/WorldGift.xml");
        c.luckyChancePercent = 0;
    }
    RoomPlatform p{[](PlatformConfig &c) { adjust(c); }};
};

TEST_F(RoomGiftsTest, TheServiceReadsTheInstallationsCatalogues)
{
    EXPECT_EQ(p.platform->roomService()->giftCount(false), int(giftcatalogue::ReadFile(programFile("GiftItem/gift.xml"))->size()));
    EXPECT_EQ(p.platform->roomService()->giftCount(true), 4);
}

// A gift sent: the sender pays the catalogue's price, the receiver earns points, both see their balances and
// both record it; the room sees the line.
TEST_F(RoomGiftsTest, AGiftMovesTheCataloguePriceAndReachesBothSides)
{
    auto vip = entered(Vip);
    auto visitor = entered(Visitor);
    auto owner = entered(Owner);
    ASSERT_TRUE(vip->engine && visitor->engine && owner->engine);
    ASSERT_TRUE(vip->waitPresent(Visitor.number));
    const AccountRecord vipBefore = account(Vip.number), visitorBefore = account(Visitor.number);

    give(*vip, Visitor.number, Rose, 520);
    ASSERT_TRUE(visitor->sink.waitFor("OnGiftRecord"));
    ASSERT_TRUE(vip->sink.waitFor("OnGiftRecord"));
    const Event *sent = vip->sink.find("OnGiftRecord");
    EXPECT_EQ(sent->num(0), Vip.number);
    EXPECT_EQ(sent->num(1), Visitor.number);
    EXPECT_EQ(sent->num(2), Rose);
    EXPECT_EQ(sent->num(4), 520);
    EXPECT_EQ(sent->num(5), -5200);
    EXPECT_EQ(sent->num(6), 5200);
    EXPECT_EQ(sent->arg(9), QStringLiteral("玫瑰"));
    EXPECT_EQ(visitor->sink.find("OnGiftRecord")->args, sent->args);

    EXPECT_EQ(account(Vip.number).coins, vipBefore.coins - 5200);
    EXPECT_EQ(account(Visitor.number).points, visitorBefore.points + 5200);
    EXPECT_EQ(account(Visitor.number).coins, visitorBefore.coins);
    EXPECT_TRUE(vip->sink.waitFor("OnBalance", [&](const Event &e) { return e.num(0) == vipBefore.coins - 5200; }));
    EXPECT_TRUE(visitor->sink.waitFor("OnBalance", [&](const Event &e) { return e.num(1) == visitorBefore.points + 5200; }));
    EXPECT_EQ(+visitor->engine->GetMyUser()->GiftPoints, visitorBefore.points + 5200);

    // A third user sees the line (with the unit his room gives) and records nothing.
    ASSERT_TRUE(owner->sink.waitFor("OnChatLine", [](const Event &e) { return e.num(2) == 4; }));
    EXPECT_TRUE(owner->sink.find("OnChatLine", [](const Event &e) { return e.num(2) == 4; })->arg(0).contains(QStringLiteral("520个玫瑰")));
    EXPECT_EQ(owner->sink.count("OnGiftRecord"), 0);
    // The receiver's own line offers the relay link.
    EXPECT_TRUE(visitor->sink.waitForLine(QStringLiteral("zb:recvgift_")));
}

// Refusals: a clear line to the sender and nothing moves.
TEST_F(RoomGiftsTest, RefusedGiftsMoveNothing)
{
    auto vip = entered(Vip);
    auto visitor = entered(Visitor);
    ASSERT_TRUE(vip->engine && visitor->engine);
    ASSERT_TRUE(vip->waitPresent(Visitor.number));
    const qint64 rowsBefore = p.platform->roomService()->giftLedger().lastRow();
    const AccountRecord vipBefore = account(Vip.number), visitorBefore = account(Visitor.number);

    struct Case
    {
        const char *what;
        int to, gift, count, world;
        QString line;
    };
    const QList<Case> cases = {
        // 999999 x 9999 coins is far above any balance and must not wrap into a small price.
        {"dearer than the balance", Visitor.number, SportsCar, 999999, 0, QStringLiteral("您的金币不足，赠送失败！需要9998990001金币")},
        {"count above the bound", Visitor.number, Rose, 1000000, 0, QStringLiteral("赠送数量必须在1到999999之间。")},
        {"count zero", Visitor.number, Rose, 0, 0, QStringLiteral("赠送数量必须在1到999999之间。")},
        {"negative count", Visitor.number, Rose, -5, 0, QStringLiteral("赠送数量必须在1到999999之间。")},
        {"unknown gift", Visitor.number, 999, 1, 0, QStringLiteral("该礼物不存在。")},
        {"world prop number in the main catalogue", Visitor.number, WorldFlower, 1, 0, QStringLiteral("该礼物不存在。")},
        {"oneself", Vip.number, Rose, 1, 0, QStringLiteral("不能给自己赠送礼物。")},
        {"absent user", 10005, Rose, 1, 0, QStringLiteral("该用户已经不在房间里。")},
        {"a cheque without its dialog", Visitor.number, Cheque, 1, 0, QStringLiteral("支票请通过支票对话框赠送。")},
        {"fairy shower to one user", Visitor.number, Fairy, 1, 0, QStringLiteral("请选择有效的赠送对象。")},
        {"ordinary gift to a group", giftcatalogue::AllHosts, Rose, 1, 0, QStringLiteral("请选择有效的赠送对象。")},
        {"fairy shower to a group nobody is in", giftcatalogue::AllHosts, Fairy, 1, 0, QStringLiteral("没有符合条件的用户可以接收这个礼物。")},
    };
    for (const Case &c : cases) {
        const int before = vip->sink.lines().size();
        give(*vip, c.to, c.gift, c.count, {}, c.world);
        ASSERT_TRUE(waitUntil([&] { return vip->sink.lines().size() > before; })) << c.what;
        EXPECT_TRUE(vip->sink.lines().last().contains(c.line)) << c.what << ": " << vip->sink.lines().last().toStdString();
    }
    // The cheque's amount bounds.
    for (int amount : {49, 5001, 0, -50}) {
        const int before = vip->sink.lines().size();
        const QByteArray n = gbk::encode(QStringLiteral("游客"));
        vip->engine->GiveCheque(Visitor.number, Cheque, amount, n.constData());
        ASSERT_TRUE(waitUntil([&] { return vip->sink.lines().size() > before; }));
        EXPECT_TRUE(vip->sink.lines().last().contains(QStringLiteral("提示：支票金额只能是50到5000万"))) << amount;
    }
    EXPECT_EQ(p.platform->roomService()->giftLedger().lastRow(), rowsBefore);
    EXPECT_EQ(account(Vip.number).coins, vipBefore.coins);
    EXPECT_EQ(account(Visitor.number).points, visitorBefore.points);
    EXPECT_EQ(vip->sink.count("OnGiftRecord") + visitor->sink.count("OnGiftRecord"), 0);
}

// Cheques move the amount in units of ten thousand coins; coin gifts pay the receiver in coins.
TEST_F(RoomGiftsTest, ChequesAndCoinGiftsPayCoins)
{
    AccountRecord after;
    ASSERT_TRUE(p.platform->store().adjustBalance(Vip.number, 60'000'000 - account(Vip.number).coins, 0, &after));
    auto vip = entered(Vip);
    auto visitor = entered(Visitor);
    ASSERT_TRUE(vip->engine && visitor->engine);
    ASSERT_TRUE(vip->waitPresent(Visitor.number));
    const AccountRecord visitorBefore = account(Visitor.number);

    const QByteArray n = gbk::encode(QStringLiteral("随便写的名字"));
    vip->engine->GiveCheque(Visitor.number, Cheque, 5000, n.constData());
    ASSERT_TRUE(visitor->sink.waitFor("OnGiftRecord", [](const Event &e) { return e.num(2) == Cheque; }));
    EXPECT_EQ(account(Vip.number).coins, 10'000'000);
    EXPECT_EQ(account(Visitor.number).coins, visitorBefore.coins + 50'000'000);
    // The record names the receiver as the store knows him, not as the client wrote.
    EXPECT_NE(visitor->sink.find("OnGiftRecord")->arg(8), QStringLiteral("随便写的名字"));
    EXPECT_EQ(visitor->sink.find("OnGiftRecord")->num(6), 50'000'000);

    give(*vip, Visitor.number, Ingot, 3);
    ASSERT_TRUE(visitor->sink.waitFor("OnGiftRecord", [](const Event &e) { return e.num(2) == Ingot; }));
    EXPECT_EQ(account(Visitor.number).coins, visitorBefore.coins + 50'000'300);
    EXPECT_EQ(account(Visitor.number).points, visitorBefore.points);
    // The cheque beyond what is left is refused whole.
    vip->engine->GiveCheque(Visitor.number, Cheque, 1001, n.constData());
    EXPECT_TRUE(vip->sink.waitForLine(QStringLiteral("您的金币不足")));
    EXPECT_EQ(account(Vip.number).coins, 10'000'000 - 300);
}

// A fairy shower reaches every member of its group but the sender, one gift each; a lucky gift pays its
// sender a multiple of its price from the service; a message travels with its gift.
TEST_F(RoomGiftsTest, GroupsLuckAndMessages)
{
    RoomPlatform lucky{[](PlatformConfig &c) {
        adjust(c);
        c.luckyReturnPercent = 100;
        c.luckyChancePercent = 100; // kept below the return: 99 %
    }};
    ASSERT_TRUE(lucky.started);
    auto enter = [&](const Demo &who) {
        auto c = std::make_unique<RoomClient>();
        EXPECT_TRUE(c->enterAndWait(lucky.roomPort(), 1003, who.number, QString::fromLatin1(who.password)));
        return c;
    };
    auto vip = enter(Vip);
    auto host = enter(Host);
    auto visitor = enter(Visitor);
    auto manager = enter(Manager);
    ASSERT_TRUE(vip->waitPresent(Manager.number));
    AccountStore &store = lucky.platform->store();
    const qint32 vipCoins = store.findByNumber(Vip.number)->coins;

    // "注册用户以上": every registered member present but the sender.
    give(*vip, giftcatalogue::RegisteredAndAbove, Fairy, 7);
    for (RoomClient *c : {host.get(), visitor.get(), manager.get()})
        ASSERT_TRUE(c->sink.waitFor("OnGiftRecord", [](const Event &e) { return e.num(2) == Fairy; }));
    ASSERT_TRUE(waitUntil([&] { return vip->sink.count("OnGiftRecord") == 3; }));
    EXPECT_EQ(vip->sink.find("OnGiftRecord")->num(4), 1) << "one each, whatever count was asked";
    EXPECT_EQ(store.findByNumber(Vip.number)->coins, vipCoins - 3000);
    // "所有主持": the host alone.
    give(*vip, giftcatalogue::AllHosts, Fairy, 1);
    ASSERT_TRUE(waitUntil([&] { return host->sink.count("OnGiftRecord") == 2; }));
    EXPECT_EQ(store.findByNumber(Vip.number)->coins, vipCoins - 4000);
    EXPECT_EQ(visitor->sink.count("OnGiftRecord"), 1);

    // Luck nearly always strikes here (99 %): a multiple of what was paid for the count sent (2 x 10 coins),
    // between 1 and 500, reaches the sender.
    const qint64 row = lucky.platform->roomService()->giftLedger().lastRow();
    int sent = 0;
    GiftLedger &ledger = lucky.platform->roomService()->giftLedger();
    while (sent < 10 && ledger.totals(row).bonusCoins == 0) {
        const int before = vip->sink.count("OnGiftRecord");
        give(*vip, Visitor.number, Clover, 2);
        ++sent;
        ASSERT_TRUE(waitUntil([&] { return vip->sink.count("OnGiftRecord") > before; }));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(vip->sink.waitForLine(QStringLiteral("倍奖励")));
    const GiftLedger::Totals t = ledger.totals(row);
    EXPECT_EQ(t.senderCoins, 20 * sent);
    EXPECT_GE(t.bonusCoins, 20);
    EXPECT_LE(t.bonusCoins, 500 * 20 * sent);
    EXPECT_EQ(t.bonusCoins % 20, 0) << "the multiple counts the whole count sent";
    EXPECT_EQ(store.findByNumber(Vip.number)->coins, vipCoins - 4000 - 20 * sent + t.bonusCoins);

    give(*vip, Visitor.number, HeartCard, 1, QStringLiteral("  生日快乐  "));
    EXPECT_TRUE(visitor->sink.waitForLine(QStringLiteral("赠言：生日快乐")));
    give(*vip, Visitor.number, HeartCard, 1, QStringLiteral("这是一段超过二十个汉字的赠言所以服务应该拒绝它发送"));
    EXPECT_TRUE(vip->sink.waitForLine(QStringLiteral("赠言不能超过20个字。")));
}

// A world prop is told in every room, the sender's own included.
TEST_F(RoomGiftsTest, WorldPropsAreAnnouncedInEveryRoom)
{
    auto vip = entered(Vip);
    auto visitor = entered(Visitor);
    auto elsewhere = entered(Owner, 1001);
    ASSERT_TRUE(vip->engine && visitor->engine && elsewhere->engine);
    ASSERT_TRUE(vip->waitPresent(Visitor.number));
    const qint32 before = account(Vip.number).coins;
    give(*vip, Visitor.number, WorldFlower, 2, QStringLiteral("早上好"), 1);
    for (RoomClient *c : {vip.get(), visitor.get(), elsewhere.get()})
        ASSERT_TRUE(c->sink.waitFor("OnHornLine", [](const Event &e) { return e.arg(0).contains(QStringLiteral("【世界道具】")); }));
    EXPECT_TRUE(elsewhere->sink.find("OnHornLine")->arg(0).contains(QStringLiteral("2朵世界之花：早上好")));
    EXPECT_EQ(account(Vip.number).coins, before - 2000);
    ASSERT_TRUE(visitor->sink.waitFor("OnGiftRecord"));
    EXPECT_EQ(elsewhere->sink.count("OnGiftRecord"), 0);
}

// With a share below 100 %, a receiver earns exactly that share of what the sender pays (points for
// ordinary gifts, coins for coin gifts), while a cheque still hands over its whole amount.
TEST_F(RoomGiftsTest, ReceiversEarnTheConfiguredShareExactly)
{
    RoomPlatform eighty{[](PlatformConfig &c) {
        adjust(c);
        c.giftEarnPercent = 80;
    }};
    ASSERT_TRUE(eighty.started);
    AccountStore &store = eighty.platform->store();
    AccountRecord after;
    ASSERT_TRUE(store.adjustBalance(Vip.number, 30'000'000 - store.findByNumber(Vip.number)->coins, 0, &after));
    auto enter = [&](const Demo &who) {
        auto c = std::make_unique<RoomClient>();
        EXPECT_TRUE(c->enterAndWait(eighty.roomPort(), 1003, who.number, QString::fromLatin1(who.password)));
        return c;
    };
    auto vip = enter(Vip);
    auto visitor = enter(Visitor);
    ASSERT_TRUE(vip->waitPresent(Visitor.number));

    struct Row
    {
        const char *what;
        int gift;
        int count; // for a cheque: units of ten thousand coins
        qint64 coins, points; // what the receiver earns
    };
    const Row rows[] = {
        {"7 roses, 70 coins", Rose, 7, 0, 56},
        {"one rose, 10 coins", Rose, 1, 0, 8},
        {"3 ingots, 300 coins", Ingot, 3, 240, 0},
        {"a cheque of 500,000 coins", Cheque, 50, 500'000, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const AccountRecord before = *store.findByNumber(Visitor.number);
        const int records = visitor->sink.count("OnGiftRecord");
        if (r.gift == Cheque) {
            const QByteArray n = gbk::encode(QStringLiteral("游客"));
            vip->engine->GiveCheque(Visitor.number, Cheque, r.count, n.constData());
        } else {
            vip->engine->GiveGift(Visitor.number, r.gift, r.count, "", 0);
        }
        ASSERT_TRUE(waitUntil([&] { return visitor->sink.count("OnGiftRecord") == records + 1; }));
        const AccountRecord now = *store.findByNumber(Visitor.number);
        EXPECT_EQ(now.coins - before.coins, r.coins);
        EXPECT_EQ(now.points - before.points, r.points);
    }
}

} // namespace
