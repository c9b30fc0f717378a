#pragma once
// The events that cross platform nodes (several machines on one PostgreSQL store): what one node's rooms
// do that members connected to other nodes must see. Each is a small JSON object sent as the payload of a
// PostgreSQL notification, so it must fit in a NOTIFY payload (under 8000 bytes):
//
//   {"v":1,"node":"hall-2","kind":"broadcast","frame":"<base64>"}   a horn, world prop or system notice:
//                                                                   the Broadcast message's fields as the
//                                                                   room protocol writes them
//   {"v":1,"node":"hall-2","kind":"balance","accounts":[10001,...]}  these accounts' coins or points moved
//   {"v":1,"node":"hall-2","kind":"profile","account":10001}         nickname or face changed
//   {"v":1,"node":"hall-2","kind":"seal","account":10001,"seal":1001,"until":1765700000}
//                                                                   a seal stamped (seal 0: cleared)
//   {"v":1,"node":"hall-2","kind":"kick","account":10001,"room":1001,"mode":1,"level":255,"by":"name(10005)"}
//                                                                   a site manager kicked or blacklisted
//
// The reader takes nothing on trust: a payload that is too long, is not such an object, has another
// version or a field of the wrong type or out of range gives nothing and a reason, never a partial event.
#include "RoomProtocol.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace nodeevent {

constexpr int Version = 1;
// PostgreSQL refuses a NOTIFY payload of 8000 bytes or more.
constexpr int MaxPayload = 7999;
// Accounts in one balance event; more go out as several events.
constexpr int MaxAccounts = 500;
constexpr int MaxNodeName = 64;
constexpr int MaxByLabel = 200; // GBK bytes of the kicking manager's "name(number)"

enum class Kind { Broadcast, Balance, Profile, Kick, Seal };

struct Event
{
    Kind kind = Kind::Broadcast;
    QString node;                    // the node that sent it
    roomproto::Broadcast broadcast;  // Broadcast
    QList<quint32> accounts;         // Balance
    quint32 account = 0;             // Profile, Kick, Seal
    qint32 seal = 0;                 // Seal: its number, 0 when cleared
    qint64 until = 0;                // Seal: its end, seconds since the epoch
    qint32 room = 0;                 // Kick: the room where the manager kicked
    qint32 mode = 0;                 // Kick: the kick's mode (1 kick, 2 and blacklist, 3 and address ban, 4 blacklist)
    qint32 level = 0;                // Kick: the manager's level
    QString by;                      // Kick: the manager's "name(number)"
};

// The payload of an event; empty when it would not fit in a notification (or has nothing to carry).
QByteArray encode(const Event &e);
// The event of a payload; nothing, with why it was refused, when the payload is not a valid event.
std::optional<Event> decode(const QByteArray &payload, QString *why = nullptr);

// Whether a Broadcast of that kind is heard in every room of the platform (a room notice is not).
bool crossesNodes(uint8_t broadcastKind);

} // namespace nodeevent
