// Gifts through the room service, platform in-process, real engines (libClientModule.so) on loopback:
//
//   gift_bench [senders] [gifts per sender] [latency rounds]   (default 50, 40, 200)
//
// 1. Throughput: every sender gives its gifts to random other members at once; transactions per second from
//    the first request until every sender has its own record of every gift (each is one SQLite transaction
//    and is told to the whole room).
// 2. Click to the receiver's record: one member gives one gift, the time until the receiver's engine reports
//    the record, one at a time; median and 95th percentile.
#include "AccountStore.h"
#include "ClientEngineInf.h"
#include "EventWait.h"
#include "GiftLedger.h"
#include "LoginPackets.h"
#include "NullViewSink.h"
#include "Platform.h"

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

struct CountingSink : NullViewSink
{
    int32_t me = 0;
    int entered = 0;
    int sentRecords = 0;
    int receivedRecords = 0;
    int refusals = 0;
    void OnRoomEntered(const char *, int32_t, int32_t, int32_t, int32_t, int16_t, int32_t) override { ++entered; }
    void OnGiftRecord(int32_t sender, int32_t receiver, const char *, const char *, int32_t, int32_t, int32_t,
                      const char *, int32_t, int32_t) override
    {
        sentRecords += sender == me;
        receivedRecords += receiver == me;
    }
    void OnChatLine(const char *html, uint8_t, int16_t) override
    {
        // "赠送失败" in GBK.
        refusals += QByteArray(html).contains("\xD4\xF9\xCB\xCD\xCA\xA7\xB0\xDC");
    }
};

struct Member
{
    std::unique_ptr<TClientEngineHelper> helper;
    CountingSink sink;
    IClientEngine *engine = nullptr;
    quint32 number = 0;
};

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

    QTemporaryDir dir;
    PlatformConfig config;
    QString error;
    PlatformConfig::load(QString(), dir.path(), config, &error);
    config.loginPort = config.webPort = config.roomPort = 0;
    config.passwordIterations = 1000;
    config.mediaEnabled = false;
    config.mediaAddress = QHostAddress(QHostAddress::LocalHost);
    config.mediaPort = 0;
    config.janusApiPort = 0;
    config.checkBurst = senders * 2;
    config.roomMaxConnectionsPerAddress = senders + 4;
    config.giftCatalogue = QStringLiteral(QV_PROGRAM_DIR "/GiftItem/gift.xml");
    config.worldGiftCatalogue = QStringLiteral(QV_PROGRAM_DIR "/GiftItem/WorldGift.xml");
    Platform platform(config);
    if (!platform.start(&error)) {
        std::fprintf(stderr, "platform: %s\n", qPrintable(error));
        return 1;
    }
    const quint16 port = platform.roomService()->port();
    // The engines speak TLS and trust only the platform's authority (the real client's platform-ca.pem).
    qputenv("QV_PLATFORM_CA", platform.authorityFile().toLocal8Bit());
    const uint32_t loopback = qToBigEndian(QHostAddress(QHostAddress::LocalHost).toIPv4Address());

    std::vector<std::unique_ptr<Member>> members;
    for (int i = 0; i < senders; ++i) {
        auto m = std::make_unique<Member>();
        const auto a = platform.store().createAccount(QStringLiteral("bench%1").arg(i), QStringLiteral("pw"), false, 0, &error);
        AccountRecord after;
        if (!a || !platform.store().adjustBalance(a->number, 10'000'000, 0, &after)) {
            std::fprintf(stderr, "account: %s\n", qPrintable(error));
            return 1;
        }
        m->number = a->number;
        m->sink.me = int32_t(a->number);
        m->helper = std::make_unique<TClientEngineHelper>(QStringLiteral(QV_PROGRAM_DIR));
        if (!m->helper->CreateInstance()) {
            std::fprintf(stderr, "engine: %s\n", qPrintable(m->helper->ErrorString()));
            return 1;
        }
        m->engine = m->helper->Engine();
        m->engine->SetViewSink(&m->sink);
        TRoomEntry e;
        e.RoomNumber = 1003;
        e.Account = int(a->number);
        e.PasswordDigest = loginpkt::PasswordDigest(QStringLiteral("pw"));
        e.Port = port;
        e.Servers = {loopback};
        ConnectRoomEngine(m->engine, e, 0);
        members.push_back(std::move(m));
    }
    if (!waitUntil([&] {
            return std::all_of(members.begin(), members.end(), [](const auto &m) { return m->sink.entered == 1; })
                   && platform.roomService()->memberCount(1003) == senders;
        }, 60000)) {
        std::fprintf(stderr, "not every member entered\n");
        return 1;
    }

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
