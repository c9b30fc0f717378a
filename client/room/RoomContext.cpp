/*
 * Builds the context a room is handed, and answers its small queries. FromProcess copies
 * start-up's process-wide values and counters into a fresh context. The emotion picker is a
 * closure that reuses the picker already made before creating one.
 */
#include "RoomContext.h"

#include "CommonServices.h"
#include "EmotionForm.h"
#include "LoginHintForm.h"
#include "MaskOffSet.h"
#include "ResModule.h"
#include "SelectFace.h"
#include "SessionEvents.h"
#include "SimpleGiftForm.h"

std::function<void()> RoomAboutBox;

TRoomContext TRoomContext::FromProcess()
{
    TRoomContext c;
    c.Res = gResModule;
    c.Mask = gMaskOffSet;
    c.SignInName = SignedInAccount;
    c.RoomsEntered = &gRoomsEnteredCount;
    c.AlternateAddressSwitch = &gAlternateAddressSwitch;
    c.Fonts = &UserFonts;
    c.ShowAbout = RoomAboutBox;
    // The new name and face go out as a session-events signal, so every listener of that signal
    // follows.
    c.OwnProfileChanged = [](const QString &name, int16_t face) {
        emit TSessionEvents::Instance().OwnProfileChanged(name, face);
    };
    c.LoginHint = &frmLoginHint;
    c.QuickGift = &frmSimpleGift;
    c.FacePicker = [] { return TfrmSelectFace::Instance(); };
    c.EmotionPicker = SharedEmotionPicker(gResModule);
    return c;
}

std::function<TfrmEmotion *()> TRoomContext::SharedEmotionPicker(TgResModule *res)
{
    return [res]() -> TfrmEmotion * {
        // An existing picker wins, so the rooms share one; without a resource module the closure
        // returns null.
        if (TfrmEmotion *picker = TfrmEmotion::Existing())
            return picker;
        return res ? TfrmEmotion::CreateInstance(res->emotionManager(), res->programDir() + QStringLiteral("emotions/"))
                   : nullptr;
    };
}

bool TRoomContext::Masked(int index) const
{
    // Without a mask object no kind counts as blocked.
    return Mask && Mask->IsMasked(index);
}

QStringList TRoomContext::FilterList() const
{
    return Res ? Res->filterList() : QStringList();
}
