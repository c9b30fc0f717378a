/*
 * Keeps up to ten frames in a fixed array of places, each pairing an account with the frame that
 * shows it. A place counts as taken only while its frame pointer is non-null, so the lookups skip
 * empty places whatever account they still hold. AddFrame fills the first empty place. RemoveFrame
 * empties the place, then stops and disposes of the frame. The geometry methods turn a place
 * number into a position, either on the window's client area or on the screen around the window.
 */
#include "PriMicMng.h"

#include <QtGlobal>

int TPriMicMng::AddFrame(int account, IPriMicFrame *frame)
{
    if (!frame)
        return NoPlace;
    if (PlaceOf(account) >= 0)
        return AlreadyShown;
    // An eleventh frame is refused rather than put over a place that is taken: the frame of that place
    // would stay on screen with nobody to remove it.
    for (int i = 0; i < PlaceCount; ++i)
        if (!m_places[size_t(i)].frame) {
            m_places[size_t(i)] = Place{account, frame};
            return i;
        }
    return NoPlace;
}

int TPriMicMng::FrameLeft(int place) const
{
    // With 242x206 frames, place 4 is in column 4 mod 3 = 1, so left = 248 + 242 = 490. FrameTop
    // gives row 4 div 3 = 1, so top = 105 + 206 = 311.
    return OriginLeft + (place % Columns) * m_frameSize.width();
}

int TPriMicMng::FrameTop(int place) const
{
    return OriginTop + (place / Columns) * m_frameSize.height();
}

QPoint TPriMicMng::ScreenPlace(int place, const QRect &window, const QRect &screen) const
{
    // Sizes are at least 1 so the divisions below never divide by zero. top is the window's top
    // pulled inside the screen, low enough that a whole frame still fits below it.
    const int w = qMax(1, m_frameSize.width()), h = qMax(1, m_frameSize.height());
    const int top = qBound(screen.top(), window.top(), qMax(screen.top(), screen.bottom() + 1 - h));
    const int rows = qMax(1, (screen.bottom() + 1 - top) / h);
    const int rightColumns = qMax(0, (screen.right() - window.right()) / w);
    const int leftColumns = qMax(0, (window.left() - screen.left()) / w);
    // Example: the screen spans x 0..1919 and y 0..1039, the window's right edge is at 1300 and
    // frames are 242x206. That gives 2 right columns of 5 rows, so place 7 lands at x 1301 + 242 =
    // 1543, y 2 x 206 = 412.
    if (place < rightColumns * rows)
        return QPoint(window.right() + 1 + (place / rows) * w, top + (place % rows) * h);
    place -= rightColumns * rows;
    if (place < leftColumns * rows)
        return QPoint(window.left() - (place / rows + 1) * w, top + (place % rows) * h);
    place -= leftColumns * rows;
    // Places beyond both sides pile up at the screen's right edge. They start 40 pixels below its
    // top and go 24 lower per place, clamped so a whole frame still fits on the screen.
    constexpr int Step = 24;
    return QPoint(qMax(screen.left(), screen.right() + 1 - w),
                  qMin(qMax(screen.top(), screen.bottom() + 1 - h), screen.top() + 40 + place * Step));
}

void TPriMicMng::RemoveFrame(int account)
{
    const int place = PlaceOf(account);
    if (place < 0)
        return;
    // The place is empty before the frame is told anything, so that whatever the frame sets off finds the
    // manager consistent.
    IPriMicFrame *frame = m_places[size_t(place)].frame;
    m_places[size_t(place)] = Place{};
    frame->StopShow();
    frame->DisposeFrame();
}

void TPriMicMng::RenameFrame(int account, const QString &name)
{
    if (IPriMicFrame *frame = FrameOf(account))
        frame->RenameShownUser(name);
}

void TPriMicMng::RemoveAllFrames()
{
    for (int i = 0; i < PlaceCount; ++i)
        if (m_places[size_t(i)].frame)
            RemoveFrame(m_places[size_t(i)].account);
}

IPriMicFrame *TPriMicMng::FrameOf(int account) const
{
    const int place = PlaceOf(account);
    return place >= 0 ? m_places[size_t(place)].frame : nullptr;
}

int TPriMicMng::PlaceOf(int account) const
{
    for (int i = 0; i < PlaceCount; ++i)
        if (m_places[size_t(i)].frame && m_places[size_t(i)].account == account)
            return i;
    return -1;
}

IPriMicFrame *TPriMicMng::Frame(int place) const
{
    return place >= 0 && place < PlaceCount ? m_places[size_t(place)].frame : nullptr;
}

int TPriMicMng::AccountAt(int place) const
{
    // Account 0 stands for an empty place or an index outside 0..9.
    return Frame(place) ? m_places[size_t(place)].account : 0;
}

int TPriMicMng::FrameCount() const
{
    int n = 0;
    for (const Place &p : m_places)
        n += p.frame ? 1 : 0;
    return n;
}
