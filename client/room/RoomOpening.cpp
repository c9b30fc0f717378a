// How the hall opens a room window.
#include "RoomForm.h"

#include "CommonServices.h"
#include "LoginHintForm.h"
#include "RoomRules.h"

using namespace roomrules;

// ---- Opening from the hall ----------------------------------------------------------------------------------------

TfrmRoom *OpenRoom(QWidget *hall, const TRoomOpening &opening)
{
    // A room number that already has a window returns nullptr, the same as a failed creation, so
    // the caller cannot tell the two apart.
    if (TfrmRoom::FindRoom(opening.RoomNumber))
        return nullptr;
    // The session's creation hint (the hall's), when the context has one.
    TfrmLoginHint *hint = opening.Context.Hint();
    if (hint) {
        // The hall becomes the hint's owner only when the hint has none yet.
        if (!hint->Hall())
            hint->SetHall(hall);
        hint->SetText(QStringLiteral("正在创建房间..."));
        hint->ShowForHall();
    }
    QString error;
    TfrmRoom *room = TfrmRoom::Create(opening.Context, &error);
    if (!room) {
        WriteLog(QStringLiteral("room %1 cannot be created: %2").arg(QString::number(opening.RoomNumber), error));
        QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"),
                        QStringLiteral("重要组件丢失，创建房间失败，请重新安装软件！"), QMessageBox::Ok, hall);
        box.exec();
        // On failure the hint is hidden here, because no room exists to hide it later.
        if (hint)
            hint->Hide();
        return nullptr;
    }
    if (hint)
        hint->AttachRoom(room);
    room->SetOwnerWindow(hall);
    room->SetCloseCallback(opening.OnClose);
    // Servers and the reconnect interval are set before Start. For example, 3 servers give 3 x
    // 8000 = 24000 ms.
    for (uint32_t server : opening.Servers)
        room->AddServer(server);
    room->SetReconnectInterval(ReconnectInterval(int(opening.Servers.size())));
    room->Start(opening.RoomNumber, opening.Account, opening.Hidden, opening.Port, opening.PasswordDigest,
                opening.RoomPassword);
    return room;
}
