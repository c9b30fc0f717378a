// Gifts through the room service, platform in-process, real engines (libClientModule.so) on loopback:
//
//   gift_bench [senders] [gifts per sender] [latency rounds]   (default 50, 40, 200)
//
// 1. Throughput: every sender gives its gifts to random other members at once; transactions per second from
//    the first request until every sender has its own record of every gift (each is one SQLite transaction
//    and is told to the whole room).
// 2. Click to the receiver's record: one member gives one gift, the time until the receiver's engine reports
//    the record, one at a time; median and 95th percentile.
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

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[size_t(std::min<double>(v.size() - 1, p * (v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int senders = argc > 1 ? std::clamp(atoi(argv[1]), 2, 500) : 50;
    const int perSender = argc > 2 ? std::clamp(atoi(argv[2]), 1, 10000) : 40;
    const int rounds = argc > 3 ? std::clamp(atoi(argv[3]), 1, 10000) : 200;

    giftroom::GiftRoom room;
    if (!room.start(senders, QStringLiteral("bench"), 10'000'000))
        return 1;
    Platform &platform = *room.platform;
    std::vector<std::unique_ptr<Member>> &members = room.members;

    // 1. Throughput.
    QRandomGenerator rng(7);
    const int cheap[] = {1, 2, 21, 41, 121};
    const qint64 firstRow = platform.roomService()->giftLedger().lastRow();
    QElapsedTimer t;
    t.start();
    for (int g = 0; g < perSender; ++g)
        for (int s = 0; s < senders; ++s) {
            int to = int(rng.bounded(senders - 1));
            if (to >= s)
                ++to;
            members[size_t(s)]->engine->GiveGift(int(members[size_t(to)]->number), cheap[rng.bounded(5)], 1 + int(rng.bounded(9)), "", 0);
        }
    const bool done = waitUntil([&] {
        return std::all_of(members.begin(), members.end(),
                           [&](const auto &m) { return m->sink.sentRecords + m->sink.refusals >= perSender; });
    }, 600000);
    const double seconds = t.nsecsElapsed() / 1e9;
    const GiftLedger::Totals totals = platform.roomService()->giftLedger().totals(firstRow);
    if (!done) {
        std::fprintf(stderr, "not every gift was answered\n");
        return 1;
    }
    std::printf("throughput: %d senders, %d gifts, %lld transactions in %.3f s = %.0f transactions/s (each told to %d members)\n",
                senders, senders * perSender, qlonglong(totals.rows), seconds, totals.rows / seconds, senders);

    // 2. Click to the receiver's record.
    Member &from = *members[0];
    Member &to = *members[1];
    std::vector<double> us;
    for (int i = 0; i < rounds; ++i) {
        const int before = to.sink.receivedRecords;
        QElapsedTimer c;
        c.start();
        from.engine->GiveGift(int32_t(to.number), 1, 1, "", 0);
        if (!waitUntil([&] { return to.sink.receivedRecords > before; }, 10000)) {
            std::fprintf(stderr, "no record\n");
            return 1;
        }
        us.push_back(c.nsecsElapsed() / 1e3);
    }
    std::printf("click to receiver's record (%d members in the room, %d rounds): median %.0f us, p95 %.0f us, max %.0f us\n",
                senders, rounds, percentile(us, 0.5), percentile(us, 0.95), percentile(us, 1.0));

    for (auto &m : members)
        m->engine->Shutdown();
    return 0;
}
