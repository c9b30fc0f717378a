// The room protocol: a stream of frames cut into pieces as the network might deliver it, every message
// parser of both directions on each frame, and round trips through the same field lists:
//  - a parsed message built again parses to itself with its texts in the form the writer gives them;
//  - a message filled from the fuzzer's data parses back from its frame to the same message;
//  - the chat text and notice sanitisers make safe text and are idempotent.
#include "FuzzSupport.h"

#include "Gbk.h"
#include "RoomProtocol.h"

using namespace roomproto;

namespace {

#define QV_COUNT(name, number, type) +1
constexpr int ClientCommandCount = 0 QV_ROOM_CLIENT_COMMANDS(QV_COUNT);
constexpr int ServiceCommandCount = 0 QV_ROOM_SERVICE_COMMANDS(QV_COUNT);
#undef QV_COUNT

// Texts as the writer puts them on the wire: cut to the field's maximum without splitting a character,
// characters GBK cannot write as '?'.
struct Normalizer
{
    void u8(uint8_t &) {}
    void u16(uint16_t &) {}
    void u32(uint32_t &) {}
    void i16(int16_t &) {}
    void i32(int32_t &) {}
    void text(QString &v, int maxBytes) { v = gbk::cutText(v, maxBytes); }
};

// Every field from the fuzzer's data; texts may be longer than their field.
struct Filler
{
    FuzzedDataProvider &fdp;
    void u8(uint8_t &v) { v = fdp.ConsumeIntegral<uint8_t>(); }
    void u16(uint16_t &v) { v = fdp.ConsumeIntegral<uint16_t>(); }
    void u32(uint32_t &v) { v = fdp.ConsumeIntegral<uint32_t>(); }
    void i16(int16_t &v) { v = fdp.ConsumeIntegral<int16_t>(); }
    void i32(int32_t &v) { v = fdp.ConsumeIntegral<int32_t>(); }
    void text(QString &v, int maxBytes)
    {
        // Mostly within the field, sometimes over it so that the cut is exercised.
        v = fdp.ConsumeBool() ? qvfuzz::typedText(fdp, size_t(maxBytes) + 8) : qvfuzz::anyText(fdp, 24);
    }
};

template <class M> M normalized(M m)
{
    Normalizer n;
    m.visit(n);
    return m;
}

template <class M> std::optional<M> decodeFrame(const QByteArray &frame, uint32_t command)
{
    FrameDecoder d;
    Frame f;
    d.feed(frame);
    const auto r = d.next(f);
    QV_FUZZ_CHECK(r == FrameDecoder::Got, "an encoded message is one whole frame");
    QV_FUZZ_CHECK(f.command == command);
    QV_FUZZ_CHECK(d.buffered() == 0, "nothing is left after the frame");
    return Decode<M>(f.payload);
}

// A payload as a message of type M: when it parses, it is built again and must parse to itself.
template <class M> void parsedRoundTrip(uint32_t command, const QByteArray &payload)
{
    const std::optional<M> m = Decode<M>(payload);
    if (!m)
        return;
    const QByteArray frame = Encode(command, *m);
    QV_FUZZ_CHECK(frame.size() - 4 <= MaxFrame, "a parsed message fits a frame when built again");
    const std::optional<M> again = decodeFrame<M>(frame, command);
    QV_FUZZ_CHECK(again.has_value(), "a parsed message, built again, parses");
    QV_FUZZ_CHECK(*again == normalized(*m), "a parsed message, built again, parses to itself");
    QV_FUZZ_CHECK(Encode(command, *again) == frame, "building is stable after one round");
}

// A message filled from the data: its frame parses back to it.
template <class M> void builtRoundTrip(uint32_t command, FuzzedDataProvider &fdp)
{
    M m;
    Filler f{fdp};
    m.visit(f);
    const QByteArray frame = Encode(command, m);
    const std::optional<M> back = decodeFrame<M>(frame, command);
    QV_FUZZ_CHECK(back.has_value(), "a built message parses");
    QV_FUZZ_CHECK(*back == normalized(m), "a built message parses to the message with its texts cut");
    // Any shorter payload is refused: no field may be missing.
    const QByteArray payload = frame.mid(8);
    if (!payload.isEmpty()) {
        const auto cut = fdp.ConsumeIntegralInRange<qsizetype>(0, payload.size() - 1);
        QV_FUZZ_CHECK(!Decode<M>(payload.left(cut)).has_value(), "a truncated payload is refused");
    }
    // Bytes after the last field are refused too.
    QV_FUZZ_CHECK(!Decode<M>(payload + QByteArray(1, '\0')).has_value(), "a padded payload is refused");
}

void eachParser(uint32_t command, const QByteArray &payload)
{
    // Both directions' parsers see every frame: a hostile peer chooses the command freely.
    const bool client = ClientPayloadValid(command, payload);
    const bool service = ServicePayloadValid(command, payload);
    switch (command) {
#define QV_CASE(name, number, type)                                                                            \
    case number:                                                                                               \
        QV_FUZZ_CHECK(client == Decode<type>(payload).has_value());                                            \
        parsedRoundTrip<type>(number, payload);                                                                \
        break;
        QV_ROOM_CLIENT_COMMANDS(QV_CASE)
#undef QV_CASE
    default:
        QV_FUZZ_CHECK(!client, "an unknown client command is never valid");
        QV_FUZZ_CHECK(QByteArray(ClientCommandName(command)) == "?");
        break;
    }
    switch (command) {
#define QV_CASE(name, number, type)                                                                            \
    case number:                                                                                               \
        QV_FUZZ_CHECK(service == Decode<type>(payload).has_value());                                           \
        parsedRoundTrip<type>(number, payload);                                                                \
        break;
        QV_ROOM_SERVICE_COMMANDS(QV_CASE)
#undef QV_CASE
    default:
        QV_FUZZ_CHECK(!service, "an unknown service command is never valid");
        QV_FUZZ_CHECK(QByteArray(ServiceCommandName(command)) == "?");
        break;
    }
}

// The stream, cut into pieces by the data; each frame goes to every parser.
void stream(const QByteArray &bytes, FuzzedDataProvider &cuts)
{
    FrameDecoder d;
    qsizetype at = 0;
    bool malformed = false;
    while (at < bytes.size()) {
        const auto n = cuts.remaining_bytes() ? cuts.ConsumeIntegralInRange<qsizetype>(1, 512) : bytes.size() - at;
        const bool accepted = d.feed(bytes.constData() + at, qMin(n, bytes.size() - at));
        at += n;
        QV_FUZZ_CHECK(!malformed || !accepted, "a malformed stream stays malformed");
        Frame f;
        for (;;) {
            const auto r = d.next(f);
            if (r == FrameDecoder::Got) {
                QV_FUZZ_CHECK(f.payload.size() + 4 <= MaxFrame);
                eachParser(f.command, f.payload);
                continue;
            }
            if (r == FrameDecoder::Malformed) {
                malformed = true;
                QV_FUZZ_CHECK(d.failed() && !d.errorString().isEmpty(), "a malformed stream says why");
            }
            break;
        }
        // A partial frame is never more than one frame's worth.
        QV_FUZZ_CHECK(d.buffered() < 4 + MaxFrame);
    }
}

void chatTexts(const QString &html)
{
    const QString safe = SanitizeChatText(html);
    QV_FUZZ_CHECK(IsEditorChatText(safe), "sanitised text is editor text");
    QV_FUZZ_CHECK(!safe.contains(QLatin1Char('\n')) && !safe.contains(QLatin1Char('\r')), "sanitised text is one line");
    QV_FUZZ_CHECK(SanitizeChatText(safe) == safe, "sanitising is idempotent");
    if (IsEditorChatText(html) && !html.contains(QLatin1Char('\n')) && !html.contains(QLatin1Char('\r')))
        QV_FUZZ_CHECK(safe == html, "editor text passes unchanged");
    const QString escaped = EscapeHtml(html);
    QV_FUZZ_CHECK(!escaped.contains(QLatin1Char('<')) && !escaped.contains(QLatin1Char('>'))
                  && !escaped.contains(QLatin1Char('"')));
    QV_FUZZ_CHECK(IsEditorChatText(escaped), "escaped text is plain text");

    RoomNotices n;
    n.welcome = html;
    n.notice[0] = escaped;
    n.notice[1] = html + html;
    n.notice[2] = safe;
    const RoomNotices s = SanitizeRoomNotices(n);
    QV_FUZZ_CHECK(s.welcome == safe && s.notice[0] == SanitizeChatText(escaped) && s.notice[2] == safe);
    for (const QString &t : {s.welcome, s.notice[0], s.notice[1], s.notice[2]})
        QV_FUZZ_CHECK(IsEditorChatText(t));

    // Forbidden characters: a one-line verdict implies the multi-line one.
    if (!HasForbiddenCharacters(html, false))
        QV_FUZZ_CHECK(!HasForbiddenCharacters(html, true));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // 1. The whole input as a stream, cut where the data's tail says.
    FuzzedDataProvider cuts(data, size);
    stream(bytes, cuts);

    // 2. The input read as a command, a message filled from the rest, and a chat text.
    FuzzedDataProvider fdp(data, size);
    const bool service = fdp.ConsumeBool();
    const uint8_t pick = fdp.ConsumeIntegral<uint8_t>();
    int index = 0;
    if (!service) {
#define QV_BUILT(name, number, type)                                                                           \
        if (index++ == pick % ClientCommandCount)                                                                              \
            builtRoundTrip<type>(number, fdp);
        QV_ROOM_CLIENT_COMMANDS(QV_BUILT)
#undef QV_BUILT
    } else {
#define QV_BUILT(name, number, type)                                                                           \
        if (index++ == pick % ServiceCommandCount)                                                                              \
            builtRoundTrip<type>(number, fdp);
        QV_ROOM_SERVICE_COMMANDS(QV_BUILT)
#undef QV_BUILT
    }
    chatTexts(qvfuzz::typedText(fdp, 4096));
    return 0;
}
