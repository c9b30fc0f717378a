// The room settings dialog's rules and the dialog itself, driven through its controls: gift speeds, the
// greeting's style text, who may change what, per-field buttons and "确定".
#include "RoomInfoForm.h"
#include "RoomSettingsRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace roomsettings;

namespace {

// Builds the record every test starts from: the master and vice masters 1 and 3 are set, vice
// masters 2 and 4 stay zero, private chat is off and the gift speed is 100.
TRoomData sampleRoom()
{
    // Value-initialising zeroes every field not set below, such as ViceMaster2 and RoomClosed; the
    // dialog test expects vice master 2 to show as "0".
    TRoomData r{};
    r.RoomID = 1001;
    r.SetRoomNameText(QStringLiteral("欢乐大厅"));
    r.MasterID = 10004;
    r.ViceMaster1 = 10003;
    r.ViceMaster3 = 10006;
    r.SetPasswordText(QStringLiteral("secret"));
    r.GiftSpeed = 100;
    r.AllowDice = 1;
    r.PubChatEnabled = 1;
    r.PriChatEnabled = 0;
    r.RoomNoticeEnabled = 1;
    r.EnterInfoEnabled = 1;
    return r;
}

} // namespace

TEST(RoomSettingsRules, GiftSpeedMapsBothWays)
{
    // Each pair is a combo item and the speed it writes; items outside 0..4, such as -1 and 5,
    // write 0.
    const std::pair<int, uint32_t> writes[] = {{0, 200}, {1, 100}, {2, 66}, {3, 40}, {4, 20}, {-1, 0}, {5, 0}};
    for (const auto &[item, speed] : writes)
        EXPECT_EQ(GiftSpeedOfItem(item), speed) << item;
    // Reading back works by ranges, not exact values: 200 and above gives item 0, 68..199 item 1,
    // 41..67 item 2, 21..40 item 3, and 20 or less item 4, 0 included. So 67 reads as item 2
    // although item 1 writes 100 and item 2 writes 66.
    const std::pair<uint32_t, int> reads[] = {{1000, 0}, {200, 0}, {199, 1}, {68, 1}, {67, 2}, {41, 2},
                                              {40, 3},   {21, 3},  {20, 4},  {1, 4},  {0, 4}};
    for (const auto &[speed, item] : reads)
        EXPECT_EQ(ItemOfGiftSpeed(speed), item) << speed;
    // Every item survives a write and a read, so each written speed falls inside its own item's
    // range.
    for (int item = 0; item < SpeedItemCount; ++item)
        EXPECT_EQ(ItemOfGiftSpeed(GiftSpeedOfItem(item)), item);
}

TEST(RoomSettingsRules, WelcomeStyleTextIsBuiltAndReadBack)
{
    // The fields are the font family, the shape index (0 normal, 1 bold, 2 italic, as the texts
    // show), the size in points and the colour.
    const TWelcomeStyle boldRed{QStringLiteral("宋体"), 1, 12, QColor(255, 0, 0)};
    // The colour is written as upper-case hex after "#", and a ";color:" part follows the font
    // part.
    EXPECT_EQ(WelcomeStyleText(boldRed), QStringLiteral("font:bold 12pt 宋体;color:#FF0000"));
    EXPECT_EQ(ParseWelcomeStyle(WelcomeStyleText(boldRed)), boldRed);
    // Everything after "pt " is taken as the family, so a family with spaces survives the round
    // trip.
    const TWelcomeStyle italic{QStringLiteral("Noto Sans CJK SC"), 2, 16, QColor(0x12, 0xAB, 0xEF)};
    EXPECT_EQ(WelcomeStyleText(italic), QStringLiteral("font:italic 16pt Noto Sans CJK SC;color:#12ABEF"));
    EXPECT_EQ(ParseWelcomeStyle(WelcomeStyleText(italic)), italic);

    struct Case
    {
        const char *text;
        TWelcomeStyle expected;
    };
    // Each missing or bad part falls back on its own: no colour gives blue, no family gives 宋体,
    // and a size that is no number or not offered gives 9. In "#ZZ10GG", "ZZ" and "GG" give 0 and
    // "10" gives 16.
    const Case cases[] = {
        // No colour: blue; lower-case digits read too.
        {"font:normal 10pt 黑体", {QStringLiteral("黑体"), 0, 10, QColor(0, 0, 255)}},
        {"  font:bold 8pt 宋体;color:#00ff80  ", {QStringLiteral("宋体"), 1, 8, QColor(0, 255, 128)}},
        // Invalid digits give 0 for their colour.
        {"font:normal 9pt 宋体;color:#ZZ10GG", {QStringLiteral("宋体"), 0, 9, QColor(0, 16, 0)}},
        // No "pt": 宋体, and the size is no number: 9.
        {"font:bold big;color:#000000", {QStringLiteral("宋体"), 1, 9, QColor(0, 0, 0)}},
        // A size the box does not offer shows as 9; an unknown shape letter is regular.
        {"font:heavy 13pt 宋体;color:#FFFFFF", {QStringLiteral("宋体"), 0, 9, QColor(255, 255, 255)}},
        {"font:18pt 楷体;color:#808080", {QStringLiteral("楷体"), 0, 18, QColor(128, 128, 128)}},
        {"", {QStringLiteral("宋体"), 0, 9, QColor(0, 0, 255)}},
    };
    // The texts are UTF-8 literals, so they are converted with fromUtf8 before parsing.
    for (const Case &c : cases)
        EXPECT_EQ(ParseWelcomeStyle(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(RoomSettingsRules, GreetingIsSplitAndJoinedWithItsStyle)
{
    const TWelcomeStyle boldRed{QStringLiteral("宋体"), 1, 12, QColor(255, 0, 0)};
    // The greeting is trimmed and then joined to the style text by the literal marker "{style}".
    const QString stored = JoinWelcome(QStringLiteral("  欢迎光临  "), boldRed);
    EXPECT_EQ(stored, QStringLiteral("欢迎光临{style}font:bold 12pt 宋体;color:#FF0000"));
    // Splitting at the marker gives the bare greeting and the style text, and that style text
    // parses back to the same style.
    const TWelcomeParts parts = SplitWelcome(stored);
    EXPECT_EQ(parts.text, QStringLiteral("欢迎光临"));
    ASSERT_TRUE(parts.hasStyle);
    EXPECT_EQ(ParseWelcomeStyle(parts.styleText), boldRed);

    // Markup is escaped, only the first line stays, an empty memo stores nothing.
    EXPECT_EQ(JoinWelcome(QStringLiteral("<b>大家好</b>\n第二行"), boldRed),
              QStringLiteral("&lt;b&gt;大家好&lt;/b&gt;{style}font:bold 12pt 宋体;color:#FF0000"));
    // Only the first line counts, and here it is blank after trimming, so nothing is stored
    // although the second line has text.
    EXPECT_EQ(JoinWelcome(QStringLiteral("   \n下一行"), boldRed), QString());
    // Without the marker the text is the greeting as it stands.
    const TWelcomeParts plain = SplitWelcome(QStringLiteral("只有文字"));
    EXPECT_FALSE(plain.hasStyle);
    EXPECT_EQ(plain.text, QStringLiteral("只有文字"));
}

// Level 255 is the only level that may change the master, and rank 1060 then leaves it only that.
// Ranks 1010, 1060 and 1070 lock every field, and level 235 gets everything but the master.
TEST(RoomSettingsRules, RightsFollowLevelAndRank)
{
    struct Case
    {
        const char *who;
        int level, rank;
        TRoomInfoRights expected; // master, vice1, vice2, name, password
    };
    const Case cases[] = {
        {"master", 50, 100, {false, true, true, true, true}},
        {"vice master", 49, 100, {false, false, false, true, true}},
        {"city lord", 100, 100, {false, false, false, false, false}},
        {"city queen", 200, 1010, {false, false, false, false, false}},
        {"master of rank 1060", 50, 1060, {false, false, false, false, false}},
        {"master of rank 1070", 50, 1070, {false, false, false, false, false}},
        {"service", 235, 100, {false, true, true, true, true}},
        {"site master", 255, 100, {true, true, true, true, true}},
        {"site master of rank 1060", 255, 1060, {true, false, false, false, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RoomInfoRights(c.level, c.rank), c.expected) << c.who;
}

TEST(RoomSettingsRules, PerFieldChangesTouchOnlyTheirField)
{
    TRoomData r = sampleRoom();
    // The copy lets the end of the test prove that fields nobody touched kept their values.
    const TRoomData before = r;
    // Accounts: not a number keeps the old one; 0 removes a vice master.
    EXPECT_FALSE(ApplyAccountBox(r, 1, QStringLiteral("abc")));
    // Writing the current account again also returns false, so an unchanged box saves nothing.
    EXPECT_FALSE(ApplyAccountBox(r, 1, QStringLiteral("10003")));
    // Surrounding spaces are trimmed, and 0 is accepted, so it clears vice master 1.
    EXPECT_TRUE(ApplyAccountBox(r, 1, QStringLiteral(" 0 ")));
    EXPECT_EQ(r.ViceMaster1, 0u);
    EXPECT_TRUE(ApplyAccountBox(r, 0, QStringLiteral("10005")));
    EXPECT_EQ(r.MasterID, 10005u);
    // Names: trimmed, cut to 50 bytes, an empty name changes nothing.
    EXPECT_FALSE(ApplyNameBox(r, QStringLiteral("  欢乐大厅 ")));
    EXPECT_FALSE(ApplyNameBox(r, QStringLiteral("   ")));
    // Sixty ASCII characters are cut to 50.
    EXPECT_TRUE(ApplyNameBox(r, QString(60, QLatin1Char('n'))));
    EXPECT_EQ(r.RoomNameText(), QString(50, QLatin1Char('n')));
    // The stored name keeps 25 Chinese characters, so each counts as two of the 50 bytes and the
    // 26th and later are dropped.
    EXPECT_TRUE(ApplyNameBox(r, QStringLiteral("正好二十五个汉字正好二十五个汉字正好二十五个汉字正多出来")));
    EXPECT_EQ(r.RoomNameText(), QStringLiteral("正好二十五个汉字正好二十五个汉字正好二十五个汉字正"));
    // Passwords: cut to 33, the same password is no change, an empty box clears it.
    EXPECT_FALSE(ApplyPasswordBox(r, QStringLiteral(" secret ")));
    // Forty characters are cut to 33.
    EXPECT_TRUE(ApplyPasswordBox(r, QString(40, QLatin1Char('p'))));
    EXPECT_EQ(r.PasswordText(), QString(33, QLatin1Char('p')));
    // A blank box clears the password: HasPassword becomes 0 and the first byte of Password
    // becomes 0.
    EXPECT_TRUE(ApplyPasswordBox(r, QStringLiteral("   ")));
    EXPECT_EQ(+r.HasPassword, 0);
    EXPECT_EQ(+r.Password[0], 0);
    // With the password already cleared, an empty box is no change.
    EXPECT_FALSE(ApplyPasswordBox(r, QString()));
    // Speed.
    EXPECT_FALSE(ApplySpeedItem(r, 1));
    EXPECT_TRUE(ApplySpeedItem(r, 0));
    EXPECT_EQ(r.GiftSpeed, 200u);
    // Nothing else moved.
    EXPECT_EQ(r.RoomID, before.RoomID);
    EXPECT_EQ(r.ViceMaster3, before.ViceMaster3);
    EXPECT_EQ(+r.AllowDice, +before.AllowDice);
    EXPECT_EQ(+r.PriChatEnabled, +before.PriChatEnabled);
}

// Switches that hide something read the matching enabled flag inverted: PubChatEnabled 1 shows
// unchecked and PriChatEnabled 0 shows checked. SwBet follows AllowDice directly.
TEST(RoomSettingsRules, HideBoxesShowTheEnabledFlagsInverted)
{
    TRoomData r = sampleRoom();
    EXPECT_TRUE(SwitchChecked(r, SwBet));
    EXPECT_FALSE(SwitchChecked(r, SwDisablePubChat));
    EXPECT_TRUE(SwitchChecked(r, SwDisablePriChat));
    SetSwitchChecked(r, SwDisablePubChat, true);
    SetSwitchChecked(r, SwDisableEnterInfo, true);
    // SwCloseRoom writes RoomClosed without inversion.
    SetSwitchChecked(r, SwCloseRoom, true);
    EXPECT_EQ(+r.PubChatEnabled, 0);
    EXPECT_EQ(+r.EnterInfoEnabled, 0);
    EXPECT_EQ(+r.RoomClosed, 1);
}

// ---- The dialog ---------------------------------------------------------------------------------------------

class RoomInfoDialog : public ::testing::Test
{
protected:
    // Each test gets a fresh record and notices, and every save the dialog reports is recorded
    // with both change flags.
    void SetUp() override
    {
        dialog.OnSave = [this](const TRoomData &r, bool rc, const TRoomNoticeData &n, bool nc) {
            saves.push_back({r, rc, n, nc});
        };
        room = sampleRoom();
        notices = TRoomNoticeData{};
        // Notice 1 is bold markup, and notice 2 mixes a colour tag and italics; the tests check
        // how each is shown and written back.
        notices.SetNoticeText(1, QStringLiteral("<b>公告一</b>"));
        notices.SetNoticeText(2, QStringLiteral("<font color=\"#ff0000\">红字</font> <i>二</i>"));
    }
    struct Save
    {
        TRoomData room;
        bool roomChanged;
        TRoomNoticeData notices;
        bool noticesChanged;
    };
    // The dialog is a fixture member, so it is built before SetUp runs and can take OnSave there.
    TfrmRoomInfo dialog;
    TRoomData room{};
    TRoomNoticeData notices{};
    std::vector<Save> saves;
};

TEST_F(RoomInfoDialog, FillShowsTheRecordsOnTheFunctionPage)
{
    // Level 50 with rank 100 is the room master's view: no master box, but vice masters 1 and 2,
    // the name and the password are open.
    dialog.Fill(room, notices, 50, 100);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("房间信息"));
    // The info tab is hidden, and the dialog opens on the function tab.
    EXPECT_FALSE(dialog.pcRoomInfo->isTabVisible(dialog.pcRoomInfo->indexOf(dialog.tbInfoManage)));
    EXPECT_EQ(dialog.pcRoomInfo->currentWidget(), dialog.tbActionManage);
    EXPECT_EQ(dialog.edtRoomMaster->text(), QStringLiteral("10004"));
    EXPECT_EQ(dialog.edtRoomOwner[0]->text(), QStringLiteral("10003"));
    EXPECT_EQ(dialog.edtRoomOwner[1]->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog.editRoomName->text(), QStringLiteral("欢乐大厅"));
    EXPECT_EQ(dialog.edtPwd->text(), QStringLiteral("secret"));
    // The record's speed of 100 reads back as item 1.
    EXPECT_EQ(dialog.cbbSpeed->currentText(), QStringLiteral("中速"));
    EXPECT_TRUE(dialog.switches[SwBet]->isChecked());
    EXPECT_TRUE(dialog.switches[SwDisablePriChat]->isChecked());
    EXPECT_FALSE(dialog.switches[SwDisablePubChat]->isChecked());
    // A notice shows formatted, as the note strip shows it, not as markup.
    EXPECT_EQ(dialog.MemoNotify[0]->toPlainText(), QStringLiteral("公告一"));
    QTextCursor first(dialog.MemoNotify[0]->document());
    // A cursor's char format is the format of the character before it, so moving one character
    // onward tests the first character's weight.
    first.movePosition(QTextCursor::NextCharacter);
    EXPECT_GE(first.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(dialog.switches[SwDisableRoomNotice]->text(), QStringLiteral("屏蔽临时公告"));
    EXPECT_EQ(dialog.btnSetRoomOwner->text(), QStringLiteral("设置代理号"));
    EXPECT_EQ(dialog.btnSetRoomOwnerN[3]->text(), QStringLiteral("设置副室主4"));
}

TEST_F(RoomInfoDialog, ControlsFollowTheEditorsRights)
{
    struct Case
    {
        const char *who;
        int level, rank;
        bool master, vice12, namePassword;
        const char *nameWhy; // part of the locked name box's tool tip
    };
    // Rank 1080 at level 50 opens vice masters 1 and 2, the name and the password, but not the
    // master, unlike the rights table's rank 1060 and 1070 cases.
    const Case cases[] = {
        {"master 50/100", 50, 100, false, true, true, ""},
        {"vice master 49", 49, 100, false, false, true, ""},
        {"city lord 100", 100, 100, false, false, false, "不能修改此项"},
        {"site master 255", 255, 100, true, true, true, ""},
        {"master of rank 1060", 50, 1060, false, false, false, "超管"},
        {"master of rank 1080 (the demo owner)", 50, 1080, false, true, true, ""},
    };
    // The dialog must be shown so that a tool tip event can make a tool tip visible.
    dialog.show();
    for (const Case &c : cases) {
        // The same dialog is filled again for each case, and the cases alternate locked and open,
        // so each Fill must set the state again from scratch.
        dialog.Fill(room, notices, c.level, c.rank);
        EXPECT_EQ(dialog.btnSetRoomOwner->isEnabled(), c.master) << c.who;
        EXPECT_EQ(dialog.edtRoomMaster->isEnabled(), c.master) << c.who;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(dialog.btnSetRoomOwnerN[size_t(i)]->isEnabled(), c.vice12) << c.who;
            EXPECT_EQ(dialog.edtRoomOwner[size_t(i)]->isEnabled(), c.vice12) << c.who;
            // An enabled box has no tool tip, and a locked one always has one.
            EXPECT_EQ(dialog.edtRoomOwner[size_t(i)]->toolTip().isEmpty(), c.vice12) << c.who;
        }
        EXPECT_EQ(dialog.btnSetRoomName->isEnabled(), c.namePassword) << c.who;
        EXPECT_EQ(dialog.edtPwd->isEnabled(), c.namePassword) << c.who;
        // A locked box says why when the pointer rests on it; an open one has nothing to say.
        EXPECT_EQ(dialog.edtRoomMaster->toolTip().isEmpty(), c.master) << c.who;
        // Hiding any earlier tool tip makes isVisible below report only this case's event.
        QToolTip::hideText();
        const QPoint at = dialog.editRoomName->rect().center();
        // A tool tip help event at the box's centre, sent directly, stands for the pointer resting
        // there.
        QHelpEvent rest(QEvent::ToolTip, at, dialog.editRoomName->mapToGlobal(at));
        QApplication::sendEvent(dialog.editRoomName, &rest);
        if (c.namePassword) {
            EXPECT_TRUE(dialog.editRoomName->toolTip().isEmpty()) << c.who;
        } else {
            EXPECT_TRUE(QToolTip::isVisible()) << c.who;
            EXPECT_TRUE(QToolTip::text().contains(QString::fromUtf8(c.nameWhy))) << c.who << " " << QToolTip::text().toStdString();
            // The password button carries the same reason as the locked name box.
            EXPECT_EQ(dialog.btnSetRoomPwd->toolTip(), dialog.editRoomName->toolTip()) << c.who;
        }
        // Vice masters 3 and 4, the speed and the switches are every editor's.
        EXPECT_TRUE(dialog.btnSetRoomOwnerN[2]->isEnabled() && dialog.btnSetRoomOwnerN[3]->isEnabled()) << c.who;
        EXPECT_TRUE(dialog.btnSetSpeed->isEnabled() && dialog.switches[SwCloseRoom]->isEnabled()) << c.who;
    }
}

TEST_F(RoomInfoDialog, PerFieldButtonsSaveOneFieldAndStayOpen)
{
    dialog.Fill(room, notices, 50, 100);
    dialog.show();
    // "慢速" stores 200; reopening shows "慢速".
    dialog.cbbSpeed->setCurrentIndex(0);
    // Each per-field button saves at once, with only the room flagged as changed, and keeps the
    // dialog open.
    dialog.btnSetSpeed->click();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_TRUE(saves[0].roomChanged);
    EXPECT_FALSE(saves[0].noticesChanged);
    EXPECT_EQ(saves[0].room.GiftSpeed, 200u);
    EXPECT_EQ(saves[0].room.RoomNameText(), QStringLiteral("欢乐大厅"));
    EXPECT_TRUE(dialog.isVisible());
    // Filling again from the saved record shows the slow item, and a speed of 0 shows "特快", item
    // 4.
    dialog.Fill(saves[0].room, notices, 50, 100);
    EXPECT_EQ(dialog.cbbSpeed->currentText(), QStringLiteral("慢速"));
    room.GiftSpeed = 0;
    dialog.Fill(room, notices, 50, 100);
    EXPECT_EQ(dialog.cbbSpeed->currentText(), QStringLiteral("特快"));

    // An unchanged field saves nothing.
    saves.clear();
    // Neither the name nor vice master 1 differs from the record, so neither button saves.
    dialog.btnSetRoomName->click();
    dialog.btnSetRoomOwnerN[0]->click();
    EXPECT_TRUE(saves.empty());

    // Clearing the password and pressing "修改密码" stores no password.
    dialog.edtPwd->clear();
    dialog.btnSetRoomPwd->click();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(+saves[0].room.HasPassword, 0);
    EXPECT_EQ(saves[0].room.PasswordText(), QString());

    // Vice master 3 by the box, a word keeps the old account.
    dialog.edtRoomOwner[2]->setText(QStringLiteral("10002"));
    dialog.btnSetRoomOwnerN[2]->click();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1].room.ViceMaster3, 10002u);
    // The dialog keeps its edited record between saves, so the password cleared earlier is saved
    // again here.
    EXPECT_EQ(+saves[1].room.HasPassword, 0); // the earlier field travels along
    // A word is not an account number, so nothing is saved and the count stays at 2.
    dialog.edtRoomOwner[3]->setText(QStringLiteral("没有"));
    dialog.btnSetRoomOwnerN[3]->click();
    EXPECT_EQ(saves.size(), 2u);
}

TEST_F(RoomInfoDialog, OkSavesEverythingAndTheGreetingStyleComesBack)
{
    // Level 255 with rank 100 may change every field, the master included.
    dialog.Fill(room, notices, 255, 100);
    dialog.show();
    dialog.pcRoomInfo->setCurrentWidget(dialog.tbWelcomeManage);
    dialog.memoRoomNotify->setPlainText(QStringLiteral("欢迎来到欢乐大厅"));
    dialog.CmbWelcomeStyle->setCurrentText(QStringLiteral("宋体"));
    // Index 1 of the shape box is bold, and the reopened dialog shows it as "粗体".
    dialog.CmbWelcomeShape->setCurrentIndex(1);
    dialog.CmbWelcomeSize->setCurrentText(QStringLiteral("12"));
    dialog.CmbWelcomeColor->setCurrentIndex(dialog.CmbWelcomeColor->findText(QStringLiteral("红色")));
    // Typed into the formatted boxes: at the end of the bold first notice, and into the empty third one, where
    // typed brackets stay text.
    dialog.pcRoomInfo->setCurrentWidget(dialog.tbNotifyManage);
    // Key presses carrying the typed text (QTest's helpers know only ASCII keys).
    const auto type = [](QWidget *w, const QString &text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w->focusProxy() ? w->focusProxy() : w, &press);
        }
    };
    // With the cursor at the end of the bold run, the typed "！" takes the bold format and joins
    // that run.
    dialog.MemoNotify[0]->moveCursor(QTextCursor::End);
    type(dialog.MemoNotify[0], QStringLiteral("！"));
    type(dialog.MemoNotify[2], QStringLiteral("第三条 <i>公告"));
    dialog.editRoomName->setText(QStringLiteral("  新名字  "));
    dialog.switches[SwDisablePubChat]->setChecked(true);
    dialog.edtRoomMaster->setText(QStringLiteral("10005"));
    // OK saves the room and the notices in one call and then hides the dialog.
    dialog.btnOK->click();

    ASSERT_EQ(saves.size(), 1u);
    EXPECT_FALSE(dialog.isVisible());
    const Save &s = saves[0];
    EXPECT_TRUE(s.roomChanged);
    EXPECT_TRUE(s.noticesChanged);
    EXPECT_EQ(s.room.RoomNameText(), QStringLiteral("新名字"));
    EXPECT_EQ(+s.room.PubChatEnabled, 0);
    EXPECT_EQ(s.room.MasterID, 10005u);
    EXPECT_EQ(s.room.PasswordText(), QStringLiteral("secret"));
    // The greeting is stored joined to its style, as JoinWelcome builds it.
    EXPECT_EQ(s.notices.WelcomeTextText(), QStringLiteral("欢迎来到欢乐大厅{style}font:bold 12pt 宋体;color:#FF0000"));
    // An edited notice is written back as compact HTML, as NoticeHtml builds it.
    EXPECT_EQ(s.notices.NoticeText(1), QStringLiteral("<FONT STYLE=\"font-weight:bold\">公告一！</FONT>"));
    // Notice 2 was not edited, so its original markup is passed on as it came, not rebuilt.
    EXPECT_EQ(s.notices.NoticeText(2), notices.NoticeText(2)) << "untouched: exactly as it came";
    // The typed brackets were plain text, so they are escaped.
    EXPECT_EQ(s.notices.NoticeText(3), QStringLiteral("第三条 &lt;i&gt;公告"));

    // Reopening shows the same four style values and the text alone.
    TfrmRoomInfo again;
    again.Fill(s.room, s.notices, 50, 100);
    EXPECT_EQ(again.memoRoomNotify->toPlainText(), QStringLiteral("欢迎来到欢乐大厅"));
    EXPECT_EQ(again.CmbWelcomeStyle->currentText(), QStringLiteral("宋体"));
    EXPECT_EQ(again.CmbWelcomeShape->currentText(), QStringLiteral("粗体"));
    EXPECT_EQ(again.CmbWelcomeSize->currentText(), QStringLiteral("12"));
    EXPECT_EQ(again.WelcomeStyle().color, QColor(255, 0, 0));

    // Nothing changed: both flags are false; the memos keep at most 500 characters.
    saves.clear();
    again.OnSave = dialog.OnSave;
    // The memo keeps only 500 of the 600 characters.
    again.MemoNotify[0]->setPlainText(QString(600, QLatin1Char('x')));
    EXPECT_EQ(again.MemoNotify[0]->toPlainText().size(), 500);
    // Loading the stored notice again makes the memo match the record, so OK reports no change to
    // either record.
    again.MemoNotify[0]->SetNotice(s.notices.NoticeText(1));
    again.btnOK->click();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_FALSE(saves[0].roomChanged);
    EXPECT_FALSE(saves[0].noticesChanged);
}

TEST_F(RoomInfoDialog, CancelHidesWithoutSaving)
{
    dialog.Fill(room, notices, 50, 100);
    dialog.show();
    dialog.editRoomName->setText(QStringLiteral("不要了"));
    dialog.btnCancel->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(saves.empty());
    // A notice of 500 characters keeps its terminating zero in the record.
    TRoomNoticeData n{};
    n.SetNoticeText(1, QString(520, QLatin1Char('a')));
    EXPECT_EQ(n.NoticeText(1).size(), 500);
    EXPECT_EQ(n.Notice1[500], 0);
}

// A notice box's formatted text goes back as compact HTML: each formatted run in a FONT STYLE, text escaped,
// paragraphs joined by <BR>; the note strip shows the same.
TEST(RoomSettingsRules, NoticeHtmlWritesTheFormattedTextBack)
{
    // Each case gives input HTML and the compact HTML expected back.
    const struct
    {
        const char *what;
        QString html, expect;
    } cases[] = {
        {"the demo notice comes back as it was",
         QStringLiteral("<FONT STYLE=\"font-weight:bold\">欢乐大厅</FONT>：文明聊天，禁止刷屏。"),
         QStringLiteral("<FONT STYLE=\"font-weight:bold\">欢乐大厅</FONT>：文明聊天，禁止刷屏。")},
        {"colour, italic, underline and size",
         QStringLiteral("<font color=\"#ff0000\">红</font><i>斜</i><u>线</u><span style=\"font-size:14pt\">大</span>"),
         QStringLiteral("<FONT STYLE=\"color:#FF0000\">红</FONT><FONT STYLE=\"font-style:italic\">斜</FONT>"
                        "<FONT STYLE=\"text-decoration:underline\">线</FONT><FONT STYLE=\"font-size:14pt\">大</FONT>")},
        {"paragraphs and line breaks", QStringLiteral("<p>一</p><p>二<br>三</p>"),
         QStringLiteral("一<BR>二<BR>三")},
        {"text that looks like markup stays text", QStringLiteral("a &lt;b&gt; &amp; &quot;c&quot;"),
         QStringLiteral("a &lt;b&gt; &amp; &quot;c&quot;")},
        {"a picture", QStringLiteral("看<img src=\"emotions/1.gif\">"), QStringLiteral("看<img src=\"emotions/1.gif\">")},
        {"empty", QString(), QString()},
    };
    // A new document for each case keeps formats from leaking between cases; an empty document
    // gives an empty string.
    for (const auto &c : cases) {
        QTextDocument doc;
        doc.setHtml(c.html);
        EXPECT_EQ(roomsettings::NoticeHtml(doc), c.expect) << c.what;
    }
}
