#pragma once
// The values a test's room windows are handed in place of start-up's: a resource module, blocking options,
// fonts, the entry counter and the address switch, the room-creation hint and the quick gift chooser, all
// owned by the test. Context() starts from the process's callbacks (about box, profile events) and puts
// these values in; nothing process-wide is set.
#include "LoginHintForm.h"
#include "MaskOffSet.h"
#include "ResModule.h"
#include "RoomContext.h"
#include "Session.h"
#include "SimpleGiftForm.h"

#include <QString>

#include <memory>

struct TestRoomValues
{
    std::unique_ptr<TgResModule> res;
    TMaskOffSet mask;
    TUserFont fonts{QString::fromUtf8(DefaultFontText), QString::fromUtf8(DefaultFontText),
                    QString::fromUtf8(DefaultFontText), QString::fromUtf8(DefaultFontText)};
    qint32 roomsEntered = 0;
    qint16 alternate = 0;
    TfrmLoginHint *hint = nullptr;      // the test makes one when it wants the hint
    TfrmSimpleGift *quickGift = nullptr; // made by the room on first use

    TestRoomValues() = default;
    TestRoomValues(const TestRoomValues &) = delete;
    TestRoomValues &operator=(const TestRoomValues &) = delete;
    ~TestRoomValues()
    {
        delete quickGift;
        delete hint;
    }

    TRoomContext Context()
    {
        TRoomContext c = TRoomContext::FromProcess();
        c.Res = res.get();
        c.Mask = &mask;
        c.RoomsEntered = &roomsEntered;
        c.AlternateAddressSwitch = &alternate;
        c.Fonts = &fonts;
        c.LoginHint = &hint;
        c.QuickGift = &quickGift;
        c.EmotionPicker = TRoomContext::SharedEmotionPicker(res.get());
        return c;
    }
};
