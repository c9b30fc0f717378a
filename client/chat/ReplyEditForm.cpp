/*
 * The list editor works on the list widget's rows only: add, modify and delete ask for a text
 * through AskText and change rows, while the TReply is left alone until confirm copies the rows
 * into it and saves the file. SetReplies must come before the dialog is shown so the rows start
 * from the list. Cancel leaves both the TReply and its file as they were. The input dialog is
 * created once, on first need, and reused for every add and change.
 */
#include "ReplyEditForm.h"

#include "Reply.h"
#include "ReplyInputForm.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

TfrmReplyEdit::TfrmReplyEdit(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReplyEdit"));
    setWindowTitle(QStringLiteral("编辑常用语"));
    // One column "Content", 400 wide, read-only, whole rows, no header: a plain list shows exactly that.
    lvReply = new QListWidget(this);
    lvReply->setObjectName(QStringLiteral("lvReply"));
    lvReply->setMinimumWidth(400);
    lvReply->setSelectionMode(QAbstractItemView::SingleSelection);
    lvReply->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvReply->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvReply->setTextElideMode(Qt::ElideRight);
    // Each button gets an object name, so code and style sheets can find it by name.
    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    btnAdd = button("btnAdd", QStringLiteral("添加"));
    btnModify = button("btnModify", QStringLiteral("修改"));
    btnDelete = button("btnDelete", QStringLiteral("删除"));
    btnConfirm = button("btnConfirm", QStringLiteral("确定"));
    btnCancel = button("btnCancel", QStringLiteral("取消"));

    auto *side = new QVBoxLayout;
    side->addWidget(btnAdd);
    side->addWidget(btnModify);
    side->addWidget(btnDelete);
    side->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addWidget(lvReply, 1);
    top->addLayout(side);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnConfirm);
    bottom->addWidget(btnCancel);
    auto *column = new QVBoxLayout(this);
    column->addLayout(top, 1);
    column->addLayout(bottom);
    resize(520, 320);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmReplyEdit::btnAddClick);
    connect(btnModify, &QPushButton::clicked, this, &TfrmReplyEdit::btnModifyClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmReplyEdit::btnDeleteClick);
    connect(btnConfirm, &QPushButton::clicked, this, &TfrmReplyEdit::btnConfirmClick);
    // Reject discards every row change, because nothing has been copied into the TReply yet.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lvReply, &QListWidget::itemDoubleClicked, this, &TfrmReplyEdit::btnModifyClick);

    // The default asks through the shared input dialog, seeded with the old text (empty for add).
    // An empty answer means cancel or an overlong text, and every caller treats that as no change.
    AskText = [this](const QString &old) {
        TfrmReplyInput *input = InputForm();
        input->SetReplyText(old);
        QString text;
        input->Execute(text);
        return text;
    };
}

TfrmReplyInput *TfrmReplyEdit::InputForm()
{
    // The dialog is parented to this one, so it is deleted with it and keeps no state between uses
    // except what SetReplyText replaces.
    if (!m_input)
        m_input = new TfrmReplyInput(this);
    return m_input;
}

void TfrmReplyEdit::SetReplies(TReply *replies)
{
    m_replies = replies;
    // With no list the view is emptied, and confirm then saves nothing.
    if (m_replies)
        m_replies->FillListView(lvReply);
    else
        lvReply->clear();
}

void TfrmReplyEdit::focusRow(int row)
{
    // Rows out of range are ignored, which covers -1 when the last row was deleted.
    if (row < 0 || row >= lvReply->count())
        return;
    lvReply->setCurrentRow(row);
    lvReply->item(row)->setSelected(true);
    lvReply->scrollToItem(lvReply->item(row));
}

void TfrmReplyEdit::btnAddClick()
{
    const QString text = AskText(QString());
    // An empty answer adds no row, so an empty reply text can never enter the list.
    if (text.isEmpty())
        return;
    lvReply->addItem(text);
    focusRow(lvReply->count() - 1);
}

void TfrmReplyEdit::btnModifyClick()
{
    QListWidgetItem *item = lvReply->currentItem();
    // Modify and delete act only on a current item that is also selected.
    if (!item || !item->isSelected())
        return;
    const QString text = AskText(item->text());
    if (text.isEmpty())
        return;
    item->setText(text);
    focusRow(lvReply->row(item));
}

void TfrmReplyEdit::btnDeleteClick()
{
    QListWidgetItem *item = lvReply->currentItem();
    if (!item || !item->isSelected())
        return;
    const int row = lvReply->row(item);
    delete lvReply->takeItem(row);
    // Selection moves to the row that took the deleted one's place. For example, deleting row 2 of
    // rows 0..2 leaves rows 0..1, and qMin(2, 1) = 1 selects the new last row.
    focusRow(qMin(row, lvReply->count() - 1));
}

void TfrmReplyEdit::btnConfirmClick()
{
    // ReadListView has already replaced the in-memory list with the rows even when the save fails.
    // The dialog then stays open with its rows, so the user can retry or cancel.
    if (m_replies && !m_replies->ReadListView(lvReply)) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"),
                        QStringLiteral("无法保存常用语文件：%1").arg(m_replies->FileName()), QMessageBox::Ok, this);
        box.exec();
        return;
    }
    accept();
}
