#pragma once
// The list of the users present in a room: three tabs (all users, managers, microphone order) with their
// counts, a five-column owner-drawn list with animated rank icons, hover hints, a type-ahead search bar,
// and click events for the room window. The rules live in TUserListState (UserListRules.h); this panel
// shows its rows through TUserListModel and applies them.
//
// The room window calls the operations below from its engine events and reads the panel back through
// SelectedUser, FindUser and UserList.
#include "UserListRules.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeView>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QScrollBar;
class QTimer;
class QToolButton;
class TDataCollection;
class THintWindow;
class TImageList;
class TPngList;

// Sender: the list row of the user (invalid when the user has no row).
using TSelectUser = std::function<void(const QModelIndex &Sender, int AUserID, const QString &ANickName)>;

// The rows of a TUserListState as a five-column table model.
class TUserListModel : public QAbstractTableModel, public TUserListObserver
{
    Q_OBJECT
public:
    enum Column { ColRank = 0, ColMic = 1, ColFace = 2, ColName = 3, ColID = 4, ColumnCount = 5 };
    enum Role { ImageRole = Qt::UserRole + 1, UserIDRole };

    explicit TUserListModel(TUserListState &state, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    TUserListEntry *EntryAt(int row) const;
    int ImageAt(int row, int column) const;

    std::function<void()> OnCountersChanged;

    // TUserListObserver
    void BeginInsertRow(int row) override;
    void EndInsertRow() override;
    void BeginRemoveRow(int row) override;
    void EndRemoveRow() override;
    void BeginResetRows() override;
    void EndResetRows() override;
    void RowImagesChanged(int first, int last) override;
    void RowChanged(int row) override;
    void CountersChanged() override;

private:
    TUserListState &m_state;
};

// Draws the rows: backgrounds, images, manager badge, seal picture and coloured text.
class TUserListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 22;
    explicit TUserListDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}

    void SetImages(const TImageList *images, const TPngList *seals, const TPngList *badges);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // A cell's text laid out once: shaping a name again at every paint costs more than the rest of a row.
    const QStaticText &laidOut(const QString &text, int width, const QFont &font, const QFontMetrics &metrics) const;

    const TImageList *m_images = nullptr;
    const TPngList *m_seals = nullptr;
    const TPngList *m_badges = nullptr;
    mutable QHash<QString, QStaticText> m_texts; // by width and text
    mutable QFont m_textFont;
};

// The list view: reports plain left presses, double clicks, pointer moves and leaving to the panel.
class TUserListView : public QTreeView
{
    Q_OBJECT
public:
    explicit TUserListView(QWidget *parent = nullptr) : QTreeView(parent) {}

    std::function<void(const QModelIndex &)> OnLeftPress;
    std::function<void(const QModelIndex &)> OnDoubleClick;
    std::function<void(const QModelIndex &, const QPoint &globalPos)> OnPointerMove;
    std::function<void()> OnPointerLeave;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
};

class TUserListPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int AnimationInterval = 250;

    explicit TUserListPanel(QWidget *parent = nullptr);
    ~TUserListPanel() override;

    // The signed-in user (never reported by the select events) and the room owner, set by the room window.
    int UserID() const { return m_userID; }
    void SetUserID(int id) { m_userID = id; }
    int RoomOwnerID() const { return m_roomOwnerID; }
    void SetRoomOwnerID(int id) { m_roomOwnerID = id; }

    // The list's context menu; opens only while a row is selected. A right click on another row while it
    // is open moves it there (the desktop would only close it and swallow the click).
    QMenu *PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu *menu);

    // The users present, in arrival order.
    const TUserListState &State() const { return m_state; }
    const TUserTable &UserList() const { return m_state.UserList(); }

    TSelectUser OnSelectUser;
    TSelectUser OnSelectUserToGift;

    // The small images (imgLstUserOrder), the seal pictures (PngSeal) and the badge store (pngUserList,
    // picture 0 the manager badge). Null lists draw nothing.
    void SetImages(const TImageList *images, const TPngList *seals, const TPngList *badges);

    void AddUser(int userId, const QString &name, int roomLevel, int rank, int star, int micState, int faceIndex,
                 bool hasCamera, bool invisible, bool chatBanned, int sealImage);
    void RemoveUser(int userId);
    TUserListEntry *FindUser(int userId) const;
    void ClearUsers();
    // The entry of the selected row, or null.
    TUserListEntry *SelectedUser() const;
    // Focuses, selects and scrolls to the user's row when he has one; no event.
    void ShowUser(int userId);
    // Like ShowUser, then OnSelectUser; a listed user without a row is reported without a row.
    void LocateUser(int userId);
    void SetUserMicState(int userId, int state);
    void SetUserLevel(int userId, int level);
    void SetUserNameFace(int userId, const QString &name, int faceIndex);
    void SetUserSeal(int userId, int sealImage);
    void SetUserChatBanned(int userId, bool banned);
    void ResetCityTitles();

    // Parts, for the room window's skin and for tests.
    QTabWidget *Tabs() const { return m_tabs; }
    TUserListView *ListView() const { return m_list; }
    TUserListModel *Model() const { return m_model; }
    QLineEdit *SearchEdit() const { return edtSearch; }
    TDataCollection *Search() const { return FSearch; }
    THintWindow *HintWindow() const { return m_hint; }
    QTimer *UpdateTimer() const { return tmrUpdate; }

    // The hint the pointer would show over `index` (empty for none).
    QString HintFor(const QModelIndex &index) const;

private:
    void pcUserListChange(int index);
    void moveListToPage(int index);
    void updateCaptions();
    void searchAgainIfActive();
    void selectRow(const QModelIndex &index, bool fireEvent);
    void fireSelect(const TSelectUser &event, const QModelIndex &index);
    void listPointerMove(const QModelIndex &index, const QPoint &globalPos);
    void listContextMenu(const QPoint &pos);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void tmrUpdateTimer();

    TUserListState m_state;
    std::vector<TUserListEntry *> m_found; // matches of the search being run
    QTimer *m_captionTimer = nullptr;
    int m_userID = 0;
    int m_roomOwnerID = 0;
    QMenu *m_popupMenu = nullptr;

    QTabWidget *m_tabs = nullptr;
    QWidget *m_pages[3] = {};
    QWidget *m_listHolder = nullptr;
    TUserListView *m_list = nullptr;
    QScrollBar *m_scrollBar = nullptr;
    TUserListModel *m_model = nullptr;
    TUserListDelegate *m_delegate = nullptr;
    QWidget *m_searchBar = nullptr;
    QLabel *m_searchLabel = nullptr;
    QLineEdit *edtSearch = nullptr;
    QToolButton *m_searchButton = nullptr;
    THintWindow *m_hint = nullptr;
    QTimer *tmrUpdate = nullptr;
    TDataCollection *FSearch = nullptr;
};
