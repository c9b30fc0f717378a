// The horn, temporary notice and system notice dialogs driven through their controls; the rolling tip strip
// and the room note strip with hostile content.
#include "ChatFixture.h"
#include "FontFrame.h"
#include "Gbk.h"
#include "HTMLRoomNote.h"
#include "HtmlChatEdit.h"
#include "IniFile.h"
#include "LabaForm.h"
#include "RollingTipPanel.h"
#include "RoomNoticeForm.h"
#include "SystemNoticeForm.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using chatfixture::ProgramFolder;

namespace {

struct Fired
{
    QString html;
    bool world = false;
};

// The three dialogs behind one interface: how each is made, which button sends and what it fires.
struct DialogUnderTest
{
    std::unique_ptr<TNoticeDialog> dialog;
    QPushButton *send = nullptr;
    QList<Fired> fired;
};

enum class Kind { Laba, RoomNotice, SystemNotice };

std::unique_ptr<DialogUnderTest> make(Kind kind, TUserFont *fonts, const TUserSettings &settings)
{
    auto d = std::make_unique<DialogUnderTest>();
    DialogUnderTest *raw = d.get();
    switch (kind) {
    case Kind::Laba: {
        auto *f = new TfrmLaba(fonts, settings);
        f->OnSendHorn = [raw](const QString &html, bool world) { raw->fired.append({html, world}); };
        d->send = f->btnOK;
        d->dialog.reset(f);
        break;
    }
    case Kind::RoomNotice: {
        auto *f = new TfrmRoomNotice(fonts, settings);
        f->OnSendNotice = [raw](const QString &html) { raw->fired.append({html, false}); };
        d->send = f->btnOK;
        d->dialog.reset(f);
        break;
    }
    case Kind::SystemNotice: {
        auto *f = new TfrmSystemNotice(fonts, settings);
        f->OnSendNotice = [raw](const QString &html) { raw->fired.append({html, false}); };
        d->send = f->btnSendNotice;
        d->dialog.reset(f);
        break;
    }
    }
    return d;
}

QMessageBox *openBox(QWidget *dialog)
{
    for (QMessageBox *b : dialog->findChildren<QMessageBox *>())
        if (b->isVisible())
            return b;
    return nullptr;
}

void closeBoxes(QWidget *dialog)
{
    for (QMessageBox *b : dialog->findChildren<QMessageBox *>())
        b->done(0);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class NoticeDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok());
        fonts = {QString::fromUtf8(DefaultFontText), QString::fromUtf8(DefaultFontText),
                 QString::fromUtf8(DefaultFontText), QString::fromUtf8(DefaultFontText)};
    }
    ProgramFolder folder;
    TUserFont fonts;
};

} // namespace

// Each dialog's limit, on the byte: the text at the limit is sent; one byte more shows the dialog's box, sends
// nothing and keeps the text in the box.
TEST_F(NoticeDialogs, EachDialogSendsUpToItsLimitAndRefusesOneByteMore)
{
    const struct
    {
        Kind kind;
        const char *caption;
        QString atLimit, overLimit;
        const char *boxCaption;
        QMessageBox::Icon icon;
    } cases[] = {
        {Kind::Laba, "小喇叭", QString(100, QChar(0x559C)), QString(101, QChar(0x559C)), "提示", QMessageBox::Warning},
        {Kind::RoomNotice, "临时公告", QString(400, QChar(0x516C)), QString(400, QChar(0x516C)) + "x", "错误",
         QMessageBox::Critical},
        {Kind::SystemNotice, "系统公告", QString(200, QLatin1Char('s')), QString(201, QLatin1Char('s')), "提示",
         QMessageBox::Warning},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        auto d = make(c.kind, &fonts, TUserSettings());
        d->dialog->show();
        EXPECT_EQ(d->dialog->windowTitle(), QString::fromUtf8(c.caption));

        d->dialog->hceInput->SetText(c.overLimit);
        d->send->click();
        QMessageBox *box = openBox(d->dialog.get());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8(c.boxCaption));
        EXPECT_EQ(box->text(), "您输入的字数超过最大字符限制！");
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_TRUE(d->fired.isEmpty());
        EXPECT_EQ(d->dialog->hceInput->document()->toPlainText(), c.overLimit) << "the text stays";
        closeBoxes(d->dialog.get());

        d->dialog->hceInput->SetText(c.atLimit);
        d->send->click();
        EXPECT_FALSE(openBox(d->dialog.get()));
        ASSERT_EQ(d->fired.size(), 1);
        EXPECT_TRUE(d->fired[0].html.contains(c.atLimit));
        EXPECT_TRUE(d->dialog->hceInput->document()->toPlainText().isEmpty()) << "the box is emptied";
        EXPECT_TRUE(d->dialog->isVisible()) << "the dialog stays open";

        // An empty box sends nothing and says nothing.
        d->send->click();
        EXPECT_EQ(d->fired.size(), 1);
        EXPECT_FALSE(openBox(d->dialog.get()));
    }
}

// What each dialog hands its send event: the chat text in the font wrapper; the system notice behind the red
// prefix; the horn with the world flag off. Enter sends in the horn and temporary notice boxes only.
TEST_F(NoticeDialogs, SendEventsCarryTheWrappedTextAndEnterSendsWhereItShould)
{
    const struct
    {
        Kind kind;
        QString prefix;
        bool enterSends;
    } cases[] = {
        {Kind::Laba, QString(), true},
        {Kind::RoomNotice, QString(), true},
        {Kind::SystemNotice, TfrmSystemNotice::Prefix(), false},
    };
    for (const auto &c : cases) {
        auto d = make(c.kind, &fonts, TUserSettings());
        d->dialog->show();
        d->dialog->hceInput->SetText(QStringLiteral("今晚八点 <b>活动</b> \\e105"));
        d->send->click();
        ASSERT_EQ(d->fired.size(), 1);
        const QString expected = c.prefix + WrapChatText(d->dialog->hceInput->FontStyle,
                                                         QStringLiteral("今晚八点 &lt;b&gt;活动&lt;/b&gt; \\e105"));
        EXPECT_EQ(d->fired[0].html, expected);
        EXPECT_FALSE(d->fired[0].world);

        d->dialog->hceInput->SetText(QStringLiteral("回车"));
        QTest::keyClick(d->dialog->hceInput, Qt::Key_Return);
        EXPECT_EQ(d->fired.size(), c.enterSends ? 2 : 1);
    }
}

// The horn dialog: "小喇叭" chosen with its price, "世界喇叭" hidden; choosing a kind names its price; size 10
// whatever the stored font says, with no size box; "字体" shows and hides the font bar.
TEST_F(NoticeDialogs, TheHornDialogsKindsFontAndFontBar)
{
    fonts.Laba = QStringLiteral("黑体,16,255,1,0,0");
    TfrmLaba laba(&fonts, TUserSettings());
    laba.show();
    EXPECT_TRUE(laba.CheckBoxLaba->isChecked());
    EXPECT_TRUE(laba.CheckBoxWorldLaba->isHidden());
    EXPECT_EQ(laba.lblaba->text(), "发送小喇叭，每条将扣除2000金币");
    laba.CheckBoxWorldLaba->click();
    EXPECT_EQ(laba.lblaba->text(), "发送世界喇叭，每条将扣除30000金币");
    QList<bool> worlds;
    laba.OnSendHorn = [&](const QString &, bool world) { worlds.append(world); };
    laba.hceInput->SetText(QStringLiteral("世界"));
    laba.btnOK->click();
    EXPECT_EQ(worlds, QList<bool>({true}));
    laba.CheckBoxLaba->click();
    EXPECT_EQ(laba.lblaba->text(), "发送小喇叭，每条将扣除2000金币");

    EXPECT_TRUE(laba.FontKey() == "Laba");
    EXPECT_TRUE(laba.hceInput->FontStyle.contains("10pt")) << laba.hceInput->FontStyle.toStdString();
    EXPECT_TRUE(laba.hceInput->FontStyle.contains("bold"));
    EXPECT_TRUE(laba.frmFont->cmbFontSize->isHidden());
    EXPECT_TRUE(laba.pnlFont->isHidden());
    laba.btn2->click();
    EXPECT_TRUE(laba.pnlFont->isVisible());
    laba.btn2->click();
    EXPECT_TRUE(laba.pnlFont->isHidden());

    TfrmSystemNotice system(&fonts, TUserSettings());
    system.show();
    EXPECT_TRUE(system.pnlFont->isVisible()) << "the system notice's font bar is always there";
    EXPECT_FALSE(system.btn2);
}

// A font change is kept in the session's font of that dialog and written under its key in [Font] of the
// user's Config.dat when that file exists; without the file nothing is created.
TEST_F(NoticeDialogs, AFontChangeIsStoredUnderTheDialogsKey)
{
    ASSERT_TRUE(folder.put("Users/700/Config.dat", gbk::encode(QStringLiteral("[Font]\r\nChat=宋体,9,0,0,0,0\r\n"))));
    const TUserSettings settings(folder.path(), QStringLiteral("700"));
    TfrmRoomNotice notice(&fonts, settings);
    notice.show();
    notice.frmFont->btnBold->click();
    EXPECT_EQ(fonts.RoomNotice, "宋体,9,0,1,0,0");
    EXPECT_EQ(fonts.Laba, QString::fromUtf8(DefaultFontText)) << "the other dialogs' fonts stay";
    EXPECT_EQ(IniFile(settings.ConfigPath()).readString("Font", "RoomNotice"), "宋体,9,0,1,0,0");
    EXPECT_EQ(IniFile(settings.ConfigPath()).readString("Font", "Chat"), "宋体,9,0,0,0,0");
    EXPECT_TRUE(notice.hceInput->FontStyle.startsWith("font:bold"));

    const TUserSettings nobody(folder.path(), QStringLiteral("701"));
    TfrmSystemNotice system(&fonts, nobody);
    system.frmFont->btnItalic->click();
    EXPECT_EQ(fonts.SystemNotice, "宋体,9,0,0,1,0");
    EXPECT_FALSE(QFileInfo::exists(nobody.ConfigPath()));

    // A dialog made later starts with the stored font.
    TfrmRoomNotice again(&fonts, settings);
    EXPECT_EQ(again.frmFont->FontText(), "宋体,9,0,1,0,0");
}

// "表情" reports where the mouse went down; a picked emotion goes into the box and travels as its code.
TEST_F(NoticeDialogs, EmotionButtonAsksForThePickerAndAPickIsInserted)
{
    TfrmLaba laba(&fonts, TUserSettings());
    laba.show();
    QList<QPoint> asked;
    laba.OnSelectEmotion = [&](const QPoint &at) { asked.append(at); };
    QTest::mouseClick(laba.btnEmotion, Qt::LeftButton);
    EXPECT_EQ(asked.size(), 1);
    QString fired;
    laba.OnSendHorn = [&](const QString &html, bool) { fired = html; };
    laba.InsertEmotion(QStringLiteral("emotions/"), QStringLiteral("5.gif"));
    laba.btnOK->click();
    EXPECT_TRUE(fired.endsWith(EmotionCode(5, false) + QStringLiteral("</FONT>"))) << fired.toStdString();
}

// The tip strip: a tip replaces the previous one completely and rolls 2 pixels a step from the right edge,
// starting again once it has left; the strip takes no keys and opens no menu.
TEST(RollingTipPanel, ATipReplacesThePreviousOneAndRolls)
{
    ProgramFolder folder;
    TRollingTipPanel strip;
    strip.resize(300, 22);
    strip.show();
    EXPECT_FALSE(strip.Rolling()) << "nothing to roll yet";
    strip.ShowTip(QStringLiteral("<table><tr><td id=\"rollingtip\"><b>第一条</b>提示</td></tr></table>"));
    strip.ShowTip(QStringLiteral("<span style=\"color:red\">第二条</span>"));
    EXPECT_EQ(strip.Document()->toPlainText(), "第二条");
    EXPECT_EQ(strip.TipHtml(), "<span style=\"color:red\">第二条</span>");
    EXPECT_TRUE(strip.Rolling());
    const int start = strip.Offset();
    EXPECT_GE(start, 290);
    strip.Step();
    strip.Step();
    EXPECT_EQ(strip.Offset(), start - 2 * TRollingTipPanel::ScrollAmount);
    const int width = int(strip.Document()->idealWidth() + 0.5);
    strip.SetOffset(-width);
    strip.Step();
    EXPECT_EQ(strip.Offset(), start) << "a tip that has left starts again at the right";
    EXPECT_EQ(strip.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(strip.contextMenuPolicy(), Qt::PreventContextMenu);
    strip.hide();
    EXPECT_FALSE(strip.Rolling()) << "a hidden strip does not tick";
}

// Hostile tips: markup and scripts show no behaviour, pictures from outside the program folder or the network
// are never read (the placeholder shows), and no link inside a tip can be followed.
TEST(RollingTipPanel, HostileTipsStayInert)
{
    ProgramFolder folder;
    TRollingTipPanel strip;
    strip.resize(300, 22);
    strip.show();
    const QString html = QStringLiteral(
        "<script>alert(1)</script><img src=\"http://127.0.0.1:9/x.png\"><img src=\"file:///etc/passwd\">"
        "<a href=\"javascript:alert(1)\">点我</a><span style=\"background-image:url(http://127.0.0.1:9/b.png)\">x</span>");
    strip.ShowTip(html);
    for (const QString src : {QStringLiteral("http://127.0.0.1:9/x.png"), QStringLiteral("file:///etc/passwd"),
                              QStringLiteral("http://127.0.0.1:9/b.png")}) {
        const QVariant r = strip.Document()->resource(QTextDocument::ImageResource, QUrl(src));
        EXPECT_TRUE(!r.isValid() || r.value<QImage>() == TChatPictures::placeholder()) << src.toStdString();
    }
    EXPECT_FALSE(strip.Document()->toPlainText().contains("alert")) << "script text is not even shown";
    // The strip has no way to follow a link: it never takes focus and has no anchor handling; a click changes
    // nothing.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(strip.TipHtml(), html);
}

// The note strip: no context menu, a clicked link never navigates, pictures only from safe places, and the
// background is the picture when given, else the colour.
TEST(HTMLRoomNote, NoteLinksNeverNavigateAndTheMenuIsSwallowed)
{
    ProgramFolder folder;
    THTMLRoomNote note;
    note.resize(400, 28);
    note.InitNote(QString(), QStringLiteral("#FEE9BC"));
    EXPECT_TRUE(note.styleSheet().contains("#FEE9BC"));
    EXPECT_FALSE(note.styleSheet().contains("url("));
    note.show();
    note.SetNote(QStringLiteral("<a href=\"http://127.0.0.1:9/\">公告链接公告链接公告链接</a>"));
    const QString before = note.toHtml();
    const QPoint onLink = note.cursorRect(QTextCursor(note.document())).center() + QPoint(8, 0);
    QTest::mouseClick(note.viewport(), Qt::LeftButton, {}, onLink);
    EXPECT_TRUE(note.source().isEmpty());
    EXPECT_EQ(note.toHtml(), before) << "the page stays";
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5));
    QApplication::sendEvent(&note, &menu);
    EXPECT_TRUE(QApplication::activePopupWidget() == nullptr);

    note.InitNote(folder.path("Dat/NoteBK.bmp"), QStringLiteral("#FEE9BC"));
    EXPECT_TRUE(note.styleSheet().contains("url(")) << "a picture path makes the background";
    EXPECT_TRUE(note.toPlainText().contains("公告链接")) << "re-initialising keeps the note";
}
