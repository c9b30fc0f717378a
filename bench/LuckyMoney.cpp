// Lucky gifts through the room service, platform in-process, real engines (libClientModule.so) on loopback:
// what the service pays its senders back, against what they spent.
//
//   lucky_money [senders] [lucky gifts per sender] [rounds]   (default 10, 1000, 5)
//
// Each round every sender gives his lucky gifts (the 10-coin 幸运草, a count of 1 to 9) to the next member;
// the ledger then says what the senders paid, what the service paid back and what that makes per 10,000
// lucky gifts. Not timed.
#include "GiftLedger.h"
#include "GiftRoom.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using benchwait::waitUntil;

using giftroom::Member;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int senders = argc > 1 ? std::clamp(atoi(argv[1]), 2, 500) : 10;
    const int perSender = argc > 2 ? std::clamp(atoi(argv[2]), 1, 100000) : 1000;
    const int rounds = argc > 3 ? std::clamp(atoi(argv[3]), 1, 100) : 5;
    constexpr int Clover = 121; // lucky gift, 10 coins

    giftroom::GiftRoom room;
    if (!room.start(senders, QStringLiteral("lucky"), 100'000'000))
        return 1;
    Platform &platform = *room.platform;
    const PlatformConfig &config = room.config;
    std::vector<std::unique_ptr<Member>> &members = room.members;
    std::printf("lucky gifts: return %d %%, chance %d %%, top multiple %d\n", config.luckyReturnPercent,
                config.luckyChancePercent, config.luckyMaxMultiple);

    QRandomGenerator rng(11);
    qint64 allSpent = 0, allPaid = 0, allGifts = 0;
    for (int round = 0; round < rounds; ++round) {
        const qint64 firstRow = platform.roomService()->giftLedger().lastRow();
        for (auto &m : members)
            m->sink.sentRecords = m->sink.refusals = 0;
        for (int g = 0; g < perSender; ++g)
            for (int s = 0; s < senders; ++s)
                members[size_t(s)]->engine->GiveGift(int(members[size_t((s + 1) % senders)]->number), Clover,
                                                     1 + int(rng.bounded(9)), "", 0);
        if (!waitUntil([&] {
                return std::all_of(members.begin(), members.end(),
                                   [&](const auto &m) { return m->sink.sentRecords + m->sink.refusals >= perSender; });
            }, 600000)) {
            std::fprintf(stderr, "not every gift was answered\n");
            return 1;
        }
        const GiftLedger::Totals t = platform.roomService()->giftLedger().totals(firstRow);
        allSpent += t.senderCoins;
        allPaid += t.bonusCoins;
        allGifts += t.rows;
        std::printf("round %d: %lld lucky gifts, senders paid %lld coins, the service paid back %lld (%.1f %%): "
                    "%+.0f coins per 10,000 lucky gifts\n",
                    round + 1, qlonglong(t.rows), qlonglong(t.senderCoins), qlonglong(t.bonusCoins),
                    100.0 * double(t.bonusCoins) / double(std::max<qint64>(1, t.senderCoins)),
                    double(t.bonusCoins - t.senderCoins) * 10000.0 / double(std::max<qint64>(1, t.rows)));
    }
    std::printf("all: %lld lucky gifts, paid back %.1f %% of %lld coins: %+.0f coins created per 10,000 lucky gifts "
                "(the senders' coins; what receivers earn is apart)\n",
                qlonglong(allGifts), 100.0 * double(allPaid) / double(std::max<qint64>(1, allSpent)), qlonglong(allSpent),
                double(allPaid - allSpent) * 10000.0 / double(std::max<qint64>(1, allGifts)));
    for (auto &m : members)
        m->engine->Shutdown();
    return 0;
}
