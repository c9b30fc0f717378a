// The room window's horn, notice, tip, quick-reply and auto-reply handling around a recording engine: which
// dialog or menu each button opens for which level and rank, what reaches the engine, relays, the two tip
// strips and the auto reply's answer.
#include "RoomWindowFixture.h"

#include "CodeTables.h"
#include "HTMLRoomNote.h"
#include "LabaForm.h"
#include "NoticeRules.h"
#include "RollingTipPanel.h"
#include "RoomHorns.h"
#include "RoomNoticeForm.h"
#include "RoomReplies.h"
#include "SystemNoticeForm.h"

#include <QActionGroup>
#include <QScrollBar>
#include <QTextCursor>
#include <QWheelEvent>

namespace {

class RoomHorns : public RoomMenuAndMics
{
protected:
    void SetUp() override
    {
        RoomMenuAndMics::SetUp();
        frame()->PopupMenu = [this](QMenu *menu) { opened.append(menu->objectName()); };
    }
    TframeChatView *frame() const { return room->Chat().frameChatView(); }
    TRoomHorns &horns() const { return room->Notices().Horns(); }
    void as(int level, int rank, bool roomNotices = true)
    {
        engine.me.RoomLevel = uint16_t(level);
        engine.me.Rank = uint16_t(rank);
        engine.room.RoomNoticeEnabled = roomNotices ? 1 : 0;
        engine.room.PubChatEnabled = 1;
        engine.room.PriChatEnabled = 1;
    }
    QString lastPrivateLine() const
    {
        const QStringList lines = frame()->hcvPrivate->ShownLines();
        return lines.isEmpty() ? QString() : lines.last();
    }
    QStringList opened;
};

bool shown(QWidget *w) { return w && w->isVisible(); }

} // namespace

// The horn button below level 235 is the horn item (the dialog for a paid rank, the refusal line otherwise);
// from 235 on, the levels that may send a system notice, it opens the horn menu with both items.
TEST_F(RoomHorns, TheHornButtonOpensByLevelAndRank)
{
    const struct
    {
        int level, rank;
        const char *expect; // "dialog", "refused", "menu"
    } cases[] = {
        {50, 1010, "dialog"}, {50, 1009, "refused"}, {1, 100, "refused"},
        {234, 1010, "dialog"}, {235, 1010, "menu"}, {236, 1010, "menu"}, {255, 100, "menu"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << "/" << c.rank);
        if (horns().frmLaba())
            horns().frmLaba()->hide();
        opened.clear();
        const int linesBefore = int(frame()->hcvPrivate->ShownLines().size());
        as(c.level, c.rank);
        frame()->btnLaba->click();
        const QString expect = QLatin1String(c.expect);
        EXPECT_EQ(shown(horns().frmLaba()), expect == "dialog");
        EXPECT_EQ(opened, expect == "menu" ? QStringList({"popNotify"}) : QStringList());
        if (expect == "refused") {
            EXPECT_TRUE(lastPrivateLine().contains("注册用户暂时无法使用此功能，请升级成VIP用户！"));
            EXPECT_EQ(frame()->hcvPrivate->ShownLines().size(), linesBefore + 1);
        }
    }
    for (int level : {234, 235, 255}) {
        as(level, 1010);
        emit frame()->popNotify->aboutToShow();
        EXPECT_EQ(frame()->miSendSystem->isVisible(), level >= 235) << level;
    }
    // The menu's items themselves check again at the moment of use.
    as(234, 1010);
    frame()->miSendSystem->trigger();
    EXPECT_FALSE(shown(horns().frmSystemNotice()));
    as(255, 1010);
    frame()->miSendSystem->trigger();
    EXPECT_TRUE(shown(horns().frmSystemNotice()));
    EXPECT_EQ(horns().frmSystemNotice()->parentWidget(), room.data()) << "owned by the room, on top of it";
}

// What each dialog's send reaches: SendHorn with the world flag, SendRoomNotice, SendSystemNotice behind the
// red prefix. The dialogs are made once and reused.
TEST_F(RoomHorns, EachDialogSendsThroughItsEngineOperation)
{
    as(255, 1010);
    horns().miLabaClick();
    TfrmLaba *laba = horns().frmLaba();
    ASSERT_TRUE(laba);
    laba->hceInput->SetText(QStringLiteral("喇叭一响"));
    laba->btnOK->click();
    horns().miSendSystemClick();
    horns().frmSystemNotice()->hceInput->SetText(QStringLiteral("维护通知"));
    horns().frmSystemNotice()->btnSendNotice->click();
    horns().btnRoomNoticeClick();
    horns().frmRoomNotice()->hceInput->SetText(QStringLiteral("临时通知"));
    horns().frmRoomNotice()->btnOK->click();
    const QStringList calls = engine.take();
    ASSERT_EQ(calls.size(), 3) << calls.join("\n").toStdString();
    EXPECT_TRUE(calls[0].startsWith("SendHorn(<FONT STYLE=\"")) << calls[0].toStdString();
    EXPECT_TRUE(calls[0].endsWith("喇叭一响</FONT>,0)"));
    EXPECT_TRUE(calls[0].contains("10pt"));
    EXPECT_TRUE(calls[1].startsWith("SendSystemNotice(" + TfrmSystemNotice::Prefix() + "<FONT STYLE=\""));
    EXPECT_TRUE(calls[1].endsWith("维护通知</FONT>)"));
    EXPECT_TRUE(calls[2].startsWith("SendRoomNotice(<FONT STYLE=\""));
    horns().miLabaClick();
    EXPECT_EQ(horns().frmLaba(), laba) << "created once";
}

// The temporary notice button and relays: the level and the room's switch decide, each refusal is its own
// system line, and a relay goes out at once through the notice dialog.
TEST_F(RoomHorns, NoticeButtonAndRelaysFollowLevelAndTheRoomsSwitch)
{
    const struct
    {
        int level;
        bool enabled;
        const char *button; // refusal, or "" for the dialog
        const char *relay;  // refusal, or "" for sent
    } cases[] = {
        {1, true, "您没有发送临时公告的权限。", "您没有发送临时公告的权限，不能转播"},
        {29, true, "您没有发送临时公告的权限。", "您没有发送临时公告的权限，不能转播"},
        {30, true, "", ""},
        {30, false, "本房间目前不允许发送临时公告。", "本房间目前不允许发送临时公告，不能转播"},
        {234, false, "本房间目前不允许发送临时公告。", "本房间目前不允许发送临时公告，不能转播"},
        {235, false, "", ""},
    };
    TRoomUserData xiaoming{};
    xiaoming.UserID = Xiaoming;
    xiaoming.SetUserNameText(QStringLiteral("小明<b>"));
    xiaoming.RoomLevel = 1;
    xiaoming.Rank = 1010;
    engine.users.insert(Xiaoming, xiaoming);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << (c.enabled ? " on" : " off"));
        if (horns().frmRoomNotice())
            horns().frmRoomNotice()->hide();
        as(c.level, 100, c.enabled);
        engine.take();
        frame()->btnRoomNotice->click();
        if (*c.button) {
            EXPECT_FALSE(shown(horns().frmRoomNotice()));
            EXPECT_TRUE(lastPrivateLine().contains(QString::fromUtf8(c.button)));
        } else {
            EXPECT_TRUE(shown(horns().frmRoomNotice()));
        }
        frame()->hcvPrivate->OnSelect(QStringLiteral("zb:enterroom_%1").arg(Xiaoming));
        const QStringList calls = engine.take();
        if (*c.relay) {
            EXPECT_TRUE(calls.isEmpty());
            EXPECT_TRUE(lastPrivateLine().contains(QString::fromUtf8(c.relay)));
        } else {
            ASSERT_EQ(calls.size(), 1);
            const QString expected = QStringLiteral("小明&lt;b&gt;(500)") + UserTitle(1, 1010, 0) + "进入房间</FONT>)";
            EXPECT_TRUE(calls[0].startsWith("SendRoomNotice(<FONT STYLE=\"")) << calls[0].toStdString();
            EXPECT_TRUE(calls[0].endsWith(expected)) << calls[0].toStdString();
        }
    }
    // A gift relay carries its text as text; an unknown user or verb relays nothing.
    as(50, 100, true);
    engine.take();
    frame()->hcvPublic->OnSelect(QStringLiteral("zb:recvgift_小明送给老王 <img src=x> 玫瑰"));
    frame()->hcvPublic->OnSelect(QStringLiteral("zb:enterroom_4242"));
    frame()->hcvPublic->OnSelect(QStringLiteral("zb:other_1"));
    const QStringList calls = engine.take();
    ASSERT_EQ(calls.size(), 1) << calls.join("\n").toStdString();
    EXPECT_TRUE(calls[0].endsWith("小明送给老王 &lt;img src=x&gt; 玫瑰</FONT>)")) << calls[0].toStdString();
}

// Tips: below 500000 into the strip under the public view, from 500000 on into the top strip; a tip replaces
// the previous one of its strip.
TEST_F(RoomHorns, TipsGoToTheirStripByNumber)
{
    room->OnRollingTip(g(QStringLiteral("下面的提示")).constData(), 499999);
    room->OnRollingTip(g(QStringLiteral("上面的提示")).constData(), 500000);
    EXPECT_EQ(frame()->RollingTipPanel->Document()->toPlainText(), "下面的提示");
    EXPECT_EQ(frame()->pnlTop->Document()->toPlainText(), "上面的提示");
    room->OnRollingTip(g(QStringLiteral("<b>新的</b>")).constData(), 0);
    EXPECT_EQ(frame()->RollingTipPanel->Document()->toPlainText(), "新的");
    EXPECT_EQ(frame()->pnlTop->Document()->toPlainText(), "上面的提示");
    EXPECT_TRUE(frame()->RollingTipPanel->Rolling());
    EXPECT_TRUE(engine.take().isEmpty());
}

// Auto reply: no paid rank, no menu; a chosen text switches it on and answers each request (a whisper back
// to the asker only, marked as auto reply, in the input box's font, no echo); choosing it again or the button switches it off.
TEST_F(RoomHorns, AutoReplyAnswersWhileOnAndNeedsAPaidRank)
{
    TRoomReplies &replies = room->Chat().Replies();
    replies.Auto().SetTexts({QStringLiteral("我不在"), QStringLiteral("稍后回复\\e105")});
    replies.Auto().BuildMenu(frame()->popAutoReply);
    QList<QAction *> items = frame()->popAutoReply->actions();
    ASSERT_EQ(items.size(), 4);

    as(50, 100);
    frame()->btnAutoReply->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(lastPrivateLine().contains("注册用户暂时无法使用此功能，请升级成VIP用户！"));

    as(50, 1010);
    frame()->btnAutoReply->click();
    EXPECT_EQ(opened, QStringList({"popAutoReply"}));
    room->OnReplyRequest(Xiaoming, g(QStringLiteral("小明")).constData(), 0);
    EXPECT_TRUE(engine.take().isEmpty()) << "off: no answer";

    items[1]->trigger();
    EXPECT_TRUE(frame()->AutoReplyOn);
    EXPECT_EQ(frame()->AutoReplyText, "稍后回复\\e105");
    EXPECT_EQ(frame()->btnAutoReply->text(), "取消回复");
    EXPECT_EQ(frame()->btnAutoReply->property("tag").toInt(), 0);
    const QString privateBefore = privatePage();
    room->OnReplyRequest(Xiaoming, g(QStringLiteral("小明")).constData(), 0);
    EXPECT_EQ(engine.take(), QStringList({QStringLiteral("SendChat(500,小明,1,1,<FONT STYLE=\"%1\">稍后回复\\e105</FONT>)")
                                              .arg(frame()->hceChat->FontStyle)}));
    EXPECT_EQ(privatePage(), privateBefore) << "no echo";

    items[1]->trigger(); // the ticked one again: off
    EXPECT_FALSE(frame()->AutoReplyOn);
    EXPECT_EQ(frame()->btnAutoReply->text(), "自动回复");
    EXPECT_EQ(frame()->btnAutoReply->property("tag").toInt(), 1);

    items[0]->trigger();
    EXPECT_TRUE(frame()->AutoReplyOn);
    opened.clear();
    frame()->btnAutoReply->click(); // on: the button switches it off without a menu
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(frame()->AutoReplyOn);
    EXPECT_FALSE(items[0]->isChecked());
    room->OnReplyRequest(Xiaoming, g(QStringLiteral("小明")).constData(), 0);
    EXPECT_TRUE(engine.take().isEmpty());
}

// A quick reply goes into the input box with its emotion as a picture and is sent at once through the send
// checks, as \e105 inside the current font wrapper; the send checks still apply (a chat ban refuses it).
TEST_F(RoomHorns, AQuickReplyIsSentThroughTheSendChecks)
{
    as(50, 100);
    room->Chat().Now = [this] { return room->EnteredTick() + 60000; };
    TRoomReplies &replies = room->Chat().Replies();
    replies.ShortCut().SetTexts({QStringLiteral("大家好\\e105")});
    replies.ShortCut().BuildMenu(frame()->popShortCutReply);
    frame()->popShortCutReply->actions()[0]->trigger();
    EXPECT_EQ(engine.take(), QStringList({QStringLiteral("SendChat(0,大家,0,0,<FONT STYLE=\"%1\">大家好\\e105</FONT>)")
                                              .arg(frame()->hceChat->FontStyle)}));
    EXPECT_TRUE(privatePage().contains("大家好")) << "the own echo";
    EXPECT_FALSE(frame()->popShortCutReply->actions()[0]->isChecked());

    engine.me.ChatBanned = 1;
    room->Chat().Now = [this] { return room->EnteredTick() + 70000; };
    frame()->popShortCutReply->actions()[0]->trigger();
    EXPECT_TRUE(engine.take().isEmpty());
    EXPECT_TRUE(lastPrivateLine().contains("您在本房间被禁止发言"));
}

// The note strip holds every notice whole: two notices (the room service joins them with <BR>) are both
// shown in full; a note longer than the strip may grow keeps the limit and the wheel scrolls its last line
// into view.
TEST_F(RoomHorns, TheRoomNoteShowsEveryNoticeWhole)
{
    THTMLRoomNote *note = room->Notices().HTMLRoomNote();
    const auto lastLineShown = [note] {
        QTextCursor end(note->document());
        end.movePosition(QTextCursor::End);
        const QRect r = note->cursorRect(end);
        return r.top() >= 0 && r.bottom() <= note->viewport()->height();
    };
    room->OnRoomNote(g(QStringLiteral("<FONT STYLE=\"font-weight:bold\">欢乐大厅</FONT>：文明聊天，禁止刷屏。"
                                      "<BR>今晚八点抽奖，人人有份")).constData());
    QCoreApplication::processEvents();
    EXPECT_TRUE(lastLineShown()) << "height " << note->height();
    EXPECT_LE(note->height(), THTMLRoomNote::MaxNoteHeight);
    EXPECT_FALSE(note->verticalScrollBar()->isVisible());

    QStringList many;
    for (int i = 1; i <= 8; ++i)
        many << QStringLiteral("第%1条公告").arg(i);
    room->OnRoomNote(g(many.join(QStringLiteral("<BR>"))).constData());
    QCoreApplication::processEvents();
    EXPECT_EQ(note->height(), THTMLRoomNote::MaxNoteHeight);
    EXPECT_FALSE(lastLineShown());
    for (int i = 0; i < 8 && !lastLineShown(); ++i) {
        const QPoint at = note->viewport()->rect().center();
        QWheelEvent wheel(at, note->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(note->viewport(), &wheel);
    }
    EXPECT_TRUE(lastLineShown());
}
