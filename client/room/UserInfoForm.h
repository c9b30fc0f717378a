#pragma once
// The user information window: a user's number, nickname, type and grade, gift points, coins and sign-in
// address as the room service reports them to a site master, beside his head picture. Read-only; one
// button closes it.
#include <QDialog>
#include <QImage>

class QLabel;
class QLineEdit;
class QPushButton;
class TImageList;
struct TUserListEntry;

class TfrmUserInfo : public QDialog
{
    Q_OBJECT
public:
    // faces: the head pictures (may be null: no picture is drawn).
    explicit TfrmUserInfo(const TImageList *faces, QWidget *parent = nullptr);

    // Fills the boxes from the user's list entry and the service's answer (address: IPv4, network order).
    void Fill(const TUserListEntry &user, int giftPoints, int coins, quint32 address);
    // The head picture drawn now (null when the face index has none).
    const QImage &HeadPicture() const { return m_head; }

    QLineEdit *edtUserID = nullptr;
    QLineEdit *edtNickName = nullptr;
    QLineEdit *edtUserType = nullptr;
    QLineEdit *edtUserLevel = nullptr;
    QLineEdit *edtGiftPoints = nullptr;
    QLineEdit *edtMoney = nullptr;
    QLineEdit *edtLoginIP = nullptr;
    QLabel *imgHead = nullptr;
    QPushButton *btnClose = nullptr;

private:
    const TImageList *m_faces;
    QImage m_head;
};
