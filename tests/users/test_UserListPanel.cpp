// The user list panel offscreen: its parts, the rows after each operation, the animation, drawing,
// hints, clicks, the context menu, tabs and the search bar.
#include "HintWindow.h"
#include "ImageList.h"
#include "UserTestSupport.h"
#include "TestSupport.h"
#include "UserListPanel.h"
#include "UserSearch.h"

#include "CommonServices.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <QWindow>
#include <gtest/gtest.h>

namespace {

// What a selection callback reported: whether it came with a valid model index, and the user's id
// and name; the defaulted comparison lets EXPECT_EQ compare whole lists of reports.
struct Selected
{
    bool hasRow;
    int id;
    QString name;
    bool operator==(const Selected &) const = default;
};
// Lets gtest print a failing report as "row 7 other" instead of raw bytes.
void PrintTo(const Selected &s, std::ostream *os)
{
    *os << (s.hasRow ? "row " : "no row ") << s.id << ' ' << s.name.toStdString();
}

// Pictures of one solid colour each, so that a drawn picture can be found by its colour.
QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}
// Hues step by 37 degrees modulo 360; since 37 and 360 share no factor, all 170 pictures get
// distinct hues (index 10 gives hue 10, index 1 gives 37). Going through rgb() gives an RGB
// colour, so it compares equal to a QColor made from a grabbed pixel.
QColor pictureColour(int index) { return QColor(QColor::fromHsv((index * 37) % 360, 255, 200).rgb()); }

// Each test builds its own fixture, so panels, pictures and recorded reports never carry over
// between tests.
struct PanelFixture
{
    // 170 pictures cover the highest index the tests read, such as the head picture 152 after a
    // tick.
    TImageList images{16, 16};
    TPngList seals{45, 22};
    TPngList badges;
    TUserListPanel panel;
    QList<Selected> selects, gifts;
    bool timerStarted = false;

    // The timer's state is recorded before it is stopped, so BuiltInCode can check that the panel
    // started it by itself.
    PanelFixture()
    {
        // The animation runs only when a test ticks it.
        timerStarted = panel.UpdateTimer()->isActive();
        panel.UpdateTimer()->stop();
        for (int i = 0; i < 170; ++i)
            images.add(solid(16, 16, pictureColour(i)));
        seals.add(solid(45, 22, QColor(10, 20, 30)));
        badges.add(solid(12, 12, QColor(250, 200, 0)));
        // Pictures are set before any user is added.
        panel.SetImages(&images, &seals, &badges);
        // Id 1000 is the own account; tests add a user with this id to check that the own row
        // reports nothing.
        panel.SetUserID(1000);
        panel.OnSelectUser = [this](const QModelIndex &row, int id, const QString &name) {
            selects << Selected{row.isValid(), id, name};
        };
        panel.OnSelectUserToGift = [this](const QModelIndex &row, int id, const QString &name) {
            gifts << Selected{row.isValid(), id, name};
        };
        // A shown, active window is needed for the focus checks and for the grabs to contain
        // painted rows.
        panel.resize(280, 500);
        panel.show();
        QApplication::setActiveWindow(&panel);
        QApplication::processEvents();
    }

    // Takes the arguments in a different order from AddUser, with star moved to the end and
    // defaulted, so most tests name only level, rank, microphone and face.
    void add(int id, const char *name, int level = 1, int rank = 100, int mic = 0, int face = 0, bool camera = false,
             bool invisible = false, bool banned = false, int seal = -1, int star = 0)
    {
        panel.AddUser(id, QString::fromUtf8(name), level, rank, star, mic, face, camera, invisible, banned, seal);
    }

    TUserListModel *model() const { return panel.Model(); }
    QWidget *viewport() const { return panel.ListView()->viewport(); }

    // "name/id" of each row as the model shows it.
    QStringList rows() const
    {
        QStringList out;
        // Column 3 holds the name and column 4 the id, read through the model's display data.
        for (int r = 0; r < model()->rowCount(); ++r)
            out << model()->index(r, 3).data().toString() + QLatin1Char('/') + model()->index(r, 4).data().toString();
        return out;
    }
    // The captions follow the counters at the next turn of the event loop.
    QStringList captions() const
    {
        // The captions are updated at a later turn of the event loop, so pending events run before
        // they are read.
        QCoreApplication::processEvents();
        QStringList out;
        for (int i = 0; i < panel.Tabs()->count(); ++i)
            out << panel.Tabs()->tabText(i);
        return out;
    }
    QPoint cellCentre(int row, int column) const
    {
        return panel.ListView()->visualRect(model()->index(row, column)).center();
    }
    void send(QEvent::Type type, int row, int column, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPoint pos = cellCentre(row, column);
        // A release carries no held buttons; a press or double click carries the button itself.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent ev(type, pos, viewport()->mapToGlobal(pos), button, buttons, mods);
        QApplication::sendEvent(viewport(), &ev);
    }
    void move(int row, int column)
    {
        // A negative row aims 5 pixels in and 2 pixels above the viewport's bottom, which in the
        // short lists of these tests lies below every row.
        const QPoint pos = row < 0 ? QPoint(5, viewport()->height() - 2) : cellCentre(row, column);
        QMouseEvent ev(QEvent::MouseMove, pos, viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(viewport(), &ev);
    }
    // Types into the search box, replacing its text unless `append`.
    void type(const QString &text, bool append = false)
    {
        // The search reacts only to typing with the focus in the box (see
        // TextSetByProgramDoesNotSearch), so the focus is set and the events are run first.
        panel.SearchEdit()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        // With all text selected the first typed key replaces it; with append the keys go after
        // the existing text.
        if (!append)
            panel.SearchEdit()->selectAll();
        QTest::keyClicks(panel.SearchEdit(), text);
    }
    void clearSearch()
    {
        panel.SearchEdit()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        // Cleared while the box has the focus, so the panel treats it as the user's clearing and
        // goes back to the first tab.
        panel.SearchEdit()->clear();
    }
    // Emits the timer's signal once, which runs one animation step without waiting 250 ms.
    void tick() { QMetaObject::invokeMethod(panel.UpdateTimer(), "timeout"); }
};

TEST(UserListPanel, BuiltInCode)
{
    PanelFixture f;
    TUserListPanel &p = f.panel;
    // All three counters start at zero.
    EXPECT_EQ(f.captions(), QStringList({"全部/0", "管理/0", "麦序/0"}));
    EXPECT_EQ(p.Tabs()->tabBar()->tabRect(0).width(), 70);
    EXPECT_EQ(p.Tabs()->property("skin").toString(), QStringLiteral("tab"));
    EXPECT_EQ(p.ListView()->objectName(), QStringLiteral("lvUserList"));
    EXPECT_TRUE(p.ListView()->isHeaderHidden());
    EXPECT_EQ(p.ListView()->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(p.ListView()->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The five column widths add up to 235 pixels.
    const int widths[] = {20, 20, 20, 105, 70};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(p.ListView()->columnWidth(c), widths[c]) << c;
    auto *bar = p.findChild<QScrollBar *>(QStringLiteral("sbUserList"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->width(), 20);
    EXPECT_EQ(bar->singleStep(), 10);
    EXPECT_EQ(bar->pageStep(), 50);
    EXPECT_EQ(bar->property("skin").toString(), QStringLiteral("vscrollbar"));
    auto *search = p.findChild<QWidget *>(QStringLiteral("pnlSearch"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->height(), 26);
    EXPECT_EQ(search->property("skin").toString(), QStringLiteral("panel_userlist_search"));
    auto *label = p.findChild<QLabel *>(QStringLiteral("lblSearch"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("查找用户"));
    EXPECT_EQ(p.SearchEdit()->objectName(), QStringLiteral("edtSearch"));
    EXPECT_EQ(p.SearchEdit()->size(), QSize(180, 22));
    // right() is left() + width() - 1, so the extra 1 makes this the count of empty pixels between
    // label and box.
    EXPECT_EQ(p.SearchEdit()->geometry().left() - label->geometry().right() - 1, 3);
    auto *button = p.findChild<QToolButton *>(QStringLiteral("btnSearch"));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(button->size(), QSize(15, 15));
    EXPECT_EQ(p.UpdateTimer()->interval(), 250);
    EXPECT_TRUE(f.timerStarted);
    EXPECT_EQ(p.Search()->Edit(), p.SearchEdit());
    EXPECT_EQ(p.SelectedUser(), nullptr);
}

TEST(UserListPanel, ModelStaysConsistentThroughEveryOperation)
{
    PanelFixture f;
    // In fatal mode the tester stops the test at the first inconsistent model signal, so the steps
    // below need no checks of their own.
    QAbstractItemModelTester tester(f.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    f.add(1, "张三", 1, 100, 0, 3);
    f.add(2, "李四", 50, 1010, 1, 4, true);
    f.add(3, "王五", 30, 2012, 0, 5, false, false, false, 0, 2018);
    // A visitor has id 0 and level 0.
    f.add(0, "游客", 0, 0);
    f.tick();
    f.panel.SetUserLevel(1, 25);
    f.panel.SetUserNameFace(3, QStringLiteral("王六"), 7);
    f.panel.SetUserChatBanned(2, true);
    f.panel.SetUserMicState(1, 2);
    f.panel.SetUserSeal(3, 0);
    f.panel.Tabs()->setCurrentIndex(1);
    f.panel.Tabs()->setCurrentIndex(2);
    f.type(QStringLiteral("w"));
    f.add(4, "吴七");
    f.clearSearch();
    f.panel.ResetCityTitles();
    f.panel.RemoveUser(2);
    f.tick();
    f.panel.ClearUsers();
    EXPECT_EQ(f.model()->rowCount(), 0);
}

TEST(UserListPanel, RowsAndCaptionsAfterEachOperation)
{
    PanelFixture f;
    const struct Step
    {
        const char *what;
        std::function<void()> apply;
        QStringList rows;
        QStringList captions;
    } steps[] = {
        {"enter", [&] { f.add(11, "alice"); }, {"alice/11"}, {"全部/1", "管理/0", "麦序/0"}},
        {"manager enters", [&] { f.add(12, "bob", 30, 1010, 1); }, {"bob/12", "alice/11"}, {"全部/2", "管理/1", "麦序/1"}},
        {"visitor", [&] { f.add(0, "guest", 0, 0); }, {"bob/12", "alice/11", "guest/0"}, {"全部/2", "管理/1", "麦序/1"}},
        {"master", [&] { f.add(13, "carol", 50, 100); },
         {"carol/13", "bob/12", "alice/11", "guest/0"}, {"全部/3", "管理/2", "麦序/1"}},
        {"alice takes a microphone", [&] { f.panel.SetUserMicState(11, 3); },
         {"carol/13", "bob/12", "alice/11", "guest/0"}, {"全部/3", "管理/2", "麦序/2"}},
        {"guest renamed", [&] { f.panel.SetUserNameFace(0, QStringLiteral("guest2"), 1); },
         {"carol/13", "bob/12", "alice/11", "guest2/0"}, {"全部/3", "管理/2", "麦序/2"}},
        {"alice promoted", [&] { f.panel.SetUserLevel(11, 49); },
         {"carol/13", "alice/11", "bob/12", "guest2/0"}, {"全部/3", "管理/3", "麦序/2"}},
        {"bob leaves", [&] { f.panel.RemoveUser(12); },
         {"carol/13", "alice/11", "guest2/0"}, {"全部/2", "管理/2", "麦序/1"}},
        {"stranger leaves", [&] { f.panel.RemoveUser(99); },
         {"carol/13", "alice/11", "guest2/0"}, {"全部/2", "管理/2", "麦序/1"}},
        {"clear", [&] { f.panel.ClearUsers(); }, {}, {"全部/0", "管理/0", "麦序/0"}},
    };
    // Steps run in order on one fixture, so each expected list builds on the rows left by the
    // steps before.
    for (const Step &s : steps) {
        s.apply();
        EXPECT_EQ(f.rows(), s.rows) << s.what;
        EXPECT_EQ(f.captions(), s.captions) << s.what;
    }
}

TEST(UserListPanel, RowImagesAndAnimationWithoutRebuildingRows)
{
    PanelFixture f;
    // The same face 6 gives head picture 151 for this row and 6 for the plain row below.
    f.add(1, "master", 50, 1010, 1, 6); // rank icon 127.., mic 42, head 151..
    f.add(2, "plain", 1, 0, 0, 6);
    TUserListModel *m = f.model();
    auto images = [&](int row) {
        return QList<int>({m->index(row, 0).data(TUserListModel::ImageRole).toInt(),
                           m->index(row, 1).data(TUserListModel::ImageRole).toInt(),
                           m->index(row, 2).data(TUserListModel::ImageRole).toInt()});
    };
    EXPECT_EQ(images(0), QList<int>({127, 42, 151}));
    EXPECT_EQ(images(1), QList<int>({-1, -1, 6}));

    // The spies start after the users are added, so they see only what the ticks and the
    // microphone change emit.
    QSignalSpy inserted(m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(m, &QAbstractItemModel::modelReset);
    QSignalSpy layout(m, &QAbstractItemModel::layoutChanged);
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    // Four ticks bring the animated pictures back to the first frame; the fifth moves 127 to 128
    // and 151 to 152, while the plain row keeps its pictures.
    for (int frame = 1; frame <= 4; ++frame)
        f.tick();
    EXPECT_EQ(images(0), QList<int>({127, 42, 151})); // four frames: back at the first
    f.tick();
    EXPECT_EQ(images(0), QList<int>({128, 42, 152}));
    EXPECT_EQ(images(1), QList<int>({-1, -1, 6}));
    EXPECT_EQ(inserted.count() + removed.count() + reset.count() + layout.count(), 0);
    // One dataChanged per tick, each covering both rows and columns 0 to 2 with only the image
    // role, so the view repaints without rebuilding rows.
    ASSERT_EQ(changed.count(), 5);
    const QList<QVariant> last = changed.last();
    EXPECT_EQ(last.at(0).toModelIndex(), m->index(0, 0));
    EXPECT_EQ(last.at(1).toModelIndex(), m->index(1, 2));
    EXPECT_EQ(last.at(2).value<QList<int>>(), QList<int>({TUserListModel::ImageRole}));

    // A microphone change sets the column-1 image of that row only.
    f.panel.SetUserMicState(2, 4);
    EXPECT_EQ(images(1), QList<int>({-1, 45, 6}));
}

TEST(UserListPanel, DrawsBackgroundsImagesBadgeSealAndColouredText)
{
    PanelFixture f;
    f.add(1, "MMMMMMMM", 30, 100, 1, 3, false, false, false, 0);  // red text, manager badge, seal
    f.add(2, "MMMMMMMM", 1, 100, 0, 4);                            // black text
    f.add(3, "MMMMMMMM", 1, 100, 0, 5, false, true);               // invisible: green text
    // The focus must be on the list for the selection colour to be drawn, as the last check shows.
    f.panel.ListView()->setFocus();
    f.panel.ListView()->setCurrentIndex(f.model()->index(2, 0));
    QApplication::processEvents();
    const QImage shot = f.viewport()->grab().toImage();
    auto cell = [&](int row, int column) { return f.panel.ListView()->visualRect(f.model()->index(row, column)); };
    auto px = [&](const QPoint &p) { return QColor(shot.pixel(p)); };
    // Counts the pixels in r, edges included, that the predicate accepts.
    auto countLike = [&](const QRect &r, auto pred) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += pred(QColor(shot.pixel(x, y)));
        return n;
    };

    // Row backgrounds: even white, odd grey, the selected row (the list has the focus) light blue.
    EXPECT_EQ(px(cell(0, 4).topRight() + QPoint(-1, 1)), QColor(255, 255, 255));
    EXPECT_EQ(px(cell(1, 4).topRight() + QPoint(-1, 1)), QColor(234, 234, 234));
    EXPECT_EQ(px(cell(2, 4).topRight() + QPoint(-1, 1)), QColor(177, 225, 248));

    // Pictures at left + 2, top + 4: the level icon (47), the microphone (42), the head (3).
    EXPECT_EQ(px(cell(0, 0).topLeft() + QPoint(2 + 8, 4 + 8)), pictureColour(47));
    EXPECT_EQ(px(cell(0, 1).topLeft() + QPoint(2, 4)), pictureColour(42));
    EXPECT_EQ(px(cell(0, 1).topLeft() + QPoint(1, 3)), QColor(255, 255, 255));
    EXPECT_EQ(px(cell(0, 2).topLeft() + QPoint(14, 4)), pictureColour(3));
    // The manager badge over the head, 8 to 20 pixels below the top; none for the plain user.
    EXPECT_EQ(px(cell(0, 2).topLeft() + QPoint(6, 14)), QColor(250, 200, 0));
    EXPECT_EQ(px(cell(0, 2).topLeft() + QPoint(6, 7)), pictureColour(3));
    EXPECT_EQ(px(cell(1, 2).topLeft() + QPoint(6, 14)), pictureColour(4));
    // The seal against the right edge of column 3.
    EXPECT_EQ(px(cell(0, 3).topRight() + QPoint(0, 10)), QColor(10, 20, 30));
    // The seal is 45 wide against the cell's right edge, so it covers right - 44 but not right -
    // 46, and the row without a seal has none.
    EXPECT_EQ(px(cell(0, 3).topRight() + QPoint(-44, 10)), QColor(10, 20, 30));
    EXPECT_NE(px(cell(0, 3).topRight() + QPoint(-46, 10)), QColor(10, 20, 30));
    EXPECT_NE(px(cell(1, 3).topRight() + QPoint(0, 10)), QColor(10, 20, 30));

    // Loose colour classes so that antialiased text pixels still count.
    auto isRed = [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
    auto isBlack = [](QColor c) { return c.red() < 60 && c.green() < 60 && c.blue() < 60; };
    auto isGreen = [](QColor c) { return c.green() > 120 && c.red() < 60 && c.blue() < 90; };
    EXPECT_GT(countLike(cell(0, 4), isRed), 5);
    EXPECT_EQ(countLike(cell(0, 4), isBlack), 0);
    EXPECT_GT(countLike(cell(1, 4), isBlack), 5);
    EXPECT_EQ(countLike(cell(1, 4), isRed), 0);
    EXPECT_GT(countLike(cell(2, 4), isGreen), 5);
    EXPECT_EQ(countLike(cell(2, 4), isBlack), 0);

    // Without the focus the selection is not shown.
    f.panel.SearchEdit()->setFocus();
    QApplication::processEvents();
    const QImage unfocused = f.viewport()->grab().toImage();
    EXPECT_EQ(QColor(unfocused.pixel(cell(2, 4).topRight() + QPoint(-1, 1))), QColor(255, 255, 255));
}

TEST(UserListPanel, LongNamesEndInAnEllipsisBeforeTheSeal)
{
    PanelFixture f;
    // Thirty wide letters with seal 0 are far wider than the name column can show.
    f.add(1, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 1, 100, 0, 0, false, false, false, 0);
    QApplication::processEvents();
    const QImage shot = f.viewport()->grab().toImage();
    const QRect c = f.panel.ListView()->visualRect(f.model()->index(0, 3));
    // Nothing dark is drawn into the seal or between the text and the seal's left edge.
    int dark = 0;
    // Checks the two pixel columns right - 46 and right - 45, just left of where the 45-pixel seal
    // begins.
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.right() - 46; x <= c.right() - 45; ++x)
            dark += QColor(shot.pixel(x, y)).lightness() < 100;
    EXPECT_EQ(dark, 0);
}

TEST(UserListPanel, HintsPerColumnBelowThePointer)
{
    PanelFixture f;
    f.add(5, "alice", 30, 1010, 2, 0, true);
    f.add(6, "vip", 1, 1060, 0, 0, true);
    THintWindow *hint = f.panel.HintWindow();
    const struct
    {
        int row, column;
        const char *text;
    } cases[] = {
        {0, 3, "alice\r(5)"}, {0, 4, "alice\r(5)"}, {0, 0, "蓝色VIP"},
        {0, 1, "私麦(所有人可连接麦)"}, {0, 2, "蓝色VIP"},
        {1, 0, ""}, {1, 1, ""}, {1, 2, "超管"}, {-1, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << ',' << c.column);
        f.move(c.row, c.column);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(hint->isVisible(), !text.isEmpty());
        if (text.isEmpty())
            continue;
        EXPECT_EQ(hint->HintText(), text);
        EXPECT_EQ(hint->Lines(), text.split(QLatin1Char('\r')));
        // The hint is taller than its lines of text alone.
        EXPECT_GT(hint->height(), hint->fontMetrics().height() * int(hint->Lines().size()));
        const QPoint pointer = f.viewport()->mapToGlobal(f.cellCentre(c.row, c.column));
        // The hint's top-left sits at the pointer moved down by the cursor's height.
        EXPECT_EQ(hint->pos(), pointer + QPoint(0, CursorHeight()));
        // The hint never becomes the active window.
        EXPECT_FALSE(hint->isActiveWindow());
    }
    f.move(0, 3);
    ASSERT_TRUE(hint->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.viewport(), &leave);
    EXPECT_FALSE(hint->isVisible());
    // Opening the menu takes the pointer away without a leave: the hint goes too.
    QMenu menu;
    menu.addAction(QStringLiteral("x"));
    f.panel.SetPopupMenu(&menu);
    f.move(0, 3);
    ASSERT_TRUE(hint->isVisible());
    f.panel.ShowUser(5);
    // The signal is emitted directly instead of a real right click; opening the menu must hide the
    // hint although no leave event arrives.
    emit f.panel.ListView()->customContextMenuRequested(f.cellCentre(0, 3));
    EXPECT_FALSE(hint->isVisible());
    menu.close();
}

TEST(UserListPanel, ClicksReportOtherUsersOnly)
{
    PanelFixture f;
    f.add(1000, "me", 30);
    f.add(7, "other");
    ASSERT_EQ(f.rows(), QStringList({"me/1000", "other/7"}));

    f.send(QEvent::MouseButtonPress, 1, 3);
    f.send(QEvent::MouseButtonRelease, 1, 3);
    EXPECT_EQ(f.selects, QList<Selected>({{true, 7, "other"}}));
    EXPECT_EQ(f.panel.SelectedUser(), f.panel.FindUser(7));

    // The own account sorts first here because of its level 30.
    f.send(QEvent::MouseButtonPress, 0, 3); // the own row selects but reports nothing
    f.send(QEvent::MouseButtonRelease, 0, 3);
    // A control click and a right click on the other user add no further reports.
    f.send(QEvent::MouseButtonPress, 1, 0, Qt::LeftButton, Qt::ControlModifier);
    f.send(QEvent::MouseButtonRelease, 1, 0);
    f.send(QEvent::MouseButtonPress, 1, 0, Qt::RightButton);
    f.send(QEvent::MouseButtonRelease, 1, 0, Qt::RightButton);
    EXPECT_EQ(f.selects.size(), 1);

    // A double click on the name cell reports a gift target only for another user.
    f.send(QEvent::MouseButtonDblClick, 1, 4);
    f.send(QEvent::MouseButtonDblClick, 0, 4);
    EXPECT_EQ(f.gifts, QList<Selected>({{true, 7, "other"}}));
}

TEST(UserListPanel, ContextMenuOnlyWithASelectedRow)
{
    PanelFixture f;
    QMenu menu;
    menu.addAction(QStringLiteral("私聊"));
    f.panel.SetPopupMenu(&menu);
    f.add(7, "other");
    QSignalSpy shown(&menu, &QMenu::aboutToShow);
    // Without a selected row the request does not show the menu.
    emit f.panel.ListView()->customContextMenuRequested(f.cellCentre(0, 3));
    EXPECT_EQ(shown.count(), 0);
    f.panel.ShowUser(7);
    emit f.panel.ListView()->customContextMenuRequested(f.cellCentre(0, 3));
    EXPECT_EQ(shown.count(), 1);
    menu.close();
}

// Right clicks through the window, as the desktop delivers them: each opens the menu on its row, after an
// earlier menu was closed by Escape or a click elsewhere, and also when the click lands on another row
// while the menu is still open (the menu moves there instead of only closing).
TEST(UserListPanel, ContextMenuOpensAgainOnAnotherRow)
{
    PanelFixture f;
    QMenu menu;
    menu.addAction(QStringLiteral("私聊"));
    f.panel.SetPopupMenu(&menu);
    f.add(7, "seven");
    f.add(8, "eight");
    f.add(9, "nine");
    QSignalSpy shown(&menu, &QMenu::aboutToShow);
    // Clicks go through the window as the desktop would deliver them, so the open menu's popup
    // handling takes part.
    QWindow *window = f.panel.window()->windowHandle();
    ASSERT_TRUE(window);
    auto rightClick = [&](int row) {
        const QPoint at = f.viewport()->mapTo(f.panel.window(), f.cellCentre(row, 3));
        QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(window, Qt::RightButton, Qt::NoModifier, at);
        QApplication::processEvents();
    };
    enum Close { Escape, ClickElsewhere, RightClickNextRow };
    const struct
    {
        int row;
        int id;
        Close close;
    } steps[] = {{0, 7, Escape}, {1, 8, Escape}, {2, 9, ClickElsewhere}, {0, 7, RightClickNextRow},
                 {1, 8, RightClickNextRow}, {2, 9, Escape}};
    int expected = 0;
    bool open = false;
    for (const auto &s : steps) {
        SCOPED_TRACE(s.row);
        // After a RightClickNextRow step that click has already happened and the menu should be
        // open on this step's row.
        if (!open)
            rightClick(s.row);
        // Waits up to 2000 ms for exactly one more showing of the menu, which must still be
        // visible.
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown.count() == expected + 1 && menu.isVisible(); }, 2000));
        ++expected;
        ASSERT_TRUE(f.panel.SelectedUser());
        EXPECT_EQ(int(f.panel.SelectedUser()->UserID), s.id);
        open = false;
        switch (s.close) {
        case Escape:
            QTest::keyClick(&menu, Qt::Key_Escape);
            break;
        case ClickElsewhere:
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                              f.panel.SearchEdit()->mapTo(f.panel.window(), QPoint(3, 3)));
            break;
        case RightClickNextRow:
            // The next step's row is s.row + 1, so the menu that opens from this click is checked
            // there without another click.
            rightClick(s.row + 1);
            open = true;
            continue;
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return !menu.isVisible(); }, 2000));
    }
    // Right clicks select rows but never reach the room's selection callback.
    EXPECT_EQ(f.selects.size(), 0); // right clicks report no selection to the room
}

TEST(UserListPanel, LocateAndShowUser)
{
    PanelFixture f;
    f.add(1000, "me");
    f.add(7, "other");
    f.add(8, "boss", 30);
    // On the managers tab only level 30 gets a row.
    f.panel.Tabs()->setCurrentIndex(1); // managers: only boss has a row
    ASSERT_EQ(f.rows(), QStringList({"boss/8"}));

    f.panel.LocateUser(1000); // the own account is ignored
    f.panel.LocateUser(99);   // not present
    EXPECT_TRUE(f.selects.isEmpty());
    // A user in the table without a row on this tab is reported with an invalid index and is not
    // selected.
    f.panel.LocateUser(7); // listed without a row
    EXPECT_EQ(f.selects, QList<Selected>({{false, 7, "other"}}));
    EXPECT_EQ(f.panel.SelectedUser(), nullptr);
    f.panel.LocateUser(8);
    EXPECT_EQ(f.selects.last(), (Selected{true, 8, "boss"}));
    EXPECT_EQ(f.panel.SelectedUser(), f.panel.FindUser(8));
    EXPECT_TRUE(f.panel.ListView()->hasFocus());

    f.selects.clear();
    f.panel.Tabs()->setCurrentIndex(0);
    f.panel.SearchEdit()->setFocus();
    // Showing the own account selects its row and moves the focus to the list but reports nothing.
    f.panel.ShowUser(1000);
    EXPECT_TRUE(f.selects.isEmpty());
    EXPECT_EQ(f.panel.SelectedUser(), f.panel.FindUser(1000));
    EXPECT_TRUE(f.panel.ListView()->hasFocus());
}

TEST(UserListPanel, TabsMoveTheListAndRebuildFromTheWholeTable)
{
    PanelFixture f;
    f.add(1, "user");
    f.add(2, "manager", 30, 100, 1);
    f.add(3, "singer", 1, 2010, 2);
    QTabWidget *tabs = f.panel.Tabs();
    tabs->setCurrentIndex(2);
    // Tab 2 lists the users on a microphone: singer before manager, the user without a microphone
    // left out.
    EXPECT_EQ(f.rows(), QStringList({"singer/3", "manager/2"}));
    EXPECT_TRUE(tabs->widget(2)->isAncestorOf(f.panel.ListView()));
    EXPECT_TRUE(f.panel.ListView()->isVisible());

    tabs->setCurrentIndex(1);
    EXPECT_EQ(f.rows(), QStringList({"manager/2"}));
    EXPECT_TRUE(tabs->widget(1)->isAncestorOf(f.panel.ListView()));

    // A search text does not restrict a tab's rebuild.
    f.type(QStringLiteral("si"));
    EXPECT_EQ(f.rows(), QStringList());
    tabs->setCurrentIndex(0);
    EXPECT_EQ(f.rows(), QStringList({"singer/3", "user/1", "manager/2"}));
}

TEST(UserListPanel, SearchRestrictsRowsAndClearingReturnsToTheFirstTab)
{
    PanelFixture f;
    f.add(101, "张三");
    f.add(102, "赵松");
    f.add(103, "李四", 30);
    f.add(104, "Zed");
    f.add(105, "孙子", 1, 1010);
    f.panel.Tabs()->setCurrentIndex(2); // microphone order, empty
    EXPECT_EQ(f.rows(), QStringList());

    // "zs" matches 张三 and 赵松 by their initials, but neither is on a microphone.
    f.type(QStringLiteral("zs"));
    // The found users get rows under the current view's filter: none is on a microphone.
    EXPECT_EQ(f.rows(), QStringList());
    f.panel.Tabs()->setCurrentIndex(0);
    // "z" matches four users; 孙子, with rank 1010, sorts first.
    f.type(QStringLiteral("z"));
    EXPECT_EQ(f.rows(), QStringList({"孙子/105", "张三/101", "赵松/102", "Zed/104"}));
    f.type(QStringLiteral("s"), true);
    EXPECT_EQ(f.rows(), QStringList({"张三/101", "赵松/102"}));
    // The captions keep counting every user, not only the rows the search leaves.
    EXPECT_EQ(f.captions(), QStringList({"全部/5", "管理/1", "麦序/0"}));

    // New users and changes are shown only when they match.
    f.add(106, "钟书");
    f.add(107, "nobody");
    f.panel.SetUserLevel(103, 50);
    f.panel.SetUserNameFace(104, QStringLiteral("Zsa"), 2);
    EXPECT_EQ(f.rows(), QStringList({"张三/101", "赵松/102", "Zsa/104", "钟书/106"}));

    f.type(QStringLiteral("x"));
    EXPECT_EQ(f.rows(), QStringList());
    f.panel.Tabs()->setCurrentIndex(2);
    EXPECT_TRUE(f.panel.Tabs()->widget(2)->isAncestorOf(f.panel.ListView()));

    // Clearing the text shows every user on the first tab, with the list on its page.
    QSignalSpy tabChanges(f.panel.Tabs(), &QTabWidget::currentChanged);
    f.clearSearch();
    EXPECT_EQ(tabChanges.count(), 0);
    EXPECT_EQ(f.panel.Tabs()->currentIndex(), 0);
    EXPECT_EQ(f.panel.State().View(), 0);
    EXPECT_EQ(f.model()->rowCount(), 7);
    EXPECT_TRUE(f.panel.Tabs()->widget(0)->isAncestorOf(f.panel.ListView()));
    EXPECT_TRUE(f.panel.ListView()->isVisible());
}

TEST(UserListPanel, TextSetByProgramDoesNotSearch)
{
    PanelFixture f;
    f.add(1, "alice");
    f.add(2, "bob");
    f.panel.ListView()->setFocus();
    // Text set while the list has the focus leaves both rows in place.
    f.panel.SearchEdit()->setText(QStringLiteral("bo"));
    EXPECT_EQ(f.model()->rowCount(), 2);
}

TEST(UserListPanel, DestroyedWithUsersAndAnActiveSearch)
{
    // Made on the heap so it can be deleted while the search is still active; the test passes when
    // the deletion completes.
    auto *f = new PanelFixture;
    for (int i = 1; i <= 50; ++i)
        f->add(i, "user", i % 3 ? 1 : 30, 100, i % 4);
    f->type(QStringLiteral("1"));
    EXPECT_GT(f->model()->rowCount(), 0);
    delete f;
    SUCCEED();
}

} // namespace
