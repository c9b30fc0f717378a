#pragma once
// The dialog "输入": one reply text in an input box of at most 200 bytes, with emotions. The list editor
// opens it to add or change a text.
//
//   TfrmReplyInput dlg(parent);
//   dlg.SetReplyText(old);          // the box shows the text, its emotions as pictures
//   QString text; dlg.Execute(text); // modal; empty unless "确定" and the text fits
#include <QDialog>
#include <QPoint>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class THtmlChatEdit;

class TfrmReplyInput : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmReplyInput(QWidget *parent = nullptr);

    // The pending HTML becomes the text with its emotions decoded; the box is set to the text as it is at
    // once, and to the pending HTML when the dialog shows.
    void SetReplyText(const QString &text);
    // Shows the dialog modally. `text` is empty unless it was closed with "确定" and the box holds at most
    // 200 bytes (more: the warning box and empty); otherwise the box's chat text without font wrapper.
    void Execute(QString &text);
    // The result check of Execute after the dialog closed with OK (for Execute and tests).
    QString ResultText();

    // "表情" asks for the emotion picker at the point where the mouse went down on the button; the room
    // answers with InsertEmotion. Unset: the button does nothing.
    std::function<void(const QPoint &at)> OnSelectEmotion;
    void InsertEmotion(const QString &folder, const QString &file);

    const QString &PendingHtml() const { return m_pending; }

    QLabel *lblHint;
    THtmlChatEdit *hceInput;
    QPushButton *btnEmotion;
    QPushButton *btnConfirm;
    QPushButton *btnCancel;
    QTimer *Timer1;

    static constexpr int MaxLength = 200;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void Timer1Timer();

    QString m_pending;
    QPoint m_emotionAt;
};

// The warning of a reply text over 200 bytes.
inline const char *const ReplyTooLongText = "回复限制长度为200字符，您输入的字符数超过了此长度";
