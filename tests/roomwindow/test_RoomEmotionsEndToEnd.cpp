// Emotions and colour words between real room windows through the platform: a face picked in one window's
// picker and a colour word chosen from its "彩字" menu show as animated pictures at the other window, from that
// window's own installation; hostile texts of a third client stay inert there.
#include "RoomWindowSupport.h"

#include "ChatPictures.h"
#include "EmotionForm.h"
#include "EmotionFrame.h"
#include "HtmlChatEdit.h"
#include "RoomEmotions.h"

#include <QDirIterator>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

using namespace roomwin;
using roomtest::Admin;
using roomtest::Manager;
using roomtest::Owner;

namespace {

// Copies a folder of the build's installation (a link would lead out of the program folder, which the chat
// views refuse to read from).
bool copyFolder(const QString &name, const QString &to)
{
    const QString from = QStringLiteral(QV_PROGRAM_DIR "/") + name;
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    bool ok = true;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + name + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        QDir().mkpath(QFileInfo(target).absolutePath());
        ok = QFile::copy(path, target) && ok;
    }
    return ok;
}

void clickFace(TframeEmotion *f, int cell)
{
    const QPoint pos(cell % 15 * 30 + 15, cell / 15 * 30 + 15);
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(f->pbImgs->mapToGlobal(pos)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(f->pbImgs, &move);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(pos), QPointF(f->pbImgs->mapToGlobal(pos)), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f->pbImgs, &up);
}

// The process's picker is built over this test's resource module: it goes with the test.
struct PickerGoesWithTheTest
{
    ~PickerGoesWithTheTest() { TfrmEmotion::DestroyInstance(); }
};

struct Scan
{
    QStringList links;
    QStringList pictures;
};

Scan scan(QTextDocument *doc)
{
    Scan s;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor())
                s.links.append(f.anchorHref());
            if (f.isImageFormat())
                s.pictures.append(f.toImageFormat().name());
        }
    return s;
}

} // namespace

TEST_F(RoomWindowTest, EmotionsAndColourWordsArriveAsPictures)
{
    const PickerGoesWithTheTest gone;
    for (const char *name : {"emotions", "VIPEmotions", "ColorWord"})
        ASSERT_TRUE(copyFolder(QLatin1String(name), folder->path(QString())));
    TfrmRoom *a = enter(Owner, 1003);
    TfrmRoom *b = enter(Admin, 1003);
    ASSERT_TRUE(a && b) << boxes.seen.join("\n").toStdString();
    qint64 now = a->EnteredTick() + 60000;
    a->Chat().Now = [&] { return now; };
    TframeChatView *fa = a->Chat().frameChatView();
    THtmlChatView *viewB = b->Chat().frameChatView()->hcvPublic;

    // A picks a standard face and a member face (A has a paid rank) around some text, and sends.
    TfrmEmotion *picker = a->Context().EmotionPicker();
    ASSERT_TRUE(picker);
    picker->FinishLoading();
    fa->hceChat->SetText(QStringLiteral("看表情"));
    a->Chat().Emotions().btnSelectEmotionClick();
    clickFace(picker->Frame(0), 4);
    a->Chat().Emotions().btnSelectEmotionClick();
    picker->pgTab->setCurrentIndex(1);
    clickFace(picker->Frame(1), 0);
    const QString member = picker->Frame(1)->Face(0).fileName;
    fa->btnSendMsg->click();
    ASSERT_TRUE(waitUntil([&] { return publicPage(b).contains(QStringLiteral("看表情")); }));
    const QString line = viewB->ShownLines().last();
    EXPECT_TRUE(line.contains(QStringLiteral("Emotions/5.gif\">"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("Emotions/%1\">").arg(member))) << line.toStdString();

    // A's colour word 3.
    now += 1000;
    fa->popColorWord->actions().at(2)->trigger();
    ASSERT_TRUE(waitUntil([&] { return viewB->ShownLines().last().contains(QStringLiteral("word3.gif")); }));
    EXPECT_TRUE(viewB->ShownLines().last().contains(QStringLiteral("对 大家"))) << viewB->ShownLines().last().toStdString();

    // At B every picture of the two lines is a real file of B's program folder, animated by its movie.
    const Scan seen = scan(viewB->document());
    int emotions = 0, words = 0;
    for (const QString &picture : seen.pictures) {
        const bool emotion = picture.contains(QStringLiteral("Emotions/"));
        const bool word = picture.contains(QStringLiteral("ColorWord/word3.gif"));
        if (!emotion && !word)
            continue; // the sender's seal and badge
        emotions += emotion;
        words += word;
        EXPECT_FALSE(ChatPicturePath(picture, folder->path(QString())).isEmpty()) << picture.toStdString();
        EXPECT_TRUE(viewB->Pictures().isAnimating(picture)) << picture.toStdString();
    }
    EXPECT_EQ(emotions, 2);
    EXPECT_EQ(words, 1);
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
}

TEST_F(RoomWindowTest, HostileEmotionAndColourWordTextsStayInert)
{
    for (const char *name : {"emotions", "ColorWord"})
        ASSERT_TRUE(copyFolder(QLatin1String(name), folder->path(QString())));
    TfrmRoom *b = enter(Admin, 1003);
    ASSERT_TRUE(b);
    auto bad = other(Manager, 1003);
    ASSERT_TRUE(waitUntil([&] { return lists(b, 10003); }));
    const QStringList texts = {
        QStringLiteral("<FONT STYLE=\"x\">\\e105<img src=\"http://evil.example/a.gif\">一</FONT>"),
        QStringLiteral("\\e105<a href=\"javascript:alert(1)\">二</a>"),
        QStringLiteral("<FONT STYLE=\"x\" onclick=\"alert(1)\">三\\e1055</FONT>"),
        QStringLiteral("\\E105<img src=\"/etc/passwd\">四<script>alert(1)</script>"),
        QStringLiteral("\\ColorWord3<a href=\"file:///etc/passwd\">五</a>"),
        QStringLiteral("\\ColorWord3\"><img src=\"http://evil.example/b.gif\">六"),
        QStringLiteral("<FONT STYLE=\"x\">\\e1<\\e10x\\e-99\\E999七</FONT>"),
    };
    for (const QString &t : texts)
        bad->say(t);
    bad->say(QStringLiteral("结束"));
    ASSERT_TRUE(waitUntil([&] { return publicPage(b).contains(QStringLiteral("结束")); }));
    const Scan seen = scan(b->Chat().frameChatView()->hcvPublic->document());
    for (const QString &link : seen.links) {
        const QString scheme = link.section(QLatin1Char(':'), 0, 0).toLower();
        EXPECT_TRUE(scheme == QLatin1String("id") || scheme == QLatin1String("zb")) << link.toStdString();
    }
    // Pictures only from the codes (the engine writes its own program folder in front of them).
    static const QRegularExpression emotion(QStringLiteral("^/[^:\"<>]*/(Emotions|VIPEmotions)/[0-9]{1,3}\\.gif$"));
    for (const QString &picture : seen.pictures)
        EXPECT_TRUE(emotion.match(picture).hasMatch()) << picture.toStdString();
    EXPECT_EQ(seen.pictures.size(), 5) << seen.pictures.join(" ").toStdString();
    // The markup shows as text, next to the emotion pictures made from the codes.
    EXPECT_TRUE(publicPage(b).contains(QStringLiteral("<img src=\"http://evil.example/a.gif\">")));
    EXPECT_TRUE(publicPage(b).contains(QStringLiteral("<script>alert(1)</script>")));
    EXPECT_TRUE(publicPage(b).contains(QStringLiteral("\\e1<\\e10x\\e-99")));
}
