/*
 * Runs the personal-settings dialog: it builds the form, is filled through Fill, and validates on
 * "确定" through the pure function Check. The refusals Check returns become a window-modal message
 * box, and an accepted outcome goes to OnResult with the stored digest, escaped nickname, new
 * digest and chosen face. The head picture opens the shared face picker, whose OnPicked callback
 * writes the chosen face back through SetFace. The dialog deletes itself on close.
 */
#include "MyInfoSetForm.h"

#include "ChatText.h"
#include "LoginPackets.h"
#include "ImageList.h"
#include "SelectFace.h"

#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace myinfo {

// Stops at the first failing check, so at most one refusal is reported. The stored digest is
// trimmed and lower-cased before comparing so it matches PasswordDigest's form.
TOutcome Check(const TInput &in)
{
    TOutcome out;
    if (in.nickname.trimmed().isEmpty()) {
        out.title = QStringLiteral("错误");
        out.text = QStringLiteral("昵称不能为空");
        return out;
    }
    if (in.changePassword) {
        if (loginpkt::PasswordDigest(in.oldPassword) != in.storedDigest.trimmed().toLower()) {
            out.title = QStringLiteral("密码修改错误");
            out.text = QStringLiteral("您输入的旧密码不正确，请重新输入");
            out.clearPasswords = true;
            return out;
        }
        // The new password and its confirmation are compared after trimming, and the digest of the
        // trimmed new password is the one handed on.
        if (in.newPassword.trimmed() != in.affirmPassword.trimmed()) {
            out.title = QStringLiteral("密码修改错误");
            out.text = QStringLiteral("您两次输入的密码不一致，请重新输入。");
            out.clearPasswords = true;
            return out;
        }
        out.newDigest = loginpkt::PasswordDigest(in.newPassword.trimmed());
    }
    // newDigest stays empty when the password is not being changed, which tells the receiver the
    // password stays.
    out.accepted = true;
    out.nickname = EscapeHtmlLine(in.nickname);
    return out;
}

} // namespace myinfo

namespace {

// Builds a masked password box limited to PasswordMaxChars characters, named so style sheets and
// lookups can find it.
QLineEdit *passwordEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(myinfo::PasswordMaxChars);
    return e;
}

} // namespace

TfrmMyInfoSet::TfrmMyInfoSet(QWidget *parent, const TImageList *faces, TfrmSelectFace *picker)
    : QDialog(parent)
    , m_faces(faces)
    , m_picker(picker)
{
    setObjectName(QStringLiteral("frmMyInfoSet"));
    setWindowTitle(QStringLiteral("个人设置"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Each dialog frees itself when closed, so callers must not keep the pointer after showing it.
    setAttribute(Qt::WA_DeleteOnClose);

    edtUserID = new QLineEdit(this);
    edtUserID->setObjectName(QStringLiteral("edtUserID"));
    edtUserID->setReadOnly(true);
    edtUserID->setStyleSheet(QStringLiteral("background: #F2F2F2; color: #505050;"));
    edtNickName = new QLineEdit(this);
    edtNickName->setObjectName(QStringLiteral("edtNickName"));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(46, 46);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setToolTip(QStringLiteral("点击选择"));
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->setStyleSheet(QStringLiteral("background: #FFFFE1; border: 1px solid #9DB8D8;"));
    // The label has no click signal, so the dialog filters its mouse releases in eventFilter.
    Image1->installEventFilter(this);
    auto *pick = new QLabel(QStringLiteral("点击头像更换"), this);
    pick->setStyleSheet(QStringLiteral("color: #7A7A7A;"));
    ChkModifyPwd = new QCheckBox(QStringLiteral("是否修改密码"), this);
    ChkModifyPwd->setObjectName(QStringLiteral("ChkModifyPwd"));
    edtOldPwd = passwordEdit(this, "edtOldPwd");
    edtNewPwd = passwordEdit(this, "edtNewPwd");
    edtAffirmPwd = passwordEdit(this, "edtAffirmPwd");
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("用户号码："), this), row, 0);
    grid->addWidget(edtUserID, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("用户昵称："), this), row, 0);
    grid->addWidget(edtNickName, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("头像："), this), row, 0, Qt::AlignTop);
    grid->addWidget(Image1, row, 1, Qt::AlignLeft);
    grid->addWidget(pick, row++, 2);
    grid->addWidget(ChkModifyPwd, row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("旧密码："), this), row, 0);
    grid->addWidget(edtOldPwd, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("新密码："), this), row, 0);
    grid->addWidget(edtNewPwd, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("密码确认："), this), row, 0);
    grid->addWidget(edtAffirmPwd, row++, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 14, 16, 12);
    root->setSpacing(12);
    root->addLayout(grid);
    root->addLayout(buttons);
    // Fixes the dialog to its laid-out size, widened to at least 320 pixels.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));

    connect(ChkModifyPwd, &QCheckBox::clicked, this, &TfrmMyInfoSet::ChkModifyPwdClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmMyInfoSet::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMyInfoSet::btnCancelClick);
    // Applies the checkbox's initial unchecked state, so the three password boxes start disabled
    // and empty.
    ChkModifyPwdClick();
}

void TfrmMyInfoSet::Fill(int account, int face, const QString &passwordDigest, const QString &nickname)
{
    edtUserID->setText(QString::number(account));
    edtNickName->setText(nickname);
    // The stored digest is kept for Check's old-password test and is passed back unchanged as the
    // result's first argument.
    m_digest = passwordDigest;
    SetFace(face);
}

void TfrmMyInfoSet::SetFace(int face)
{
    m_face = face;
    // Without an image list the label is given an empty pixmap, while the face index is still
    // recorded.
    const QPixmap head = m_faces ? m_faces->pixmap(face) : QPixmap();
    Image1->setPixmap(head);
}

void TfrmMyInfoSet::ChkModifyPwdClick()
{
    const bool on = ChkModifyPwd->isChecked();
    for (QLineEdit *e : {edtOldPwd, edtNewPwd, edtAffirmPwd}) {
        e->setEnabled(on);
        // The style sheet selects on the "skin" property, so the style is unpolished and polished
        // again for the change to take effect.
        e->setProperty("skin", on ? QStringLiteral("edit") : QString());
        e->style()->unpolish(e);
        e->style()->polish(e);
        if (!on)
            e->clear();
    }
}

void TfrmMyInfoSet::Image1Click()
{
    // The picker is shared and outlives this dialog. The callback therefore holds a QPointer and
    // does nothing if the dialog has been deleted. Each open replaces OnPicked, so only the last
    // dialog that opened it receives the pick.
    TfrmSelectFace *picker = m_picker;
    if (!picker)
        return;
    picker->SetFaces(m_faces);
    QPointer<TfrmMyInfoSet> self(this);
    picker->OnPicked = [self, picker] {
        if (self)
            self->SetFace(picker->SelectedFace());
    };
    picker->ShowAt(QCursor::pos().x(), QCursor::pos().y());
}

bool TfrmMyInfoSet::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left release on the picture opens the picker, and the event is consumed so the label
    // does nothing else with it.
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Image1Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmMyInfoSet::showRefusal(const myinfo::TOutcome &outcome)
{
    if (outcome.clearPasswords)
        for (QLineEdit *e : {edtOldPwd, edtNewPwd, edtAffirmPwd})
            e->clear();
    // The box is window-modal to this dialog and deletes itself, so the dialog stays open for
    // another try.
    auto *box = new QMessageBox(QMessageBox::Critical, outcome.title, outcome.text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}

void TfrmMyInfoSet::btnOKClick()
{
    myinfo::TInput in;
    in.storedDigest = m_digest;
    in.nickname = edtNickName->text();
    in.changePassword = ChkModifyPwd->isChecked();
    in.oldPassword = edtOldPwd->text();
    in.newPassword = edtNewPwd->text();
    in.affirmPassword = edtAffirmPwd->text();
    const myinfo::TOutcome outcome = myinfo::Check(in);
    if (!outcome.accepted) {
        showRefusal(outcome);
        return;
    }
    // The callback, digest and face are copied to locals first, because close() with
    // WA_DeleteOnClose starts the dialog's deletion. The callback then runs without reading the
    // dialog's members.
    const TResultEvent result = OnResult;
    const QString digest = m_digest;
    const int face = m_face;
    accept();
    close();
    if (result)
        result(digest, outcome.nickname, outcome.newDigest, face);
}

void TfrmMyInfoSet::btnCancelClick()
{
    // reject() sets the result and close() then frees the dialog through WA_DeleteOnClose.
    reject();
    close();
}
