#pragma once
// The dialog "编辑常用语": the texts of one reply list, added, changed and deleted through the input dialog
// and saved to "Reply.dat" with "确定". The room shows it modally and rebuilds the list's menu after OK.
#include <QDialog>

#include <functional>

class QListWidget;
class QPushButton;
class TfrmReplyInput;
class TReply;

class TfrmReplyEdit : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmReplyEdit(QWidget *parent = nullptr);

    // Keeps the list and fills the list view from it.
    void SetReplies(TReply *replies);
    TReply *Replies() const { return m_replies; }

    // How one text is asked for (the input dialog's SetReplyText and Execute); tests replace it.
    std::function<QString(const QString &old)> AskText;
    // The input dialog, created on first need.
    TfrmReplyInput *InputForm();

    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    void btnConfirmClick();

    QListWidget *lvReply;
    QPushButton *btnAdd;
    QPushButton *btnModify;
    QPushButton *btnDelete;
    QPushButton *btnConfirm;
    QPushButton *btnCancel;

private:
    void focusRow(int row);

    TReply *m_replies = nullptr;
    TfrmReplyInput *m_input = nullptr;
};
