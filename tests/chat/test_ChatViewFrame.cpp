/*
 * Drives a shown TframeChatView through its public members and controls and watches two hooks:
 * OnSendChat calls are recorded as Sent values, and each menu handed to PopupMenu is recorded in
 * opened. The tests cover the target list and its effect on the stealth tick, sending and its echo
 * in the private view, the font bar, the tool row menus and the scroll switches. The echo and
 * system lines are checked as the private view's plain text.
 */
#include "ChatFixture.h"
#include "ChatViewFrame.h"
#include "FontFrame.h"
#include "HtmlChatEdit.h"
#include "HtmlChatView.h"
#include "MaskOffSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using chatfixture::ProgramFolder;

namespace {

// The arguments of one OnSendChat call; the defaulted == lets whole lists be compared.
struct Sent
{
    int to;
    QString name;
    bool stealthily, autoReply;
    QString html;
    bool operator==(const Sent &) const = default;
};

} // namespace

class ChatFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok());
        frame = std::make_unique<TframeChatView>();
        frame->resize(560, 520);
        frame->show();
        // Only the public view is initialised here; the private view already has its document, as
        // the first test checks.
        frame->hcvPublic->Init();
        frame->OnSendChat = [this](int to, const QString &name, bool stealthily, bool autoReply, const QString &html) {
            sent.append({to, name, stealthily, autoReply, html});
        };
        // Each menu the frame asks to open is recorded, so tests can check which one was
        // requested.
        frame->PopupMenu = [this](QMenu *menu) { opened.append(menu); };
    }
    QString privatePage() const { return frame->hcvPrivate->document()->toPlainText(); }

    ProgramFolder folder;
    std::unique_ptr<TframeChatView> frame;
    QList<Sent> sent;
    QList<QMenu *> opened;
};

TEST_F(ChatFrame, StartsWithEverybodyAsTargetAndPrivateOff)
{
    EXPECT_EQ(frame->ChatTargetID, 0);
    EXPECT_EQ(frame->ChatTargetName, "大家");
    EXPECT_EQ(frame->TargetIDs(), QStringList({"0"}));
    EXPECT_EQ(frame->cbbNickNameTo->count(), 1);
    EXPECT_EQ(frame->cbbNickNameTo->currentText(), "大家");
    EXPECT_FALSE(frame->ckStealthily->isEnabled());
    // Tag 1 means auto reply is off; with tag 0 the button opens nothing, as the tool row test
    // shows.
    EXPECT_EQ(frame->btnAutoReply->property("tag").toInt(), 1);
    EXPECT_TRUE(frame->ckScroll->isChecked());
    EXPECT_EQ(frame->hceChat->MaxLength, 700);
    EXPECT_TRUE(frame->hcvPrivate->HasDocument());
    EXPECT_TRUE(frame->pnlFont->isHidden());
}

TEST_F(ChatFrame, PrivateNeedsTheTickAndAUserTarget)
{
    // A user target selects that user in the list and enables the stealth tick.
    frame->SetChatTarget(1234, "小明");
    EXPECT_EQ(frame->cbbNickNameTo->currentText(), "小明");
    EXPECT_TRUE(frame->ckStealthily->isEnabled());
    frame->SendChatLine("<FONT STYLE=\"x\">公开</FONT>");
    frame->ckStealthily->setChecked(true);
    frame->SendChatLine("<FONT STYLE=\"x\">悄悄\\e105</FONT>");
    EXPECT_EQ(sent, (QList<Sent>{{1234, "小明", false, false, "<FONT STYLE=\"x\">公开</FONT>"},
                                 {1234, "小明", true, false, "<FONT STYLE=\"x\">悄悄\\e105</FONT>"}}));
    // The echoes go to the private view with \e105 decoded, while the sent HTML keeps the code as
    // it is.
    EXPECT_EQ(frame->hcvPrivate->ShownLines(),
              QStringList({FormatOwnEcho(1234, "小明", false) + "<FONT STYLE=\"x\">公开</FONT><BR>",
                           FormatOwnEcho(1234, "小明", true) + "<FONT STYLE=\"x\">悄悄" + DecodeEmotions("\\e105") +
                               "</FONT><BR>"}));

    // Choosing everybody clears and disables the tick, so the next send is public.
    frame->cbbNickNameTo->setCurrentIndex(0); // the user picks 大家
    EXPECT_EQ(frame->ChatTargetID, 0);
    EXPECT_FALSE(frame->ckStealthily->isChecked());
    EXPECT_FALSE(frame->ckStealthily->isEnabled());
    frame->SendChatLine("x");
    EXPECT_EQ(sent.last(), (Sent{0, "大家", false, false, "x"}));
}

TEST_F(ChatFrame, SetChatTargetWithABlankNameForAnUnlistedAccount)
{
    // A blank name for an unlisted account still becomes the target but is not listed, so the list
    // shows no selection; account 0 is ignored afterwards.
    frame->SetChatTarget(77, "  ");
    EXPECT_EQ(frame->cbbNickNameTo->currentIndex(), -1);
    EXPECT_EQ(frame->cbbNickNameTo->count(), 1);
    EXPECT_EQ(frame->ChatTargetID, 77);
    EXPECT_EQ(frame->ChatTargetName, "  ");
    frame->SetChatTarget(0, "ignored");
    EXPECT_EQ(frame->ChatTargetID, 77);

    frame->SetChatTarget(5, "五");
    frame->SetChatTarget(6, "六");
    // An already listed account is selected again under its listed name; TargetIDs keeps the order
    // in which accounts were added.
    frame->SetChatTarget(5, "");
    EXPECT_EQ(frame->cbbNickNameTo->currentText(), "五"); // listed: selected again
    EXPECT_EQ(frame->TargetIDs(), QStringList({"0", "5", "6"}));
}

TEST_F(ChatFrame, RenamingTheSelectedTargetChangesTheNextEchoAndSend)
{
    frame->SetChatTarget(5, "旧名");
    frame->SetChatTarget(6, "六");
    // Renaming a target changes its list text, and for the selected one also ChatTargetName, which
    // the next send and echo use.
    frame->RenameChatTarget(6, "新六");
    frame->RenameChatTarget(5, "新名");
    EXPECT_EQ(frame->ChatTargetName, "新六");
    EXPECT_EQ(frame->cbbNickNameTo->itemText(1), "新名");
    frame->SendChatLine("hi");
    EXPECT_EQ(sent.last(), (Sent{6, "新六", false, false, "hi"}));
    EXPECT_TRUE(privatePage().contains("新六(6)"));
}

TEST_F(ChatFrame, RemovingTargetsFallsBackToEverybody)
{
    frame->SetChatTarget(5, "五");
    frame->SetChatTarget(6, "六");
    frame->RemoveChatTarget(5); // not selected: only removed
    EXPECT_EQ(frame->ChatTargetID, 6);
    EXPECT_EQ(frame->cbbNickNameTo->currentText(), "六");
    EXPECT_EQ(frame->TargetIDs(), QStringList({"0", "6"}));

    frame->ckStealthily->setChecked(true);
    // Removing the selected target falls back to everybody and clears the tick.
    frame->RemoveChatTarget(6); // selected: back to everybody
    EXPECT_EQ(frame->ChatTargetID, 0);
    EXPECT_EQ(frame->ChatTargetName, "大家");
    EXPECT_EQ(frame->cbbNickNameTo->count(), 1);
    EXPECT_FALSE(frame->ckStealthily->isChecked());

    // An empty name for an unlisted account changes nothing, and removing an unknown account does
    // nothing either.
    frame->SetChatTarget(9, ""); // nothing selected
    frame->RemoveChatTarget(12345);
    EXPECT_EQ(frame->ChatTargetID, 0);
    EXPECT_EQ(frame->cbbNickNameTo->currentIndex(), 0);
}

TEST_F(ChatFrame, SendingReadsTheInputEchoesAndSends)
{
    frame->hceChat->SetText("你好");
    // The button reads the input in the default style, sends it, echoes it to the private view and
    // empties the input.
    frame->btnSendMsg->click();
    const QString chat = "<FONT STYLE=\"font:10pt 宋体; color:#000000\">你好</FONT>";
    EXPECT_EQ(sent, (QList<Sent>{{0, "大家", false, false, chat}}));
    EXPECT_EQ(privatePage(), "您 对 大家 说: 你好");
    EXPECT_TRUE(frame->hceChat->document()->isEmpty());
    EXPECT_TRUE(opened.isEmpty());

    // With empty input the button opens the quick reply menu instead of sending.
    frame->btnSendMsg->click(); // empty input: the quick replies instead
    EXPECT_EQ(opened, QList<QMenu *>{frame->popShortCutReply});
    EXPECT_EQ(sent.size(), 1);

    frame->hceChat->SetText("回车");
    QTest::keyClick(frame->hceChat, Qt::Key_Return);
    EXPECT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.last().html, "<FONT STYLE=\"font:10pt 宋体; color:#000000\">回车</FONT>");
}

TEST_F(ChatFrame, NoTargetGivesTheSystemLineAndSendsNothing)
{
    frame->SetChatTarget(5, "五");
    // Index -1 leaves the target at -1; a send then writes the system line and calls nothing.
    frame->cbbNickNameTo->setCurrentIndex(-1);
    EXPECT_EQ(frame->ChatTargetID, -1);
    frame->SendChatLine("x");
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(privatePage(), "【系统消息】请选择聊天对象！");
}

TEST_F(ChatFrame, SendTextHasNoEcho)
{
    // SendText passes its text on unchanged with no echo; an empty text sends nothing.
    frame->SendText(ColorWordMessage(3));
    frame->SendText("");
    EXPECT_EQ(sent, (QList<Sent>{{0, "大家", false, false, "\\ColorWord3"}}));
    EXPECT_TRUE(privatePage().isEmpty());
}

TEST_F(ChatFrame, ChatFontLoadsIntoTheBarAndUserChangesReachTheInput)
{
    QStringList changes;
    frame->OnChangeFont = [&](const QString &text) { changes << text; };
    frame->pnlFont->show();
    // Loading fills the bar, hides the font panel and sets the input's style without calling
    // OnChangeFont.
    frame->LoadChatFont("宋体,9,0,0,0,0");
    TframeFont *bar = frame->frmFont;
    EXPECT_TRUE(frame->pnlFont->isHidden());
    EXPECT_EQ(bar->cmbFontSize->currentText(), "9");
    EXPECT_EQ(bar->cmbFontName->currentText(), "宋体");
    EXPECT_FALSE(bar->btnBold->isChecked());
    EXPECT_EQ(frame->hceChat->FontStyle, "font:9pt 宋体; color:#000000");
    EXPECT_TRUE(changes.isEmpty());

    bar->btnBold->click();
    bar->ColorChosen(QColor(255, 0, 0));
    bar->cmbFontSize->setCurrentText("abc");
    // Each user change reports the whole font text; size text that is no number ends up as 8.
    EXPECT_EQ(changes, QStringList({"宋体,9,0,1,0,0", "宋体,9,255,1,0,0", "宋体,8,255,1,0,0"}));
    EXPECT_EQ(frame->hceChat->FontStyle, "font:bold 8pt 宋体; color:#FF0000");
    EXPECT_EQ(bar->FontText(), "宋体,8,255,1,0,0");

    // The button toggles the font panel.
    frame->btnSelectFont->click();
    EXPECT_FALSE(frame->pnlFont->isHidden());
    frame->btnSelectFont->click();
    EXPECT_TRUE(frame->pnlFont->isHidden());
}

TEST(FontFrame, SizesThatAreNotOfferedSelectNoItemAndBadTextsKeepTheFont)
{
    TframeFont bar;
    // Size 13 is not an offered item, so no item is selected; 16711680 is 0xFF0000, which as a
    // Windows colour is blue.
    bar.LoadFont("黑体,13,16711680,0,1,1");
    EXPECT_EQ(bar.cmbFontSize->currentIndex(), -1);
    EXPECT_TRUE(bar.btnItalic->isChecked());
    EXPECT_TRUE(bar.btnUnderline->isChecked());
    EXPECT_EQ(bar.Font().color, 16711680);
    // Unreadable text keeps the previous font in full.
    bar.LoadFont("黑体,x,0");
    EXPECT_EQ(bar.FontText(), "黑体,13,16711680,0,1,1");
    EXPECT_EQ(bar.Font().size, 13);
    EXPECT_EQ(WindowsColor(16711680), QColor(0, 0, 255));
    EXPECT_EQ(WindowsColorValue(QColor(1, 2, 3)), 0x030201);
}

TEST_F(ChatFrame, ToolRowMenusAndScrollSwitches)
{
    frame->btnClearScreen->click();
    frame->btnVIPEmotion->click();
    frame->btnLaba->click();
    frame->btnAutoReply->click();
    frame->btnAutoReply->setProperty("tag", 0); // auto reply on: the button opens nothing
    frame->btnAutoReply->click();
    // With tag 1 the auto reply button opens its menu; with tag 0 it opens nothing.
    EXPECT_EQ(opened, (QList<QMenu *>{frame->popClear, frame->popColorWord, frame->popNotify, frame->popAutoReply}));

    frame->hcvPublic->AddLine("公<BR>");
    frame->hcvPrivate->AddLine("私<BR>");
    // N1 clears only the public view and N2 the private one.
    frame->N1->trigger();
    EXPECT_TRUE(frame->hcvPublic->document()->toPlainText().isEmpty());
    EXPECT_EQ(privatePage(), "私");
    frame->N2->trigger();
    EXPECT_TRUE(privatePage().isEmpty());

    // N3 stops only public scrolling; ckScroll sets both views to its state; N5 toggles private
    // scrolling.
    frame->N3->trigger();
    EXPECT_FALSE(frame->hcvPublic->EnableScroll);
    EXPECT_TRUE(frame->hcvPrivate->EnableScroll);
    frame->ckScroll->click(); // off: both
    EXPECT_FALSE(frame->hcvPrivate->EnableScroll);
    frame->ckScroll->click(); // on again: the last action wins
    EXPECT_TRUE(frame->hcvPublic->EnableScroll);
    EXPECT_TRUE(frame->hcvPrivate->EnableScroll);
    frame->N5->trigger();
    EXPECT_FALSE(frame->hcvPrivate->EnableScroll);
    frame->N5->trigger();
    EXPECT_TRUE(frame->hcvPrivate->EnableScroll);
}

TEST_F(ChatFrame, QuickReplyItemGoesIntoTheInputAndMaskMenuIsRebuilt)
{
    QAction *reply = frame->popShortCutReply->addAction("马上回来");
    // Triggering a quick reply puts its caption into the input.
    reply->trigger();
    EXPECT_EQ(frame->hceChat->ReadChatText(), "马上回来");

    TMaskOffSet masks;
    frame->MaskOptions = &masks;
    frame->btnMaskOffSet->click();
    EXPECT_EQ(opened, QList<QMenu *>{frame->popMaskOffType});
    // The mask menu is rebuilt from MaskOptions on the click, with one action for each of
    // TMaskOffSet::Count options.
    EXPECT_EQ(frame->popMaskOffType->actions().size(), TMaskOffSet::Count);
}
