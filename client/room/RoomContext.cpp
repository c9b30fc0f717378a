#include "RoomContext.h"

#include "CommonServices.h"
#include "MaskOffSet.h"
#include "ResModule.h"

std::function<void()> RoomAboutBox;

TRoomContext TRoomContext::FromProcess()
{
    TRoomContext c;
    c.Res = gResModule;
    c.Mask = gMaskOffSet;
    c.RoomsEntered = &gRoomsEnteredCount;
    c.AlternateAddressSwitch = &gAlternateAddressSwitch;
    c.Fonts = &UserFonts;
    c.ShowAbout = RoomAboutBox;
    return c;
}

bool TRoomContext::Masked(int index) const
{
    return Mask && Mask->IsMasked(index);
}

QStringList TRoomContext::FilterList() const
{
    return Res ? Res->filterList() : QStringList();
}

namespace {
QStringList &notHandledSeen()
{
    static QStringList seen;
    return seen;
}
} // namespace

void ReportNotHandledYet(const char *event)
{
    const QString name = QLatin1String(event);
    DebugLine(QStringLiteral("room: the engine's %1 is not handled yet").arg(name));
    if (!notHandledSeen().contains(name))
        notHandledSeen().append(name);
}

QStringList NotHandledYetSeen()
{
    return notHandledSeen();
}
