// What one member can make the media server hold is bounded: streams received per key and per address,
// an offer answered in time, and no Janus room left behind by a holder whose publish request went at once.
#include "JanusClient.h"
#include "MediaTestSupport.h"

#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace mediatest;

namespace {

class MediaLimits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("QV_AV_SYNTHETIC", "1");
        qputenv("QV_AV_AUDIO_SINK", "fakesink sync=true");
        ASSERT_TRUE(p.ready()) << qPrintable(p.problem());
    }
    std::unique_ptr<RoomClient> entered(const Demo &who)
    {
        auto c = std::make_unique<RoomClient>();
        EXPECT_TRUE(c->enterAndWait(p.roomPort(), 1001, who.number, QString::fromLatin1(who.password))) << who.number;
        EXPECT_TRUE(waitUntil([&] { return !keyOf(*c).isEmpty(); }));
        return c;
    }
    // A watch request; the signalling stays open for what follows.
    std::unique_ptr<RawSignal> watch(RoomClient &c, int stream)
    {
        auto s = std::make_unique<RawSignal>(p.signalPort());
        s->send({{"op", "watch"}, {"key", tokenOf(c)}, {"stream", stream}});
        return s;
    }
    // Whether the media server has a room of that number, asked on a session of the test's own.
    std::optional<bool> janusRoomExists(int room)
    {
        JanusClient janus(p.platform->janusServer()->apiSocket(), p.platform->janusServer()->apiSecret());
        janus.start();
        if (!waitUntil([&] { return janus.isReady(); }))
            return std::nullopt;
        quint64 handle = 0;
        janus.attach([&](quint64 h, const QString &) { handle = h; });
        if (!waitUntil([&] { return handle != 0; }))
            return std::nullopt;
        std::optional<bool> exists;
        janus.message(handle, {{"request", "exists"}, {"room", room}}, {},
                      [&](bool ok, const QString &, const QJsonObject &data, const QJsonObject &) {
                          if (ok)
                              exists = data.value("exists").toBool();
                      });
        waitUntil([&] { return exists.has_value(); });
        return exists;
    }

    MediaPlatform p{[](PlatformConfig &c) {
        c.mediaWatchesPerKey = 2;
        c.mediaRequestsPerAddress = 6;
        c.mediaAnswerSeconds = 2;
    }};
};

} // namespace

TEST_F(MediaLimits, AKeyAndAnAddressHoldFewStreamsAndAnUnansweredOfferIsClosed)
{
    auto owner = entered(Owner);
    auto manager = entered(Manager);
    auto host = entered(Host);
    auto vip = entered(Vip);
    auto visitor = entered(Visitor);
    auto admin = entered(Admin);
    for (const auto &[c, who] : {std::pair{owner.get(), Owner}, std::pair{manager.get(), Manager}, std::pair{host.get(), Host}}) {
        c->engine->OpenMic(1);
        ASSERT_TRUE(vip->sink.waitFor("OnMicTaken", [&](const Event &e) { return e.num(0) == who.number; }));
    }
    const int a = streamOf(*vip, Owner.number), b = streamOf(*vip, Manager.number), c = streamOf(*vip, Host.number);
    AV sender;
    ASSERT_EQ(sender.open(keyOf(*owner), a, true), 0);
    ASSERT_TRUE(waitUntil([&] { return sender.sink.videoOut > 0; }, 10000));
    MediaBroker *broker = p.platform->mediaBroker();

    // One key: stream a is offered, b waits for its holder, a third stream is refused.
    auto watchA = watch(*vip, a);
    ASSERT_EQ(watchA->next(10000).value("op").toString(), QStringLiteral("offer"));
    auto watchB = watch(*vip, b);
    ASSERT_TRUE(waitUntil([&] { return broker->requestCount() == 3; }));
    auto watchC = watch(*vip, c);
    const QJsonObject refused = watchC->next();
    EXPECT_EQ(refused.value("code").toInt(), 429) << qPrintable(refused.value("text").toString());
    EXPECT_TRUE(watchC->closed());

    // Asking again for the same stream replaces the older request instead of adding one: however often a
    // key asks, it holds two requests at most, and the newest one is offered the stream.
    std::vector<std::unique_ptr<RawSignal>> again;
    for (int i = 0; i < 12; ++i)
        again.push_back(watch(*vip, a));
    EXPECT_EQ(watchA->next().value("op").toString(), QStringLiteral("ended"));
    for (size_t i = 0; i + 1 < again.size(); ++i) {
        QJsonObject m = again[i]->next(10000);
        if (m.value("op").toString() == QLatin1String("offer")) // offered before the next one came
            m = again[i]->next(10000);
        EXPECT_EQ(m.value("op").toString(), QStringLiteral("ended")) << i;
        EXPECT_TRUE(again[i]->closed()) << i;
    }
    RawSignal *kept = again.back().get();
    ASSERT_EQ(kept->next(10000).value("op").toString(), QStringLiteral("offer"));
    EXPECT_EQ(broker->requestCount(), 3) << "the holder's stream and the key's two";

    // One address: six requests in all (the holder's, the key's two, and three of other keys).
    auto v1 = watch(*visitor, a);
    auto v2 = watch(*visitor, b);
    auto a1 = watch(*admin, b);
    ASSERT_TRUE(waitUntil([&] { return broker->requestCount() == 6; }));
    auto a2 = watch(*admin, c);
    EXPECT_EQ(a2->next().value("code").toInt(), 429);
    EXPECT_EQ(v1->next(10000).value("op").toString(), QStringLiteral("offer"));

    // Nobody answers the offers: after the answer time their handles go and the address may ask again.
    const QJsonObject late = kept->next(6000);
    EXPECT_EQ(late.value("code").toInt(), 408) << qPrintable(late.value("text").toString());
    EXPECT_TRUE(kept->closed());
    EXPECT_EQ(v1->next(6000).value("code").toInt(), 408);
    EXPECT_TRUE(waitUntil([&] { return broker->requestCount() == 4; })) << broker->requestCount();
    auto retry = watch(*admin, c);
    EXPECT_TRUE(waitUntil([&] { return broker->requestCount() == 5; })) << "waiting for its holder, not refused";
    EXPECT_GE(broker->refusedCount(), 2);
}

TEST_F(MediaLimits, ARoomIsDestroyedWhenItsPublisherGoesWhileItIsMade)
{
    auto owner = entered(Owner);
    // Each try takes the microphone anew (a new stream number), asks to publish and closes at once.
    QList<int> streams;
    for (int i = 0; i < 10; ++i) {
        const int before = owner->sink.count("OnMicTaken");
        owner->engine->OpenMic(1);
        ASSERT_TRUE(waitUntil([&] { return owner->sink.count("OnMicTaken") > before; }));
        const Event *taken = nullptr;
        for (const Event &e : owner->sink.events)
            if (e.name == "OnMicTaken")
                taken = &e;
        ASSERT_TRUE(taken);
        streams << taken->num(6);
        RawSignal s(p.signalPort());
        s.send({{"op", "publish"}, {"key", tokenOf(*owner)}, {"stream", streams.last()}, {"sdp", "v=0\r\n"}});
        s.close();
        ASSERT_TRUE(s.closed());
        owner->engine->CloseMic();
        ASSERT_TRUE(waitUntil([&] { return p.platform->mediaBroker()->peerCount() == 0; }));
    }
    ASSERT_EQ(QSet<int>(streams.begin(), streams.end()).size(), streams.size());
    QTest::qWait(500); // what the media server was still making
    for (int stream : streams) {
        const auto exists = janusRoomExists(stream);
        ASSERT_TRUE(exists.has_value());
        EXPECT_FALSE(*exists) << "room " << stream << " was left behind";
    }
}
