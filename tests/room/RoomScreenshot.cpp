// Screenshot of a room window in use (not a test): an in-process platform on loopback, the demo owner's room
// window in room 1001, five more demo users entering, public chat, a whisper, a horn line and
// the room's own lines. Writes the window to a PNG.
//   room_screenshot [output.png]
#include "E2eSupport.h"
#include "RoomTestSupport.h"

#include "ChatViewFrame.h"
#include "HtmlChatView.h"
#include "LoginHintForm.h"
#include "MaskOffSet.h"
#include "ResModule.h"
#include "RoomForm.h"
#include "Session.h"
#include "UserListPanel.h"
#include "HtmlChatEdit.h"

#include "CommonServices.h"

#include <QApplication>
#include <QFontDatabase>
#include <QCheckBox>
#include <QPushButton>
#include <QScreen>

#include <cstdio>
#include <memory>

namespace {

// Wraps text in a FONT tag whose STYLE attribute is the given style, reading both as UTF-8 so the
// Chinese literals arrive as written: chat("color:#000000", "hi") gives <FONT
// STYLE="color:#000000">hi</FONT>.
QString chat(const char *style, const char *text)
{
    return QStringLiteral("<FONT STYLE=\"%1\">%2</FONT>").arg(QString::fromUtf8(style), QString::fromUtf8(text));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // With no argument the image goes to room.png in the working directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("room.png");
    MapChineseFonts();

    roomtest::RoomPlatform platform;
    // A platform that failed to start ends the run with exit code 1 before any window is made.
    if (!platform.started) {
        std::fprintf(stderr, "platform: %s\n", qPrintable(platform.startError));
        return 1;
    }
    e2e::ProgramFolder folder(platform);
    for (const char *name : {"SkinRes", "Filter.txt", "Dat"})
        QFile::link(QStringLiteral(QV_PROGRAM_DIR "/") + QLatin1String(name), folder.path(QLatin1String(name)));
    // The mask and resource globals must exist before the room window is built, and the skin needs
    // gResModule, so these three steps keep this order.
    gMaskOffSet = new TMaskOffSet;
    gResModule = new TgResModule;
    gResModule->applySkin1(app);

    QWidget hall;
    frmLoginHint = new TfrmLoginHint(&hall);

    TRoomOpening o;
    o.RoomNumber = 1001;
    o.Account = roomtest::Owner.number;
    o.Port = platform.roomPort();
    o.PasswordDigest = loginpkt::PasswordDigest(QString::fromLatin1(roomtest::Owner.password));
    o.Servers = {roomtest::loopback()};
    // A QPointer, so the checks below see null if the window is deleted while waiting.
    QPointer<TfrmRoom> room = OpenRoom(&hall, o);
    if (!room || !roomtest::waitUntil([&] { return room && room->isVisible(); })) {
        std::fprintf(stderr, "the room window did not enter\n");
        return 1;
    }

    std::vector<std::unique_ptr<roomtest::RoomClient>> others;
    // A client whose engine is missing or whose entry fails is dropped, so fewer than five may
    // remain.
    for (const roomtest::Demo &who : {roomtest::Visitor, roomtest::Vip, roomtest::Manager, roomtest::Host, roomtest::Admin}) {
        auto c = std::make_unique<roomtest::RoomClient>();
        if (c->engine && c->enterAndWait(platform.roomPort(), 1001, who.number, QString::fromLatin1(who.password)))
            others.push_back(std::move(c));
    }
    // Six is the owner plus the five others; the result is not checked, so the shot is taken
    // either way.
    roomtest::waitUntil([&] { return room->pnlUserList->UserList().Count() >= 6; });

    // The condition is never true, so each pause always runs its full timeout of 150, letting
    // lines arrive in order.
    auto pause = [] { roomtest::waitUntil([] { return false; }, 150); };
    // The lines use indexes 0 to 4, so they are sent only when all five clients entered.
    if (others.size() >= 5) {
        others[0]->say(chat("font:10pt 宋体; color:#000000", "大家好，第一次来欢乐大厅"));
        pause();
        others[3]->say(chat("font:bold 11pt 宋体; color:#C0306A", "欢迎欢迎！今晚八点有音乐会哦"));
        pause();
        others[1]->say(chat("font:10pt 宋体; color:#1F5FB8", "主持人唱得真好听"));
        pause();
        others[2]->say(chat("font:10pt 宋体; color:#208040", "请大家文明聊天，禁止刷屏。"), 0, QString());
        pause();
        others[1]->say(chat("font:10pt 宋体; color:#8A2BE2", "小王，晚上一起听歌吗？"), 10004, QStringLiteral("室主小王"), true);
        pause();
        const QByteArray horn = gbk::encode(chat("font:bold 10pt 宋体; color:#D8201A", "蓝色会员祝大家周末愉快！"));
        others[1]->engine->SendHorn(horn.constData(), 0);
        pause();
        others[4]->say(chat("font:10pt 宋体; color:#000000", "站长来巡房了，大家玩得开心"));
        pause();
    }
    room->frameChatView->SetChatTarget(10002, QStringLiteral("蓝色会员"));
    room->frameChatView->ckStealthily->setChecked(true);
    // A fixed clock gives the owner's own line the same time on every run.
    room->Now = [] { return qint64(1) << 40; };
    room->frameChatView->hceChat->SetText(QStringLiteral("好呀，八点见！"));
    room->frameChatView->btnSendMsg->click();
    // This second text is left unsent, so the shot shows a typed line in the edit box.
    room->frameChatView->hceChat->SetText(QStringLiteral("我在主持麦上等你们"));
    roomtest::waitUntil([] { return false; }, 800);

    const QImage shot = room->grab().toImage();
    if (!shot.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s %dx%d\n", qPrintable(out), shot.width(), shot.height());
    room->close();
    // Deferred deletes from close run here, before the clients and globals the window may still
    // use are destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    others.clear();
    delete frmLoginHint;
    delete gResModule;
    gResModule = nullptr;
    delete gMaskOffSet;
    gMaskOffSet = nullptr;
    return 0;
}
