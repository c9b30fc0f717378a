#pragma once
// The temporary notice dialog "临时公告": a manager's notice to the room, at most 800 bytes, in the stored
// "RoomNotice" font. The room also relays texts through it (inserted into the box and sent at once).
#include "NoticeDialog.h"

#include <functional>

class TfrmRoomNotice : public TNoticeDialog
{
    Q_OBJECT
public:
    using TSendNoticeEvent = std::function<void(const QString &html)>;

    TfrmRoomNotice(TUserFont *fonts, const TUserSettings &settings, QWidget *parent = nullptr);

    TSendNoticeEvent OnSendNotice;

    QLabel *lblTitle;
    QPushButton *btnOK;

protected:
    void fire(const QString &chatText) override;
};
