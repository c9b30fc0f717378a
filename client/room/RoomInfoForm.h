#pragma once
// The room settings dialog "房间信息": the room's masters edit the vice masters, name, password, gift speed
// and the nine switches ("功能设置"), the greeting with its style ("迎宾设置") and the three notices
// ("公告管理"). It works on its own copies of the room record and the notices, filled by Fill() each time
// the room opens it; the per-field buttons save one field at once, "确定" saves everything and hides the
// dialog, "取消" hides it. Saving goes through OnSave, which the room window hands to SaveRoomSettings.
//
// The rules (speed mapping, style text, rights, which box changes what) are roomsettings:: functions.
#include "EngineRecords.h"
#include "RoomSettingsRules.h"

#include <QDialog>
#include <QTextEdit>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

// A notice box: the notice shows formatted, as the note strip shows it, and is edited so. Unless the user
// edits it, the notice goes back exactly as it came; an edited one goes back as roomsettings::NoticeHtml.
// Pictures load only from safe places.
class TNoticeMemo : public QTextEdit
{
public:
    explicit TNoticeMemo(QWidget *parent = nullptr);
    void SetNotice(const QString &html);
    QString Notice() const;

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QString m_html;  // the notice as it came
    QString m_shown; // NoticeHtml of the box as it showed it
};

class TfrmRoomInfo : public QDialog
{
    Q_OBJECT
public:
    // The copies, whether the settings changed, whether the greeting or the notices changed.
    using TSaveEvent = std::function<void(const TRoomData &room, bool roomChanged, const TRoomNoticeData &notices,
                                          bool noticesChanged)>;

    explicit TfrmRoomInfo(QWidget *parent = nullptr);

    // Takes both copies and shows them with the rights of the editor's level and rank; the page "功能设置"
    // is shown.
    void Fill(const TRoomData &room, const TRoomNoticeData &notices, int level, int rank);

    const TRoomData &RoomCopy() const { return m_room; }
    const TRoomNoticeData &NoticesCopy() const { return m_notices; }
    // The style the four style boxes show.
    roomsettings::TWelcomeStyle WelcomeStyle() const;
    void SetWelcomeStyle(const roomsettings::TWelcomeStyle &style);

    TSaveEvent OnSave;

    // Handlers.
    void btnSetRoomOwnerClick(int box); // 0 "设置代理号", 1 to 4 "设置副室主N"
    void btnSetRoomNameClick();
    void btnSetRoomPwdClick();
    void btnSetSpeedClick();
    void btnOKClick();
    void btnCancelClick();

    // Controls, by their component names.
    QTabWidget *pcRoomInfo = nullptr;
    QWidget *tbInfoManage = nullptr;
    QWidget *tbActionManage = nullptr;
    QWidget *tbWelcomeManage = nullptr;
    QWidget *tbNotifyManage = nullptr;
    QLineEdit *edtRoomMaster = nullptr;
    std::array<QLineEdit *, 4> edtRoomOwner{};     // edtRoomOwner1 .. 4
    QPushButton *btnSetRoomOwner = nullptr;
    std::array<QPushButton *, 4> btnSetRoomOwnerN{}; // btnSetRoomOwner1 .. 4
    QLineEdit *editRoomName = nullptr;
    QPushButton *btnSetRoomName = nullptr;
    QLineEdit *edtPwd = nullptr;
    QPushButton *btnSetRoomPwd = nullptr;
    QComboBox *cbbSpeed = nullptr;
    QPushButton *btnSetSpeed = nullptr;
    std::array<QCheckBox *, roomsettings::SwitchCount> switches{}; // chkBet .. chkDisableRoomNotice
    QPlainTextEdit *memoRoomNotify = nullptr;
    QComboBox *CmbWelcomeStyle = nullptr;
    QComboBox *CmbWelcomeShape = nullptr;
    QComboBox *CmbWelcomeSize = nullptr;
    QComboBox *CmbWelcomeColor = nullptr;
    QLabel *lblWelcomePreview = nullptr;
    std::array<TNoticeMemo *, 3> MemoNotify{}; // MemoNotify1 .. 3
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    QWidget *buildActionPage();
    QWidget *buildWelcomePage();
    QWidget *buildNotifyPage();
    void applyRights(int level, int rank);
    void selectColor(const QColor &color);
    void updatePreview();
    void saveOneField(bool changed);

    TRoomData m_room{};
    TRoomNoticeData m_notices{};
};
