/*
 * Shows who is watching the user's private microphone, one table row per viewer, and lets him cut
 * off the checked ones. ShowViewers keeps the manager and RefreshViewers rebuilds every row from
 * it. The check marks survive a rebuild because they are carried over by account number.
 * btnCutClick raises OnCutViewer for each checked account and drops those rows from the table.
 * Once the manager is set, a later refresh shows whatever the manager then lists.
 */
#include "PersonMicForm.h"

#include "CommonServices.h"

#include "CodeTables.h"
#include "PersonMicManage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmPersonMic::TfrmPersonMic(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPersonMic"));
    setWindowTitle(QStringLiteral("我的私麦"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setModal(false);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    lblViewers = new QLabel(QStringLiteral("正在观看您私麦的用户："), this);
    lblViewers->setObjectName(QStringLiteral("lblViewers"));

    // Starts with no rows. RefreshViewers sets the row count each time.
    lvViewers = new QTableWidget(0, ColumnCount, this);
    lvViewers->setObjectName(QStringLiteral("lvViewers"));
    lvViewers->setHorizontalHeaderLabels(
        {QStringLiteral("用户号"), QStringLiteral("昵称"), QStringLiteral("等级"), QStringLiteral("连接时间")});
    lvViewers->setShowGrid(true);
    lvViewers->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvViewers->setSelectionMode(QAbstractItemView::SingleSelection);
    lvViewers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvViewers->setWordWrap(false);
    lvViewers->setCornerButtonEnabled(false);
    lvViewers->verticalHeader()->hide();
    lvViewers->verticalHeader()->setDefaultSectionSize(20);
    QHeaderView *header = lvViewers->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    // Fixed starting widths, 335 pixels in all. The header stays Interactive, so the user may
    // still drag them.
    const int widths[ColumnCount] = {90, 105, 60, 80};
    for (int c = 0; c < ColumnCount; ++c)
        lvViewers->setColumnWidth(c, widths[c]);
    header->setDefaultAlignment(Qt::AlignCenter);

    btnCut = new QPushButton(QStringLiteral("断开"), this);
    btnCut->setObjectName(QStringLiteral("btnCut"));
    btnCut->setToolTip(QStringLiteral("断开勾选的用户"));
    connect(btnCut, &QPushButton::clicked, this, &TfrmPersonMic::btnCutClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCut);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    column->addWidget(lblViewers);
    column->addWidget(lvViewers, 1);
    column->addLayout(buttons);
    // The four columns and the frame, without a horizontal scroll bar.
    resize(90 + 105 + 60 + 80 + 2 * lvViewers->frameWidth() + 20 + 20, 300);
}

// The manager is not owned. It must outlive the dialog or be replaced before the next
// RefreshViewers, which reads it.
void TfrmPersonMic::ShowViewers(const TPersonMicManage *manager)
{
    m_manager = manager;
    RefreshViewers();
}

void TfrmPersonMic::RefreshViewers()
{
    // Collects the checked accounts before the table is cleared, so checks follow the viewer and
    // not the row position.
    QSet<int> checked;
    for (int r = 0; r < lvViewers->rowCount(); ++r)
        if (const QTableWidgetItem *first = lvViewers->item(r, ColAccount); first && first->checkState() == Qt::Checked)
            checked.insert(first->text().toInt());
    // Clearing the rows deletes their items. With no manager the table stays empty.
    lvViewers->setRowCount(0);
    if (!m_manager)
        return;
    lvViewers->setRowCount(m_manager->ViewerCount());
    for (int r = 0; r < m_manager->ViewerCount(); ++r) {
        const TMicViewer *v = m_manager->Viewer(r);
        auto *account = new QTableWidgetItem(QString::number(v->UserID));
        // Only the account cell carries a check box. btnCutClick reads the check state from this
        // column.
        account->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        account->setCheckState(checked.contains(v->UserID) ? Qt::Checked : Qt::Unchecked);
        auto *name = new QTableWidgetItem(v->UserName);
        // The tool tip shows the full name where the 105-pixel column cuts it off.
        name->setToolTip(PlainToolTip(v->UserName));
        auto *rank = new QTableWidgetItem(RankName(v->Rank));
        rank->setTextAlignment(Qt::AlignCenter);
        auto *time = new QTableWidgetItem(v->ConnectTime.toString(QStringLiteral("hh:mm:ss")));
        time->setTextAlignment(Qt::AlignCenter);
        // Without ItemIsEditable, and with NoEditTriggers set, none of the cells can be edited.
        for (QTableWidgetItem *item : {name, rank, time})
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        lvViewers->setItem(r, ColAccount, account);
        lvViewers->setItem(r, ColName, name);
        lvViewers->setItem(r, ColRank, rank);
        lvViewers->setItem(r, ColTime, time);
    }
}

// Walks from the last row to the first, so that removeRow does not shift rows not yet visited.
void TfrmPersonMic::btnCutClick()
{
    for (int r = lvViewers->rowCount() - 1; r >= 0; --r) {
        const QTableWidgetItem *first = lvViewers->item(r, ColAccount);
        if (!first || first->checkState() != Qt::Checked)
            continue;
        bool ok = false;
        int account = first->text().toInt(&ok);
        // An account cell that does not parse gives 0. The callback is skipped for it, but its row
        // is still removed.
        if (!ok)
            account = 0;
        if (account > 0 && OnCutViewer)
            OnCutViewer(account);
        // Only the table row goes. A later RefreshViewers lists whatever the manager still holds.
        lvViewers->removeRow(r);
    }
}
