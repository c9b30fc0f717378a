// Pictures of the room settings dialog's pages, the personal settings and the face picker (not a test), with
// the program folder's skin and head pictures, filled as a room master of 欢乐大厅 sees them:
//   settings_screenshot <prefix>   writes <prefix>-action.png, -welcome.png, -notify.png, -myinfo.png, -face.png
#include "CommonServices.h"
#include "MyInfoSetForm.h"
#include "ResModule.h"
#include "RoomInfoForm.h"
#include "SelectFace.h"

#include "LoginPackets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <cstdio>

namespace {

// Repaints at once and drains pending events so the grab shows the page just selected, not the
// previous one. A failed write is printed and returned, but main goes on to the remaining
// pictures.
bool save(QWidget *w, const QString &file)
{
    w->repaint();
    QCoreApplication::processEvents();
    const bool ok = w->grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without an argument the pictures are written to the working directory as
    // settings-action.png, settings-welcome.png and so on.
    const QString prefix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("settings");
    SetProgramDir(QStringLiteral(QV_PROGRAM_DIR "/"));
    MapChineseFonts();
    TgResModule res;
    // The skin goes onto the application before any dialog is made, so each dialog is styled when
    // it is first shown.
    res.applySkin1(app);

    TRoomData room{};
    room.RoomID = 1001;
    room.SetRoomNameText(QStringLiteral("欢乐大厅"));
    room.MasterID = 10004;
    room.ViceMaster1 = 10003;
    room.ViceMaster3 = 10006;
    room.SetPasswordText(QStringLiteral("huanle2026"));
    room.GiftSpeed = 100;
    room.AllowDice = 1;
    room.FreePubMicQueue = 1;
    room.FreePriMic = 1;
    room.AllowColorWord = 1;
    room.PubChatEnabled = 1;
    room.PriChatEnabled = 1;
    room.RoomNoticeEnabled = 1;
    room.EnterInfoEnabled = 0;
    TRoomNoticeData notices{};
    notices.SetWelcomeTextText(QStringLiteral("欢迎来到欢乐大厅，祝您聊天愉快！{style}font:bold 12pt 宋体;color:#C00000"));
    notices.SetNoticeText(1, QStringLiteral("<font color=red>本周六晚八点：K歌大赛，欢迎报名！</font>"));
    notices.SetNoticeText(2, QStringLiteral("请文明聊天，禁止刷屏和广告。"));

    TfrmRoomInfo info;
    info.Fill(room, notices, 50, 100);
    info.show();
    // The first picture is the dialog's opening page. The next two switch tabs on the same window
    // before grabbing, so all three show one filled dialog.
    bool ok = save(&info, prefix + QStringLiteral("-action.png"));
    info.pcRoomInfo->setCurrentWidget(info.tbWelcomeManage);
    // save comes first in the expression so every picture is still attempted after an earlier
    // failure; writing ok && save would skip the rest.
    ok = save(&info, prefix + QStringLiteral("-welcome.png")) && ok;
    info.pcRoomInfo->setCurrentWidget(info.tbNotifyManage);
    ok = save(&info, prefix + QStringLiteral("-notify.png")) && ok;

    TfrmSelectFace *picker = TfrmSelectFace::Instance();
    TfrmMyInfoSet myInfo(nullptr, &res.FaceList, picker);
    // The dialog lives on main's stack, so a close must not also delete it.
    myInfo.setAttribute(Qt::WA_DeleteOnClose, false);
    myInfo.Fill(10004, 7, loginpkt::PasswordDigest(QStringLiteral("demo10004")), QStringLiteral("欢乐室主"));
    // The password change is switched on and the old password typed, so that the picture includes
    // those fields.
    myInfo.ChkModifyPwd->click();
    myInfo.edtOldPwd->setText(QStringLiteral("demo10004"));
    myInfo.show();
    ok = save(&myInfo, prefix + QStringLiteral("-myinfo.png")) && ok;

    picker->SetFaces(&res.FaceList);
    picker->ShowAt(100, 100);
    QWidget *grid = picker->Grid();
    // The point (184, 61) lies 20 pixels into the fifth column and second row when cells are 41
    // pixels apart. The button-less move is a hover over that face.
    const QPointF at(4 * 41 + 20, 1 * 41 + 20);
    QMouseEvent over(QEvent::MouseMove, at, grid->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &over);
    ok = save(picker, prefix + QStringLiteral("-face.png")) && ok;
    picker->hide();
    // The picker is a shared instance. Its pointer to res.FaceList is cleared here, before res is
    // destroyed at the end of main.
    picker->SetFaces(nullptr);
    return ok ? 0 : 1;
}
