#pragma once
// The room service's entry: the checks before and after the account password, the level the user takes,
// what he is told on arrival, and his leaving.
#include "GuessGuard.h"
#include "RoomLeases.h"
#include "RoomServiceHub.h"

namespace roomservice {

class MicPart;

class EntryPart
{
public:
    EntryPart(Hub &hub, MicPart &mics);

    // A connection's first request; it is refused (and closed) or becomes a member of the room.
    void enter(Member *c, const roomproto::EnterRoom &m);
    // The member leaves his room (his connection is closing); the others are told.
    void leave(Member *c);

private:
    struct Refusal
    {
        QString text; // empty: no refusal
        bool failedEntry = false; // counts towards the address's failed entries
    };
    // The entry with its account password checked.
    void enterChecked(Member *c, const roomproto::EnterRoom &m, const PasswordChecker::Result &checked);
    Refusal checkEntrant(const Member *c, const roomproto::EnterRoom &m);
    Refusal checkMember(const Member *c, const Room &room, const AccountRecord &account) const;
    Refusal checkRoomAdmits(const Member *c, const Room &room, const AccountRecord &account, qint16 level,
                            const roomproto::EnterRoom &m);
    void refuseEntry(Member *c, const Refusal &refusal);
    // Several nodes: the entrant is sent to the node that serves the room.
    void sendElsewhere(Member *c, const RoomLeases::Holder &holder);
    void welcome(Member *c, Room &room);
    void join(Member *c, Room &room);
    void sendRoomNotes(Member *c, const Room &room);
    // Failed entries per address within the current minute: beyond the limit an address is refused before
    // any password is checked, so that guessing costs the service nothing.
    bool entryThrottled(quint32 address);
    void entryFailed(quint32 address);

    Hub &m_hub;
    MicPart &m_mics;
    // Wrong room passwords, counted per room as an account's are (the room's number in place of the account).
    GuessGuard m_roomGuesses;
    struct Failures
    {
        qint64 windowStart = 0;
        int count = 0;
    };
    QHash<quint32, Failures> m_failures;
};

} // namespace roomservice
