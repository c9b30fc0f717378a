#pragma once
// The room's broadcast controls: the horn button and its menu ("小喇叭", "系统公告"), the temporary notice
// button, relaying a text as a temporary notice, and the three sending dialogs behind them (each created on
// first need, owned by the room window, kept and reused). The dialogs' sends go to the engine's SendHorn,
// SendRoomNotice and SendSystemNotice; the room service decides again who may send what and charges horns.
// Refusals are system lines in the private view.
#include <QString>

class QWidget;
class TframeChatView;
class TNoticeDialog;
class TfrmLaba;
class TfrmRoomNotice;
class TfrmSystemNotice;
class TRoomChat;
struct TRoomContext;

class TRoomHorns
{
public:
    TRoomHorns(TRoomContext &context, QWidget *window, TRoomChat *chat);

    // The horn button: below level 236 as the horn item, otherwise the horn menu.
    void btnLabaClick();
    // The horn menu opening: "系统公告" only for levels 235 and above.
    void popNotifyPopup();
    // "小喇叭": the horn dialog for a paid rank, else the refusal line.
    void miLabaClick();
    // "系统公告": the system notice dialog for levels 235 and above.
    void miSendSystemClick();
    // The temporary notice button: the dialog, or the refusal line.
    void btnRoomNoticeClick();
    // A text (HTML) relayed as a temporary notice: refused below level 30 or, below 235, when the room's
    // notices are off; otherwise put into the notice dialog's box and sent at once.
    void RelayAsNotice(const QString &html);

    // The dialogs, created on first need (null before).
    TfrmLaba *frmLaba() const { return m_laba; }
    TfrmRoomNotice *frmRoomNotice() const { return m_roomNotice; }
    TfrmSystemNotice *frmSystemNotice() const { return m_systemNotice; }
    TfrmLaba *LabaForm();
    TfrmRoomNotice *RoomNoticeForm();
    TfrmSystemNotice *SystemNoticeForm();

private:
    int roomLevel() const;
    int rank() const;
    bool roomNoticeEnabled() const;
    void show(QWidget *dialog);
    void offerEmotions(TNoticeDialog *dialog);

    TRoomContext &m_context;
    QWidget *m_window;
    TRoomChat *m_chat;
    TframeChatView *m_frame;
    TfrmLaba *m_laba = nullptr;
    TfrmRoomNotice *m_roomNotice = nullptr;
    TfrmSystemNotice *m_systemNotice = nullptr;
};
