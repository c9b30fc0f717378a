/*
 * Builds a fixed-size, read-only dialog that shows one user's details beside a 48 x 48 head
 * picture. The constructor lays out the picture, a two-column grid of caption and box pairs, and a
 * close button that accepts the dialog. Fill may then be called any number of times, and each call
 * overwrites every box and the picture. The face list pointer is kept from construction and read
 * again on each Fill.
 */
#include "UserInfoForm.h"

#include "CommonServices.h"
#include "ImageList.h"
#include "UserListRules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

TfrmUserInfo::TfrmUserInfo(const TImageList *faces, QWidget *parent)
    : QDialog(parent), m_faces(faces)
{
    setObjectName(QStringLiteral("frmUserInfo"));
    setWindowTitle(QStringLiteral("查看好友信息"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setProperty("skin", QStringLiteral("form"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 12);
    outer->setSpacing(12);

    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    imgHead = new QLabel(this);
    imgHead->setObjectName(QStringLiteral("imgHead"));
    imgHead->setFixedSize(48, 48);
    imgHead->setAlignment(Qt::AlignCenter);
    imgHead->setFrameShape(QFrame::StyledPanel);
    top->addWidget(imgHead, 0, Qt::AlignTop);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int row = 0;
    // Adds one caption and read-only box pair on the next grid row and makes the caption the box's
    // buddy. Because row is captured by reference, the seven calls below fill rows 0 to 6 in call
    // order.
    auto box = [&](const char *name, const QString &caption) {
        auto *label = new QLabel(caption, this);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        edit->setMinimumWidth(170);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0, Qt::AlignRight);
        grid->addWidget(edit, row, 1);
        ++row;
        return edit;
    };
    edtUserID = box("edtUserID", QStringLiteral("用户号码"));
    edtNickName = box("edtNickName", QStringLiteral("用户昵称"));
    edtUserType = box("edtUserType", QStringLiteral("用户类型"));
    edtUserLevel = box("edtUserLevel", QStringLiteral("用户等级"));
    edtGiftPoints = box("edtGiftPoints", QStringLiteral("积分"));
    edtMoney = box("edtMoney", QStringLiteral("金币"));
    edtLoginIP = box("edtLoginIP", QStringLiteral("登录IP"));
    top->addLayout(grid, 1);
    outer->addLayout(top);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(btnClose);
    outer->addLayout(buttons);
    // Taken after every widget is added, so the dialog keeps exactly the laid-out size and cannot
    // be resized.
    setFixedSize(sizeHint());
}

void TfrmUserInfo::Fill(const TUserListEntry &user, int giftPoints, int coins, quint32 address)
{
    edtUserID->setText(QString::number(user.UserID));
    // A nickname longer than 31 characters shows only its first 31.
    edtNickName->setText(user.UserName.left(31));
    edtUserType->setText(LevelName(user.RoomLevel));
    edtUserLevel->setText(RankName(user.Rank));
    edtGiftPoints->setText(QString::number(giftPoints));
    edtMoney->setText(QString::number(coins));
    edtLoginIP->setText(IpToText(address));
    // Scrolls each box back to its start, so a text wider than the box shows its beginning rather
    // than its end.
    for (QLineEdit *e : {edtUserID, edtNickName, edtUserType, edtUserLevel, edtGiftPoints, edtMoney, edtLoginIP})
        e->setCursorPosition(0);
    // Without a face list, or when image() gives a null image, m_head is null and the label gets
    // an empty pixmap. That clears the picture left by an earlier Fill.
    m_head = m_faces ? m_faces->image(user.FaceIndex) : QImage();
    imgHead->setPixmap(m_head.isNull() ? QPixmap() : QPixmap::fromImage(m_head));
}
