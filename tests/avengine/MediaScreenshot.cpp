// Screenshot of a room with sound and picture for real (not a test): a platform with its media server, the
// demo owner's room window in room 1001, and the host, another client, on public microphone 1 sending the
// synthetic picture and tone; the owner takes microphone 2 from his window. After a few seconds the window
// shows the host's moving picture with its spectrum bars and the owner's own picture, and is written to a PNG.
// Runs only inside a network namespace of its own (tests/avengine/in-media-netns.sh), like the media tests:
//   in-media-netns.sh media_screenshot [output.png]
#include "E2eSupport.h"
#include "MediaTestSupport.h"
#include "TestRoomContext.h"

#include "AVShowFrame.h"
#include "LoginHintForm.h"
#include "MaskOffSet.h"
#include "ResModule.h"
#include "RoomChat.h"
#include "RoomForm.h"
#include "RoomGifts.h"
#include "RoomMics.h"
#include "RoomNotices.h"
#include "RoomSettingsPane.h"
#include "RoomUsers.h"
#include "RoomPanels.h"
#include "UserListPanel.h"

#include <QApplication>
#include <QLabel>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("media-room.png");
    MapChineseFonts();
    qputenv("QV_AV_SYNTHETIC", "1");
    if (qEnvironmentVariable("QV_AV_AUDIO_SINK").isEmpty())
        qputenv("QV_AV_AUDIO_SINK", "fakesink sync=true");

    mediatest::MediaPlatform platform;
    if (!platform.ready()) {
        std::fprintf(stderr, "media platform: %s\n", qPrintable(platform.problem()));
        return 1;
    }
    e2e::ProgramFolder folder(platform);
    for (const char *name : {"SkinRes", "Filter.txt", "Dat", "Seal", "libAVEngine.so"})
        QFile::link(QStringLiteral(QV_PROGRAM_DIR "/") + QLatin1String(name), folder.path(QLatin1String(name)));
    TestRoomValues values;
    values.res = std::make_unique<TgResModule>();
    values.res->applySkin1(app);

    QWidget hall;
    values.hint = new TfrmLoginHint(&hall, values.res->resDll());
    TRoomOpening o;
    o.Context = values.Context();
    o.RoomNumber = 1001;
    o.Account = roomtest::Owner.number;
    o.Port = platform.roomPort();
    o.PasswordDigest = loginpkt::PasswordDigest(QString::fromLatin1(roomtest::Owner.password));
    o.Servers = {roomtest::loopback()};
    QPointer<TfrmRoom> room = OpenRoom(&hall, o);
    if (!room || !roomtest::waitUntil([&] { return room && room->isVisible(); }, 10000)) {
        std::fprintf(stderr, "the room window did not enter\n");
        return 1;
    }

    // The host on the first public microphone, publishing from an engine of his own.
    roomtest::RoomClient host;
    if (!host.enterAndWait(platform.roomPort(), 1001, roomtest::Host.number, QString::fromLatin1(roomtest::Host.password))) {
        std::fprintf(stderr, "the host did not enter\n");
        return 1;
    }
    roomtest::waitUntil([&] { return !mediatest::keyOf(host).isEmpty(); });
    host.engine->OpenMic(1);
    roomtest::waitUntil([&] { return mediatest::streamOf(host, roomtest::Host.number) != 0; });
    mediatest::AV hostCamera;
    hostCamera.open(mediatest::keyOf(host), mediatest::streamOf(host, roomtest::Host.number), true);

    // The owner takes the second one from his window's microphone menu.
    for (QAction *a : room->Mics().frameUserCtr()->MicActions())
        if (a->data().toInt() == 1) {
            a->trigger();
            break;
        }
    const bool shown = roomtest::waitUntil([&] {
        return room->Mics().frameAV1()->ShownUserID() == roomtest::Host.number && room->Mics().frameAV2()->ShownUserID() == roomtest::Owner.number
               && room->Mics().frameAV1()->imgFlash->isHidden() && room->Mics().frameAV2()->imgFlash->isHidden();
    }, 15000);
    if (!shown)
        std::fprintf(stderr, "no picture in the slots (%s)\n", qPrintable(platform.janusLog().right(600)));
    // Let the pictures move and the bars fill.
    roomtest::waitUntil([] { return false; }, 2500);
    const QImage shot = room->grab().toImage();
    if (!shot.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s %dx%d\n", qPrintable(out), shot.width(), shot.height());
    room->close();
    return shown ? 0 : 1;
}
