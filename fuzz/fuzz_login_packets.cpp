// The login service's packets: every parser on the raw input (as a request or reply of any command), and
// round trips: a parsed packet built again parses to itself, a packet built from the fuzzer's data parses
// to what was built (texts cut to their fields), a packet cut short is refused. Also the texts the sign-in
// reads: version texts, account numbers, the room server list.
#include "FuzzSupport.h"

#include "BytePack.h"
#include "Gbk.h"
#include "LoginPackets.h"

#include <climits>

using namespace loginpkt;

namespace {

// A short string of width w as the reader gives it back: at most w - 1 bytes, up to the first NUL.
QString shortForm(const QString &s, int width)
{
    const QByteArray b = gbk::encodeCut(s, qMin(width - 1, 255));
    return gbk::decodeZ(b.constData(), int(b.size()));
}

bool operator==(const VersionRequest &a, const VersionRequest &b)
{
    return a.serverAddr == b.serverAddr && a.serverPort == b.serverPort && a.account == b.account;
}
bool operator==(const VersionReply &a, const VersionReply &b)
{
    return a.sessionValue == b.sessionValue && a.requiredVersion == b.requiredVersion;
}
bool operator==(const LoginRequest &a, const LoginRequest &b)
{
    return a.byName == b.byName && a.number == b.number && a.name == b.name && a.tickCount == b.tickCount
           && a.digest == b.digest && a.password == b.password && a.mac == b.mac;
}
bool operator==(const LoginReply &a, const LoginReply &b)
{
    return a.userNumber == b.userNumber && a.error == b.error && a.nickname == b.nickname && a.face == b.face
           && a.points == b.points && a.coins == b.coins && a.level == b.level && a.rank == b.rank
           && a.star == b.star && a.netKind == b.netKind && a.roomServers == b.roomServers;
}
bool operator==(const BankRequest &a, const BankRequest &b)
{
    return a.userNumber == b.userNumber && a.digest == b.digest && a.operation == b.operation && a.coins == b.coins;
}
bool operator==(const BankReply &a, const BankReply &b)
{
    return a.error == b.error && a.carried == b.carried && a.banked == b.banked;
}

// What a packet of each kind carries once built: the texts in their fields' form, the name only when
// sent by name and the number only when sent by number, exactly 20 room server entries.
VersionRequest wireForm(VersionRequest r) { return r; }
VersionReply wireForm(VersionReply r) { return r; }
LoginRequest wireForm(LoginRequest r)
{
    r.name = r.byName ? shortForm(r.name, 32) : QString();
    if (r.byName)
        r.number = 0;
    r.digest = shortForm(r.digest, 34);
    r.password = shortForm(r.password, 34);
    r.mac = shortForm(r.mac, 19);
    return r;
}
LoginReply wireForm(LoginReply r)
{
    r.error = shortForm(r.error, 152);
    r.nickname = shortForm(r.nickname, 32);
    QStringList servers;
    for (int i = 0; i < RoomServerEntries; ++i)
        servers.append(i < r.roomServers.size() ? shortForm(r.roomServers.at(i), RoomServerEntryWidth) : QString());
    r.roomServers = servers;
    return r;
}
BankRequest wireForm(BankRequest r)
{
    r.digest = shortForm(r.digest, 34);
    return r;
}
BankReply wireForm(BankReply r)
{
    r.error = shortForm(r.error, 101);
    return r;
}

template <class M, class Parse, class Build>
void roundTrip(const QByteArray &packet, Parse parse, Build build, int size, uint32_t command)
{
    const std::optional<M> m = parse(packet);
    if (!m)
        return;
    QV_FUZZ_CHECK(packet.size() >= size && PacketCommand(packet) == command, "only a whole packet of its command parses");
    const QByteArray built = build(*m);
    QV_FUZZ_CHECK(built.size() == size, "a built packet has its fixed size");
    const std::optional<M> again = parse(built);
    QV_FUZZ_CHECK(again.has_value(), "a parsed packet, built again, parses");
    QV_FUZZ_CHECK(*again == wireForm(*m), "a parsed packet, built again, parses to itself");
    QV_FUZZ_CHECK(build(*again) == built, "building is stable after one round");
    // Every shorter prefix is refused, whatever the length of the input was.
    QV_FUZZ_CHECK(!parse(built.left(size - 1)).has_value(), "a packet one byte short is refused");
}

template <class M, class Parse, class Build> void builtTrip(const M &m, Parse parse, Build build, int size)
{
    const QByteArray built = build(m);
    QV_FUZZ_CHECK(built.size() == size, "a built packet has its fixed size");
    const std::optional<M> back = parse(built);
    QV_FUZZ_CHECK(back.has_value(), "a built packet parses");
    QV_FUZZ_CHECK(*back == wireForm(m), "a built packet parses to what was built");
    // Trailing bytes are allowed (a reply may grow), a missing byte is not.
    QV_FUZZ_CHECK(parse(built + QByteArray(3, 'x')).has_value());
    QV_FUZZ_CHECK(!parse(built.left(size - 1)).has_value());
}

void rawPackets(const QByteArray &packet)
{
    roundTrip<VersionRequest>(packet, ParseVersionRequest, BuildVersionRequest, VersionRequestSize, CmdVersionRequest);
    roundTrip<VersionReply>(packet, ParseVersionReply, BuildVersionReply, VersionReplySize, CmdVersionReply);
    roundTrip<LoginRequest>(packet, ParseLoginRequest, BuildLoginRequest, LoginRequestSize, CmdLoginRequest);
    roundTrip<LoginReply>(packet, ParseLoginReply, BuildLoginReply, LoginReplySize, CmdLoginReply);
    roundTrip<BankRequest>(packet, ParseBankRequest, BuildBankRequest, BankRequestSize, CmdBankRequest);
    roundTrip<BankReply>(packet, ParseBankReply, BuildBankReply, BankReplySize, CmdBankReply);
    QV_FUZZ_CHECK(PacketCommand(packet).has_value() == (packet.size() >= 8), "a command needs 8 bytes");
}

// The raw input with the family and a command put in front, so that the fields are reached often.
QByteArray withHeader(uint32_t command, const QByteArray &rest)
{
    ByteWriter w;
    w.u32(PacketFamily).u32(command).bytes(rest);
    return w.take();
}

void builtPackets(FuzzedDataProvider &fdp)
{
    switch (fdp.ConsumeIntegralInRange<int>(0, 6)) {
    case 0:
        builtTrip(VersionRequest{fdp.ConsumeIntegral<uint32_t>(), fdp.ConsumeIntegral<uint16_t>(), fdp.ConsumeIntegral<int32_t>()},
                  ParseVersionRequest, BuildVersionRequest, VersionRequestSize);
        break;
    case 1:
        builtTrip(VersionReply{fdp.ConsumeIntegral<uint32_t>(), fdp.ConsumeIntegral<uint32_t>()}, ParseVersionReply,
                  BuildVersionReply, VersionReplySize);
        break;
    case 2: {
        LoginRequest r;
        r.byName = fdp.ConsumeBool();
        r.number = fdp.ConsumeIntegral<uint32_t>();
        r.name = qvfuzz::typedText(fdp, 40);
        r.tickCount = fdp.ConsumeIntegral<uint32_t>();
        r.digest = qvfuzz::typedText(fdp, 40);
        r.password = qvfuzz::anyText(fdp, 40);
        r.mac = qvfuzz::typedText(fdp, 24);
        builtTrip(r, ParseLoginRequest, BuildLoginRequest, LoginRequestSize);
        break;
    }
    case 3: {
        // As the login dialog makes it from what the user typed.
        const QString account = qvfuzz::typedText(fdp, 40);
        const QString password = qvfuzz::typedText(fdp, 40);
        const LoginRequest r = MakeLoginRequest(account, password, qvfuzz::typedText(fdp, 24), fdp.ConsumeIntegral<uint32_t>());
        QV_FUZZ_CHECK(r.digest == PasswordDigest(password) && r.digest.size() == 32);
        QV_FUZZ_CHECK(gbk::byteLength(r.name) <= 31 && gbk::byteLength(r.password) <= 33 && gbk::byteLength(r.mac) <= 18);
        const auto n = AccountInteger(account);
        QV_FUZZ_CHECK(r.byName == !(n && *n != -1), "a number other than -1 goes as a number");
        builtTrip(r, ParseLoginRequest, BuildLoginRequest, LoginRequestSize);
        break;
    }
    case 4: {
        LoginReply r;
        r.userNumber = fdp.ConsumeIntegral<uint32_t>();
        r.error = qvfuzz::typedText(fdp, 170);
        r.nickname = qvfuzz::typedText(fdp, 40);
        r.face = fdp.ConsumeIntegral<int16_t>();
        r.points = fdp.ConsumeIntegral<int32_t>();
        r.coins = fdp.ConsumeIntegral<int32_t>();
        r.level = fdp.ConsumeIntegral<uint16_t>();
        r.rank = fdp.ConsumeIntegral<uint16_t>();
        r.star = fdp.ConsumeIntegral<uint16_t>();
        r.netKind = fdp.ConsumeIntegral<uint16_t>();
        const int entries = fdp.ConsumeIntegralInRange<int>(0, 24);
        for (int i = 0; i < entries; ++i)
            r.roomServers.append(qvfuzz::typedText(fdp, 28));
        builtTrip(r, ParseLoginReply, BuildLoginReply, LoginReplySize);
        break;
    }
    case 5: {
        BankRequest r;
        r.userNumber = fdp.ConsumeIntegral<uint32_t>();
        r.digest = qvfuzz::typedText(fdp, 40);
        r.operation = fdp.ConsumeIntegral<uint16_t>();
        r.coins = fdp.ConsumeIntegral<uint32_t>();
        builtTrip(r, ParseBankRequest, BuildBankRequest, BankRequestSize);
        break;
    }
    default: {
        BankReply r;
        r.error = qvfuzz::typedText(fdp, 120);
        r.carried = fdp.ConsumeIntegral<int32_t>();
        r.banked = fdp.ConsumeIntegral<int32_t>();
        builtTrip(r, ParseBankReply, BuildBankReply, BankReplySize);
        break;
    }
    }
}

void texts(FuzzedDataProvider &fdp)
{
    // Version texts: four parts of 0..65535; parts up to 255 pack without overlapping.
    const QString text = qvfuzz::alphabetText(fdp, 24, QStringLiteral("0123456789. \t+-"));
    if (const auto v = PackVersionText(text)) {
        const QStringList parts = text.trimmed().split(QLatin1Char('.'));
        QV_FUZZ_CHECK(parts.size() == 4);
        QV_FUZZ_CHECK(*v == PackVersion(parts[0].toUInt(), parts[1].toUInt(), parts[2].toUInt(), parts[3].toUInt()));
    }
    const uint8_t p[4] = {fdp.ConsumeIntegral<uint8_t>(), fdp.ConsumeIntegral<uint8_t>(), fdp.ConsumeIntegral<uint8_t>(),
                          fdp.ConsumeIntegral<uint8_t>()};
    const QString dotted = QStringLiteral(" %1.%2.%3.%4 ").arg(int(p[0])).arg(int(p[1])).arg(int(p[2])).arg(int(p[3]));
    QV_FUZZ_CHECK(PackVersionText(dotted) == PackVersion(p[0], p[1], p[2], p[3]));
    QV_FUZZ_CHECK((PackVersion(p[0], p[1], p[2], p[3]) >> 24) == p[0]);

    // Account numbers: every 32-bit integer reads back, with blanks and a plus sign around.
    const int32_t n = fdp.ConsumeIntegral<int32_t>();
    QV_FUZZ_CHECK(AccountInteger(QString::number(n)) == n);
    if (n >= 0)
        QV_FUZZ_CHECK(AccountInteger(QStringLiteral(" +%1 ").arg(n)) == n);
    QV_FUZZ_CHECK(!AccountInteger(QString::number(qint64(INT32_MAX) + 1 + (n & 0xffff))).has_value());
    const QString typed = qvfuzz::typedText(fdp, 16);
    if (const auto a = AccountInteger(typed)) {
        // Only a sign and digits are read as a number, and its canonical form reads the same.
        const QString t = typed.trimmed();
        for (qsizetype i = 0; i < t.size(); ++i)
            QV_FUZZ_CHECK((t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))
                              || (i == 0 && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))),
                          typed);
        QV_FUZZ_CHECK(AccountInteger(QString::number(*a)) == *a);
    }

    // The room server list: a resolver that knows names of the form "h<number>".
    QStringList entries;
    const int count = fdp.ConsumeIntegralInRange<int>(0, 22);
    for (int i = 0; i < count; ++i)
        entries.append(qvfuzz::alphabetText(fdp, 12, QStringLiteral("h,3 9-")));
    const int own = fdp.ConsumeIntegralInRange<int>(-1, 9);
    const auto resolve = [](const QString &name) -> uint32_t {
        if (!name.startsWith(QLatin1Char('h')))
            return 0;
        bool ok = false;
        const uint v = name.mid(1).toUInt(&ok);
        return ok ? v : 0;
    };
    const QList<RoomServer> ordered = OrderRoomServers(entries, own, resolve);
    QV_FUZZ_CHECK(ordered.size() <= entries.size());
    bool othersBegun = false;
    for (const RoomServer &s : ordered) {
        QV_FUZZ_CHECK(s.addr != 0, "an address that does not resolve is left out");
        if (s.netKind != own)
            othersBegun = true;
        else
            QV_FUZZ_CHECK(!othersBegun, "the own kind's servers come first");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    rawPackets(raw);
    if (size > 0) {
        static const uint32_t commands[] = {CmdVersionRequest, CmdVersionReply, CmdLoginRequest,
                                            CmdLoginReply,     CmdBankRequest,  CmdBankReply};
        rawPackets(withHeader(commands[data[0] % 6], raw.mid(1)));
    }
    FuzzedDataProvider fdp(data, size);
    builtPackets(fdp);
    texts(fdp);
    return 0;
}
