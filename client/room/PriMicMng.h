#pragma once
// The floating video frames of private microphones. Each holder of a private microphone the signed-in user
// watches (and the user's own private microphone) gets one frame; the manager keeps them in ten places.
// FrameLeft/FrameTop give a place on the room window's client area, three to a row, to the right of the
// fixed slots:
//   left = 248 + (place mod 3) x frame width, top = 105 + (place div 3) x frame height
// ScreenPlace gives the place the room uses: on the screen beside the room window, so that no frame covers
// the room's chat.
//
// The manager never creates frames; the room does, hands each to AddFrame and, when a place is returned,
// moves the frame to that place and shows it. From then on the manager owns it: RemoveFrame empties the
// frame and destroys it.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>

// What the manager needs of a frame.
class IPriMicFrame
{
public:
    virtual ~IPriMicFrame() = default;
    // Empties the frame (the stream closes).
    virtual void StopShow() = 0;
    // The user shown takes a new name (label and stored name).
    virtual void RenameShownUser(const QString &name) = 0;
    // Destroys the frame. It may be inside one of its own events (its close button), so a widget goes once
    // that event has been handled.
    virtual void DisposeFrame() = 0;
};

class TPriMicMng
{
public:
    static constexpr int PlaceCount = 10;
    static constexpr int Columns = 3;
    static constexpr int OriginLeft = 248;
    static constexpr int OriginTop = 105;
    // AddFrame's answers besides a place: a frame already shows that user; every place is taken.
    static constexpr int AlreadyShown = -1;
    static constexpr int NoPlace = -2;

    explicit TPriMicMng(QSize frameSize = QSize(242, 206)) : m_frameSize(frameSize) {}
    ~TPriMicMng() { RemoveAllFrames(); }
    TPriMicMng(const TPriMicMng &) = delete;
    TPriMicMng &operator=(const TPriMicMng &) = delete;

    // The size FrameLeft and FrameTop step by (the size of the room's first fixed slot).
    void SetFrameSize(QSize size) { m_frameSize = size; }
    QSize FrameSize() const { return m_frameSize; }

    // Stores the frame in the first empty place and returns that place (0 to 9). AlreadyShown when a frame
    // shows that user already, NoPlace when all ten places are taken, and a null frame is refused with
    // NoPlace too: in each of these cases the manager does not take the frame, and the caller disposes of it.
    int AddFrame(int account, IPriMicFrame *frame);
    int FrameLeft(int place) const;
    int FrameTop(int place) const;
    // The top left corner of a place on the screen (`window`: the room window's frame, `screen`: the
    // available area of its screen): in columns right of the window, then left of it, each column filled
    // from the window's top down; where neither side has room for a frame, at the screen's right edge (over
    // the room's user list, not its chat), each a title bar lower than the one before.
    QPoint ScreenPlace(int place, const QRect &window, const QRect &screen) const;
    // Empties the place of the frame showing that user: StopShow, then the frame is destroyed. Nothing when
    // no frame shows him.
    void RemoveFrame(int account);
    // The frame showing that user takes the new name; nothing when no frame shows him.
    void RenameFrame(int account, const QString &name);
    // RemoveFrame for every place.
    void RemoveAllFrames();

    // The frame showing a user, or null; the place of a user, or -1; the frame of a place, or null.
    IPriMicFrame *FrameOf(int account) const;
    int PlaceOf(int account) const;
    IPriMicFrame *Frame(int place) const;
    int AccountAt(int place) const;
    int FrameCount() const;

private:
    struct Place
    {
        int account = 0;
        IPriMicFrame *frame = nullptr;
    };
    std::array<Place, PlaceCount> m_places{};
    QSize m_frameSize;
};
