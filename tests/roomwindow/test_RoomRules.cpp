// The room window's rules without a window: the connection life, reconnect interval, placement, rights,
// chat line routing, send checks, chat switches and chat links; the seal table; the creation hint's
// bookkeeping.
#include "LoginHintForm.h"
#include "ResModule.h"
#include "RoomRules.h"
#include "SealTable.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace roomrules;
using State = TRoomLifecycle::State;

// ReconnectInterval gives 8000 ms per server, so three servers wait 24000 ms, while zero or a
// negative count is treated as one server and never yields a zero interval that would make the
// timer fire immediately.
TEST(RoomRules, ReconnectIntervalIsEightSecondsPerServerAndNeverZero)
{
    EXPECT_EQ(ReconnectInterval(3), 24000);
    EXPECT_EQ(ReconnectInterval(1), 8000);
    EXPECT_EQ(ReconnectInterval(0), 8000);
    EXPECT_EQ(ReconnectInterval(-2), 8000);
}

// One event of the connection life and what must follow.
struct LifeStep
{
    const char *event;
    int kind; // for "ended"
    // The expected action flags, compared as a whole with ==, so a missing flag or an extra one
    // fails the step.
    TRoomActions actions;
    // The state the lifecycle must report after this event.
    State after;
};

// Maps an event name to the lifecycle call it stands for and returns that call's actions; an
// unknown name is recorded as a test failure and yields NoAction so the rest of the run still
// executes.
static TRoomActions fire(TRoomLifecycle &life, const LifeStep &s)
{
    // Wrapped in a QByteArray so that == compares text; comparing the raw char pointers with the
    // literals would compare addresses.
    const QByteArray e(s.event);
    if (e == "start")
        return life.Start();
    if (e == "entered")
        return life.Entered();
    if (e == "failed")
        return life.LoginFailed();
    if (e == "ended")
        return life.ConnectionEnded(s.kind);
    if (e == "tick")
        return life.ReconnectTick();
    if (e == "close")
        return life.CloseRequest();
    ADD_FAILURE() << "unknown event " << s.event;
    return NoAction;
}

// Drives a fresh lifecycle, which must begin in Creating, through the steps and checks each step's
// actions and resulting state, labelling failures with the step index.
static void runLife(const std::vector<LifeStep> &steps)
{
    TRoomLifecycle life;
    EXPECT_EQ(life.CurrentState(), State::Creating);
    for (size_t i = 0; i < steps.size(); ++i) {
        const LifeStep &s = steps[i];
        EXPECT_EQ(fire(life, s), s.actions) << "step " << i << " (" << s.event << ")";
        EXPECT_EQ(life.CurrentState(), s.after) << "step " << i << " (" << s.event << ")";
        // ReconnectPending must be true exactly when the state is Reconnecting; in every other
        // state, including Connecting and Closed, it must be false.
        EXPECT_EQ(life.ReconnectPending(), s.after == State::Reconnecting) << "step " << i;
    }
}

TEST(RoomRules, EnteringLosingAndReconnecting)
{
    // Entered yields ReenteredLine only once a loss has happened, and a failed login while
    // reconnecting only hides the hint, so the window stays open for the next tick.
    runLife({
        {"start", 0, Connect, State::Connecting},
        {"tick", 0, NoAction, State::Connecting}, // no reconnect timer before a loss
        {"entered", 0, StopReconnect | ShowEntered, State::InRoom},
        {"ended", 1, ClearLiveState | LostLine | RecreateEngine | StartReconnect, State::Reconnecting},
        {"tick", 0, ReconnectLine | Connect, State::Reconnecting},
        // The service is still away: no box, no close, the next tick tries again.
        {"failed", 0, HideHint, State::Reconnecting},
        {"tick", 0, ReconnectLine | Connect, State::Reconnecting},
        {"entered", 0, StopReconnect | ShowEntered | ReenteredLine, State::InRoom}, // the user is told
        {"ended", 7, ClearLiveState, State::InRoom}, // an unknown kind only clears
        {"close", 0, LeaveRoom | StopReconnect | HideHint | StopVideo | CloseCallback, State::Closed},
    });
}

// FailureBox and CloseWindow only ask for the close; the state stays Connecting or InRoom until
// the close request itself arrives, and only that request moves the life to Closed.
TEST(RoomRules, FailuresAndEndsCloseTheWindowOnce)
{
    // A refused entry: the box, then the close; the close itself is carried out once.
    runLife({
        {"start", 0, Connect, State::Connecting},
        {"failed", 0, HideHint | FailureBox | CloseWindow, State::Connecting},
        {"close", 0, LeaveRoom | StopReconnect | HideHint | StopVideo | CloseCallback, State::Closed},
        {"close", 0, RefuseClose, State::Closed},
        // Whatever the engine still reports after the close changes nothing.
        {"entered", 0, NoAction, State::Closed},
        {"failed", 0, NoAction, State::Closed},
        {"ended", 1, NoAction, State::Closed},
        {"tick", 0, NoAction, State::Closed},
        {"start", 0, NoAction, State::Closed},
    });
    // The connection over for good.
    runLife({
        {"start", 0, Connect, State::Connecting},
        {"entered", 0, StopReconnect | ShowEntered, State::InRoom},
        {"ended", 0, ClearLiveState | LeaveRoom | EndedBox | CloseWindow, State::InRoom},
        {"close", 0, LeaveRoom | StopReconnect | HideHint | StopVideo | CloseCallback, State::Closed},
    });
    // Closed by the user while a reconnection is pending: the timer stops, the hall is told once.
    runLife({
        {"start", 0, Connect, State::Connecting},
        {"entered", 0, StopReconnect | ShowEntered, State::InRoom},
        {"ended", 1, ClearLiveState | LostLine | RecreateEngine | StartReconnect, State::Reconnecting},
        {"close", 0, LeaveRoom | StopReconnect | HideHint | StopVideo | CloseCallback, State::Closed},
        {"tick", 0, NoAction, State::Closed},
        {"close", 0, RefuseClose, State::Closed},
    });
}

// A wide screen centres the frame in the work area: with a 1280-wide screen and work area
// (0,24,1280,776), x = (1280-1016)/2 = 132 and y = 24 + (776-750)/2 = 37.
TEST(RoomRules, PlacementCentresOnWideScreensAndFillsNarrowOnes)
{
    const QSize frame(1016, 750);
    const QRect narrowWork(0, 0, 1024, 738);
    // At a screen width of 1024 the window takes the whole work area instead of the frame size.
    EXPECT_EQ(RoomPlacement(narrowWork, 1024, frame), narrowWork);
    const QRect wideWork(0, 24, 1280, 776); // a panel at the top
    const QRect placed = RoomPlacement(wideWork, 1280, frame);
    EXPECT_EQ(placed.size(), frame);
    EXPECT_EQ(placed.center(), wideWork.center());
    EXPECT_EQ(placed.topLeft(), QPoint(132, 37));
    // One pixel wider, at 1025, the frame keeps its own size even though it is taller than the
    // work area.
    EXPECT_EQ(RoomPlacement(QRect(0, 0, 1025, 700), 1025, QSize(1008, 720)).size(), QSize(1008, 720));
}

// Only the low-byte levels 49, 50, 235 and 255 show the button; the neighbouring levels on either
// side do not, and 0x100|50 counts as 50.
TEST(RoomRules, TheSettingsButtonIsForMastersAndStaff)
{
    for (int level : {49, 50, 235, 255, 0x100 | 50})
        EXPECT_TRUE(ShowsOwnerSetting(level)) << level;
    for (int level : {0, 1, 29, 30, 48, 51, 60, 70, 80, 100, 200, 234, 236})
        EXPECT_FALSE(ShowsOwnerSetting(level)) << level;
}

// Switch 0 blocks public kind 1, switch 1 blocks private kind 2, switch 2 blocks public kind 3,
// and switch 3 blocks public kind 4; a switch never touches a line of the other kind or direction.
TEST(RoomRules, ChatLinesGoToTheirViewUnlessTheirSwitchBlocksThem)
{
    struct Case
    {
        bool isPublic;
        int kind;
        // The one switch index the callback reports as on; -1 matches no index, so every switch is
        // off.
        int maskedSwitch; // -1 none
        TLineTarget target;
        // Whether word filtering applies; it is true for every case whose low-byte kind is
        // non-zero.
        bool filter;
    };
    const Case cases[] = {
        {true, 0, 0, TLineTarget::Public, false},    // a public system line is never filtered or blocked
        {true, 0, 2, TLineTarget::Public, false},
        {true, 1, -1, TLineTarget::Public, true},
        {true, 1, 0, TLineTarget::Drop, true},       // "屏蔽公聊信息"
        {true, 1, 1, TLineTarget::Public, true},     // the private switch leaves public chat alone
        {true, 3, 2, TLineTarget::Drop, true},       // "屏蔽用户进出信息"
        {true, 3, 0, TLineTarget::Public, true},
        {true, 4, 3, TLineTarget::Drop, true},       // "屏蔽礼物信息"
        {true, 2, 1, TLineTarget::Public, true},     // kind 2 blocks only private lines
        {false, 0, 1, TLineTarget::Private, false},
        {false, 2, -1, TLineTarget::Private, true},
        {false, 2, 1, TLineTarget::Drop, true},      // "屏蔽私聊信息"
        {false, 1, 0, TLineTarget::Private, true},   // switch 0 blocks only public lines
        {false, 3, 2, TLineTarget::Private, true},
        {true, 0x100, -1, TLineTarget::Public, false}, // the filter looks at the low byte
    };
    for (const Case &c : cases) {
        // The callback is asked about a switch index and answers true only for the masked one.
        const TLineRoute r = RouteChatLine(c.isPublic, c.kind, [&](int i) { return i == c.maskedSwitch; });
        EXPECT_EQ(r.target, c.target) << "public " << c.isPublic << " kind " << c.kind << " switch " << c.maskedSwitch;
        EXPECT_EQ(r.filterWords, c.filter) << "kind " << c.kind;
    }
    // A null callback is read as all switches off, so the line is routed rather than dropped.
    EXPECT_EQ(RouteChatLine(true, 1, nullptr).target, TLineTarget::Public);
}

TEST(RoomRules, SendChecksComeInTheirOrder)
{
    // Entry is placed at a large tick so that lastSendTick 0 sits far in the past and stands for
    // nothing sent yet.
    const qint64 entered = 1'000'000;
    // sinceEntered is relative to entry, but lastSend is an absolute tick; the length limit is 700
    // in every case.
    auto check = [&](bool banned, int level, qint64 sinceEntered, qint64 lastSend, int length) {
        TSendCheck c;
        c.chatBanned = banned;
        c.roomLevel = level;
        c.enteredTick = entered;
        c.now = entered + sinceEntered;
        c.lastSendTick = lastSend;
        c.textLength = length;
        c.maxLength = 700;
        return CheckSend(c);
    };
    // The visitor's ten seconds.
    EXPECT_EQ(check(false, 0, 5000, 0, 10), TSendRefusal::VisitorQuiet);
    // Levels 0 and 1 are visitors: at 9999 ms a visitor is still held back, and at exactly 10000
    // ms he may speak; level 2 is free at once.
    EXPECT_EQ(check(false, 1, 9999, 0, 10), TSendRefusal::VisitorQuiet);
    EXPECT_EQ(check(false, 1, 10000, 0, 10), TSendRefusal::None);
    EXPECT_EQ(check(false, 0, 11000, 0, 10), TSendRefusal::None);
    EXPECT_EQ(check(false, 2, 5000, 0, 10), TSendRefusal::None);
    // Level 0x101 is still a visitor, so only the low byte is judged.
    EXPECT_EQ(check(false, 0x100 | 1, 5000, 0, 10), TSendRefusal::VisitorQuiet);
    // 300 ms between sends; nothing sent yet never counts as too fast.
    EXPECT_EQ(check(false, 30, 20000, entered + 20000 - 200, 10), TSendRefusal::TooFast);
    EXPECT_EQ(check(false, 30, 20000, entered + 20000 - 299, 10), TSendRefusal::TooFast);
    EXPECT_EQ(check(false, 30, 20000, entered + 20000 - 300, 10), TSendRefusal::None);
    // The length limit.
    EXPECT_EQ(check(false, 30, 20000, 0, 700), TSendRefusal::None);
    EXPECT_EQ(check(false, 30, 20000, 0, 701), TSendRefusal::TooLong);
    // The order: ban before everything, then the visitor, then the pace, then the length.
    EXPECT_EQ(check(true, 0, 100, entered + 50, 5000), TSendRefusal::ChatBanned);
    EXPECT_EQ(check(false, 0, 100, entered + 50, 5000), TSendRefusal::VisitorQuiet);
    EXPECT_EQ(check(false, 30, 100, entered + 50, 5000), TSendRefusal::TooFast);
    // A lost connection comes before everything: nothing can be sent at all.
    TSendCheck lost;
    lost.inRoom = false;
    lost.chatBanned = true;
    EXPECT_EQ(CheckSend(lost), TSendRefusal::NotInRoom);

    // The text shown for each refusal.
    EXPECT_EQ(SendRefusalText(TSendRefusal::ChatBanned), QStringLiteral("您在本房间被禁止发言，请联系房主或巡管申请解禁。"));
    EXPECT_EQ(SendRefusalText(TSendRefusal::VisitorQuiet), QStringLiteral("游客进房间十秒后才能发言!"));
    EXPECT_EQ(SendRefusalText(TSendRefusal::TooFast), QStringLiteral("对不起，您说话太快了，请坐下来休息会！"));
    EXPECT_EQ(SendRefusalText(TSendRefusal::TooLong), QStringLiteral("您输入的字数超过最大字符限制！"));
}

TEST(RoomRules, TheRoomsChatSwitchesHoldBackAllButTheSiteMaster)
{
    // Real text inside markup, so the content check never returns Nothing for these cases.
    const QString html = QStringLiteral("<FONT STYLE=\"font:10pt 宋体\">你好</FONT>");
    struct Case
    {
        bool isPrivate, pub, pri;
        int level;
        TSendPermit permit;
    };
    // pub and pri say whether the room allows public and private chat; level 255 sends past either
    // switch, while 235 and 70 are held back.
    const Case cases[] = {
        {false, true, false, 1, TSendPermit::Send},
        {false, false, true, 50, TSendPermit::NoPublicChat},
        {false, false, false, 255, TSendPermit::Send},
        {false, false, false, 235, TSendPermit::NoPublicChat},
        {true, false, true, 1, TSendPermit::Send},
        {true, true, false, 70, TSendPermit::NoPrivateChat},
        {true, false, false, 255, TSendPermit::Send},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PermitSend(html, c.isPrivate, c.pub, c.pri, c.level), c.permit)
            << "private " << c.isPrivate << " level " << c.level;
    // Text that is only spaces and line breaks is Nothing, even for level 255 with both chats
    // allowed.
    EXPECT_EQ(PermitSend(QStringLiteral(" \r\n "), false, true, true, 255), TSendPermit::Nothing);
    EXPECT_EQ(SendPermitText(TSendPermit::NoPublicChat), QStringLiteral("本房间不允许公聊！"));
    EXPECT_EQ(SendPermitText(TSendPermit::NoPrivateChat), QStringLiteral("本房间不允许私聊！"));
}

// The scheme is matched without regard to case, and the account is the field after the first
// colon; further colons are ignored, and a non-numeric or empty field, another scheme, or no colon
// at all gives 0.
TEST(RoomRules, IdLinksNameTheirAccount)
{
    EXPECT_EQ(IdLinkAccount(QStringLiteral("id:10004:室主小王")), 10004);
    EXPECT_EQ(IdLinkAccount(QStringLiteral("ID:123:a:b")), 123);
    EXPECT_EQ(IdLinkAccount(QStringLiteral("id:77")), 77);
    EXPECT_EQ(IdLinkAccount(QStringLiteral("id:x:name")), 0);
    EXPECT_EQ(IdLinkAccount(QStringLiteral("id:")), 0);
    EXPECT_EQ(IdLinkAccount(QStringLiteral("mic:123_1")), 0);
    EXPECT_EQ(IdLinkAccount(QStringLiteral("10004")), 0);
    QString scheme, rest;
    // SplitLink lowercases the scheme and returns everything after the colon unchanged.
    ASSERT_TRUE(SplitLink(QStringLiteral("Rm:agree_5"), scheme, rest));
    EXPECT_EQ(scheme, QStringLiteral("rm"));
    EXPECT_EQ(rest, QStringLiteral("agree_5"));
}

// The own account 10001 never produces an action on itself, yet rm and mic1 links still name their
// element (action_N, need_arrow_K) so the window can update the line; only rm verbs agree and
// refuse answer, with agree 1 or 0.
TEST(RoomRules, ChatLinksSayWhatTheWindowDoes)
{
    using K = TChatLinkAction::Kind;
    constexpr int own = 10001;
    // textElement and emptyElement are element names the window acts on; an empty string means
    // none.
    const struct
    {
        const char *address;
        K kind;
        int account, agree;
        const char *textElement, *emptyElement;
    } cases[] = {
        {"id:10004:室主小王", K::LocateUser, 10004, 0, "", ""},
        {"id:10001:我", K::None, 0, 0, "", ""},
        {"rm:agree_123", K::AnswerRequest, 123, 1, "action_123", ""},
        {"RM:refuse_123", K::AnswerRequest, 123, 0, "action_123", ""},
        {"rm:maybe_123", K::None, 0, 0, "action_123", ""},
        {"rm:agree_10001", K::None, 0, 0, "action_10001", ""}, // one's own request: links go, nothing is sent
        {"rm:agree_0", K::None, 0, 0, "action_0", ""},
        {"rm:agree", K::None, 0, 0, "", ""},
        {"mic:456_2", K::RequestPriVideo, 456, 0, "", ""},
        {"mic:456", K::RequestPriVideo, 456, 0, "", ""},
        {"mic:10001_2", K::None, 0, 0, "", ""},
        {"mic:x_2", K::None, 0, 0, "", ""},
        {"mic1:456_7", K::RequestPriVideo, 456, 0, "", "need_arrow_7"},
        {"Mic1:10001_7", K::None, 0, 0, "", "need_arrow_7"},
        {"mic1:456", K::RequestPriVideo, 456, 0, "", ""},
        {"zb:enterroom_456", K::RelayEnterRoom, 456, 0, "", ""},
        {"no colon", K::None, 0, 0, "", ""},
    };
    for (const auto &c : cases) {
        // Labels every failure in the loop with the address under test.
        SCOPED_TRACE(c.address);
        TChatLinkAction expected;
        expected.kind = c.kind;
        expected.account = c.account;
        expected.agree = c.agree;
        expected.textElement = QString::fromUtf8(c.textElement);
        expected.emptyElement = QString::fromUtf8(c.emptyElement);
        const TChatLinkAction got = ChatLinkAction(QString::fromUtf8(c.address), own);
        EXPECT_EQ(got.kind, expected.kind);
        EXPECT_EQ(got.account, expected.account);
        EXPECT_EQ(got.agree, expected.agree);
        EXPECT_EQ(got.textElement, expected.textElement);
        EXPECT_EQ(got.emptyElement, expected.emptyElement);
    }
}

// Levels 49, 50, 100 and 200 take their own picture over any rank; otherwise ranks such as 1050,
// 1080, 2005 and 2010 win, while 0, 999 and 3001 fall back to the level; 0x0132 gives 50, the low
// byte.
TEST(RoomRules, SlotRankPictureIsTheManagersLevelElseAPaidRankElseTheLevel)
{
    const int cases[][3] = {
        // level, rank, picture
        {49, 1050, 49}, {50, 2010, 50}, {100, 0, 100}, {200, 1090, 200}, {0x0132, 0, 50},
        {30, 1050, 1050}, {1, 2005, 2005}, {235, 1080, 1080}, {30, 3001, 30}, {1, 999, 1}, {255, 0, 255},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SlotRankPicture(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

// ---- Seal table ----------------------------------------------------------------------------------------------

namespace {

// Creates the parent folders first; the result is true only if the file opened and every byte was
// written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

TEST(SealTable, SealsAreNumberedByTypeAndTheirPictureIsLoadedOnce)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    // Count gives the number of numbered sections; seals 2 and 3 leave out Name, Value and Time to
    // exercise the defaults.
    ASSERT_TRUE(writeFile(folder + "Seal/seal.ini", "[Count]\r\nCount=3\r\n"
                                                    "[1]\r\nID=7\r\nType=2\r\nName=\xCF\xCA\xBB\xA8\r\nValue=600\r\nTime=40\r\n"
                                                    "[2]\r\nID=12\r\nType=1\r\n"
                                                    "[3]\r\nID=8\r\nType=3\r\n"));
    // The small PNG matches pngSeal's 45×22 cell and the bitmaps match imgSeal's 65×32 cell; files
    // are named by the three-digit ID.
    QImage small(45, 22, QImage::Format_ARGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(folder + "Seal/007.png"));
    QImage big(65, 32, QImage::Format_RGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(folder + "Seal/007.bmp"));
    ASSERT_TRUE(big.save(folder + "Seal/008.bmp"));

    TSealList list;
    TImageList imgSeal{65, 32};
    TPngList pngSeal{45, 22};
    // A seal's number is Type×1000+ID, so type 2 with ID 7 keys as "2007" and type 1 with ID 12 is
    // 1012.
    EXPECT_EQ(LoadSealTable(list, imgSeal, folder), 3);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.keyAt(0), "2007");
    EXPECT_EQ(list.at(0)->name, QStringLiteral("鲜花"));
    EXPECT_EQ(list.at(0)->value, 600);
    EXPECT_EQ(list.at(0)->time, 40);
    EXPECT_EQ(list.at(1)->sealNumber, 1012);
    EXPECT_EQ(list.at(1)->value, 500); // the defaults
    EXPECT_EQ(list.at(1)->time, 50);
    // 012.bmp is missing: the second seal gets a blank picture and the third keeps its own.
    ASSERT_EQ(imgSeal.count(), 3);
    EXPECT_FALSE(IsBlankSealPicture(imgSeal.image(0)));
    EXPECT_TRUE(IsBlankSealPicture(imgSeal.image(1)));
    EXPECT_EQ(imgSeal.image(2).pixel(10, 10), QColor(Qt::blue).rgb());

    // The PNG is loaded on the first request only; a second request returns the same index without
    // adding another image.
    const int first = SealPictureIndex(list, pngSeal, folder, 2007);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(SealPictureIndex(list, pngSeal, folder, 2007), first) << "a second user reuses the picture";
    EXPECT_EQ(pngSeal.count(), 1);
    // A missing PNG, an unknown number, zero or a negative number all give -1 and add nothing, so
    // the count stays 1.
    EXPECT_EQ(SealPictureIndex(list, pngSeal, folder, 1012), -1); // no 012.png
    EXPECT_EQ(SealPictureIndex(list, pngSeal, folder, 4001), -1); // not in the catalogue
    EXPECT_EQ(SealPictureIndex(list, pngSeal, folder, 0), -1);
    EXPECT_EQ(SealPictureIndex(list, pngSeal, folder, -2007), -1);
    EXPECT_EQ(pngSeal.count(), 1);

    TSealList none;
    // A folder without a catalogue reads no seals and leaves the list empty.
    EXPECT_EQ(LoadSealTable(none, imgSeal, folder + "missing/"), 0);
    EXPECT_TRUE(none.isEmpty());
}

// Each broken catalogue is refused as a whole: no seal and no picture are kept, even when earlier
// sections were valid.
TEST(SealTable, ABrokenCatalogueReadsNoSealAndSaysWhy)
{
    const struct
    {
        const char *what;
        QByteArray ini;
    } cases[] = {
        {"a negative count", "[Count]\r\nCount=-4\r\n[1]\r\nID=1\r\n"},
        {"a count beyond any catalogue", "[Count]\r\nCount=2000000000\r\n"},
        {"a missing section", "[Count]\r\nCount=3\r\n[1]\r\nID=1\r\n[3]\r\nID=3\r\n"},
        {"an ID the seal number cannot hold", "[Count]\r\nCount=1\r\n[1]\r\nID=5000\r\nType=1\r\n"},
        {"a negative type", "[Count]\r\nCount=1\r\n[1]\r\nID=5\r\nType=-1\r\n"},
        {"binary bytes", QByteArray("\x00\xFF\xFE[\x01\x02=\x80\r\n\x00", 12)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString folder = dir.path() + "/";
        ASSERT_TRUE(writeFile(folder + "Seal/seal.ini", c.ini));
        TSealList list;
        TImageList imgSeal{65, 32};
        QString error = "unset";
        EXPECT_EQ(LoadSealTable(list, imgSeal, folder, &error), 0);
        EXPECT_TRUE(list.isEmpty());
        EXPECT_EQ(imgSeal.count(), 0);
        // The binary file yields no Count and reads as an empty catalogue, so its error text is
        // not checked.
        if (QByteArray(c.what) != "binary bytes") // no Count at all reads as an empty catalogue
            EXPECT_FALSE(error.isEmpty());
    }
}

// The hint reads name(全区), then the price in 金币 and the time in minutes.
TEST(SealTable, TheHintNamesSealPriceAndTime)
{
    TSealInfo seal;
    seal.name = QStringLiteral("鲜花");
    seal.value = 500;
    seal.time = 50;
    EXPECT_EQ(SealHint(seal), QStringLiteral("鲜花(全区),价格:500金币,时效: 50分钟"));
    // A name that holds placeholder markers comes out unchanged rather than being filled from the
    // other arguments.
    seal.name = QStringLiteral("%2%1");
    EXPECT_EQ(SealHint(seal), QStringLiteral("%2%1(全区),价格:500金币,时效: 50分钟"));
}

// ---- Creation hint ---------------------------------------------------------------------------------------------

TEST(LoginHint, HidingGivesTheHallBackAndOnlyTheAttachedRoomMayHide)
{
    QWidget hall;
    QWidget roomA, roomB;
    TfrmLoginHint hint(&hall);
    EXPECT_EQ(hint.Text(), QStringLiteral("正在创建房间..."));
    // The creation hint times out after 15 seconds.
    EXPECT_EQ(hint.tmrTimeOver->interval(), 15000);

    // Showing the hint for the hall disables the hall; attaching a room starts the timeout.
    hint.ShowForHall();
    EXPECT_TRUE(hint.isVisible());
    EXPECT_FALSE(hall.isEnabled());
    hint.AttachRoom(&roomA);
    EXPECT_TRUE(hint.tmrTimeOver->isActive());

    // Another room finishing (entered elsewhere, or refused while reconnecting) leaves A's guard alone.
    hint.HideFor(&roomB);
    EXPECT_TRUE(hint.isVisible());
    EXPECT_FALSE(hall.isEnabled());
    EXPECT_EQ(hint.AttachedRoom(), &roomA);

    // Only the attached room's HideFor hides the hint, re-enables the hall, stops the timer and
    // detaches the room.
    hint.HideFor(&roomA);
    EXPECT_FALSE(hint.isVisible());
    EXPECT_TRUE(hall.isEnabled());
    EXPECT_FALSE(hint.tmrTimeOver->isActive());
    EXPECT_EQ(hint.AttachedRoom(), nullptr);

    // A hint that serves no room is hidden by whoever is done with it.
    hint.ShowForHall();
    hint.HideFor(&roomB);
    EXPECT_FALSE(hint.isVisible());
    EXPECT_TRUE(hall.isEnabled());

    // A room that goes away is let go of.
    auto *gone = new QWidget;
    // Deleting the attached widget leaves AttachedRoom null, and the timeout handler then has no
    // room to tell.
    hint.AttachRoom(gone);
    delete gone;
    EXPECT_EQ(hint.AttachedRoom(), nullptr);
    hint.tmrTimeOverTimer(); // nothing attached: nothing to tell
    EXPECT_FALSE(hint.tmrTimeOver->isActive());
}
