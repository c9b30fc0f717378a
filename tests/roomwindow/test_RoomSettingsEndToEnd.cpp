// Room settings and personal settings through the platform: real room windows and engines against the
// room service, with the dialogs driven through their controls.
#include "RoomWindowSupport.h"

#include "AccountStore.h"
#include "MyInfoSetForm.h"
#include "RoomInfoForm.h"
#include "RoomSecret.h"
#include "HtmlChatEdit.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextBrowser>
#include <QToolButton>

using namespace roomwin;
using roomtest::Event;

namespace {

const Demo Visitor = roomtest::Visitor; // 10001, level 1, rank 100
const Demo Vip = roomtest::Vip;         // 10002
const Demo Manager = roomtest::Manager; // 10003, manager of 1001
const Demo Host = roomtest::Host;       // 10006, level 1, rank 2010

// Sets up real room windows against the platform's room service; appoint edits the room store
// before anyone enters, so the entry data already carries the new master.
class RoomSettingsEndToEnd : public RoomWindowTest
{
protected:
    // Makes an account the master (or a vice master) of a room in the store before anyone enters.
    void appoint(int room, quint32 master, quint32 vice1 = 0)
    {
        // Copies the stored record so every other field is saved back unchanged; a vice1 of 0
        // clears the first vice slot.
        RoomRecord r = *p.platform->roomStore().find(room);
        r.info.master = master;
        r.info.vice[0] = vice1;
        ASSERT_TRUE(p.platform->roomStore().save(r));
    }
};

} // namespace

TEST_F(RoomSettingsEndToEnd, AMasterRenamesTheRoomAndSwitchesAndAnotherClientFollows)
{
    appoint(1003, Visitor.number);
    TfrmRoom *master = enter(Visitor, 1003);
    TfrmRoom *guest = enter(Vip, 1003);
    ASSERT_TRUE(master && guest);
    // The 室主 button must be visible before it is clicked, or the click would test nothing.
    ASSERT_TRUE(master->SettingsPane().btnRoomOwnerSetting()->isVisibleTo(master)) << "a master sees 室主";

    master->SettingsPane().btnRoomOwnerSetting()->click();
    TfrmRoomInfo *dialog = master->SettingsPane().frmRoomInfo();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->editRoomName->text(), QStringLiteral("情感驿站"));
    dialog->editRoomName->setText(QStringLiteral("深夜电台"));
    // Checking SwDisablePubChat turns the room's public chat off; the note goes into the first
    // notice memo.
    dialog->switches[roomsettings::SwDisablePubChat]->setChecked(true);
    dialog->pcRoomInfo->setCurrentWidget(dialog->tbNotifyManage);
    dialog->MemoNotify[0]->setPlainText(QStringLiteral("今晚九点开播"));
    dialog->btnOK->click();

    // The other window shows the new name and its note; its engine's switch is off, so its chat is held back.
    ASSERT_TRUE(waitUntil([&] { return guest->SettingsPane().lblRoomName()->text() == QStringLiteral("(1003)深夜电台"); }))
        << guest->SettingsPane().lblRoomName()->text().toStdString();
    EXPECT_EQ(master->SettingsPane().lblRoomName()->text(), QStringLiteral("(1003)深夜电台"));
    EXPECT_EQ(+guest->Engine()->GetRoomData()->PubChatEnabled, 0);
    ASSERT_TRUE(waitUntil([&] { return guest->Notices().HTMLRoomNote()->toPlainText().contains(QStringLiteral("今晚九点开播")); }));
    EXPECT_TRUE(waitUntil([&] { return privatePage(master).contains(QStringLiteral("房间设置已保存。")); }));
    // The clock is moved to 60 s after entry, so the visitor's ten-second wait cannot be what
    // refuses the send.
    guest->Chat().Now = [guest] { return guest->EnteredTick() + 60000; };
    guest->Chat().frameChatView()->hceChat->SetText(QStringLiteral("还能说话吗"));
    guest->Chat().frameChatView()->btnSendMsg->click();
    EXPECT_TRUE(privatePage(guest).contains(QStringLiteral("本房间不允许公聊！")));
    // The store must hold the new name, the switch and the note, not only the windows.
    const auto stored = p.platform->roomStore().find(1003);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->info.name, QStringLiteral("深夜电台"));
    EXPECT_EQ(stored->info.pubChatEnabled, 0);
    EXPECT_EQ(stored->notices.notice[0], QStringLiteral("今晚九点开播"));
}

TEST_F(RoomSettingsEndToEnd, TheServiceRefusesWhatTheEditorMayNotChange)
{
    // 10006 is vice master 1 (level 49): vice masters 1 and 2 and the master are not his to change.
    appoint(1003, Visitor.number, Host.number);
    auto vice = other(Host, 1003);
    auto manager = other(Manager, 1001);
    ASSERT_TRUE(vice->engine && manager->engine);
    // The fourth number of OnRoomEntered is the entry level, 49 for vice master 1.
    EXPECT_EQ(vice->sink.find("OnRoomEntered")->num(4), 49);

    const RoomRecord before = *p.platform->roomStore().find(1003);
    TRoomData room = *vice->engine->GetRoomData();
    room.ViceMaster2 = Manager.number;        // not his
    room.SetRoomNameText(QStringLiteral("副室主改名")); // his, but travels with the refused field
    // One field that is not his makes the service refuse the whole save, so the rename that
    // travels with it is dropped too.
    vice->engine->SaveRoomSettings(&room, 1, vice->engine->GetRoomNotices(), 0);
    ASSERT_TRUE(vice->sink.waitForLine(QStringLiteral("您无权修改其中的部分房间设置，房间设置没有保存。")));
    room = *vice->engine->GetRoomData();
    room.MasterID = Host.number;
    vice->engine->SaveRoomSettings(&room, 1, vice->engine->GetRoomNotices(), 0);
    // A second refused save, this time of MasterID, must produce a second refusal line, and the
    // stored info must equal the snapshot.
    EXPECT_TRUE(waitUntil([&] { return vice->sink.lines().filter(QStringLiteral("房间设置没有保存")).size() == 2; }));
    const RoomRecord after = *p.platform->roomStore().find(1003);
    EXPECT_EQ(after.info, before.info);

    // What is his goes through.
    room = *vice->engine->GetRoomData();
    // The third vice slot and the dice switch are within a vice master's rights, so this save goes
    // through.
    room.ViceMaster3 = Vip.number;
    room.AllowDice = 1;
    vice->engine->SaveRoomSettings(&room, 1, vice->engine->GetRoomNotices(), 0);
    ASSERT_TRUE(vice->sink.waitForLine(QStringLiteral("房间设置已保存。")));
    EXPECT_EQ(p.platform->roomStore().find(1003)->info.vice[2], quint32(Vip.number));

    // A room manager (level 30) may not save settings at all, whatever his client sends.
    TRoomData managed = *manager->engine->GetRoomData();
    managed.SetRoomNameText(QStringLiteral("管理员改名"));
    manager->engine->SaveRoomSettings(&managed, 1, manager->engine->GetRoomNotices(), 0);
    ASSERT_TRUE(manager->sink.waitForLine(QStringLiteral("您不是本房间房主，不能修改房间信息！")));
    EXPECT_EQ(p.platform->roomStore().find(1001)->info.name, QStringLiteral("欢乐大厅"));
}

TEST_F(RoomSettingsEndToEnd, ANewNicknameAndFaceShowInAnotherClientsList)
{
    TfrmRoom *me = enter(Visitor, 1003);
    TfrmRoom *watcher = enter(Vip, 1003);
    ASSERT_TRUE(me && watcher);
    // Waits until the watcher lists the user, so the later change is seen as an update to an
    // existing entry.
    ASSERT_TRUE(waitUntil([&] { return lists(watcher, Visitor.number); }));

    me->SettingsPane().btnModifyInfo()->click();
    TfrmMyInfoSet *dialog = me->SettingsPane().frmMyInfoSet();
    ASSERT_TRUE(dialog);
    dialog->edtNickName->setText(QStringLiteral("夜猫子"));
    dialog->SetFace(12);
    dialog->btnOK->click();

    ASSERT_TRUE(waitUntil([&] {
        const TUserListEntry *e = watcher->Users().pnlUserList()->FindUser(Visitor.number);
        return e && e->UserName == QStringLiteral("夜猫子");
    }));
    EXPECT_EQ(watcher->Users().pnlUserList()->FindUser(Visitor.number)->FaceIndex, 12);
    EXPECT_TRUE(waitUntil([&] { return me->SettingsPane().lblName()->text() == QStringLiteral("夜猫子"); }));
    EXPECT_EQ(p.platform->store().findByNumber(Visitor.number)->nickname, QStringLiteral("夜猫子"));
    // The password did not change: the window keeps the digest it entered with.
    EXPECT_EQ(me->Entry().PasswordDigest, loginpkt::PasswordDigest(QStringLiteral("demo10001")));
}

TEST_F(RoomSettingsEndToEnd, APasswordChangeLetsTheUserInWithTheNewPasswordOnly)
{
    TfrmRoom *me = enter(Visitor, 1003);
    ASSERT_TRUE(me);
    me->SettingsPane().btnModifyInfo()->click();
    TfrmMyInfoSet *dialog = me->SettingsPane().frmMyInfoSet();
    ASSERT_TRUE(dialog);
    dialog->ChkModifyPwd->click();
    dialog->edtOldPwd->setText(QStringLiteral("demo10001"));
    dialog->edtNewPwd->setText(QStringLiteral("夜里的新密码"));
    dialog->edtAffirmPwd->setText(QStringLiteral("夜里的新密码"));
    dialog->btnOK->click();

    const QString newDigest = loginpkt::PasswordDigest(QStringLiteral("夜里的新密码"));
    // On success the window's entry digest switches to the new password, so later reconnects use
    // it.
    ASSERT_TRUE(waitUntil([&] { return me->Entry().PasswordDigest == newDigest; }));
    EXPECT_TRUE(privatePage(me).contains(QStringLiteral("个人资料修改成功。")));

    // The login service: the new password signs in, the old one no longer does.
    for (const auto &[password, accepted] : {std::pair{"夜里的新密码", true}, std::pair{"demo10001", false}}) {
        platformtest::LoginClient login;
        ASSERT_TRUE(login.connectTo(p.loginPort()));
        const auto reply = login.request(platformtest::loginRequest(QStringLiteral("10001"), QString::fromUtf8(password)));
        ASSERT_TRUE(reply);
        const auto parsed = loginpkt::ParseLoginReply(*reply);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->error.isEmpty(), accepted) << password << " " << parsed->error.toStdString();
    }
    // The room service likewise.
    roomtest::RoomClient old;
    EXPECT_FALSE(old.enterAndWait(p.roomPort(), 1002, Visitor.number, QStringLiteral("demo10001")));
    roomtest::RoomClient fresh;
    EXPECT_TRUE(fresh.enterAndWait(p.roomPort(), 1002, Visitor.number, QStringLiteral("夜里的新密码")));
    // The store keeps a salted key, not the digest.
    const auto record = p.platform->store().passwordRecord(Visitor.number);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->contains(newDigest));
}

TEST_F(RoomSettingsEndToEnd, RoomPasswordsAreEncipheredAtRestAndStillOpenTheRoom)
{
    // The demo room 1004 has the password vip1004: the table holds only a cipher text.
    const QString file = p.platform->store().databaseFile();
    {
        // A separately named connection reads the file directly; the inner scope destroys it
        // before removeDatabase, as Qt requires.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT password FROM rooms WHERE number = 1004")) && q.next());
        const QString stored = q.value(0).toString();
        EXPECT_TRUE(stored.startsWith(RoomSecret::prefix())) << stored.toStdString();
        EXPECT_FALSE(stored.contains(QStringLiteral("vip1004")));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    const QString keyFile = QFileInfo(file).absoluteDir().filePath(RoomSecret::keyFileName());
    ASSERT_TRUE(QFile::exists(keyFile));
    // The key file may carry no permission bits beyond reading and writing by its owner.
    EXPECT_EQ(QFile::permissions(keyFile) & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                             | QFileDevice::WriteUser),
              QFileDevice::Permissions());

    roomtest::RoomClient wrong;
    // A wrong room password is refused, while the plain password still opens the room, so the
    // enciphering at rest is undone on entry.
    EXPECT_FALSE(wrong.enterAndWait(p.roomPort(), 1004, Visitor.number, QStringLiteral("demo10001"), QStringLiteral("nope")));
    roomtest::RoomClient right;
    EXPECT_TRUE(right.enterAndWait(p.roomPort(), 1004, Visitor.number, QStringLiteral("demo10001"), QStringLiteral("vip1004")));
}
