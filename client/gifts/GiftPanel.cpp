/*
 * Shows six tabbed icon lists, one per gift category, above a band with the recipient and count
 * boxes, the balance and two link buttons. LoadGifts puts each catalogue gift into the tab of its
 * category and keeps a pointer to the list. Mouse presses on a list's viewport reach GiftPressed
 * through eventFilter. GiftPressed asks giftrules::ClickGift what the click means for the gift's
 * kind, whether a recipient is chosen and the count text, then calls the matching callback.
 * Recipients are combo items carrying the account number as item data.
 */
#include "GiftPanel.h"

#include "GiftRules.h"

#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
constexpr int GiftRole = Qt::UserRole + 1; // the gift's position in the catalogue list
}

TGiftPanel::TGiftPanel(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlGift"));
    setProperty("skin", QStringLiteral("panel_gift"));
    setAttribute(Qt::WA_StyledBackground);

    pcGift = new QTabWidget(this);
    pcGift->setObjectName(QStringLiteral("pcGift"));
    pcGift->setProperty("skin", QStringLiteral("tab"));
    // A fixed 38 px tab width keeps all six tabs in the panel's width.
    pcGift->setStyleSheet(QStringLiteral("QTabBar::tab { width: 38px; min-width: 38px; padding: 3px 0px; margin: 0px; }"));
    const char *tabs[] = {"浪漫", "祝福", "趣味", "货币", "豪华", "幸运"};
    // Tab i holds category i + 1; LoadGifts relies on this order.
    for (int i = 0; i < 6; ++i) {
        auto *view = new QListWidget(pcGift);
        view->setObjectName(QStringLiteral("lvGift%1").arg(i + 1));
        view->setViewMode(QListView::IconMode);
        view->setMovement(QListView::Static);
        view->setResizeMode(QListView::Adjust);
        // A cell holds the picture and the whole name in up to two lines (丘比特之箭, 群刷掌声).
        view->setGridSize(QSize(GiftCellSize));
        QFont cellFont = view->font();
        cellFont.setPixelSize(12); // the size the cells are made for
        view->setFont(cellFont);
        view->setIconSize(QSize(30, 30));
        view->setWordWrap(true);
        view->setTextElideMode(Qt::ElideNone);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->verticalScrollBar()->setProperty("skin", QStringLiteral("vscrollbar"));
        view->verticalScrollBar()->setSingleStep(10);
        view->verticalScrollBar()->setPageStep(50);
        view->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 20px; }"));
        // Mouse tracking and the viewport filter feed eventFilter: presses select what GiftPressed
        // acts on, and leaving the list hides any tooltip still shown.
        view->setMouseTracking(true);
        view->viewport()->installEventFilter(this);
        lvGift[i] = view;
        pcGift->addTab(view, QString::fromUtf8(tabs[i]));
    }

    pnlGiftValue = new QWidget(this);
    pnlGiftValue->setObjectName(QStringLiteral("pnlGiftValue"));
    pnlGiftValue->setProperty("skin", QStringLiteral("panel_giftvalue"));
    pnlGiftValue->setAttribute(Qt::WA_StyledBackground);
    pnlGiftValue->setFixedHeight(78);
    auto red = [this](const QString &text) {
        auto *l = new QLabel(text, pnlGiftValue);
        l->setStyleSheet(QStringLiteral("color: #D8201A;"));
        return l;
    };
    cbbRecipient = new QComboBox(pnlGiftValue);
    cbbRecipient->setObjectName(QStringLiteral("cbbRecipient"));
    cbbRecipient->setFixedWidth(110);
    cbbCount = new QComboBox(pnlGiftValue);
    cbbCount->setObjectName(QStringLiteral("cbbCount"));
    cbbCount->setEditable(true);
    cbbCount->setInsertPolicy(QComboBox::NoInsert);
    // Without a completer, typed digits are not completed to a captioned entry such as "520(我爱你)".
    cbbCount->setCompleter(nullptr);
    cbbCount->setFixedWidth(65);
    cbbCount->setMaxVisibleItems(12);
    for (const char *item : {"1", "11", "38", "99", "438", "520(我爱你)", "666(丘比特之箭)", "888(笑脸)",
                             "920(就爱你)", "999(比翼双飞)", "1314(一生一世)", "3344", "5151", "6666", "8888",
                             "9999", "99999", "999999"})
        cbbCount->addItem(QString::fromUtf8(item));
    giftrules::AcceptDigitsOnly(cbbCount);
    lblPoints = new QLabel(QStringLiteral("0"), pnlGiftValue);
    lblPoints->setObjectName(QStringLiteral("lblPoints"));
    lblCoins = new QLabel(QStringLiteral("0"), pnlGiftValue);
    lblCoins->setObjectName(QStringLiteral("lblCoins"));
    lblCoins->setStyleSheet(QStringLiteral("color: #D8201A; font-weight: bold;"));
    btnExchange = new QPushButton(QStringLiteral("积分兑换"), pnlGiftValue);
    btnExchange->setObjectName(QStringLiteral("btnExchange"));
    btnExchange->setProperty("skin", QStringLiteral("button_link"));
    btnExchange->setCursor(Qt::PointingHandCursor);
    btnMyGift = new QPushButton(QStringLiteral("消费明细"), pnlGiftValue);
    btnMyGift->setObjectName(QStringLiteral("btnMyGift"));
    btnMyGift->setProperty("skin", QStringLiteral("button_link"));
    btnMyGift->setCursor(Qt::PointingHandCursor);
    // Both links only forward to the owner's callbacks and do nothing while those are unset.
    connect(btnExchange, &QPushButton::clicked, this, [this] {
        if (OnExchange)
            OnExchange();
    });
    connect(btnMyGift, &QPushButton::clicked, this, [this] {
        if (OnMyGift)
            OnMyGift();
    });

    auto *row1 = new QHBoxLayout;
    row1->setSpacing(3);
    row1->addWidget(red(QStringLiteral("赠与")));
    row1->addWidget(cbbRecipient);
    row1->addSpacing(2);
    row1->addWidget(red(QStringLiteral("数量")));
    row1->addWidget(cbbCount);
    row1->addStretch(1);
    auto *row2 = new QHBoxLayout;
    row2->setSpacing(2);
    row2->addWidget(new QLabel(QStringLiteral("积分："), pnlGiftValue));
    row2->addWidget(lblPoints);
    row2->addSpacing(6);
    row2->addWidget(red(QStringLiteral("金币：")));
    row2->addWidget(lblCoins);
    row2->addStretch(1);
    // The two links have a row of their own: beside the balance they are cut at the room's narrowest.
    auto *row3 = new QHBoxLayout;
    row3->setSpacing(8);
    row3->addStretch(1);
    row3->addWidget(btnExchange);
    row3->addWidget(btnMyGift);
    auto *band = new QVBoxLayout(pnlGiftValue);
    band->setContentsMargins(4, 3, 4, 3);
    band->setSpacing(2);
    band->addLayout(row1);
    band->addLayout(row2);
    band->addLayout(row3);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pcGift, 1);
    column->addWidget(pnlGiftValue);
}

// The first two arguments are not used. The panel keeps the address of gifts, so the list must
// outlive the panel's use of it, since GiftOf reads from it on every press.
void TGiftPanel::LoadGifts(int, const QString &, const TImageList &pictures, const TKeyedList<TGiftInfo> &gifts,
                           const QString &pictureFolder)
{
    m_gifts = &gifts;
    m_folder = pictureFolder;
    // The panel returns to the first tab and empties every tab before refilling, so loading twice
    // does not duplicate cells.
    pcGift->setCurrentIndex(0);
    for (QListWidget *view : lvGift)
        view->clear();
    for (int i = 0; i < gifts.count(); ++i) {
        const TGiftInfo *g = gifts.at(i);
        // Gifts outside categories 1 to 6 have no tab and are skipped. Their index still counts,
        // so picture i stays paired with gift i.
        if (g->category < 1 || g->category > 6)
            continue;
        auto *item = new QListWidgetItem(QIcon(pictures.pixmap(i)), g->name);
        item->setData(GiftRole, i);
        item->setToolTip(giftrules::PanelHint(*g));
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Cells can be selected but not edited, dragged or checked.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        lvGift[g->category - 1]->addItem(item);
    }
}

// The stored role is the catalogue index, so the lookup still works when tabs have skipped gifts.
const TGiftInfo *TGiftPanel::GiftOf(const QListWidgetItem *item) const
{
    if (!item || !m_gifts)
        return nullptr;
    return m_gifts->at(item->data(GiftRole).toInt());
}

void TGiftPanel::AddRecipient(int account, const QString &name)
{
    // An account already present is not added again, only selected. Adding account 7 twice leaves
    // one item and makes it current.
    int index = cbbRecipient->findData(account);
    if (index < 0) {
        cbbRecipient->addItem(name, account);
        index = cbbRecipient->count() - 1;
    }
    cbbRecipient->setCurrentIndex(index);
}

void TGiftPanel::RenameRecipient(int account, const QString &name)
{
    const int index = cbbRecipient->findData(account);
    // Renaming an account that is not listed does nothing.
    if (index >= 0)
        cbbRecipient->setItemText(index, name);
}

void TGiftPanel::RemoveRecipient(int account)
{
    const int index = cbbRecipient->findData(account);
    if (index < 0)
        return;
    // Removing the current item would let the combo move to a neighbour. Clearing the selection
    // instead makes SelectedRecipient return 0 until the user picks someone.
    const bool selected = index == cbbRecipient->currentIndex();
    cbbRecipient->removeItem(index);
    if (selected)
        cbbRecipient->setCurrentIndex(-1);
}

int TGiftPanel::SelectedRecipient() const
{
    // 0 means no recipient, and GiftPressed passes that on to ClickGift as false.
    return cbbRecipient->currentIndex() >= 0 ? cbbRecipient->currentData().toInt() : 0;
}

void TGiftPanel::SetBalance(int coins, int points)
{
    lblCoins->setText(QString::number(coins));
    lblPoints->setText(QString::number(points));
}

void TGiftPanel::GiftPressed(QListWidgetItem *item, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // Only a plain left press counts. Without OnGiveGift set no action runs at all, even those
    // that use other callbacks.
    if (button != Qt::LeftButton || modifiers != Qt::NoModifier || !OnGiveGift)
        return;
    const TGiftInfo *gift = GiftOf(item);
    // A press on empty space gives a null item and is ignored.
    if (!gift)
        return;
    const int recipient = SelectedRecipient();
    const giftrules::PanelClick click = giftrules::ClickGift(gift->kind, recipient != 0, cbbCount->currentText());
    switch (click.action) {
    case giftrules::PanelAction::Nothing:
        return;
    case giftrules::PanelAction::GroupGift:
        if (OnGiveGroupGift)
            OnGiveGroupGift(gift);
        return;
    case giftrules::PanelAction::FairyShower:
        if (OnGiveGiftXianNv)
            OnGiveGiftXianNv();
        return;
    case giftrules::PanelAction::Cheque:
        if (OnGiveEventSpecial)
            OnGiveEventSpecial(recipient, cbbRecipient->currentText(), gift);
        return;
    case giftrules::PanelAction::ResetCount:
        // After a refused count and after a gift is given, the count box returns to "1".
        cbbCount->setEditText(QStringLiteral("1"));
        return;
    case giftrules::PanelAction::Give:
        OnGiveGift(recipient, gift->id, int(click.count));
        cbbCount->setEditText(QStringLiteral("1"));
        return;
    }
}

// Every tab's viewport shares this filter, so the loop finds the list the event belongs to. The
// event is then passed on, not consumed, so the list still handles the press and its selection.
bool TGiftPanel::eventFilter(QObject *watched, QEvent *event)
{
    for (QListWidget *view : lvGift) {
        if (watched != view->viewport())
            continue;
        if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            GiftPressed(view->itemAt(me->position().toPoint()), me->button(), me->modifiers());
        } else if (event->type() == QEvent::Leave) {
            QToolTip::hideText();
        }
        break;
    }
    return QFrame::eventFilter(watched, event);
}
