// The engine records: writers of the settings dialog's copies and the readers' bounds.
#include "ClientEngineHelper.h"
#include "EngineRecords.h"
#include "Gbk.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Appends `piece` n times, so n of zero or less gives an empty string; repeat(han, 25) gives 25
// characters, which the cases count as 50 bytes.
QString repeat(const QString &piece, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

// Every byte is cleared with memset, so fields a test leaves alone start at zero and their length
// bytes read as empty text.
template <class T> T zeroed()
{
    T r;
    std::memset(&r, 0, sizeof r);
    return r;
}

TEST(EngineRecords, RoomNameIsCutTo50BytesWithoutSplittingACharacter)
{
    struct Case
    {
        QString typed;
        QString stored;
    };
    const QString han = QStringLiteral("房");
    const Case cases[] = {
        {repeat("a", 50), repeat("a", 50)},
        {repeat("a", 51), repeat("a", 50)},
        {repeat(han, 25), repeat(han, 25)},            // 50 bytes
        {repeat(han, 26), repeat(han, 25)},            // 52 bytes -> 50
        {"a" + repeat(han, 25), "a" + repeat(han, 24)}, // 51 bytes -> 49, the last character is not split
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        TRoomData r = zeroed<TRoomData>();
        // Known values sit beside the name field, so a writer that runs past its 50 bytes shows up
        // in the checks below.
        r.MasterID = 0x11223344;
        r.RoomID = 7;
        r.SetRoomNameText(c.typed);
        EXPECT_EQ(r.RoomNameText(), c.stored) << c.typed.toStdString();
        // The first byte of RoomName holds the stored byte count, for example 49 for the "a" plus
        // 24 characters case.
        EXPECT_EQ(uint8_t(r.RoomName[0]), gbk::byteLength(c.stored));
        // The neighbours are untouched.
        EXPECT_EQ(+r.MasterID, 0x11223344u);
        EXPECT_EQ(+r.RoomID, 7u);
    }
}

TEST(EngineRecords, PasswordWriterSetsHasPasswordAndCutsTo33)
{
    TRoomData r = zeroed<TRoomData>();
    r.GiftSpeed = 66;
    // Forty bytes exceed the 33-byte limit, so 33 are kept and HasPassword becomes 1; GiftSpeed is
    // checked afterwards as an untouched neighbour.
    r.SetPasswordText(repeat("x", 40));
    EXPECT_EQ(+r.HasPassword, 1);
    EXPECT_EQ(r.PasswordText(), repeat("x", 33));
    EXPECT_EQ(uint8_t(r.Password[0]), 33);
    EXPECT_EQ(+r.GiftSpeed, 66u);

    // An empty password clears both HasPassword and the length byte.
    r.SetPasswordText(QString());
    EXPECT_EQ(+r.HasPassword, 0);
    EXPECT_EQ(uint8_t(r.Password[0]), 0);
    EXPECT_TRUE(r.PasswordText().isEmpty());
}

TEST(EngineRecords, NoticesStayZeroTerminatedInTheirField)
{
    TRoomNoticeData n = zeroed<TRoomNoticeData>();
    n.SetNoticeText(2, QStringLiteral("second"));
    // Notice 2 is written first, so cutting this 600-byte notice to 500 bytes with its zero at
    // index 500 is seen not to reach notice 2.
    n.SetNoticeText(1, repeat("n", 600));
    EXPECT_EQ(n.NoticeText(1), repeat("n", 500));
    EXPECT_EQ(n.Notice1[500], '\0');
    EXPECT_EQ(n.NoticeText(2), QStringLiteral("second"));

    n.SetWelcomeTextText(repeat(QStringLiteral("欢"), 300)); // 600 bytes -> 250 characters
    EXPECT_EQ(n.WelcomeTextText(), repeat(QStringLiteral("欢"), 250));
    // 250 two-byte characters fill bytes 0 to 499, leaving the terminator at index 500.
    EXPECT_EQ(n.WelcomeText[500], '\0');
    EXPECT_EQ(n.NoticeText(1), repeat("n", 500));
    EXPECT_TRUE(n.NoticeText(4).isEmpty());
}

TEST(EngineRecords, ReadersNeverLeaveTheirField)
{
    // A length byte larger than the field and a zero-terminated field without its zero.
    TRoomData r = zeroed<TRoomData>();
    // The length byte claims 255 bytes, but the reader keeps to the 50-byte capacity and never
    // reads MasterID's bytes.
    std::memset(r.RoomName, 'a', sizeof r.RoomName);
    r.RoomName[0] = char(255);
    r.MasterID = 0x42424242; // 'B' bytes right after the name field
    EXPECT_EQ(r.RoomNameText(), repeat("a", 50));

    TRoomNoticeData n = zeroed<TRoomNoticeData>();
    std::memset(n.WelcomeText, 'w', sizeof n.WelcomeText);
    std::memset(n.Notice1, 'x', sizeof n.Notice1);
    // Neither field has a zero, so the reader stops at WelcomeText's own size of 501 bytes rather
    // than running into Notice1's 'x' bytes.
    EXPECT_EQ(n.WelcomeTextText(), repeat("w", 501));

    TRoomUserData u = zeroed<TRoomUserData>();
    u.UserName[0] = char(200);
    // The length byte of 200 exceeds the capacity, so only UserNameCapacity bytes come back,
    // without RoomLevel's bytes.
    std::memset(u.UserName + 1, 'u', TRoomUserData::UserNameCapacity);
    u.RoomLevel = 0x4141;
    EXPECT_EQ(u.UserNameText(), repeat("u", TRoomUserData::UserNameCapacity));

    TMyUserData m = zeroed<TMyUserData>();
    // Four characters take 8 GBK bytes, which is the length byte checked below.
    m.SetUserNameText(QStringLiteral("室主小王"));
    EXPECT_EQ(m.UserNameText(), QStringLiteral("室主小王"));
    EXPECT_EQ(uint8_t(m.UserName[0]), 8);
}

TEST(EngineRecords, RankAndLevelRules)
{
    EXPECT_FALSE(IsPaidRank(1009));
    EXPECT_TRUE(IsPaidRank(1010));
    EXPECT_TRUE(IsVipRank(1090));
    EXPECT_FALSE(IsVipRank(2010));
    EXPECT_FALSE(IsVipRank(100));
    // LevelOf keeps the low byte, so 0x0132 gives 0x32.
    EXPECT_EQ(LevelOf(0x0132), 0x32);
    TRoomData r = zeroed<TRoomData>();
    r.MasterID = 5;
    // Only slot 3 is filled, so the other zero slots must not make account 0 a vice master.
    r.SetViceMaster(3, 9);
    EXPECT_TRUE(r.IsMasterOrVice(5));
    EXPECT_TRUE(r.IsMasterOrVice(9));
    EXPECT_FALSE(r.IsMasterOrVice(0)); // an empty vice master slot is nobody
    EXPECT_EQ(r.ViceMaster(3), 9u);
}

TEST(EngineHelper, MissingLibraryIsAFailureTheCallerSees)
{
    // No engine library can be loaded from this folder, so CreateInstance fails, Engine stays null
    // and an error text is left.
    TClientEngineHelper helper(QStringLiteral("/nonexistent-folder"));
    EXPECT_FALSE(helper.CreateInstance());
    EXPECT_EQ(helper.Engine(), nullptr);
    EXPECT_FALSE(helper.ErrorString().isEmpty());
    helper.CloseInstance(); // nothing to close: no effect

    QString error;
    // The static entry reports its failure through the error out-parameter.
    EXPECT_FALSE(TClientEngineHelper::HandApplication(nullptr, &error, QStringLiteral("/nonexistent-folder")));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
