// The microphone managers without a room: the places of the floating private-microphone slots, the viewers
// of the own private microphone, and the dialog "我的私麦" that shows them and disconnects the checked ones.
#include "PersonMicForm.h"
#include "PersonMicManage.h"
#include "PriMicMng.h"

#include "CodeTables.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A frame that writes what the manager does to it into a log shared by all frames of a test.
class LogFrame : public IPriMicFrame
{
public:
    LogFrame(QString tag, QStringList *log) : m_tag(std::move(tag)), m_log(log) {}
    void StopShow() override
    {
        m_log->append(m_tag + QStringLiteral(".StopShow"));
        if (onStopShow)
            onStopShow();
    }
    void RenameShownUser(const QString &name) override { m_log->append(m_tag + QStringLiteral(".Rename ") + name); }
    void DisposeFrame() override { m_log->append(m_tag + QStringLiteral(".Dispose")); }
    std::function<void()> onStopShow;

private:
    QString m_tag;
    QStringList *m_log;
};

class PriMicMngTest : public ::testing::Test
{
protected:
    LogFrame *frame(const QString &tag)
    {
        frames.push_back(std::make_unique<LogFrame>(tag, &log));
        return frames.back().get();
    }
    QStringList take()
    {
        QStringList l = log;
        log.clear();
        return l;
    }
    QStringList log;
    std::vector<std::unique_ptr<LogFrame>> frames;
};

} // namespace

TEST_F(PriMicMngTest, PlacesFillRowsOfThreeBesideTheFixedSlots)
{
    TPriMicMng mng; // 242 x 206, the designed size of a slot
    const struct
    {
        int place, left, top;
    } cases[] = {{0, 248, 105}, {1, 490, 105}, {2, 732, 105}, {3, 248, 311}, {5, 732, 311}, {9, 248, 723}};
    for (const auto &c : cases) {
        EXPECT_EQ(mng.FrameLeft(c.place), c.left) << c.place;
        EXPECT_EQ(mng.FrameTop(c.place), c.top) << c.place;
    }
    // The room steps the places by the size its first fixed slot has.
    mng.SetFrameSize(QSize(230, 190));
    EXPECT_EQ(mng.FrameLeft(4), 248 + 230);
    EXPECT_EQ(mng.FrameTop(4), 105 + 190);
}

// On the screen the places lie beside the room window: right of it, then left of it, column by column from
// the window's top; a window that leaves no room at either side gets them at the screen's right edge. No
// place covers the window while a side has room.
TEST_F(PriMicMngTest, ScreenPlacesLieBesideTheWindow)
{
    TPriMicMng mng; // 242 x 206
    const QRect screen(0, 0, 1920, 1040);
    const struct
    {
        const char *what;
        QRect window;
        int place;
        QPoint at;
    } cases[] = {
        {"right of a centred window", QRect(456, 160, 1008, 720), 0, QPoint(1464, 160)},
        {"the column goes down", QRect(456, 160, 1008, 720), 3, QPoint(1464, 160 + 3 * 206)},
        {"then the left side", QRect(456, 160, 1008, 720), 4, QPoint(456 - 242, 160)},
        {"left, second row", QRect(456, 160, 1008, 720), 5, QPoint(456 - 242, 160 + 206)},
        {"a window at the right edge: left of it", QRect(900, 0, 1020, 700), 0, QPoint(900 - 242, 0)},
        {"a second column on the left", QRect(900, 0, 1020, 700), 5, QPoint(900 - 2 * 242, 0)},
        {"a window above the screen's top: rows from the top", QRect(0, -50, 1008, 720), 0, QPoint(1008, 0)},
        {"a window filling the screen: the right edge", QRect(0, 0, 1920, 1040), 0, QPoint(1920 - 242, 40)},
        {"each a title bar lower", QRect(0, 0, 1920, 1040), 2, QPoint(1920 - 242, 40 + 2 * 24)},
    };
    for (const auto &c : cases) {
        const QPoint at = mng.ScreenPlace(c.place, c.window, screen);
        EXPECT_EQ(at, c.at) << c.what;
        const QRect frame(at, mng.FrameSize());
        EXPECT_TRUE(screen.contains(frame)) << c.what;
        if (c.window.width() < screen.width())
            EXPECT_FALSE(frame.intersects(c.window)) << c.what;
    }
    // All ten places of a centred window are on the screen; the eight that fit beside it overlap neither the
    // window nor one another.
    QList<QRect> taken;
    for (int place = 0; place < TPriMicMng::PlaceCount; ++place) {
        const QRect frame(mng.ScreenPlace(place, QRect(456, 160, 1008, 720), screen), mng.FrameSize());
        EXPECT_TRUE(screen.contains(frame)) << place;
        if (place >= 8)
            continue;
        EXPECT_FALSE(frame.intersects(QRect(456, 160, 1008, 720))) << place;
        for (const QRect &other : taken)
            EXPECT_FALSE(frame.intersects(other)) << place;
        taken << frame;
    }
}

TEST_F(PriMicMngTest, FramesTakeTheFirstEmptyPlaceAndOneUserHasOneFrame)
{
    TPriMicMng mng;
    EXPECT_EQ(mng.AddFrame(500, frame("a")), 0);
    EXPECT_EQ(mng.AddFrame(600, frame("b")), 1);
    EXPECT_EQ(mng.AddFrame(700, frame("c")), 2);
    EXPECT_EQ(mng.AddFrame(800, frame("d")), 3);
    // A second frame for a shown user is refused and left alone.
    LogFrame *extra = frame("extra");
    EXPECT_EQ(mng.AddFrame(600, extra), TPriMicMng::AlreadyShown);
    EXPECT_EQ(mng.FrameOf(600), frames[1].get());
    EXPECT_EQ(mng.FrameCount(), 4);

    // Removing the frame of place 1 empties and destroys it, in that order; the next frame takes place 1.
    mng.RemoveFrame(600);
    EXPECT_EQ(take(), (QStringList{"b.StopShow", "b.Dispose"}));
    EXPECT_EQ(mng.PlaceOf(600), -1);
    EXPECT_EQ(mng.AddFrame(900, frame("e")), 1);
    EXPECT_EQ(mng.AccountAt(1), 900);
    EXPECT_EQ(mng.PlaceOf(800), 3) << "the others keep their places";

    // Users without a frame are ignored by every operation.
    mng.RemoveFrame(12345);
    mng.RenameFrame(12345, QStringLiteral("无名"));
    EXPECT_EQ(log, QStringList());
    mng.RenameFrame(700, QStringLiteral("小红"));
    EXPECT_EQ(take(), QStringList{"c.Rename 小红"});
    EXPECT_EQ(mng.Frame(-1), nullptr);
    EXPECT_EQ(mng.Frame(TPriMicMng::PlaceCount), nullptr);
    EXPECT_EQ(mng.AddFrame(1000, nullptr), TPriMicMng::NoPlace);
}

TEST_F(PriMicMngTest, AnEleventhFrameIsRefusedAndTheTenStayManaged)
{
    TPriMicMng mng;
    for (int i = 0; i < TPriMicMng::PlaceCount; ++i)
        ASSERT_EQ(mng.AddFrame(100 + i, frame(QString::number(i))), i);
    EXPECT_EQ(mng.AddFrame(999, frame("eleventh")), TPriMicMng::NoPlace);
    EXPECT_EQ(mng.FrameOf(999), nullptr);
    EXPECT_EQ(mng.FrameOf(100), frames[0].get()) << "place 0 keeps its frame";
    EXPECT_EQ(log, QStringList());

    // All of them go, each emptied and destroyed, and only those ten.
    mng.RemoveAllFrames();
    EXPECT_EQ(mng.FrameCount(), 0);
    const QStringList l = take();
    EXPECT_EQ(l.size(), 2 * TPriMicMng::PlaceCount);
    EXPECT_FALSE(l.join(' ').contains(QLatin1String("eleventh")));
    EXPECT_EQ(mng.AddFrame(999, frames.back().get()), 0);
}

TEST_F(PriMicMngTest, AFrameBeingRemovedIsNoLongerHeldAndTheManagerRemovesTheRestWhenDestroyed)
{
    auto mng = std::make_unique<TPriMicMng>();
    LogFrame *a = frame("a");
    mng->AddFrame(500, a);
    mng->AddFrame(600, frame("b"));
    // What a frame sets off while it is emptied (the room answering it, say) finds the place empty already.
    bool heldDuringStop = true;
    a->onStopShow = [&] {
        heldDuringStop = mng->FrameOf(500) != nullptr;
        mng->RemoveFrame(500); // a second removal from inside does nothing
    };
    mng->RemoveFrame(500);
    EXPECT_FALSE(heldDuringStop);
    EXPECT_EQ(take(), (QStringList{"a.StopShow", "a.Dispose"}));
    mng.reset();
    EXPECT_EQ(take(), (QStringList{"b.StopShow", "b.Dispose"}));
}

// ---- Viewers ---------------------------------------------------------------------------------------------------

namespace {

TMicViewer viewer(int account, const QString &name, int16_t rank = 0, const QTime &at = QTime(20, 5, 9))
{
    TMicViewer v;
    v.UserID = account;
    v.UserName = name;
    v.Rank = rank;
    v.Value2 = 7;
    v.ConnectTime = QDateTime(QDate(2024, 3, 1), at);
    return v;
}

} // namespace

TEST(PersonMicManage, ViewersAreKeptInConnectionOrderOnceEach)
{
    TPersonMicManage m;
    EXPECT_TRUE(m.AddViewer(viewer(700, QStringLiteral("小红"))));
    EXPECT_TRUE(m.AddViewer(viewer(500, QStringLiteral("小明"))));
    EXPECT_TRUE(m.AddViewer(viewer(600, QStringLiteral("老王"))));
    // Listed already: the first record stays.
    EXPECT_FALSE(m.AddViewer(viewer(500, QStringLiteral("改名了"))));
    ASSERT_EQ(m.ViewerCount(), 3);
    EXPECT_EQ(m.Viewer(0)->UserID, 700);
    EXPECT_EQ(m.Viewer(1)->UserName, QStringLiteral("小明"));
    EXPECT_EQ(m.Viewer(1)->Value2, 7);
    EXPECT_EQ(m.Viewer(2)->UserID, 600);
    EXPECT_EQ(m.Viewer(3), nullptr);
    EXPECT_EQ(m.Viewer(-1), nullptr);

    EXPECT_TRUE(m.RemoveViewer(500));
    EXPECT_FALSE(m.RemoveViewer(500));
    EXPECT_FALSE(m.RemoveViewer(0));
    ASSERT_EQ(m.ViewerCount(), 2);
    EXPECT_EQ(m.Viewer(1)->UserID, 600);
    // Back again, he is the last to have connected.
    m.AddViewer(viewer(500, QStringLiteral("小明")));
    EXPECT_EQ(m.Viewer(2)->UserID, 500);
}

TEST(PersonMicManage, NamesAreCutTo31CharactersWithoutSplittingOne)
{
    const QString face = QString::fromUcs4(U"\U0001F600"); // two UTF-16 units
    const struct
    {
        QString name;
        QString kept;
    } cases[] = {
        {QString(31, QLatin1Char('a')), QString(31, QLatin1Char('a'))},
        {QString(40, QLatin1Char('a')), QString(31, QLatin1Char('a'))},
        {QString(40, QChar(0x4E2D)), QString(31, QChar(0x4E2D))},
        {QString(30, QLatin1Char('a')) + face, QString(30, QLatin1Char('a'))},
        {QString(29, QLatin1Char('a')) + face + QLatin1Char('b'), QString(29, QLatin1Char('a')) + face},
        {QString(), QString()},
    };
    int account = 1;
    for (const auto &c : cases) {
        TPersonMicManage m;
        m.AddViewer(viewer(account, c.name));
        EXPECT_EQ(m.Viewer(0)->UserName, c.kept) << account;
        ++account;
    }
}

// ---- "我的私麦" -----------------------------------------------------------------------------------------------

namespace {

class PersonMicFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewers.AddViewer(viewer(700, QStringLiteral("小红"), 1010, QTime(9, 3, 4)));
        viewers.AddViewer(viewer(500, QStringLiteral("小明"), 0, QTime(20, 15, 0)));
        viewers.AddViewer(viewer(600, QStringLiteral("老王"), 1050, QTime(23, 59, 59)));
        dlg.OnCutViewer = [this](int account) { cut.append(account); };
        dlg.ShowViewers(&viewers);
    }
    void check(int row, bool on = true)
    {
        dlg.lvViewers->item(row, TfrmPersonMic::ColAccount)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    QString cell(int row, int column) const { return dlg.lvViewers->item(row, column)->text(); }

    TPersonMicManage viewers;
    TfrmPersonMic dlg;
    QList<int> cut;
};

} // namespace

TEST_F(PersonMicFormTest, TheListShowsEachViewerWithACheckBox)
{
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("我的私麦"));
    EXPECT_EQ(dlg.lblViewers->text(), QStringLiteral("正在观看您私麦的用户："));
    EXPECT_EQ(dlg.btnCut->text(), QStringLiteral("断开"));
    QTableWidget *list = dlg.lvViewers;
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    const struct
    {
        const char *caption;
        int width;
    } columns[] = {{"用户号", 90}, {"昵称", 105}, {"等级", 60}, {"连接时间", 80}};
    ASSERT_EQ(list->columnCount(), 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(list->horizontalHeaderItem(c)->text(), QString::fromUtf8(columns[c].caption));
        EXPECT_EQ(list->columnWidth(c), columns[c].width) << c;
    }

    ASSERT_EQ(list->rowCount(), 3);
    const QStringList row0{"700", "小红", RankName(1010), "09:03:04"};
    const QStringList row2{"600", "老王", RankName(1050), "23:59:59"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(cell(0, c), row0[c]);
        EXPECT_EQ(cell(2, c), row2[c]);
    }
    EXPECT_FALSE(RankName(1010).isEmpty());
    EXPECT_TRUE(list->item(0, TfrmPersonMic::ColAccount)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(list->item(0, TfrmPersonMic::ColAccount)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1, TfrmPersonMic::ColRank)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_EQ(list->item(1, TfrmPersonMic::ColTime)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_FALSE(list->item(1, TfrmPersonMic::ColName)->flags() & Qt::ItemIsEditable);
}

TEST_F(PersonMicFormTest, CutWalksTheCheckedRowsFromTheLastAndRemovesThem)
{
    check(0);
    check(2);
    dlg.btnCut->click();
    EXPECT_EQ(cut, (QList<int>{600, 700})) << "the lower row first";
    ASSERT_EQ(dlg.lvViewers->rowCount(), 1);
    EXPECT_EQ(cell(0, TfrmPersonMic::ColAccount), QStringLiteral("500"));
    // The manager changes only when the engine reports the disconnection.
    EXPECT_EQ(viewers.ViewerCount(), 3);

    // Nothing checked: nothing happens.
    cut.clear();
    dlg.btnCut->click();
    EXPECT_TRUE(cut.isEmpty());
    EXPECT_EQ(dlg.lvViewers->rowCount(), 1);

    // A row whose first column is no account above 0 goes without an event.
    dlg.lvViewers->item(0, TfrmPersonMic::ColAccount)->setText(QStringLiteral("x"));
    check(0);
    dlg.btnCut->click();
    EXPECT_TRUE(cut.isEmpty());
    EXPECT_EQ(dlg.lvViewers->rowCount(), 0);
}

TEST_F(PersonMicFormTest, RefillingFollowsTheManagerAndKeepsTheChecksOfViewersStillThere)
{
    check(1); // 500
    check(2); // 600
    viewers.RemoveViewer(600);
    viewers.AddViewer(viewer(800, QStringLiteral("新来的")));
    dlg.RefreshViewers();
    ASSERT_EQ(dlg.lvViewers->rowCount(), 3);
    EXPECT_EQ(cell(2, TfrmPersonMic::ColAccount), QStringLiteral("800"));
    dlg.btnCut->click();
    EXPECT_EQ(cut, QList<int>{500});

    // Another manager, or none.
    TPersonMicManage empty;
    dlg.ShowViewers(&empty);
    EXPECT_EQ(dlg.lvViewers->rowCount(), 0);
    dlg.ShowViewers(nullptr);
    dlg.RefreshViewers();
    EXPECT_EQ(dlg.lvViewers->rowCount(), 0);
}
