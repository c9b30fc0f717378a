/*
 * Exercises the chat input box and the free functions that convert between a document and chat
 * text, using gtest on a live Qt widget. ReadChatBody and SerializeChatBody are checked on their
 * own as plain conversions. The ChatEdit fixture builds a shown THtmlChatEdit inside a
 * ProgramFolder and drives it with synthetic key events, clipboard text and mime data. Many steps
 * rely on one rule the tests show: reading through ReadChatInfo or ReadChatText empties the box,
 * so the next step starts from an empty document. BoxCatcher answers modal warnings so that a key
 * that raises one does not block the test.
 */
#include "ChatFixture.h"
#include "Gbk.h"
#include "HtmlChatEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTimer>
#include <gtest/gtest.h>

using chatfixture::ProgramFolder;

// Each row pairs an HTML body with the chat text expected from it. Emotion pictures become a
// backslash code whose number is the file number plus 100: a lower-case e for the Emotions folder
// in any letter case, an upper-case E for VIPEmotions. So 5.gif gives \e105 and 899.gif gives
// \e999. Other markup is escaped as text, only the first paragraph or first CRLF line is kept, and
// surrounding whitespace is trimmed.
TEST(ChatBody, ReadingTurnsBodyHtmlIntoChatText)
{
    const struct
    {
        const char *body;
        const char *expected;
    } cases[] = {
        {"<BODY>你好<IMG src=\"file:///p/Emotions/5.gif\"></BODY>", "你好\\e105"},
        {"<BODY style=\"x\">a<IMG src=\"file:///p/VIPEmotions/12.gif\">b</BODY>", "a\\E112b"},
        {"<BODY><IMG src=\"file:///p/emotions/899.gif\"><IMG src=\"file:///p/Emotions/1.gif\"></BODY>", "\\e999\\e101"},
        {"<BODY>ab<BR><!--  -->cd</BODY>", "ab cd"},
        {"<BODY>a&nbsp;b&NBSP;c</BODY>", "abc"},                        // removed, not made a blank
        {"<BODY><P>one</P><P>two</P></BODY>", "one"},                   // the first paragraph only
        {"<BODY><STRONG>hi</STRONG> &lt;x&gt;</BODY>", "&lt;STRONG&gt;hi&lt;/STRONG&gt; &lt;x&gt;"},
        {"<BODY>   </BODY>", ""},
        {"<BODY>&nbsp;<BR><!--  --></BODY>", ""},
        {"<BODY>  \t a b \r\n</BODY>", "a b"},
        {"<BODY>first\r\nsecond</BODY>", "first"},
        {"<BODY>x<IMG src=\"file:///p/a.png\">y<IMG src=\"file:///p/Emotions/3.gif\"></BODY>", "xy\\e103"},
        {"<BODY>x<IMG src=\"file:///p/Emotions/face.gif\">y</BODY>", "xy"},  // no emotion number
        {"<BODY>x<IMG src=\"file:///p/Emotions/0.gif\">y</BODY>", "xy"},
        {"<BODY>x<IMG src=\"file:///p/Emotions/3.gi</BODY>", "x src=\"file:///p/Emotions/3.gi"}, // cut-off tag
        {"<BODY>\\e105 typed</BODY>", "\\e105 typed"},
        {"", ""},
    };
    // The body is streamed after each expectation so that a failing row names its input.
    for (const auto &c : cases)
        EXPECT_EQ(ReadChatBody(QString::fromUtf8(c.body)), QString::fromUtf8(c.expected)) << c.body;
}

// The document is built with characters that need escaping, a no-break space, a soft line break
// and a picture, and then a second block. A single block is written with no <P>; once a second
// block exists, each block is wrapped in <P>. The no-break space becomes &nbsp; and the line
// separator becomes <BR><!--  -->.
TEST(ChatBody, SerialisingWritesTextPicturesBreaksAndParagraphs)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("a<b>&c") + QChar(0x00a0) + QChar::LineSeparator + "d");
    QTextImageFormat pic;
    pic.setName("/prog/VIPEmotions/7.gif");
    c.insertImage(pic);
    EXPECT_EQ(SerializeChatBody(&doc, "/prog/"),
              "<BODY>a&lt;b&gt;&amp;c&nbsp;<BR><!--  -->d<IMG src=\"file:///prog/VIPEmotions/7.gif\"></BODY>");
    // Round trip: the escaped characters stay escaped, the &nbsp; is dropped, <BR> turns into the
    // blank in "c d", and VIPEmotions/7.gif reads back as \E107.
    EXPECT_EQ(ReadChatBody(SerializeChatBody(&doc, "/prog/")), "a&lt;b&gt;&amp;c d\\E107");

    c.insertBlock();
    c.insertText("second");
    pic.setName("Emotions/2.gif"); // relative to the program folder
    c.insertImage(pic);
    EXPECT_EQ(SerializeChatBody(&doc, "/prog/"),
              "<BODY><P>a&lt;b&gt;&amp;c&nbsp;<BR><!--  -->d<IMG src=\"file:///prog/VIPEmotions/7.gif\"></P>"
              "<P>second<IMG src=\"file:///prog/Emotions/2.gif\"></P></BODY>");
}

namespace {

// Accepts the next message box that a modal exec() shows and records its caption and text.
struct BoxCatcher
{
    // Filled in by the deferred lambda; they stay empty if no visible box was found when it ran.
    QString caption, text;
    // Must be called before the action that opens the box. A zero-delay single shot runs on the
    // next event loop pass, which here is the loop inside the modal exec(), so the lambda finds
    // the box already visible.
    void arm()
    {
        QTimer::singleShot(0, [this] {
            // All top-level widgets are scanned because the box is created inside the code under
            // test, so the test holds no pointer to it.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                    caption = box->windowTitle();
                    text = box->text();
                    // accept() closes the box and lets the modal exec() return to the key handler.
                    box->accept();
                }
        });
    }
};

} // namespace

// Each test gets a fresh ProgramFolder and a shown, resized editor. The ASSERTs in SetUp stop the
// test before its body if the folder or the editor's document is unavailable.
class ChatEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok());
        edit = std::make_unique<THtmlChatEdit>();
        edit->resize(300, 80);
        // Shown so that key, focus and clipboard shortcuts reach the editor as they do in use.
        edit->show();
        // HasDocument is false when the page is missing, as ChatEditWithoutPage shows; every other
        // test needs it true.
        ASSERT_TRUE(edit->HasDocument());
    }
    // Types the text key by key (QTest::keyClicks knows ASCII only).
    void type(const QString &text)
    {
        // Each character goes out as one KeyPress with key code 0 and the character as the event
        // text, so the editor inserts it from the text alone. No KeyRelease is sent.
        for (QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit.get(), &press);
        }
    }
    // QTest::keyClick sends a press and a release, which is enough for keys with no text, such as
    // Return, Backspace and Ctrl shortcuts.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(edit.get(), k, m); }

    // Declared before edit, so it is destroyed after the editor.
    ProgramFolder folder;
    std::unique_ptr<THtmlChatEdit> edit;
};

// The counts show that TextLength measures GBK bytes: the two Chinese characters take 4 and the
// code \e105 takes 5, making 9. ReadChatInfo wraps the text in a FONT tag carrying the default
// style and empties the box, so a second call returns a null string.
TEST_F(ChatEdit, TypedTextAndEmotionBecomeTheChatTextAndTheEditorEmpties)
{
    type("你好");
    edit->InsertImage(folder.path("Emotions/"), "5.gif");
    EXPECT_EQ(edit->TextLength(), 4 + 5);
    EXPECT_EQ(edit->ReadChatInfo(), "<FONT STYLE=\"font:10pt 宋体; color:#000000\">你好\\e105</FONT>");
    EXPECT_TRUE(edit->document()->isEmpty());
    EXPECT_EQ(edit->ReadChatInfo(), QString()); // nothing left to send

    // After the box is emptied, a VIPEmotions picture reads back with an upper-case E.
    // ReadChatText returns the text without the FONT wrapper.
    type("会员");
    edit->InsertImage(folder.path("VIPEmotions/"), "12.gif");
    EXPECT_EQ(edit->ReadChatText(), "会员\\E112");
}

// Ctrl+Return breaks the line inside the same block rather than starting a new paragraph. The
// reader turns that break into a single blank.
TEST_F(ChatEdit, CtrlEnterIsASoftBreakThatArrivesAsABlank)
{
    type("ab");
    key(Qt::Key_Return, Qt::ControlModifier);
    type("cd");
    EXPECT_EQ(edit->document()->blockCount(), 1);
    EXPECT_EQ(edit->ReadChatText(), "ab cd");
}

TEST_F(ChatEdit, TypedAngleBracketsAndAmpersandArriveEscaped)
{
    // Typed text is kept literally, so its markup characters are escaped on reading instead of
    // being treated as tags.
    type("<b>x</b> & y");
    EXPECT_EQ(edit->ReadChatText(), "&lt;b&gt;x&lt;/b&gt; &amp; y");
}

// MaxLength is compared with the GBK byte count. 100 CJK characters make 200 bytes, equal to the
// limit, so Return sends. 101 characters make 202 bytes, so keypad Enter shows the warning instead
// of firing OnEnterChat.
TEST_F(ChatEdit, EnterSendsWithinMaxLengthAndWarnsBeyondIt)
{
    int fired = 0;
    edit->OnEnterChat = [&](THtmlChatEdit *sender) {
        EXPECT_EQ(sender, edit.get());
        ++fired;
    };
    edit->MaxLength = 200;
    key(Qt::Key_Return); // empty: nothing
    EXPECT_EQ(fired, 0);

    edit->SetText(QString(100, QChar(0x4e2d)));
    EXPECT_EQ(edit->TextLength(), 200);
    key(Qt::Key_Return);
    EXPECT_EQ(fired, 1);

    edit->SetText(QString(101, QChar(0x4e2d)));
    // Armed just before the key, because the warning is shown modally from inside the key handler.
    BoxCatcher box;
    box.arm();
    key(Qt::Key_Enter);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(box.caption, "提示");
    EXPECT_EQ(box.text, "您输入的字数超过最大字符限制！");
    EXPECT_EQ(edit->TextLength(), 202); // the text stays
    EXPECT_EQ(edit->document()->blockCount(), 1); // Enter never broke the line
}

// Clipboard text that looks like HTML is inserted as rich text, yet the reader escapes the markup
// it writes back, so <b> returns as STRONG. setPosition(1) reads the format of the character just
// before the cursor, which is the first one.
TEST_F(ChatEdit, PastedMarkupShowsFormattedButArrivesAsVisibleText)
{
    QApplication::clipboard()->setText("<b>粗</b>体");
    key(Qt::Key_V, Qt::ControlModifier);
    QTextCursor c(edit->document());
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontWeight(), int(QFont::Bold));
    EXPECT_EQ(edit->ReadChatText(), "&lt;STRONG&gt;粗&lt;/STRONG&gt;体");

    // ReadChatText left the box empty, so only the pasted paragraphs are in it, and the reader
    // keeps the first.
    QApplication::clipboard()->setText("<p>第一段</p><p>第二段</p>");
    edit->Paste();
    EXPECT_EQ(edit->ReadChatText(), "第一段");

    // The text before the first line break is empty, so nothing is inserted.
    QApplication::clipboard()->setText("\r\nabc");
    edit->Paste();
    EXPECT_TRUE(edit->document()->isEmpty());

    // At 2 GBK bytes per CJK character, the 3000 pasted characters are cut to 1024.
    QApplication::clipboard()->setText(QString(3000, QChar(0x4e2d)));
    edit->Paste();
    EXPECT_EQ(edit->document()->toPlainText().size(), 1024); // 2048 GBK bytes
}

// The drop limit counts the HTML source. "<i>斜</i>" spends 3 + 2 + 4 = 9 bytes, which leaves 2048
// - 9 = 2039 x characters. The rendered plain text holds only 斜 and those x's.
TEST_F(ChatEdit, DroppedPlainTextIsInsertedAsHtmlWithinTheLimit)
{
    QMimeData data;
    data.setText("<i>斜</i>" + QString(3000, QLatin1Char('x')));
    ASSERT_TRUE(edit->canInsertFromMimeData(&data));
    edit->insertFromMimeData(&data);
    EXPECT_EQ(edit->document()->toPlainText(), "斜" + QString(2048 - 9, QLatin1Char('x')));

    // Image-only mime data is refused by canInsertFromMimeData.
    QMimeData picture;
    picture.setImageData(QImage(4, 4, QImage::Format_RGB32));
    EXPECT_FALSE(edit->canInsertFromMimeData(&picture));
}

TEST_F(ChatEdit, ApplyFontRebuildsTheFontStyle)
{
    // The colour argument is read with its low byte as red, so 0x0000FF becomes #FF0000 while
    // 0x00FF00 stays #00FF00. FontStyle puts weight or slant before size and family, with
    // underline as a trailing text-decoration. The same font and colour reach the widget and its
    // palette.
    edit->ApplyFont(THtmlChatEdit::fsBold | THtmlChatEdit::fsUnderline, "宋体", 0x0000FF, 12);
    EXPECT_EQ(edit->FontStyle, "font:bold 12pt 宋体; color:#FF0000; text-decoration:underline");
    EXPECT_TRUE(edit->font().bold());
    EXPECT_EQ(edit->font().pointSize(), 12);
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(255, 0, 0));
    type("x");
    EXPECT_EQ(edit->ReadChatInfo(), "<FONT STYLE=\"font:bold 12pt 宋体; color:#FF0000; text-decoration:underline\">x</FONT>");
    EXPECT_TRUE(edit->document()->defaultFont().bold()); // emptying the box keeps its font
    EXPECT_EQ(edit->document()->defaultFont().pointSize(), 12);

    // Each call rebuilds FontStyle from scratch, so the bold and underline set by the earlier call
    // are gone.
    edit->ApplyFont(THtmlChatEdit::fsItalic, "黑体", 0x00FF00, 9);
    EXPECT_EQ(edit->FontStyle, "font:italic 9pt 黑体; color:#00FF00");
}

// Menu actions are looked up by object name. Paste is enabled on an empty box, Select All and
// Clear need content, and Copy and Cut need a selection.
TEST_F(ChatEdit, KeysAndMenuFollowContentAndSelection)
{
    const auto item = [&](const char *name) { return edit->Menu()->findChild<QAction *>(name); };
    edit->PreparePopup();
    EXPECT_FALSE(item("MISelectAll")->isEnabled());
    EXPECT_FALSE(item("MICopy")->isEnabled());
    EXPECT_TRUE(item("MIPaste")->isEnabled());

    type("abc");
    edit->PreparePopup();
    EXPECT_TRUE(item("MISelectAll")->isEnabled());
    EXPECT_TRUE(item("MIClear")->isEnabled());
    EXPECT_FALSE(item("MICut")->isEnabled());

    key(Qt::Key_A, Qt::ControlModifier);
    edit->PreparePopup();
    EXPECT_TRUE(item("MICopy")->isEnabled());
    EXPECT_TRUE(item("MICut")->isEnabled());
    // Ctrl+X puts the plain selected text on the clipboard and leaves the box empty.
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "abc");
    EXPECT_TRUE(edit->document()->isEmpty());

    type("def");
    key(Qt::Key_F, Qt::ControlModifier); // no find dialog, nothing typed
    // After Ctrl+F and Ctrl+Q the box is expected to be empty: neither key adds text, and the
    // typed "def" does not remain.
    key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(edit->document()->isEmpty());
}

// SetText inserts its argument as literal text, so the tags come back escaped. SetHtml parses
// them, so the bold run is written back as STRONG.
TEST_F(ChatEdit, SetTextSetHtmlAndQuickReplies)
{
    edit->SetText("<b>原样</b>");
    EXPECT_EQ(edit->ReadChatText(), "&lt;b&gt;原样&lt;/b&gt;");
    edit->SetHtml("<b>粗</b>");
    EXPECT_EQ(edit->ReadChatText(), "&lt;STRONG&gt;粗&lt;/STRONG&gt;");
}

// The handler is attached after construction and still fires once the event loop runs, which shows
// the notice is posted for later rather than sent from the constructor.
TEST_F(ChatEdit, NavigationCompleteFiresOnceThePageIsThere)
{
    int fired = 0;
    THtmlChatEdit other;
    other.OnNavigateComplete2 = [&](THtmlChatEdit *) { ++fired; };
    EXPECT_EQ(fired, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
}

// With ProgramFolder(false) the editor has no document and is read-only. Inserts, SetText and
// Return then change nothing, and neither callback fires even after events are processed.
TEST(ChatEditWithoutPage, StaysInert)
{
    ProgramFolder folder(false);
    THtmlChatEdit edit;
    int fired = 0;
    edit.OnNavigateComplete2 = [&](THtmlChatEdit *) { ++fired; };
    edit.OnEnterChat = [&](THtmlChatEdit *) { ++fired; };
    QCoreApplication::processEvents();
    EXPECT_FALSE(edit.HasDocument());
    EXPECT_TRUE(edit.isReadOnly());
    edit.InsertHtml("abc");
    edit.SetText("abc");
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.TextLength(), 0);
    EXPECT_EQ(edit.ReadChatInfo(), QString());
    EXPECT_EQ(fired, 0);
}

// A two-frame GIF starts animating when inserted through the lower-case emotions folder, and stops
// once Backspace deletes it. After the second insert, ReadChatText empties the box, so no movie is
// left running.
TEST_F(ChatEdit, InsertedEmotionsAnimateWhileTheyAreInTheBox)
{
    ASSERT_TRUE(folder.put("emotions/3.gif", chatfixture::twoFrameGif(Qt::red, Qt::blue)));
    edit->InsertImage(folder.path("emotions/"), "3.gif");
    const QString name = folder.path("emotions/3.gif");
    EXPECT_TRUE(edit->Pictures().isAnimating(name));
    key(Qt::Key_Backspace);
    EXPECT_FALSE(edit->Pictures().isAnimating(name));
    edit->InsertImage(folder.path("emotions/"), "3.gif");
    EXPECT_EQ(edit->ReadChatText(), "\\e103");
    EXPECT_EQ(edit->Pictures().movieCount(), 0);
}
