// Chat texts from other users and the client's own chat HTML handling:
//  - the lines the room engine builds from received messages: names never add markup, the chat text is
//    made safe and only emotion pictures of the program folder are added to it;
//  - emotion codes and colour words: what the client writes is read back;
//  - the chat view's element edits, tag stripping and user links;
//  - the editor: any body HTML is read into a chat text without markup, and a document typed by the user
//    (text, emotion pictures, other pictures, a second paragraph) is read into the chat text it shows;
//  - the chat documents' picture paths never lead out of the program folder;
//  - font texts round-trip.
#include "FuzzSupport.h"

#include "ChatCodes.h"
#include "ChatPictures.h"
#include "ChatText.h"
#include "EngineLines.h"
#include "HtmlEscape.h"
#include "HtmlChatEdit.h"
#include "HtmlChatView.h"
#include "RoomProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

namespace {

QTemporaryDir *gFolder = nullptr;
QString gProgramDir; // ends with '/'

// Counts of the characters that make markup.
struct Markup
{
    qsizetype lt = 0, gt = 0, quote = 0;
    explicit Markup(const QString &s)
        : lt(s.count(QLatin1Char('<'))), gt(s.count(QLatin1Char('>'))), quote(s.count(QLatin1Char('"')))
    {
    }
    bool operator==(const Markup &o) const { return lt == o.lt && gt == o.gt && quote == o.quote; }
};

// The text with the emotion pictures of the folder taken out.
QString withoutEmotions(const QString &html, const QString &folder)
{
    static QString built;
    static QRegularExpression re;
    if (built != folder) {
        re = QRegularExpression(QStringLiteral("<img src=\"%1(VIP)?Emotions/[1-9][0-9]{0,2}\\.gif\">")
                                    .arg(QRegularExpression::escape(folder)));
        built = folder;
    }
    QString out = html;
    out.remove(re);
    return out;
}

void chatBodies(const QString &html)
{
    const QString folder = gProgramDir;
    const QString safe = roomproto::SanitizeChatText(html);
    const QString body = chatcodes::DecodeEmotions(safe, folder);
    QV_FUZZ_CHECK(roomproto::IsEditorChatText(withoutEmotions(body, folder)),
                  "a received chat text carries editor markup and emotion pictures only", html);
}

void engineLines(FuzzedDataProvider &fdp, const QString &html)
{
    const QString folder = gProgramDir;
    roomproto::ChatMessage m;
    m.sender = fdp.ConsumeIntegral<int32_t>();
    m.senderName = qvfuzz::typedText(fdp, 40);
    m.receiver = fdp.ConsumeIntegralInRange<int32_t>(-1, 3);
    m.receiverName = qvfuzz::anyText(fdp, 20);
    m.isPrivate = fdp.ConsumeBool();
    m.autoReply = fdp.ConsumeBool();
    m.html = html;
    const int32_t me = fdp.ConsumeIntegralInRange<int32_t>(0, 3);

    roomproto::ChatMessage blank = m;
    blank.senderName.clear();
    blank.receiverName.clear();
    blank.html.clear();
    const QString body = chatcodes::DecodeEmotions(roomproto::SanitizeChatText(html), folder);
    const QString line = enginelines::ChatLine(m, me, folder);
    QV_FUZZ_CHECK(line.endsWith(body), "a chat line ends with the safe chat text");
    QV_FUZZ_CHECK(Markup(line.chopped(body.size())) == Markup(enginelines::ChatLine(blank, me, folder)),
                  "names add no markup to a chat line", m.senderName + QStringLiteral(" / ") + m.receiverName);

    const QString name = m.senderName;
    const int32_t account = m.sender;
    const auto same = [&](const QString &withName, const QString &withoutName) {
        QV_FUZZ_CHECK(Markup(withName) == Markup(withoutName), "a name adds no markup", name);
    };
    same(enginelines::EnterLine(account, name, m.isPrivate), enginelines::EnterLine(account, QString(), m.isPrivate));
    same(enginelines::LeaveLine(account, name), enginelines::LeaveLine(account, QString()));
    same(enginelines::DiceLine(account, name, me), enginelines::DiceLine(account, QString(), me));
    same(enginelines::ShakeLine(account, name), enginelines::ShakeLine(account, QString()));
    same(enginelines::PrivateMicLine(account, name, int16_t(me + 1)), enginelines::PrivateMicLine(account, QString(), int16_t(me + 1)));
    same(enginelines::PrivateMicRequestLine(account, name), enginelines::PrivateMicRequestLine(account, QString()));
    same(enginelines::SystemTextLine(name), enginelines::SystemTextLine(QString()));

    roomproto::Broadcast b;
    b.kind = uint8_t(fdp.ConsumeIntegralInRange<int>(0, 3));
    b.sender = account;
    b.senderName = name;
    b.html = html;
    roomproto::Broadcast bBlank = b;
    bBlank.senderName.clear();
    bBlank.html.clear();
    for (auto build : {enginelines::HornLine, enginelines::RoomNoticeLine, enginelines::SystemNoticeLine}) {
        const QString l = build(b, folder);
        QV_FUZZ_CHECK(l.endsWith(body));
        QV_FUZZ_CHECK(Markup(l.chopped(body.size())) == Markup(build(bBlank, folder)), "names add no markup", name);
    }

    // The greeting: the text is escaped, the style cannot leave its attribute.
    const QString welcome = enginelines::WelcomeLine(html);
    const qsizetype at = html.indexOf(QStringLiteral("{style}"));
    const bool styled = at >= 0 && welcome.startsWith(QLatin1String("<FONT STYLE=\""));
    QString text = welcome;
    if (styled) {
        QV_FUZZ_CHECK(welcome.endsWith(QLatin1String("</FONT>")));
        const qsizetype close = welcome.indexOf(QLatin1String("\">"));
        QV_FUZZ_CHECK(close > 0 && !welcome.left(close).mid(13).contains(QLatin1Char('"')));
        text = welcome.mid(close + 2).chopped(7);
    }
    QV_FUZZ_CHECK(!text.remove(QLatin1String("<BR>")).contains(QLatin1Char('<')), "the greeting's text is escaped", html);

    // The client's own lines: the other user's name adds no markup either.
    same(FormatOwnEcho(account, name, m.isPrivate), FormatOwnEcho(account, QString(), m.isPrivate));
    TColorWordParty from{account, name, me - 1, me * 25, 1030};
    TColorWordParty to{m.receiver, m.receiverName, -1, 0, 0};
    TColorWordParty fromBlank = from, toBlank = to;
    fromBlank.nickName.clear();
    toBlank.nickName.clear();
    same(FormatColorWordLine(from, to, QString(), folder), FormatColorWordLine(fromBlank, toBlank, QString(), folder));
}

void codes(FuzzedDataProvider &fdp, const QString &html)
{
    const int n = fdp.ConsumeIntegralInRange<int>(1, 899);
    const bool member = fdp.ConsumeBool();
    const QString code = chatcodes::EmotionCode(n, member);
    const QString expected = QStringLiteral("<img src=\"%1%2Emotions/%3.gif\">")
                                 .arg(gProgramDir, member ? QStringLiteral("VIP") : QString(), QString::number(n));
    // A code the editor writes, between texts that hold no code, becomes its picture.
    QString before = html, after = html;
    before.remove(QLatin1Char('\\'));
    after.remove(QLatin1Char('\\'));
    QV_FUZZ_CHECK(chatcodes::DecodeEmotions(before + code + after, gProgramDir) == before + expected + after,
                  "an emotion code becomes its picture", code);

    const int k = fdp.ConsumeIntegralInRange<int>(0, 99);
    const QString word = chatcodes::ColorWordMessage(k);
    QV_FUZZ_CHECK(chatcodes::ColorWordIndex(word) == k && chatcodes::IsColorWordMessage(word), "a colour word reads back");
    QV_FUZZ_CHECK(chatcodes::ColorWordIndex(before + word) == k, "the first colour word counts");
    const int index = chatcodes::ColorWordIndex(html);
    QV_FUZZ_CHECK(index >= -1 && index <= 99);
    if (chatcodes::IsColorWordMessage(html))
        QV_FUZZ_CHECK(index >= 0 && !html.contains(QLatin1Char('<')));
}

void viewEdits(FuzzedDataProvider &fdp, const QString &html)
{
    const QString stripped = StripHtmlTags(html);
    QV_FUZZ_CHECK(!stripped.contains(QLatin1Char('<')), "stripped text holds no tag", html);
    QV_FUZZ_CHECK(StripHtmlTags(stripped) == stripped, "stripping is idempotent", html);

    const QString id = qvfuzz::alphabetText(fdp, 4, QStringLiteral("_"));
    for (const TElementEdit edit : {TElementEdit::KeepText, TElementEdit::Empty}) {
        QString edited = html;
        const bool found = EditElementById(edited, id, edit);
        if (!found) {
            QV_FUZZ_CHECK(edited == html, "a failed edit changes nothing");
            continue;
        }
        QV_FUZZ_CHECK(edited.size() < html.size() + 3 * html.count(QLatin1Char('<')), "an edit drops the id", html);
        if (edit == TElementEdit::Empty)
            QV_FUZZ_CHECK(edited.size() < html.size(), "emptying shortens the line", html);
        QV_FUZZ_CHECK(edited.count(QLatin1Char('<')) <= html.count(QLatin1Char('<')), "an edit adds no tag", html);
    }

    // User links: "id:<account>:<nickname>", the nickname may hold colons.
    const int account = fdp.ConsumeIntegral<int>();
    const QString nick = qvfuzz::typedText(fdp, 30);
    int gotAccount = -1;
    QString gotNick;
    QV_FUZZ_CHECK(ParseUserLink(QStringLiteral("id:%1:%2").arg(QString::number(account), nick), gotAccount, gotNick));
    QV_FUZZ_CHECK(gotAccount == account && gotNick == nick, "a user link reads back", nick);
    if (ParseUserLink(html, gotAccount, gotNick))
        QV_FUZZ_CHECK(html.startsWith(QLatin1String("id:")) && html.endsWith(gotNick));
    else
        QV_FUZZ_CHECK(!html.startsWith(QLatin1String("id:")));
}

// Characters a user can type into the editor as text (the document's own separators and markers, line
// breaks and other controls are not text).
bool typeable(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 0x20 && u != 0x7f && u != 0xa0 && u != 0x2028 && u != 0x2029 && u != 0xfffc && u != 0xfdd0
           && u != 0xfdd1 && u != 0xfeff && !c.isSurrogate();
}

void editor(FuzzedDataProvider &fdp, const QString &html)
{
    // Any body HTML gives a chat text without markup, on one line.
    const QString read = ReadChatBody(html);
    QV_FUZZ_CHECK(!read.contains(QLatin1Char('<')) && !read.contains(QLatin1Char('>')), "a chat text holds no markup", html);
    QV_FUZZ_CHECK(!read.contains(QLatin1String("\r\n")));

    // A document as the user types it.
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QString expected;
    const int pieces = fdp.ConsumeIntegralInRange<int>(0, 8);
    for (int i = 0; i < pieces; ++i) {
        switch (fdp.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
        case 1: {
            QString text = qvfuzz::typedText(fdp, 24);
            text.removeIf([](QChar c) { return !typeable(c); });
            cursor.insertText(text);
            expected += EscapeHtml(text, HtmlQuotes::Keep); // typed text as the editor writes it
            break;
        }
        case 2: {
            const int n = fdp.ConsumeIntegralInRange<int>(0, 1000);
            const bool member = fdp.ConsumeBool();
            QTextImageFormat picture;
            picture.setName(gProgramDir + (member ? QStringLiteral("VIPEmotions/") : QStringLiteral("Emotions/"))
                            + QString::number(n) + QStringLiteral(".gif"));
            cursor.insertImage(picture);
            if (n >= 1 && n <= 899)
                expected += chatcodes::EmotionCode(n, member);
            break;
        }
        default: {
            // A picture that is no emotion is left out.
            QTextImageFormat picture;
            picture.setName(gProgramDir + QStringLiteral("Seal/%1.png").arg(fdp.ConsumeIntegralInRange<int>(0, 9)));
            cursor.insertImage(picture);
            break;
        }
        }
    }
    // Only the first paragraph is sent.
    if (fdp.ConsumeBool()) {
        cursor.insertBlock();
        cursor.insertText(qvfuzz::typedText(fdp, 16).remove(QLatin1Char('\0')));
    }
    expected = TrimControls(expected);
    if (expected.trimmed().isEmpty())
        expected.clear();
    const QString serialized = SerializeChatBody(&doc, gProgramDir);
    const QString chat = ReadChatBody(serialized);
    QV_FUZZ_CHECK(chat == expected, "the editor sends what the user typed",
                  serialized + QStringLiteral("\n  got: ") + chat + QStringLiteral("\n  expected: ") + expected);
}

void picturePaths(const QString &name)
{
    const QString path = ChatPicturePath(name, gProgramDir);
    if (path.isEmpty())
        return;
    if (path.startsWith(QLatin1String(":/")))
        return; // a resource of the library
    const QString canonicalDir = QFileInfo(gProgramDir).canonicalFilePath() + QLatin1Char('/');
    const QString canonical = QFileInfo(path).canonicalFilePath();
    QV_FUZZ_CHECK(canonical.startsWith(canonicalDir), "a picture path stays inside the program folder",
                  name + QStringLiteral(" -> ") + path);
    QV_FUZZ_CHECK(QFileInfo(path).isFile());
}

void fonts(FuzzedDataProvider &fdp)
{
    TChatFont font;
    font.name = qvfuzz::typedText(fdp, 20).remove(QLatin1Char(','));
    font.size = fdp.ConsumeIntegral<int>();
    font.color = fdp.ConsumeIntegral<qint32>();
    font.bold = fdp.ConsumeBool();
    font.italic = fdp.ConsumeBool();
    font.underline = fdp.ConsumeBool();
    TChatFont read;
    QV_FUZZ_CHECK(ChatFontFromText(ChatFontToText(font), read), "a font text reads back",
                  ChatFontToText(font));
    TChatFont expected = font;
    if (expected.name.isEmpty())
        expected.name = QStringLiteral("宋体");
    if (expected.size == 0)
        expected.size = 9;
    QV_FUZZ_CHECK(read == expected, "a font text reads back as written", ChatFontToText(font));
    QV_FUZZ_CHECK(ColorToHtml(quint32(font.color)).size() == 7);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char *qtArgv[] = {(*argv)[0], nullptr};
    new QGuiApplication(qtArgc, qtArgv);
    (void)argc;
    // A program folder with pictures, a folder of another case and a link that leads out of it.
    gFolder = new QTemporaryDir;
    gProgramDir = gFolder->path() + QLatin1Char('/');
    QDir(gProgramDir).mkpath(QStringLiteral("Emotions"));
    QDir(gProgramDir).mkpath(QStringLiteral("VIPEmotions"));
    QDir(gProgramDir).mkpath(QStringLiteral("Seal"));
    for (const char *f : {"Emotions/1.gif", "Emotions/12.gif", "VIPEmotions/3.gif", "Seal/1.png"}) {
        QFile file(gProgramDir + QLatin1String(f));
        file.open(QIODevice::WriteOnly);
        file.write("GIF89a");
    }
    QFile::link(QStringLiteral("/etc/hostname"), gProgramDir + QStringLiteral("Emotions/out.gif"));
    QFile::link(QStringLiteral("/etc"), gProgramDir + QStringLiteral("Outside"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const QString html = fdp.ConsumeBool() ? qvfuzz::typedText(fdp, 600) : qvfuzz::anyText(fdp, 300);
    chatBodies(html);
    engineLines(fdp, html);
    codes(fdp, html);
    viewEdits(fdp, html);
    editor(fdp, html);
    picturePaths(html);
    picturePaths(gProgramDir + html);
    fonts(fdp);
    const QByteArray page = qvfuzz::bytes(fdp, 200);
    const QString decoded = DecodeResourcePage(page);
    QV_FUZZ_CHECK(page.isEmpty() == decoded.isEmpty());
    return 0;
}
