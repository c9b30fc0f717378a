#pragma once
// What the parts of the room service share: the rooms with their members, the stores, the clock, and the
// few operations every part needs (sending into a room, naming a target, a member's level and record).
//
// A member is a user on one connection. The connection itself (socket, frames, timers, password checks)
// belongs to RoomService; the parts reach it only through the member's Link, so that a part never sees a
// socket. All state of one room lives in its Room: the members, the managers, the chat bans and the
// microphone board.
#include "AccountStore.h"
#include "MicBoard.h"
#include "NodeEvents.h"
#include "PasswordChecker.h"
#include "PlatformConfig.h"
#include "RoomProtocol.h"
#include "RoomServiceTexts.h"
#include "RoomStore.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>

#include <functional>
#include <limits>

class RoomLeases;

namespace roomservice {

constexpr qint64 Never = std::numeric_limits<qint64>::min() / 2;
constexpr int MaxBroadcastBytes = 4096; // a notice's or a horn's text, in GBK bytes
inline QString userLabel(const QString &name, quint32 account) { return QStringLiteral("%1(%2)").arg(name, QString::number(account)); }

struct Member;

// The network side of a member, as the parts may use it.
class Link
{
public:
    // Queues a frame for the member's client.
    virtual void send(Member &m, const QByteArray &frame) = 0;
    // Ends the member's connection; graceful lets what was queued go out first. The member leaves his room.
    virtual void close(Member &m, const char *why, bool graceful) = 0;
    // Checks an account password for the member's connection and runs `then` with the answer. Its further
    // requests wait until then, so that they are served in order; `then` does not run when the connection
    // closes first.
    virtual void checkPassword(Member &m, quint32 account, const QString &digest,
                               std::function<void(const PasswordChecker::Result &)> then) = 0;
    // The member has entered his room: from now on the idle time of members applies.
    virtual void entered(Member &m) = 0;

protected:
    ~Link() = default;
};

struct Room
{
    RoomRecord record;
    QSet<quint32> managers;
    QSet<quint32> tempManagers;      // for as long as the service runs
    QHash<quint32, qint64> chatBans; // account -> end (service clock, ms)
    QList<Member *> members;         // in order of entry
    QHash<qint32, Member *> byAccount;
    MicBoard mics;
};

struct Member
{
    Member(Link &link, quint32 serial, const QHostAddress &peer);

    void send(const QByteArray &frame) { link.send(*this, frame); }
    bool inRoom() const { return room != nullptr; }
    qint32 number() const { return qint32(account.number); }

    Link &link;
    const quint32 serial;
    const QHostAddress peer;
    const quint32 address; // IPv4, network byte order
    bool closing = false;  // the connection is going: nothing more is sent to it

    Room *room = nullptr;
    AccountRecord account;
    qint16 level = 0;
    bool invisible = false;
    bool camera = false;
    qint64 enteredAt = 0;
    qint64 lastChat = Never;
    qint64 lastAutoReply = Never;
    qint64 lastShake = Never;
    qint64 lastMicChange = Never;
    QHash<qint32, qint64> lastMicRequest; // holder -> when this user last asked for his private microphone
    QString mediaKey;        // issued at entry: what the user's audio/video engines show the media signalling
    quint16 mediaStream = 0; // the number of his stream while he holds a microphone
};

class Hub
{
public:
    Hub(const PlatformConfig &config, AccountStore &accounts, RoomStore &store);
    ~Hub();
    Hub(const Hub &) = delete;
    Hub &operator=(const Hub &) = delete;

    const PlatformConfig &config;
    AccountStore &accounts;
    RoomStore &store;
    // The rooms' leases when several nodes share the store (nullptr: this node serves every room).
    RoomLeases *leases = nullptr;

    qint64 now() const { return m_clock.elapsed(); } // ms, the service's clock
    void log(const QString &line) const;

    // The rooms in use, loaded from the store when first entered.
    const QHash<qint32, Room *> &rooms() const { return m_rooms; }
    Room *room(qint32 number) const { return m_rooms.value(number); }
    Room *loadRoom(qint32 number);
    // Forgets a room without members, so that its next entry reads it from the store again (another node
    // may have changed it meanwhile).
    void unloadRoom(qint32 number);
    // Every member of an account, one per room where it is present.
    QList<Member *> presences(quint32 account) const;

    // The seals stamped on accounts (by account); every member's record shows the active one.
    QHash<quint32, StoredSeal> seals;
    qint32 activeSeal(quint32 account) const;

    roomproto::UserInfo userInfo(const Member *m) const; // in m's room, if any
    roomproto::UserInfo userInfo(const Member *m, const Room *room) const;
    roomproto::RoomState roomStateFor(const Room &room, const Member *m) const;
    // The level an account takes in a room: its stored level with the room's roles.
    qint16 levelIn(const Room &room, const AccountRecord &account) const;
    // Recomputes a member's level from his account and roles; announces a change to the room.
    void refreshLevel(Member *m);

    void systemText(Member *m, const QString &text, bool isPublic = false);
    // A public line about what an actor did to a target. When either of them is invisible only those who see
    // invisible users read it, and the two parties themselves.
    void actionLine(Room &room, const Member *actor, const Member *target, const QString &line,
                    const Member *except = nullptr);
    void sendToRoom(Room &room, const QByteArray &frame, const Member *except = nullptr, bool onlySeers = false);
    // To every member of every room.
    void sendToAll(const QByteArray &frame);
    // A horn, world prop or system notice: to every room of this node and of the platform's other nodes.
    void broadcastEverywhere(const roomproto::Broadcast &message);

    // The platform's other nodes (several machines on one store), which hear what must reach their rooms
    // too: unset on a platform of one node.
    std::function<void(const nodeevent::Event &)> otherNodes;
    void tellOtherNodes(const nodeevent::Event &e) const
    {
        if (otherNodes)
            otherNodes(e);
    }

    // A member of the actor's room by account; refuses (system line) and gives nullptr when absent.
    Member *target(Member *actor, qint32 account, bool allowSelf = false);
    // A member the actor may manage: he has the right, the member is present (not the actor) and, when
    // mustOutrank, of a lower level; otherwise a system line says why and the result is nullptr.
    Member *managedTarget(Member *actor, bool allowed, qint32 account, bool mustOutrank);

private:
    QElapsedTimer m_clock;
    QHash<qint32, Room *> m_rooms;
};

} // namespace roomservice
