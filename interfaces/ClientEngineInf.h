#pragma once
// The room engine: one instance per room window, living in the component library libClientModule.so of the
// program folder (exported factory CreateClientEngine, and SetApplication called once at start-up).
// The client's TClientEngineHelper (ClientEngineHelper.h) loads it and holds the instance.
//
// Calling rules:
// - Call only from the user-interface thread. Every outcome comes back later through IClientViewSink, never
//   from inside the call that caused it.
// - Integers are 32-bit; texts are zero-terminated GBK (nullptr counts as an empty text).
// - Accounts and addresses: accounts are the platform's user numbers; IPv4 addresses are in network byte
//   order (their four bytes in memory are the dotted octets in order), as HostToIp gives them.
// - The records returned by GetMyUser, FindRoomUser, GetRoomData and GetRoomNotices belong to the engine and
//   stay valid until the next callback or operation that changes them; copy what you keep.
// - Results other than the records are informational: 0 when the operation was taken up (its outcome
//   follows as callbacks), -1 when the engine could not even try (then a system line explains why).
#include "ClientViewSinkInf.h"
#include "EngineRecords.h"

#include <QList>
#include <QLibrary>
#include <QString>

#include <cstdint>

class QCoreApplication;

// {CAD39E0B-CF59-4349-A5EC-2BB004F049E1}
class IClientEngine
{
public:
    // Frees the engine (stands in for the reference counting of the first three slots). Call Shutdown first;
    // a connection still open is dropped without callbacks. The pointer is invalid afterwards.
    virtual void Release() = 0;

    // 3: where callbacks go; nullptr stops them.
    virtual int32_t SetViewSink(IClientViewSink *sink) = 0;
    // 4: appends a room server (tried in the order added).
    virtual int32_t AddServer(uint32_t ipAddress) = 0;
    // 5: forgets the servers and any connection; called before AddServer for every (re)connection.
    virtual int32_t BeginConnect() = 0;
    // 6: connects to the servers in order and enters the room. Outcome: OnRoomEntered, or OnLoginFailed with
    // the service's text (also when no server can be reached).
    virtual int32_t EnterRoom(int32_t roomNumber, int32_t account, const char *roomPassword,
                              const char *passwordHash, int32_t port, int32_t hidden, int32_t roomsEntered) = 0;
    // 7: leaves the room and ends the connection; no OnConnectionEnded follows.
    virtual int32_t LeaveRoom() = 0;
    // 8
    virtual int32_t OpenMic(int32_t kind) = 0;
    // 9: kind 1 host, 3 VIP private.
    virtual int32_t InviteToMic(int32_t kind, int32_t account) = 0;
    // 10
    virtual int32_t CloseMic() = 0;
    // 11
    virtual int32_t RemoveFromMic(int32_t account) = 0;
    // 12: not called by the client.
    virtual int32_t Reserved12() = 0;
    // 13: target 0 = everybody.
    virtual int32_t SendChat(int32_t target, const char *targetName, int32_t isPrivate, int32_t autoReply,
                             const char *html) = 0;
    // 14
    virtual int32_t GiveGift(int32_t recipient, int32_t gift, int32_t count, const char *message,
                             int32_t world) = 0;
    // 15
    virtual int32_t GiveCheque(int32_t recipient, int32_t gift, int32_t amount, const char *name) = 0;
    // 16: never nullptr (zeroed before the room is entered).
    virtual const TMyUserData *GetMyUser() = 0;
    // 17: nullptr when the user is not present.
    virtual const TRoomUserData *FindRoomUser(int32_t account) = 0;
    // 18: newHash empty = keep the password.
    virtual int32_t ModifyMyInfo(const char *oldHash, const char *nickname, const char *newHash,
                                 int32_t face) = 0;
    // 19
    virtual int32_t ExchangePoints(int32_t points) = 0;
    // 20
    virtual int32_t PlayDice(int32_t value) = 0;
    // 21
    virtual int32_t AddFavorite() = 0;
    // 22: the answer arrives as OnUserDetail.
    virtual int32_t RequestUserDetail(int32_t account) = 0;
    // 23
    virtual int32_t StampSeal(int32_t account, int32_t sealKey, const char *name) = 0;
    // 24
    virtual int32_t ClearSeal(int32_t account, const char *name) = 0;
    // 25
    virtual int32_t QueryUserIP(int32_t account) = 0;
    // 26
    virtual int32_t SetTempManager(int32_t account) = 0;
    // 27
    virtual int32_t CancelTempManager(int32_t account) = 0;
    // 28
    virtual int32_t SetRoomManager(int32_t account) = 0;
    // 29: mode 1 kick, 2 kick and blacklist, 3 kick and ban the address, 4 blacklist.
    virtual int32_t KickUser(int32_t mode, int32_t account) = 0;
    // 30
    virtual int32_t SendRoomNotice(const char *html) = 0;
    // 31
    virtual int32_t SendSystemNotice(const char *html) = 0;
    // 32
    virtual int32_t SendHorn(const char *html, int32_t world) = 0;
    // 33: never nullptr (zeroed before the room is entered).
    virtual const TRoomData *GetRoomData() = 0;
    // 34: never nullptr.
    virtual const TRoomNoticeData *GetRoomNotices() = 0;
    // 35: the copies are read during the call only.
    virtual int32_t SaveRoomSettings(const TRoomData *room, int32_t roomChanged, const TRoomNoticeData *notices,
                                     int32_t noticesChanged) = 0;
    // 36
    virtual int32_t RequestPriVideo(int32_t account) = 0;
    // 37
    virtual int32_t StopVideo(int32_t account) = 0;
    // 38
    virtual int32_t CutPersonMicViewer(int32_t account) = 0;
    // 39: agree 1, refuse 0.
    virtual int32_t AnswerRequest(int32_t account, int32_t agree) = 0;
    // 40: kind 2, duration in milliseconds, ban 1 or lift 0.
    virtual int32_t BanChat(int32_t account, int32_t kind, int32_t milliseconds, int32_t ban) = 0;
    // 41: ends the connection and every callback; the engine may then be released.
    virtual int32_t Shutdown() = 0;
    // 42
    virtual int32_t Shake(int32_t account) = 0;
    // 43: the media key the room service issued for this entry (zero-terminated ASCII, empty before the room
    // is entered or when the service has no media server). The video slots hand it to their audio/video
    // engines; it is valid while this connection is in the room.
    virtual const char *GetMediaKey() = 0;

protected:
    ~IClientEngine() = default;
};

// The library's exports: extern "C" IClientEngine *CreateClientEngine(); extern "C" void
// SetApplication(QCoreApplication *app); extern "C" void PrepareRoomConnection(uint32_t ipAddress, int32_t port)
// (a room connection opened ahead, to a server in network byte order, for the next entry there); extern "C"
// void ForgetRoomSessions() (the session tickets of the room services are forgotten: full handshakes next).
using CreateClientEngineFunc = IClientEngine *(*)();
using SetApplicationFunc = void (*)(QCoreApplication *);
using PrepareRoomConnectionFunc = void (*)(uint32_t, int32_t);
using ForgetRoomSessionsFunc = void (*)();
#define QV_CLIENT_ENGINE_FACTORY "CreateClientEngine"
#define QV_CLIENT_ENGINE_SET_APPLICATION "SetApplication"
#define QV_CLIENT_ENGINE_PREPARE "PrepareRoomConnection"
#define QV_CLIENT_ENGINE_FORGET_SESSIONS "ForgetRoomSessions"
