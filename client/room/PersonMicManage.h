#pragma once
// The users watching the signed-in user's private microphone, in the order they connected. The room adds
// a viewer when the engine reports his connection and removes him when it reports the disconnection; the
// dialog "我的私麦" shows the list.
#include <QDateTime>
#include <QList>
#include <QString>

struct TMicViewer
{
    static constexpr int NameLength = 31; // a viewer's name is kept to 31 characters

    int UserID = 0;
    QString UserName;
    int16_t Rank = 0;
    int16_t Value2 = 0;     // the engine's second value for the viewer; kept, not shown
    QDateTime ConnectTime;  // when he connected, on the local clock
};

class TPersonMicManage
{
public:
    // Appends the viewer (his name cut to NameLength) unless his account is listed already; true when added.
    bool AddViewer(const TMicViewer &viewer);
    // Removes the viewer of that account; false when he was not listed.
    bool RemoveViewer(int account);
    void Clear() { m_viewers.clear(); }
    int ViewerCount() const { return int(m_viewers.size()); }
    // The viewer at an index (connection order), or null outside the list.
    const TMicViewer *Viewer(int index) const;
    int IndexOf(int account) const;

private:
    QList<TMicViewer> m_viewers;
};
