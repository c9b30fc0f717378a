#pragma once
// IClientViewSink: how the room engine reports to its room window. The room window implements it and hands
// it to the engine with IClientEngine::SetViewSink.
//
// Rules the engine keeps:
// - Every call arrives on the user-interface thread, one at a time, and never from inside a call the room
//   window is making into the engine: an operation's outcome is always reported later.
// - Texts are zero-terminated GBK, owned by the engine and valid only during the call; the room copies what
//   it keeps. Chat, horn and notice lines arrive as display-ready HTML without the "<BR>" terminator.
// - Integers are 32-bit unless the type says otherwise (16- and 8-bit arguments as listed).
// - A sink may call any engine operation from inside a callback, Shutdown included; after Shutdown (or
//   SetViewSink(nullptr)) no further call arrives.
//
// Chat line kinds (OnChatLine): 0 system line (never filtered), 1 public chat, 2 private chat, 3 a user
// entering or leaving, 4 a gift line.
#include <cstdint>

// {83C12571-31B7-4D51-AD31-7C4F1B5A28AE}
class IClientViewSink
{
public:
    // 0
    virtual void OnChatLine(const char *html, uint8_t isPublic, int16_t kind) = 0;
    // 1: ignored1 and ignored2 carry nothing the room uses.
    virtual void OnRoomEntered(const char *roomName, int32_t ignored1, int32_t roomNumber, int32_t coins,
                               int32_t points, int16_t level, int32_t ignored2) = 0;
    // 2
    virtual void OnBalance(int32_t coins, int32_t points) = 0;
    // 3
    virtual void OnLoginFailed(const char *text) = 0;
    // 4: number below 500000: the strip under the public view; otherwise the strip at the top of the chat frame.
    virtual void OnRollingTip(const char *text, int32_t number) = 0;
    // 5
    virtual void OnRoomNote(const char *text) = 0;
    // 6
    virtual void OnHornLine(const char *html) = 0;
    // 7
    virtual void OnUserEnter(int32_t account, const char *name, int16_t face, int16_t level, int16_t rank,
                             int16_t star, int16_t micState, uint8_t camera, uint8_t invisible,
                             uint8_t chatBanned, int32_t sealNumber) = 0;
    // 8
    virtual void OnUserLeave(int32_t account) = 0;
    // 9
    virtual void OnUserMicState(int32_t account, int32_t ignored1, int32_t ignored2, int32_t ignored3,
                                int16_t state) = 0;
    // 10
    virtual void OnUserLevel(int32_t account, int16_t level) = 0;
    // 11
    virtual void OnUserRename(int32_t account, const char *name, int16_t face) = 0;
    // 12: ipAddress in network byte order (its bytes in memory are the dotted octets in order).
    virtual void OnUserDetail(int32_t account, int32_t giftPoints, int32_t coins, uint32_t ipAddress) = 0;
    // 13
    virtual void OnRoomRename(int32_t roomNumber, const char *roomName) = 0;
    // 14: addresses in network byte order; slotIndex 0 to 2 for the fixed slots of the public microphone.
    virtual void OnMicTaken(uint8_t own, int32_t account, const char *name, int16_t level, int16_t rank,
                            int16_t micKind, uint16_t slotIndex, uint32_t serverAddress,
                            uint32_t alternateAddress, uint16_t port) = 0;
    // 15: slotIndex with bit 0x8000 set: a private microphone's floating frame.
    virtual void OnMicLeft(int32_t account, uint16_t slotIndex) = 0;
    // 16
    virtual void OnPriMicCut(int32_t account, const char *name) = 0;
    // 17: kind 0 the connection is over for good; 1 the connection was lost (the room reconnects).
    virtual void OnConnectionEnded(const char *text, int32_t kind) = 0;
    // 18
    virtual void OnReplyRequest(int32_t account, const char *name, int32_t ignored) = 0;
    // 19: receiverAccount 0 = everybody.
    virtual void OnColorWord(const char *senderName, const char *receiverName, const char *chatText,
                             int32_t senderAccount, int32_t receiverAccount, int16_t senderLevel,
                             int16_t senderRank, int16_t receiverLevel, int16_t receiverRank,
                             int32_t senderSeal, int32_t receiverSeal) = 0;
    // 20
    virtual void OnUserChatBan(int32_t account, int32_t ignored, uint8_t banned) = 0;
    // 21
    virtual void OnGiftRecord(int32_t senderAccount, int32_t receiverAccount, const char *senderName,
                              const char *receiverName, int32_t giftNumber, int32_t giftKind, int32_t count,
                              const char *giftName, int32_t amount1, int32_t amount2) = 0;
    // 22: change 0 removes the viewer, 1 adds him.
    virtual void OnPriMicViewer(int32_t account, const char *name, int16_t rank, int16_t second,
                                int16_t change) = 0;
    // 23
    virtual void OnUserSeal(int32_t account, int32_t sealNumber) = 0;
    // 24
    virtual void OnShake() = 0;
    // 25
    virtual bool QueryTopGift(int32_t giftNumber) = 0;
    // 26: the text stays valid while the gift catalogue exists.
    virtual const char *QueryGiftUnit(int32_t giftNumber) = 0;
    // 27
    virtual void OnCityTitleReset() = 0;
    // 28
    virtual bool QueryMaskSwitch(int32_t index) = 0;

protected:
    ~IClientViewSink() = default;
};
