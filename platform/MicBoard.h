#pragma once
// Who holds which microphone in one room: the three public microphone slots with the waiting order behind
// them, the private microphones with the viewers connected to each, and the viewers' pending requests for a
// holder's consent. Plain state without sockets; the room service turns each change into its events.
#include "RoomProtocol.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <array>
#include <cstdint>

class MicBoard
{
public:
    static constexpr int MaxQueue = 15;   // users waiting for a public slot
    static constexpr int MaxViewers = 50; // viewers of one private microphone

    // The microphone state of an account (roomproto::MicNone ... MicQueued).
    int16_t state(int32_t account) const;
    // The public slot (0 to 2) an account holds, or -1.
    int slotOf(int32_t account) const;
    int32_t slotHolder(int slot) const;
    // 1-based place in the waiting order, or 0.
    int queuePlace(int32_t account) const;
    const QList<int32_t> &queue() const { return m_queue; }

    struct Took
    {
        enum Result { Slot, Queued, AlreadyOn, QueueFull } result = Slot;
        int slot = -1;  // Slot
        int place = 0;  // Queued: 1-based
    };
    // Takes a free public slot, else joins the waiting order. A user on a private microphone must leave it
    // first (the caller does so); one already on the public microphone or waiting gets AlreadyOn.
    Took openPublic(int32_t account);
    // Takes a free public slot only (an invitation): Slot, AlreadyOn, or QueueFull when all slots are held.
    Took placeOnPublic(int32_t account);

    // Opens a private microphone of kind 2 to 4 for an account that holds no microphone.
    bool openPrivate(int32_t account, int16_t kind);

    struct Left
    {
        int16_t oldState = roomproto::MicNone;
        int slot = -1;                 // the public slot it held
        int32_t promoted = 0;          // the first waiting user, who now holds that slot
        QList<int32_t> droppedViewers; // viewers of the private microphone that was closed
        QList<int32_t> droppedRequests;
    };
    // Leaves whatever microphone the account holds or waits for. oldState MicNone when it held none.
    Left leave(int32_t account);

    // Viewers of private microphones.
    enum class Watch { Connected, AlreadyWatching, NotOnPrivateMic, Full, Self };
    Watch connectViewer(int32_t holder, int32_t viewer);
    bool disconnectViewer(int32_t holder, int32_t viewer);
    bool isWatching(int32_t holder, int32_t viewer) const;
    QList<int32_t> viewersOf(int32_t holder) const;
    // The private microphones an account watches.
    QList<int32_t> watchedBy(int32_t viewer) const;

    // Requests for a consent-kind private microphone.
    bool addRequest(int32_t holder, int32_t viewer); // false when it is already pending
    bool takeRequest(int32_t holder, int32_t viewer);
    bool hasRequest(int32_t holder, int32_t viewer) const;

    struct Gone
    {
        Left left;                      // the microphone he held
        QList<int32_t> watched;         // holders whose microphone he watched (now disconnected)
        QList<int32_t> requestedFrom;   // holders he had asked (requests dropped)
    };
    // Everything about an account that leaves the room.
    Gone removeUser(int32_t account);

private:
    std::array<int32_t, roomproto::PublicMicSlots> m_slots{};
    QList<int32_t> m_queue;
    QHash<int32_t, int16_t> m_private;            // holder -> kind
    QHash<int32_t, QList<int32_t>> m_viewers;     // holder -> viewers in order of connection
    QHash<int32_t, QList<int32_t>> m_requests;    // holder -> viewers asking
};
