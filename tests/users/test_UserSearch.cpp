// The search collection: matching on text, initials, full pinyin and extra; its notifications, the busy
// flag and the focus rule.
#include "UserTestSupport.h"
#include "UserSearch.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Builds a shown window holding the search edit and a second edit that can take the focus. OnFill
// adds five items, each with a key, a name and account joined by a tab, and an extra text. OnFound
// and OnSearchState append to events, so tests can check the order of the notifications.
struct Fixture
{
    QWidget window;
    QLineEdit *edit = new QLineEdit(&window);
    QLineEdit *other = new QLineEdit(&window);
    TDataCollection search{edit};
    QStringList events;

    Fixture()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        search.OnFill = [this] {
            events << QStringLiteral("fill");
            search.AddItem(QStringLiteral("1"), QStringLiteral("张三\t12345"), QStringLiteral("公麦\t室主"));
            search.AddItem(QStringLiteral("2"), QStringLiteral("Ab\t200"), QString());
            search.AddItem(QStringLiteral("3"), QStringLiteral("李四\t3000"), QStringLiteral("摄像头\t注册用户"));
            search.AddItem(QStringLiteral("4"), QStringLiteral("zed\t44"), QString());
            search.AddItem(QStringLiteral("5"), QStringLiteral("赵松\t5"), QString());
        };
        search.OnFound = [this](const QString &key) { events << QStringLiteral("found:") + key; };
        search.OnSearchState = [this](bool empty) { events << (empty ? "empty" : "searching"); };
        window.show();
        // The window is made active so that setFocus can give the focus to one of its edits.
        QApplication::setActiveWindow(&window);
    }

    void focus(QWidget *w)
    {
        w->setFocus(Qt::OtherFocusReason);
        // Processing events lets the focus change take effect before the test checks hasFocus.
        QApplication::processEvents();
    }
};

TEST(UserSearch, MatchesTextInitialsPinyinAndExtra)
{
    Fixture f;
    f.search.OnFill();
    ASSERT_EQ(f.search.Count(), 5);
    // Initials and Pinyin are built from the text without its tab. 张三 with 12345 gives ZS12345 and
    // ZHANGSAN12345.
    EXPECT_EQ(f.search.Item(0).Initials, QStringLiteral("ZS12345"));
    EXPECT_EQ(f.search.Item(0).Pinyin, QStringLiteral("ZHANGSAN12345"));
    EXPECT_EQ(f.search.Item(4).Initials, QStringLiteral("ZS5"));

    // Matching ignores case and tries the text, the initials, the full pinyin and the extra,
    // returning keys in item order. "3" matches both 12345 and 3000.
    const struct
    {
        const char *text;
        QStringList keys;
    } cases[] = {
        {"z", {"1", "4", "5"}},        // pinyin of 张 and 赵, the Latin name zed
        {"Z", {"1", "4", "5"}},
        {"zs", {"1", "5"}},            // initials
        {"zhangsan", {"1"}},           // full pinyin
        {"ZhangS", {"1"}},
        {"songz", {}},                 // not across the item's texts in another order
        {"ab", {"2"}},                 // a Latin name in either case
        {"AB", {"2"}},
        {"3", {"1", "3"}},             // digits match account numbers
        {"44", {"4"}},
        {"摄像", {"3"}},               // the extra text
        {"室主", {"1"}},
        {"李", {"3"}},                 // the Chinese text itself
        {"xyz", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(f.search.Match(QString::fromUtf8(c.text)), c.keys) << c.text;
}

TEST(UserSearch, TypingWithFocusFillsSearchesAndReportsEachKey)
{
    Fixture f;
    f.focus(f.edit);
    ASSERT_TRUE(f.edit->hasFocus());

    // Each typed character fills the collection again, reports searching and then one found per
    // match in item order.
    QTest::keyClicks(f.edit, QStringLiteral("z"));
    EXPECT_EQ(f.events, QStringList({"fill", "searching", "found:1", "found:4", "found:5"}));

    f.events.clear();
    QTest::keyClicks(f.edit, QStringLiteral("s"));
    EXPECT_EQ(f.events, QStringList({"fill", "searching", "found:1", "found:5"}));

    // Nothing matches: "not empty" twice and no key.
    f.events.clear();
    QTest::keyClicks(f.edit, QStringLiteral("q"));
    EXPECT_EQ(f.events, QStringList({"fill", "searching", "searching"}));

    f.events.clear();
    // Clearing the edit still fills but reports empty instead of searching, and leaves the
    // collection not busy.
    f.edit->clear();
    EXPECT_EQ(f.events, QStringList({"fill", "empty"}));
    EXPECT_FALSE(f.search.Busy());
}

TEST(UserSearch, TextSetWithoutFocusDoesNotSearch)
{
    Fixture f;
    int changes = 0;
    f.search.OnEditChange = [&] { ++changes; };
    f.focus(f.other);
    ASSERT_FALSE(f.edit->hasFocus());
    // A setText made while the other edit has the focus runs OnEditChange but neither fills nor
    // searches.
    f.edit->setText(QStringLiteral("zs"));
    EXPECT_EQ(changes, 1); // the change hook still runs
    EXPECT_TRUE(f.events.isEmpty());

    // Refresh searches whatever has the focus (the list calls it after adding a user).
    f.search.Refresh();
    EXPECT_EQ(f.events, QStringList({"fill", "searching", "found:1", "found:5"}));
}

TEST(UserSearch, NoSearchWithoutFillOrWhileBusy)
{
    Fixture f;
    f.focus(f.edit);

    // A change made by a notification is not searched again.
    bool busyInside = false;
    // This handler changes the edit text in the middle of a search. Busy is true there, so the
    // change starts no second fill, and the new text stays in the edit.
    f.search.OnFound = [&](const QString &key) {
        busyInside = f.search.Busy();
        f.events << QStringLiteral("found:") + key;
        f.edit->setText(QStringLiteral("ab"));
    };
    // '4' matches account 12345 of item 1 and 44 of item 4.
    QTest::keyClick(f.edit, '4');
    EXPECT_TRUE(busyInside);
    EXPECT_EQ(f.edit->text(), QStringLiteral("ab"));
    EXPECT_EQ(f.events, QStringList({"fill", "searching", "found:1", "found:4"}));
    EXPECT_FALSE(f.search.Busy());

    // Without OnFill nothing happens, Refresh included.
    TDataCollection bare(f.edit);
    int changes = 0;
    bare.OnEditChange = [&] { ++changes; };
    bare.OnSearchState = [&](bool) { ++changes; };
    bare.Refresh();
    f.edit->setText(QStringLiteral("x"));
    EXPECT_EQ(changes, 0);
}

TEST(UserSearch, BusyFlagIsClearedWhenANotificationFails)
{
    Fixture f;
    f.focus(f.edit);
    // The exception leaves setText through the search, yet Busy is false afterwards, so the next
    // change searches normally.
    f.search.OnFound = [](const QString &) { throw std::runtime_error("owner failed"); };
    EXPECT_THROW(f.edit->setText(QStringLiteral("z")), std::runtime_error);
    EXPECT_FALSE(f.search.Busy());

    f.search.OnFound = [&](const QString &key) { f.events << QStringLiteral("found:") + key; };
    f.events.clear();
    f.edit->setText(QStringLiteral("ab"));
    EXPECT_EQ(f.events, QStringList({"fill", "searching", "found:2"}));
}

TEST(UserSearch, EditEventsArePassedThrough)
{
    Fixture f;
    f.focus(f.other);
    QStringList hooks;
    f.search.OnEditEnter = [&] { hooks << QStringLiteral("enter"); };
    f.search.OnEditExit = [&] { hooks << QStringLiteral("exit"); };
    f.search.OnEditKeyDown = [&](QKeyEvent *e) { hooks << QStringLiteral("down:%1").arg(e->key()); };
    f.search.OnEditKeyUp = [&](QKeyEvent *e) { hooks << QStringLiteral("up:%1").arg(e->key()); };
    // One Return click with the focus moving in and out calls the hooks in the order: enter, key
    // down, key up, exit.
    f.focus(f.edit);
    QTest::keyClick(f.edit, Qt::Key_Return);
    f.focus(f.other);
    EXPECT_EQ(hooks, QStringList({"enter", QStringLiteral("down:%1").arg(Qt::Key_Return),
                                  QStringLiteral("up:%1").arg(Qt::Key_Return), "exit"}));
}

} // namespace
