// Horns, notices, tips and auto replies through real room windows, the room engine and the platform's room
// service: a horn blown in one room is heard in another room's window and charged; a non-staff user's system
// notice is refused by the service itself; an auto reply answers a private message; a quick reply edited in
// the list editor is saved and sent; texts from other users stay inert in every view they reach.
#include "RoomWindowSupport.h"

#include "ChatPictures.h"
#include "HtmlChatEdit.h"
#include "LabaForm.h"
#include "ReplyEditForm.h"
#include "RollingTipPanel.h"
#include "RoomHorns.h"
#include "RoomNoticeForm.h"
#include "RoomReplies.h"
#include "SystemNoticeForm.h"

#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QToolButton>

using namespace roomwin;
using roomtest::Admin;
using roomtest::Owner;
using roomtest::Vip;
using roomtest::Visitor;

namespace {

QString hornPage(TfrmRoom *w) { return w->Notices().ChatHorn()->document()->toPlainText(); }
QString upperTip(TfrmRoom *w) { return w->Chat().frameChatView()->pnlTop->Document()->toPlainText(); }
QString lowerTip(TfrmRoom *w) { return w->Chat().frameChatView()->RollingTipPanel->Document()->toPlainText(); }

// Every link address and picture name of a document.
void scan(const QTextDocument *doc, QStringList &links, QStringList &pictures)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor())
                links.append(f.anchorHref());
            if (f.isImageFormat())
                pictures.append(f.toImageFormat().name());
        }
    }
}

} // namespace

TEST_F(RoomWindowTest, AHornBlownInOneRoomIsHeardInAnotherRoomsWindowAndCharged)
{
    TfrmRoom *vip = enter(Vip, 1003);
    TfrmRoom *admin = enter(Admin, 1001);
    ASSERT_TRUE(vip && admin) << boxes.seen.join("\n").toStdString();

    // A VIP below level 236: the horn button opens the horn dialog directly.
    vip->Chat().frameChatView()->btnLaba->click();
    TfrmLaba *laba = vip->Notices().Horns().frmLaba();
    ASSERT_TRUE(laba && laba->isVisible());
    laba->hceInput->SetText(QStringLiteral("周末大家一起来唱歌！"));
    laba->btnOK->click();

    ASSERT_TRUE(waitUntil([&] { return hornPage(admin).contains(QStringLiteral("周末大家一起来唱歌！")); }))
        << hornPage(admin).toStdString();
    EXPECT_TRUE(hornPage(admin).contains(QStringLiteral("【小喇叭】")));
    EXPECT_TRUE(waitUntil([&] { return hornPage(vip).contains(QStringLiteral("周末大家一起来唱歌！")); }));
    EXPECT_TRUE(waitUntil([&] { return p.platform->store().findByNumber(Vip.number)->coins == 48000; }));
    EXPECT_TRUE(waitUntil([&] { return vip->Engine()->GetMyUser()->Money == 48000; }));
    EXPECT_FALSE(publicPage(admin).contains(QStringLiteral("周末大家一起来唱歌！"))) << "horns have their own view";

    // A registered user without a paid rank: refused by the window, and by the service when asked directly.
    TfrmRoom *visitor = enter(Visitor, 1001);
    ASSERT_TRUE(visitor);
    visitor->Chat().frameChatView()->btnLaba->click();
    EXPECT_FALSE(visitor->Notices().Horns().frmLaba());
    EXPECT_TRUE(privatePage(visitor).contains(QStringLiteral("注册用户暂时无法使用此功能，请升级成VIP用户！")));
    const QByteArray sneaky = gbk::encode(QStringLiteral("<FONT STYLE=\"font:10pt 宋体\">偷偷喇叭</FONT>"));
    visitor->Engine()->SendHorn(sneaky.constData(), 0);
    ASSERT_TRUE(sayAndSee(visitor, admin, QStringLiteral("喇叭之后")));
    EXPECT_FALSE(hornPage(admin).contains(QStringLiteral("偷偷喇叭")));
    EXPECT_EQ(p.platform->store().findByNumber(Visitor.number)->coins, 1000);
}

TEST_F(RoomWindowTest, OnlyStaffSystemNoticesGoOutAndTheServiceRefusesTheOthers)
{
    TfrmRoom *owner = enter(Owner, 1001); // level 50 in his room
    TfrmRoom *admin = enter(Admin, 1003); // level 255
    ASSERT_TRUE(owner && admin);

    // The owner's window hides "系统公告"; a client that sends one anyway is refused by the service.
    emit owner->Chat().frameChatView()->popNotify->aboutToShow();
    EXPECT_FALSE(owner->Chat().frameChatView()->miSendSystem->isVisible());
    TfrmSystemNotice *forged = owner->Notices().Horns().SystemNoticeForm();
    forged->hceInput->SetText(QStringLiteral("假的系统公告"));
    forged->btnSendNotice->click();
    ASSERT_TRUE(waitUntil([&] { return privatePage(owner).contains(QStringLiteral("您没有执行此操作的权限。")); }))
        << privatePage(owner).toStdString();
    // The refusal is the service's answer to the owner; a horn he blows after it is heard in the admin's
    // room after anything the forged notice could have sent there.
    EXPECT_FALSE(upperTip(owner).contains(QStringLiteral("假的系统公告")));
    const QByteArray after = gbk::encode(QStringLiteral("<FONT STYLE=\"font:10pt 宋体\">公告之后</FONT>"));
    owner->Engine()->SendHorn(after.constData(), 0);
    ASSERT_TRUE(waitUntil([&] { return hornPage(admin).contains(QStringLiteral("公告之后")); }));
    EXPECT_FALSE(upperTip(admin).contains(QStringLiteral("假的系统公告")));

    // The site master's notice reaches every room, in the top tip strip, behind the red prefix.
    admin->Chat().frameChatView()->btnLaba->click(); // level 255: the horn menu
    admin->Chat().frameChatView()->miSendSystem->trigger();
    TfrmSystemNotice *notice = admin->Notices().Horns().frmSystemNotice();
    ASSERT_TRUE(notice && notice->isVisible());
    notice->hceInput->SetText(QStringLiteral("今晚十点停机维护"));
    notice->btnSendNotice->click();
    ASSERT_TRUE(waitUntil([&] { return upperTip(owner).contains(QStringLiteral("今晚十点停机维护")); }));
    EXPECT_TRUE(upperTip(owner).startsWith(QStringLiteral("【系统通知】：")));
    EXPECT_TRUE(waitUntil([&] { return upperTip(admin).contains(QStringLiteral("今晚十点停机维护")); }));

    // A temporary notice stays in its room and rolls in the lower strip.
    admin->Chat().frameChatView()->btnRoomNotice->click();
    TfrmRoomNotice *temporary = admin->Notices().Horns().frmRoomNotice();
    ASSERT_TRUE(temporary && temporary->isVisible());
    temporary->hceInput->SetText(QStringLiteral("本房间十分钟后开始抽奖"));
    temporary->btnOK->click();
    ASSERT_TRUE(waitUntil([&] { return lowerTip(admin).contains(QStringLiteral("本房间十分钟后开始抽奖")); }));
    // A system notice sent after it reaches the owner's room (in the other strip) after anything the
    // temporary notice could have sent there.
    const QByteArray later = gbk::encode(QStringLiteral("<FONT STYLE=\"font:10pt 宋体\">抽奖之后</FONT>"));
    admin->Engine()->SendSystemNotice(later.constData());
    ASSERT_TRUE(waitUntil([&] { return upperTip(owner).contains(QStringLiteral("抽奖之后")); }));
    EXPECT_FALSE(lowerTip(owner).contains(QStringLiteral("本房间十分钟后开始抽奖")));
}

TEST_F(RoomWindowTest, AnAutoReplyAnswersAPrivateMessageAndAQuickReplyIsEditedAndSent)
{
    TfrmRoom *vip = enter(Vip, 1003);
    TfrmRoom *owner = enter(Owner, 1003);
    TfrmRoom *admin = enter(Admin, 1003); // a third user, who must not learn of the whisper
    ASSERT_TRUE(vip && owner && admin);
    ASSERT_TRUE(waitUntil([&] {
        return lists(vip, Owner.number) && lists(owner, Vip.number) && lists(admin, Vip.number);
    }));
    TframeChatView *vipFrame = vip->Chat().frameChatView();
    vipFrame->PopupMenu = [](QMenu *) {};
    const auto later = [](TfrmRoom *w, qint64 ms) { w->Chat().Now = [w, ms] { return w->EnteredTick() + ms; }; };
    later(vip, 60000);
    later(owner, 60000);

    // The VIP writes an auto reply in the list editor ("编辑回复..." of the auto-reply menu), saved to
    // Reply.dat, and ticks it.
    TRoomReplies &replies = vip->Chat().Replies();
    replies.ExecEditor = [](TfrmReplyEdit *editor) {
        editor->AskText = [](const QString &) { return QStringLiteral("我去吃饭了，稍后回来"); };
        editor->btnAdd->click();
        editor->btnConfirm->click();
        return editor->result() == QDialog::Accepted;
    };
    vipFrame->btnAutoReply->click();
    vipFrame->popAutoReply->actions().last()->trigger();
    EXPECT_EQ(IniFile(folder->path("Reply.dat")).readString("Auto", "1"), QStringLiteral("我去吃饭了，稍后回来"));
    ASSERT_EQ(vipFrame->popAutoReply->actions().size(), 3);
    vipFrame->popAutoReply->actions().first()->trigger();
    ASSERT_TRUE(vipFrame->AutoReplyOn);

    // The owner whispers to the VIP; the VIP's window answers by itself.
    TframeChatView *ownerFrame = owner->Chat().frameChatView();
    ownerFrame->SetChatTarget(Vip.number, vip->Engine()->GetMyUser()->UserNameText());
    ownerFrame->ckStealthily->setChecked(true);
    ownerFrame->hceChat->SetText(QStringLiteral("在吗？"));
    ownerFrame->btnSendMsg->click();
    ASSERT_TRUE(waitUntil([&] { return privatePage(vip).contains(QStringLiteral("在吗？")); }));
    // The answer is a whisper back to the owner alone.
    ASSERT_TRUE(waitUntil([&] { return privatePage(owner).contains(QStringLiteral("我去吃饭了，稍后回来")); }))
        << privatePage(owner).toStdString();
    EXPECT_TRUE(privatePage(owner).contains(QStringLiteral("[自动回复]")));
    EXPECT_TRUE(privatePage(owner).contains(QStringLiteral("对 您 悄悄说")));
    EXPECT_FALSE(publicPage(owner).contains(QStringLiteral("我去吃饭了，稍后回来")));
    // A public line the VIP sends afterwards reaches the third user after anything the VIP sent before it.
    vipFrame->SetChatTarget(0, QStringLiteral("大家"));
    vipFrame->hceChat->SetText(QStringLiteral("大家好"));
    vipFrame->btnSendMsg->click();
    ASSERT_TRUE(waitUntil([&] { return publicPage(admin).contains(QStringLiteral("大家好")); }));
    EXPECT_FALSE(publicPage(admin).contains(QStringLiteral("我去吃饭了，稍后回来"))) << publicPage(admin).toStdString();
    EXPECT_FALSE(privatePage(admin).contains(QStringLiteral("我去吃饭了，稍后回来")));

    // Switched off, the next whisper gets no answer.
    vipFrame->btnAutoReply->click();
    EXPECT_FALSE(vipFrame->AutoReplyOn);
    later(owner, 70000);
    ownerFrame->hceChat->SetText(QStringLiteral("还在吗？"));
    ownerFrame->btnSendMsg->click();
    ASSERT_TRUE(waitUntil([&] { return privatePage(vip).contains(QStringLiteral("还在吗？")); }));
    // An automatic answer would have gone out while the whisper was shown, before this line.
    ASSERT_TRUE(sayAndSee(vip, owner, QStringLiteral("吃完了")));
    EXPECT_EQ(privatePage(owner).count(QStringLiteral("我去吃饭了，稍后回来")), 1);

    // A quick reply from the send button's menu goes out like typed chat.
    replies.ExecEditor = [](TfrmReplyEdit *editor) {
        editor->AskText = [](const QString &) { return QStringLiteral("欢迎光临\\e105"); };
        editor->btnAdd->click();
        editor->btnConfirm->click();
        return true;
    };
    vipFrame->popShortCutReply->actions().last()->trigger();
    ASSERT_EQ(vipFrame->popShortCutReply->actions().size(), 3);
    later(vip, 80000);
    vipFrame->popShortCutReply->actions().first()->trigger();
    ASSERT_TRUE(waitUntil([&] { return publicPage(owner).contains(QStringLiteral("欢迎光临")); }));
    const QStringList lines = owner->Chat().frameChatView()->hcvPublic->ShownLines();
    EXPECT_TRUE(lines.last().contains(QStringLiteral("Emotions/5.gif"))) << lines.last().toStdString();
    EXPECT_EQ(TReply(TReply::ShortCut, folder->path("Reply.dat")).Texts(), QStringList({"欢迎光临\\e105"}));
}

// Hostile horn and notice texts from a client that bypasses the dialogs: no markup takes effect, no script
// runs, no picture is fetched from the network or read from outside the program folder, no link but the
// engine's own user links appears, in the horn view and in the tip strips of another user's window.
TEST_F(RoomWindowTest, HostileHornAndNoticeTextsStayInert)
{
    QTcpServer bait; // any fetch of a hostile address would knock here
    ASSERT_TRUE(bait.listen(QHostAddress::LocalHost));
    const QString net = QStringLiteral("http://127.0.0.1:%1").arg(bait.serverPort());
    TfrmRoom *vip = enter(Vip, 1003);
    TfrmRoom *admin = enter(Admin, 1003);
    ASSERT_TRUE(vip && admin);

    const QStringList hostile = {
        QStringLiteral("<script>alert('horn')</script>脚本"),
        QStringLiteral("<img src=\"%1/a.png\">远程图片").arg(net),
        QStringLiteral("<img src=\"file:///etc/passwd\">本地文件"),
        QStringLiteral("<a href=\"javascript:alert(1)\">脚本链接</a>"),
        QStringLiteral("<a href=\"file:///etc/passwd\">文件链接</a>"),
        QStringLiteral("<a href=\"rm:agree_10005\">伪造同意</a>"),
        QStringLiteral("<FONT STYLE=\"background-image:url(%1/b.png)\">样式图片</FONT>").arg(net),
        QStringLiteral("<FONT STYLE=\"color:red\" onclick=\"x()\">事件属性</FONT>"),
        QStringLiteral("<FONT STYLE=\"color:red\">未闭合"),
        QStringLiteral("<table><tr><td>表格</td></tr></table>"),
        QStringLiteral("<iframe src=\"%1/\"></iframe>框架").arg(net),
    };
    for (const QString &text : hostile) {
        const QByteArray bytes = gbk::encode(text);
        vip->Engine()->SendHorn(bytes.constData(), 0);
    }
    // The admin relays nothing but sends the same as a temporary notice (tips show notices).
    for (const QString &text : hostile) {
        const QByteArray bytes = gbk::encode(text);
        admin->Engine()->SendRoomNotice(bytes.constData());
    }
    ASSERT_TRUE(waitUntil([&] { return hornPage(admin).contains(QStringLiteral("框架")); })) << hornPage(admin).toStdString();
    ASSERT_TRUE(waitUntil([&] { return lowerTip(vip).contains(QStringLiteral("框架")); }));
    QTest::qWait(300);

    QStringList links, pictures;
    scan(admin->Notices().ChatHorn()->document(), links, pictures);
    for (const QString &link : links)
        EXPECT_TRUE(link.startsWith(QStringLiteral("id:"))) << link.toStdString();
    for (const QString &picture : pictures)
        EXPECT_FALSE(ChatPicturePath(picture, ProgramDir()).isEmpty()) << picture.toStdString();
    // The markup shows as text: the reader sees what was sent, nothing acts on it.
    const QString page = hornPage(admin);
    for (const char *shown : {"<script>alert('horn')</script>", "<img src=", "<a href=\"javascript:alert(1)\">",
                              "onclick=", "<table>", "<iframe"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(shown))) << shown;

    // The last notice's tip, with the same checks.
    QStringList tipLinks, tipPictures;
    scan(vip->Chat().frameChatView()->RollingTipPanel->Document(), tipLinks, tipPictures);
    for (const QString &link : tipLinks)
        EXPECT_TRUE(link.startsWith(QStringLiteral("id:"))) << link.toStdString();
    EXPECT_TRUE(tipPictures.isEmpty());
    EXPECT_TRUE(lowerTip(vip).contains(QStringLiteral("<iframe")));
    EXPECT_FALSE(bait.hasPendingConnections()) << "nothing was fetched from the network";
}
