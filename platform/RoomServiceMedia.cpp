// The room service's microphones, seals and city titles.
#include "RoomService.h"
#include "RoomServiceParts.h"

#include "AccountStore.h"
#include "IniFile.h"
#include "RoomRights.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QFileInfo>
#include <QRandomGenerator>

using namespace roomproto;
namespace rr = roomrights;
using roomservice::userLabel;

namespace {

// Seal deadlines are kept in wall-clock seconds since the epoch, unlike now(), whose differences
// are compared with millisecond settings such as chatIntervalMs.
qint64 wallSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// Upper bound for the catalogue's Count key; loadSeals clamps the count into 0..1000, so a damaged
// file cannot make it read an unbounded number of sections.
constexpr int MaxSealCount = 1000;

} // namespace

// ---- Microphones -------------------------------------------------------------------------------------------

MicTaken RoomService::micTaken(const Connection *holder, int16_t kind, uint16_t slot) const
{
    // Builds the MicTaken body that tells clients where to receive a holder's media and under
    // which stream number; holder->mediaStream must already be assigned, since it becomes the port
    // field.
    MicTaken t;
    t.account = holder->number();
    t.name = holder->account.nickname;
    t.level = holder->level;
    t.rank = qint16(holder->account.rank);
    t.kind = kind;
    t.slot = slot;
    // Behind a 1:1 NAT clients reach the media server at its public address.
    const QHostAddress &server = m_config.mediaPublicAddress.isNull() ? m_config.mediaAddress : m_config.mediaPublicAddress;
    // toIPv4Address gives the address in host order, and qToBigEndian puts it in network order for
    // the frame.
    t.server = qToBigEndian(server.toIPv4Address());
    // An unset alternate address is sent as 0.
    t.alternate = m_config.mediaAlternate.isNull() ? 0 : qToBigEndian(m_config.mediaAlternate.toIPv4Address());
    t.port = holder->mediaStream;
    return t;
}

// ---- Media streams and keys ----------------------------------------------------------------------------------

void RoomService::assignStream(Connection *holder)
{
    // A holder keeps the stream he already has, so announcing him twice does not use up a second
    // number.
    if (holder->mediaStream != 0)
        return;
    // The next free number after the last one given (1 to 65535), so that a number just freed is not handed
    // out again at once to somebody else while receivers of the old stream still close it.
    for (int tries = 0; tries < 65535; ++tries) {
        // Wraps from 65535 to 1 and skips 0, which means no stream; e.g. after 65535 comes 1, and
        // after 7 comes 8.
        m_lastStream = m_lastStream == 65535 ? 1 : quint16(m_lastStream + 1);
        if (!m_streams.contains(m_lastStream)) {
            // If all 65535 numbers are in use, the loop ends with mediaStream still 0.
            holder->mediaStream = m_lastStream;
            m_streams.insert(m_lastStream, holder);
            return;
        }
    }
}

void RoomService::releaseStream(Connection *holder)
{
    if (holder->mediaStream == 0)
        return;
    // The map entry is removed only while it still points at this holder, so a number already
    // reused by someone else stays with him.
    if (m_streams.value(holder->mediaStream) == holder)
        m_streams.remove(holder->mediaStream);
    holder->mediaStream = 0;
    mediaChanged();
}

// Changes to streams, keys and viewers all end here; without a broker there is nothing to recheck.
void RoomService::mediaChanged()
{
    if (m_media)
        m_media->scheduleRecheck();
}

void RoomService::issueMediaKey(Connection *c)
{
    // Without a broker no key is issued, and the client gets no MediaKey frame.
    if (!m_media)
        return;
    QByteArray bytes(16, Qt::Uninitialized);
    // Sixteen random bytes from the system generator, written as four 32-bit words, give a
    // 32-character hex key that the broker's policy looks up in m_mediaKeys.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    c->mediaKey = QString::fromLatin1(bytes.toHex());
    m_mediaKeys.insert(c->mediaKey, c);
    // The engine finds the signalling at the media address and this port.
    c->send(Encode(evt::MediaKey, Text{QStringLiteral("%1:%2").arg(QString::number(m_mediaSignalPort), c->mediaKey)}));
    // Relay credentials follow the key at once when an issuer is set.
    sendMediaRelay(c);
}

void RoomService::sendMediaRelay(Connection *c)
{
    // Only connections that hold a key and are not closing get credentials; the issuer is called
    // anew for each send, with the account number.
    if (m_mediaRelay && !c->mediaKey.isEmpty() && !c->closing)
        c->send(Encode(evt::MediaRelay, m_mediaRelay(c->number())));
}

void RoomService::setMediaRelay(std::function<MediaRelay(qint32 account)> issue, int refreshSeconds)
{
    m_mediaRelay = std::move(issue);
    // Drops the lambda of an earlier call, so calling this again does not make each refresh send
    // the credentials twice.
    m_mediaRelayRefresh.disconnect(this);
    m_mediaRelayRefresh.stop();
    // An empty issuer leaves the refresh switched off.
    if (!m_mediaRelay)
        return;
    // Streams opened later take the newest credentials.
    connect(&m_mediaRelayRefresh, &QTimer::timeout, this, [this] {
        for (Connection *c : std::as_const(m_mediaKeys))
            sendMediaRelay(c);
    });
    // The refresh comes at least once a second: 0 or a negative value gives 1000 ms, and 300 gives
    // 300000 ms.
    m_mediaRelayRefresh.start(std::max(1, refreshSeconds) * 1000);
}

void RoomService::setMediaBroker(MediaBroker *broker, quint16 signalPort)
{
    m_media = broker;
    m_mediaSignalPort = signalPort;
}

quint16 RoomService::mediaStreamOf(qint32 room, qint32 account) const
{
    // Walks every assigned stream; an account with no stream, or one in another room, gives 0.
    for (const Connection *c : m_streams)
        if (c->room && c->room->record.info.number == room && c->number() == account)
            return c->mediaStream;
    return 0;
}

MediaBroker::Policy RoomService::mediaPolicy()
{
    MediaBroker::Policy p;
    // A key counts only while its connection is in its room.
    p.user = [this](const QString &key) -> MediaBroker::User {
        // An unknown key, a closing connection or one outside any room resolves to an empty User,
        // so the broker grants it nothing.
        const Connection *c = m_mediaKeys.value(key);
        if (!c || c->closing || !c->room)
            return {};
        return {c->number(), c->room->record.info.number, key};
    };
    const auto connectionOf = [this](const MediaBroker::User &u) -> const Connection * {
        // The key is looked up again at decision time, so a connection that left its room or is
        // closing loses its rights at once.
        const Connection *c = m_mediaKeys.value(u.key);
        return c && !c->closing && c->room ? c : nullptr;
    };
    // Only the holder himself, on the connection that took the microphone, sends his stream.
    p.mayPublish = [this, connectionOf](const MediaBroker::User &u, quint16 stream) {
        const Connection *holder = m_streams.value(stream);
        // The stream's holder must be the very connection the key belongs to; another connection
        // of the same account does not match.
        return holder && holder == connectionOf(u) && holder->room;
    };
    // A public microphone is received by the members of its room; a private one by the viewers the board
    // has connected to it (with the holder's consent where the kind asks for it).
    p.mayWatch = [this, connectionOf](const MediaBroker::User &u, quint16 stream) {
        const Connection *holder = m_streams.value(stream);
        const Connection *viewer = connectionOf(u);
        // Holder and viewer must share a room, and a holder never passes as a viewer of his own
        // stream.
        if (!holder || !viewer || !holder->room || holder->room != viewer->room || holder == viewer)
            return false;
        const int16_t state = holder->room->mics.state(holder->number());
        if (state == MicPublic)
            return true;
        // For the private kinds the board's viewer list decides; a queued holder or any other
        // state is denied.
        if (state >= MicPrivateAll && state <= MicPrivateConsent)
            return holder->room->mics.isWatching(holder->number(), viewer->number());
        return false;
    };
    return p;
}

void RoomService::announcePublic(Connection *holder, int slot)
{
    Room &room = *holder->room;
    // The stream is assigned before MicTaken is built, because micTaken copies holder->mediaStream
    // into the port field; in the other order receivers would get port 0.
    assignStream(holder);
    sendToRoom(room, Encode(evt::UserMicState, UserMicState{holder->number(), MicPublic}));
    sendToRoom(room, Encode(evt::MicTaken, micTaken(holder, MicPublic, uint16_t(slot))));
}

void RoomService::announcePrivate(Connection *holder, int16_t kind)
{
    // The whole room sees the new state, but only the holder gets MicTaken now; viewers receive
    // theirs in connectViewer once they are admitted.
    assignStream(holder);
    sendToRoom(*holder->room, Encode(evt::UserMicState, UserMicState{holder->number(), kind}));
    holder->send(Encode(evt::MicTaken, micTaken(holder, kind, PrivateMicSlot)));
}

void RoomService::announceMicLeft(Room &room, qint32 account, const MicBoard::Left &left)
{
    // Nothing was held or queued, so nothing is announced; closeMic relies on this when the user
    // was on no microphone.
    if (left.oldState == MicNone)
        return;
    // A queued user never had a stream, so only holders release one.
    if (left.oldState != MicQueued)
        if (Connection *h = room.byAccount.value(account))
            releaseStream(h);
    mediaChanged();
    sendToRoom(room, Encode(evt::UserMicState, UserMicState{account, MicNone}));
    if (left.oldState == MicPublic) {
        // The slot number lets clients close the right public window.
        sendToRoom(room, Encode(evt::MicLeft, MicLeft{account, uint16_t(left.slot)}));
    } else if (left.oldState != MicQueued) {
        // A private microphone: its holder and its viewers close their windows of it.
        const QByteArray frame = Encode(evt::MicLeft, MicLeft{account, PrivateMicSlot});
        if (Connection *h = room.byAccount.value(account))
            h->send(frame);
        for (qint32 viewer : left.droppedViewers)
            if (Connection *v = room.byAccount.value(viewer))
                v->send(frame);
    }
    // A nonzero promoted account is the queued user the board moved into the slot just freed.
    if (left.promoted == 0)
        return;
    if (Connection *next = room.byAccount.value(left.promoted)) {
        // He is announced on the slot the leaver had.
        announcePublic(next, left.slot);
        systemText(next, QStringLiteral("轮到您上公麦了。"));
    } else {
        // Every member is taken off the board when he leaves, so this is only a guard: the slot goes on.
        announceMicLeft(room, left.promoted, room.mics.leave(left.promoted));
    }
}

void RoomService::openMic(Connection *c, qint32 kind)
{
    Room &room = *c->room;
    const RoomInfo &info = room.record.info;
    const qint32 me = c->number();
    const int16_t current = room.mics.state(me);
    // Checks run in this order: invisibility, rate limit, then the rules of the kind;
    // lastMicChange is written only once a request passes, so refused attempts do not restart the
    // interval.
    if (c->invisible) {
        systemText(c, roomtext::micInvisible());
        return;
    }
    // Every change is told to the whole room, so a user may not flip his microphone faster than he may chat.
    if (now() - c->lastMicChange < m_config.chatIntervalMs) {
        systemText(c, roomtext::micTooFast());
        return;
    }
    if (kind == MicPublic) {
        if (current == MicPublic) {
            systemText(c, roomtext::alreadyOnMic());
            return;
        }
        // A queued user is told his place instead of being queued twice.
        if (current == MicQueued) {
            systemText(c, roomtext::alreadyQueued().arg(room.mics.queuePlace(me)));
            return;
        }
        if (!rr::MayQueueForPublicMic(c->level, info.freePubMicQueue)) {
            systemText(c, roomtext::noFreeQueue());
            return;
        }
        // When every public slot is taken and the queue is at MaxQueue, the request is refused
        // before anything changes, so a failed attempt does not cost the user a private
        // microphone.
        bool slotFree = false;
        for (int i = 0; i < PublicMicSlots; ++i)
            slotFree = slotFree || room.mics.slotHolder(i) == 0;
        if (!slotFree && room.mics.queue().size() >= MicBoard::MaxQueue) {
            systemText(c, roomtext::queueFull());
            return;
        }
        c->lastMicChange = now();
        // A private microphone ends when its holder goes for the public one.
        if (current != MicNone)
            announceMicLeft(room, me, room.mics.leave(me));
        // openPublic can still return a result other than Slot or Queued, and that result is
        // reported as a full queue.
        const MicBoard::Took took = room.mics.openPublic(me);
        if (took.result == MicBoard::Took::Slot) {
            announcePublic(c, took.slot);
        } else if (took.result == MicBoard::Took::Queued) {
            // Only the state goes to the room; MicTaken follows when announceMicLeft promotes him.
            sendToRoom(room, Encode(evt::UserMicState, UserMicState{me, MicQueued}));
            systemText(c, roomtext::queued().arg(took.place));
        } else {
            systemText(c, roomtext::queueFull());
        }
        return;
    }
    if (kind >= MicPrivateAll && kind <= MicPrivateConsent) {
        // Switching from one private kind to another is allowed and goes through leave first, so
        // the viewers of the old kind are dropped.
        if (current == kind) {
            systemText(c, roomtext::alreadyOnMic());
            return;
        }
        if (!rr::MayOpenPrivateMic(c->level, c->account.rank, info.freePriMic)) {
            systemText(c, roomtext::noFreePriMic());
            return;
        }
        c->lastMicChange = now();
        if (current != MicNone)
            announceMicLeft(room, me, room.mics.leave(me));
        // The board is updated before the announcement, so the state sent matches what mayWatch
        // reads.
        room.mics.openPrivate(me, int16_t(kind));
        announcePrivate(c, int16_t(kind));
        return;
    }
    systemText(c, roomtext::unsupported());
}

void RoomService::closeMic(Connection *c)
{
    // Leaving when on no microphone is harmless: the client offers "下麦" at all times.
    if (c->room->mics.state(c->number()) != MicNone)
        c->lastMicChange = now();
    // leave is called even for a user on no microphone, and announceMicLeft then returns at once
    // for MicNone; lastMicChange is touched only when something was actually left.
    announceMicLeft(*c->room, c->number(), c->room->mics.leave(c->number()));
}

void RoomService::inviteToMic(Connection *c, qint32 kind, qint32 account)
{
    // Only the public and the VIP private microphones can be offered to another user.
    if (kind != MicPublic && kind != MicPrivateVip) {
        systemText(c, roomtext::unsupported());
        return;
    }
    // managedTarget is given the inviter's right for this kind and reports any refusal itself,
    // which is why a null target simply returns.
    Connection *t = managedTarget(c, rr::MayInviteToMic(kind, c->level, c->account.rank), account, false);
    if (!t)
        return;
    Room &room = *c->room;
    const QString who = userLabel(t->account.nickname, t->account.number);
    const QString by = userLabel(c->account.nickname, c->account.number);
    if (t->invisible) {
        systemText(c, roomtext::targetInvisible().arg(who));
        return;
    }
    const int16_t current = room.mics.state(t->number());
    // Moving a user off the microphone he holds is taking him off it: only over a lower level.
    if (current != MicNone && current != MicQueued && current != (kind == MicPublic ? MicPublic : MicPrivateVip)
        && !rr::Outranks(c->level, t->level)) {
        systemText(c, roomtext::notAboveTarget());
        return;
    }
    if (kind == MicPublic) {
        if (current == MicPublic) {
            systemText(c, roomtext::targetOnPublicMic().arg(who));
            return;
        }
        bool slotFree = false;
        for (int i = 0; i < PublicMicSlots; ++i)
            slotFree = slotFree || room.mics.slotHolder(i) == 0;
        // An invited user is never queued, so the invitation fails when every public slot is
        // taken.
        if (!slotFree) {
            systemText(c, roomtext::publicMicFull().arg(who));
            return;
        }
        // A queued target goes straight to placeOnPublic; a private holder leaves first, so his
        // viewers are dropped.
        if (current != MicNone && current != MicQueued)
            announceMicLeft(room, t->number(), room.mics.leave(t->number()));
        const MicBoard::Took took = room.mics.placeOnPublic(t->number());
        announcePublic(t, took.slot);
        actionLine(room, c, t, roomtext::invitedToPublic().arg(who, by));
        return;
    }
    if (current == MicPrivateVip)
        return; // already there
    if (current != MicNone)
        announceMicLeft(room, t->number(), room.mics.leave(t->number()));
    room.mics.openPrivate(t->number(), MicPrivateVip);
    announcePrivate(t, MicPrivateVip);
    actionLine(room, c, t, roomtext::invitedToVipMic().arg(who, by));
}

void RoomService::removeFromMic(Connection *c, qint32 account)
{
    Connection *t = managedTarget(c, rr::MayRemoveFromMic(c->level, c->account.rank), account, true);
    if (!t)
        return;
    Room &room = *c->room;
    const QString who = userLabel(t->account.nickname, t->account.number);
    // Any state other than MicNone can be removed, queued included.
    if (room.mics.state(t->number()) == MicNone) {
        systemText(c, roomtext::targetNotOnMic().arg(who));
        return;
    }
    announceMicLeft(room, t->number(), room.mics.leave(t->number()));
    actionLine(room, c, t, roomtext::removedFromMic().arg(who, userLabel(c->account.nickname, c->account.number)));
}

void RoomService::connectViewer(Connection *holder, Connection *viewer)
{
    Room &room = *holder->room;
    const QString who = userLabel(holder->account.nickname, holder->account.number);
    // Only Connected goes on; every other outcome is reported to the viewer and changes nothing.
    switch (room.mics.connectViewer(holder->number(), viewer->number())) {
    case MicBoard::Watch::Connected:
        break;
    case MicBoard::Watch::AlreadyWatching:
        systemText(viewer, roomtext::alreadyWatching().arg(who));
        return;
    case MicBoard::Watch::Full:
        systemText(viewer, roomtext::viewersFull().arg(who));
        return;
    case MicBoard::Watch::NotOnPrivateMic:
        systemText(viewer, roomtext::noPrivateMic().arg(who));
        return;
    case MicBoard::Watch::Self:
        systemText(viewer, roomtext::notYourself());
        return;
    }
    // The viewer gets the holder's current private kind on the private slot, so that he can open
    // the stream.
    viewer->send(Encode(evt::MicTaken, micTaken(holder, room.mics.state(holder->number()), PrivateMicSlot)));
    // The final 1 adds the viewer to the holder's list; stopVideo, cutViewer and micMemberGone
    // send 0 to remove him.
    holder->send(Encode(evt::PriMicViewer, PriMicViewer{viewer->number(), viewer->account.nickname,
                                                        qint16(viewer->account.rank), viewer->level, 1}));
}

void RoomService::requestPriVideo(Connection *c, qint32 account)
{
    // A viewer is named to the holder: an invisible user would be seen.
    if (c->invisible) {
        systemText(c, roomtext::watchInvisible());
        return;
    }
    Connection *t = target(c, account);
    if (!t)
        return;
    // Every request reaches the holder (a line with links, or a viewer's report): one per holder in a while.
    qint64 &last = c->lastMicRequest[t->number()];
    if (last != 0 && now() - last < qint64(m_config.micRequestIntervalSeconds) * 1000) {
        systemText(c, roomtext::requestTooOften());
        return;
    }
    last = now();
    Room &room = *c->room;
    const QString who = userLabel(t->account.nickname, t->account.number);
    const int16_t kind = room.mics.state(t->number());
    // A public microphone, a queue place and no microphone all get the same answer.
    if (kind < MicPrivateAll || kind > MicPrivateConsent) {
        systemText(c, roomtext::noPrivateMic().arg(who));
        return;
    }
    if (room.mics.isWatching(t->number(), c->number())) {
        systemText(c, roomtext::alreadyWatching().arg(who));
        return;
    }
    // The VIP kind also needs the viewer's own right to watch it.
    if (kind == MicPrivateVip && !rr::MayWatchVipMic(c->level, c->account.rank)) {
        systemText(c, roomtext::vipMicOnly().arg(who));
        return;
    }
    if (kind == MicPrivateConsent) {
        // addRequest refuses a second pending request from the same viewer to the same holder.
        if (!room.mics.addRequest(t->number(), c->number())) {
            systemText(c, roomtext::requestPending().arg(who));
            return;
        }
        t->send(Encode(evt::PriMicRequest,
                       MicPeer{c->number(), c->account.nickname, c->level, qint16(c->account.rank)}));
        systemText(c, roomtext::requestSent().arg(who));
        return;
    }
    // The remaining private kinds connect the viewer without asking the holder.
    connectViewer(t, c);
}

void RoomService::answerRequest(Connection *c, qint32 account, qint32 agree)
{
    Room &room = *c->room;
    // The pending request is consumed whatever the answer, so no request can be answered twice.
    if (!room.mics.takeRequest(c->number(), account)) {
        systemText(c, roomtext::noRequest());
        return;
    }
    Connection *viewer = room.byAccount.value(account);
    // The requester must still be in this room and not closing.
    if (!viewer || viewer->closing) {
        systemText(c, roomtext::userGone());
        return;
    }
    if (agree)
        connectViewer(c, viewer);
    else
        systemText(viewer, roomtext::requestRefused().arg(userLabel(c->account.nickname, c->account.number)));
}

void RoomService::stopVideo(Connection *c, qint32 account)
{
    // The viewer closed his window of a private microphone (for a public one there is nothing to end).
    Room &room = *c->room;
    // A pending request to this holder is dropped as well, so closing the window also withdraws a
    // request that has not been answered yet.
    room.mics.takeRequest(account, c->number());
    // When he was not watching, e.g. a public microphone, nothing is sent.
    if (!room.mics.disconnectViewer(account, c->number()))
        return;
    mediaChanged();
    if (Connection *holder = room.byAccount.value(account))
        holder->send(Encode(evt::PriMicViewer, PriMicViewer{c->number(), c->account.nickname,
                                                            qint16(c->account.rank), c->level, 0}));
}

void RoomService::cutViewer(Connection *c, qint32 account)
{
    Room &room = *c->room;
    // The holder c removes account from his own viewer list; nothing happens if that user was not
    // watching.
    if (!room.mics.disconnectViewer(c->number(), account))
        return;
    mediaChanged();
    Connection *viewer = room.byAccount.value(account);
    if (viewer)
        viewer->send(Encode(evt::PriMicCut, MicPeer{c->number(), c->account.nickname, c->level,
                                                    qint16(c->account.rank)}));
    // A viewer who has already left the room is reported by his account alone, with an empty name
    // and rank and level 0.
    c->send(Encode(evt::PriMicViewer,
                   PriMicViewer{account, viewer ? viewer->account.nickname : QString(),
                                viewer ? qint16(viewer->account.rank) : qint16(0), viewer ? viewer->level : qint16(0), 0}));
}

void RoomService::micMemberGone(Connection *c)
{
    Room &room = *c->room;
    // removeUser returns both what he held and the holders whose streams he was watching.
    const MicBoard::Gone gone = room.mics.removeUser(c->number());
    announceMicLeft(room, c->number(), gone.left);
    // If announceMicLeft already released the stream, releaseStream returns at once.
    releaseStream(c);
    mediaChanged();
    // Each holder he watched is told that this viewer is gone.
    for (qint32 holder : gone.watched)
        if (Connection *h = room.byAccount.value(holder))
            h->send(Encode(evt::PriMicViewer, PriMicViewer{c->number(), c->account.nickname,
                                                           qint16(c->account.rank), c->level, 0}));
}

// ---- Seals -------------------------------------------------------------------------------------------------

void RoomService::loadSeals()
{
    // The installation's catalogue gives the prices and durations; what a client sends is only a number.
    const QString path = m_config.sealCatalogue;
    // Without a readable catalogue file the catalogue stays empty, and every stamp request is
    // answered with noSuchSeal.
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        const IniFile ini(path);
        // E.g. a Count of 5000 reads 1000 sections, and a negative Count reads none.
        const int count = qBound(0, ini.readInteger(QStringLiteral("Count"), QStringLiteral("Count"), 0), MaxSealCount);
        for (int i = 1; i <= count; ++i) {
            // Sections are named "1" up to Count.
            const QString section = QString::number(i);
            const int id = ini.readInteger(section, QStringLiteral("ID"), 101);
            const int type = ini.readInteger(section, QStringLiteral("Type"), 1);
            SealPrice p;
            // Names are cut to 20 characters.
            p.name = ini.readString(section, QStringLiteral("Name")).left(20);
            p.value = ini.readInteger(section, QStringLiteral("Value"), 500);
            p.minutes = ini.readInteger(section, QStringLiteral("Time"), 50);
            if (id <= 0 || id >= 1000 || type < 1 || type > 5 || p.value < 0 || p.minutes <= 0)
                continue; // an entry no client could show or that would cost nothing sensible
            // The key is type times 1000 plus id; e.g. type 2 and id 105 give 2105. Because id is
            // limited to 1..999, no two type and id pairs share a key, and this key is the seal
            // number a client sends.
            m_sealCatalogue.insert(type * 1000 + id, p);
        }
    }
    log(QStringLiteral("%1 seals in the catalogue %2").arg(QString::number(m_sealCatalogue.size()), path));

    // Stored seals are loaded after the catalogue. The sweep then runs every 30 seconds and once
    // right away, so seals that ran out while the service was down are cleared at start.
    m_seals = m_store.seals();
    m_sealSweep.setInterval(30000);
    connect(&m_sealSweep, &QTimer::timeout, this, &RoomService::sweepSeals);
    m_sealSweep.start();
    sweepSeals();
}

qint32 RoomService::activeSeal(quint32 account) const
{
    const auto it = m_seals.constFind(account);
    // An entry whose deadline has passed counts as no seal even before the sweep removes it.
    return it != m_seals.cend() && it->until > wallSeconds() ? it->seal : 0;
}

void RoomService::announceSeal(quint32 account, qint32 seal)
{
    // Every connection in a room that has this account number gets the frame.
    for (Connection *other : std::as_const(m_connections)) {
        if (!other->inRoom() || other->closing || other->account.number != account)
            continue;
        const QByteArray frame = Encode(evt::UserSeal, UserSeal{other->number(), seal});
        // The frame goes to the room and, separately, to the sealed user himself.
        sendToRoom(*other->room, frame, other, other->invisible);
        other->send(frame);
    }
}

void RoomService::sweepSeals()
{
    expireSeals(wallSeconds());
}

void RoomService::expireSeals(qint64 now)
{
    QList<quint32> ended;
    // Accounts are collected first and removed afterwards, so the hash is not changed while it is
    // being iterated.
    for (auto it = m_seals.cbegin(); it != m_seals.cend(); ++it)
        if (it->until <= now)
            ended.append(it.key());
    for (quint32 account : ended) {
        // The store is cleared first; the entry in memory and the announcement follow only when
        // that succeeds.
        if (!m_store.clearSeal(account))
            continue; // tried again at the next sweep
        m_seals.remove(account);
        announceSeal(account, 0);
    }
}

void RoomService::stampSeal(Connection *c, const roomproto::StampSeal &m)
{
    // The client's number is only a key into the catalogue, so price, duration and name come from
    // the server side.
    const auto price = m_sealCatalogue.constFind(m.seal);
    if (price == m_sealCatalogue.cend()) {
        systemText(c, roomtext::noSuchSeal());
        return;
    }
    Connection *t = target(c, m.account, true);
    if (!t)
        return;
    const quint32 account = t->account.number;
    const QString who = userLabel(t->account.nickname, account);
    // A user carries one seal at a time; a new one waits until the old one ends or is cleared.
    if (activeSeal(account) != 0) {
        systemText(c, roomtext::alreadySealed().arg(who));
        return;
    }
    // The coins and the seal in one transaction: a seal that cannot be stored costs nothing.
    AccountRecord after;
    // The deadline is the current time plus the minutes in seconds; e.g. 50 minutes gives now +
    // 3000.
    const StoredSeal seal{m.seal, wallSeconds() + qint64(price->minutes) * 60};
    const bool paid = m_accounts.payAlongside(c->account.number, price->value, [&](QSqlDatabase &db) {
        return RoomStore::writeSeal(db, account, seal);
    }, &after);
    if (!paid) {
        // The coins reported in after decide between the not-enough-coins message and a service
        // fault.
        systemText(c, after.coins < price->value ? roomtext::notEnoughCoins() : roomtext::serviceFault());
        return;
    }
    reportBalance(after);
    // Memory and the clients are updated only after the store has accepted both the payment and
    // the seal.
    m_seals.insert(account, seal);
    announceSeal(account, m.seal);
    actionLine(*c->room, c, t, roomtext::sealStamped().arg(userLabel(c->account.nickname, c->account.number), who, price->name));
}

void RoomService::clearSeal(Connection *c, const roomproto::ClearSeal &m)
{
    Connection *t = target(c, m.account, true);
    if (!t)
        return;
    const quint32 account = t->account.number;
    const QString who = userLabel(t->account.nickname, account);
    // Clearing is refused when no seal is active, so no coins are taken for nothing.
    if (activeSeal(account) == 0) {
        systemText(c, roomtext::notSealed().arg(who));
        return;
    }
    AccountRecord after;
    // The cost comes from the configuration, not from the catalogue, and it is charged together
    // with erasing the stored seal.
    const bool paid = m_accounts.payAlongside(c->account.number, m_config.sealClearCost, [&](QSqlDatabase &db) {
        return RoomStore::eraseSeal(db, account);
    }, &after);
    if (!paid) {
        systemText(c, after.coins < m_config.sealClearCost ? roomtext::notEnoughCoins() : roomtext::serviceFault());
        return;
    }
    reportBalance(after);
    m_seals.remove(account);
    announceSeal(account, 0);
    actionLine(*c->room, c, t, roomtext::sealCleared().arg(userLabel(c->account.nickname, c->account.number), who));
}

// ---- City titles -------------------------------------------------------------------------------------------

void RoomService::scheduleCityTitleReset()
{
    // Any earlier schedule is stopped first; a weekday outside 1..7 leaves the timer stopped,
    // which turns resets off.
    m_cityTitleTimer.stop();
    m_cityTitleTimer.setSingleShot(true);
    if (m_config.cityTitleResetWeekday < 1 || m_config.cityTitleResetWeekday > 7)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // Weekdays follow QDate::dayOfWeek, from 1 for Monday to 7 for Sunday. The loop starts at
    // today's reset hour and steps a day at a time until the weekday matches and the time is after
    // now; e.g. weekday 1 and hour 4, on a Monday at 05:00, skips today and lands on the next
    // Monday at 04:00.
    QDateTime next(now.date(), QTime(m_config.cityTitleResetHour, 0));
    while (next.date().dayOfWeek() != m_config.cityTitleResetWeekday || next <= now)
        next = QDateTime(next.date().addDays(1), QTime(m_config.cityTitleResetHour, 0));
    // The wait is clamped between one second and eight days.
    const qint64 ms = qBound<qint64>(1000, now.msecsTo(next), 8LL * 24 * 3600 * 1000);
    // Removes the lambda of the previous schedule, so each firing resets the titles only once.
    disconnect(&m_cityTitleTimer, nullptr, this, nullptr);
    connect(&m_cityTitleTimer, &QTimer::timeout, this, [this] {
        // The next reset is computed afresh from the clock after each one, while the timer itself
        // stays single-shot.
        resetCityTitles();
        scheduleCityTitleReset();
    });
    m_cityTitleTimer.start(std::chrono::milliseconds(ms));
}

void RoomService::resetCityTitles()
{
    // The account store returns the accounts it changed, or nothing on failure; in that case no
    // client is told.
    const auto changed = m_accounts.resetCityTitles();
    if (!changed) {
        log(QStringLiteral("city titles could not be reset"));
        return;
    }
    // A set of the changed account numbers, for the lookup on each connection.
    const QSet<quint32> accounts(changed->cbegin(), changed->cend());
    // Every client lowers the city titles it lists to the level of the rank by itself; a member whose level in
    // his room comes out otherwise (a master, a manager) is told his level afterwards.
    for (Room *room : std::as_const(m_rooms))
        sendToRoom(*room, Encode(evt::CityTitleReset, Empty{}));
    // A copy of the connections is walked, so the loop does not depend on m_connections staying
    // unchanged while refreshLevel runs.
    const QList<Connection *> members(m_connections.cbegin(), m_connections.cend());
    for (Connection *c : members) {
        if (!c->inRoom() || c->closing || !accounts.contains(c->account.number))
            continue;
        // The stored level is read back for each changed account.
        if (const auto fresh = m_accounts.findByNumber(c->account.number))
            c->account.level = fresh->level;
        // When LevelByte of the room level is 100 or 200, the level is recomputed as the rank
        // divided by 100, e.g. rank 350 gives 3; otherwise it stays as it is.
        if (rr::LevelByte(c->level) == 100 || rr::LevelByte(c->level) == 200)
            c->level = qint16(c->account.rank / 100);
        refreshLevel(c);
    }
    log(QStringLiteral("city titles reset: %1 accounts").arg(changed->size()));
}
