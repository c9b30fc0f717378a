#pragma once
// The personal settings "个人设置": the signed-in user changes his nickname, head picture and password. The
// room window makes a new dialog each time (filled with the account, face, stored password digest and
// nickname), shows it modal to the room window and hands the result to the room engine; the dialog frees
// itself when closed.
//
// The password is never handed over: only MD5 digests (32 lower-case hexadecimal digits of the GBK bytes).
// The old password is checked against the stored digest here, and again by the platform.
#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TImageList;
class TfrmSelectFace;

namespace myinfo {

inline constexpr int PasswordMaxChars = 20;

struct TInput
{
    QString storedDigest;
    QString nickname;      // as typed
    bool changePassword = false;
    QString oldPassword;
    QString newPassword;
    QString affirmPassword;
};

struct TOutcome
{
    bool accepted = false;
    // When refused: the box's title and text, and whether the three password boxes are emptied.
    QString title;
    QString text;
    bool clearPasswords = false;
    // When accepted: the nickname (angle brackets escaped, first line only) and the new digest (empty when
    // the password stays).
    QString nickname;
    QString newDigest;
    bool operator==(const TOutcome &) const = default;
};

// The checks of "确定" in their order: empty nickname, wrong old password, new password and confirmation
// differ.
TOutcome Check(const TInput &in);

} // namespace myinfo

class TfrmMyInfoSet : public QDialog
{
    Q_OBJECT
public:
    // old digest (the stored one), nickname, new digest or empty, face index.
    using TResultEvent =
        std::function<void(const QString &oldDigest, const QString &nickname, const QString &newDigest, int face)>;

    // faces: the head pictures (null: none shown); picker: the face picker the picture opens (null: none).
    explicit TfrmMyInfoSet(QWidget *parent = nullptr, const TImageList *faces = nullptr,
                           TfrmSelectFace *picker = nullptr);

    void Fill(int account, int face, const QString &passwordDigest, const QString &nickname);
    int FaceIndex() const { return m_face; }
    void SetFace(int face);

    TResultEvent OnResult;

    void btnOKClick();
    void btnCancelClick();
    void ChkModifyPwdClick();
    // Opens the face picker at the mouse pointer.
    void Image1Click();

    QLineEdit *edtUserID = nullptr;
    QLineEdit *edtNickName = nullptr;
    QLabel *Image1 = nullptr;
    QCheckBox *ChkModifyPwd = nullptr;
    QLineEdit *edtOldPwd = nullptr;
    QLineEdit *edtNewPwd = nullptr;
    QLineEdit *edtAffirmPwd = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRefusal(const myinfo::TOutcome &outcome);

    const TImageList *m_faces = nullptr;
    TfrmSelectFace *m_picker = nullptr;
    QString m_digest;
    int m_face = 0;
};
