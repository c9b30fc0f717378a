/*
 * Keeps twelve on/off switches, each with an ini key and a menu caption from a fixed table, in
 * section "MaskOff" of the file given to SetFileName. With no file name, loading and saving do
 * nothing, so SetFileName must come before LoadOptions. BuildMenu mirrors the switches as
 * checkable actions in table order. A triggered action sets the switch at its menu position and
 * saves at once.
 */
#include "MaskOffSet.h"

#include "IniFile.h"

#include <QAction>
#include <QMenu>

TMaskOffSet *gMaskOffSet = nullptr;

namespace {

struct Switch
{
    const char *key;
    const char *caption;
};

// Table order is the switch index: index 0 is "PublicChat", and menu positions map to the same
// indices.
const Switch kSwitches[TMaskOffSet::Count] = {
    {"PublicChat", "屏蔽公聊信息"},
    {"PrivateChat", "屏蔽私聊信息"},
    {"UserEL", "屏蔽用户进出信息"},
    {"Gift", "屏蔽礼物信息"},
    {"GiftTipInLaba", "屏蔽礼物在小喇叭提示"},
    {"GiftTipInPrivate", "屏蔽接收礼物在私聊框提示"},
    {"PropSound", "屏蔽道具声音"},
    {"PropShake", "屏蔽道具振动"},
    {"LuxuryGiftInPrivate", "屏蔽大型道具私聊框提示"},
    {"LuckWinning", "屏蔽幸运礼物中奖提示"},
    {"LuxuryGiftFlash", "屏蔽大型道具的flash显示"},
    {"GiftFlash", "屏蔽普通道具flash显示"},
};

const QString kSection = QStringLiteral("MaskOff");

} // namespace

TMaskOffSet::TMaskOffSet(QObject *parent)
    : QObject(parent)
{
}

QString TMaskOffSet::KeyName(int index)
{
    return index >= 0 && index < Count ? QString::fromLatin1(kSwitches[index].key) : QString();
}

QString TMaskOffSet::Caption(int index)
{
    return index >= 0 && index < Count ? QString::fromUtf8(kSwitches[index].caption) : QString();
}

void TMaskOffSet::SetFileName(const QString &path) { m_fileName = path; }

void TMaskOffSet::LoadOptions()
{
    if (m_fileName.isEmpty())
        return;
    IniFile ini(m_fileName);
    for (int i = 0; i < Count; ++i)
        m_switches[i] = ini.readBool(kSection, KeyName(i), false);
    SaveOptions();
}

void TMaskOffSet::SaveOptions() const
{
    if (m_fileName.isEmpty())
        return;
    IniFile ini(m_fileName);
    for (int i = 0; i < Count; ++i)
        ini.writeBool(kSection, KeyName(i), m_switches[i]);
}

bool TMaskOffSet::IsMasked(int index) const
{
    // Brings any int into 0..127, including negatives: -1 gives 127, which is never masked, and
    // 130 gives 2, the "UserEL" switch.
    int i = ((index % 128) + 128) % 128;
    return i < Count && m_switches[i];
}

void TMaskOffSet::SetMasked(int index, bool value)
{
    int i = ((index % 128) + 128) % 128;
    if (i < Count)
        m_switches[i] = value;
}

void TMaskOffSet::BuildMenu(QMenu *menu)
{
    if (!menu)
        return;
    // Disconnects from a menu built earlier, so its old actions stop changing the switches.
    if (m_menu && m_menu != menu)
        disconnect(m_menu, nullptr, this, nullptr);
    m_menu = menu;
    menu->clear();
    for (int i = 0; i < Count; ++i) {
        QAction *a = menu->addAction(Caption(i));
        a->setCheckable(true);
        a->setChecked(m_switches[i]);
    }
    // Removes the earlier connection when the same menu is rebuilt, so one click is handled only
    // once.
    disconnect(menu, &QMenu::triggered, this, nullptr);
    connect(menu, &QMenu::triggered, this, &TMaskOffSet::menuItemTriggered);
}

void TMaskOffSet::menuItemTriggered(QAction *action)
{
    if (!m_menu)
        return;
    // The action's menu position is its switch index. This holds only while the menu contains only
    // the items added here.
    const int pos = int(m_menu->actions().indexOf(action));
    if (pos < 0)
        return;
    // The action's own tick has already flipped when triggered() arrives.
    SetMasked(pos, action->isChecked());
    SaveOptions();
}
