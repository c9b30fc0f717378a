// The microphone board of one room: public slots and the waiting order, private microphones with their viewers
// and consent requests, and what a user's leaving undoes.
#include "MicBoard.h"

#include <gtest/gtest.h>

using namespace roomproto;

// Public slots are numbered from 0 in the order users open them, so users 11, 12 and 13 get slots
// 0, 1 and 2. Once all three are taken, later users get waiting places numbered from 1.
TEST(MicBoard, PublicSlotsFillInOrderThenUsersWaitAndMoveUpWhenASlotFrees)
{
    MicBoard b;
    for (int32_t a : {11, 12, 13}) {
        const auto t = b.openPublic(a);
        EXPECT_EQ(t.result, MicBoard::Took::Slot);
        EXPECT_EQ(t.slot, a - 11);
        EXPECT_EQ(b.state(a), MicPublic);
    }
    const auto q1 = b.openPublic(14);
    const auto q2 = b.openPublic(15);
    EXPECT_EQ(q1.result, MicBoard::Took::Queued);
    EXPECT_EQ(q1.place, 1);
    EXPECT_EQ(q2.place, 2);
    EXPECT_EQ(b.state(15), MicQueued);
    // A repeated `openPublic` from someone already waiting or already holding a slot returns
    // AlreadyOn and leaves the waiting order unchanged.
    EXPECT_EQ(b.openPublic(14).result, MicBoard::Took::AlreadyOn) << "waiting users do not queue twice";
    EXPECT_EQ(b.openPublic(12).result, MicBoard::Took::AlreadyOn);

    // The holder of slot 1 leaves: the first waiting user takes exactly that slot.
    const auto left = b.leave(12);
    EXPECT_EQ(left.oldState, MicPublic);
    EXPECT_EQ(left.slot, 1);
    EXPECT_EQ(left.promoted, 14);
    EXPECT_EQ(b.slotOf(14), 1);
    EXPECT_EQ(b.queuePlace(15), 1);

    // A waiting user who leaves promotes nobody; a user on no microphone leaves nothing.
    const auto waitingLeft = b.leave(15);
    EXPECT_EQ(waitingLeft.oldState, MicQueued);
    EXPECT_EQ(waitingLeft.promoted, 0);
    // User 99 never opened anything, so leaving reports MicNone.
    EXPECT_EQ(b.leave(99).oldState, MicNone);

    // An invitation never queues.
    EXPECT_EQ(b.placeOnPublic(16).result, MicBoard::Took::QueueFull);
    EXPECT_EQ(b.state(16), MicNone);
}

TEST(MicBoard, TheWaitingOrderIsBounded)
{
    MicBoard b;
    // 3 + MaxQueue users fill the three slots and then every waiting place, so user 1000 finds the
    // queue full.
    for (int32_t a = 1; a <= 3 + MicBoard::MaxQueue; ++a)
        b.openPublic(a);
    EXPECT_EQ(b.openPublic(1000).result, MicBoard::Took::QueueFull);
    EXPECT_EQ(b.state(1000), MicNone);
}

TEST(MicBoard, PrivateMicrophonesKeepTheirViewersUntilTheyClose)
{
    MicBoard b;
    // Only the two private kinds are accepted: kind 1 and kind 5 are refused, and a user already
    // on a private microphone cannot open another.
    EXPECT_FALSE(b.openPrivate(20, 1)) << "kind 1 is the public microphone";
    EXPECT_FALSE(b.openPrivate(20, 5));
    ASSERT_TRUE(b.openPrivate(20, MicPrivateConsent));
    EXPECT_FALSE(b.openPrivate(20, MicPrivateAll)) << "one microphone at a time";
    EXPECT_EQ(b.state(20), MicPrivateConsent);

    // `connectViewer` takes the microphone's owner first and the viewer second. An owner cannot
    // watch himself, and user 21 has no private microphone to watch.
    EXPECT_EQ(b.connectViewer(20, 20), MicBoard::Watch::Self);
    EXPECT_EQ(b.connectViewer(21, 30), MicBoard::Watch::NotOnPrivateMic);
    EXPECT_EQ(b.connectViewer(20, 30), MicBoard::Watch::Connected);
    EXPECT_EQ(b.connectViewer(20, 30), MicBoard::Watch::AlreadyWatching);
    EXPECT_EQ(b.connectViewer(20, 31), MicBoard::Watch::Connected);
    // Viewers are listed in the order they connected.
    EXPECT_EQ(b.viewersOf(20), (QList<int32_t>{30, 31}));
    EXPECT_EQ(b.watchedBy(31), QList<int32_t>{20});

    EXPECT_TRUE(b.addRequest(20, 32));
    EXPECT_FALSE(b.addRequest(20, 32)) << "one pending request per viewer";

    // Leaving a private microphone returns the viewers and pending requesters it dropped, and
    // afterwards no request can be taken from it.
    const auto left = b.leave(20);
    EXPECT_EQ(left.oldState, MicPrivateConsent);
    EXPECT_EQ(left.droppedViewers, (QList<int32_t>{30, 31}));
    EXPECT_EQ(left.droppedRequests, QList<int32_t>{32});
    EXPECT_TRUE(b.viewersOf(20).isEmpty());
    EXPECT_FALSE(b.takeRequest(20, 32));
}

TEST(MicBoard, ViewersOfOneMicrophoneAreBounded)
{
    MicBoard b;
    ASSERT_TRUE(b.openPrivate(1, MicPrivateAll));
    // Fill every viewer place; the next viewer is refused as Full. Disconnecting frees one place,
    // and disconnecting the same viewer twice returns false the second time.
    for (int32_t v = 100; v < 100 + MicBoard::MaxViewers; ++v)
        ASSERT_EQ(b.connectViewer(1, v), MicBoard::Watch::Connected);
    EXPECT_EQ(b.connectViewer(1, 99), MicBoard::Watch::Full);
    EXPECT_TRUE(b.disconnectViewer(1, 100));
    EXPECT_FALSE(b.disconnectViewer(1, 100));
    EXPECT_EQ(b.connectViewer(1, 99), MicBoard::Watch::Connected);
}

TEST(MicBoard, AUserLeavingTheRoomEndsHisMicrophoneWhatHeWatchedAndWhatHeAsked)
{
    MicBoard b;
    b.openPublic(1);
    b.openPublic(2);
    b.openPublic(3);
    b.openPublic(4); // waits
    b.openPrivate(5, MicPrivateAll);
    b.openPrivate(6, MicPrivateConsent);
    b.connectViewer(5, 1);
    b.addRequest(6, 1);

    // `removeUser` does what `leave` does for the user's own microphone, and also ends what he
    // watched and what he requested. It reports the owners concerned in `watched` and
    // `requestedFrom`.
    const auto gone = b.removeUser(1);
    EXPECT_EQ(gone.left.oldState, MicPublic);
    EXPECT_EQ(gone.left.promoted, 4);
    EXPECT_EQ(gone.watched, QList<int32_t>{5});
    EXPECT_EQ(gone.requestedFrom, QList<int32_t>{6});
    EXPECT_FALSE(b.isWatching(5, 1));
    EXPECT_FALSE(b.hasRequest(6, 1));
    // User 4 was waiting at place 1 and takes slot 0, the one user 1 freed.
    EXPECT_EQ(b.slotOf(4), 0);
}
