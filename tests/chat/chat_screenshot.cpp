// Renders chat views and the input box holding lines of every kind to a PNG, to look at the result:
//   chat_screenshot <output.png>
// Runs offscreen; the program folder is a temporary one with the resource library's pages (the
// installation's pages when the source tree has them), animated emotion pictures and badges.
#include "ChatFixture.h"
#include "ChatText.h"
#include "ChatViewFrame.h"
#include "HtmlChatEdit.h"
#include "HtmlChatView.h"

#include "CommonServices.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QToolButton>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

using namespace chatfixture;

namespace {

// A 24 x 24 smiling face in `colour`; the second frame winks.
QImage face(QColor colour, bool wink)
{
    // Fills with transparent first so that, once makeGif applies its alpha cut at 128, everything
    // outside the face becomes the GIF's transparent index.
    QImage img(24, 24, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // With antialiasing off, each edge pixel is either fully painted or left transparent, so the
    // palette mapping and the alpha cut in makeGif keep a hard outline.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(colour.darker(160));
    p.setBrush(colour);
    p.drawEllipse(1, 1, 21, 21);
    p.setBrush(Qt::black);
    p.setPen(Qt::black);
    p.drawRect(7, 8, 2, 3);
    if (wink)
        p.drawLine(14, 10, 17, 10);
    else
        p.drawRect(15, 8, 2, 3);
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree counted anticlockwise from three o'clock:
    // starting at 200° and sweeping 140° to 340° draws the lower curve, the smile.
    p.drawArc(6, 8, 12, 10, 200 * 16, 140 * 16);
    return img;
}

// A 16 x 16 rounded square in `colour` with `text` in white, bold at 10 pixels, centred; the
// square is drawn at 15 x 15 so its pen stays inside the image.
QImage badge(QColor colour, const QString &text)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawRoundedRect(0, 0, 15, 15, 3, 3);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
    return img;
}

// Encodes the image as PNG into a byte array in memory, for writeFile.
QByteArray png(const QImage &img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// Uses the installation's page from the source tree when it can be opened, otherwise the fixture's
// small built-in page.
QByteArray page(const char *name, const char *fallback)
{
    QFile f(QStringLiteral(QV_SOURCE_DIR "/install/data/%1.html").arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(fallback);
}

} // namespace

int main(int argc, char **argv)
{
    // Runs offscreen unless the caller has already chosen a platform, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MapChineseFonts();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("chat.png");

    QTemporaryDir dir;
    SetProgramDir(dir.path());
    // Without the resource library there is nothing to render, so the tool exits with 1.
    if (!buildRcc(dir.filePath("ResModule.rcc"), {{"html/template", page("template", TemplatePage)},
                                                  {"html/editor", page("editor", EditorPage)}})) {
        std::fprintf(stderr, "rcc failed\n");
        return 1;
    }
    const QColor colours[] = {QColor(255, 204, 0), QColor(255, 153, 51), QColor(102, 204, 255), QColor(255, 102, 153)};
    // Emotions 1 to 4 take colours[0] to colours[3]: the plain ones open and then wink every 0.4 s
    // (delay 40), and the VIP ones start darker and winking at 0.3 s a frame.
    for (int i = 1; i <= 4; ++i) {
        writeFile(dir.filePath(QStringLiteral("Emotions/%1.gif").arg(i)),
                  makeGif({face(colours[i - 1], false), face(colours[i - 1], true)}, 40));
        writeFile(dir.filePath(QStringLiteral("VIPEmotions/%1.gif").arg(i)),
                  makeGif({face(colours[i - 1].darker(120), true), face(colours[i - 1], false)}, 30));
    }
    // The badge numbers 50 and 1030 are the same numbers passed below to RankIconTag and to the
    // colour-word party.
    writeFile(dir.filePath("Dat/50.gif"), makeGif({badge(QColor(200, 40, 40), "管")}));
    writeFile(dir.filePath("Dat/1030.gif"), makeGif({badge(QColor(230, 150, 0), "V")}));
    writeFile(dir.filePath("Seal/005.png"), png(badge(QColor(60, 140, 60), "印")));
    // The single-frame heart that the colour-word line below refers to by its path under
    // ProgramDir().
    writeFile(dir.filePath("ColorWord/images/heart.gif"), makeGif({face(QColor(255, 80, 120), false)}));

    // The look of the installation: skin 1 is every window's style sheet.
    QFile skin(QStringLiteral(QV_SOURCE_DIR "/install/data/skin1.skn"));
    // When the skin file cannot be opened, the widgets keep Qt's default look.
    if (skin.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(skin.readAll()));

    // The frame is sized and shown before anything is added, so the grab at the end has a laid-out
    // window.
    TframeChatView frame;
    frame.resize(600, 700);
    frame.show();
    frame.hcvPublic->Init();
    frame.LoadChatFont(QStringLiteral("宋体,10,8388736,0,0,0"));
    THtmlChatView *publicView = frame.hcvPublic;
    THtmlChatView *privateView = frame.hcvPrivate;
    THtmlChatEdit *edit = frame.hceChat;
    frame.SetChatTarget(1001, QStringLiteral("小红"));
    frame.SetChatTarget(2002, QStringLiteral("阿强"));

    const QString pd = ProgramDir();
    // Example: userLine(1001, "小红", "大家", …) first fills %1 with 1001 and then %2 and %3 with nick
    // and target, giving href "id:1001:小红". The text is wrapped in its style and then passed
    // through DecodeEmotions, like the received private line below.
    const auto userLine = [&](int id, const QString &nick, const QString &to, const QString &style, const QString &text) {
        return QStringLiteral("<a href=\"id:%1:%2\" class=\"nickrgb\">%2(%1)</a><FONT class=\"nickrgb\"> 对 %3 说: </FONT>")
                   .arg(id)
                   .arg(nick, to) +
               DecodeEmotions(WrapChatText(style, text)) + "<BR>";
    };
    publicView->AddLine("<FONT class=\"hint\">欢迎来到 <b>快乐大本营</b> 聊天室，请文明聊天。</FONT><BR>");
    publicView->AddLine(RankIconTag(50, 0) + "<a href=\"id:1001:小红\" class=\"nickrgb\">小红(1001)</a>"
                        "<FONT class=\"hint\"> 进入房间</FONT><BR>");
    publicView->AddLine(userLine(1001, "小红", "大家", "font:10pt 宋体; color:#0000FF", "大家好！\\e101\\e102"));
    publicView->AddLine(userLine(2002, "阿强", "小红", "font:bold 10pt 宋体; color:#008000", "欢迎欢迎 \\E103"));
    publicView->AddLine(FormatColorWordLine(TColorWordParty{3003, "老王", 1005, 1, 1030},
                                            TColorWordParty{0, "", -1, 0, 0},
                                            "<img src=\"" + pd + "ColorWord/images/heart.gif\"><FONT STYLE=\"font:bold 12pt 宋体; color:#FF3399\">生日快乐</FONT>") +
                        "<BR>");
    publicView->AddLine(userLine(1001, "小红", "大家", "font:italic 11pt 宋体; color:#800080",
                                 "今天天气真好，大家一起来唱歌吧 \\e104 长长的一句话用来看看换行是不是正常的效果"));
    publicView->AddLine(FormatOwnEchoLine(0, "大家", false,
                                          WrapChatText(DefaultFontStyle, "我来了 \\e101"), {}));

    privateView->AddLine(FormatSystemLine("您已进入房间 快乐大本营(8001)。") + "<BR>");
    privateView->AddLine(FormatOwnEchoLine(1001, "小红", true,
                                           WrapChatText("font:10pt 宋体; color:#C00000", "悄悄告诉你 \\e102"), {}));
    privateView->AddLine("<a href=\"id:2002:阿强\" class=\"red\">阿强(2002)</a><FONT class=\"red\"> 对 您 悄悄说: </FONT>" +
                         DecodeEmotions(WrapChatText(DefaultFontStyle, "好的 \\e103")) + "<BR>");
    privateView->AddLine(FormatSystemLine("<a href=\"id:4004:游客\" class=\"nickrgb\">游客(4004)</a> 申请上麦 "
                                          "<span id=\"action_4004\"><a href=\"rm:agree_4004\">同意</a> "
                                          "<a href=\"rm:refuse_4004\">拒绝</a></span>") +
                         "<BR>");
    frame.ShowSystemMessage("请选择聊天对象！");
    frame.btnSelectFont->click();

    edit->setFocus();
    // The input box ends up holding text, an emotion picture and more text; its content is read
    // back with ReadChatInfo at the end.
    edit->insertPlainText(QStringLiteral("你好，"));
    edit->InsertImage(pd + "emotions/", "2.gif");
    edit->insertPlainText(QStringLiteral(" 一起聊天"));

    // A fixed five rounds of event processing let layout and painting catch up before the grab.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QImage shot = frame.grab().toImage();
    // A failed save exits with 1, the same code as the rcc failure.
    if (!shot.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    // Prints the written path and the text that the input box would send.
    std::printf("%s\nsent text: %s\n", qPrintable(out), qPrintable(edit->ReadChatInfo()));
    return 0;
}
