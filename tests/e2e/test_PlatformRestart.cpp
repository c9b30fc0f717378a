// Room windows against a platform process that is killed (SIGKILL) and started again on the same ports and
// data folder: every window reconnects on its own timer, each user list ends with every member once, and no
// balance of the store changed, not even one moved just before the kill.
#include "PlatformProcess.h"

#include "AccountStore.h"
#include "ChatViewFrame.h"
#include "HtmlChatEdit.h"
#include "HtmlChatView.h"
#include "RoomChat.h"
#include "RoomRules.h"
#include "RoomUsers.h"
#include "UserListPanel.h"

#include <QHostAddress>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QtEndian>

#include <QTextDocument>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using platformtest::waitUntil;
using State = roomrules::TRoomLifecycle::State;

namespace {

struct Member
{
    int account;
    const char *password;
    int room;
};

// The accounts and rooms of the platform's demo store.
const Member Members[] = {
    {10004, "demo10004", 1001}, // owner of 1001
    {10001, "demo10001", 1001},
    {10003, "demo10003", 1003},
    {10002, "demo10002", 1003},
};

struct Balance
{
    qint32 coins = 0;
    qint32 bank = 0;
    qint32 points = 0;
    bool operator==(const Balance &) const = default;
};

std::map<quint32, Balance> balances(const QString &dataDir)
{
    AccountStore store;
    QString error;
    std::map<quint32, Balance> out;
    if (!store.open(dataDir + QStringLiteral("/platform.sqlite"), 1000, &error))
        return out;
    for (quint32 number = 10001; number <= 10006; ++number)
        if (const auto a = store.findByNumber(number))
            out[number] = {a->coins, a->bank, a->points};
    return out;
}

// The accounts a window lists, in order, duplicates kept.
QList<int> listed(TfrmRoom *w)
{
    QList<int> ids;
    const TUserTable &table = w->Users().pnlUserList()->UserList();
    for (int i = 0; i < table.Count(); ++i)
        ids << int(table.Entry(i)->UserID);
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<int> membersOf(int room)
{
    QList<int> ids;
    for (const Member &m : Members)
        if (m.room == room)
            ids << m.account;
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString privatePage(TfrmRoom *w) { return w->Chat().frameChatView()->hcvPrivate->document()->toPlainText(); }

} // namespace

TEST(PlatformRestart, RoomsReconnectWithoutDuplicatesOrBalanceChangesAfterAKill)
{
    e2e::PlatformProcess platform;
    QString error;
    ASSERT_TRUE(platform.start(&error)) << error.toStdString();
    e2e::ProgramFolder folder(platform.loginPort(), platform.webPort(), platform.dataDir());
    e2e::RoomEnvironment environment(folder);
    e2e::BoxWatcher boxes;
    QWidget hall;
    int closeCalls = 0;

    // The windows as the hall sets them up, with the reconnect interval of one room server.
    QList<QPointer<TfrmRoom>> windows;
    for (const Member &m : Members) {
        TfrmRoom *w = TfrmRoom::Create(TRoomContext::FromProcess(), &error);
        ASSERT_TRUE(w) << error.toStdString();
        w->SetOwnerWindow(&hall);
        w->SetCloseCallback([&](TGiftStatistic *) { ++closeCalls; });
        w->AddServer(qToBigEndian(QHostAddress(QHostAddress::LocalHost).toIPv4Address()));
        w->SetReconnectInterval(roomrules::ReconnectInterval(1));
        w->Start(m.room, m.account, false, platform.roomPort(), loginpkt::PasswordDigest(QString::fromLatin1(m.password)),
                 QString());
        windows << w;
    }
    const auto allListEveryMemberOnce = [&] {
        for (int i = 0; i < windows.size(); ++i)
            if (!windows[i] || windows[i]->Lifecycle().CurrentState() != State::InRoom
                || listed(windows[i]) != membersOf(Members[i].room))
                return false;
        return true;
    };
    ASSERT_TRUE(waitUntil(allListEveryMemberOnce, 30000)) << boxes.seen.join("\n").toStdString();
    EXPECT_EQ(windows[0]->tmrReConnect()->interval(), 8000);

    // A bank move committed just before the kill: it must be in the store after the restart.
    {
        platformtest::LoginClient bank;
        ASSERT_TRUE(bank.connectTo(platform.loginPort()));
        loginpkt::BankRequest deposit;
        deposit.userNumber = 10001;
        deposit.digest = loginpkt::PasswordDigest(QStringLiteral("demo10001"));
        deposit.operation = loginpkt::BankDeposit;
        deposit.coins = 100;
        const auto reply = bank.request(loginpkt::BuildBankRequest(deposit));
        ASSERT_TRUE(reply);
        const auto parsed = loginpkt::ParseBankReply(*reply);
        ASSERT_TRUE(parsed);
        EXPECT_TRUE(parsed->error.isEmpty()) << parsed->error.toStdString();
        EXPECT_EQ(parsed->carried, 900);
        EXPECT_EQ(parsed->banked, 100);
    }
    const auto before = balances(platform.dataDir());
    ASSERT_EQ(before.size(), 6u);
    EXPECT_EQ(before.at(10001), (Balance{900, 100, 200}));

    ASSERT_TRUE(platform.kill());
    // Every window sees the connection lost and waits for its timer.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(windows.begin(), windows.end(), [](const QPointer<TfrmRoom> &w) {
            return w && w->Lifecycle().CurrentState() == State::Reconnecting;
        });
    }, 20000));
    for (const QPointer<TfrmRoom> &w : windows) {
        EXPECT_TRUE(w->tmrReConnect()->isActive());
        EXPECT_TRUE(privatePage(w).contains(QStringLiteral("与房间服务器的连接已断开！")));
        EXPECT_EQ(w->Users().pnlUserList()->UserList().Count(), 0);
    }
    // A line typed while the connection is down is not sent, not echoed, and the user is told why.
    {
        TfrmRoom *w = windows.first();
        w->Chat().Now = [w] { return w->EnteredTick() + 60000; };
        w->Chat().frameChatView()->hceChat->SetText(QStringLiteral("断线时说的话"));
        w->Chat().frameChatView()->btnSendMsg->click();
        EXPECT_TRUE(privatePage(w).contains(QStringLiteral("与服务器的连接已断开，消息没有发出")));
        for (QTextDocument *d : {w->Chat().frameChatView()->hcvPublic->document(), w->Chat().frameChatView()->hcvPrivate->document()})
            EXPECT_FALSE(d->toPlainText().contains(QStringLiteral("断线时说的话")));
    }

    ASSERT_TRUE(platform.start(&error)) << error.toStdString();
    // Back in: the next tick of each window's timer enters again (8 s apart at most, plus the entry).
    ASSERT_TRUE(waitUntil(allListEveryMemberOnce, 60000)) << boxes.seen.join("\n").toStdString();
    // Whatever else was on its way arrives; the lists stay as they are.
    waitUntil([] { return false; }, 1500);
    for (int i = 0; i < windows.size(); ++i) {
        ASSERT_TRUE(windows[i]);
        EXPECT_EQ(listed(windows[i]), membersOf(Members[i].room)) << "window of " << Members[i].account;
        EXPECT_EQ(windows[i]->Lifecycle().CurrentState(), State::InRoom);
        EXPECT_FALSE(windows[i]->tmrReConnect()->isActive());
        EXPECT_TRUE(privatePage(windows[i]).contains(QStringLiteral("已重新连接服务器，重新进入房间。")));
        EXPECT_TRUE(windows[i]->isVisible());
        const TRoomUserData *me = windows[i]->Engine()->FindRoomUser(Members[i].account);
        EXPECT_TRUE(me) << "the engine lists its own user";
    }
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
    EXPECT_EQ(closeCalls, 0);

    const auto after = balances(platform.dataDir());
    for (const auto &[number, balance] : before) {
        ASSERT_TRUE(after.count(number)) << number;
        EXPECT_EQ(after.at(number), balance) << "account " << number << ": coins " << after.at(number).coins << " bank "
                                             << after.at(number).bank << " points " << after.at(number).points;
    }
    for (const QPointer<TfrmRoom> &w : windows)
        if (w)
            w->close();
    EXPECT_EQ(closeCalls, int(windows.size()));
    EXPECT_TRUE(platform.stop());
}
