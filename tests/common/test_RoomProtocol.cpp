// The room protocol: every message round-trips through the frame decoder; truncated, padded, oversized and
// mutated frames are refused without reading out of bounds; chat texts that carry foreign markup are
// neutralised.
#include "BytePack.h"
#include "Gbk.h"
#include "RoomProtocol.h"

#include <gtest/gtest.h>

#include <QList>

#include <functional>
#include <random>

using namespace roomproto;

namespace {

// Fills every field of a message with a distinct, non-trivial value (texts with Chinese characters, cut to
// the field's maximum so that the message round-trips exactly).
class Filler
{
public:
    explicit Filler(int seed)
        : m_n(seed)
    {
    }
    // Each writer first advances m_n, so no two fields of one message share a value, and every
    // message gets different values from a different seed.
    void u8(uint8_t &v) { v = uint8_t(++m_n); }
    void u16(uint16_t &v) { v = uint16_t(1000 + ++m_n); }
    // Setting the high bit puts values above the signed 32-bit range, so a reader that treats the
    // field as signed would fail the equality check.
    void u32(uint32_t &v) { v = 0x80000000u + uint32_t(++m_n); }
    void i16(int16_t &v) { v = int16_t(-100 - ++m_n); }
    void i32(int32_t &v) { v = -100000 - ++m_n; }
    // Cutting to the field's maximum at fill time keeps the sent text equal to what the decoder
    // gives back. A longer text would be cut on writing and compare unequal.
    void text(QString &v, int maxBytes) { v = gbk::cutText(QStringLiteral("房间文本%1-abc").arg(++m_n), maxBytes); }

private:
    int m_n;
};

// M::visit hands each field to the matching Filler method. The message and the filler agree on
// field kinds and text limits through that call alone.
template <class M> M filled(int seed)
{
    M m;
    Filler f(seed);
    m.visit(f);
    return m;
}

struct Sample
{
    uint32_t command;
    QByteArray frame;
    // Picks which validity check applies: ServicePayloadValid when true, ClientPayloadValid when
    // false.
    bool service; // direction
};

// One filled frame per command of both directions.
QList<Sample> allSamples()
{
    QList<Sample> out;
    int seed = 0;
// The command lists are X-macros that pass (name, number, type) per entry. Adding 50 each time
// gives every sample its own seed range.
#define QV_SAMPLE_C(name, number, type) out.append({number, Encode(number, filled<type>(seed += 50)), false});
#define QV_SAMPLE_S(name, number, type) out.append({number, Encode(number, filled<type>(seed += 50)), true});
    QV_ROOM_CLIENT_COMMANDS(QV_SAMPLE_C)
    QV_ROOM_SERVICE_COMMANDS(QV_SAMPLE_S)
#undef QV_SAMPLE_C
#undef QV_SAMPLE_S
    return out;
}

bool valid(const Sample &s, const QByteArray &payload)
{
    return s.service ? ServicePayloadValid(s.command, payload) : ClientPayloadValid(s.command, payload);
}

// Round trip of one message type through a frame fed one byte at a time.
template <class M> void roundTrip(uint32_t command, int seed)
{
    const M sent = filled<M>(seed);
    const QByteArray frame = Encode(command, sent);
    FrameDecoder d;
    Frame f;
    // Before each byte is fed, next() must still say NeedMore. That proves the decoder never
    // reports a frame before its last byte has arrived, including while the length word itself is
    // incomplete.
    for (int i = 0; i < frame.size(); ++i) {
        ASSERT_EQ(d.next(f), FrameDecoder::NeedMore) << i;
        d.feed(frame.constData() + i, 1);
    }
    ASSERT_EQ(d.next(f), FrameDecoder::Got);
    EXPECT_EQ(f.command, command);
    const auto got = Decode<M>(f.payload);
    ASSERT_TRUE(got.has_value()) << command;
    EXPECT_TRUE(*got == sent) << command;
    // Nothing may be left buffered once the frame is out. A decoder that over-counted its body
    // would keep bytes here.
    EXPECT_EQ(d.buffered(), 0);
}

TEST(RoomProtocol, EveryMessageRoundTrips)
{
    int seed = 7;
// Step 13 differs from the step allSamples uses, so round trips and the refusal tests exercise
// different field values.
#define QV_RT(name, number, type) roundTrip<type>(number, seed += 13);
    QV_ROOM_CLIENT_COMMANDS(QV_RT)
    QV_ROOM_SERVICE_COMMANDS(QV_RT)
#undef QV_RT
}

TEST(RoomProtocol, FrameLayoutIsLengthCommandFields)
{
    const QByteArray frame = Encode(req::Shake, Account{0x01020304});
    // The length word counts the four command bytes plus the four account bytes, 8 in all, and
    // every word is little-endian, so 0x01020304 goes out as 04 03 02 01.
    const QByteArray expected("\x08\x00\x00\x00" "\x21\x01\x00\x00" "\x04\x03\x02\x01", 12);
    EXPECT_EQ(frame, expected);

    // A text is a u16 byte count and GBK bytes.
    const QByteArray t = Encode(evt::EnterRefused, Text{QStringLiteral("密码")});
    // mid(8) skips the length and command words. The two characters take 2 GBK bytes each, so the
    // count is 4.
    EXPECT_EQ(t.mid(8), QByteArray("\x04\x00", 2) + gbk::encode(QStringLiteral("密码")));
}

TEST(RoomProtocol, EveryTruncationAndEveryTrailingByteIsRefused)
{
    for (const Sample &s : allSamples()) {
        // Payload checks take the frame without its 8-byte header.
        const QByteArray payload = s.frame.mid(8);
        ASSERT_TRUE(valid(s, payload)) << std::hex << s.command;
        // Every strict prefix, down to the empty payload, must fail, so each field's reader has to
        // notice a short buffer.
        for (int len = 0; len < payload.size(); ++len)
            EXPECT_FALSE(valid(s, payload.left(len))) << std::hex << s.command << " cut to " << len;
        // A single trailing zero byte must also fail. A payload is valid only when the readers
        // consume it exactly.
        EXPECT_FALSE(valid(s, payload + '\0')) << std::hex << s.command;
    }
    // A command of the other direction, or none at all, is not a message.
    EXPECT_FALSE(ClientPayloadValid(evt::Pong, QByteArray()));
    EXPECT_FALSE(ServicePayloadValid(req::Leave, QByteArray()));
    EXPECT_FALSE(ClientPayloadValid(0xDEADBEEF, QByteArray()));
}

TEST(RoomProtocol, TextsAboveTheirMaximumAreRefusedAndCutWhenWritten)
{
    // A greeting of 501 bytes announced on the wire is refused (the field holds 500).
    struct Case
    {
        const char *what;
        QByteArray payload;
    };
    ByteWriter tooLong;
    tooLong.u16(NoticeMax + 1).bytes(QByteArray(NoticeMax + 1, 'a'));
    // The remaining three texts are written empty, so only the first text's announced length can
    // be the reason for refusal.
    for (int i = 0; i < 3; ++i)
        tooLong.u16(0);
    ByteWriter countPastEnd;
    // Announces 10 bytes while only 3 follow.
    countPastEnd.u16(10).bytes("abc", 3);
    ByteWriter hugeCount;
    hugeCount.u16(0xFFFF);
    const Case cases[] = {
        {"text above its maximum", tooLong.data()},
        {"text count past the end", countPastEnd.data()},
        {"count 65535 with nothing behind", hugeCount.data()},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(Decode<RoomNotices>(c.payload).has_value()) << c.what;
    }

    // Writing cuts without splitting a double-byte character: 26 characters of 2 bytes into 50.
    RoomInfo r;
    // 26 characters of 2 GBK bytes are 52 bytes for a 50-byte field. Writing keeps 25 whole
    // characters (50 bytes) rather than 49 bytes plus half a character.
    r.name = QString(26, QChar(0x623F)); // 房
    // The room is sent inside a RoomState with its second member default-built. mid(8) again
    // strips the header before decoding.
    const auto back = Decode<RoomState>(Encode(evt::RoomState, RoomState{r, {}}).mid(8));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->room.name, QString(25, QChar(0x623F)));
}

TEST(RoomProtocol, DecoderRefusesBadLengthsAtOnceAndStaysFailed)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        bool malformed;
    };
    ByteWriter big;
    big.u32(MaxFrame + 1);
    ByteWriter max;
    max.u32(MaxFrame);
    // The length word includes the 4-byte command, so any length below 4 is malformed. A length
    // above MaxFrame is refused from the header alone, without waiting for a body. Exactly
    // MaxFrame is legal and only waits.
    const Case cases[] = {
        {"length 0", QByteArray("\0\0\0\0", 4), true},
        {"length 3: no room for the command", QByteArray("\x03\0\0\0abc", 7), true},
        {"length above the limit, no body sent", big.data(), true},
        {"length at the limit: waits for the body", max.data(), false},
        {"three bytes of a header", QByteArray("\x08\0\0", 3), false},
    };
    for (const Case &c : cases) {
        FrameDecoder d;
        d.feed(c.bytes);
        Frame f;
        EXPECT_EQ(d.next(f), c.malformed ? FrameDecoder::Malformed : FrameDecoder::NeedMore) << c.what;
        if (c.malformed) {
            // Once malformed, the decoder refuses further input, and feed returns false even for a
            // well-formed frame.
            EXPECT_FALSE(d.feed(Encode(req::Ping, Empty{}))) << c.what;
            EXPECT_EQ(d.next(f), FrameDecoder::Malformed) << c.what;
            EXPECT_FALSE(d.errorString().isEmpty());
        }
    }

    // A good frame followed by a bad header: the good one is delivered, then the stream is malformed.
    FrameDecoder d;
    // A header announcing length 1 cannot hold a command. It is detected only after the preceding
    // good frame has been handed out.
    d.feed(Encode(req::Ping, Empty{}) + QByteArray("\x01\0\0\0", 4));
    Frame f;
    EXPECT_EQ(d.next(f), FrameDecoder::Got);
    EXPECT_EQ(f.command, uint32_t(req::Ping));
    EXPECT_EQ(d.next(f), FrameDecoder::Malformed);
}

TEST(RoomProtocol, MutatedFramesNeverBreakTheReaders)
{
    // Deterministic mutations of every sample: flipped bytes, cut and grown frames. Whatever the decoder
    // takes out goes through the payload check, which must stay inside the payload (the sanitizer builds
    // watch that); both outcomes must occur, or the mutations did not reach the field readers.
    const QList<Sample> samples = allSamples();
    // A fixed seed makes every run apply the same mutations, so a failure reproduces.
    std::mt19937 rng(20240611);
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 4000; ++round) {
        const Sample &s = samples.at(int(rng() % uint32_t(samples.size())));
        QByteArray bytes = s.frame;
        const int edits = 1 + int(rng() % 4);
        // The emptiness check matters because a later truncation can leave nothing, and case 0
        // would then take a remainder by zero.
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            switch (rng() % 3) {
            case 0: bytes[int(rng() % uint32_t(bytes.size()))] = char(rng()); break;
            // Using size()+1 lets truncation keep the whole frame as well as cut it to nothing.
            case 1: bytes.truncate(int(rng() % uint32_t(bytes.size() + 1))); break;
            default: bytes.append(char(rng())); break;
            }
        }
        FrameDecoder d;
        d.feed(bytes);
        Frame f;
        // The guard caps how many frames one mutated buffer may yield.
        for (int guard = 0; guard < 8 && d.next(f) == FrameDecoder::Got; ++guard) {
            // The sample's direction is used even when a mutation changed the command. An unknown
            // or foreign command then lands in the refused count.
            const bool ok = s.service ? ServicePayloadValid(f.command, f.payload)
                                      : ClientPayloadValid(f.command, f.payload);
            ++(ok ? accepted : refused);
        }
    }
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

TEST(RoomProtocol, ChatTextsKeepEditorMarkupAndNeutraliseTheRest)
{
    struct Case
    {
        QString text;
        bool editor;
        QString sanitized;
    };
    // The text between tags must keep its entities and the \e105 code untouched for the run to
    // count as editor output.
    const QString wrapped = QStringLiteral("<FONT STYLE=\"font:10pt 宋体; color:#000000\">你好 &lt;b&gt; \\e105</FONT>");
    const QString notice = QStringLiteral("<FONT STYLE=\"FONT:bold 11pt 宋体; color: red\">【系统通知】：</FONT>") + wrapped;
    const Case cases[] = {
        {wrapped, true, wrapped},
        {notice, true, notice},
        {QStringLiteral("\\ColorWord12"), true, QStringLiteral("\\ColorWord12")},
        {QStringLiteral("plain & simple"), true, QStringLiteral("plain & simple")},
        {QStringLiteral("<img src=\"http://x/y.gif\">"), false, QStringLiteral("&lt;img src=\"http://x/y.gif\"&gt;")},
        {QStringLiteral("<FONT STYLE=\"a\">x<a href=\"rm:agree_1\">y</a></FONT>"), false,
         QStringLiteral("&lt;FONT STYLE=\"a\"&gt;x&lt;a href=\"rm:agree_1\"&gt;y&lt;/a&gt;&lt;/FONT&gt;")},
        {QStringLiteral("<FONT STYLE=\"a\">unclosed"), false, QStringLiteral("&lt;FONT STYLE=\"a\"&gt;unclosed")},
        {QStringLiteral("</FONT>"), false, QStringLiteral("&lt;/FONT&gt;")},
        {QStringLiteral("<FONT STYLE=\"x\" onclick=\"y\">z</FONT>"), false,
         QStringLiteral("&lt;FONT STYLE=\"x\" onclick=\"y\"&gt;z&lt;/FONT&gt;")},
        {QStringLiteral("a > b"), false, QStringLiteral("a &gt; b")},
        {QStringLiteral("line1\r\nline2"), true, QStringLiteral("line1 line2")},
        // Styles: the properties the chat uses, with sizes a chat line may take; anything else is shown as text.
        {QStringLiteral("<FONT STYLE=\"font:bold italic 18pt 宋体; color:#00FF00; text-decoration:underline\">x</FONT>"), true,
         QStringLiteral("<FONT STYLE=\"font:bold italic 18pt 宋体; color:#00FF00; text-decoration:underline\">x</FONT>")},
        {QStringLiteral("<FONT STYLE=\"font-weight:bold;\">x</FONT>"), true, QStringLiteral("<FONT STYLE=\"font-weight:bold;\">x</FONT>")},
        {QStringLiteral("<FONT STYLE=\"font-size:8000px\">x</FONT>"), false,
         QStringLiteral("&lt;FONT STYLE=\"font-size:8000px\"&gt;x&lt;/FONT&gt;")},
        {QStringLiteral("<FONT STYLE=\"font:bold 200pt 宋体\">x</FONT>"), false,
         QStringLiteral("&lt;FONT STYLE=\"font:bold 200pt 宋体\"&gt;x&lt;/FONT&gt;")},
        {QStringLiteral("<FONT STYLE=\"font-size:5em\">x</FONT>"), false, QStringLiteral("&lt;FONT STYLE=\"font-size:5em\"&gt;x&lt;/FONT&gt;")},
        {QStringLiteral("<FONT STYLE=\"color:red; background:url(http:x)\">x</FONT>"), false,
         QStringLiteral("&lt;FONT STYLE=\"color:red; background:url(http:x)\"&gt;x&lt;/FONT&gt;")},
        {QStringLiteral("<FONT STYLE=\"position:fixed; top:0\">x</FONT>"), false,
         QStringLiteral("&lt;FONT STYLE=\"position:fixed; top:0\"&gt;x&lt;/FONT&gt;")},
        {QStringLiteral("<FONT STYLE=\"color:expression(alert)\">x</FONT>"), false,
         QStringLiteral("&lt;FONT STYLE=\"color:expression(alert)\"&gt;x&lt;/FONT&gt;")},
    };
    for (const Case &c : cases) {
        // Each case checks the editor classification and the sanitised form separately. Non-editor
        // texts have every < and > escaped, while & and quotes stay as they are.
        EXPECT_EQ(IsEditorChatText(c.text), c.editor) << c.text.toStdString();
        EXPECT_EQ(SanitizeChatText(c.text), c.sanitized) << c.text.toStdString();
    }
}

TEST(HtmlEscape, EntitiesForMarkupCharactersOnly)
{
    struct Case
    {
        QString text;
        QString escaped;   // quotes escaped: names and texts placed into markup
        QString editorRun; // quotes kept: the editor's text runs
    };
    const Case cases[] = {
        {QStringLiteral("a\"<b>&"), QStringLiteral("a&quot;&lt;b&gt;&amp;"), QStringLiteral("a\"&lt;b&gt;&amp;")},
        {QStringLiteral("<a href=\"x\">&</a>"), QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"),
         QStringLiteral("&lt;a href=\"x\"&gt;&amp;&lt;/a&gt;")},
        {QStringLiteral("&amp;"), QStringLiteral("&amp;amp;"), QStringLiteral("&amp;amp;")}, // never unescapes
        {QStringLiteral("'中文' \u00a0\r\n"), QStringLiteral("'中文' \u00a0\r\n"), QStringLiteral("'中文' \u00a0\r\n")},
        {QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        // With the default, quotes become &quot;. HtmlQuotes::Keep escapes only <, > and &, and a
        // null QString maps to a null QString.
        EXPECT_EQ(EscapeHtml(c.text), c.escaped) << c.text.toStdString();
        EXPECT_EQ(EscapeHtml(c.text, HtmlQuotes::Keep), c.editorRun) << c.text.toStdString();
    }
}

} // namespace

TEST(RoomProtocol, ForbiddenCharactersAreControlsAndDirectionOverrides)
{
    const struct
    {
        QString text;
        bool inName;      // refused in a name
        bool inMultiLine; // refused in a chat text or notice
    } cases[] = {
        {QStringLiteral("小王 abc 123 <b>&%1"), false, false},
        {QString(), false, false},
        {QString(QChar(0)) + QStringLiteral("x"), true, true},
        {QStringLiteral("a\x07"), true, true},
        {QStringLiteral("a\x1b[2J"), true, true},
        {QStringLiteral("a\tb"), true, false},
        {QStringLiteral("a\r\nb"), true, false},
        {QStringLiteral("a\x7f"), true, true},
        {QStringLiteral("a") + QChar(0x85), true, true},
        {QStringLiteral("a") + QChar(0x9f), true, true},
        {QStringLiteral("a") + QChar(0xa0), false, false}, // no-break space is text
        {QStringLiteral("gpj.") + QChar(0x202e) + QStringLiteral("exe"), true, true},
        {QStringLiteral("a") + QChar(0x202a), true, true},
        {QStringLiteral("a") + QChar(0x2066) + QStringLiteral("b") + QChar(0x2069), true, true},
        {QStringLiteral("a") + QChar(0x200f), true, true},
        {QStringLiteral("a") + QChar(0x061c), true, true},
        {QStringLiteral("a") + QChar(0x2029), true, true},
        {QStringLiteral("a") + QChar(0x200b), false, false}, // zero-width space: not a direction mark
    };
    for (const auto &c : cases) {
        // With the second argument true, tab and CR LF are allowed, as in chat texts and notices.
        // Other control characters and direction marks are refused in both modes, while U+00A0 and
        // U+200B pass.
        EXPECT_EQ(HasForbiddenCharacters(c.text), c.inName) << c.text.toStdString();
        EXPECT_EQ(HasForbiddenCharacters(c.text, true), c.inMultiLine) << c.text.toStdString();
    }
}

TEST(RoomProtocol, NoticesAreSanitisedFieldByField)
{
    RoomNotices in;
    in.welcome = QStringLiteral("<img src=\"/dev/zero\">hi");
    in.notice[0] = QStringLiteral("<FONT STYLE=\"color:#ff0000\">ok</FONT>");
    in.notice[1] = QStringLiteral("a\r\nb");
    in.notice[2] = QStringLiteral("<a href=\"file:///etc/passwd\">x</a>");
    // Each of the welcome and notice texts goes through the chat sanitiser on its own. An
    // editor-style notice comes back unchanged, foreign markup is escaped, and CR LF becomes one
    // space.
    const RoomNotices out = SanitizeRoomNotices(in);
    EXPECT_EQ(out.welcome, QStringLiteral("&lt;img src=\"/dev/zero\"&gt;hi"));
    EXPECT_EQ(out.notice[0], in.notice[0]);
    EXPECT_EQ(out.notice[1], QStringLiteral("a b"));
    EXPECT_EQ(out.notice[2], QStringLiteral("&lt;a href=\"file:///etc/passwd\"&gt;x&lt;/a&gt;"));
    EXPECT_EQ(SanitizeRoomNotices(out), out); // stored text sanitised again stays as it is
}
