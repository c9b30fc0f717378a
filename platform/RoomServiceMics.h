#pragma once
// The room service's microphones: the public slots and their order, private microphones with their viewers
// and requests, and the media each holder sends: his stream number, the members' media keys, and the policy
// the media signalling asks who may publish or receive a stream.
#include "MediaBroker.h"
#include "RoomServiceHub.h"

#include <QTimer>

#include <functional>

namespace roomservice {

class MicPart
{
public:
    explicit MicPart(Hub &hub);

    void openMic(Member *c, qint32 kind);
    void closeMic(Member *c);
    void inviteToMic(Member *c, qint32 kind, qint32 account);
    void removeFromMic(Member *c, qint32 account);
    void requestPriVideo(Member *c, qint32 account);
    void stopVideo(Member *c, qint32 account);
    void cutViewer(Member *c, qint32 account);
    void answerRequest(Member *c, qint32 account, qint32 agree);

    // The announcement of a holder's microphone (what a receiver needs to open his stream).
    roomproto::MicTaken micTaken(const Member *holder, int16_t kind, uint16_t slot) const;
    // A member leaves the room: his microphone, what he watched and what he asked for end.
    void memberGone(Member *c);

    // Media keys: issued at entry, withdrawn when the connection leaves.
    void issueMediaKey(Member *c);
    void withdrawMediaKey(Member *c);
    MediaBroker::Policy mediaPolicy();
    void setMediaBroker(MediaBroker *broker, quint16 signalPort);
    void setMediaRelay(std::function<roomproto::MediaRelay(qint32 account)> issue, int refreshSeconds);
    quint16 mediaStreamOf(qint32 room, qint32 account) const;

private:
    // Public slot taken: everybody is told and receives the holder.
    void announcePublic(Member *holder, int slot);
    // A private microphone opened: everybody sees the state, the holder receives himself.
    void announcePrivate(Member *holder, int16_t kind);
    // What a member's leaving a microphone means to the room (including the user promoted from the order).
    void announceMicLeft(Room &room, qint32 account, const MicBoard::Left &left);
    void connectViewer(Member *holder, Member *viewer);
    // A holder's stream number: given when he takes a microphone, freed when he leaves it.
    void assignStream(Member *holder);
    void releaseStream(Member *holder);
    // Tells the media signalling that who may publish or receive has changed.
    void mediaChanged();
    void sendMediaRelay(Member *c);

    Hub &m_hub;
    MediaBroker *m_media = nullptr;
    quint16 m_mediaSignalPort = 0;
    QHash<QString, Member *> m_mediaKeys;
    std::function<roomproto::MediaRelay(qint32 account)> m_mediaRelay;
    QTimer m_mediaRelayRefresh;
    QHash<quint16, Member *> m_streams; // stream number -> holder
    quint16 m_lastStream = 0;
};

} // namespace roomservice
