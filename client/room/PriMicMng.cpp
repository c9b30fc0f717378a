#include "PriMicMng.h"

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
    return OriginLeft + (place % Columns) * m_frameSize.width();
}

int TPriMicMng::FrameTop(int place) const
{
    return OriginTop + (place / Columns) * m_frameSize.height();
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
    return Frame(place) ? m_places[size_t(place)].account : 0;
}

int TPriMicMng::FrameCount() const
{
    int n = 0;
    for (const Place &p : m_places)
        n += p.frame ? 1 : 0;
    return n;
}
