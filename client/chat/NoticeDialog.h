#pragma once
// What the three sending dialogs of a room share (the horn "小喇叭", the temporary notice "临时公告" and the
// system notice "系统公告"): an input box with a font bar under it, a stored font of the user's four, a byte
// limit checked on sending, and the "表情" button. Each dialog adds its own controls and send event
// (LabaForm.h, RoomNoticeForm.h, SystemNoticeForm.h). The room creates each once, keeps it on top of the
// room window and assigns the send event before showing it; closing only hides it.
#include "Session.h"
#include "UserSettings.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class THtmlChatEdit;
class TframeFont;
struct TChatFont;

class TNoticeDialog : public QDialog
{
    Q_OBJECT
public:
    // The text of the box shown when the input exceeds the limit.
    static QString TooLongText() { return QStringLiteral("您输入的字数超过最大字符限制！"); }

    // The input box's GBK byte limit.
    int MaxLength() const { return m_maxLength; }
    // The [Font] key and the font text kept for this dialog.
    const QString &FontKey() const { return m_fontKey; }
    QString StoredFont() const;

    // Sending: the limit check (a box, nothing sent, the text kept), then the chat text read from the box
    // (it is emptied) and, when not empty, the dialog's send event. The dialog stays open.
    void Send();

    // "表情" asks for the emotion picker at the point where the mouse went down on the button; the room
    // answers with InsertEmotion (no member check in these dialogs). Unset: the button does nothing.
    std::function<void(const QPoint &at)> OnSelectEmotion;
    void InsertEmotion(const QString &folder, const QString &file);
    // "字体": shows or hides the font bar.
    void btn2Click();

    THtmlChatEdit *hceInput;
    QWidget *pnlFont;
    TframeFont *frmFont;
    QPushButton *btn2 = nullptr;       // "字体" (horn and temporary notice)
    QPushButton *btnEmotion = nullptr; // "表情" (horn and temporary notice)

protected:
    struct TSetup
    {
        QString caption;
        QString fontKey;     // "Laba", "RoomNotice", "SystemNotice"
        int maxLength = 200;
        bool tooLongIsError = false; // the box is "错误" with the error icon, else "提示" with the warning icon
        bool fixedSize10 = false;    // the horn: size 10, no size box
        bool fontBarShown = false;   // always shown (no "字体" button)
        bool enterSends = true;
    };
    // `fonts` (the session's four font texts) and `settings` (the user's Config.dat) keep the dialog's font.
    TNoticeDialog(const TSetup &setup, TUserFont *fonts, const TUserSettings &settings, QWidget *parent);

    // The area above the input box for the dialog's own controls, and the button row under the font bar.
    QVBoxLayout *topArea() const { return m_top; }
    QHBoxLayout *buttonRow() const { return m_buttons; }
    // Adds "字体" and "表情" at the left of the button row.
    void addFontAndEmotionButtons();
    // Fires the dialog's send event with a non-empty chat text.
    virtual void fire(const QString &chatText) = 0;

private:
    QString *storedFontField() const;
    void prepareInput();
    void fontChanged(const TChatFont &font, const QString &fontText);

    TSetup m_setup;
    QString m_fontKey;
    int m_maxLength;
    TUserFont *m_fonts;
    TUserSettings m_settings;
    QVBoxLayout *m_top;
    QHBoxLayout *m_buttons;
    QPoint m_emotionAt;
};
