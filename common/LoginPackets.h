#pragma once
// Packets of the login service (version check, sign-in, personal bank), the password digest, the packed
// client version and the framing of the hall socket wire. Plain functions shared by the client's hall, the
// hall socket component and the bundled platform.
//
// Every packet is packed little-endian with GBK text. A request starts with the family 0x2030 (u32 at 0) and
// its command (u32 at 4); a reply is recognised by its command at offset 4 alone. A "short string" field of
// width m is one length byte and room for m - 1 bytes of text; a longer text is cut without splitting a
// double-byte character.
//
// Parsers never read past the end of what they are given: a packet shorter than its last field, or a short
// string whose length byte does not fit its field, is refused (std::nullopt) and the caller ignores it.
#include "LengthFrames.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace loginpkt {

constexpr uint32_t PacketFamily = 0x2030;
constexpr uint32_t CmdVersionRequest = 0x2031;
constexpr uint32_t CmdVersionReply = 0x2032;
constexpr uint32_t CmdLoginRequest = 0x203D;
constexpr uint32_t CmdLoginReply = 0x203E;
constexpr uint32_t CmdBankRequest = 0x20CC;
constexpr uint32_t CmdBankReply = 0x20CD;

constexpr int VersionRequestSize = 18;
constexpr int VersionReplySize = 30;  // last field read: u32 at 26
constexpr int LoginRequestSize = 153;
constexpr int LoginReplySize = 648;   // last field read: the 20th room server entry, ending at 648
constexpr int BankRequestSize = 64;
constexpr int BankReplySize = 133;    // last field read: i32 at 129
constexpr int RoomServerEntries = 20;
constexpr int RoomServerEntryWidth = 21;

// The command at offset 4 of a received packet; nothing when the packet is shorter than 8 bytes.
std::optional<uint32_t> PacketCommand(const char *data, int len);
std::optional<uint32_t> PacketCommand(const QByteArray &packet);

// ---- Password digest and client version ---------------------------------------------------------------

// MD5 of the password's GBK bytes as 32 lower-case hexadecimal digits.
QString PasswordDigest(const QString &password);

// a.b.c.d packed as a << 24 | b << 16 | c << 8 | d (each part 0..255 keeps the parts apart).
uint32_t PackVersion(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// Packs a "a.b.c.d" text (surrounding blanks allowed, each part a decimal 0..65535). Nothing when the text
// is not four such numbers; the caller logs the text and uses 0.
std::optional<uint32_t> PackVersionText(const QString &text);

// ---- Account text ----------------------------------------------------------------------------------------

// The trimmed account text as a 32-bit decimal integer (an optional sign, then digits); nothing when it
// is not one.
std::optional<int32_t> AccountInteger(const QString &account);
// For the version request: the integer, or 0 when the text is not a number.
int32_t AccountNumberOrZero(const QString &account);

// ---- Version check ---------------------------------------------------------------------------------------

struct VersionRequest
{
    // IPv4 address of the login server as name resolution gives it (network byte order: its four bytes in
    // memory are the address octets in dotted order). It travels as those four bytes.
    uint32_t serverAddr = 0;
    uint16_t serverPort = 0;
    int32_t account = 0; // account text as an integer, 0 if it is not a number
};
QByteArray BuildVersionRequest(const VersionRequest &req);
std::optional<VersionRequest> ParseVersionRequest(const QByteArray &packet);

struct VersionReply
{
    uint32_t sessionValue = 0;    // offset 18: stored by the client, not used
    uint32_t requiredVersion = 0; // offset 26: packed as PackVersion
};
QByteArray BuildVersionReply(const VersionReply &reply);
std::optional<VersionReply> ParseVersionReply(const QByteArray &packet);

// ---- Sign-in -------------------------------------------------------------------------------------------

struct LoginRequest
{
    bool byName = false;   // offset 24: 1 = name, 0 = number
    uint32_t number = 0;   // offset 26: 0 when sent by name
    QString name;          // offset 30, short string of 32: empty when sent by number
    uint32_t tickCount = 0;
    QString digest;        // offset 66, short string of 34
    QString password;      // offset 100, short string of 34: the password as typed
    QString mac;           // offset 134, short string of 19
};
// The request for an account text as typed: the trimmed text goes as a number when it is an integer other
// than -1, otherwise as a name. The digest is computed from the password.
LoginRequest MakeLoginRequest(const QString &account, const QString &password, const QString &mac,
                              uint32_t tickCount);
QByteArray BuildLoginRequest(const LoginRequest &req);
std::optional<LoginRequest> ParseLoginRequest(const QByteArray &packet);

struct LoginReply
{
    uint32_t userNumber = 0;
    QString error;          // empty = accepted
    QString nickname;
    int16_t face = 0;
    int32_t points = 0;
    int32_t coins = 0;
    uint16_t level = 0;
    uint16_t rank = 0;
    uint16_t star = 0;
    uint16_t netKind = 0;
    QStringList roomServers; // the entries as sent ("address,kind"); empty ones included when parsed
};
// Always LoginReplySize bytes; entries beyond 20 are dropped, each entry is cut to 20 bytes.
QByteArray BuildLoginReply(const LoginReply &reply);
std::optional<LoginReply> ParseLoginReply(const QByteArray &packet);

struct RoomServer
{
    uint32_t addr = 0;     // network byte order, as name resolution gives it
    uint16_t netKind = 0;
    bool operator==(const RoomServer &o) const { return addr == o.addr && netKind == o.netKind; }
};
// The room server list of an accepted reply: entries whose trimmed text is empty are skipped; each is split
// at commas, the first field resolved (an address that does not resolve is left out), the second read as
// the network kind (0 when missing or not a number). Entries of the user's own kind are put in front as they
// arrive (so they end up in reverse order of arrival), the others are appended in order.
QList<RoomServer> OrderRoomServers(const QStringList &entries, int userNetKind,
                                   const std::function<uint32_t(const QString &)> &resolve);

// ---- Personal bank -------------------------------------------------------------------------------------

enum BankOperation : uint16_t { BankDeposit = 0, BankWithdraw = 1, BankQuery = 2 };

struct BankRequest
{
    uint32_t userNumber = 0;
    QString digest;
    uint16_t operation = BankQuery;
    uint32_t coins = 0;
};
QByteArray BuildBankRequest(const BankRequest &req);
std::optional<BankRequest> ParseBankRequest(const QByteArray &packet);

struct BankReply
{
    QString error; // empty = done
    int32_t carried = 0;
    int32_t banked = 0;
};
QByteArray BuildBankReply(const BankReply &reply);
std::optional<BankReply> ParseBankReply(const QByteArray &packet);

// ---- Hall socket framing -------------------------------------------------------------------------------

// Largest packet a frame may carry. The biggest packet of the service is well under 1 KiB.
constexpr int MaxFrameSize = 64 * 1024;

// 4-byte little-endian length followed by the packet. An empty or oversized packet gives an empty result.
QByteArray EncodeFrame(const char *packet, int len, int maxFrame = MaxFrameSize);
QByteArray EncodeFrame(const QByteArray &packet, int maxFrame = MaxFrameSize);

// Incremental decoder of the hall socket wire: a frame of length 0 or above the maximum makes the stream
// malformed for good (the connection is to be closed).
class FrameDecoder
{
public:
    enum Result { NeedMore, Packet, Malformed };

    explicit FrameDecoder(int maxFrame = MaxFrameSize)
        : m_frames(1, maxFrame > 0 ? maxFrame : MaxFrameSize)
    {
    }

    // Appends received bytes. Returns false when the stream is (or already was) malformed.
    bool feed(const char *data, qsizetype len) { return m_frames.feed(data, len); }
    bool feed(const QByteArray &data) { return m_frames.feed(data); }
    // Takes the next whole packet into `packet`.
    Result next(QByteArray &packet)
    {
        switch (m_frames.next(packet)) {
        case LengthFrameDecoder::Frame: return Packet;
        case LengthFrameDecoder::NeedMore: return NeedMore;
        default: return Malformed;
        }
    }

    bool failed() const { return m_frames.failed(); }
    QString errorString() const { return m_frames.errorString(); }
    qsizetype buffered() const { return m_frames.buffered(); }
    int maxFrame() const { return m_frames.maxLength(); }
    void reset() { m_frames.reset(); }

private:
    LengthFrameDecoder m_frames;
};

} // namespace loginpkt
