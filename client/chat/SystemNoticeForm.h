#pragma once
// The system notice dialog "系统公告": a staff notice to every room, at most 200 bytes, in the stored
// "SystemNotice" font, sent behind the red prefix "【系统通知】：". Its font bar is always shown.
#include "NoticeDialog.h"

#include <functional>

class TfrmSystemNotice : public TNoticeDialog
{
    Q_OBJECT
public:
    using TSendNoticeEvent = std::function<void(const QString &html)>;

    // The red prefix put in front of every system notice.
    static QString Prefix()
    {
        return QStringLiteral("<FONT STYLE=\"FONT:bold 11pt 宋体; color: red\">【系统通知】：</FONT>");
    }

    TfrmSystemNotice(TUserFont *fonts, const TUserSettings &settings, QWidget *parent = nullptr);

    TSendNoticeEvent OnSendNotice;

    QLabel *lblTitle;
    QPushButton *btnSendNotice;

protected:
    void fire(const QString &chatText) override;
};
