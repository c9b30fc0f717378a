/*
 * A dialog that sends one gift to many users of a room. OpenGroupGift fills a checkable user list,
 * sorted by each user's sort key, and sets up the gift boxes. Rows are ticked by clicking them or
 * through the four group boxes, and every change recounts the ticked users and the total cost.
 * m_rows holds each user's data at the same index as the tree's top-level item, and tree signals
 * are blocked while the code edits items itself, so the itemChanged handler only sees check
 * changes made with signals on. A 250 ms timer steps each row's icon cycle, and Send calls
 * OnGiveGroupGift once per ticked user.
 */
#include "GiveGroupGiftForm.h"

#include "Gbk.h"
#include "GiftCatalogue.h"
#include "GiftRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

void advance(TIconCycle &c)
{
    // A negative First marks a row with no icon cycle, and its Current is left unchanged.
    if (c.First < 0)
        return;
    // Current steps up to Last and then wraps to First, and a value outside the range restarts at
    // First. With First 4 and Last 6 it shows 4, 5, 6, 4, and a Current of 0 becomes 4.
    c.Current = c.Current >= c.Last || c.Current < c.First ? c.First : qint16(c.Current + 1);
}

} // namespace

TfrmGiveGroupGift::TfrmGiveGroupGift(const TGiftInfoManager &catalogue, QWidget *parent)
    : QDialog(parent)
    , m_catalogue(catalogue)
{
    setObjectName(QStringLiteral("frmGiveGroupGift"));
    setWindowTitle(QStringLiteral("群刷道具"));

    chkSelectAll = new QCheckBox(QStringLiteral("全选"), this);
    chkSelectAll->setObjectName(QStringLiteral("chkSelectAll"));
    chkSelectBaby = new QCheckBox(QStringLiteral("主持"), this);
    chkSelectBaby->setObjectName(QStringLiteral("chkSelectBaby"));
    chkSelectManager = new QCheckBox(QStringLiteral("管理"), this);
    chkSelectManager->setObjectName(QStringLiteral("chkSelectManager"));
    chkSelectVIP = new QCheckBox(QStringLiteral("VIP以上"), this);
    chkSelectVIP->setObjectName(QStringLiteral("chkSelectVIP"));
    // A click on any group box recomputes every row's tick from all four boxes.
    for (QCheckBox *b : {chkSelectAll, chkSelectBaby, chkSelectManager, chkSelectVIP})
        connect(b, &QCheckBox::clicked, this, &TfrmGiveGroupGift::ApplyGroups);

    lvUserList = new QTreeWidget(this);
    lvUserList->setObjectName(QStringLiteral("lvUserList"));
    lvUserList->setColumnCount(4);
    lvUserList->setHeaderHidden(true);
    lvUserList->setRootIsDecorated(false);
    lvUserList->setIndentation(0);
    lvUserList->setIconSize(QSize(16, 16));
    lvUserList->header()->setStretchLastSection(false);
    const int widths[] = {20, 20, 105, 70};
    for (int i = 0; i < 4; ++i)
        lvUserList->setColumnWidth(i, widths[i]);
    lvUserList->setFixedWidth(20 + 20 + 105 + 70 + 22);
    lvUserList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The handler reacts only to column 0, and only when the check state differs from the stored
    // tick, so other item changes cause no recount.
    connect(lvUserList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (column != 0)
            return;
        const int row = lvUserList->indexOfTopLevelItem(item);
        if (row < 0 || row >= m_rows.size())
            return;
        const bool ticked = item->checkState(0) == Qt::Checked;
        if (m_rows[row].Ticked != ticked) {
            m_rows[row].Ticked = ticked;
            updateCounts();
        }
    });

    cbbGiftType = new QComboBox(this);
    cbbGiftType->setObjectName(QStringLiteral("cbbGiftType"));
    // Six categories; index i stands for gift category i + 1, which fillGifts and OpenGroupGift
    // rely on.
    cbbGiftType->addItems({QStringLiteral("浪漫"), QStringLiteral("祝福"), QStringLiteral("趣味"), QStringLiteral("货币"),
                           QStringLiteral("豪华"), QStringLiteral("幸运")});
    cbbGiftInfo = new QComboBox(this);
    cbbGiftInfo->setObjectName(QStringLiteral("cbbGiftInfo"));
    cbbGiftCount = new QComboBox(this);
    cbbGiftCount->setObjectName(QStringLiteral("cbbGiftCount"));
    cbbGiftCount->setEditable(true);
    // Typed counts are not added as new items; the current text is read whenever a count is
    // needed.
    cbbGiftCount->setInsertPolicy(QComboBox::NoInsert);
    // The shared dialog list ends at 9999; this box adds 99999 and 999999.
    cbbGiftCount->addItems(giftrules::DialogCountItems() << QStringLiteral("99999") << QStringLiteral("999999"));
    giftrules::AcceptDigitsOnly(cbbGiftCount);
    ImgGift = new QLabel(this);
    ImgGift->setObjectName(QStringLiteral("ImgGift"));
    ImgGift->setFixedSize(30, 30);
    ImgGift->setScaledContents(true);
    lblGiftName = new QLabel(this);
    lblGiftName->setObjectName(QStringLiteral("lblGiftName"));
    lblGiftPrice = new QLabel(this);
    lblGiftPrice->setObjectName(QStringLiteral("lblGiftPrice"));
    lblGiftValue = new QLabel(QStringLiteral("0"), this);
    lblGiftValue->setObjectName(QStringLiteral("lblGiftValue"));
    lblGiftValue->setStyleSheet(QStringLiteral("color: #D8201A; font-weight: bold;"));
    lblSelectCount = new QLabel(this);
    lblSelectCount->setObjectName(QStringLiteral("lblSelectCount"));
    btnOK = new QPushButton(QStringLiteral("发送"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TfrmGiveGroupGift::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Changing the type refills the gift list, which shows the new gift and recounts. Every edit
    // of the count text also recounts.
    connect(cbbGiftType, &QComboBox::currentIndexChanged, this, [this] { fillGifts(); });
    connect(cbbGiftInfo, &QComboBox::currentIndexChanged, this, [this] { showGift(); });
    connect(cbbGiftCount, &QComboBox::currentTextChanged, this, [this] { updateCounts(); });
    Timer1 = new QTimer(this);
    // Four icon frames a second.
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, &TfrmGiveGroupGift::Timer1Timer);

    auto *groups = new QHBoxLayout;
    groups->addWidget(new QLabel(QStringLiteral("选择赠送对象："), this));
    for (QCheckBox *b : {chkSelectAll, chkSelectBaby, chkSelectManager, chkSelectVIP})
        groups->addWidget(b);
    groups->addStretch(1);

    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("类型："), this), 0, 0);
    form->addWidget(cbbGiftType, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("道具："), this), 1, 0);
    form->addWidget(cbbGiftInfo, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("数量："), this), 2, 0);
    form->addWidget(cbbGiftCount, 2, 1);
    auto *giftBox = new QHBoxLayout;
    giftBox->addWidget(ImgGift);
    auto *giftText = new QVBoxLayout;
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("名称："), this));
    nameRow->addWidget(lblGiftName, 1);
    auto *priceRow = new QHBoxLayout;
    priceRow->addWidget(new QLabel(QStringLiteral("价格："), this));
    priceRow->addWidget(lblGiftPrice, 1);
    giftText->addLayout(nameRow);
    giftText->addLayout(priceRow);
    giftBox->addLayout(giftText, 1);
    form->addLayout(giftBox, 3, 0, 1, 2);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(new QLabel(QStringLiteral("总额："), this));
    totalRow->addWidget(lblGiftValue, 1);
    form->addLayout(totalRow, 4, 0, 1, 2);
    form->addWidget(lblSelectCount, 5, 0, 1, 2);
    form->setRowStretch(6, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    form->addLayout(buttons, 7, 0, 1, 2);

    auto *body = new QHBoxLayout;
    body->addWidget(lvUserList);
    body->addLayout(form, 1);
    auto *root = new QVBoxLayout(this);
    root->addLayout(groups);
    root->addLayout(body, 1);
    resize(470, 330);
}

void TfrmGiveGroupGift::OpenGroupGift(const TImageList *levelImages, const TUserTable &users, qint32 coins,
                                      const TGiftInfo *preset)
{
    m_levelImages = levelImages;
    // A preset is used only when its category names one of the type box's items. Otherwise the
    // first type is shown and its first gift is chosen.
    const bool typed = preset && preset->category >= 1 && preset->category <= cbbGiftType->count();
    // Signals are blocked so setting the type does not fill the gift list twice; fillGifts runs
    // once just below.
    cbbGiftType->blockSignals(true);
    cbbGiftType->setCurrentIndex(typed ? preset->category - 1 : 0);
    cbbGiftType->blockSignals(false);
    fillGifts();
    if (typed) {
        // Item data holds a gift's catalogue index, so the preset is found through the catalogue
        // index of its id. A gift that is not listed for this category, such as one priced 0,
        // leaves the first item chosen.
        const int item = cbbGiftInfo->findData(m_catalogue.gifts.indexOf(QString::number(preset->id)));
        if (item >= 0)
            cbbGiftInfo->setCurrentIndex(item); // shows it
    }
    // The count returns to 1 on every opening.
    cbbGiftCount->setCurrentIndex(0);
    cbbGiftCount->setEditText(QStringLiteral("1"));
    UserMoney = coins;

    m_rows.clear();
    QList<qint16> keys;
    for (int i = 0; i < users.Count(); ++i) {
        const TUserListEntry *e = users.Entry(i);
        Row r;
        r.UserID = e->UserID;
        r.Name = gbk::cutText(e->UserName, 31);
        // Only the low byte of the room level is kept, so 0x0123 gives level 35.
        r.Level = qint16(e->RoomLevel & 0xFF);
        r.Rank = e->Rank;
        r.Invisible = e->Invisible != 0;
        r.Prestige = userlist::IsPrestige(*e);
        r.RankIcon = e->RankIcon;
        r.FaceIcon = e->FaceIcon;
        // Before the first row with a smaller key: highest first, equal keys in table order.
        int at = int(m_rows.size());
        // The keys list runs parallel to m_rows, and the first smaller key marks the insertion
        // point. Example: keys 5, 7, 5 in table order give 7, 5, 5. The 7 goes before the stored
        // 5, and the second 5 finds no smaller key and goes last.
        for (int k = 0; k < keys.size(); ++k)
            if (keys[k] < e->SortKey) {
                at = k;
                break;
            }
        m_rows.insert(at, r);
        keys.insert(at, e->SortKey);
    }
    // Items are built with signals blocked, so setting each item's check state does not reach the
    // itemChanged handler.
    lvUserList->blockSignals(true);
    lvUserList->clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        auto *item = new QTreeWidgetItem(lvUserList);
        // Every item starts unchecked, and the group boxes are cleared below.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setText(2, m_rows[i].Name);
        item->setText(3, QString::number(m_rows[i].UserID));
        paintRow(i);
    }
    lvUserList->blockSignals(false);
    for (QCheckBox *b : {chkSelectAll, chkSelectBaby, chkSelectManager, chkSelectVIP})
        b->setChecked(false);
    updateCounts();
    // Icon animation begins with each opening; starting a timer that is already running restarts
    // it.
    Timer1->start();
}

void TfrmGiveGroupGift::fillGifts()
{
    // Only gifts of the chosen category with a price above 0 are listed, each carrying its
    // catalogue index as item data.
    const int category = cbbGiftType->currentIndex() + 1;
    cbbGiftInfo->blockSignals(true);
    cbbGiftInfo->clear();
    for (int i = 0; i < m_catalogue.gifts.count(); ++i) {
        const TGiftInfo *g = m_catalogue.gifts.at(i);
        if (g->category == category && g->value > 0)
            cbbGiftInfo->addItem(g->name, i);
    }
    // With signals blocked, this index change does not call showGift; it is called once below. An
    // empty list (index -1) clears the picture, name and price.
    cbbGiftInfo->setCurrentIndex(cbbGiftInfo->count() > 0 ? 0 : -1);
    cbbGiftInfo->blockSignals(false);
    showGift();
}

const TGiftInfo *TfrmGiveGroupGift::ChosenGift() const
{
    // Item data is the catalogue index stored by fillGifts; with no current item there is no gift.
    return cbbGiftInfo->currentIndex() >= 0 ? m_catalogue.gifts.at(cbbGiftInfo->currentData().toInt()) : nullptr;
}

void TfrmGiveGroupGift::showGift()
{
    const TGiftInfo *g = ChosenGift();
    lblGiftName->setText(g ? g->name : QString());
    lblGiftPrice->setText(g ? QString::number(g->value) : QString());
    // The picture the catalogue holds for the gift (its file, or the catalogue's blank for a missing one).
    ImgGift->setPixmap(g ? m_catalogue.pictures.pixmap(cbbGiftInfo->currentData().toInt()) : QPixmap());
    // A new gift changes the price, so the total is recounted.
    updateCounts();
}

int TfrmGiveGroupGift::TickedCount() const
{
    int n = 0;
    // Each ticked row adds 1, as a bool converts to int.
    for (const Row &r : m_rows)
        n += r.Ticked;
    return n;
}

qint64 TfrmGiveGroupGift::Total() const
{
    const TGiftInfo *g = ChosenGift();
    // With no gift chosen the total is 0; otherwise it is the count text times the price times the
    // number of ticked rows.
    return g ? giftrules::GroupTotal(cbbGiftCount->currentText(), g->value, TickedCount()) : 0;
}

void TfrmGiveGroupGift::updateCounts()
{
    lblSelectCount->setText(QStringLiteral("您已经选中：%1 人").arg(TickedCount()));
    lblGiftValue->setText(QString::number(Total()));
}

void TfrmGiveGroupGift::ToggleRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    QTreeWidgetItem *item = lvUserList->topLevelItem(row);
    // Signals stay on here, so the itemChanged handler updates the stored tick and recounts.
    item->setCheckState(0, m_rows[row].Ticked ? Qt::Unchecked : Qt::Checked); // itemChanged recounts
}

void TfrmGiveGroupGift::ApplyGroups()
{
    lvUserList->blockSignals(true);
    // Manual ticks are overwritten: every row takes the result of the four boxes, so clearing all
    // boxes unticks every row. Signals are blocked while items change, and the counts are
    // refreshed once at the end.
    for (int i = 0; i < m_rows.size(); ++i) {
        Row &r = m_rows[i];
        r.Ticked = giftrules::GroupTicked(chkSelectAll->isChecked(), chkSelectBaby->isChecked(),
                                          chkSelectManager->isChecked(), chkSelectVIP->isChecked(), r.Rank, r.Level);
        lvUserList->topLevelItem(i)->setCheckState(0, r.Ticked ? Qt::Checked : Qt::Unchecked);
    }
    lvUserList->blockSignals(false);
    updateCounts();
}

void TfrmGiveGroupGift::btnOKClick()
{
    const TGiftInfo *g = ChosenGift();
    // Nothing is sent without a handler, a chosen gift and at least one ticked row. The dialog
    // stays open in every case.
    if (!OnGiveGroupGift || !g || TickedCount() == 0)
        return;
    // A count that is not a number is sent as 0.
    const int count = int(giftrules::DialogCount(cbbGiftCount->currentText(), 0));
    for (const Row &r : std::as_const(m_rows)) {
        if (!r.Ticked)
            continue;
        OnGiveGroupGift(r.UserID, g->id, count);
        // UserMoney is read after each call, so the first ticked row is always sent. The loop ends
        // once UserMoney is below the gift's price, so with UserMoney already below it only the
        // first ticked row is sent.
        if (UserMoney < g->value)
            break;
    }
}

void TfrmGiveGroupGift::paintRow(int row)
{
    const Row &r = m_rows[row];
    QTreeWidgetItem *item = lvUserList->topLevelItem(row);
    // Invisible users are green whatever their level. Others are red at level 30 and above, except
    // level 70, which stays black like levels below 30. Example: level 45 is red and level 70 is
    // black.
    QColor text = Qt::black;
    if (r.Invisible)
        text = QColor(2, 154, 55);
    else if (!(r.Level < 30 || r.Level == 70))
        text = Qt::red;
    // Odd rows get a grey background and even rows a white one.
    const QColor back = row % 2 ? QColor(234, 234, 234) : QColor(Qt::white);
    for (int c = 0; c < 4; ++c) {
        item->setForeground(c, text);
        item->setBackground(c, back);
    }
    // Prestige rows show their face cycle and others their rank cycle. A Current below 0 sets no
    // icon, leaving any earlier one in place.
    const TIconCycle &shown = r.Prestige ? r.FaceIcon : r.RankIcon;
    if (m_levelImages && shown.Current >= 0)
        item->setIcon(1, QIcon(m_levelImages->pixmap(shown.Current)));
}

void TfrmGiveGroupGift::Timer1Timer()
{
    // Repainting changes item colours and icons, which emits itemChanged; blocking signals keeps
    // the tick handler out of it.
    lvUserList->blockSignals(true);
    for (int i = 0; i < m_rows.size(); ++i) {
        // Rank cycles always step, while face cycles step only for prestige rows, the only rows
        // where paintRow shows them.
        advance(m_rows[i].RankIcon);
        if (m_rows[i].Prestige)
            advance(m_rows[i].FaceIcon);
        paintRow(i);
    }
    lvUserList->blockSignals(false);
}
