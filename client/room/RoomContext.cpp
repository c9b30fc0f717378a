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
