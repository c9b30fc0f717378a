// How the hall opens a room window, and the room's message boxes that run no event loop of their own.
#include "RoomForm.h"

#include "CommonServices.h"
#include "LoginHintForm.h"
#include "RoomRules.h"

using namespace roomrules;

void ShowBoxWithoutLoop(QMessageBox::Icon icon, const QString &caption, const QString &text, QWidget *parent)
{
    auto *box = new QMessageBox(icon, caption, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText); // the room service's words (a reason for being sent out, say)
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal); // as modal as exec() made it, without its loop
    box->show();
}

// ---- Opening from the hall ----------------------------------------------------------------------------------------

TfrmRoom *OpenRoom(QWidget *hall, const TRoomOpening &opening)
{
    if (TfrmRoom::FindRoom(opening.RoomNumber))
        return nullptr;
    if (frmLoginHint) {
        if (!frmLoginHint->Hall())
            frmLoginHint->SetHall(hall);
        frmLoginHint->SetText(QStringLiteral("正在创建房间..."));
        frmLoginHint->ShowForHall();
    }
    QString error;
    TfrmRoom *room = TfrmRoom::Create(opening.Context, &error);
    if (!room) {
        WriteLog(QStringLiteral("room %1 cannot be created: %2").arg(QString::number(opening.RoomNumber), error));
        QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"),
                        QStringLiteral("重要组件丢失，创建房间失败，请重新安装软件！"), QMessageBox::Ok, hall);
        box.exec();
        if (frmLoginHint)
            frmLoginHint->Hide();
        return nullptr;
    }
    if (frmLoginHint)
        frmLoginHint->AttachRoom(room);
    room->SetOwnerWindow(hall);
    room->SetCloseCallback(opening.OnClose);
    for (uint32_t server : opening.Servers)
        room->AddServer(server);
    room->SetReconnectInterval(ReconnectInterval(int(opening.Servers.size())));
    room->Start(opening.RoomNumber, opening.Account, opening.Hidden, opening.Port, opening.PasswordDigest,
                opening.RoomPassword);
    return room;
}
