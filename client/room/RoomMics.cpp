#include "RoomMics.h"

#include "AVShowFrame.h"
#include "ChatText.h"
#include "CommonServices.h"

TRoomMics::TRoomMics(std::function<void(const QString &html)> showSystemLine)
    : m_showSystemLine(std::move(showSystemLine))
{
}

void TRoomMics::WireSlot(TframeAVShow *slot)
{
    slot->OnCaptureVideo = [this](const QString &path) { CaptureVideo(path); };
    slot->OnGiveGift = [this](int account) { GiveGift(account); };
    slot->OnSelectGift = [this](const QPoint &at) { SelectGift(at); };
}

void TRoomMics::SlotStarted(const TframeAVShow *slot)
{
    if (!slot || slot->HasEngine() || m_engineMissingTold)
        return;
    m_engineMissingTold = true;
    WriteLog(QStringLiteral("audio/video engine missing: %1").arg(slot->EngineError()));
    if (m_showSystemLine)
        m_showSystemLine(EngineMissingText());
}

void TRoomMics::CaptureVideo(const QString &path)
{
    if (m_showSystemLine)
        m_showSystemLine(QStringLiteral("您拍的照片路径是: ") + EscapeHtmlText(path));
}

void TRoomMics::GiveGift(int account)
{
    DebugLine(QStringLiteral("video slot: quick gift for %1 (the gift panel does not answer it yet)").arg(account));
}

void TRoomMics::SelectGift(const QPoint &screenPoint)
{
    DebugLine(QStringLiteral("video slot: gift choice at %1,%2 (the gift panel does not answer it yet)")
                  .arg(screenPoint.x())
                  .arg(screenPoint.y()));
}
