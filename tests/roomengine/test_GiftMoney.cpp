// Money is never lost or created by gifts: many clients give each other gifts at once, and the sum of all
// coins and points in the store changes by exactly what the ledger says the transactions moved (the
// service's lucky payouts and the receivers' earnings against the senders' coins), no balance goes
// negative, and each client's last balance line equals the store.
#include "RoomTestSupport.h"

#include "GiftLedger.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace roomtest;

namespace {

TEST(GiftMoney, ManyClientsGivingAtOnceNeitherLoseNorCreateMoney)
{
    constexpr int Clients = 50;
    constexpr int Gifts = 2000;
    RoomPlatform p([](PlatformConfig &c) {
        c.giftCatalogue = QStringLiteral(QV_PROGRAM_DIR "/GiftItem/gift.xml");
        c.worldGiftCatalogue = QStringLiteral(QV_PROGRAM_DIR "/GiftItem/WorldGift.xml");
        c.luckyChancePercent = 30;
        c.giftEarnPercent = 80; // the receivers earn less than the senders pay: the ledger must say by how much
        c.roomMaxConnectionsPerAddress = Clients + 4;
        c.checkBurst = Clients * 2; // fifty members enter from one address at once
    });
    ASSERT_TRUE(p.started) << p.startError.toStdString();
    AccountStore &store = p.platform->store();

    // Fifty members with a few thousand coins each, so that some gifts are refused for want of money.
    QList<quint32> numbers;
    QRandomGenerator rng(20261213);
    for (int i = 0; i < Clients; ++i) {
        QString error;
        const auto a = store.createAccount(QStringLiteral("送礼%1").arg(i), QStringLiteral("pw%1").arg(i), false, 0, &error);
        ASSERT_TRUE(a) << error.toStdString();
        AccountRecord after;
        ASSERT_TRUE(store.adjustBalance(a->number, 500 + rng.bounded(4000), rng.bounded(100), &after));
        numbers.append(a->number);
    }
    std::vector<std::unique_ptr<RoomClient>> clients;
    for (int i = 0; i < Clients; ++i) {
        clients.push_back(std::make_unique<RoomClient>());
        ASSERT_TRUE(clients.back()->engine);
        clients.back()->enter(p.roomPort(), 1003, int(numbers[i]), QStringLiteral("pw%1").arg(i));
    }
    ASSERT_TRUE(waitUntil([&] {
        for (const auto &c : clients)
            if (c->sink.count("OnRoomEntered") != 1)
                return false;
        return true;
    }, 30000)) << [&] {
        for (const auto &c : clients)
            if (const Event *e = c->sink.find("OnLoginFailed"))
                return e->arg(0).toStdString();
        return std::string("no refusal");
    }();
    ASSERT_TRUE(waitUntil([&] { return p.platform->roomService()->memberCount(1003) == Clients; }, 10000));

    auto sumOfAll = [&] {
        qint64 sum = 0;
        for (quint32 n : numbers) {
            const AccountRecord a = *store.findByNumber(n);
            sum += qint64(a.coins) + a.points;
        }
        return sum;
    };
    const qint64 before = sumOfAll();
    const qint64 firstRow = p.platform->roomService()->giftLedger().lastRow();

    // Ordinary, lucky and coin gifts, all at once from everybody, without waiting for answers.
    const int giftsOnOffer[] = {1, 2, 3, 21, 41, 62, 121, 122, 123, 124, 5};
    QList<int> sentBy(Clients, 0);
    for (int g = 0; g < Gifts; ++g) {
        const int from = int(rng.bounded(Clients));
        int to = int(rng.bounded(Clients - 1));
        if (to >= from)
            ++to;
        const int gift = giftsOnOffer[rng.bounded(int(std::size(giftsOnOffer)))];
        const int count = 1 + int(rng.bounded(12));
        clients[size_t(from)]->engine->GiveGift(int(numbers[to]), gift, count, "", 0);
        ++sentBy[from];
    }
    // Every gift is answered: a record for its sender or a line saying why not.
    auto answered = [&](int i) {
        const RecordingSink &s = clients[size_t(i)]->sink;
        int n = 0;
        for (const Event &e : s.events) {
            if (e.name == "OnGiftRecord" && e.num(0) == int(numbers[i]))
                ++n;
            else if (e.name == "OnChatLine" && e.arg(0).contains(QStringLiteral("赠送失败")))
                ++n;
        }
        return n;
    };
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < Clients; ++i)
            if (answered(i) < sentBy[i])
                return false;
        return true;
    }, 120000));
    // The last balances may still be on their way.
    QCoreApplication::processEvents();

    const GiftLedger::Totals t = p.platform->roomService()->giftLedger().totals(firstRow);
    const qint64 after = sumOfAll();
    EXPECT_GT(t.rows, Gifts / 4) << "most gifts went through";
    EXPECT_LT(t.rows, Gifts) << "some were refused for want of coins";
    EXPECT_GT(t.bonusCoins, 0) << "some lucky gifts paid out";
    EXPECT_EQ(after - before, t.netChange());

    int refused = 0;
    qint64 spentSeen = 0;
    for (int i = 0; i < Clients; ++i) {
        const AccountRecord a = *store.findByNumber(numbers[i]);
        EXPECT_GE(a.coins, 0);
        EXPECT_GE(a.points, 0);
        const RecordingSink &s = clients[size_t(i)]->sink;
        ASSERT_TRUE(waitUntil([&] {
            const Event *last = nullptr;
            for (const Event &e : s.events)
                if (e.name == "OnBalance")
                    last = &e;
            return last && last->num(0) == a.coins && last->num(1) == a.points;
        }, 5000)) << "client " << i << " ends on the store's balance";
        EXPECT_EQ(+clients[size_t(i)]->engine->GetMyUser()->Money, a.coins);
        for (const Event &e : s.events) {
            if (e.name == "OnGiftRecord" && e.num(0) == int(numbers[i]))
                spentSeen -= e.num(5);
            if (e.name == "OnChatLine" && e.arg(0).contains(QStringLiteral("赠送失败")))
                ++refused;
        }
    }
    EXPECT_EQ(spentSeen, t.senderCoins) << "what the senders were told they paid is what the ledger took";
    EXPECT_EQ(refused + int(t.rows), Gifts);
    ::testing::Test::RecordProperty("transactions", int(t.rows));
    ::testing::Test::RecordProperty("refused", refused);
    ::testing::Test::RecordProperty("lucky_payout_coins", QString::number(t.bonusCoins).toStdString());
    ::testing::Test::RecordProperty("net_change", QString::number(t.netChange()).toStdString());
}

} // namespace
