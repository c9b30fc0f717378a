/*
 * Keeps the microphone state of one room: a fixed row of public slots, a bounded queue waiting for
 * them, private microphones with their kind, and for each private holder the viewers connected to
 * him and the viewers asking to be. The opening methods refuse an account that already has some
 * state, and placeOnPublic takes an account out of the queue when it gets a slot. leave() undoes
 * whichever state an account has. removeUser() also strips the account from every other holder's
 * viewer and request lists. Lists that become empty are erased from their maps.
 */
#include "MicBoard.h"

using namespace roomproto;

int16_t MicBoard::state(int32_t account) const
{
    // Checked in this order, so a slot outranks a private entry, and both outrank the queue.
    if (slotOf(account) >= 0)
        return MicPublic;
    if (const auto it = m_private.constFind(account); it != m_private.cend())
        return *it;
    if (m_queue.contains(account))
        return MicQueued;
    return MicNone;
}

int MicBoard::slotOf(int32_t account) const
{
    // Zero marks an empty slot (slotHolder returns it and placeOnPublic looks for it), so it must
    // never be found as a holder.
    if (account == 0)
        return -1;
    for (int i = 0; i < PublicMicSlots; ++i)
        if (m_slots[size_t(i)] == account)
            return i;
    return -1;
}

int32_t MicBoard::slotHolder(int slot) const
{
    return slot >= 0 && slot < PublicMicSlots ? m_slots[size_t(slot)] : 0;
}

int MicBoard::queuePlace(int32_t account) const
{
    // indexOf gives -1 for an account not queued, so the result is 0 then, and 1 for the head of
    // the queue.
    return int(m_queue.indexOf(account)) + 1;
}

MicBoard::Took MicBoard::placeOnPublic(int32_t account)
{
    Took t;
    if (state(account) == MicPublic) {
        t.result = Took::AlreadyOn;
        return t;
    }
    for (int i = 0; i < PublicMicSlots; ++i) {
        if (m_slots[size_t(i)] == 0) {
            // A queued account that gets a slot leaves the queue here, so it is never on both.
            m_queue.removeOne(account);
            m_slots[size_t(i)] = account;
            t.result = Took::Slot;
            t.slot = i;
            return t;
        }
    }
    // Here this only means every slot is taken; openPublic then tries the queue.
    t.result = Took::QueueFull;
    return t;
}

MicBoard::Took MicBoard::openPublic(int32_t account)
{
    const int16_t now = state(account);
    if (now == MicPublic || now == MicQueued) {
        Took t;
        t.result = Took::AlreadyOn;
        // For an account on a slot the place is 0, since it is not queued.
        t.place = queuePlace(account);
        return t;
    }
    Took t = placeOnPublic(account);
    if (t.result != Took::QueueFull)
        return t;
    // With the queue at MaxQueue the result stays QueueFull.
    if (m_queue.size() >= MaxQueue)
        return t;
    m_queue.append(account);
    t.result = Took::Queued;
    // For example, with two accounts already waiting the new one gets place 3.
    t.place = int(m_queue.size());
    return t;
}

bool MicBoard::openPrivate(int32_t account, int16_t kind)
{
    if (kind < MicPrivateAll || kind > MicPrivateConsent || state(account) != MicNone)
        return false;
    m_private.insert(account, kind);
    return true;
}

MicBoard::Left MicBoard::leave(int32_t account)
{
    Left l;
    l.oldState = state(account);
    switch (l.oldState) {
    case MicPublic: {
        l.slot = slotOf(account);
        // slotOf cannot be -1 here, because state() returned MicPublic only after finding a slot.
        m_slots[size_t(l.slot)] = 0;
        if (!m_queue.isEmpty()) {
            // The head of the queue takes the same slot: if slot 2's holder leaves with queue [7,
            // 9], slot 2 becomes 7 and the queue [9].
            l.promoted = m_queue.takeFirst();
            m_slots[size_t(l.slot)] = l.promoted;
        }
        break;
    }
    case MicQueued:
        m_queue.removeOne(account);
        break;
    case MicNone:
        break;
    // Any private kind; that holder's viewers and requests are removed and handed back so the
    // caller can act on them.
    default:
        m_private.remove(account);
        l.droppedViewers = m_viewers.take(account);
        l.droppedRequests = m_requests.take(account);
        break;
    }
    return l;
}

MicBoard::Watch MicBoard::connectViewer(int32_t holder, int32_t viewer)
{
    if (holder == viewer)
        return Watch::Self;
    if (!m_private.contains(holder))
        return Watch::NotOnPrivateMic;
    // Reached only for a private holder, so operator[] creates an empty list only for one.
    QList<int32_t> &list = m_viewers[holder];
    if (list.contains(viewer))
        return Watch::AlreadyWatching;
    if (list.size() >= MaxViewers)
        return Watch::Full;
    list.append(viewer);
    return Watch::Connected;
}

bool MicBoard::disconnectViewer(int32_t holder, int32_t viewer)
{
    const auto it = m_viewers.find(holder);
    if (it == m_viewers.end() || !it->removeOne(viewer))
        return false;
    if (it->isEmpty())
        m_viewers.erase(it);
    return true;
}

bool MicBoard::isWatching(int32_t holder, int32_t viewer) const
{
    return m_viewers.value(holder).contains(viewer);
}

QList<int32_t> MicBoard::viewersOf(int32_t holder) const
{
    return m_viewers.value(holder);
}

QList<int32_t> MicBoard::watchedBy(int32_t viewer) const
{
    QList<int32_t> holders;
    for (auto it = m_viewers.cbegin(); it != m_viewers.cend(); ++it)
        if (it->contains(viewer))
            holders.append(it.key());
    return holders;
}

bool MicBoard::addRequest(int32_t holder, int32_t viewer)
{
    QList<int32_t> &list = m_requests[holder];
    if (list.contains(viewer))
        return false;
    list.append(viewer);
    return true;
}

bool MicBoard::takeRequest(int32_t holder, int32_t viewer)
{
    const auto it = m_requests.find(holder);
    if (it == m_requests.end() || !it->removeOne(viewer))
        return false;
    if (it->isEmpty())
        m_requests.erase(it);
    return true;
}

bool MicBoard::hasRequest(int32_t holder, int32_t viewer) const
{
    return m_requests.value(holder).contains(viewer);
}

MicBoard::Gone MicBoard::removeUser(int32_t account)
{
    Gone g;
    g.left = leave(account);
    g.watched = watchedBy(account);
    for (int32_t holder : std::as_const(g.watched))
        disconnectViewer(holder, account);
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (it->removeOne(account))
            g.requestedFrom.append(it.key());
        // erase returns the next iterator, so empty request lists are dropped without skipping an
        // entry.
        it = it->isEmpty() ? m_requests.erase(it) : std::next(it);
    }
    return g;
}
