// Chat view append cost: 20,000 lines through THtmlChatView::AddLine (trims included), reported as the
// ratio of the mean cost of the last thousand appends to the first thousand's (the trim should keep it
// flat, target at most 1.2), and lines per second against appending the same lines to a bare
// QTextDocument in the same run.
//   chatview_bench [lines] [--emotions]
// Runs offscreen; uses the program folder of the build (its resource library and emotion pictures) when
// it is there. With --emotions every line carries six animated emotions out of the installed ones (standard
// and member), and the run also reports how many movies exist and run at the end: one per distinct picture on
// the page, never one per line.
#include "ChatText.h"
#include "CommonServices.h"
#include "HtmlChatView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QStringList makeLines(int count, bool emotions)
{
    const QStringList nicks = {"小红", "阿强", "老王", "游客12345", "快乐的小鱼"};
    const QStringList texts = {"大家好！\\e101", "今天天气真好 \\e102\\e103", "欢迎欢迎",
                               "长长的一句话用来看看换行是不是正常的效果，再加一点文字 \\E104", "哈哈哈 <b>粗体</b>"};
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString nick = nicks[i % nicks.size()];
        QString text = texts[i % texts.size()];
        if (emotions) {
            text = QStringLiteral("看看这些表情");
            for (int k = 0; k < 6; ++k)
                text += EmotionCode(1 + (i * 7 + k * 13) % 96, false);
        }
        const int id = 1000 + i % 97;
        lines << QStringLiteral("<a href=\"id:%1:%2\" class=\"nickrgb\">%2(%1)</a><FONT class=\"nickrgb\"> 对 大家 说: </FONT>")
                         .arg(id)
                         .arg(nick) +
                     DecodeEmotions(WrapChatText(QStringLiteral("font:10pt 宋体; color:#0000FF"),
                                                 text + QStringLiteral(" #%1").arg(i))) +
                     QLatin1String(ChatLineEnd);
    }
    return lines;
}

double mean(const std::vector<qint64> &ns, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count && i < ns.size(); ++i)
        sum += double(ns[i]);
    return sum / double(count);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetProgramDir(QStringLiteral(QV_PROGRAM_DIR));
    const QStringList args = app.arguments();
    const bool emotions = args.contains(QStringLiteral("--emotions"));
    int count = 20000;
    for (int i = 1; i < args.size(); ++i)
        if (!args[i].startsWith(QLatin1Char('-')))
            count = std::max(2000, args[i].toInt());
    const QStringList lines = makeLines(count, emotions);

    THtmlChatView view;
    view.resize(520, 360);
    view.show();
    view.Init();
    std::vector<qint64> ns;
    ns.reserve(size_t(count));
    QElapsedTimer total;
    total.start();
    for (const QString &line : lines) {
        QElapsedTimer t;
        t.start();
        view.AddLine(line);
        ns.push_back(t.nsecsElapsed());
    }
    const double viewSeconds = double(total.nsecsElapsed()) / 1e9;

    // The bare document keeps every line (it never trims), so its cost grows with the page; with six pictures
    // a line it takes minutes, and the emotion run leaves it out (its figure is the plain run's).
    QTextDocument bare;
    bare.setUndoRedoEnabled(false);
    QTextCursor cursor(&bare);
    total.restart();
    for (int i = 0; i < count && !emotions; ++i) {
        cursor.movePosition(QTextCursor::End);
        if (i > 0)
            cursor.insertBlock();
        cursor.insertHtml(lines[i]);
    }
    const double bareSeconds = emotions ? 0.0 : double(total.nsecsElapsed()) / 1e9;

    const double first = mean(ns, 0, 1000), last = mean(ns, ns.size() - 1000, 1000);
    std::printf("lines=%d\n", count);
    std::printf("addline_first1000_mean_us=%.1f addline_last1000_mean_us=%.1f ratio_last_first=%.3f (target <= 1.2)\n",
                first / 1e3, last / 1e3, last / first);
    if (emotions)
        std::printf("view_lines_per_s=%.0f (six animated emotions a line; bare document not run)\n", count / viewSeconds);
    else
        std::printf("view_lines_per_s=%.0f bare_document_lines_per_s=%.0f view_vs_bare=%.3f\n", count / viewSeconds,
                    count / bareSeconds, bareSeconds / viewSeconds);
    // Let the movies run a little, as they do on screen, then count them.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QStringList shown = DocumentPictureNames(view.document());
    shown.removeDuplicates();
    int running = 0;
    for (const QString &name : shown)
        running += view.Pictures().isAnimating(name);
    std::printf("view_blocks_at_end=%d bare_blocks_at_end=%d movies=%d running_movies=%d distinct_pictures_on_page=%d\n",
                view.document()->blockCount(), bare.blockCount(), view.Pictures().movieCount(), running,
                int(shown.size()));
    return 0;
}
