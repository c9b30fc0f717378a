/*
 * Builds the room for the gift benches: a platform in a temporary folder on loopback with ports
 * left at 0, then, for each sender, an account holding the given coins and an engine connected to
 * room 1003. Each member's CountingSink tallies what its engine reports, and the benches poll
 * these tallies to know when their work is done. start must return true before members is used. On
 * the first failure it returns false and keeps the members already made.
 */
#pragma once
// A room of gift senders for the gift benches: the platform in-process with the installation's gift
// catalogues, no media and everything on loopback, and `senders` real engines (libClientModule.so) in room
// 1003, each an account of its own with the coins given.
#include "AccountStore.h"
#include "ClientEngineHelper.h"
#include "EventWait.h"
#include "LoginPackets.h"
#include "NullViewSink.h"
#include "Platform.h"

#include <QHostAddress>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace giftroom {

struct CountingSink : NullViewSink
{
    // The member's account number, set in start before the engine connects, so OnGiftRecord can
    // tell the gifts it sent from the gifts it received.
    int32_t me = 0;
    int entered = 0;
    int sentRecords = 0;
    int receivedRecords = 0;
    int refusals = 0;
    void OnRoomEntered(const char *, int32_t, int32_t, int32_t, int32_t, int16_t, int32_t) override { ++entered; }
    void OnGiftRecord(int32_t sender, int32_t receiver, const char *, const char *, int32_t, int32_t, int32_t,
                      const char *, int32_t, int32_t) override
    {
        // A gift to oneself would raise both tallies; GiftBench always picks a receiver other than
        // the sender.
        sentRecords += sender == me;
        receivedRecords += receiver == me;
    }
    // A chat line holding this byte sequence counts as a refusal, so GiftBench treats a refused
    // gift as answered, the same as a sent record.
    void OnChatLine(const char *html, uint8_t, int16_t) override
    {
        // "赠送失败" in GBK.
        refusals += QByteArray(html).contains("\xD4\xF9\xCB\xCD\xCA\xA7\xB0\xDC");
    }
};

// Members are kept behind unique_ptr, so each sink keeps its address while the vector grows; that
// address is handed to the engine through SetViewSink.
struct Member
{
    std::unique_ptr<TClientEngineHelper> helper;
    CountingSink sink;
    IClientEngine *engine = nullptr;
    quint32 number = 0;
};

struct GiftRoom
{
    QTemporaryDir dir;
    PlatformConfig config;
    std::unique_ptr<Platform> platform;
    std::vector<std::unique_ptr<Member>> members;

    // Starts the platform and enters every member; false with the reason on standard error.
    bool start(int senders, const QString &namePrefix, qint64 coins)
    {
        QString error;
        PlatformConfig::load(QString(), dir.path(), config, &error);
        // Port 0 lets each service take a free port; the room port is read back from the room
        // service after start.
        config.loginPort = config.webPort = config.roomPort = 0;
        config.passwordIterations = 1000;
        config.mediaEnabled = false;
        config.mediaAddress = QHostAddress(QHostAddress::LocalHost);
        config.mediaPort = 0;
        config.checkBurst = senders * 2;
        config.roomMaxConnectionsPerAddress = senders + 4;
        config.giftCatalogue = QStringLiteral(QV_PROGRAM_DIR "/GiftItem/gift.xml");
        config.worldGiftCatalogue = QStringLiteral(QV_PROGRAM_DIR "/GiftItem/WorldGift.xml");
        platform = std::make_unique<Platform>(config);
        if (!platform->start(&error)) {
            std::fprintf(stderr, "platform: %s\n", qPrintable(error));
            return false;
        }
        const quint16 port = platform->roomService()->port();
        // The engines speak TLS and trust only the platform's authority (the real client's platform-ca.pem).
        qputenv("QV_PLATFORM_CA", platform->authorityFile().toLocal8Bit());
        // The loopback address in network byte order, which is the form the entry's server list
        // takes.
        const uint32_t loopback = qToBigEndian(QHostAddress(QHostAddress::LocalHost).toIPv4Address());
        for (int i = 0; i < senders; ++i) {
            auto m = std::make_unique<Member>();
            const auto a = platform->store().createAccount(namePrefix + QString::number(i), QStringLiteral("pw"), false, 0, &error);
            AccountRecord after;
            if (!a || !platform->store().adjustBalance(a->number, coins, 0, &after)) {
                std::fprintf(stderr, "account: %s\n", qPrintable(error));
                return false;
            }
            m->number = a->number;
            m->sink.me = int32_t(a->number);
            m->helper = std::make_unique<TClientEngineHelper>(QStringLiteral(QV_PROGRAM_DIR));
            if (!m->helper->CreateInstance()) {
                std::fprintf(stderr, "engine: %s\n", qPrintable(m->helper->ErrorString()));
                return false;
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
        // Waits up to 60 seconds for every sink to report exactly one entry and for the room
        // service to count all senders in room 1003.
        if (!benchwait::waitUntil([&] {
                return std::all_of(members.begin(), members.end(), [](const auto &m) { return m->sink.entered == 1; })
                       && platform->roomService()->memberCount(1003) == senders;
            }, 60000)) {
            std::fprintf(stderr, "not every member entered\n");
            return false;
        }
        return true;
    }
};

} // namespace giftroom
