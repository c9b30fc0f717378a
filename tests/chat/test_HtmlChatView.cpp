/*
 * Tests the read-only chat display THtmlChatView and the picture path rules it relies on, using
 * gtest on a shown widget. The fixture calls Init before any line is added, because lines added
 * before Init are dropped. Tests append HTML lines with AddLine, then read the page back through
 * plain text, cursor formats and viewport points found by the local helpers. The line counter, the
 * shown lines and the five recent lines together show how the view trims itself when a 151st line
 * is counted. Links and menus are driven through the viewport and PreparePopup, and pictures are
 * checked through document resources and TChatPictures.
 */
#include "ChatFixture.h"
#include "ChatPictures.h"
#include "HtmlChatView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMovie>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

using chatfixture::ProgramFolder;

namespace {

// One chat line in the form the view stores: a classed FONT element ending in <BR>, which shows as
// one block reading "line i".
QString numbered(int i)
{
    return QStringLiteral("<FONT class=\"nickrgb\">line %1</FONT><BR>").arg(i);
}

// The view's page as plain text, one line per block.
QString pageText(const THtmlChatView &view)
{
    // toPlainText joins blocks with newlines, so a line that makes a single block shows as one
    // text line.
    return view.document()->toPlainText();
}

// Viewport point at the middle of the first occurrence of `text` on the page.
QPoint pointOf(THtmlChatView &view, const QString &text)
{
    // Only the first match is used; the point (-1, -1) means the text is absent.
    QTextCursor found = view.document()->find(text);
    if (found.isNull())
        return QPoint(-1, -1);
    QTextCursor mid(view.document());
    // The cursor is placed one character into the match, so the returned point, one pixel right of
    // that cursor at mid-height, lies inside the matched text.
    mid.setPosition(found.selectionStart() + 1);
    const QRect r = view.cursorRect(mid);
    return QPoint(r.left() + 1, r.center().y());
}

QColor colourAt(THtmlChatView &view, const QString &text)
{
    QTextCursor found = view.document()->find(text);
    QTextCursor c(view.document());
    // A cursor's charFormat describes the character before it, so start + 1 reads the match's
    // first character.
    c.setPosition(found.selectionStart() + 1);
    return c.charFormat().foreground().color();
}

} // namespace

class ChatView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok());
        view.resize(400, 200);
        view.show();
        // Init must come before AddLine; ChatViewNoDocument shows that lines added without it are
        // dropped.
        view.Init();
    }
    // Declared before view, so the view is destroyed while the folder still exists.
    ProgramFolder folder;
    THtmlChatView view;
};

TEST_F(ChatView, TrimAfter150AppendsKeepsTheFiveRecentLines)
{
    for (int i = 1; i <= 150; ++i)
        view.AddLine(numbered(i));
    EXPECT_EQ(view.ShownLines().size(), 150);
    EXPECT_EQ(view.LineCounter(), 150);
    EXPECT_EQ(view.document()->blockCount(), 150);

    view.AddLine(numbered(151));
    QStringList expected;
    for (int i = 146; i <= 151; ++i)
        expected << numbered(i);
    EXPECT_EQ(view.ShownLines(), expected);
    EXPECT_EQ(pageText(view), "line 146\nline 147\nline 148\nline 149\nline 150\nline 151");
    EXPECT_EQ(view.LineCounter(), 1);
    EXPECT_EQ(view.RecentLines(), expected.mid(1));
}

TEST_F(ChatView, ClearKeepsCounterAndRecentLinesSoTheNextTrimBringsThemBack)
{
    for (int i = 1; i <= 10; ++i)
        view.AddLine(numbered(i));
    view.Clear();
    EXPECT_TRUE(pageText(view).isEmpty());
    EXPECT_EQ(view.LineCounter(), 10);
    EXPECT_EQ(view.RecentLines().size(), 5);

    view.AddLine(numbered(11));
    EXPECT_EQ(pageText(view), "line 11");
    for (int i = 12; i <= 150; ++i)
        view.AddLine(numbered(i));
    view.MIClearOnClick();
    EXPECT_TRUE(pageText(view).isEmpty());
    view.AddLine(numbered(151)); // the trim shows the cleared recent lines again
    EXPECT_EQ(pageText(view), "line 146\nline 147\nline 148\nline 149\nline 150\nline 151");
}

// Without Init the view has no page. AddLine neither shows nor counts the line, and PreparePopup
// returns no menu.
TEST(ChatViewNoDocument, LinesBeforeInitAreDroppedAndMenusStayClosed)
{
    ProgramFolder folder;
    THtmlChatView view;
    view.AddLine(numbered(1));
    EXPECT_TRUE(pageText(view).isEmpty());
    EXPECT_EQ(view.LineCounter(), 0);
    EXPECT_EQ(view.PreparePopup(QPoint(5, 5)), nullptr);
}

// With true, FormatOwnEcho's line carries the account in brackets after the nickname; with false
// it does not. The template's class rules colour the whole line, link included: #E0201A for the
// first form and #1F5FB8 for the second.
TEST_F(ChatView, TemplateStylesTheLineClasses)
{
    view.AddLine(FormatOwnEcho(1234, "小明", true) + "悄悄话<BR>");
    view.AddLine(FormatOwnEcho(0, "大家", false) + "公聊<BR>");
    EXPECT_EQ(colourAt(view, "您 对"), QColor("#E0201A"));
    EXPECT_EQ(colourAt(view, "小明"), QColor("#E0201A")); // the link takes its class colour too
    EXPECT_EQ(colourAt(view, "大家"), QColor("#1F5FB8"));
    EXPECT_EQ(pageText(view), "您 对 小明(1234) 悄悄说: 悄悄话\n您 对 大家 说: 公聊");
}

// With ProgramFolder(false) there is no template, yet Init still gives a page that shows added
// lines.
TEST(ChatViewNoTemplate, LinesStillShowOnTheBlankPage)
{
    ProgramFolder folder(false);
    THtmlChatView view;
    view.Init();
    view.AddLine(FormatSystemLine("没有模板") + "<BR>");
    EXPECT_EQ(pageText(view), "【系统消息】没有模板");
}

// Clicking each link passes its href to OnSelect exactly as written, with the percent sign and the
// space left alone. The view's source stays empty and the page is unchanged.
TEST_F(ChatView, LinkClickIsReportedAndNeverNavigates)
{
    QStringList reported;
    view.OnSelect = [&](const QString &address) { reported << address; };
    view.AddLine("<a href=\"rm:agree_55\">同意</a> <a href=\"id:77:50%off 昵称\">某人</a><BR>");
    for (const QString &text : {QStringLiteral("同意"), QStringLiteral("某人")}) {
        const QPoint p = pointOf(view, text);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, p);
    }
    EXPECT_EQ(reported, QStringList({"rm:agree_55", "id:77:50%off 昵称"}));
    EXPECT_TRUE(view.source().isEmpty());
    EXPECT_EQ(view.ShownLines().size(), 1);
    EXPECT_TRUE(pageText(view).contains("同意"));
}

// Right-clicking an id: link opens the user menu and splits the href after its first colon. The
// part up to the next colon is the account, which is 0 when it is not a number, and the rest,
// colons included, is the nickname; so id:9:a:b gives 9 and a:b. MISelectToChat passes both fields
// to OnSelectToChat, and each copy item puts one field on the clipboard.
TEST_F(ChatView, RightClickOnAUserLinkOpensTheUserMenuWithItsFields)
{
    QList<std::pair<int, QString>> chosen;
    view.OnSelectToChat = [&](int id, const QString &nick) { chosen.append({id, nick}); };
    view.AddLine(FormatOwnEcho(1234, "小明", false) + "你好<BR>");
    view.AddLine("<a href=\"id:abc:名字\">坏链接</a> <a href=\"id:9:a:b\">冒号</a><BR>");

    EXPECT_EQ(view.PreparePopup(pointOf(view, "小明")), view.UserMenu());
    EXPECT_EQ(view.LinkAccount(), 1234);
    EXPECT_EQ(view.LinkNickName(), "小明");
    view.MISelectToChat();
    view.MICopyID();
    EXPECT_EQ(QApplication::clipboard()->text(), "1234");
    view.MICopyName();
    EXPECT_EQ(QApplication::clipboard()->text(), "小明");

    EXPECT_EQ(view.PreparePopup(pointOf(view, "坏链接")), view.UserMenu());
    EXPECT_EQ(view.LinkAccount(), 0);
    EXPECT_EQ(view.LinkNickName(), "名字");
    EXPECT_EQ(view.PreparePopup(pointOf(view, "冒号")), view.UserMenu());
    EXPECT_EQ(view.LinkNickName(), "a:b");
    view.MISelectToChat();
    EXPECT_EQ(chosen, (QList<std::pair<int, QString>>{{1234, "小明"}, {9, "a:b"}}));

    // Separators are recorded as "-" so that the caption list also checks where they sit.
    const QStringList captions = [&] {
        QStringList c;
        for (QAction *a : view.UserMenu()->actions())
            c << (a->isSeparator() ? "-" : a->text());
        return c;
    }();
    EXPECT_EQ(captions, QStringList({"复制昵称", "复制ID", "-", "选中赠送用户", "选中聊天对象", "用户定位"}));
}

// Away from a link, the text menu is returned. Select All and Clear need content on the page, and
// Copy needs a selection. Ctrl+A and Ctrl+C still work on the read-only view and copy the plain
// text without the trailing break.
TEST_F(ChatView, TextMenuEnablesItemsFromContentAndSelection)
{
    const auto item = [&](const char *name) { return view.TextMenu()->findChild<QAction *>(name); };
    QMenu *menu = view.PreparePopup(QPoint(5, 5));
    ASSERT_EQ(menu, view.TextMenu());
    EXPECT_FALSE(item("MISelectAll")->isEnabled());
    EXPECT_FALSE(item("MIClear")->isEnabled());

    view.AddLine("纯文本<BR>");
    view.PreparePopup(pointOf(view, "纯文本"));
    EXPECT_TRUE(item("MISelectAll")->isEnabled());
    EXPECT_TRUE(item("MIClear")->isEnabled());
    EXPECT_FALSE(item("MICopy")->isEnabled());

    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    view.PreparePopup(pointOf(view, "纯文本"));
    EXPECT_TRUE(item("MICopy")->isEnabled());
    QApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "纯文本");
}

// F5 and Ctrl+F are accepted both as key presses and as shortcut overrides, and the page stays as
// it was.
TEST_F(ChatView, RefreshAndFindKeysAreSwallowed)
{
    view.AddLine("内容<BR>");
    for (auto [key, mods] : {std::pair{Qt::Key_F5, Qt::NoModifier}, std::pair{Qt::Key_F, Qt::ControlModifier}}) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(&view, &press);
        EXPECT_TRUE(press.isAccepted());
        QKeyEvent overrideEvent(QEvent::ShortcutOverride, key, mods);
        QApplication::sendEvent(&view, &overrideEvent);
        EXPECT_TRUE(overrideEvent.isAccepted()); // a window shortcut never sees these keys
    }
    EXPECT_EQ(pageText(view), "内容");
}

// The first line holds two paragraphs, so it takes two blocks and the request line is block 2.
// ElementToText replaces the element with its plain text and drops its id, so a second call finds
// nothing. EmptyElement removes the element's content and returns false for an id that is not on
// the page.
TEST_F(ChatView, ElementEditsChangeOnlyTheirLineAndSurviveATrim)
{
    const QString request = "用户请求上麦 <span id=\"action_123\"><a href=\"rm:agree_123\">同意</a> "
                            "<a href=\"rm:refuse_123\">拒绝</a></span><BR>";
    view.AddLine("<p>第一段</p><p>第二段</p><BR>"); // one line of two blocks
    view.AddLine(request);
    view.AddLine("私麦 <a href=\"mic1:9_4\">观看</a><span id=\"need_arrow_4\">&lt;&lt;点这里</span><BR>");
    view.AddLine("最后一行<BR>");

    EXPECT_TRUE(view.ElementToText("action_123"));
    EXPECT_FALSE(view.ElementToText("action_123")); // the element lost its id
    EXPECT_TRUE(view.EmptyElement("need_arrow_4"));
    EXPECT_FALSE(view.EmptyElement("need_arrow_5"));
    EXPECT_EQ(pageText(view), "第一段\n第二段\n用户请求上麦 同意 拒绝\n私麦 观看\n最后一行");

    // No link is left in the edited line; the others keep theirs.
    int anchors = 0;
    QTextBlock requestBlock = view.document()->findBlockByNumber(2);
    for (auto it = requestBlock.begin(); !it.atEnd(); ++it)
        anchors += it.fragment().charFormat().isAnchor();
    EXPECT_EQ(anchors, 0);
    // The link in a later line can still be hit at its text.
    EXPECT_FALSE(view.anchorAt(pointOf(view, "观看")).isEmpty());
}

// The 149 numbered lines plus the request make 150, so the next line trims. The request comes back
// among the recent lines in its edited form, a plain span with no link.
TEST_F(ChatView, EditedRecentLineComesBackEditedAfterATrim)
{
    for (int i = 0; i < 149; ++i)
        view.AddLine(numbered(i));
    view.AddLine("<span id=\"action_7\"><a href=\"rm:agree_7\">同意</a></span><BR>");
    ASSERT_TRUE(view.ElementToText("action_7"));
    view.AddLine(numbered(1000)); // trims: the recent lines come back
    EXPECT_TRUE(view.ShownLines().contains("<span>同意</span><BR>"));
    EXPECT_TRUE(view.anchorAt(pointOf(view, "同意")).isEmpty());
}

// Each AddLine stays in its own block whatever its markup. Unclosed tags carry no bold, italic or
// link into later lines, stray end tags are ignored, and a 64 KiB line is kept whole. The cut-off
// span leaves an empty line whose element EmptyElement still finds without adding or removing
// blocks.
TEST_F(ChatView, MalformedAndHugeLinesStayInTheirOwnLine)
{
    view.AddLine("<b><i><a href=\"id:1:x\">未闭合<BR>");
    view.AddLine("</b></span>多余的结束标记<BR>");
    view.AddLine(QString(64 * 1024, QLatin1Char('x')) + "<BR>");
    view.AddLine("<span id=\"action_1\"<BR>"); // the tag reads as <span id=.. <BR>
    view.AddLine("普通<BR>");
    ASSERT_EQ(view.document()->blockCount(), 5);
    QTextCursor c(view.document()->findBlockByNumber(4));
    // Moving one character in reads the format of the last line's first character.
    c.movePosition(QTextCursor::NextCharacter);
    EXPECT_FALSE(c.charFormat().isAnchor());
    EXPECT_LT(c.charFormat().fontWeight(), int(QFont::Bold));
    EXPECT_FALSE(c.charFormat().fontItalic());
    EXPECT_TRUE(pageText(view).endsWith("多余的结束标记\n" + QString(64 * 1024, QLatin1Char('x')) + "\n\n普通"));
    EXPECT_TRUE(view.EmptyElement("action_1"));
    EXPECT_EQ(view.document()->blockCount(), 5);
}

// Forty lines are enough to give the scroll bar a range. While EnableScroll is on, each AddLine
// scrolls to the bottom; while it is off, the position of 10 set here is kept.
TEST_F(ChatView, ScrollFollowsNewLinesOnlyWhileEnabled)
{
    for (int i = 0; i < 40; ++i)
        view.AddLine(numbered(i));
    QScrollBar *bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    view.EnableScroll = false;
    bar->setValue(10);
    for (int i = 0; i < 20; ++i)
        view.AddLine(numbered(i));
    EXPECT_EQ(bar->value(), 10);
    view.EnableScroll = true;
    view.AddLine(numbered(0));
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(ChatPicturePath, OnlyTheProgramFolderAndResourcesAreRead)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.put("Emotions/5.gif", "x"));
    ASSERT_TRUE(folder.put("Dat/50.gif", "x"));
    QTemporaryDir outside;
    ASSERT_TRUE(chatfixture::writeFile(outside.filePath("secret.gif"), "x"));
    // A symbolic link inside the folder that points at a file outside it.
    ASSERT_TRUE(QFile::link(outside.filePath("secret.gif"), folder.path("Emotions/link.gif")));
    const QString dir = folder.path();
    const struct
    {
        QString name;
        QString expected;
    } cases[] = {
        {dir + "Emotions/5.gif", dir + "Emotions/5.gif"},
        {"Emotions/5.gif", dir + "Emotions/5.gif"},
        {dir + "emotions/5.GIF", dir + "Emotions/5.gif"},       // looked up without regard to case
        {"file://" + dir + "Emotions/5.gif", dir + "Emotions/5.gif"},
        {"Dat\\50.gif", dir + "Dat/50.gif"},
        {dir + "Emotions/../Dat/50.gif", dir + "Dat/50.gif"},
        {dir + "Emotions/6.gif", ""},                           // missing
        {dir + "../" + QFileInfo(outside.path()).fileName() + "/secret.gif", ""},
        {outside.filePath("secret.gif"), ""},
        {dir + "Emotions/link.gif", ""},                        // a link leading out of the folder
        {"http://example.com/5.gif", ""},
        {"data:image/gif;base64,R0lGODlh", ""},
        {"C:/Emotions/5.gif", ""},
        {":/qvres/none.gif", ""},
        {"", ""},
        {"Emotions/", ""},                                      // a folder is no picture
        {dir + "emotions", ""},
        {"Emotions/5.gif/", dir + "Emotions/5.gif"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChatPicturePath(c.name, dir), c.expected) << c.name.toStdString();
}

// Pictures refused by the path rules still get a resource, the shared placeholder image, so the
// page shows something in their place.
TEST_F(ChatView, NetworkAndOutsidePicturesShowThePlaceholder)
{
    view.AddLine("<img src=\"http://127.0.0.1:9/x.gif\"><img src=\"/etc/hostname\"><BR>");
    for (const char *name : {"http://127.0.0.1:9/x.gif", "/etc/hostname"}) {
        const QVariant res = view.document()->resource(QTextDocument::ImageResource, QUrl(name));
        EXPECT_EQ(res.value<QImage>(), TChatPictures::placeholder()) << name;
    }
}

// The two lines name 5.gif three times and 6.gif once, yet only two movies run, one per file. Each
// frame change replaces the document resource for that picture, which is how the picture animates
// on the page.
TEST_F(ChatView, EmotionGifsAnimateUntilTheirLinesAreGone)
{
    ASSERT_TRUE(folder.put("Emotions/5.gif", chatfixture::twoFrameGif(Qt::red, Qt::blue)));
    ASSERT_TRUE(folder.put("Emotions/6.gif", chatfixture::twoFrameGif(Qt::green, Qt::yellow)));
    const QString five = folder.path("Emotions/5.gif");
    view.AddLine(DecodeEmotions("甲\\e105\\e105") + "<BR>");
    view.AddLine(DecodeEmotions("乙\\e105\\e106") + "<BR>");
    EXPECT_EQ(view.Pictures().movieCount(), 2); // one movie per picture
    EXPECT_TRUE(view.Pictures().isAnimating(five));

    // Each frame of the movie becomes the picture's resource.
    QMovie *movie = view.Pictures().findChild<QMovie *>();
    ASSERT_NE(movie, nullptr);
    const QString name = movie->fileName();
    const QColor before = view.document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>().pixelColor(1, 1);
    movie->jumpToNextFrame();
    const QColor after = view.document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>().pixelColor(1, 1);
    EXPECT_NE(before, after);

    // After Clear no movie remains.
    view.Clear();
    EXPECT_EQ(view.Pictures().movieCount(), 0);
    EXPECT_FALSE(view.Pictures().isAnimating(five));

    // After a trim only the pictures of the lines kept are animated.
    view.AddLine(DecodeEmotions("\\e106") + "<BR>");
    // Clear kept the counter at 2, and the \e106 line makes it 3, so the 148th numbered line
    // triggers the trim. The five recent lines kept are all numbered ones, which leaves no picture
    // to animate.
    for (int i = 0; i < 150; ++i)
        view.AddLine(numbered(i));
    EXPECT_EQ(view.Pictures().movieCount(), 0);
}
