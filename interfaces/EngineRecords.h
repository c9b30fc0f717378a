#pragma once
// The four fixed-layout records of the room engine and the codes of their level, rank and star fields.
//
// The engine (libClientModule.so) owns the records it hands out and keeps them current from what the room
// service reports; the client reads a returned record at once, never frees it and copies what it keeps.
// The room settings dialog edits its own copies of TRoomData and TRoomNoticeData and hands them back through
// IClientEngine::SaveRoomSettings.
//
// Layout rules: packed, little-endian, offsets fixed below and checked at compile time. Text is GBK. A
// length-prefixed string is one length byte followed by the characters (no terminator); a zero-terminated
// field ends at its first zero byte. Bytes not named are reserved: the client neither reads nor writes them,
// and a copy sent back keeps the bytes it received.
//
// Accessors read texts through their length byte (never past the field) or up to the terminator (never past
// the field), so a record with a broken length byte gives a shortened text, not a read out of bounds.
#include "Gbk.h"
#include "LevelsAndRanks.h"

#include <QByteArray>
#include <QString>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the engine records are little-endian in memory");

namespace engrec {

// Text of a length-prefixed field: at most `capacity` bytes after the length byte are taken.
inline QString readLengthPrefixed(const char *field, int capacity)
{
    const int len = qMin(int(static_cast<unsigned char>(field[0])), capacity);
    return gbk::decode(QByteArray(field + 1, len));
}

// Writes a length-prefixed field of `capacity` characters (bytes): the text is cut to `maxChars` bytes
// without splitting a double-byte character; the rest of the field is zeroed.
inline void writeLengthPrefixed(char *field, int capacity, const QString &text, int maxChars)
{
    const QByteArray b = gbk::encodeCut(text, qMin(maxChars, qMin(capacity, 255)));
    std::memset(field, 0, size_t(capacity) + 1);
    field[0] = char(static_cast<unsigned char>(b.size()));
    std::memcpy(field + 1, b.constData(), size_t(b.size()));
}

// Text of a zero-terminated field of `width` bytes.
inline QString readZeroTerminated(const char *field, int width) { return gbk::decodeZ(field, width); }

// Writes a zero-terminated field: at most width - 1 bytes of text, so a zero byte always follows it.
inline void writeZeroTerminated(char *field, int width, const QString &text)
{
    const QByteArray b = gbk::encodeCut(text, width - 1);
    std::memset(field, 0, size_t(width));
    std::memcpy(field, b.constData(), size_t(b.size()));
}

} // namespace engrec

#pragma pack(push, 1)

// The signed-in user as known in the current room (GetMyUser).
struct TMyUserData
{
    static constexpr int UserNameCapacity = 99; // bytes 5..103

    uint32_t UserID;                 // 0
    char UserName[1 + UserNameCapacity]; // 4: length-prefixed
    int16_t FaceIndex;               // 104
    int32_t GiftPoints;              // 106
    int32_t Money;                   // 110
    int16_t RoomLevel;               // 114: the low byte is the level
    int16_t Rank;                    // 116
    int16_t Star;                    // 118: this engine's use of reserved space (the star-title code)
    char Reserved120[22];            // 120
    int16_t PriMicState;             // 142: 1 or less = no private microphone
    char Reserved144[3];             // 144
    uint8_t ChatBanned;              // 147

    QString UserNameText() const { return engrec::readLengthPrefixed(UserName, UserNameCapacity); }
    void SetUserNameText(const QString &name) { engrec::writeLengthPrefixed(UserName, UserNameCapacity, name, UserNameCapacity); }
};

// A user present in the room (FindRoomUser).
struct TRoomUserData
{
    static constexpr int UserNameCapacity = 37; // bytes 5..41

    uint32_t UserID;                 // 0
    char UserName[1 + UserNameCapacity]; // 4: length-prefixed
    uint16_t RoomLevel;              // 42: the low byte is the level
    uint16_t Rank;                   // 44
    uint16_t Star;                   // 46: 2016 to 2023, 0 none
    // This engine's additions in the reserved space after the listed fields.
    int16_t FaceIndex;               // 48
    int16_t MicState;                // 50: 1 public, 2 to 4 private, 0 or less none
    uint8_t Camera;                  // 52
    uint8_t Invisible;               // 53
    uint8_t ChatBanned;              // 54
    uint8_t Reserved55;              // 55
    int32_t SealNumber;              // 56: 0 = none

    QString UserNameText() const { return engrec::readLengthPrefixed(UserName, UserNameCapacity); }
    void SetUserNameText(const QString &name) { engrec::writeLengthPrefixed(UserName, UserNameCapacity, name, UserNameCapacity); }
};

// The room (GetRoomData), 136 bytes; the settings dialog edits a copy and passes it to SaveRoomSettings.
struct TRoomData
{
    static constexpr int RoomNameMax = 50;
    static constexpr int PasswordCapacity = 39;
    static constexpr int PasswordMax = 33;

    uint32_t RoomID;                 // 0
    char RoomName[1 + RoomNameMax];  // 4: length-prefixed, at most 50 characters
    uint32_t MasterID;               // 55: "室主", 0 when none
    uint32_t ViceMaster1;            // 59: "副室主1"
    uint32_t ViceMaster2;            // 63
    uint32_t ViceMaster3;            // 67
    uint32_t ViceMaster4;            // 71
    uint8_t HasPassword;             // 75
    char Password[1 + PasswordCapacity]; // 76: length-prefixed, the client writes at most 33 characters
    uint32_t GiftSpeed;              // 116: 200, 100, 66, 40, 20; 0 unset
    uint8_t Reserved120;             // 120
    uint8_t AllowDice;               // 121
    uint8_t FreePubMicQueue;         // 122
    uint8_t FreePriMic;              // 123
    uint8_t RoomClosed;              // 124
    uint8_t AllowColorWord;          // 125
    uint8_t PubChatEnabled;          // 126
    uint8_t PriChatEnabled;          // 127
    uint8_t RoomNoticeEnabled;       // 128
    uint8_t EnterInfoEnabled;        // 129
    char Reserved130[6];             // 130

    QString RoomNameText() const { return engrec::readLengthPrefixed(RoomName, RoomNameMax); }
    QString PasswordText() const { return engrec::readLengthPrefixed(Password, PasswordCapacity); }
    uint32_t ViceMaster(int i) const // 1 to 4; 0 for any other index
    {
        switch (i) {
        case 1: return ViceMaster1;
        case 2: return ViceMaster2;
        case 3: return ViceMaster3;
        case 4: return ViceMaster4;
        default: return 0;
        }
    }
    void SetViceMaster(int i, uint32_t account)
    {
        switch (i) {
        case 1: ViceMaster1 = account; break;
        case 2: ViceMaster2 = account; break;
        case 3: ViceMaster3 = account; break;
        case 4: ViceMaster4 = account; break;
        default: break;
        }
    }
    // True when the account is the master or one of the four vice masters (0 is nobody).
    bool IsMasterOrVice(uint32_t account) const
    {
        return account != 0
               && (account == MasterID || account == ViceMaster1 || account == ViceMaster2
                   || account == ViceMaster3 || account == ViceMaster4);
    }

    // Writers for the settings dialog's copy.
    // The name cut to 50 characters (bytes), never splitting a double-byte character.
    void SetRoomNameText(const QString &name) { engrec::writeLengthPrefixed(RoomName, RoomNameMax, name, RoomNameMax); }
    // An empty text clears the password (length 0, HasPassword 0); any other is cut to 33 characters and sets
    // HasPassword.
    void SetPasswordText(const QString &password)
    {
        engrec::writeLengthPrefixed(Password, PasswordCapacity, password, PasswordMax);
        HasPassword = Password[0] != 0 ? 1 : 0;
    }
};

// The room's greeting and notices (GetRoomNotices), 2004 bytes.
struct TRoomNoticeData
{
    static constexpr int FieldWidth = 501;
    static constexpr int TextMax = FieldWidth - 1;

    char WelcomeText[FieldWidth];    // 0: greeting, optionally followed by "{style}" and its style
    char Notice1[FieldWidth];        // 501
    char Notice2[FieldWidth];        // 1002
    char Notice3[FieldWidth];        // 1503

    QString WelcomeTextText() const { return engrec::readZeroTerminated(WelcomeText, FieldWidth); }
    QString NoticeText(int i) const // 1 to 3
    {
        const char *f = noticeField(i);
        return f ? engrec::readZeroTerminated(f, FieldWidth) : QString();
    }
    // Writers keep the text zero-terminated inside the 501-byte field (at most 500 bytes of text).
    void SetWelcomeTextText(const QString &text) { engrec::writeZeroTerminated(WelcomeText, FieldWidth, text); }
    void SetNoticeText(int i, const QString &text)
    {
        if (char *f = const_cast<char *>(noticeField(i)))
            engrec::writeZeroTerminated(f, FieldWidth, text);
    }

private:
    const char *noticeField(int i) const
    {
        switch (i) {
        case 1: return Notice1;
        case 2: return Notice2;
        case 3: return Notice3;
        default: return nullptr;
        }
    }
};

#pragma pack(pop)

static_assert(offsetof(TMyUserData, UserID) == 0);
static_assert(offsetof(TMyUserData, UserName) == 4);
static_assert(offsetof(TMyUserData, FaceIndex) == 104);
static_assert(offsetof(TMyUserData, GiftPoints) == 106);
static_assert(offsetof(TMyUserData, Money) == 110);
static_assert(offsetof(TMyUserData, RoomLevel) == 114);
static_assert(offsetof(TMyUserData, Rank) == 116);
static_assert(offsetof(TMyUserData, PriMicState) == 142);
static_assert(offsetof(TMyUserData, ChatBanned) == 147);
static_assert(sizeof(TMyUserData) == 148);

static_assert(offsetof(TRoomUserData, UserID) == 0);
static_assert(offsetof(TRoomUserData, UserName) == 4);
static_assert(offsetof(TRoomUserData, RoomLevel) == 42);
static_assert(offsetof(TRoomUserData, Rank) == 44);
static_assert(offsetof(TRoomUserData, Star) == 46);
static_assert(offsetof(TRoomUserData, SealNumber) == 56);
static_assert(sizeof(TRoomUserData) == 60);

static_assert(offsetof(TRoomData, RoomID) == 0);
static_assert(offsetof(TRoomData, RoomName) == 4);
static_assert(offsetof(TRoomData, MasterID) == 55);
static_assert(offsetof(TRoomData, ViceMaster1) == 59);
static_assert(offsetof(TRoomData, ViceMaster2) == 63);
static_assert(offsetof(TRoomData, ViceMaster3) == 67);
static_assert(offsetof(TRoomData, ViceMaster4) == 71);
static_assert(offsetof(TRoomData, HasPassword) == 75);
static_assert(offsetof(TRoomData, Password) == 76);
static_assert(offsetof(TRoomData, GiftSpeed) == 116);
static_assert(offsetof(TRoomData, AllowDice) == 121);
static_assert(offsetof(TRoomData, FreePubMicQueue) == 122);
static_assert(offsetof(TRoomData, FreePriMic) == 123);
static_assert(offsetof(TRoomData, RoomClosed) == 124);
static_assert(offsetof(TRoomData, AllowColorWord) == 125);
static_assert(offsetof(TRoomData, PubChatEnabled) == 126);
static_assert(offsetof(TRoomData, PriChatEnabled) == 127);
static_assert(offsetof(TRoomData, RoomNoticeEnabled) == 128);
static_assert(offsetof(TRoomData, EnterInfoEnabled) == 129);
static_assert(sizeof(TRoomData) == 136);

static_assert(offsetof(TRoomNoticeData, WelcomeText) == 0);
static_assert(offsetof(TRoomNoticeData, Notice1) == 501);
static_assert(offsetof(TRoomNoticeData, Notice2) == 1002);
static_assert(offsetof(TRoomNoticeData, Notice3) == 1503);
static_assert(sizeof(TRoomNoticeData) == 2004);

// ---- Code values ------------------------------------------------------------------------------------------

// RoomLevel codes. Ordered: rights are thresholds, so every code keeps its value.
enum TRoomLevel : int16_t {
    rlVisitor = 0,
    rlRegistered = 1,      // "注册用户"
    rlAgent = 25,          // "代理"
    rlTempManager = 29,    // "临时管理员"
    rlRoomManager = 30,    // "房间管理员"
    rlViceMaster = 49,     // "副室主"
    rlMaster = 50,         // "室主"
    rlDistrictHead = 60,   // "区长"
    rlPatrol = 70,         // "巡管"
    rlOperations = 80,     // "运营"
    rlCityLord = 100,      // "城主"
    rlCityQueen = 200,     // "城后"
    rlService = 235,       // "客服"
    rlSiteMaster = 255,    // "站长"
};
inline constexpr int16_t RoomLevelCodes[] = {0, 1, 25, 29, 30, 49, 50, 60, 70, 80, 100, 200, 235, 255};

// Rank codes: 100 registered; the VIP family (value / 100 == 10); the host family; 2500 agent.
inline constexpr int16_t RankRegistered = 100;
inline constexpr int16_t VipRankCodes[] = {1010, 1020, 1022, 1023, 1030, 1040, 1050, 1060, 1070, 1080, 1090};
inline constexpr int16_t HostRankCodes[] = {2010, 2011, 2012, 2013, 2014, 2015, 2025, 2030};
inline constexpr int16_t RankAgent = 2500;
// Star-title codes.
inline constexpr int16_t StarFirst = 2016;
inline constexpr int16_t StarLast = 2023;

// IsPaidRank and IsVipRank: LevelsAndRanks.h.
// The level of a RoomLevel field: its low byte.
inline constexpr int LevelOf(int roomLevel) { return roomLevel & 0xFF; }
