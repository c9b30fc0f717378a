#pragma once
// The room protocol's building blocks: the text limits, the field visitors every message's `visit` runs
// (a writer, a bounds-checked reader) and the records several messages carry (a room, its notices, a user).
// The messages themselves are in RoomProtocol.h.
#include "BytePack.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace roomproto {

constexpr uint32_t ProtocolVersion = 1;
constexpr int MaxFrame = 64 * 1024; // body bytes (command + fields)

// Text maxima in GBK bytes.
constexpr int NameMax = 64;          // nicknames
constexpr int RoomNameMax = 50;
constexpr int RoomPasswordMax = 39;  // what a room record can hold
constexpr int EnterPasswordMax = 64; // what a user may type when entering
constexpr int DigestMax = 64;
constexpr int NoticeMax = 500;       // greeting and notices
constexpr int ChatMax = 16 * 1024;   // chat, horn and notice HTML
constexpr int LineMax = 4096;        // service texts (refusals, system lines)

// ---- Field visitors ----------------------------------------------------------------------------------------

class FieldWriter
{
public:
    void u8(const uint8_t &v) { m_w.u8(v); }
    void u16(const uint16_t &v) { m_w.u16(v); }
    void u32(const uint32_t &v) { m_w.u32(v); }
    void i16(const int16_t &v) { m_w.i16(v); }
    void i32(const int32_t &v) { m_w.i32(v); }
    // Cut to maxBytes without splitting a character.
    void text(const QString &v, int maxBytes) { m_w.string16(v, maxBytes); }
    ByteWriter &writer() { return m_w; }

private:
    ByteWriter m_w;
};

class FieldReader
{
public:
    explicit FieldReader(const QByteArray &payload)
        : m_r(payload)
    {
    }
    explicit FieldReader(QByteArray &&) = delete; // the reader points into the payload
    void u8(uint8_t &v) { v = m_r.u8(); }
    void u16(uint16_t &v) { v = m_r.u16(); }
    void u32(uint32_t &v) { v = m_r.u32(); }
    void i16(int16_t &v) { v = m_r.i16(); }
    void i32(int32_t &v) { v = m_r.i32(); }
    // A count above maxBytes fails the reader.
    void text(QString &v, int maxBytes) { v = m_r.string16(maxBytes); }
    // True when every field was there and nothing is left over.
    bool complete() const { return m_r.ok() && m_r.atEnd(); }

private:
    ByteReader m_r;
};

// ---- Shared parts ------------------------------------------------------------------------------------------

// The room's settings as the service keeps them (what TRoomData carries).
struct RoomInfo
{
    int32_t number = 0;
    QString name;
    uint32_t master = 0;
    uint32_t vice[4] = {0, 0, 0, 0};
    uint8_t hasPassword = 0;
    QString password; // sent only to users who may edit the room
    uint32_t giftSpeed = 0;
    uint8_t allowDice = 0;
    uint8_t freePubMicQueue = 0;
    uint8_t freePriMic = 0;
    uint8_t roomClosed = 0;
    uint8_t allowColorWord = 1;
    uint8_t pubChatEnabled = 1;
    uint8_t priChatEnabled = 1;
    uint8_t roomNoticeEnabled = 1;
    uint8_t enterInfoEnabled = 1;

    template <class V> void visit(V &v)
    {
        v.i32(number);
        v.text(name, RoomNameMax);
        v.u32(master);
        for (uint32_t &a : vice)
            v.u32(a);
        v.u8(hasPassword);
        v.text(password, RoomPasswordMax);
        v.u32(giftSpeed);
        v.u8(allowDice);
        v.u8(freePubMicQueue);
        v.u8(freePriMic);
        v.u8(roomClosed);
        v.u8(allowColorWord);
        v.u8(pubChatEnabled);
        v.u8(priChatEnabled);
        v.u8(roomNoticeEnabled);
        v.u8(enterInfoEnabled);
    }
    bool operator==(const RoomInfo &) const = default;
};

// The greeting (optionally "text{style}style") and the three notices.
struct RoomNotices
{
    QString welcome;
    QString notice[3];

    template <class V> void visit(V &v)
    {
        v.text(welcome, NoticeMax);
        for (QString &n : notice)
            v.text(n, NoticeMax);
    }
    bool operator==(const RoomNotices &) const = default;
};

// A user present in a room.
struct UserInfo
{
    int32_t account = 0;
    QString name;
    int16_t face = 0;
    int16_t level = 0;
    int16_t rank = 0;
    int16_t star = 0;
    int16_t micState = 0;
    uint8_t camera = 0;
    uint8_t invisible = 0;
    uint8_t chatBanned = 0;
    int32_t seal = 0;

    template <class V> void visit(V &v)
    {
        v.i32(account);
        v.text(name, NameMax);
        v.i16(face);
        v.i16(level);
        v.i16(rank);
        v.i16(star);
        v.i16(micState);
        v.u8(camera);
        v.u8(invisible);
        v.u8(chatBanned);
        v.i32(seal);
    }
    bool operator==(const UserInfo &) const = default;
};

} // namespace roomproto
