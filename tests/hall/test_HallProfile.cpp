// The hall follows the signed-in user's profile: a new nickname and face confirmed in a room reach the
// hall's caption, its header and its head picture without a new sign-in.
#include "HallForm.h"
#include "HallRules.h"

#include "CommonServices.h"
#include "ResModule.h"
#include "SessionEvents.h"

#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

#include <memory>

TEST(HallProfile, ANewNicknameAndFaceReachTheHall)
{
    SetProgramDir(QStringLiteral(QV_PROGRAM_DIR "/"));
    auto res = std::make_unique<TgResModule>();
    gResModule = res.get();
    ASSERT_GT(res->FaceList.count(), 5);
    {
        TfrmHall hall;
        emit TSessionEvents::Instance().OwnProfileChanged(QStringLiteral("新名字"), 5);
        EXPECT_EQ(hall.windowTitle(), QStringLiteral("大厅(新名字)"));
        EXPECT_EQ(hall.lbName->text(), hallrules::HeaderName(QStringLiteral("新名字"), hall.UserNumber()));
        EXPECT_EQ(hall.imgHead->pixmap().toImage(), res->FaceList.pixmap(5).toImage());

        // A face the list lacks leaves the picture.
        emit TSessionEvents::Instance().OwnProfileChanged(QStringLiteral("又改了"), 100000);
        EXPECT_EQ(hall.windowTitle(), QStringLiteral("大厅(又改了)"));
        EXPECT_EQ(hall.imgHead->pixmap().toImage(), res->FaceList.pixmap(5).toImage());
    }
    gResModule = nullptr;
    res.reset();
    SetProgramDir(QString());
}
