#pragma once
// Fixtures of the room window tests: a running platform on ephemeral loopback ports, a program folder that
// points at it (with the built components and the resource library), the resource module and the blocking
// options over that folder, a stand-in hall window with the creation hint, and helpers that open real room
// windows through OpenRoom. Every wait is bounded.
#include "E2eSupport.h"
#include "RoomTestSupport.h"
#include "TestRoomContext.h"

#include "ChatViewFrame.h"
#include "HtmlChatView.h"
#include "LoginHintForm.h"
#include "MaskOffSet.h"
#include "ResModule.h"
#include "RoomChat.h"
#include "RoomForm.h"
#include "RoomGifts.h"
#include "RoomMics.h"
#include "RoomNotices.h"
#include "RoomSettingsPane.h"
#include "RoomUsers.h"
#include "Session.h"
#include "UserListPanel.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace roomwin {

using roomtest::Demo;
using roomtest::waitUntil;

// Everything a room window needs around it.
class RoomWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(p.started) << p.startError.toStdString();
        folder = std::make_unique<e2e::ProgramFolder>(p);
        // The installation files the room window reads besides the components: skins, word filter, pictures.
        for (const char *name : {"SkinRes", "Filter.txt", "Dat"})
            QFile::link(QStringLiteral(QV_PROGRAM_DIR "/") + QLatin1String(name), folder->path(QLatin1String(name)));
        values.res = std::make_unique<TgResModule>();
        res = values.res.get();
        res->applySkin1(*qApp); // as start-up does: every window wears skin 1
        values.hint = new TfrmLoginHint(&hall, res->resDll());
        hall.setObjectName("frmHall");
    }

    void TearDown() override
    {
        for (TfrmRoom *room : TfrmRoom::OpenRooms())
            room->close();
        flushDeletes();
        delete values.hint;
        values.hint = nullptr;
        qApp->setStyleSheet(QString());
        folder.reset();
    }

    static void flushDeletes()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    TRoomOpening opening(const Demo &who, int room, const QString &roomPassword = {}) const
    {
        TRoomOpening o;
        o.RoomNumber = room;
        o.Account = who.number;
        o.Port = p.roomPort();
        o.PasswordDigest = loginpkt::PasswordDigest(QString::fromLatin1(who.password));
        o.RoomPassword = roomPassword;
        o.Servers = {roomtest::loopback()};
        o.Context = values.Context();
        o.OnClose = [this](TGiftStatistic *) { ++closeCalls; };
        return o;
    }

    // A room window started through the hall's set-up operations, without the opening's checks: the way
    // to have two windows of one room in one process.
    TfrmRoom *start(const TRoomOpening &o)
    {
        QString error;
        TfrmRoom *w = TfrmRoom::Create(o.Context, &error);
        EXPECT_TRUE(w) << error.toStdString();
        if (!w)
            return nullptr;
        w->SetOwnerWindow(&hall);
        w->SetCloseCallback(o.OnClose);
        for (uint32_t server : o.Servers)
            w->AddServer(server);
        w->SetReconnectInterval(roomrules::ReconnectInterval(int(o.Servers.size())));
        w->Start(o.RoomNumber, o.Account, o.Hidden, o.Port, o.PasswordDigest, o.RoomPassword);
        return w;
    }

    // Opens a room window and waits until it has entered (null when it did not). The first window of a room
    // is opened as the hall opens it; a second one of the same room is started directly.
    TfrmRoom *enter(const Demo &who, int room, const QString &roomPassword = {})
    {
        const TRoomOpening o = opening(who, room, roomPassword);
        QPointer<TfrmRoom> w = TfrmRoom::FindRoom(room) ? start(o) : OpenRoom(&hall, o);
        if (!w)
            return nullptr;
        const bool in = waitUntil([&] {
            return !w || (w->isVisible() && w->Lifecycle().CurrentState() == roomrules::TRoomLifecycle::State::InRoom);
        });
        return in && w ? w.data() : nullptr;
    }

    // A room window's own view of the users present.
    static bool lists(TfrmRoom *w, int account) { return w->Users().pnlUserList()->FindUser(account) != nullptr; }
    static QString privatePage(TfrmRoom *w) { return w->Chat().frameChatView()->hcvPrivate->document()->toPlainText(); }
    static QString publicPage(TfrmRoom *w) { return w->Chat().frameChatView()->hcvPublic->document()->toPlainText(); }

    // For checks that something did not arrive: `from` says `marker` to its room after its earlier requests,
    // and this returns once `to` (in the same room) shows it. The service answers one connection's requests
    // in order and writes to each connection in order, so whatever an earlier request of `from` made the
    // service send to `to` has arrived by then.
    static bool sayAndSee(TfrmRoom *from, TfrmRoom *to, const QString &marker)
    {
        const QByteArray everybody = gbk::encode(QStringLiteral("大家"));
        const QByteArray html = gbk::encode(QStringLiteral("<FONT STYLE=\"font:10pt 宋体\">%1</FONT>").arg(marker));
        from->Engine()->SendChat(0, everybody.constData(), 0, 0, html.constData());
        return waitUntil([&] { return publicPage(to).contains(marker); });
    }

    // An engine of another client in a room.
    std::unique_ptr<roomtest::RoomClient> other(const Demo &who, int room)
    {
        auto c = std::make_unique<roomtest::RoomClient>();
        EXPECT_TRUE(c->engine) << c->helper.ErrorString().toStdString();
        if (c->engine)
            EXPECT_TRUE(c->enterAndWait(p.roomPort(), room, who.number, QString::fromLatin1(who.password)));
        return c;
    }

    // The service prices seals from the installation's catalogue, as the platform of run.sh does.
    roomtest::RoomPlatform p{[](PlatformConfig &c) { c.sealCatalogue = QStringLiteral(QV_PROGRAM_DIR "/Seal/seal.ini"); }};
    std::unique_ptr<e2e::ProgramFolder> folder;
    // What the rooms are handed (mutable: opening() hands out pointers into it); res and mask are its.
    mutable TestRoomValues values;
    TgResModule *res = nullptr;
    TMaskOffSet &mask = values.mask;
    QWidget hall;
    e2e::BoxWatcher boxes;
    mutable int closeCalls = 0;
};

} // namespace roomwin
