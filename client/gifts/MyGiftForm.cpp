/*
 * Builds the 我的礼物 dialog: two read-only tables in tabs, one for received gifts and one for sent,
 * and a close button below them. Fill turns a gift statistic into rows through
 * giftrules::BuildMyGiftTables, copies them into both tables and remembers whether the sent tab
 * should lead. ShowMyGift then applies that choice and shows the window, so Fill has to run first
 * for the tab choice to match the current statistics.
 */
#include "MyGiftForm.h"

#include "GiftRules.h"
#include "GiftStatistic.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Makes a read-only table that selects whole rows. Every column sizes to its contents except
// column 1 (the other user's name in both tables), which takes the remaining width. With the
// horizontal scroll bar off, long names are squeezed rather than scrolled.
QTableWidget *table(const QStringList &columns, const QString &name, QWidget *parent)
{
    auto *t = new QTableWidget(0, int(columns.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(columns);
    t->verticalHeader()->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setAlternatingRowColors(true);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return t;
}

void fillTable(QTableWidget *t, const QList<QStringList> &rows)
{
    // Setting the count to zero first drops every old item, so no row from an earlier Fill
    // survives when the new count is set.
    t->setRowCount(0);
    t->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        // A row whose first cell is 总计 and whose second cell is empty is the totals line and is
        // drawn bold. value() gives an empty string for a missing cell, so a short row does not go
        // out of range.
        const bool total = rows[r].value(0) == QStringLiteral("总计") && rows[r].value(1).isEmpty();
        for (int c = 0; c < rows[r].size(); ++c) {
            auto *item = new QTableWidgetItem(rows[r][c]);
            // Columns from index 2 on hold counts and amounts, so they are right aligned.
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (total) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            t->setItem(r, c, item);
        }
    }
}

} // namespace

TfrmMyGift::TfrmMyGift(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMyGift"));
    setWindowTitle(QStringLiteral("我的礼物"));
    pcMyGift = new QTabWidget(this);
    pcMyGift->setObjectName(QStringLiteral("pcMyGift"));
    lvReceived = table({QStringLiteral("名称"), QStringLiteral("赠送用户"), QStringLiteral("数量"), QStringLiteral("得到金币"),
                        QStringLiteral("得到积分")},
                       QStringLiteral("lvReceived"), this);
    lvSent = table({QStringLiteral("名称"), QStringLiteral("接收用户"), QStringLiteral("数量"), QStringLiteral("扣除金币")},
                   QStringLiteral("lvSent"), this);
    pcMyGift->addTab(lvReceived, QStringLiteral("接收的礼物"));
    pcMyGift->addTab(lvSent, QStringLiteral("送出的礼物"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // With autoDefault off, the button does not become the default when it gets focus, so Enter
    // does not close the window through it.
    btnClose->setAutoDefault(false);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto *root = new QVBoxLayout(this);
    root->addWidget(pcMyGift);
    root->addLayout(bottom);
    resize(460, 320);
}

void TfrmMyGift::Fill(const TGiftStatistic &statistic)
{
    const giftrules::MyGiftTables t = giftrules::BuildMyGiftTables(statistic);
    fillTable(lvReceived, t.received);
    fillTable(lvSent, t.sent);
    m_sentFirst = t.sentTabFirst;
}

void TfrmMyGift::ShowMyGift()
{
    // The sent tab is selected only when the last Fill asked for it; otherwise the tab widget
    // keeps whichever tab is current.
    if (m_sentFirst)
        pcMyGift->setCurrentWidget(lvSent);
    show();
    raise();
}
