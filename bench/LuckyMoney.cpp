// Lucky gifts through the room service, platform in-process, real engines (libClientModule.so) on loopback:
// what the service pays its senders back, against what they spent.
//
//   lucky_money [senders] [lucky gifts per sender] [rounds]   (default 10, 1000, 5)
//
// Each round every sender gives his lucky gifts (the 10-coin 幸运草, a count of 1 to 9) to the next member;
// the ledger then says what the senders paid, what the service paid back and what that makes per 10,000
// lucky gifts. Not timed.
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int senders = argc > 1 ? std::clamp(atoi(argv[1]), 2, 500) : 10;
    const int perSender = argc > 2 ? std::clamp(atoi(argv[2]), 1, 100000) : 1000;
    const int rounds = argc > 3 ? std::clamp(atoi(argv[3]), 1, 100) : 5;
    constexpr int Clover = 121; // lucky gift, 10 coins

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
    qputenv("QV_PLATFORM_CA", platform.authorityFile().toLocal8Bit());
    const uint32_t loopback = qToBigEndian(QHostAddress(QHostAddress::LocalHost).toIPv4Address());

    std::vector<std::unique_ptr<Member>> members;
    for (int i = 0; i < senders; ++i) {
        auto m = std::make_unique<Member>();
        const auto a = platform.store().createAccount(QStringLiteral("lucky%1").arg(i), QStringLiteral("pw"), false, 0, &error);
        AccountRecord after;
        if (!a || !platform.store().adjustBalance(a->number, 100'000'000, 0, &after)) {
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
