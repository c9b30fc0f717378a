/*
 * Tests TMaskOffSet's switches. Loading a config with no [MaskOff] section writes every key as "0"
 * and keeps other sections. Indexes wrap modulo 128, and only indexes below Count have any effect.
 * BuildMenu ticks items to match the switches, and triggering an item flips its switch and saves
 * it to the file at once.
 */
#include "IniFile.h"
#include "MaskOffSet.h"

#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(MaskOffSet, NewUserGetsAllTwelveKeysWrittenOff)
{
    QTemporaryDir dir;
    const QString cfg = dir.filePath("Users/1001/Config.dat");
    // Writing an unrelated key first makes the file exist, so the last check can confirm that
    // LoadOptions leaves it alone.
    IniFile(cfg).writeString("user", "path", "");
    TMaskOffSet m;
    m.SetFileName(cfg);
    m.LoadOptions();
    IniFile ini(cfg);
    EXPECT_EQ(ini.keys("MaskOff").size(), TMaskOffSet::Count);
    for (int i = 0; i < TMaskOffSet::Count; ++i) {
        EXPECT_EQ(ini.readString("MaskOff", TMaskOffSet::KeyName(i)), QStringLiteral("0"));
        EXPECT_FALSE(m.IsMasked(i));
    }
    EXPECT_EQ(ini.readString("user", "path", "x"), QString()); // other settings kept
}

TEST(MaskOffSet, IndexIsTakenModulo128AndBoundedToTwelve)
{
    TMaskOffSet m;
    m.SetMasked(128, true); // sets switch 0
    EXPECT_TRUE(m.IsMasked(0));
    EXPECT_TRUE(m.IsMasked(128));
    m.SetMasked(12, true);  // changes nothing
    m.SetMasked(140, true); // 140 % 128 == 12: nothing
    EXPECT_FALSE(m.IsMasked(12));
    EXPECT_FALSE(m.IsMasked(140));
    // 139 % 128 == 11 is the last index below Count, so this one takes effect.
    m.SetMasked(128 + 11, true);
    EXPECT_TRUE(m.IsMasked(11));
}

TEST(MaskOffSet, MenuTicksFollowSwitchesAndChoosingAnItemSavesIt)
{
    QTemporaryDir dir;
    const QString cfg = dir.filePath("Config.dat");
    IniFile(cfg).writeString("MaskOff", "UserEL", "1");
    TMaskOffSet m;
    m.SetFileName(cfg);
    m.LoadOptions();
    EXPECT_TRUE(m.IsMasked(2));

    QMenu menu;
    // The stale item checks that BuildMenu clears the menu before adding its Count items.
    menu.addAction("stale");
    m.BuildMenu(&menu);
    const auto actions = menu.actions();
    ASSERT_EQ(actions.size(), TMaskOffSet::Count);
    EXPECT_EQ(actions.at(0)->text(), QStringLiteral("屏蔽公聊信息"));
    // "UserEL" was stored as "1", so switch 2 starts ticked.
    EXPECT_TRUE(actions.at(2)->isChecked());
    EXPECT_FALSE(actions.at(0)->isChecked());

    actions.at(0)->trigger(); // ticks it and emits the menu's triggered()
    EXPECT_TRUE(m.IsMasked(0));
    EXPECT_EQ(IniFile(cfg).readString("MaskOff", "PublicChat"), QStringLiteral("1"));

    // Rebuilding does not connect twice: one more trigger flips it back exactly once.
    m.BuildMenu(&menu);
    menu.actions().at(0)->trigger();
    EXPECT_FALSE(m.IsMasked(0));
    EXPECT_EQ(IniFile(cfg).readString("MaskOff", "PublicChat"), QStringLiteral("0"));
}
