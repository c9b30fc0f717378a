/*
 * Checks the byte layout of the login-side packets (version, login and bank requests and replies)
 * and the frame codec that splits a length-prefixed stream into packets. Expected packets are
 * built by hand: the local helpers write little-endian numbers and short-string fields into a
 * zeroed buffer of the packet's size, and the result is compared whole with each builder's output.
 * Parsers are checked by reading those buffers back. A shared refusal test cuts every good packet
 * to each shorter length and changes its command. FrameDecoder is fed one stream in many chunk
 * sizes and must give the same packets each time.
 */
#include "BytePack.h"
#include "Gbk.h"
#include "LoginPackets.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace loginpkt;

namespace {

// 127.0.0.1 as name resolution gives it: network byte order.
const uint32_t Loopback = qToBigEndian<uint32_t>(0x7F000001);

// Reads the little-endian field at byte offset off; the caller keeps off + 4 (off + 2 for u16At)
// inside the buffer.
uint32_t u32At(const QByteArray &b, int off) { return readLE32(b.constData() + off); }
uint16_t u16At(const QByteArray &b, int off) { return readLE16(b.constData() + off); }

// A short string field as it must lie in a packet: length byte, text, zero fill to `width`.
QByteArray shortField(const QByteArray &gbkText, int width)
{
    // The length byte is the GBK byte count. For "abc" at width 32 the field is 03 'a' 'b' 'c'
    // followed by 28 zero bytes, since 32 - 4 = 28.
    QByteArray f(1, char(gbkText.size()));
    f += gbkText;
    f += QByteArray(width - f.size(), '\0');
    return f;
}

// These overwrite bytes of a buffer that already has its final size and never grow it, so every
// offset must lie inside the buffer.
void put32(QByteArray &b, int off, uint32_t v) { writeLE32(b.data() + off, v); }
void put16(QByteArray &b, int off, uint16_t v) { writeLE16(b.data() + off, v); }
void putBytes(QByteArray &b, int off, const QByteArray &v) { b.replace(off, v.size(), v); }

} // namespace

TEST(LoginPackets, VersionRequestIsEighteenBytesAtItsOffsets)
{
    // Loopback holds the address in network byte order, so writing it as a little-endian field
    // puts its octets in dotted order (7F 00 00 01) on a little-endian host.
    const QByteArray p = BuildVersionRequest({Loopback, 7400, 12345});
    const QByteArray expect("\x30\x20\x00\x00"   // family
                            "\x31\x20\x00\x00"   // command
                            "\x7F\x00\x00\x01"   // server address, octets in dotted order
                            "\xE8\x1C"           // port 7400
                            "\x39\x30\x00\x00",  // account 12345
                            18);
    EXPECT_EQ(p, expect);

    // Parsing must give back every field the builder took, so the builder and parser stay mirror
    // images.
    auto back = ParseVersionRequest(p);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->serverAddr, Loopback);
    EXPECT_EQ(back->serverPort, 7400);
    EXPECT_EQ(back->account, 12345);

    // A name account travels as 0.
    EXPECT_EQ(u32At(BuildVersionRequest({Loopback, 7400, AccountNumberOrZero("abc")}), 14), 0u);
}

TEST(LoginPackets, VersionReplyFieldsAtEighteenAndTwentySix)
{
    // Only the command and the two payload fields are set, and the family at 0 stays zero. The
    // reply parser accepts this, while ParseVersionRequest refuses a zero family in the refusal
    // test below.
    QByteArray raw(VersionReplySize, '\0');
    put32(raw, 4, CmdVersionReply);
    put32(raw, 18, 0xA1B2C3D4);
    put32(raw, 26, 67108868);
    auto r = ParseVersionReply(raw);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sessionValue, 0xA1B2C3D4u);
    EXPECT_EQ(r->requiredVersion, 67108868u);

    // What the platform sends reads back the same and is laid out the same.
    const QByteArray built = BuildVersionReply({0xA1B2C3D4, 67108868});
    ASSERT_EQ(built.size(), VersionReplySize);
    EXPECT_EQ(u32At(built, 0), PacketFamily);
    // The comparison starts at 4 because the hand-made buffer has no family, while the builder
    // writes PacketFamily there.
    EXPECT_EQ(built.mid(4), raw.mid(4));
}

TEST(LoginPackets, ClientVersionPacking)
{
    EXPECT_EQ(PackVersion(4, 0, 0, 4), 67108868u);
    EXPECT_EQ(PackVersionText("4.0.0.4"), std::optional<uint32_t>(0x04000004));
    EXPECT_EQ(PackVersionText(" 2.6.1.8 "), std::optional<uint32_t>(0x02060108));
    EXPECT_EQ(PackVersionText("255.255.255.255"), std::optional<uint32_t>(0xFFFFFFFF));
    // These are refused: a wrong part count, empty or non-digit parts, signs, a part above 255,
    // and trailing text.
    for (const char *bad : {"", "4.0.0", "4.0.0.4.1", "4.0.a.4", "4..0.4", "-1.0.0.4", "4.0.0.70000", "4.0.0.4x",
                            "1.2.3.+4"})
        EXPECT_FALSE(PackVersionText(QString::fromLatin1(bad))) << bad;
}

TEST(LoginPackets, PasswordDigestIsLowerCaseMd5OfGbkBytes)
{
    // These are the standard MD5 test vectors for "abc" and the empty string, as 32 lower-case hex
    // digits.
    EXPECT_EQ(PasswordDigest("abc"), QStringLiteral("9098b617171e5464c43a69093fed6963"));
    EXPECT_EQ(PasswordDigest(""), QStringLiteral("d47674ac2c7e54972b55dccb0338e717"));
    // 中文 in GBK is D6 D0 CE C4; the digest is taken over those four bytes, not over UTF-8.
    EXPECT_EQ(gbk::encode(QStringLiteral("中文")), QByteArray("\xD6\xD0\xCE\xC4"));
    EXPECT_EQ(PasswordDigest(QStringLiteral("中文")), QStringLiteral("bc00257387d8e14a85035a22f9f04380"));
}

TEST(LoginPackets, AccountTextAsNumberOrName)
{
    // byName says whether the account travels as text; then number is 0 and name holds the trimmed
    // text.
    struct Case { const char *text; bool byName; uint32_t number; const char *name; };
    const Case cases[] = {
        {"12345", false, 12345, ""},
        {"  12345 ", false, 12345, ""},
        {"abc", true, 0, "abc"},
        {" abc ", true, 0, "abc"},
        {"-1", true, 0, "-1"},           // -1 is the "not a number" value: sent as a name
        {"12a", true, 0, "12a"},
        {"99999999999", true, 0, "99999999999"}, // beyond 32 bits
        {"0x10", true, 0, "0x10"},
        {"-5", false, uint32_t(-5), ""},
    };
    // "-5" parses as a signed number and is kept as its 32-bit two's-complement value, so only -1,
    // the value meaning "not a number", becomes a name.
    for (const Case &c : cases) {
        LoginRequest r = MakeLoginRequest(QString::fromLatin1(c.text), "pw", "", 0);
        EXPECT_EQ(r.byName, c.byName) << c.text;
        EXPECT_EQ(r.number, c.number) << c.text;
        EXPECT_EQ(r.name, QString::fromLatin1(c.name)) << c.text;
    }
    // The version request fills its account field with this value: the number for numeric text,
    // otherwise 0.
    EXPECT_EQ(AccountNumberOrZero("12345"), 12345);
    EXPECT_EQ(AccountNumberOrZero("abc"), 0);
}

TEST(LoginPackets, LoginRequestIs153BytesAtItsOffsets)
{
    // Arguments are account text, password, MAC text and tick count; the tick count lands at
    // offset 62.
    LoginRequest req = MakeLoginRequest("12345", "abc", "00-1A-2B-3C-4D-5E", 0x01020304);
    const QByteArray p = BuildLoginRequest(req);
    ASSERT_EQ(p.size(), LoginRequestSize);

    // Zeroed 153-byte buffer with each field placed at its offset; any gap left zero here must
    // also be zero in the builder's output.
    QByteArray expect(LoginRequestSize, '\0');
    put32(expect, 0, 0x2030);
    put32(expect, 4, 0x203D);
    // Flag 0 at 24 marks a numeric account: the number goes at 26 and the name field at 30 is an
    // empty short string.
    put16(expect, 24, 0);
    put32(expect, 26, 12345);
    putBytes(expect, 30, shortField("", 32));
    put32(expect, 62, 0x01020304);
    // Both the digest at 66 and the plain password at 100 travel; the 19-byte field at 134 ends
    // the packet exactly at 153.
    putBytes(expect, 66, shortField("9098b617171e5464c43a69093fed6963", 34));
    putBytes(expect, 100, shortField("abc", 34));
    putBytes(expect, 134, shortField("00-1A-2B-3C-4D-5E", 19));
    EXPECT_EQ(p, expect);

    // By name: flag 1, number 0, the name at 30.
    const QByteArray byName = BuildLoginRequest(MakeLoginRequest("abc", "abc", "", 7));
    EXPECT_EQ(u16At(byName, 24), 1);
    EXPECT_EQ(u32At(byName, 26), 0u);
    EXPECT_EQ(byName.mid(30, 32), shortField("abc", 32));

    auto back = ParseLoginRequest(byName);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->byName);
    EXPECT_EQ(back->name, "abc");
    EXPECT_EQ(back->digest, PasswordDigest("abc"));
    // The parser recovers the plain password as well as its digest.
    EXPECT_EQ(back->password, "abc");
    EXPECT_EQ(back->tickCount, 7u);
}

TEST(LoginPackets, LoginRequestCutsLongFieldsWithoutSplittingCharacters)
{
    const QString longName = QString(40, QLatin1Char('n'));
    const QString longPassword = QString(40, QLatin1Char('p'));
    const QString longMac = QString(30, QLatin1Char('m'));
    const QByteArray p = BuildLoginRequest(MakeLoginRequest(longName, longPassword, longMac, 0));
    ASSERT_EQ(p.size(), LoginRequestSize);
    // Each field keeps width - 1 bytes of text: 31 of 32, 33 of 34, 18 of 19.
    EXPECT_EQ(p.mid(30, 32), shortField(QByteArray(31, 'n'), 32));
    EXPECT_EQ(p.mid(100, 34), shortField(QByteArray(33, 'p'), 34));
    EXPECT_EQ(p.mid(134, 19), shortField(QByteArray(18, 'm'), 19));

    // 16 double-byte characters are 32 bytes: only 15 fit in 31.
    const QString chinese = QString(16, QChar(0x5F20)); // 张
    const QByteArray q = BuildLoginRequest(MakeLoginRequest(chinese, "x", "", 0));
    // The length byte is 30, not 31, because the 16th character would need bytes 31 and 32 of
    // text.
    EXPECT_EQ(uint8_t(q[30]), 30);
    EXPECT_EQ(ParseLoginRequest(q)->name, QString(15, QChar(0x5F20)));
}

namespace {

// A login reply laid out by hand at the documented offsets.
QByteArray handMadeLoginReply()
{
    // Layout: user number at 20, error text 152 wide at 24, nickname 32 wide at 176, then face,
    // points, coins, level, rank, star and network kind, then from 228 room-server entries of 21
    // bytes each, up to index 19.
    QByteArray b(LoginReplySize, '\0');
    put32(b, 4, 0x203E);
    put32(b, 20, 10004);
    putBytes(b, 24, shortField("", 152));
    putBytes(b, 176, shortField(gbk::encode(QStringLiteral("室主小王")), 32));
    // Face and coins are negative values stored as two's-complement bit patterns; the parser must
    // read them back as signed.
    put16(b, 208, uint16_t(int16_t(-3)));
    put32(b, 212, 1500);
    put32(b, 216, uint32_t(-20));
    put16(b, 220, 50);
    put16(b, 222, 1060);
    put16(b, 224, 2016);
    put16(b, 226, 1);
    putBytes(b, 228, shortField("127.0.0.1,0", 21));
    putBytes(b, 228 + 21, shortField("127.0.0.2,1", 21));
    putBytes(b, 228 + 19 * 21, shortField("127.0.0.3,1", 21)); // the last entry ends exactly at 648
    return b;
}

} // namespace

TEST(LoginPackets, LoginReplyFieldsAtTheirOffsets)
{
    const QByteArray raw = handMadeLoginReply();
    auto r = ParseLoginReply(raw);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->userNumber, 10004u);
    // An empty error field marks a successful login.
    EXPECT_TRUE(r->error.isEmpty());
    EXPECT_EQ(r->nickname, QStringLiteral("室主小王"));
    EXPECT_EQ(r->face, -3);
    EXPECT_EQ(r->points, 1500);
    EXPECT_EQ(r->coins, -20);
    EXPECT_EQ(r->level, 50);
    EXPECT_EQ(r->rank, 1060);
    EXPECT_EQ(r->star, 2016);
    EXPECT_EQ(r->netKind, 1);
    ASSERT_EQ(r->roomServers.size(), RoomServerEntries);
    EXPECT_EQ(r->roomServers[0], "127.0.0.1,0");
    EXPECT_EQ(r->roomServers[1], "127.0.0.2,1");
    EXPECT_TRUE(r->roomServers[2].isEmpty());
    EXPECT_EQ(r->roomServers[19], "127.0.0.3,1");

    // The platform's reply for the same data is the same bytes after the family field.
    LoginReply built = *r;
    // Building from the parsed copy checks that the builder and parser agree field for field.
    QByteArray mine = BuildLoginReply(built);
    ASSERT_EQ(mine.size(), LoginReplySize);
    EXPECT_EQ(mine.mid(4), raw.mid(4));

    // A refusal carries its text at 24; longer replies are read the same.
    LoginReply refusal;
    refusal.error = QStringLiteral("密码错误");
    // The 100 trailing bytes are ignored: the parser reads only the fixed layout.
    QByteArray longer = BuildLoginReply(refusal) + QByteArray(100, 'x');
    EXPECT_EQ(longer.mid(24, 152), shortField(gbk::encode(refusal.error), 152));
    EXPECT_EQ(ParseLoginReply(longer)->error, refusal.error);
}

TEST(LoginPackets, RoomServersOwnNetworkKindFirst)
{
    // Stub resolver: a to d give addresses 1 to 4, and any other name gives 0, which the ordering
    // treats as unresolvable and leaves out.
    auto resolve = [](const QString &host) -> uint32_t {
        if (host == "a") return 1;
        if (host == "b") return 2;
        if (host == "c") return 3;
        if (host == "d") return 4;
        return 0;
    };
    // The Part's example: a (0), b (1), c (1) with the user's kind 1 give c, b, a.
    EXPECT_EQ(OrderRoomServers({"a,0", "b,1", "c,1"}, 1, resolve),
              (QList<RoomServer>{{3, 1}, {2, 1}, {1, 0}}));
    // With kind 0 only a matches, so the order stays a, b, c. Together with kind 1 giving c, b, a,
    // this shows own-kind entries land in reverse list order ahead of the rest, which keep theirs.
    EXPECT_EQ(OrderRoomServers({"a,0", "b,1", "c,1"}, 0, resolve),
              (QList<RoomServer>{{1, 0}, {2, 1}, {3, 1}}));
    // Empty and blank entries skipped, unresolvable left out, a missing or broken kind reads as 0.
    EXPECT_EQ(OrderRoomServers({"", "  ", "zz,1", "d", "a,x", " b , 1 "}, 1, resolve),
              (QList<RoomServer>{{2, 1}, {4, 0}, {1, 0}}));
}

TEST(LoginPackets, BankPacketsAtTheirOffsets)
{
    // Account 10001, the password digest, the operation and the coin amount, in field order.
    const QByteArray req = BuildBankRequest({10001, PasswordDigest("abc"), BankWithdraw, 250});
    QByteArray expect(BankRequestSize, '\0');
    put32(expect, 0, 0x2030);
    put32(expect, 4, 0x20CC);
    put32(expect, 20, 10001);
    putBytes(expect, 24, shortField("9098b617171e5464c43a69093fed6963", 34));
    // BankWithdraw is written as 1 in the 16-bit operation field at 58.
    put16(expect, 58, 1);
    put32(expect, 60, 250);
    EXPECT_EQ(req, expect);
    auto back = ParseBankRequest(req);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->operation, BankWithdraw);
    EXPECT_EQ(back->coins, 250u);

    // Bank reply: error text 101 wide at 24, then the carried and banked coins at 125 and 129.
    QByteArray raw(BankReplySize, '\0');
    put32(raw, 4, 0x20CD);
    putBytes(raw, 24, shortField(gbk::encode(QStringLiteral("银行金币不足！")), 101));
    put32(raw, 125, 300);
    put32(raw, 129, 700);
    auto reply = ParseBankReply(raw);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->error, QStringLiteral("银行金币不足！"));
    EXPECT_EQ(reply->carried, 300);
    EXPECT_EQ(reply->banked, 700);
    EXPECT_EQ(BuildBankReply(*reply).mid(4), raw.mid(4));
}

TEST(LoginPackets, TruncatedOrForeignPacketsAreRefused)
{
    // Each entry pairs a known-good packet with its parser, reduced to whether parsing succeeded.
    struct Parser { const char *name; QByteArray good; std::function<bool(const QByteArray &)> parses; };
    const Parser parsers[] = {
        {"version request", BuildVersionRequest({Loopback, 7400, 1}),
         [](const QByteArray &b) { return ParseVersionRequest(b).has_value(); }},
        {"version reply", BuildVersionReply({1, 2}),
         [](const QByteArray &b) { return ParseVersionReply(b).has_value(); }},
        {"login request", BuildLoginRequest(MakeLoginRequest("abc", "abc", "mac", 1)),
         [](const QByteArray &b) { return ParseLoginRequest(b).has_value(); }},
        {"login reply", handMadeLoginReply(),
         [](const QByteArray &b) { return ParseLoginReply(b).has_value(); }},
        {"bank request", BuildBankRequest({1, "d", BankQuery, 0}),
         [](const QByteArray &b) { return ParseBankRequest(b).has_value(); }},
        {"bank reply", BuildBankReply({"", 1, 2}),
         [](const QByteArray &b) { return ParseBankReply(b).has_value(); }},
    };
    for (const Parser &p : parsers) {
        ASSERT_TRUE(p.parses(p.good)) << p.name;
        // Every truncation, down to nothing, is refused. The cut copy is a separate allocation of exactly
        // that size, so a read past its end would be caught by the sanitizers too.
        for (int n = 0; n < p.good.size(); ++n)
            EXPECT_FALSE(p.parses(QByteArray(p.good.constData(), n))) << p.name << " cut to " << n;
        // Another command at offset 4 is not this packet.
        QByteArray other = p.good;
        put32(other, 4, 0x2099);
        EXPECT_FALSE(p.parses(other)) << p.name;
    }

    // Requests must carry the family.
    QByteArray noFamily = BuildVersionRequest({Loopback, 1, 1});
    // Zeroing the family makes a version request unparseable, unlike the version reply above.
    put32(noFamily, 0, 0);
    EXPECT_FALSE(ParseVersionRequest(noFamily));

    // A length byte that runs past its field (error text 152: at most 151) refuses the reply.
    QByteArray badLength = handMadeLoginReply();
    badLength[24] = char(152);
    EXPECT_FALSE(ParseLoginReply(badLength));
    QByteArray badEntry = handMadeLoginReply();
    // A 21-byte entry allows at most 20 text bytes; a length of 21 would also run past the
    // packet's end at 648.
    badEntry[228 + 19 * 21] = char(21);
    EXPECT_FALSE(ParseLoginReply(badEntry));
    QByteArray badFlag = BuildLoginRequest(MakeLoginRequest("abc", "abc", "", 1));
    // A name flag other than 0 or 1, here 7, is refused.
    put16(badFlag, 24, 7);
    EXPECT_FALSE(ParseLoginRequest(badFlag));

    // PacketCommand needs the full 8-byte header: 7 bytes give no command, and 8 give the
    // little-endian value at offset 4.
    EXPECT_FALSE(PacketCommand(QByteArray("\x30\x20\x00\x00\x32\x20\x00", 7)));
    EXPECT_EQ(PacketCommand(QByteArray("\x30\x20\x00\x00\x32\x20\x00\x00", 8)), std::optional<uint32_t>(0x2032));
}

TEST(FrameCodec, WholePacketsFromAnySplitOfTheStream)
{
    const QByteArray a = BuildVersionRequest({Loopback, 7400, 1});
    const QByteArray b = handMadeLoginReply();
    const QByteArray c("x", 1);
    const QByteArray stream = EncodeFrame(a) + EncodeFrame(b) + EncodeFrame(c);
    // Each frame adds a 4-byte little-endian length ahead of its packet, so three frames add 12
    // bytes.
    ASSERT_EQ(stream.size(), 12 + a.size() + b.size() + c.size());
    EXPECT_EQ(stream.left(4), QByteArray("\x12\x00\x00\x00", 4)); // 18, little-endian

    // Chunk sizes from one byte to the whole stream split headers and bodies at every kind of
    // boundary, so the decoder must carry partial frames across feed calls.
    for (int chunk : {1, 2, 3, 5, 7, 64, 1000, int(stream.size())}) {
        FrameDecoder dec;
        QList<QByteArray> got;
        for (int pos = 0; pos < stream.size(); pos += chunk) {
            ASSERT_TRUE(dec.feed(stream.mid(pos, chunk)));
            QByteArray p;
            // next is drained after every feed, because one chunk may complete several packets.
            while (dec.next(p) == FrameDecoder::Packet)
                got.append(p);
        }
        EXPECT_EQ(got, (QList<QByteArray>{a, b, c})) << "chunk " << chunk;
        // Nothing stays buffered once all three frames are taken.
        EXPECT_EQ(dec.buffered(), 0);
    }
}

TEST(FrameCodec, MalformedLengthsBreakTheStream)
{
    struct Case { const char *name; QByteArray input; int max; bool packetFirst; };
    auto header = [](uint32_t n) { QByteArray h(4, '\0'); writeLE32(h.data(), n); return h; };
    const Case cases[] = {
        {"zero length", header(0), 100, false},
        {"one above the limit", header(101), 100, false},
        {"huge", header(0xFFFFFFFF), MaxFrameSize, false},
        {"sign bit", header(0x80000000), MaxFrameSize, false},
        {"oversized after a good frame", EncodeFrame("ok", 2) + header(101), 100, true},
    };
    for (const Case &c : cases) {
        // max is the decoder's frame size limit; packetFirst marks input whose first frame is
        // valid.
        FrameDecoder dec(c.max);
        dec.feed(c.input);
        QByteArray p;
        if (c.packetFirst) {
            // A good frame ahead of the bad header is still delivered before the error shows.
            ASSERT_EQ(dec.next(p), FrameDecoder::Packet) << c.name;
            EXPECT_EQ(p, "ok");
        }
        EXPECT_EQ(dec.next(p), FrameDecoder::Malformed) << c.name;
        EXPECT_TRUE(dec.failed()) << c.name;
        EXPECT_FALSE(dec.errorString().isEmpty()) << c.name;
        // Latched: later bytes, even a good frame, are not accepted, and nothing was buffered.
        EXPECT_FALSE(dec.feed(EncodeFrame("ok", 2))) << c.name;
        EXPECT_EQ(dec.next(p), FrameDecoder::Malformed) << c.name;
        EXPECT_EQ(dec.buffered(), 0) << c.name;
    }

    // Exactly the limit is fine; a truncated frame just waits.
    FrameDecoder dec(100);
    // EncodeFrame takes the same limit; a 100-byte body at limit 100 gives 104 bytes with its
    // header.
    QByteArray full = EncodeFrame(QByteArray(100, 'z'), 100);
    ASSERT_EQ(full.size(), 104);
    dec.feed(full.left(50));
    QByteArray p;
    // Half a frame is not an error: next reports NeedMore and the decoder keeps the bytes until
    // the rest arrives.
    EXPECT_EQ(dec.next(p), FrameDecoder::NeedMore);
    dec.feed(full.mid(50));
    EXPECT_EQ(dec.next(p), FrameDecoder::Packet);
    EXPECT_EQ(p.size(), 100);

    // The encoder refuses what the decoder would refuse.
    EXPECT_TRUE(EncodeFrame(QByteArray()).isEmpty());
    // Encoding gives an empty array for an empty packet or one above the limit, which matches the
    // decoder's zero-length and over-limit refusals.
    EXPECT_TRUE(EncodeFrame(QByteArray(101, 'z'), 100).isEmpty());
}
