// The room service's microphones and the media of their holders.
#include "RoomServiceMics.h"

#include "RoomRights.h"

#include <QRandomGenerator>
#include <QtEndian>

using namespace roomproto;
namespace rr = roomrights;

namespace roomservice {

// The refresh lambda is connected once, here, so setMediaRelay only has to start or stop the
// timer.
MicPart::MicPart(Hub &hub) : m_hub(hub)
{
    // Streams opened later take the newest credentials.
    QObject::connect(&m_mediaRelayRefresh, &QTimer::timeout, [this] {
        // Every member holding a media key gets fresh relay credentials.
        for (Member *c : std::as_const(m_mediaKeys))
            sendMediaRelay(c);
    });
}

// Describes a holder's stream for its receivers; the port field is holder->mediaStream, so the
// stream has to be assigned before this is called.
MicTaken MicPart::micTaken(const Member *holder, int16_t kind, uint16_t slot) const
{
    MicTaken t;
    t.account = holder->number();
    t.name = holder->account.nickname;
    t.level = holder->level;
    t.rank = qint16(holder->account.rank);
    t.kind = kind;
    t.slot = slot;
    // Behind a 1:1 NAT clients reach the media server at its public address.
    const QHostAddress &server = m_hub.config.mediaPublicAddress.isNull() ? m_hub.config.mediaAddress : m_hub.config.mediaPublicAddress;
    // The host-order IPv4 value from QHostAddress is put in network order, and an unset alternate
    // is sent as 0.
    t.server = qToBigEndian(server.toIPv4Address());
    t.alternate = m_hub.config.mediaAlternate.isNull() ? 0 : qToBigEndian(m_hub.config.mediaAlternate.toIPv4Address());
    t.port = holder->mediaStream;
    return t;
}

void MicPart::assignStream(Member *holder)
{
    // An existing stream is kept, so repeated announcements reuse one number.
    if (holder->mediaStream != 0)
        return;
    // The next free number after the last one given (1 to 65535), so that a number just freed is not handed
    // out again at once to somebody else while receivers of the old stream still close it.
    for (int tries = 0; tries < 65535; ++tries) {
        // Counts on from the last number given and wraps to 1 after 65535, never giving 0; e.g.
        // after 65535 comes 1, and after 12 comes 13.
        m_lastStream = m_lastStream == 65535 ? 1 : quint16(m_lastStream + 1);
        if (!m_streams.contains(m_lastStream)) {
            // When all 65535 numbers are taken, the loop gives up and mediaStream stays 0.
            holder->mediaStream = m_lastStream;
            m_streams.insert(m_lastStream, holder);
            return;
        }
    }
}

void MicPart::releaseStream(Member *holder)
{
    if (holder->mediaStream == 0)
        return;
    // Only an entry that still points at this member is erased, so a number reused since then
    // stays with its new holder.
    if (m_streams.value(holder->mediaStream) == holder)
        m_streams.remove(holder->mediaStream);
    holder->mediaStream = 0;
    mediaChanged();
}

void MicPart::withdrawMediaKey(Member *c)
{
    // A member without a key has nothing to withdraw.
    if (c->mediaKey.isEmpty())
        return;
    // Once the key is gone from m_mediaKeys, the policy callbacks no longer resolve it, and the
    // recheck lets the broker act on that.
    m_mediaKeys.remove(c->mediaKey);
    c->mediaKey.clear();
    mediaChanged();
}

void MicPart::mediaChanged()
{
    // Without a broker a change needs no recheck.
    if (m_media)
        m_media->scheduleRecheck();
}

void MicPart::issueMediaKey(Member *c)
{
    // Without a broker no key is made, and the client receives no MediaKey frame.
    if (!m_media)
        return;
    QByteArray bytes(16, Qt::Uninitialized);
    // Four 32-bit words of system randomness fill 16 bytes, which become 32 hex characters of
    // text.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    c->mediaKey = QString::fromLatin1(bytes.toHex());
    m_mediaKeys.insert(c->mediaKey, c);
    // The engine finds the signalling at the media address and this port.
    c->send(Encode(evt::MediaKey, Text{QStringLiteral("%1:%2").arg(QString::number(m_mediaSignalPort), c->mediaKey)}));
    sendMediaRelay(c);
}

void MicPart::sendMediaRelay(Member *c)
{
    // The issuer is asked anew on each send, for the member's account; a member with no key, or
    // one that is closing, gets nothing.
    if (m_mediaRelay && !c->mediaKey.isEmpty() && !c->closing)
        c->send(Encode(evt::MediaRelay, m_mediaRelay(c->number())));
}

void MicPart::setMediaRelay(std::function<MediaRelay(qint32 account)> issue, int refreshSeconds)
{
    m_mediaRelay = std::move(issue);
    // The timer is stopped on every call and restarted only when an issuer is set.
    m_mediaRelayRefresh.stop();
    if (m_mediaRelay)
        m_mediaRelayRefresh.start(std::max(1, refreshSeconds) * 1000);
}

void MicPart::setMediaBroker(MediaBroker *broker, quint16 signalPort)
{
    m_media = broker;
    m_mediaSignalPort = signalPort;
}

quint16 MicPart::mediaStreamOf(qint32 room, qint32 account) const
{
    // A linear walk over the assigned streams; it gives 0 when the account holds none in that
    // room.
    for (const Member *c : m_streams)
        if (c->room && c->room->record.info.number == room && c->number() == account)
            return c->mediaStream;
    return 0;
}

MediaBroker::Policy MicPart::mediaPolicy()
{
    MediaBroker::Policy p;
    // A key counts only while its connection is in its room.
    p.user = [this](const QString &key) -> MediaBroker::User {
        // An unknown key, a closing member or one outside any room resolves to an empty User.
        const Member *c = m_mediaKeys.value(key);
        if (!c || c->closing || !c->room)
            return {};
        return {c->number(), c->room->record.info.number, key};
    };
    const auto connectionOf = [this](const MediaBroker::User &u) -> const Member * {
        // The key is resolved at decision time, so the answer follows the member's current room
        // and closing state.
        const Member *c = m_mediaKeys.value(u.key);
        return c && !c->closing && c->room ? c : nullptr;
    };
    // Only the holder himself, on the connection that took the microphone, sends his stream.
    p.mayPublish = [this, connectionOf](const MediaBroker::User &u, quint16 stream) {
        const Member *holder = m_streams.value(stream);
        // The key must belong to the member registered for the stream.
        return holder && holder == connectionOf(u) && holder->room;
    };
    // A public microphone is received by the members of its room; a private one by the viewers the board
    // has connected to it (with the holder's consent where the kind asks for it).
    p.mayWatch = [this, connectionOf](const MediaBroker::User &u, quint16 stream) {
        const Member *holder = m_streams.value(stream);
        const Member *viewer = connectionOf(u);
        // Holder and viewer must share a room, and a holder is never his own viewer.
        if (!holder || !viewer || !holder->room || holder->room != viewer->room || holder == viewer)
            return false;
        const int16_t state = holder->room->mics.state(holder->number());
        if (state == MicPublic)
            return true;
        // Private kinds are decided by the board's viewer list; a queued holder or any other state
        // is denied.
        if (state >= MicPrivateAll && state <= MicPrivateConsent)
            return holder->room->mics.isWatching(holder->number(), viewer->number());
        return false;
    };
    return p;
}

void MicPart::announcePublic(Member *holder, int slot)
{
    Room &room = *holder->room;
    // The stream is assigned before MicTaken is built, since its port field reads the stream; in
    // the other order receivers would get port 0.
    assignStream(holder);
    m_hub.sendToRoom(room, Encode(evt::UserMicState, UserMicState{holder->number(), MicPublic}));
    m_hub.sendToRoom(room, Encode(evt::MicTaken, micTaken(holder, MicPublic, uint16_t(slot))));
}

void MicPart::announcePrivate(Member *holder, int16_t kind)
{
    // Everyone sees the state, but only the holder gets MicTaken; viewers get theirs when
    // connectViewer admits them.
    assignStream(holder);
    m_hub.sendToRoom(*holder->room, Encode(evt::UserMicState, UserMicState{holder->number(), kind}));
    holder->send(Encode(evt::MicTaken, micTaken(holder, kind, PrivateMicSlot)));
}

void MicPart::announceMicLeft(Room &room, qint32 account, const MicBoard::Left &left)
{
    // MicNone means nothing was held, so no frame goes out.
    if (left.oldState == MicNone)
        return;
    // A queued user had no stream to release.
    if (left.oldState != MicQueued)
        if (Member *h = room.byAccount.value(account))
            releaseStream(h);
    mediaChanged();
    m_hub.sendToRoom(room, Encode(evt::UserMicState, UserMicState{account, MicNone}));
    if (left.oldState == MicPublic) {
        m_hub.sendToRoom(room, Encode(evt::MicLeft, MicLeft{account, uint16_t(left.slot)}));
    } else if (left.oldState != MicQueued) {
        // A private microphone: its holder and its viewers close their windows of it.
        const QByteArray frame = Encode(evt::MicLeft, MicLeft{account, PrivateMicSlot});
        if (Member *h = room.byAccount.value(account))
            h->send(frame);
        // droppedViewers are the viewers that the board disconnected with this leave.
        for (qint32 viewer : left.droppedViewers)
            if (Member *v = room.byAccount.value(viewer))
                v->send(frame);
    }
    // promoted is the queued account that the board moved into the freed slot; he is announced on
    // the slot the leaver had.
    if (left.promoted == 0)
        return;
    if (Member *next = room.byAccount.value(left.promoted)) {
        announcePublic(next, left.slot);
        m_hub.systemText(next, QStringLiteral("轮到您上公麦了。"));
    } else {
        // Every member is taken off the board when he leaves, so this is only a guard: the slot goes on.
        announceMicLeft(room, left.promoted, room.mics.leave(left.promoted));
    }
}

void MicPart::openMic(Member *c, qint32 kind)
{
    Room &room = *c->room;
    const RoomInfo &info = room.record.info;
    const qint32 me = c->number();
    const int16_t current = room.mics.state(me);
    // lastMicChange is set only after every check passes, so a refused request does not restart
    // the interval.
    if (c->invisible) {
        m_hub.systemText(c, roomtext::micInvisible());
        return;
    }
    // Every change is told to the whole room, so a user may not flip his microphone faster than he may chat.
    if (m_hub.now() - c->lastMicChange < m_hub.config.chatIntervalMs) {
        m_hub.systemText(c, roomtext::micTooFast());
        return;
    }
    if (kind == MicPublic) {
        if (current == MicPublic) {
            m_hub.systemText(c, roomtext::alreadyOnMic());
            return;
        }
        if (current == MicQueued) {
            m_hub.systemText(c, roomtext::alreadyQueued().arg(room.mics.queuePlace(me)));
            return;
        }
        if (!rr::MayQueueForPublicMic(c->level, info.freePubMicQueue)) {
            m_hub.systemText(c, roomtext::noFreeQueue());
            return;
        }
        bool slotFree = false;
        for (int i = 0; i < PublicMicSlots; ++i)
            slotFree = slotFree || room.mics.slotHolder(i) == 0;
        // Refusing here, before leave is called, lets the user keep his private microphone when
        // the public queue is full.
        if (!slotFree && room.mics.queue().size() >= MicBoard::MaxQueue) {
            m_hub.systemText(c, roomtext::queueFull());
            return;
        }
        c->lastMicChange = m_hub.now();
        // A private microphone ends when its holder goes for the public one.
        if (current != MicNone)
            announceMicLeft(room, me, room.mics.leave(me));
        // Any third result from openPublic is reported like a full queue.
        const MicBoard::Took took = room.mics.openPublic(me);
        if (took.result == MicBoard::Took::Slot) {
            announcePublic(c, took.slot);
        } else if (took.result == MicBoard::Took::Queued) {
            // A queued user gets only the state change; MicTaken comes when he is promoted.
            m_hub.sendToRoom(room, Encode(evt::UserMicState, UserMicState{me, MicQueued}));
            m_hub.systemText(c, roomtext::queued().arg(took.place));
        } else {
            m_hub.systemText(c, roomtext::queueFull());
        }
        return;
    }
    if (kind >= MicPrivateAll && kind <= MicPrivateConsent) {
        // Changing from one private kind to another passes through leave, which drops the old
        // viewers.
        if (current == kind) {
            m_hub.systemText(c, roomtext::alreadyOnMic());
            return;
        }
        if (!rr::MayOpenPrivateMic(c->level, c->account.rank, info.freePriMic)) {
            m_hub.systemText(c, roomtext::noFreePriMic());
            return;
        }
        c->lastMicChange = m_hub.now();
        if (current != MicNone)
            announceMicLeft(room, me, room.mics.leave(me));
        room.mics.openPrivate(me, int16_t(kind));
        announcePrivate(c, int16_t(kind));
        return;
    }
    m_hub.systemText(c, roomtext::unsupported());
}

void MicPart::closeMic(Member *c)
{
    // Leaving when on no microphone is harmless: the client offers "下麦" at all times.
    if (c->room->mics.state(c->number()) != MicNone)
        c->lastMicChange = m_hub.now();
    // leave runs even for a user on no microphone; announceMicLeft then returns at once for
    // MicNone.
    announceMicLeft(*c->room, c->number(), c->room->mics.leave(c->number()));
}

void MicPart::inviteToMic(Member *c, qint32 kind, qint32 account)
{
    // Invitations are limited to the public and the VIP private microphone.
    if (kind != MicPublic && kind != MicPrivateVip) {
        m_hub.systemText(c, roomtext::unsupported());
        return;
    }
    // managedTarget checks the inviter's right for this kind and reports any refusal itself.
    Member *t = m_hub.managedTarget(c, rr::MayInviteToMic(kind, c->level, c->account.rank), account, false);
    if (!t)
        return;
    Room &room = *c->room;
    const QString who = userLabel(t->account.nickname, t->account.number);
    const QString by = userLabel(c->account.nickname, c->account.number);
    if (t->invisible) {
        m_hub.systemText(c, roomtext::targetInvisible().arg(who));
        return;
    }
    const int16_t current = room.mics.state(t->number());
    // Moving a user off the microphone he holds is taking him off it: only over a lower level.
    if (current != MicNone && current != MicQueued && current != (kind == MicPublic ? MicPublic : MicPrivateVip)
        && !rr::Outranks(c->level, t->level)) {
        m_hub.systemText(c, roomtext::notAboveTarget());
        return;
    }
    if (kind == MicPublic) {
        if (current == MicPublic) {
            m_hub.systemText(c, roomtext::targetOnPublicMic().arg(who));
            return;
        }
        bool slotFree = false;
        for (int i = 0; i < PublicMicSlots; ++i)
            slotFree = slotFree || room.mics.slotHolder(i) == 0;
        // Invited users are not queued, so when every slot is taken the invitation ends here.
        if (!slotFree) {
            m_hub.systemText(c, roomtext::publicMicFull().arg(who));
            return;
        }
        // A queued target is placed directly; a private holder leaves first, so his viewers are
        // dropped.
        if (current != MicNone && current != MicQueued)
            announceMicLeft(room, t->number(), room.mics.leave(t->number()));
        const MicBoard::Took took = room.mics.placeOnPublic(t->number());
        announcePublic(t, took.slot);
        m_hub.actionLine(room, c, t, roomtext::invitedToPublic().arg(who, by));
        return;
    }
    if (current == MicPrivateVip)
        return; // already there
    if (current != MicNone)
        announceMicLeft(room, t->number(), room.mics.leave(t->number()));
    room.mics.openPrivate(t->number(), MicPrivateVip);
    announcePrivate(t, MicPrivateVip);
    m_hub.actionLine(room, c, t, roomtext::invitedToVipMic().arg(who, by));
}

void MicPart::removeFromMic(Member *c, qint32 account)
{
    Member *t = m_hub.managedTarget(c, rr::MayRemoveFromMic(c->level, c->account.rank), account, true);
    if (!t)
        return;
    Room &room = *c->room;
    const QString who = userLabel(t->account.nickname, t->account.number);
    // A queue place counts as being on the microphone and is removed too.
    if (room.mics.state(t->number()) == MicNone) {
        m_hub.systemText(c, roomtext::targetNotOnMic().arg(who));
        return;
    }
    announceMicLeft(room, t->number(), room.mics.leave(t->number()));
    m_hub.actionLine(room, c, t, roomtext::removedFromMic().arg(who, userLabel(c->account.nickname, c->account.number)));
}

void MicPart::connectViewer(Member *holder, Member *viewer)
{
    Room &room = *holder->room;
    const QString who = userLabel(holder->account.nickname, holder->account.number);
    // Only Connected continues; other results are told to the viewer and change nothing.
    switch (room.mics.connectViewer(holder->number(), viewer->number())) {
    case MicBoard::Watch::Connected:
        break;
    case MicBoard::Watch::AlreadyWatching:
        m_hub.systemText(viewer, roomtext::alreadyWatching().arg(who));
        return;
    case MicBoard::Watch::Full:
        m_hub.systemText(viewer, roomtext::viewersFull().arg(who));
        return;
    case MicBoard::Watch::NotOnPrivateMic:
        m_hub.systemText(viewer, roomtext::noPrivateMic().arg(who));
        return;
    case MicBoard::Watch::Self:
        m_hub.systemText(viewer, roomtext::notYourself());
        return;
    }
    viewer->send(Encode(evt::MicTaken, micTaken(holder, room.mics.state(holder->number()), PrivateMicSlot)));
    // The flag 1 adds the viewer to the holder's list; the other viewer reports in this file send
    // 0 to remove him.
    holder->send(Encode(evt::PriMicViewer, PriMicViewer{viewer->number(), viewer->account.nickname,
                                                        qint16(viewer->account.rank), viewer->level, 1}));
}

void MicPart::requestPriVideo(Member *c, qint32 account)
{
    // A viewer is named to the holder: an invisible user would be seen.
    if (c->invisible) {
        m_hub.systemText(c, roomtext::watchInvisible());
        return;
    }
    Member *t = m_hub.target(c, account);
    if (!t)
        return;
    // Every request reaches the holder (a line with links, or a viewer's report): one per holder in a while.
    qint64 &last = c->lastMicRequest[t->number()];
    if (last != 0 && m_hub.now() - last < qint64(m_hub.config.micRequestIntervalSeconds) * 1000) {
        m_hub.systemText(c, roomtext::requestTooOften());
        return;
    }
    last = m_hub.now();
    Room &room = *c->room;
    const QString who = userLabel(t->account.nickname, t->account.number);
    const int16_t kind = room.mics.state(t->number());
    if (kind < MicPrivateAll || kind > MicPrivateConsent) {
        m_hub.systemText(c, roomtext::noPrivateMic().arg(who));
        return;
    }
    if (room.mics.isWatching(t->number(), c->number())) {
        m_hub.systemText(c, roomtext::alreadyWatching().arg(who));
        return;
    }
    if (kind == MicPrivateVip && !rr::MayWatchVipMic(c->level, c->account.rank)) {
        m_hub.systemText(c, roomtext::vipMicOnly().arg(who));
        return;
    }
    if (kind == MicPrivateConsent) {
        // A second pending request to the same holder is refused.
        if (!room.mics.addRequest(t->number(), c->number())) {
            m_hub.systemText(c, roomtext::requestPending().arg(who));
            return;
        }
        t->send(Encode(evt::PriMicRequest,
                       MicPeer{c->number(), c->account.nickname, c->level, qint16(c->account.rank)}));
        m_hub.systemText(c, roomtext::requestSent().arg(who));
        return;
    }
    // The other private kinds connect the viewer without consent.
    connectViewer(t, c);
}

void MicPart::answerRequest(Member *c, qint32 account, qint32 agree)
{
    Room &room = *c->room;
    // Taking the request consumes it, so each request is answered only once.
    if (!room.mics.takeRequest(c->number(), account)) {
        m_hub.systemText(c, roomtext::noRequest());
        return;
    }
    Member *viewer = room.byAccount.value(account);
    // The requester must still be in the room and not closing.
    if (!viewer || viewer->closing) {
        m_hub.systemText(c, roomtext::userGone());
        return;
    }
    if (agree)
        connectViewer(c, viewer);
    else
        m_hub.systemText(viewer, roomtext::requestRefused().arg(userLabel(c->account.nickname, c->account.number)));
}

void MicPart::stopVideo(Member *c, qint32 account)
{
    // The viewer closed his window of a private microphone (for a public one there is nothing to end).
    Room &room = *c->room;
    // This also withdraws an unanswered request to this holder.
    room.mics.takeRequest(account, c->number());
    // If the member was not watching, there is nothing to report.
    if (!room.mics.disconnectViewer(account, c->number()))
        return;
    mediaChanged();
    if (Member *holder = room.byAccount.value(account))
        holder->send(Encode(evt::PriMicViewer, PriMicViewer{c->number(), c->account.nickname,
                                                            qint16(c->account.rank), c->level, 0}));
}

void MicPart::cutViewer(Member *c, qint32 account)
{
    Room &room = *c->room;
    if (!room.mics.disconnectViewer(c->number(), account))
        return;
    mediaChanged();
    // The cut viewer may have left; the holder's report then carries only the account, with an
    // empty name and zero rank and level.
    Member *viewer = room.byAccount.value(account);
    if (viewer)
        viewer->send(Encode(evt::PriMicCut, MicPeer{c->number(), c->account.nickname, c->level,
                                                    qint16(c->account.rank)}));
    c->send(Encode(evt::PriMicViewer,
                   PriMicViewer{account, viewer ? viewer->account.nickname : QString(),
                                viewer ? qint16(viewer->account.rank) : qint16(0), viewer ? viewer->level : qint16(0), 0}));
}

void MicPart::memberGone(Member *c)
{
    Room &room = *c->room;
    // removeUser returns what the member held and which holders he watched.
    const MicBoard::Gone gone = room.mics.removeUser(c->number());
    announceMicLeft(room, c->number(), gone.left);
    // releaseStream returns at once if announceMicLeft has already released the stream.
    releaseStream(c);
    mediaChanged();
    for (qint32 holder : gone.watched)
        if (Member *h = room.byAccount.value(holder))
            h->send(Encode(evt::PriMicViewer, PriMicViewer{c->number(), c->account.nickname,
                                                           qint16(c->account.rank), c->level, 0}));
}

} // namespace roomservice
