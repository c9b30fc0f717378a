// Renders the emotion picker and a chat frame with emotions and colour words from the build's program folder,
// to look at them:
//   emotion_screenshot <picker.png> <chat.png>
// Runs offscreen.
#include "ChatText.h"
#include "ChatViewFrame.h"
#include "ColorWords.h"
#include "CommonServices.h"
#include "EmotionForm.h"
#include "EmotionFrame.h"
#include "HtmlChatEdit.h"
#include "HtmlChatView.h"
#include "ResModule.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>

#include <cstdio>

namespace {

// Pumps the event loop until ms milliseconds have passed, in slices of at most 10 ms, so timers,
// background loading and repaints can run before a grab; without it the shots would show widgets
// that have not yet painted.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Builds one public chat line the way a receiver shows it: a link "nick(id)" whose href is
// "id:<id>:<nick>", the "对 大家 说:" text, then the body wrapped in the given font style with its
// \eNNN codes turned into pictures by DecodeEmotions, ended by ChatLineEnd.
QString line(int id, const QString &nick, const QString &body)
{
    return QStringLiteral("<a href=\"id:%1:%2\" class=\"nickrgb\">%2(%1)</a><FONT class=\"nickrgb\"> 对 大家 说: </FONT>")
               .arg(id)
               .arg(nick)
           + DecodeEmotions(WrapChatText(QStringLiteral("font:10pt 宋体; color:#1F3F9F"), body)) + QLatin1String(ChatLineEnd);
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen is chosen only when no platform is set, so a run with QT_QPA_PLATFORM set still
    // uses that platform; it must happen before QApplication is built, because that is when the
    // platform is read.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: emotion_screenshot <picker.png> <chat.png>\n");
        return 2;
    }
    // The trailing slash matters, because later paths are built as ProgramDir() + "emotions/" with
    // no separator of their own.
    SetProgramDir(QStringLiteral(QV_PROGRAM_DIR "/"));
    TgResModule res;
    res.applySkin1(app);

    // The picker, loaded, with the mouse over a face.
    TfrmEmotion *picker = TfrmEmotion::CreateInstance(res.emotionManager(), res.programDir() + QStringLiteral("emotions/"));
    // Loading finishes before the picker is shown, so the grab shows the pages rather than the
    // loading label.
    picker->FinishLoading();
    picker->ShowAt(QPoint(20, 20));
    TframeEmotion *frame = picker->Frame(0);
    // Column 5, row 2 of the 30-pixel grid, 14 pixels into the cell: (164, 74), near the cell's
    // centre.
    const QPoint at(5 * 30 + 14, 2 * 30 + 14);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(frame->pbImgs->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Sending the move straight to the grid sets off the hover preview and name hint without a
    // real cursor.
    QApplication::sendEvent(frame->pbImgs, &move);
    settle(400);
    QImage pickerShot = picker->grab().toImage();
    picker->pgTab->setCurrentIndex(1);
    settle(200);
    const QImage memberShot = picker->grab().toImage();
    // The two shots are stacked with an 8-pixel white gap between them, so the height is 2 × shot
    // height + 8.
    QImage both(pickerShot.width(), pickerShot.height() * 2 + 8, QImage::Format_RGB32);
    both.fill(Qt::white);
    {
        QPainter p(&both);
        p.drawImage(0, 0, pickerShot);
        p.drawImage(0, pickerShot.height() + 8, memberShot);
    }
    both.save(QString::fromLocal8Bit(argv[1]));
    // Closing only hides the picker; its frames are still read for the summary below, and it is
    // destroyed last.
    picker->Close();

    // A chat frame with emotion lines and colour words.
    TColorWordManager *words = res.colorWordManager();
    // The catalogue must be loaded before BuildColorWordMenu and FindColorWord read its entries.
    LoadWords(*words, ProgramDir() + QStringLiteral("ColorWord/"));
    TframeChatView chat;
    chat.resize(620, 560);
    chat.show();
    chat.hcvPublic->Init();
    BuildColorWordMenu(*words, chat.popColorWord);
    chat.hcvPublic->AddLine(line(10004, QStringLiteral("小王"), QStringLiteral("大家好\\e101\\e102 今天真开心\\e143")));
    chat.hcvPublic->AddLine(line(10007, QStringLiteral("快乐的小鱼"), QStringLiteral("哈哈\\e113\\e112\\e136 送你一朵花\\e151")));
    // The party fields are account, nickname, seal, level and rank; account 0 in "all" selects the
    // everybody template.
    const TColorWordParty from{10005, QStringLiteral("老站长"), -1, 255, 0};
    const TColorWordParty all{0, QStringLiteral("大家"), -1, 0, 0};
    const TColorWordParty xiaowang{10004, QStringLiteral("小王"), -1, 50, 1060};
    // FormatColorWordLine ends with the decoration itself, so each line appends ChatLineEnd here.
    chat.hcvPublic->AddLine(FormatColorWordLine(from, all, FindColorWord(*words, 1)->html) + QLatin1String(ChatLineEnd));
    chat.hcvPublic->AddLine(line(10001, QStringLiteral("游客10001"), QStringLiteral("我也来了\\e106\\e107")));
    chat.hcvPublic->AddLine(FormatColorWordLine(xiaowang, from, FindColorWord(*words, 3)->html) + QLatin1String(ChatLineEnd));
    chat.hcvPublic->AddLine(line(10002, QStringLiteral("会员小美"), QStringLiteral("会员表情\\e173\\e180\\e181\\e190")));
    chat.hcvPublic->AddLine(FormatColorWordLine(from, all, FindColorWord(*words, 6)->html) + QLatin1String(ChatLineEnd));
    // Sending through the frame also writes the own echo into the private view, so the shot shows
    // it.
    chat.SendChatLine(WrapChatText(QStringLiteral("font:10pt 宋体; color:#000000"), QStringLiteral("谢谢大家\\e108\\e153")));
    chat.hceChat->SetText(QStringLiteral("输入框里的表情"));
    chat.hceChat->InsertImage(ProgramDir() + QStringLiteral("emotions/"), QStringLiteral("2.gif"));
    chat.hceChat->InsertImage(ProgramDir() + QStringLiteral("emotions/"), QStringLiteral("53.gif"));
    settle(500);
    chat.grab().save(QString::fromLocal8Bit(argv[2]));
    std::printf("picker: %d tabs, %d + %d faces\n", picker->TabCount(), picker->Frame(0)->FaceCount(),
                picker->Frame(1)->FaceCount());
    // The picker came from CreateInstance, so it is released through DestroyInstance after its
    // last use above.
    TfrmEmotion::DestroyInstance();
    return 0;
}
