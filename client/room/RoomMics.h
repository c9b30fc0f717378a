#pragma once
// The room window's answers to the video slots' picture, snapshot and gift events: a written snapshot's
// path and a slot without its audio/video engine are told as system lines of the private view (the
// missing engine once per room); the gift buttons are logged until the gift panel answers them.
// The selection, cancel and close events stay with the room window, which owns the microphone state.
#include <QPoint>
#include <QString>

#include <functional>

class TframeAVShow;

class TRoomMics
{
public:
    // showSystemLine: puts an HTML text as a system line into the room's private view.
    explicit TRoomMics(std::function<void(const QString &html)> showSystemLine);

    // Binds a slot's snapshot and gift events to this object.
    void WireSlot(TframeAVShow *slot);
    // After a slot started showing a user: without its engine it shows him without a picture, which the
    // room says the first time.
    void SlotStarted(const TframeAVShow *slot);
    bool EngineMissingTold() const { return m_engineMissingTold; }

    void CaptureVideo(const QString &path);
    void GiveGift(int account);
    void SelectGift(const QPoint &screenPoint);

    static QString EngineMissingText() { return QStringLiteral("音视频组件加载失败，无法显示视频"); }

private:
    std::function<void(const QString &)> m_showSystemLine;
    bool m_engineMissingTold = false;
};
