// Sound and picture from one user's engine to another's through the platform's media server, on loopback.
#include "MediaTestSupport.h"
#include "CommonServices.h"
#include "Spectrum.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace mediatest;

namespace {

class MediaEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("QV_AV_SYNTHETIC", "1");
        qputenv("QV_AV_AUDIO_SINK", "fakesink sync=true");
    }
};

// The colour bars of the synthetic picture, left to right across its upper part.
const QRgb Bars[] = {qRgb(255, 255, 255), qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(0, 255, 0),
                     qRgb(255, 0, 255),   qRgb(255, 0, 0),   qRgb(0, 0, 255)};

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

TEST_F(MediaEndToEnd, APublicMicrophoneIsSeenAndHeardByAnotherMemberUntilItEnds)
{
    MediaPlatform p;
    ASSERT_TRUE(p.ready()) << qPrintable(p.problem());
    RoomClient holder, viewer;
    ASSERT_TRUE(holder.enterAndWait(p.roomPort(), 1001, Owner.number, QString::fromLatin1(Owner.password)));
    ASSERT_TRUE(viewer.enterAndWait(p.roomPort(), 1001, Vip.number, QString::fromLatin1(Vip.password)));
    ASSERT_TRUE(waitUntil([&] { return !keyOf(holder).isEmpty() && !keyOf(viewer).isEmpty(); }));
    EXPECT_TRUE(keyOf(holder).startsWith(QByteArray::number(p.signalPort()) + ':'));
    EXPECT_NE(keyOf(holder), keyOf(viewer));

    holder.engine->OpenMic(1);
    ASSERT_TRUE(viewer.sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == Owner.number; }));
    ASSERT_TRUE(holder.sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == Owner.number; }));
    const int stream = streamOf(viewer, Owner.number);
    ASSERT_GT(stream, 0);

    AV sender, receiver;
    ASSERT_TRUE(sender.engine && receiver.engine) << qPrintable(sender.error);
    ASSERT_EQ(sender.open(keyOf(holder), stream, true), 0);
    ASSERT_EQ(receiver.open(keyOf(viewer), stream, false), 0);
    receiver.engine->EnableAudio(1);

    // The sender shows its own picture at once; the receiver once the stream arrives.
    ASSERT_TRUE(waitUntil([&] { return sender.sink.videoOut > 0; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return receiver.sink.videoOut > 0; }, 15000)) << qPrintable(p.janusLog());
    EXPECT_EQ(receiver.sink.videoOut, 1) << "one first picture";

    // The stream is announced at the media server's address.
    const Event *taken = viewer.sink.find("OnMicTaken", [](const Event &e) { return e.num(0) == Owner.number; });
    EXPECT_EQ(IpToText(taken->arg(5).toUInt()), qEnvironmentVariable("QV_MEDIA_TEST_ADDRESS"));
    // Media stays on the namespace's test addresses: the engines offered nothing else.
    for (AV *av : {&sender, &receiver}) {
        const QStringList offered = av->candidates();
        ASSERT_FALSE(offered.isEmpty());
        for (const QString &c : offered)
            EXPECT_TRUE(c.startsWith(QLatin1String("10.77.0.")) || c.startsWith(QLatin1String("fe80:"))) << qPrintable(c);
    }

    // The received picture is the sender's: its colour bars, and a moving square (two captures differ).
    QTemporaryDir dir;
    ASSERT_TRUE(waitUntil([&] { return !receiver.capture(dir.filePath("a.bmp")).isNull(); }, 5000));
    QThread::msleep(300);
    const QImage first = receiver.capture(dir.filePath("a.bmp"));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(320, 240));
    for (int i = 0; i < 7; ++i) {
        const QRgb seen = first.pixel(int((i + 0.5) * 320 / 7), 50);
        EXPECT_TRUE(near(seen, Bars[i], 48)) << "bar " << i << ": " << qRed(seen) << "," << qGreen(seen) << "," << qBlue(seen);
    }
    QImage later;
    waitUntil([&] {
        later = receiver.capture(dir.filePath("b.bmp"));
        return !later.isNull() && later != first;
    }, 3000);
    EXPECT_NE(later, first) << "the picture moves";

    // The tone (440 Hz) peaks in its bin of the spectrum of what is played.
    ASSERT_TRUE(waitUntil([&] { return !receiver.sink.lastNonZero.empty(); }, 10000));
    const std::vector<int16_t> block = receiver.sink.lastNonZero;
    int peak = 0;
    double best = 0;
    for (int b = 0; b < int(block.size()) / 2; ++b) {
        const double m = std::hypot(double(block[2 * b]), double(block[2 * b + 1]));
        if (m > best) {
            best = m;
            peak = b;
        }
    }
    EXPECT_LT(std::abs(SpectrumAnalyser::binFrequency(peak) - 440.0), 93.75) << "peak at bin " << peak;
    EXPECT_GT(receiver.sink.lastVolume, 0u);

    // Silenced, the receiver reports a silent spectrum (the slot then shows no bars); zoomed, its picture
    // shows in a window of its own until zoomed again.
    receiver.engine->EnableAudio(0);
    const int blocksBefore = receiver.sink.fftBlocks;
    ASSERT_TRUE(waitUntil([&] { return receiver.sink.fftBlocks > blocksBefore + 3; }, 5000));
    EXPECT_EQ(receiver.sink.lastVolume, 0u);
    receiver.engine->EnableAudio(1);
    const auto zoomWindow = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("avngnZoom") && w->isVisible())
                return w;
        return static_cast<QWidget *>(nullptr);
    };
    receiver.engine->ZoomVideo();
    ASSERT_NE(zoomWindow(), nullptr);
    EXPECT_GE(zoomWindow()->width(), 2 * 320 - 1);
    receiver.engine->ZoomVideo();
    EXPECT_EQ(zoomWindow(), nullptr);

    // The sender's microphone mute reaches the receiver as silence; unmuted, the tone comes back.
    sender.engine->SetSendMute(1);
    EXPECT_TRUE(waitUntil([&] { return receiver.sink.lastVolume == 0; }, 5000)) << receiver.sink.lastVolume;
    sender.engine->SetSendMute(0);
    EXPECT_TRUE(waitUntil([&] { return receiver.sink.lastVolume > 1000; }, 5000)) << receiver.sink.lastVolume;
    // The receiver's playback level scales what it plays (and so its spectrum).
    receiver.engine->SetPlaybackVolume(0);
    EXPECT_TRUE(waitUntil([&] { return receiver.sink.lastVolume == 0; }, 5000)) << receiver.sink.lastVolume;
    receiver.engine->SetPlaybackVolume(65535);

    // The holder leaves the microphone: the receiver's stream ends and its picture with it.
    holder.engine->CloseMic();
    ASSERT_TRUE(viewer.sink.waitFor("OnMicLeft", [](const Event &e) { return e.num(0) == Owner.number; }));
    EXPECT_TRUE(waitUntil([&] { return receiver.capture(dir.filePath("c.bmp")).isNull(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return p.platform->mediaBroker()->peerCount() == 0; }, 5000));
}

TEST_F(MediaEndToEnd, AMediaServerThatDiesIsStartedAgainAndServesNewStreams)
{
    MediaPlatform p;
    ASSERT_TRUE(p.ready()) << qPrintable(p.problem());
    const qint64 first = p.platform->janusServer()->processId();
    ASSERT_GT(first, 0);
    ::kill(pid_t(first), SIGKILL);
    ASSERT_TRUE(waitUntil([&] {
        return p.platform->janusServer() && p.platform->janusServer()->processId() != first && p.platform->janusClient()
               && p.platform->janusClient()->isReady();
    }, 20000));

    RoomClient holder, viewer;
    ASSERT_TRUE(holder.enterAndWait(p.roomPort(), 1001, Host.number, QString::fromLatin1(Host.password)));
    ASSERT_TRUE(viewer.enterAndWait(p.roomPort(), 1001, Visitor.number, QString::fromLatin1(Visitor.password)));
    ASSERT_TRUE(waitUntil([&] { return !keyOf(holder).isEmpty() && !keyOf(viewer).isEmpty(); }));
    holder.engine->OpenMic(1);
    ASSERT_TRUE(viewer.sink.waitFor("OnMicTaken", [](const Event &e) { return e.num(0) == Host.number; }));
    AV sender, receiver;
    ASSERT_EQ(sender.open(keyOf(holder), streamOf(viewer, Host.number), true), 0);
    ASSERT_EQ(receiver.open(keyOf(viewer), streamOf(viewer, Host.number), false), 0);
    EXPECT_TRUE(waitUntil([&] { return receiver.sink.videoOut > 0; }, 15000)) << qPrintable(p.janusLog());
}
