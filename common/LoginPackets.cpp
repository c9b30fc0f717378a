/*
 * Builds and parses the login service's fixed-size little-endian packets with ByteWriter and
 * ByteReader, and provides the helpers the sign-in path needs. Each builder starts from
 * requestHeader, which writes the family and the command, then lays out the fields at the offsets
 * its parser later seeks to. Each parser first checks the packet's size and command (requests also
 * their family), then reads; the reader-based parsers also refuse the packet when the reader
 * reports a failure. MakeLoginRequest turns the typed account and password into the fields
 * BuildLoginRequest writes, OrderRoomServers turns a parsed reply's entries into addresses, and
 * EncodeFrame adds the length prefix that FrameDecoder strips.
 */
#include "LoginPackets.h"

#include "BytePack.h"
#include "Gbk.h"

#include <QCryptographicHash>

#include <climits>
#include <cstring>

namespace loginpkt {

namespace {

// Starts a request: family, command.
ByteWriter requestHeader(uint32_t command, int size)
{
    ByteWriter w(size);
    w.u32(PacketFamily).u32(command);
    return w;
}

// A reader over a received packet that is at least `minSize` bytes long and carries `command` at offset 4.
bool checkPacket(const QByteArray &packet, uint32_t command, int minSize)
{
    // The size check comes first, so every fixed offset a parser reads afterwards lies inside the
    // packet; with every minSize used here at 8 or more, PacketCommand then always has a value.
    if (packet.size() < minSize)
        return false;
    auto cmd = PacketCommand(packet);
    return cmd && *cmd == command;
}

bool checkRequest(const QByteArray &packet, uint32_t command, int minSize)
{
    // Requests must also carry the family at offset 0; replies are recognised by their command
    // alone, so their parsers call checkPacket instead.
    return checkPacket(packet, command, minSize) && readLE32(packet.constData()) == PacketFamily;
}

} // namespace

std::optional<uint32_t> PacketCommand(const char *data, int len)
{
    if (!data || len < 8)
        return std::nullopt;
    return readLE32(data + 4);
}

std::optional<uint32_t> PacketCommand(const QByteArray &packet)
{
    // A size beyond INT_MAX is clamped; only the first 8 bytes matter, so the clamp cannot change
    // the result.
    return PacketCommand(packet.constData(), int(qMin<qsizetype>(packet.size(), INT_MAX)));
}

QString PasswordDigest(const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(gbk::encode(password), QCryptographicHash::Md5).toHex());
}

uint32_t PackVersion(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return (a << 24) + (b << 16) + (c << 8) + d;
}

std::optional<uint32_t> PackVersionText(const QString &text)
{
    // split keeps empty parts, so "1..2.3" still gives four parts, and the empty one is refused
    // below.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    uint32_t v[4];
    for (int i = 0; i < 4; ++i) {
        const QString &p = parts[i];
        // At most five characters, each checked as an ASCII digit, so signs, blanks and letters
        // are refused before toUInt.
        if (p.isEmpty() || p.size() > 5)
            return std::nullopt;
        for (QChar ch : p)
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                return std::nullopt;
        uint n = p.toUInt();
        if (n > 0xFFFF)
            return std::nullopt;
        v[i] = n;
    }
    return PackVersion(v[0], v[1], v[2], v[3]);
}

std::optional<int32_t> AccountInteger(const QString &account)
{
    const QString t = account.trimmed();
    int i = 0;
    // A single leading sign is skipped for the digit check but kept in the text toLongLong reads.
    if (!t.isEmpty() && (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')))
        i = 1;
    // An empty text or a lone sign is not a number.
    if (i >= t.size())
        return std::nullopt;
    for (int k = i; k < t.size(); ++k)
        if (t[k] < QLatin1Char('0') || t[k] > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    // An all-digit text can still be too long for 64 bits (twenty 9s, say); toLongLong reports
    // that through ok.
    const qlonglong n = t.toLongLong(&ok, 10);
    // Example: "2147483648" is refused, "-2147483648" is accepted.
    if (!ok || n < INT32_MIN || n > INT32_MAX)
        return std::nullopt;
    return int32_t(n);
}

int32_t AccountNumberOrZero(const QString &account)
{
    return AccountInteger(account).value_or(0);
}

// ---- Version check ---------------------------------------------------------------------------------------

QByteArray BuildVersionRequest(const VersionRequest &req)
{
    ByteWriter w = requestHeader(CmdVersionRequest, VersionRequestSize);
    char addr[4];
    std::memcpy(addr, &req.serverAddr, 4); // already in network byte order: the octets as they lie
    // Header 0..8, address 8..12, port 12..14, account 14..18: exactly VersionRequestSize.
    w.bytes(addr, 4).u16(req.serverPort).i32(req.account);
    return w.take();
}

std::optional<VersionRequest> ParseVersionRequest(const QByteArray &packet)
{
    if (!checkRequest(packet, CmdVersionRequest, VersionRequestSize))
        return std::nullopt;
    VersionRequest req;
    // The four address bytes are copied as they lie, so the address stays in network byte order,
    // as BuildVersionRequest sent it.
    std::memcpy(&req.serverAddr, packet.constData() + 8, 4);
    req.serverPort = readLE16(packet.constData() + 12);
    req.account = int32_t(readLE32(packet.constData() + 14));
    return req;
}

QByteArray BuildVersionReply(const VersionReply &reply)
{
    ByteWriter w = requestHeader(CmdVersionReply, VersionReplySize);
    // 8 header bytes plus 10 zeros put the session value at 18; 4 more zeros put the required
    // version at 26, ending at 30 = VersionReplySize.
    w.zeros(10).u32(reply.sessionValue).zeros(4).u32(reply.requiredVersion);
    return w.take();
}

std::optional<VersionReply> ParseVersionReply(const QByteArray &packet)
{
    if (!checkPacket(packet, CmdVersionReply, VersionReplySize))
        return std::nullopt;
    VersionReply reply;
    reply.sessionValue = readLE32(packet.constData() + 18);
    reply.requiredVersion = readLE32(packet.constData() + 26);
    return reply;
}

// ---- Sign-in -------------------------------------------------------------------------------------------

LoginRequest MakeLoginRequest(const QString &account, const QString &password, const QString &mac,
                              uint32_t tickCount)
{
    LoginRequest req;
    const QString trimmed = account.trimmed();
    const auto n = AccountInteger(trimmed);
    // -1, any non-number and any number outside 32 bits go as a name; another negative number such
    // as -5 goes as the number 0xFFFFFFFB through the unsigned conversion.
    if (n && *n != -1) {
        req.byName = false;
        req.number = uint32_t(*n);
    } else {
        req.byName = true;
        req.number = 0;
        // 31 bytes is the text room of the 32-byte short string; the password (33 of 34) and the
        // MAC (18 of 19) below are cut the same way.
        req.name = gbk::cutText(trimmed, 31);
    }
    req.tickCount = tickCount;
    req.digest = PasswordDigest(password);
    req.password = gbk::cutText(password, 33);
    req.mac = gbk::cutText(mac, 18);
    return req;
}

QByteArray BuildLoginRequest(const LoginRequest &req)
{
    ByteWriter w = requestHeader(CmdLoginRequest, LoginRequestSize);
    // u32, u16, 6 zeros and u32 fill 8..24, so the kind lands at 24 as ParseLoginRequest expects;
    // then number 26, name 30, tick count 62, digest 66, password 100, MAC 134, ending at 153 =
    // LoginRequestSize.
    w.u32(0).u16(0).zeros(6).u32(0);
    w.u16(req.byName ? 1 : 0);
    w.u32(req.byName ? 0 : req.number);
    w.shortString(req.byName ? req.name : QString(), 32);
    w.u32(req.tickCount);
    w.shortString(req.digest, 34);
    w.shortString(req.password, 34);
    w.shortString(req.mac, 19);
    return w.take();
}

std::optional<LoginRequest> ParseLoginRequest(const QByteArray &packet)
{
    if (!checkRequest(packet, CmdLoginRequest, LoginRequestSize))
        return std::nullopt;
    ByteReader r(packet);
    r.seek(24);
    LoginRequest req;
    const uint16_t kind = r.u16();
    // A kind other than 0 or 1 refuses the packet.
    if (kind > 1)
        return std::nullopt;
    req.byName = kind == 1;
    req.number = r.u32();
    req.name = r.shortString(32);
    req.tickCount = r.u32();
    req.digest = r.shortString(34);
    req.password = r.shortString(34);
    req.mac = r.shortString(19);
    // One check after all the reads covers every field, including a short-string length byte that
    // does not fit its width.
    if (r.failed())
        return std::nullopt;
    return req;
}

QByteArray BuildLoginReply(const LoginReply &reply)
{
    ByteWriter w = requestHeader(CmdLoginReply, LoginReplySize);
    // 8 + 12 puts the user number at 20; error 24..176, nickname 176..208, face and 2 pad bytes to
    // 212, points 212, coins 216, the four u16 fields 220..228, then 20 entries of 21 bytes end at
    // 648 = LoginReplySize.
    w.zeros(12);
    w.u32(reply.userNumber);
    w.shortString(reply.error, 152);
    w.shortString(reply.nickname, 32);
    w.i16(reply.face).zeros(2);
    w.i32(reply.points).i32(reply.coins);
    w.u16(reply.level).u16(reply.rank).u16(reply.star).u16(reply.netKind);
    // Missing entries are written as empty strings, so all 20 slots are present.
    for (int i = 0; i < RoomServerEntries; ++i)
        w.shortString(i < reply.roomServers.size() ? reply.roomServers[i] : QString(), RoomServerEntryWidth);
    return w.take();
}

std::optional<LoginReply> ParseLoginReply(const QByteArray &packet)
{
    if (!checkPacket(packet, CmdLoginReply, LoginReplySize))
        return std::nullopt;
    ByteReader r(packet);
    r.seek(20);
    LoginReply reply;
    reply.userNumber = r.u32();
    reply.error = r.shortString(152);
    reply.nickname = r.shortString(32);
    reply.face = r.i16();
    r.skip(2);
    reply.points = r.i32();
    reply.coins = r.i32();
    reply.level = r.u16();
    reply.rank = r.u16();
    reply.star = r.u16();
    reply.netKind = r.u16();
    for (int i = 0; i < RoomServerEntries; ++i)
        reply.roomServers.append(r.shortString(RoomServerEntryWidth));
    if (r.failed())
        return std::nullopt;
    return reply;
}

QList<RoomServer> OrderRoomServers(const QStringList &entries, int userNetKind,
                                   const std::function<uint32_t(const QString &)> &resolve)
{
    QList<RoomServer> out;
    for (const QString &entry : entries) {
        const QString t = entry.trimmed();
        if (t.isEmpty())
            continue;
        // Splitting a non-empty text gives at least one field, so fields[0] always exists.
        const QStringList fields = t.split(QLatin1Char(','));
        // With no resolver, or an address that resolves to 0, the entry is dropped.
        const uint32_t addr = resolve ? resolve(fields[0].trimmed()) : 0;
        if (addr == 0)
            continue;
        bool ok = false;
        int kind = fields.size() > 1 ? fields[1].trimmed().toInt(&ok) : 0;
        if (!ok || kind < 0 || kind > 0xFFFF)
            kind = 0;
        RoomServer s{addr, uint16_t(kind)};
        // Example with userNetKind 1: "h1,1", "h2,0", "h3,1" give h3, h1, h2.
        if (kind == userNetKind)
            out.prepend(s);
        else
            out.append(s);
    }
    return out;
}

// ---- Personal bank -------------------------------------------------------------------------------------

QByteArray BuildBankRequest(const BankRequest &req)
{
    ByteWriter w = requestHeader(CmdBankRequest, BankRequestSize);
    // User number at 20, digest 24..58, operation 58..60, coins 60..64 = BankRequestSize.
    w.zeros(12).u32(req.userNumber).shortString(req.digest, 34).u16(req.operation).u32(req.coins);
    return w.take();
}

std::optional<BankRequest> ParseBankRequest(const QByteArray &packet)
{
    if (!checkRequest(packet, CmdBankRequest, BankRequestSize))
        return std::nullopt;
    ByteReader r(packet);
    r.seek(20);
    BankRequest req;
    req.userNumber = r.u32();
    req.digest = r.shortString(34);
    req.operation = r.u16();
    req.coins = r.u32();
    if (r.failed())
        return std::nullopt;
    return req;
}

QByteArray BuildBankReply(const BankReply &reply)
{
    ByteWriter w = requestHeader(CmdBankReply, BankReplySize);
    // Error 24..125, carried 125..129, banked 129..133 = BankReplySize.
    w.zeros(16).shortString(reply.error, 101).i32(reply.carried).i32(reply.banked);
    return w.take();
}

std::optional<BankReply> ParseBankReply(const QByteArray &packet)
{
    if (!checkPacket(packet, CmdBankReply, BankReplySize))
        return std::nullopt;
    ByteReader r(packet);
    r.seek(24);
    BankReply reply;
    reply.error = r.shortString(101);
    reply.carried = r.i32();
    reply.banked = r.i32();
    if (r.failed())
        return std::nullopt;
    return reply;
}

// ---- Hall socket framing -------------------------------------------------------------------------------

QByteArray EncodeFrame(const char *packet, int len, int maxFrame)
{
    // The bound is the same one FrameDecoder applies on receipt, so a frame this refuses would
    // also be refused by the peer.
    if (!packet || len <= 0 || len > maxFrame)
        return {};
    QByteArray out;
    out.reserve(4 + len);
    char head[4];
    writeLE32(head, uint32_t(len));
    out.append(head, 4);
    out.append(packet, len);
    return out;
}

QByteArray EncodeFrame(const QByteArray &packet, int maxFrame)
{
    // The size is checked before the cast to int, so a packet over INT_MAX cannot wrap into a
    // small or negative length.
    if (packet.size() > maxFrame)
        return {};
    return EncodeFrame(packet.constData(), int(packet.size()), maxFrame);
}

} // namespace loginpkt
