/*
 * Keeps the private-microphone viewers in connection order, one entry per account; AddViewer and
 * RemoveViewer both find entries through the linear search in IndexOf.
 */
#include "PersonMicManage.h"

bool TPersonMicManage::AddViewer(const TMicViewer &viewer)
{
    if (IndexOf(viewer.UserID) >= 0)
        return false;
    TMicViewer v = viewer;
    // Cut to the length without leaving half of a character outside the basic plane.
    int keep = TMicViewer::NameLength;
    // Sizes count UTF-16 units. A 40-unit name whose 31st unit is a high surrogate keeps 30 units,
    // so no lone surrogate is left at the end.
    if (v.UserName.size() > keep && v.UserName.at(keep - 1).isHighSurrogate())
        --keep;
    v.UserName = v.UserName.left(keep);
    m_viewers.append(v);
    return true;
}

bool TPersonMicManage::RemoveViewer(int account)
{
    const int i = IndexOf(account);
    if (i < 0)
        return false;
    m_viewers.removeAt(i);
    return true;
}

const TMicViewer *TPersonMicManage::Viewer(int index) const
{
    return index >= 0 && index < m_viewers.size() ? &m_viewers[index] : nullptr;
}

int TPersonMicManage::IndexOf(int account) const
{
    for (int i = 0; i < m_viewers.size(); ++i)
        if (m_viewers[i].UserID == account)
            return i;
    return -1;
}
