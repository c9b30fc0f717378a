// Writes the seed inputs of the fuzz targets from real messages of the program: room protocol frames of
// every command, login service packets, INI files, directory replies, chat texts, GBK texts, signed update
// offers, web forms and the events of platform nodes. Run as `make_fuzz_seeds <folder>` (the repository keeps
// its output in fuzz/corpus).
//
// Targets that take several fields from FuzzedDataProvider read strings from the front of the input (a
// backslash followed by another character ends one; a doubled backslash is one backslash) and numbers and
// choices from the back; the seeds are laid out that way.
#include "BytePack.h"
#include "Gbk.h"
#include "LoginPackets.h"
#include "RoomProtocol.h"
#include "UpdateSignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace roomproto;

namespace {

// Root folder of the corpus, taken from the command line; seed puts each target's inputs in a
// subfolder named after the target, so it must be set before any generator runs.
QString gOut;
// Counts the files seed wrote, for the summary main prints at the end.
int gWritten = 0;

void seed(const char *target, const QString &name, const QByteArray &bytes)
{
    // Example: gOut "fuzz/corpus" and target "fuzz_gbk" give the folder fuzz/corpus/fuzz_gbk.
    const QString dir = gOut + QLatin1Char('/') + QLatin1String(target);
    // mkpath also creates missing parents and succeeds when the folder already exists, so reruns
    // and fresh folders both work.
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + name);
    // Truncate makes a rerun replace a seed of the same name rather than append to it; a failed
    // open or a short write ends the program with status 1.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        std::exit(1);
    }
    ++gWritten;
}

// A string field for FuzzedDataProvider::ConsumeRandomLengthString: backslashes doubled, then the end mark.
QByteArray field(const QByteArray &s)
{
    QByteArray out = s;
    out.replace("\\", "\\\\");
    return out + "\\ ";
}
// QString values go in as UTF-8 bytes.
QByteArray field(const QString &s) { return field(s.toUtf8()); }

// Fills every field with a plausible value: Chinese names, chat HTML, small numbers.
class Filler
{
public:
    // m_n starts at the seed number and each filled field advances it, so consecutive fields and
    // messages differ; Filler(3) gives 10004 for a first u32 and then 7404 for a u16.
    explicit Filler(int seed) : m_n(seed) {}
    // Alternates 0 and 1 with the counter's parity.
    void u8(uint8_t &v) { v = uint8_t(m_n++ % 2); }
    void u16(uint16_t &v) { v = uint16_t(7400 + m_n++); }
    void u32(uint32_t &v) { v = uint32_t(10001 + m_n++); }
    // Cycles through 0 to 4.
    void i16(int16_t &v) { v = int16_t(m_n++ % 5); }
    void i32(int32_t &v) { v = 1000 + m_n++; }
    void text(QString &v, int maxBytes)
    {
        static const QString samples[] = {
            QStringLiteral("欢乐大厅"),
            QStringLiteral("<FONT STYLE=\"font:10pt 宋体; color:#000000\">大家好\\e105</FONT>"),
            QStringLiteral("demo"),
            QStringLiteral("7410:00ff12ab"),
        };
        // Samples are taken in turn, by the counter modulo 4, and are handed to gbk::cutText with
        // the field's byte limit.
        v = gbk::cutText(samples[m_n++ % 4], maxBytes);
    }

private:
    int m_n;
};

// The message starts default-constructed, and its visit calls the Filler method matching each
// field's type; M must provide visit for a Filler.
template <class M> QByteArray frame(uint32_t command, int seed)
{
    M m;
    Filler f(seed);
    m.visit(f);
    return Encode(command, m);
}

void roomProtocol()
{
    // Every frame is also appended here, giving one seed that holds the whole command set back to
    // back.
    QByteArray all;
    int seedNo = 0;
// Names are the command name, a dash and the number as four hex digits padded with zeros; command
// 0x2a gives name-002a.
#define QV_SEED(name, number, type)                                                                            \
    {                                                                                                          \
        const QByteArray f = frame<type>(number, seedNo++);                                                    \
        seed("fuzz_room_protocol", QStringLiteral(#name "-%1").arg(number, 4, 16, QLatin1Char('0')), f);       \
        all += f;                                                                                              \
    }
    // Both command lists expand QV_SEED once per entry; seedNo keeps counting across the two, so
    // each message is filled from a different counter value.
    QV_ROOM_CLIENT_COMMANDS(QV_SEED)
    QV_ROOM_SERVICE_COMMANDS(QV_SEED)
#undef QV_SEED
    seed("fuzz_room_protocol", QStringLiteral("stream-all"), all);
    // The stream is cut at 2048 bytes, so it may end inside a frame, and one extra byte follows
    // it.
    seed("fuzz_length_frames", QStringLiteral("room-stream"), all.left(2048) + QByteArray("\x01", 1));
}

void loginPackets()
{
    const char *t = "fuzz_login_packets";
    loginpkt::VersionRequest vr{0x0100007f, 7400, 10001};
    seed(t, QStringLiteral("version-request"), loginpkt::BuildVersionRequest(vr));
    seed(t, QStringLiteral("version-reply"), loginpkt::BuildVersionReply({0x1234, loginpkt::PackVersion(2, 6, 1, 8)}));
    const auto req = loginpkt::MakeLoginRequest(QStringLiteral("demo"), QStringLiteral("demo10001"),
                                                QStringLiteral("00-11-22-33-44-55"), 123456);
    seed(t, QStringLiteral("login-request-name"), loginpkt::BuildLoginRequest(req));
    seed(t, QStringLiteral("login-request-number"),
         loginpkt::BuildLoginRequest(loginpkt::MakeLoginRequest(QStringLiteral("10001"), QStringLiteral("密码"),
                                                                QString(), 1)));
    // Only the listed fields are set; the rest keep their defaults.
    loginpkt::LoginReply ok;
    ok.userNumber = 10004;
    ok.nickname = QStringLiteral("owner");
    ok.level = 80;
    ok.rank = 1050;
    // An empty entry and one with a non-numeric part sit beside well-formed ones, so the reader of
    // these lists meets both.
    ok.roomServers = {QStringLiteral("127.0.0.1,1"), QStringLiteral("10.77.0.1,2"), QString(), QStringLiteral("host,x")};
    seed(t, QStringLiteral("login-reply"), loginpkt::BuildLoginReply(ok));
    // A refusal carries only its error text.
    loginpkt::LoginReply refused;
    refused.error = QStringLiteral("密码错误，请重新输入！");
    seed(t, QStringLiteral("login-reply-refused"), loginpkt::BuildLoginReply(refused));
    seed(t, QStringLiteral("bank-request"),
         loginpkt::BuildBankRequest({10001, loginpkt::PasswordDigest(QStringLiteral("demo10001")), loginpkt::BankDeposit, 500}));
    seed(t, QStringLiteral("bank-reply"), loginpkt::BuildBankReply({QStringLiteral("余额不足"), 100, 2000}));
    // Two whole frames, each built by EncodeFrame, followed by a lone zero byte.
    seed("fuzz_length_frames", QStringLiteral("hall-stream"),
         loginpkt::EncodeFrame(loginpkt::BuildVersionRequest(vr)) + loginpkt::EncodeFrame(loginpkt::BuildLoginReply(ok))
             + QByteArray("\x00", 1));
}

void iniFiles()
{
    const char *t = "fuzz_ini_file";
    // value field, then the file; the last bytes choose the section, key and operation.
    seed(t, QStringLiteral("platform"), field(QStringLiteral("7400")) +
         "[Login]\r\nPort=7400\r\nRequiredVersion=2.6.1.8\r\n\r\n[Web]\r\nPort=7480\r\n[Room]\r\nPort=7410\r\n"
         "DemoPassword1004=vip1004\r\n[Areas]\r\nCount=2\r\nArea1=" + gbk::encode(QStringLiteral("热门房间")) +
         ",2,*\r\nArea2=" + gbk::encode(QStringLiteral("聊天交友")) + ",10,1001 1003\r\n" + QByteArray("\x02\x01\x00", 3));
    // Holds a quoted value, a comment line and a second section whose name differs only in letter
    // case.
    seed(t, QStringLiteral("weburl"), field(QStringLiteral("http://127.0.0.1:7480/mini/rooms")) +
         "[WebUrl]\r\nUrl10=http://127.0.0.1:7480/mini/rooms\r\nUrl12=\"http://127.0.0.1:7480/update.exe\"\r\n"
         "; comment\r\n[webUrl]\r\nUrl10=second\r\n" + QByteArray("\x01\x03", 2));
    // Mixes line endings, an unclosed section header, a line without '=', an empty key, a repeated
    // section in other case, high bytes and an embedded NUL.
    seed(t, QStringLiteral("broken"), field(QByteArray("a\rb")) +
         QByteArray("[A]\nk=v\r[B\nno equals\n=novalue\n[a]\nK=dup\n\x81\x40=\xff\xfe\n") + QByteArray(1, '\0') +
         QByteArray("[C]\nx='q'\n") +
         QByteArray("\x00\x02", 2));
}

QByteArray directoryReply(int areas)
{
    // The total is seven per area; with areas 4 it is 28, and the counts below are 7, 14, 21 and
    // 28.
    QString json = QStringLiteral("{\"total\":%1,\"area\":[").arg(areas * 7);
    for (int i = 1; i <= areas; ++i) {
        if (i > 1)
            json += QLatin1Char(',');
        json += QStringLiteral("{\"itemid\":%1,\"name\":\"聊天交友%1\",\"kindid\":1,\"imgid\":%2,\"count\":%3,"
                               "\"url\":\"http://127.0.0.1:7480/mini/area?id=%1\"}")
                    .arg(i)
                    .arg(i % 12)
                    .arg(i * 7);
    }
    // The JSON is wrapped in a response( ... ); call and encoded as GBK.
    return gbk::encode(QStringLiteral("response(") + json + QStringLiteral("]});"));
}

void directory()
{
    const char *t = "fuzz_directory_reply";
    seed(t, QStringLiteral("four-areas"), directoryReply(4));
    // Here the total is a string and the area list is absent.
    seed(t, QStringLiteral("empty"), gbk::encode(QStringLiteral("response({\"total\":\"0\"})")));
    // Blanks around the call, a text total, a string id, an array name, a null url and negative
    // numbers.
    seed(t, QStringLiteral("text-total"),
         gbk::encode(QStringLiteral(" response ( {\"total\":\"当前在线：12\",\"area\":[{\"itemid\":\"3\",\"name\":[1,2],"
                                    "\"kindid\":0,\"imgid\":-1,\"count\":-1,\"url\":null}]} ) ;\n")));
}

void chat()
{
    const char *t = "fuzz_chat";
    const QString texts[] = {
        QStringLiteral("<FONT STYLE=\"font:10pt 宋体; color:#000000\">你好\\e105\\E201 &lt;b&gt;</FONT>"),
        QStringLiteral("<FONT STYLE=\"FONT:bold 11pt 宋体; color: red\">【系统通知】：</FONT><FONT STYLE=\"font:9pt 宋体; color:#FF0000\">今晚八点</FONT>"),
        QStringLiteral("\\ColorWord12"),
        QStringLiteral("<BODY><P>hi&nbsp;there<IMG src=\"file:///opt/qv/Emotions/5.gif\"><IMG src=\"file:///opt/qv/VIPEmotions/12.gif\">"
                       "<BR><!--  --></P><P>second</P></BODY>"),
        QStringLiteral("id:10001:demo:with:colons"),
        QStringLiteral("欢迎光临本房间\r\n请文明聊天{style}color:red; font-size:12pt\"><script>"),
        QStringLiteral("<span id=\"action_10002\"><a href=\"rm:agree_10002\">[同意]</a></span> <b id=x>t</b>"),
        QStringLiteral("Emotions/1.gif"),
        QStringLiteral("../../etc/passwd"),
        QStringLiteral("宋体,9,255,1,0,1"),
    };
    int i = 0;
    for (const QString &text : texts)
        seed(t, QStringLiteral("text-%1").arg(++i), field(text) + QByteArray("\x05\x03\x07\x01\x02\x00\x01", 7));
}

void gbkTexts()
{
    const char *t = "fuzz_gbk";
    seed(t, QStringLiteral("chinese"), gbk::encode(QStringLiteral("欢乐大厅，音乐之声；情感驿站 VIP会所【系统消息】")) + QByteArray("\x00\x20", 2));
    // Twelve bytes of ASCII and high bytes, the last high byte having nothing after it, then two
    // bytes for the back.
    seed(t, QStringLiteral("mixed"), QByteArray("ab\x81\x40\x81\xff\x80\xa1\xa1\xfe\xfe\x81", 12) + "\x01\x0b");
    seed(t, QStringLiteral("utf16"), QByteArray("\x2d\x4e\x87\x65\x3d\xd8\x00\xde\x00\xd8\x41\x00", 12) + "\x01\x31");
}

void updateOffers()
{
    // The key pair lives only in this temporary folder, which is removed when dir goes out of
    // scope, so every run signs with a new key.
    QTemporaryDir dir;
    QString error;
    if (!updatesig::EnsureKeyPair(dir.path(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(1);
    }
    QFile pub(updatesig::PublicKeyFile(dir.path()));
    pub.open(QIODevice::ReadOnly);
    const QByteArray pem = pub.readAll();
    const QByteArray program("#!/bin/sh\necho update\n");
    const quint32 version = loginpkt::PackVersion(2, 6, 1, 9);
    const QByteArray sig = updatesig::SignOffer(version, program, updatesig::PrivateKeyFile(dir.path()));
    // signature, key, program; at the back: mask, position, version.
    QByteArray tail;
    // Read last from the back: the mask, nonzero so the target's mask-dependent checks run.
    tail += "\x01";
    // Eight 0x03 bytes fill the position value the target reads as a size_t.
    tail += QByteArray(8, '\x03');
    // Low byte first: FuzzedDataProvider reads from the end, and its first byte read becomes the
    // most significant, so the target gets back exactly this version.
    for (int shift = 0; shift < 32; shift += 8)
        tail += char((version >> shift) & 0xff);
    // Front to back: signature field, key field, then the program, which is what remains once the
    // strings and the tail are consumed.
    seed("fuzz_update_signature", QStringLiteral("offer"), field(sig) + field(pem) + program + tail);
}

void webForms()
{
    const char *t = "fuzz_web_forms";
    // Tail bytes read from the back: 0x10 becomes the limit, 16 modulo 81 giving 16, and 0x01
    // makes browserStyle true; the form text between becomes the noise.
    seed(t, QStringLiteral("register"), field(QStringLiteral("张三 abc")) + field(QStringLiteral("pa+ss&=word")) +
         "promo=0&nickname=%E5%BC%A0%E4%B8%89+abc&password=pa%2Bss%26%3Dword&password2=pa%2Bss%26%3Dword" + "\x01\x10");
    // Tail 0x0c gives limit 12 and 0x00 a false browserStyle; the query includes a bad escape %zz
    // and empty pairs.
    seed(t, QStringLiteral("hall-query"), field(QStringLiteral("10001")) + field(QStringLiteral("0123456789abcdef0123456789abcdef")) +
         "uid=10001&key=0123456789abcdef0123456789abcdef&q=%E5%A4%A7%E5%8E%85&id=%zz&&=&x" + QByteArray("\x00\x0c", 2));
}

void nodeEvents()
{
    const char *t = "fuzz_node_events";
    const auto broadcast = [](const Broadcast &b) {
        // The encoded frame loses its first eight bytes, and the rest goes into the event's frame
        // field as base64.
        return "{\"v\":1,\"node\":\"hall-2\",\"kind\":\"broadcast\",\"frame\":\"" + Encode(evt::Broadcast, b).mid(8).toBase64()
               + "\"}";
    };
    seed(t, QStringLiteral("horn"), broadcast(Broadcast{Broadcast::Horn, 10002, QStringLiteral("贵宾"), 1001,
                                                          QStringLiteral("<FONT STYLE=\"color: red\">喇叭来了</FONT>")}));
    seed(t, QStringLiteral("system-notice"),
         broadcast(Broadcast{Broadcast::SystemNotice, 10005, QStringLiteral("站长"), 1001, QStringLiteral("【系统通知】：维护")}));
    seed(t, QStringLiteral("balance"), R"({"v":1,"node":"hall-2","kind":"balance","accounts":[10001,10002]})");
    seed(t, QStringLiteral("profile"), R"({"v":1,"node":"hall-2","kind":"profile","account":10004})");
    seed(t, QStringLiteral("seal"), R"({"v":1,"node":"hall-2","kind":"seal","account":10001,"seal":1001,"until":1765700000})");
    // The raw string uses the delimiter j because the text contains )" after 10005, which would
    // end a plain R"( literal.
    seed(t, QStringLiteral("kick"), QByteArray(R"({"v":1,"node":"hall-2","kind":"kick","account":10006,"room":1003,)"
                                               R"j("mode":2,"level":255,"by":"站长(10005)"})j"));
}

} // namespace

int main(int argc, char **argv)
{
    // The application object exists before any Qt file or text work below.
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // The folder name is decoded with the local 8-bit encoding, as the shell passes it.
    gOut = QString::fromLocal8Bit(argv[1]);
    // The generators share only gOut and gWritten, so their order changes nothing but the running
    // count.
    roomProtocol();
    loginPackets();
    iniFiles();
    directory();
    chat();
    gbkTexts();
    updateOffers();
    webForms();
    nodeEvents();
    std::printf("%d seeds written to %s\n", gWritten, qPrintable(gOut));
    return 0;
}
