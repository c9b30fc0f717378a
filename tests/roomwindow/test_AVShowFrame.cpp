// One video slot around a recording audio/video engine: the engine calls of showing and emptying it, the
// switches, snapshots, the first picture, the spectrum, the hover tool bar, clicks and the drag of the
// picture.
#include "FakeAVEngine.h"

#include "AVShowFrame.h"
#include "CommonServices.h"
#include "ResDLL.h"
#include "Session.h"
#include "SpectrumPanel.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Lets gtest print QString values in failure messages as quoted text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using testsupport::waitUntil;

// Each test gets a temporary program folder holding Users/demo and recording engines installed
// before the slot exists. The host is 400x300 and holds slot 1 at 242x206, so sizes in the
// geometry checks come from that box.
class VideoSlot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Pointing the program folder at the temporary directory keeps snapshot files and user
        // folders out of the real installation.
        SetProgramDir(dir.path() + QLatin1Char('/'));
        ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/Users/demo")));
        // The fakes must be installed before the slot is constructed; engines.of(slot) then finds
        // the fake made for that slot.
        engines.install();
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
        slot = new TframeAVShow(1, nullptr, host.get());
        // The capture folder is not created here; the snapshot test relies on the slot creating
        // it.
        slot->CaptureFolder = captureDir();
        slot->setGeometry(10, 10, 242, 206);
        host->show();
        // Lets the show and geometry settle, so sizes read in the tests are final.
        QCoreApplication::processEvents();
        engine = engines.of(slot);
        ASSERT_TRUE(engine);
    }

    void TearDown() override
    {
        // Destroying the host deletes the slot as its child, so the engine is released before the
        // engine factory is reset and the program folder cleared.
        host.reset();
        FakeAVEngines::installMissing();
        SetProgramDir(QString());
    }

    void showOther(int account = 777, int micKind = 1)
    {
        // The key is set before StartShow, so the recorded calls list SetMediaKey ahead of
        // OpenStream.
        slot->SetMediaKey("7420:key-of-demo");
        slot->StartShow(false, account, QStringLiteral("小红"), 1, 0, micKind, QStringLiteral("1.2.3.4"), 7420, 100, false);
    }
    QString captureDir() const { return dir.path() + QStringLiteral("/Users/demo/capture"); }
    // Checks the widget's own and its ancestors' hidden flags up to its window, so the answer does
    // not depend on the window being mapped on screen.
    static bool shown(const QWidget *w) { return w->isVisibleTo(w->window()); }

    QTemporaryDir dir;
    FakeAVEngines engines;
    std::unique_ptr<QWidget> host;
    TframeAVShow *slot = nullptr;
    FakeAVEngine *engine = nullptr;
};

} // namespace

TEST_F(VideoSlot, TheEngineFillsTheClientAreaAndAnEmptySlotShowsTheBackgroundOnly)
{
    EXPECT_EQ(slot->avngn, engine->VideoWidget());
    EXPECT_EQ(slot->avngn->parentWidget(), slot->pnlVideoClient);
    EXPECT_EQ(engine->sink, static_cast<IAVEngineSink *>(slot));
    // The overlays are children of the engine's picture widget, so they are drawn over the video.
    for (QWidget *inside : {static_cast<QWidget *>(slot->imgFlash), static_cast<QWidget *>(slot->imgVideoBack),
                            static_cast<QWidget *>(slot->pnlSpectrum)})
        EXPECT_EQ(inside->parentWidget(), slot->avngn) << qPrintable(inside->objectName());
    // For example, a picture 180 pixels high gives bars 60 high. A picture under 60 pixels high
    // still gets 20.
    EXPECT_EQ(slot->pnlSpectrum->size(), QSize(70, qMax(20, slot->avngn->height() / 3))) << "a third of the picture";
    EXPECT_EQ(slot->imgVideoBack->geometry(), slot->avngn->rect());
    EXPECT_EQ(slot->pnlOnMic, nullptr) << "the engine draws the holder";
    EXPECT_TRUE(shown(slot->imgVideoBack));
    EXPECT_FALSE(shown(slot->imgFlash));
    EXPECT_FALSE(shown(slot->pnlSpectrum));
    EXPECT_FALSE(shown(slot->pnlVideoTop));
    EXPECT_FALSE(slot->btnGift1->isEnabled());
    EXPECT_TRUE(slot->btnAudioSwitch->isChecked()) << "the audio switch starts pressed";
    // calls holds every engine call so far; it is empty here because construction alone calls
    // nothing that is recorded.
    EXPECT_EQ(engine->calls, QStringList()) << "nothing is opened or closed before a user is shown";
}

TEST_F(VideoSlot, ShowingAUserOpensHisStreamAndSilencesOnlyTheOwnOne)
{
    struct Case
    {
        bool own;
        QString open;
        QString audio;
        bool audioPressed;
    };
    // For the own stream the last OpenStream argument is 1 and audio starts disabled. A pressed
    // audio button means silenced.
    const Case cases[] = {
        {false, QStringLiteral("OpenStream(1.2.3.4,7420,100,0)"), QStringLiteral("EnableAudio(1)"), false},
        {true, QStringLiteral("OpenStream(1.2.3.4,7420,100,1)"), QStringLiteral("EnableAudio(0)"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.own ? "own" : "other");
        slot->SetMediaKey("7420:key-of-demo");
        slot->StartShow(c.own, 777, QStringLiteral("小红"), 1, 0, 1, QStringLiteral("1.2.3.4"), 7420, 100, c.own);
        // take returns the recorded calls and clears them. The expected order is tuning, then key,
        // then open, then audio.
        EXPECT_EQ(engine->take(), (QStringList{"SetTuningA(2500)", "SetTuningB(2500)", "SetMediaKey(7420:key-of-demo)",
                                               c.open, c.audio}));
        EXPECT_EQ(slot->btnAudioSwitch->isChecked(), c.audioPressed);
        EXPECT_EQ(slot->AudioOn(), !c.own);
        EXPECT_TRUE(slot->VideoOn());
        EXPECT_FALSE(slot->btnVideoSwitch->isChecked());
        EXPECT_TRUE(shown(slot->imgFlash)) << "waiting for the first picture";
        EXPECT_FALSE(shown(slot->imgVideoBack));
        EXPECT_TRUE(slot->Timer1->isActive());
        EXPECT_TRUE(slot->btnGift1->isEnabled());
        for (QToolButton *b : {slot->btnZoomIn, slot->btnVideoSwitch, slot->btnAudioSwitch, slot->btnCaptureVideo})
            EXPECT_FALSE(b->isHidden()) << qPrintable(b->objectName());
        EXPECT_EQ(slot->lblName->text(), QStringLiteral("小红"));
    }
    // The own sound, silenced at the start, comes on with the audio button.
    slot->btnAudioSwitch->click();
    EXPECT_EQ(engine->take(), QStringList{"EnableAudio(1)"});
    EXPECT_FALSE(slot->btnAudioSwitch->isChecked());
    EXPECT_TRUE(slot->AudioOn());
}

TEST_F(VideoSlot, EmptyingTheSlotClosesTheStreamAndDestroyingItReleasesTheEngine)
{
    showOther();
    // A non-silent block puts the spectrum up, so the check below proves that StopShow takes it
    // down.
    const int16_t block[] = {3, 4};
    slot->OnFFTOut(block, 2);
    // Clears the show's calls so only StopShow's calls are compared.
    engine->take();
    slot->StopShow();
    EXPECT_EQ(engine->take(), QStringList{"CloseStream()"});
    EXPECT_EQ(slot->ShownUserID(), 0);
    EXPECT_EQ(slot->MicKind(), -1);
    EXPECT_TRUE(shown(slot->imgVideoBack));
    EXPECT_FALSE(shown(slot->imgFlash));
    EXPECT_FALSE(shown(slot->pnlSpectrum));
    EXPECT_FALSE(slot->Timer1->isActive());
    EXPECT_FALSE(slot->btnGift2->isEnabled());
    for (QToolButton *b : {slot->btnZoomIn, slot->btnVideoSwitch, slot->btnAudioSwitch, slot->btnCaptureVideo})
        EXPECT_TRUE(b->isHidden()) << qPrintable(b->objectName());
    EXPECT_TRUE(slot->lblName->text().isEmpty());

    showOther();
    engine->take();
    // Deleting a showing slot must close the stream before the engine is released; released keeps
    // one call list per destroyed engine.
    delete slot;
    slot = nullptr;
    ASSERT_EQ(engines.released.size(), 1);
    EXPECT_EQ(engines.released.first(), (QStringList{"CloseStream()", "Release()"})) << "closed, then released";
    EXPECT_TRUE(engines.alive.isEmpty());
}

TEST_F(VideoSlot, TheSwitchesActOnlyWhileAUserIsShown)
{
    // Empty: the handlers do nothing.
    slot->btnVideoSwitchClick();
    slot->btnAudioSwitchClick();
    slot->btnZoomInClick();
    slot->btnCaptureVideoClick();
    EXPECT_EQ(engine->take(), QStringList());

    showOther();
    // The first picture is only answered after the engine's call returns. Processing events hides
    // the waiting animation before the switch is tried.
    slot->OnVideoOut();
    QCoreApplication::processEvents();
    engine->take();
    slot->btnVideoSwitch->click();
    EXPECT_EQ(engine->take(), QStringList{"EnableVideo(0)"});
    EXPECT_TRUE(slot->btnVideoSwitch->isChecked());
    EXPECT_TRUE(shown(slot->imgVideoBack)) << "the background stands in for a switched-off picture";
    slot->btnVideoSwitch->click();
    EXPECT_EQ(engine->take(), QStringList{"EnableVideo(1)"});
    EXPECT_FALSE(shown(slot->imgVideoBack));

    const int16_t block[] = {30, 40};
    // Non-zero samples show the bars, so the audio switch below has something to hide.
    slot->OnFFTOut(block, 2);
    ASSERT_TRUE(shown(slot->pnlSpectrum));
    slot->btnAudioSwitch->click();
    EXPECT_EQ(engine->take(), QStringList{"EnableAudio(0)"});
    EXPECT_FALSE(shown(slot->pnlSpectrum)) << "no sound, no bars";
    slot->btnZoomIn->click();
    EXPECT_EQ(engine->take(), QStringList{"ZoomVideo()"});
}

TEST_F(VideoSlot, SnapshotsAreNumberedPerSlotSkippingFilesThatExist)
{
    QStringList written;
    slot->OnCaptureVideo = [&](const QString &path) { written.append(path); };
    showOther(777);
    engine->take();
    // The folder is absent at the start, so the first click proves the slot creates it.
    ASSERT_FALSE(QFileInfo::exists(captureDir()));
    slot->btnCaptureVideo->click();
    EXPECT_TRUE(QFileInfo(captureDir()).isDir()) << "made when missing";
    slot->btnCaptureVideo->click();
    // A file named 777003.bmp is made by hand. Its number is skipped and the third click writes
    // 777004.bmp, which leaves the counter at 4.
    QFile taken(captureDir() + QStringLiteral("/777003.bmp"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    slot->btnCaptureVideo->click();
    const QString d = captureDir() + QLatin1Char('/');
    // Names are the account followed by a three-digit slot counter: 777 with counter 1 gives
    // 777001.bmp.
    EXPECT_EQ(written, (QStringList{d + "777001.bmp", d + "777002.bmp", d + "777004.bmp"}));
    EXPECT_EQ(engine->take(), (QStringList{"CaptureFrame(" + d + "777001.bmp)", "CaptureFrame(" + d + "777002.bmp)",
                                           "CaptureFrame(" + d + "777004.bmp)"}));
    EXPECT_EQ(slot->CaptureCount(), 4);

    // Another user on the same slot goes on with the slot's counter; a failed snapshot raises nothing.
    showOther(12345);
    engine->take();
    // A failed capture (result 0) is not reported through OnCaptureVideo but still uses a number.
    // Here 12345005 fails, so the next success is 12345006.
    engine->captureResult = 0;
    slot->btnCaptureVideo->click();
    EXPECT_EQ(engine->take(), QStringList{"CaptureFrame(" + d + "12345005.bmp)"});
    EXPECT_EQ(written.size(), 3);
    engine->captureResult = 1;
    slot->btnCaptureVideo->click();
    EXPECT_EQ(written.last(), d + "12345006.bmp");
}

TEST_F(VideoSlot, TheFirstPictureIsAnsweredOnceTheEngineCallIsOver)
{
    showOther();
    slot->OnVideoOut();
    // The picture's answer is posted, so the animation is still up until events run. Two reports
    // give one answer.
    slot->OnVideoOut(); // repeated calls are harmless
    EXPECT_TRUE(shown(slot->imgFlash)) << "not inside the engine's call";
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown(slot->imgFlash));
    EXPECT_FALSE(shown(slot->imgVideoBack));
    const QSize area = slot->avngn->size();
    // The spectrum takes a third of the picture's height, 2 pixels from its left and bottom edges.
    const int bars = qMax(20, area.height() / 3);
    // Bars over 40 need a picture taller than 122 pixels, since the height is divided by 3 and
    // rounded down.
    EXPECT_GT(bars, 40) << "a slot's picture gives its bars room";
    // For a picture 180 high, the bars are 60 high and their top is at 180 - 60 - 2 = 118.
    EXPECT_EQ(slot->pnlSpectrum->geometry(), QRect(2, area.height() - bars - 2, 70, bars));

    // A picture reported just before the slot was emptied leaves the background up.
    slot->OnVideoOut();
    slot->StopShow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(slot->imgVideoBack));
}

TEST_F(VideoSlot, AStreamThatFailsReplacesTheWaitingPictureWithItsReason)
{
    QList<int> told;
    slot->OnStreamFailure = [&](int reason) { told << reason; };
    showOther();
    EXPECT_TRUE(shown(slot->imgFlash));
    // The reason arrives as a raw int32, as the engine reports it.
    slot->OnStreamFailed(int32_t(TAVStreamFailure::NoMediaServer));
    EXPECT_FALSE(shown(slot->imgFlash)) << "no picture is coming: the waiting animation stops";
    EXPECT_TRUE(shown(slot->lblSlot));
    EXPECT_EQ(slot->lblSlot->text(), QStringLiteral("视频服务器未连接"));
    EXPECT_EQ(slot->StreamFailure(), int(TAVStreamFailure::NoMediaServer));
    EXPECT_EQ(told, QList<int>{int(TAVStreamFailure::NoMediaServer)});

    // Each reason has its own words; a new holder starts clean, an emptied slot shows its state again.
    for (TAVStreamFailure r : {TAVStreamFailure::Unreachable, TAVStreamFailure::Refused, TAVStreamFailure::NetworkBlocked,
                               TAVStreamFailure::DeviceFailed}) {
        showOther();
        EXPECT_EQ(slot->StreamFailure(), 0);
        EXPECT_FALSE(shown(slot->lblSlot));
        slot->OnStreamFailed(int32_t(r));
        // Each later reason must replace the earlier text, not keep NoMediaServer's words.
        EXPECT_NE(slot->lblSlot->text(), TframeAVShow::StreamFailureText(int(TAVStreamFailure::NoMediaServer)));
        EXPECT_EQ(slot->lblSlot->text(), TframeAVShow::StreamFailureText(int(r)));
    }
    slot->StopShow();
    EXPECT_EQ(slot->lblSlot->text(), QStringLiteral("1号麦 · 空闲"));
    // A failure reported for a slot emptied in the meantime changes nothing.
    slot->OnStreamFailed(int32_t(TAVStreamFailure::Refused));
    EXPECT_EQ(slot->lblSlot->text(), QStringLiteral("1号麦 · 空闲"));
    // Five reports: NoMediaServer and the four from the loop. The failure for the emptied slot is
    // not passed on.
    EXPECT_EQ(told.size(), 5);
}

TEST_F(VideoSlot, OnlyASpectrumWithSoundShowsTheBars)
{
    showOther();
    const int16_t silence[] = {0, 0, 0, 0, 0, 0};
    // All-zero samples leave the bars hidden and at zero.
    slot->OnFFTOut(silence, 6);
    EXPECT_FALSE(shown(slot->pnlSpectrum));
    EXPECT_EQ(slot->pnlSpectrum->BarValue(0), 0);

    const int16_t sound[] = {0, 0, 3, 4, 0, 0};
    // The samples pair up: bar 1 comes from the pair (3, 4) and reads 5, the length of that pair.
    slot->OnFFTOut(sound, 6);
    EXPECT_TRUE(shown(slot->pnlSpectrum));
    EXPECT_EQ(slot->pnlSpectrum->BarValue(1), 5);
    // Silence again keeps the last bars.
    slot->OnFFTOut(silence, 6);
    EXPECT_TRUE(shown(slot->pnlSpectrum));
    EXPECT_EQ(slot->pnlSpectrum->BarValue(1), 5);
    // A volume report makes no engine call, so the calls are still only those of the show.
    slot->OnVolumeOut(32767);
    EXPECT_EQ(engine->calls, (QStringList{"SetTuningA(2500)", "SetTuningB(2500)", "SetMediaKey(7420:key-of-demo)",
                                          "OpenStream(1.2.3.4,7420,100,0)", "EnableAudio(1)"}));
}

TEST_F(VideoSlot, TheToolBarComesUpOnlyWhileAUserIsShownAndThePointerIsInside)
{
    QPoint pointer;
    // Replaces the cursor position the timer reads, so each check is driven by the test.
    slot->CursorPos = [&] { return pointer; };
    const QPoint origin = slot->pnlVideoClient->mapToGlobal(QPoint(0, 0));
    const QSize client = slot->pnlVideoClient->size();

    // Empty: the timer does not run, and a check changes nothing.
    pointer = origin + QPoint(50, 50);
    EXPECT_FALSE(slot->Timer1->isActive());
    slot->Timer1Timer();
    EXPECT_FALSE(shown(slot->pnlVideoTop));

    showOther();
    EXPECT_EQ(slot->Timer1->interval(), 500);
    struct Case
    {
        QPoint at;
        bool up;
    };
    // Inside means strictly past the left and top edges and before the right and bottom edges. So
    // x = 0 or x = width is outside, and width - 1 is inside.
    const Case cases[] = {{{50, 50}, true},
                          {{0, 50}, false}, // on the edge is not inside
                          {{client.width() - 1, client.height() - 1}, true},
                          {{client.width(), 50}, false},
                          {{50, -5}, false},
                          {{1, 1}, true}};
    for (const Case &c : cases) {
        pointer = origin + c.at;
        slot->Timer1Timer();
        EXPECT_EQ(shown(slot->pnlVideoTop), c.up) << c.at.x() << "," << c.at.y();
    }
    // Over the picture's top edge, as wide as the picture.
    EXPECT_EQ(slot->pnlVideoTop->geometry(),
              QRect(slot->avngn->mapTo(slot, QPoint(0, 0)), QSize(slot->avngn->width(), 24)));
    EXPECT_TRUE(slot->btnCloseVideo->isHidden()) << "a fixed slot has no close button";
    // The real timer does the same.
    pointer = origin + QPoint(-20, 10);
    // The real timer fires every 500 ms. Up to 3000 ms are allowed for it to notice the pointer
    // leaving.
    EXPECT_TRUE(waitUntil([&] { return !shown(slot->pnlVideoTop); }, 3000));
}

TEST_F(VideoSlot, ClicksOnThePictureSelectTheUserAndGiftButtonsRaiseTheirEvents)
{
    QStringList events;
    slot->OnSelectUserToChat = [&](int a, const QString &n) { events << QStringLiteral("chat %1 %2").arg(a).arg(n); };
    slot->OnSelectUserToGift = [&](int a, const QString &n) { events << QStringLiteral("gift %1 %2").arg(a).arg(n); };
    slot->OnFindUserInUserList = [&](int a, const QString &n) { events << QStringLiteral("find %1 %2").arg(a).arg(n); };
    slot->OnGiveGift = [&](int a) { events << QStringLiteral("give %1").arg(a); };
    QPoint giftAt;
    slot->OnSelectGift = [&](const QPoint &p) { giftAt = p; };

    slot->OnClick();
    // An empty slot still raises all three events, with account 0 and an empty name.
    EXPECT_EQ(events, (QStringList{"chat 0 ", "gift 0 ", "find 0 "})) << "an empty slot names nobody";
    events.clear();
    showOther(777);
    slot->OnClick();
    EXPECT_EQ(events, (QStringList{"chat 777 小红", "gift 777 小红", "find 777 小红"}));
    events.clear();
    slot->btnGift1->click();
    EXPECT_EQ(events, QStringList{"give 777"});
    slot->btnGift2->click();
    // The second gift button reports its own bottom-right corner in screen coordinates, so a
    // chooser can open there.
    EXPECT_EQ(giftAt, slot->btnGift2->mapToGlobal(QPoint(slot->btnGift2->width(), slot->btnGift2->height())));
}

TEST_F(VideoSlot, AFloatingPrivateSlotIsDraggedByItsPicture)
{
    // A floating slot's tool bar is its title bar, with the close button.
    TframeAVShow *floating = new TframeAVShow(0, nullptr, host.get());
    floating->setGeometry(100, 40, 242, 206);
    floating->SetFloating();
    floating->show();
    FakeAVEngine *fe = engines.of(floating);
    ASSERT_TRUE(fe);
    floating->StartShow(false, 888, QStringLiteral("阿明"), 1, 0, 2, QStringLiteral("1.2.3.4"), 7422, 100, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(floating->pnlVideoTop));
    EXPECT_TRUE(shown(floating->btnCloseVideo));
    EXPECT_EQ(floating->lblTitle->text(), MicKindName(2));
    // The floating slot's title bar sits above the picture instead of over it.
    EXPECT_LT(floating->pnlVideoTop->geometry().bottom(), floating->pnlVideoClient->geometry().top());
    // The pointer is put outside; the timer check must still leave the title bar up.
    floating->CursorPos = [] { return QPoint(-1, -1); };
    floating->Timer1Timer();
    EXPECT_TRUE(shown(floating->pnlVideoTop)) << "the title bar stays";

    QStringList events;
    floating->OnSelectUserToChat = [&](int a, const QString &) { events << QString::number(a); };
    QWidget *picture = floating->avngn;
    const QPoint grab(60, 80);
    const QPoint start = floating->pos();
    floating->CursorPos = [&] { return picture->mapToGlobal(grab); };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(grab), QPointF(picture->mapToGlobal(grab)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The press reaches the picture widget first; the engine's report of it follows separately.
    QApplication::sendEvent(picture, &press);
    floating->OnMouseDown(); // the engine reports the press
    const QPoint to = grab + QPoint(-40, 30);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(picture->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
    // Moving 40 left and 30 down with the button held moves the floating slot by the same amount.
    EXPECT_EQ(floating->pos(), start + QPoint(-40, 30));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(grab), QPointF(picture->mapToGlobal(grab)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &release);
    // The engine's click that ends a drag is swallowed. Only the next click selects the user.
    floating->OnClick(); // the engine's click at the end of the drag
    EXPECT_EQ(events, QStringList()) << "a drag is no selection";
    floating->OnClick();
    EXPECT_EQ(events, QStringList{"888"});

    // The picture of a public slot is never dragged.
    showOther();
    slot->OnMouseDown();
    const QPoint fixedAt = slot->pos();
    // The same move sent to a public slot after a press leaves it where it is.
    QApplication::sendEvent(slot->avngn, &move);
    EXPECT_EQ(slot->pos(), fixedAt);
}

// An empty slot shows the background stretched over its picture area, smoothly scaled, and again at the new
// size after a resize; slots of the same size show one shared copy.
TEST_F(VideoSlot, TheBackgroundFitsThePictureAreaAndSlotsOfOneSizeShareIt)
{
    // The real background picture is loaded from the resource library to build the expected scaled
    // image.
    TResDLL res(QStringLiteral(QV_PROGRAM_DIR "/ResModule.rcc"));
    QByteArray gif;
    ASSERT_TRUE(res.loadGif(gif, QStringLiteral("gifVideoBack"), QStringLiteral("GIF")));
    const QImage source = QImage::fromData(gif, "GIF");
    ASSERT_FALSE(source.isNull());
    auto *first = new TframeAVShow(2, &res, host.get());
    auto *second = new TframeAVShow(3, &res, host.get());
    const auto expectFitted = [&](TframeAVShow *s) {
        QCoreApplication::processEvents();
        const QLabel *back = s->imgVideoBack;
        ASSERT_FALSE(back->size().isEmpty());
        const QPixmap shown = back->pixmap();
        EXPECT_EQ(shown.size(), back->size());
        // The expected image goes through the same pixmap conversions as the shown one, and both
        // are compared in ARGB32, pixel for pixel.
        EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32),
                  QPixmap::fromImage(QPixmap::fromImage(source).toImage().scaled(back->size(), Qt::IgnoreAspectRatio,
                                                                                 Qt::SmoothTransformation))
                      .toImage()
                      .convertToFormat(QImage::Format_ARGB32));
    };
    for (TframeAVShow *s : {first, second}) {
        s->setGeometry(0, 0, 242, 206);
        s->show();
    }
    expectFitted(first);
    expectFitted(second);
    // An equal cacheKey means both labels hold one shared pixmap, not two equal copies.
    EXPECT_EQ(first->imgVideoBack->pixmap().cacheKey(), second->imgVideoBack->pixmap().cacheKey());
    // Only the second slot is resized. It must be refitted at 300x260 while the first keeps its
    // size.
    second->setGeometry(0, 0, 300, 260);
    expectFitted(second);
    EXPECT_NE(first->imgVideoBack->size(), second->imgVideoBack->size());
}
