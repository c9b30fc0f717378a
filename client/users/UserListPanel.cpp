/*
 * Shows the room's user list on three tabs that share one list view, which is moved onto the
 * selected tab's page together with its outer scroll bar. TUserListState owns the rows.
 * TUserListModel is its observer and turns its begin/end and change callbacks into Qt model
 * signals, and TUserListDelegate paints each cell with stripes, icons, seal, badge and cached
 * elided text. TUserListView reports presses, double clicks, pointer moves and leaves through
 * callbacks that the panel turns into selection events and hints. A TDataCollection on the search
 * box fills from the state's user table, and its matches replace the shown rows in one reset.
 */
#include "UserListPanel.h"

#include "CommonServices.h"
#include "HintWindow.h"
#include "ImageList.h"
#include "UserSearch.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Widths of the five columns in model order; the panel's minimum width is their sum plus the
// scroll bar.
constexpr int kColumnWidths[TUserListModel::ColumnCount] = {20, 20, 20, 105, 70};
constexpr int kScrollBarWidth = 20;
constexpr int kSearchBarHeight = 26;
constexpr int kTabWidth = 70;

const QColor kEvenRow(255, 255, 255);
const QColor kOddRow(234, 234, 234);
const QColor kSelectedRow(177, 225, 248);

QFont listFont() { return QFont(QStringLiteral("宋体"), 9); }

class TFixedTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

protected:
    // Every tab gets the same fixed width whatever its caption, so changing counters do not resize
    // the tabs.
    QSize tabSizeHint(int index) const override
    {
        QSize s = QTabBar::tabSizeHint(index);
        s.setWidth(kTabWidth);
        return s;
    }
};

class TUserTabs : public QTabWidget
{
public:
    // setTabBar is protected in QTabWidget, so a subclass is needed to install the fixed-width
    // bar.
    explicit TUserTabs(QWidget *parent) : QTabWidget(parent) { setTabBar(new TFixedTabBar(this)); }
};

} // namespace

// --- TUserListModel ---

TUserListModel::TUserListModel(TUserListState &state, QObject *parent) : QAbstractTableModel(parent), m_state(state)
{
    // From here the state reports row insertions, removals, resets and changes through this model.
    m_state.SetObserver(this);
}

// The model is flat: valid parents have no rows, so the tree view shows a plain table.
int TUserListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_state.RowCount(); }

int TUserListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

TUserListEntry *TUserListModel::EntryAt(int row) const
{
    return (row >= 0 && row < m_state.RowCount()) ? m_state.Row(row).Entry : nullptr;
}

int TUserListModel::ImageAt(int row, int column) const
{
    // Only columns up to ColFace carry an image index; the name and ID columns give -1.
    if (row < 0 || row >= m_state.RowCount() || column < 0 || column > ColFace)
        return -1;
    return m_state.Row(row).Images[column];
}

QVariant TUserListModel::data(const QModelIndex &index, int role) const
{
    const TUserListEntry *e = index.isValid() ? EntryAt(index.row()) : nullptr;
    if (!e)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Only the name and ID columns have text; the icon columns display an empty string.
        if (index.column() == ColName)
            return e->UserName;
        if (index.column() == ColID)
            return QString::number(e->UserID);
        return QString();
    case Qt::ForegroundRole:
        return QColor(userlist::TextColor(*e));
    case ImageRole:
        return ImageAt(index.row(), index.column());
    case UserIDRole:
        return e->UserID;
    default:
        return {};
    }
}

Qt::ItemFlags TUserListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TUserListModel::BeginInsertRow(int row) { beginInsertRows(QModelIndex(), row, row); }
void TUserListModel::EndInsertRow() { endInsertRows(); }
void TUserListModel::BeginRemoveRow(int row) { beginRemoveRows(QModelIndex(), row, row); }
void TUserListModel::EndRemoveRow() { endRemoveRows(); }
void TUserListModel::BeginResetRows() { beginResetModel(); }
void TUserListModel::EndResetRows() { endResetModel(); }

void TUserListModel::RowImagesChanged(int first, int last)
{
    // Only the icon columns are reported, and only for the image role, so an icon animation
    // repaints no text.
    emit dataChanged(index(first, ColRank), index(last, ColFace), {ImageRole});
}

void TUserListModel::RowChanged(int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); }

void TUserListModel::CountersChanged()
{
    if (OnCountersChanged)
        OnCountersChanged();
}

// --- TUserListDelegate ---

void TUserListDelegate::SetImages(const TImageList *images, const TPngList *seals, const TPngList *badges)
{
    m_images = images;
    m_seals = seals;
    m_badges = badges;
}

QSize TUserListDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int column = index.column();
    // Column widths come from kColumnWidths; the height is the fixed RowHeight.
    return QSize(column >= 0 && column < TUserListModel::ColumnCount ? kColumnWidths[column] : 20, RowHeight);
}

void TUserListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const TUserListModel *>(index.model());
    const TUserListEntry *e = model ? model->EntryAt(index.row()) : nullptr;
    if (!e)
        return;
    const QRect cell = option.rect;
    const int column = index.column();
    painter->save();

    // The selection shows only while the list has the focus.
    const bool focused = option.widget && option.widget->hasFocus();
    // Even rows are white and odd rows grey; for example, row 3 uses kOddRow unless it is selected
    // while the list has focus.
    QColor back = (index.row() % 2 == 0) ? kEvenRow : kOddRow;
    if ((option.state & QStyle::State_Selected) && focused)
        back = kSelectedRow;
    painter->fillRect(cell, back);

    const int image = model->ImageAt(index.row(), column);
    if (image >= 0 && m_images)
        m_images->draw(*painter, cell.left() + 2, cell.top() + 4, image);

    // A manager is marked with the first badge, drawn 12 by 12 over the face column.
    if (column == TUserListModel::ColFace && e->ManagerMark && m_badges && m_badges->count() > 0) {
        const QPixmap badge = m_badges->pixmap(0);
        if (!badge.isNull())
            painter->drawPixmap(QRect(cell.left(), cell.top() + 8, 12, 12), badge);
    }

    int sealWidth = 0;
    if (column == TUserListModel::ColName && m_seals && e->SealImage >= 0 && e->SealImage < m_seals->count()) {
        const QPixmap seal = m_seals->pixmap(e->SealImage);
        if (!seal.isNull()) {
            sealWidth = seal.width();
            // The seal is right-aligned and vertically centred in the name cell, and its width is
            // taken from the text area below.
            painter->drawPixmap(cell.right() + 1 - seal.width(), cell.top() + (cell.height() - seal.height()) / 2,
                                seal);
        }
    }

    if (column == TUserListModel::ColName || column == TUserListModel::ColID) {
        const QString text = index.data(Qt::DisplayRole).toString();
        // For example, a 105-pixel name column with a 16-pixel seal leaves 105 - 4 - 2 - 16 = 83
        // pixels for the elided name.
        const QRect label = cell.adjusted(4, 0, -2 - sealWidth, 0);
        if (label.width() > 0 && !text.isEmpty()) {
            painter->setFont(option.font);
            painter->setPen(QColor(userlist::TextColor(*e)));
            const QStaticText &shown = laidOut(text, label.width(), option.font, option.fontMetrics);
            const int top = label.top() + (label.height() - qRound(shown.size().height())) / 2;
            painter->drawStaticText(label.left(), top, shown);
        }
    }
    painter->restore();
}

const QStaticText &TUserListDelegate::laidOut(const QString &text, int width, const QFont &font,
                                             const QFontMetrics &metrics) const
{
    // The cache is dropped when the font changes or when it grows past 4096 entries, which bounds
    // its memory.
    if (font != m_textFont || m_texts.size() > 4096) {
        m_texts.clear();
        m_textFont = font;
    }
    // The key includes the width because the same name elides differently in different widths.
    const QString key = QString::number(width) + QLatin1Char('\t') + text;
    auto it = m_texts.find(key);
    if (it == m_texts.end()) {
        QStaticText laid(metrics.elidedText(text, Qt::ElideRight, width));
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::AggressiveCaching);
        laid.prepare(QTransform(), font);
        it = m_texts.insert(key, laid);
    }
    return *it;
}

// --- TUserListView ---

void TUserListView::mousePressEvent(QMouseEvent *event)
{
    QTreeView::mousePressEvent(event);
    // Runs after the base handler so the selection has already moved. Selection events fire only
    // for a plain left press with no other button or modifier held.
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton
        && event->modifiers() == Qt::NoModifier && OnLeftPress) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            OnLeftPress(index);
    }
}

void TUserListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeView::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && OnDoubleClick)
        OnDoubleClick(index);
}

void TUserListView::mouseMoveEvent(QMouseEvent *event)
{
    QTreeView::mouseMoveEvent(event);
    // The callback also gets an invalid index over empty space, so the panel can hide the hint
    // there.
    if (OnPointerMove)
        OnPointerMove(indexAt(event->position().toPoint()), event->globalPosition().toPoint());
}

bool TUserListView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: // the panel shows its own hints
        return true;
    case QEvent::Leave:
        if (OnPointerLeave)
            OnPointerLeave();
        break;
    default:
        break;
    }
    return QTreeView::viewportEvent(event);
}

// --- TUserListPanel ---

TUserListPanel::TUserListPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlUserList"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_tabs = new TUserTabs(this);
    m_tabs->setObjectName(QStringLiteral("pcUserList"));
    m_tabs->setProperty("skin", QStringLiteral("tab"));
    m_tabs->setDocumentMode(false);
    const char *pageNames[3] = {"tsAllUsers", "tsManagers", "tsMicOrder"};
    // Each tab page gets an empty layout; the list holder is added to one of them at a time.
    for (int i = 0; i < 3; ++i) {
        m_pages[i] = new QWidget;
        m_pages[i]->setObjectName(QString::fromLatin1(pageNames[i]));
        auto *pageLayout = new QHBoxLayout(m_pages[i]);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->setSpacing(0);
        m_tabs->addTab(m_pages[i], userlist::TabCaption(i, 0));
    }
    outer->addWidget(m_tabs, 1);

    // The list and its scroll bar move together onto the page of the selected tab.
    m_listHolder = new QWidget;
    m_listHolder->setObjectName(QStringLiteral("pnlListHolder"));
    auto *holderLayout = new QHBoxLayout(m_listHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);

    m_model = new TUserListModel(m_state, this);
    // The tab captions follow the counters once per turn of the event loop: a room entry adds users by the
    // thousand, and each caption change lays the tab bar out again.
    m_captionTimer = new QTimer(this);
    // A zero-interval single-shot timer merges any number of counter changes in one turn into a
    // single caption update.
    m_captionTimer->setSingleShot(true);
    m_captionTimer->setInterval(0);
    connect(m_captionTimer, &QTimer::timeout, this, &TUserListPanel::updateCaptions);
    m_model->OnCountersChanged = [this] { m_captionTimer->start(); };
    m_delegate = new TUserListDelegate(this);

    m_list = new TUserListView(m_listHolder);
    m_list->setObjectName(QStringLiteral("lvUserList"));
    m_list->setFont(listFont());
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setRootIsDecorated(false);
    m_list->setIndentation(0);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    // Columns keep fixed widths and the built-in scroll bars stay off; the skinned outer scroll
    // bar stands in for the vertical one.
    m_list->setAllColumnsShowFocus(false); // the delegate draws the whole row; no focus frame over it
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHeaderHidden(true);
    m_list->header()->setProperty("skin", QStringLiteral("headerbutton"));
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setMinimumSectionSize(1);
    for (int c = 0; c < TUserListModel::ColumnCount; ++c) {
        m_list->header()->setSectionResizeMode(c, QHeaderView::Fixed);
        m_list->header()->resizeSection(c, kColumnWidths[c]);
    }
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setAttribute(Qt::WA_AlwaysShowToolTips, false);
    holderLayout->addWidget(m_list, 1);

    m_scrollBar = new QScrollBar(Qt::Vertical, m_listHolder);
    m_scrollBar->setObjectName(QStringLiteral("sbUserList"));
    m_scrollBar->setProperty("skin", QStringLiteral("vscrollbar"));
    m_scrollBar->setFixedWidth(kScrollBarWidth);
    m_scrollBar->setSingleStep(10);
    m_scrollBar->setPageStep(50);
    m_scrollBar->setRange(0, 0);
    holderLayout->addWidget(m_scrollBar);
    // The list's parts paint their whole area, so that a search or a scroll repaints them alone and not
    // the tabs and panels underneath.
    m_scrollBar->setAutoFillBackground(true);
    QScrollBar *inner = m_list->verticalScrollBar();
    // The outer bar mirrors the inner bar's range and value, and moving it moves the list. The
    // two-way link does not loop, because QScrollBar only signals when the value actually changes.
    connect(inner, &QScrollBar::rangeChanged, m_scrollBar, &QScrollBar::setRange);
    connect(inner, &QScrollBar::valueChanged, m_scrollBar, &QScrollBar::setValue);
    connect(m_scrollBar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    moveListToPage(0);

    m_searchBar = new QWidget(this);
    m_searchBar->setObjectName(QStringLiteral("pnlSearch"));
    m_searchBar->setProperty("skin", QStringLiteral("panel_userlist_search"));
    m_searchBar->setFixedHeight(kSearchBarHeight);
    auto *searchLayout = new QHBoxLayout(m_searchBar);
    searchLayout->setContentsMargins(4, 2, 4, 2);
    searchLayout->setSpacing(3);
    m_searchLabel = new QLabel(QStringLiteral("查找用户"), m_searchBar);
    m_searchLabel->setObjectName(QStringLiteral("lblSearch"));
    m_searchLabel->setFont(listFont());
    edtSearch = new QLineEdit(m_searchBar);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setProperty("skin", QStringLiteral("edit"));
    edtSearch->setFixedSize(180, 22);
    edtSearch->setFont(listFont());
    edtSearch->setAutoFillBackground(true);
    m_searchBar->setAutoFillBackground(true);
    m_searchButton = new QToolButton(m_searchBar);
    m_searchButton->setObjectName(QStringLiteral("btnSearch"));
    m_searchButton->setProperty("skin", QStringLiteral("toolbutton"));
    m_searchButton->setFixedSize(15, 15);
    // The search button is created but stays hidden.
    m_searchButton->hide();
    searchLayout->addWidget(m_searchLabel);
    searchLayout->addWidget(edtSearch);
    searchLayout->addWidget(m_searchButton);
    searchLayout->addStretch(1);
    outer->addWidget(m_searchBar);

    m_hint = new THintWindow(this);
    m_hint->setObjectName(QStringLiteral("hintUserList"));

    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
    tmrUpdate->setInterval(AnimationInterval);
    connect(tmrUpdate, &QTimer::timeout, this, &TUserListPanel::tmrUpdateTimer);
    tmrUpdate->start();

    FSearch = new TDataCollection(edtSearch, this);
    FSearch->setObjectName(QStringLiteral("FSearch"));
    // The collection is filled from the state's whole user table, with keys from the table and
    // search texts from userlist.
    FSearch->OnFill = [this] {
        const TUserTable &table = m_state.UserList();
        for (int i = 0; i < table.Count(); ++i) {
            const TUserListEntry &e = *table.Entry(i);
            FSearch->AddItem(table.Key(i), userlist::SearchText(e), userlist::SearchExtra(e));
        }
    };
    FSearch->OnRevision = [this] { return m_state.Revision(); };
    // The matches are gathered and shown in one go: one model reset instead of a row insertion each.
    FSearch->OnFound = [this](const QString &key) {
        bool ok = false;
        // Keys that are not numbers, or whose user is gone, are skipped.
        const int id = key.toInt(&ok);
        if (TUserListEntry *e = ok ? m_state.FindUser(id) : nullptr)
            m_found.push_back(e);
    };
    FSearch->OnSearchDone = [this] {
        m_state.SetRows(m_found);
        m_found.clear();
    };
    // Clearing the search goes back to the all-users tab. The tab change is made with signals
    // blocked, so pcUserListChange does not also run, and its two steps are done here instead.
    FSearch->OnSearchState = [this](bool empty) {
        m_found.clear();
        if (!empty)
            return;
        {
            const QSignalBlocker quiet(m_tabs);
            m_tabs->setCurrentIndex(userlist::ViewAll);
        }
        // The list goes with the first tab, or it would stay hidden on the page it was on.
        moveListToPage(userlist::ViewAll);
        m_state.SetView(userlist::ViewAll);
    };

    connect(m_tabs, &QTabWidget::currentChanged, this, &TUserListPanel::pcUserListChange);
    // Own-account rows are filtered out in fireSelect, so clicking oneself fires nothing.
    m_list->OnLeftPress = [this](const QModelIndex &index) { fireSelect(OnSelectUser, index); };
    m_list->OnDoubleClick = [this](const QModelIndex &index) { fireSelect(OnSelectUserToGift, index); };
    m_list->OnPointerMove = [this](const QModelIndex &index, const QPoint &pos) { listPointerMove(index, pos); };
    m_list->OnPointerLeave = [this] { m_hint->HideHint(); };
    connect(m_list, &QWidget::customContextMenuRequested, this, &TUserListPanel::listContextMenu);

    // The minimum width is the five columns (235 pixels) plus the 20-pixel scroll bar and 4 pixels
    // more, 259 in all.
    setMinimumWidth(kColumnWidths[0] + kColumnWidths[1] + kColumnWidths[2] + kColumnWidths[3] + kColumnWidths[4]
                    + kScrollBarWidth + 4);
}

TUserListPanel::~TUserListPanel()
{
    // Stops icon animation first so no timer tick reaches the state while it is being torn down.
    tmrUpdate->stop();
    // The view, the model and the search refer to the state: they go before it.
    delete FSearch;
    FSearch = nullptr;
    m_list->setModel(nullptr);
    m_state.SetObserver(nullptr);
    delete m_model;
    m_model = nullptr;
    // Users are cleared only after no view or model observes the state any more.
    m_state.ClearUsers();
}

void TUserListPanel::SetImages(const TImageList *images, const TPngList *seals, const TPngList *badges)
{
    m_delegate->SetImages(images, seals, badges);
    m_list->setAttribute(Qt::WA_AlwaysShowToolTips, false);
    // The delegate reads the image lists at paint time, so the visible rows are repainted to pick
    // them up.
    m_list->viewport()->update();
}

void TUserListPanel::moveListToPage(int index)
{
    if (index < 0 || index > 2)
        return;
    QWidget *page = m_pages[index];
    // Adding the holder to another page's layout reparents it, and show() makes it visible there.
    if (m_listHolder->parentWidget() != page)
        page->layout()->addWidget(m_listHolder);
    m_listHolder->show();
}

void TUserListPanel::pcUserListChange(int index)
{
    // The list moves first and the state then switches which rows it shows for that tab.
    moveListToPage(index);
    m_state.SetView(index);
}

void TUserListPanel::updateCaptions()
{
    for (int i = 0; i < 3; ++i)
        m_tabs->setTabText(i, userlist::TabCaption(i, m_state.Counter(i)));
}

void TUserListPanel::searchAgainIfActive()
{
    // With a search active, user changes rerun it so the shown matches reflect the new data.
    if (!edtSearch->text().isEmpty())
        FSearch->Refresh();
}

void TUserListPanel::AddUser(int userId, const QString &name, int roomLevel, int rank, int star, int micState,
                             int faceIndex, bool hasCamera, bool invisible, bool chatBanned, int sealImage)
{
    // The sizes are narrowed to qint16 as the state stores them.
    m_state.AddUser(userId, name, qint16(roomLevel), qint16(rank), qint16(star), qint16(micState), qint16(faceIndex),
                    hasCamera, invisible, chatBanned, sealImage);
    searchAgainIfActive();
}

void TUserListPanel::RemoveUser(int userId)
{
    // The hint is hidden first, since it may be describing the row being removed.
    m_hint->HideHint();
    m_state.RemoveUser(userId);
}

TUserListEntry *TUserListPanel::FindUser(int userId) const { return m_state.FindUser(userId); }

void TUserListPanel::ClearUsers()
{
    m_hint->HideHint();
    m_state.ClearUsers();
}

TUserListEntry *TUserListPanel::SelectedUser() const
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // Single selection, so the first selected row is the only one.
    return rows.isEmpty() ? nullptr : m_model->EntryAt(rows.first().row());
}

void TUserListPanel::selectRow(const QModelIndex &index, bool fireEvent)
{
    // Focus comes first because the delegate shows the selection colour only while the list has
    // focus.
    m_list->setFocus(Qt::OtherFocusReason);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index);
    if (fireEvent)
        fireSelect(OnSelectUser, index);
}

void TUserListPanel::ShowUser(int userId)
{
    const int row = m_state.RowOf(m_state.FindUser(userId));
    // A user who is not among the shown rows (for example, filtered out by the tab or search) is
    // not selected.
    if (row >= 0)
        selectRow(m_model->index(row, 0), false);
}

void TUserListPanel::LocateUser(int userId)
{
    // The own account is never located. A user not shown in the current rows is still reported to
    // OnSelectUser, with an invalid index.
    if (userId == m_userID)
        return;
    TUserListEntry *e = m_state.FindUser(userId);
    if (!e)
        return;
    const int row = m_state.RowOf(e);
    if (row >= 0) {
        selectRow(m_model->index(row, 0), true);
    } else if (OnSelectUser) {
        OnSelectUser(QModelIndex(), e->UserID, e->UserName);
    }
}

void TUserListPanel::fireSelect(const TSelectUser &event, const QModelIndex &index)
{
    if (!event || !index.isValid())
        return;
    // The account and the name as the row shows them (columns 4 and 3).
    const QModelIndex row = m_model->index(index.row(), 0);
    const int id = m_model->index(index.row(), TUserListModel::ColID).data().toString().toInt();
    const QString name = m_model->index(index.row(), TUserListModel::ColName).data().toString();
    // Rows for the panel's own account never fire selection events.
    if (id == m_userID)
        return;
    event(row, id, name);
}

void TUserListPanel::SetUserMicState(int userId, int state) { m_state.SetUserMicState(userId, qint16(state)); }

void TUserListPanel::SetUserLevel(int userId, int level)
{
    if (!m_state.FindUser(userId))
        return;
    m_state.SetUserLevel(userId, qint16(level));
    searchAgainIfActive();
}

void TUserListPanel::SetUserNameFace(int userId, const QString &name, int faceIndex)
{
    if (!m_state.FindUser(userId))
        return;
    m_state.SetUserNameFace(userId, name, qint16(faceIndex));
    searchAgainIfActive();
}

void TUserListPanel::SetUserSeal(int userId, int sealImage) { m_state.SetUserSeal(userId, sealImage); }

void TUserListPanel::SetUserChatBanned(int userId, bool banned)
{
    if (!m_state.FindUser(userId))
        return;
    m_state.SetUserChatBanned(userId, banned);
    searchAgainIfActive();
}

void TUserListPanel::ResetCityTitles()
{
    m_state.ResetCityTitles();
    searchAgainIfActive();
}

QString TUserListPanel::HintFor(const QModelIndex &index) const
{
    const TUserListEntry *e = index.isValid() ? m_model->EntryAt(index.row()) : nullptr;
    return e ? userlist::HintText(*e, index.column()) : QString();
}

void TUserListPanel::listPointerMove(const QModelIndex &index, const QPoint &globalPos)
{
    const QString text = HintFor(index);
    // An empty hint, including over empty space, hides the window instead of showing a blank one.
    if (text.isEmpty())
        m_hint->HideHint();
    else
        m_hint->ShowHint(text, globalPos, CursorHeight());
}

void TUserListPanel::SetPopupMenu(QMenu *menu)
{
    // The filter is moved from the old menu to the new one, so only one menu is watched.
    if (m_popupMenu)
        m_popupMenu->removeEventFilter(this);
    m_popupMenu = menu;
    if (m_popupMenu)
        m_popupMenu->installEventFilter(this);
}

bool TUserListPanel::eventFilter(QObject *watched, QEvent *event)
{
    // While the menu is open it takes all mouse presses, so a right press on the list arrives here
    // first.
    if (watched == m_popupMenu && event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        const QPoint global = press->globalPosition().toPoint();
        QWidget *viewport = m_list->viewport();
        const QPoint local = viewport->mapFromGlobal(global);
        // The press must be a right press outside the menu's own area and over the visible list.
        // Such a press is consumed even when it lands below the last row.
        if (press->button() == Qt::RightButton && !m_popupMenu->rect().contains(press->position().toPoint())
            && viewport->rect().contains(local) && viewport->isVisible()) {
            const QModelIndex index = m_list->indexAt(local);
            m_popupMenu->close();
            if (index.isValid()) {
                // As a right press on the row would: select it, then open the menu there once this press is over.
                m_list->selectionModel()->setCurrentIndex(
                    index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                QTimer::singleShot(0, this, [this, local] { listContextMenu(local); });
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TUserListPanel::listContextMenu(const QPoint &pos)
{
    // The menu takes the pointer: the list would not hear it leave, and the hint would stay behind.
    m_hint->HideHint();
    // With no selected row there is no user for the menu to act on, so it is not opened.
    if (!m_popupMenu || !m_list->selectionModel()->hasSelection())
        return;
    m_popupMenu->popup(m_list->viewport()->mapToGlobal(pos));
}

// Each tick advances the animated icons in the state, which reports the changed rows through the
// model.
void TUserListPanel::tmrUpdateTimer() { m_state.AdvanceIcons(); }
