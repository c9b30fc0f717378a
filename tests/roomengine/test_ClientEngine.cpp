// The room engine from libClientModule.so against a scripted service on 127.0.0.1: what it sends, how it
// keeps its records, how it reports malformed or unexpected data, failover, and calls from inside callbacks.
// Also the display-ready lines it builds.
#include "SecureServer.h"
#include "TlsTestSupport.h"
#include "EngineLines.h"
#include "RoomTestSupport.h"

#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace roomtest;
using namespace roomproto;

namespace {

// Accepts one connection at a time; answers the entry with a script of raw bytes.
class FakeService
{
public:
    // `sibling`: a service of the same platform, whose authority this one's certificate comes from too.
    explicit FakeService(const FakeService *sibling = nullptr)
        : m_authority(sibling ? sibling->m_authority : std::make_shared<tlstest::TestAuthority>())
    {
        if (!sibling)
            m_authority->trust();
        m_server.setSecurity({m_authority->server});
        m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++accepted;
                m_socket = s;
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { read(s); });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

    // Bytes sent as soon as the entry arrives.
    QByteArray onEnter;
    // Connections accepted (TLS handshake done) so far.
    int accepted = 0;
    // The first connection that asks to enter is closed without an answer.
    bool closeFirstEntry = false;
    QList<Frame> received;

    void closeCurrent()
    {
        if (m_socket)
            m_socket->abort();
    }
    void send(const QByteArray &bytes)
    {
        if (m_socket) {
            m_socket->write(bytes);
            m_socket->flush();
        }
    }
    std::optional<EnterRoom> entry() const
    {
        for (const Frame &f : received)
            if (f.command == req::Enter)
                return Decode<EnterRoom>(f.payload);
        return std::nullopt;
    }
    bool waitFor(uint32_t command)
    {
        return waitUntil([&] {
            for (const Frame &f : received)
                if (f.command == command)
                    return true;
            return false;
        });
    }

private:
    void read(QTcpSocket *s)
    {
        m_decoder.feed(s->readAll());
        Frame f;
        while (m_decoder.next(f) == FrameDecoder::Got) {
            received.append(f);
            if (f.command == req::Enter && closeFirstEntry) {
                closeFirstEntry = false;
                s->abort();
                return;
            }
            if (f.command == req::Enter)
                send(onEnter);
        }
    }

    std::shared_ptr<tlstest::TestAuthority> m_authority;
    SecureServer m_server; // a room service's side: TLS with a certificate of the trusted authority
    QTcpSocket *m_socket = nullptr;
    FrameDecoder m_decoder;
};

RoomState sampleRoom()
{
    RoomState s;
    s.room.number = 2001;
    s.room.name = QStringLiteral("测试房间");
    s.room.master = 777;
    s.room.vice[2] = 778;
    s.room.hasPassword = 1;
    s.room.password = QStringLiteral("secret");
    s.room.giftSpeed = 66;
    s.room.allowDice = 1;
    s.room.enterInfoEnabled = 1;
    s.notices.welcome = QStringLiteral("欢迎<光临>{style}font:bold 12pt 宋体;color:#FF0000\" onload=\"x");
    s.notices.notice[1] = QStringLiteral("公告二");
    return s;
}

Entered sampleMe()
{
    Entered e;
    e.me.account = 555;
    e.me.name = QStringLiteral("测试者");
    e.me.face = 7;
    e.me.level = 49;
    e.me.rank = 1030;
    e.me.star = 2018;
    e.me.chatBanned = 1;
    e.points = 1234;
    e.coins = 5678;
    e.priMicState = 2;
    return e;
}

QByteArray entryAnswer() { return Encode(evt::RoomState, sampleRoom()) + Encode(evt::Entered, sampleMe()); }

// A frame around any payload (its length is right, its message need not be).
QByteArray rawFrame(uint32_t command, const QByteArray &payload)
{
    ByteWriter w;
    w.u32(uint32_t(4 + payload.size())).u32(command).bytes(payload);
    return w.take();
}

struct EngineFixture : ::testing::Test
{
    FakeService service;
    RoomClient client;

    void SetUp() override { ASSERT_TRUE(client.engine) << client.helper.ErrorString().toStdString(); }

    void enter(const QString &roomPassword = QStringLiteral("rp"), bool hidden = true)
    {
        client.enter(service.port(), 2001, 555, QStringLiteral("pw"), roomPassword, hidden);
    }
    bool enterAndWait()
    {
        service.onEnter = entryAnswer();
        enter();
        return client.sink.waitFor("OnRoomEntered");
    }
};

TEST_F(EngineFixture, EntersWithItsArgumentsAndFillsTheRecords)
{
    ASSERT_TRUE(enterAndWait());
    const auto e = service.entry();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->protocol, ProtocolVersion);
    EXPECT_EQ(e->room, 2001);
    EXPECT_EQ(e->account, 555);
    EXPECT_EQ(e->roomPassword, QStringLiteral("rp"));
    EXPECT_EQ(e->digest, loginpkt::PasswordDigest("pw"));
    EXPECT_EQ(e->port, service.port());
    EXPECT_EQ(e->hidden, 1);

    const Event *entered = client.sink.find("OnRoomEntered");
    EXPECT_EQ(entered->arg(0), QStringLiteral("测试房间"));
    EXPECT_EQ(entered->num(1), 2001);
    EXPECT_EQ(entered->num(2), 5678);
    EXPECT_EQ(entered->num(3), 1234);
    EXPECT_EQ(entered->num(4), 49);

    const TMyUserData *me = client.engine->GetMyUser();
    EXPECT_EQ(+me->UserID, 555u);
    EXPECT_EQ(me->UserNameText(), QStringLiteral("测试者"));
    EXPECT_EQ(+me->FaceIndex, 7);
    EXPECT_EQ(+me->GiftPoints, 1234);
    EXPECT_EQ(+me->Money, 5678);
    EXPECT_EQ(+me->RoomLevel, 49);
    EXPECT_EQ(+me->Rank, 1030);
    EXPECT_EQ(+me->PriMicState, 2);
    EXPECT_EQ(+me->ChatBanned, 1);
    const TRoomData *room = client.engine->GetRoomData();
    EXPECT_EQ(+room->RoomID, 2001u);
    EXPECT_EQ(+room->MasterID, 777u);
    EXPECT_EQ(+room->ViceMaster3, 778u);
    EXPECT_EQ(+room->HasPassword, 1);
    EXPECT_EQ(room->PasswordText(), QStringLiteral("secret"));
    EXPECT_EQ(+room->GiftSpeed, 66u);
    EXPECT_EQ(+room->AllowDice, 1);
    EXPECT_EQ(client.engine->GetRoomNotices()->NoticeText(2), QStringLiteral("公告二"));
}

TEST_F(EngineFixture, LaterReportsChangeTheRecordsAndOperationsBecomeFrames)
{
    ASSERT_TRUE(enterAndWait());
    const TMyUserData *me = client.engine->GetMyUser();
    const TRoomData *room = client.engine->GetRoomData();
    // Later reports change the records before the room hears of them.
    UserInfo other;
    other.account = 600;
    other.name = QStringLiteral("来客");
    other.level = 1;
    other.rank = 100;
    other.seal = 2007;
    service.send(Encode(evt::UserEnter, UserEnter{other, 1}) + Encode(evt::Balance, Balance{10, 20})
                 + Encode(evt::UserLevel, UserLevel{555, 50}) + Encode(evt::RoomRename, RoomRename{2001, QStringLiteral("新名")})
                 + Encode(evt::UserChatBan, UserChatBan{555, 0}));
    ASSERT_TRUE(client.sink.waitFor("OnUserChatBan"));
    const TRoomUserData *u = client.engine->FindRoomUser(600);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->UserNameText(), QStringLiteral("来客"));
    EXPECT_EQ(+u->SealNumber, 2007);
    EXPECT_EQ(+me->Money, 10);
    EXPECT_EQ(+me->GiftPoints, 20);
    EXPECT_EQ(+me->RoomLevel, 50);
    EXPECT_EQ(+me->ChatBanned, 0);
    EXPECT_EQ(room->RoomNameText(), QStringLiteral("新名"));
    // The arrival is announced with a relay link for a manager.
    ASSERT_TRUE(client.sink.waitForLine(QStringLiteral("zb:enterroom_600")));
    service.send(Encode(evt::UserLeave, UserLeave{600, QStringLiteral("来客"), 1}));
    ASSERT_TRUE(client.sink.waitFor("OnUserLeave"));
    EXPECT_EQ(client.engine->FindRoomUser(600), nullptr);

    // Operations after entering go to the service as frames.
    client.engine->Shake(600);
    ASSERT_TRUE(service.waitFor(req::Shake));
    TRoomData copy = *room;
    copy.SetRoomNameText(QStringLiteral("改名"));
    client.engine->SaveRoomSettings(&copy, 1, client.engine->GetRoomNotices(), 0);
    ASSERT_TRUE(service.waitFor(req::SaveSettings));
    for (const Frame &f : service.received)
        if (f.command == req::SaveSettings) {
            const auto s = Decode<SaveRoomSettings>(f.payload);
            ASSERT_TRUE(s);
            EXPECT_EQ(s->room.name, QStringLiteral("改名"));
            EXPECT_EQ(s->room.password, QStringLiteral("secret"));
            EXPECT_EQ(s->roomChanged, 1);
            EXPECT_EQ(s->noticesChanged, 0);
        }
}

// A node of the platform that does not serve the room names the one that does: the same entry goes there and
// enters. Nodes that keep sending the client on (here one that names itself) are left after a bounded number
// of hops: the entry fails instead of going round.
TEST_F(EngineFixture, AnEntrySentToAnotherNodeFollowsWithinABoundedNumberOfHops)
{
    FakeService holder(&service);
    holder.onEnter = entryAnswer();
    const quint32 loopbackNumber = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
    service.onEnter = Encode(evt::EnterElsewhere, EnterElsewhere{loopbackNumber, holder.port(), QStringLiteral("node-b")});
    enter();
    ASSERT_TRUE(client.sink.waitFor("OnRoomEntered"));
    const auto first = service.entry(), second = holder.entry();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(*first == *second) << "the same entry, at the node that serves the room";
    EXPECT_EQ(service.accepted, 1);
    EXPECT_EQ(client.sink.count("OnLoginFailed"), 0);

    RoomClient looping;
    ASSERT_TRUE(looping.engine);
    FakeService self(&service);
    self.onEnter = Encode(evt::EnterElsewhere, EnterElsewhere{loopbackNumber, self.port(), QStringLiteral("node-c")});
    looping.enter(self.port(), 2001, 555, QStringLiteral("pw"));
    ASSERT_TRUE(looping.sink.waitFor("OnLoginFailed"));
    EXPECT_EQ(self.accepted, 1 + MaxEntryRedirects);
    EXPECT_EQ(looping.sink.count("OnRoomEntered"), 0);
}

TEST_F(EngineFixture, MalformedOrUnexpectedDataFromTheServiceIsReported)
{
    struct Case
    {
        const char *what;
        bool afterEntry;   // sent once the room is entered (else as the answer to the entry)
        QByteArray bytes;
        const char *event; // what the room hears
    };
    ByteWriter shortFrame;
    shortFrame.u32(2).u16(0);
    ByteWriter huge;
    huge.u32(MaxFrame + 1);
    ByteWriter chatCut;
    chatCut.u32(4 + 6).u32(evt::Chat).u32(600).u16(50); // a name count with no name behind
    const Case cases[] = {
        {"frame too short for a command", true, shortFrame.data(), "OnConnectionEnded"},
        {"frame above the limit", true, huge.data(), "OnConnectionEnded"},
        {"truncated chat", true, chatCut.data(), "OnConnectionEnded"},
        {"a second entry answer", true, Encode(evt::Entered, sampleMe()), "OnConnectionEnded"},
        {"truncated entry answer", false, rawFrame(evt::Entered, Encode(evt::Entered, sampleMe()).mid(8, 12)),
         "OnLoginFailed"},
        {"chat before the entry is answered", false, Encode(evt::Chat, ChatMessage{}), "OnLoginFailed"},
        {"garbage instead of an answer", false, QByteArray("\x05\0\0\0\x01\x02\x03\x04\x05\x06", 10), "OnLoginFailed"},
    };
    for (const Case &c : cases) {
        FakeService fake;
        RoomClient rc;
        ASSERT_TRUE(rc.engine);
        fake.onEnter = c.afterEntry ? entryAnswer() : c.bytes;
        rc.enter(fake.port(), 2001, 555, "pw");
        if (c.afterEntry) {
            ASSERT_TRUE(rc.sink.waitFor("OnRoomEntered")) << c.what;
            fake.send(c.bytes);
        }
        ASSERT_TRUE(rc.sink.waitFor(c.event)) << c.what;
        const Event *e = rc.sink.find(c.event);
        EXPECT_TRUE(e->arg(0).contains(QStringLiteral("无法识别"))) << c.what << " " << e->arg(0).toStdString();
        if (c.afterEntry) {
            EXPECT_EQ(e->num(1), 1) << c.what; // lost: the room reconnects
            EXPECT_EQ(rc.engine->FindRoomUser(555), nullptr) << c.what;
        }
    }
}

TEST_F(EngineFixture, UnknownCommandsAreSkippedAndTheStreamGoesOn)
{
    ASSERT_TRUE(enterAndWait());
    ByteWriter unknown;
    unknown.u32(8).u32(0x7777).u32(1);
    service.send(unknown.data() + Encode(evt::SystemText, SystemText{QStringLiteral("之后<的>话"), 0}));
    ASSERT_TRUE(client.sink.waitForLine(QStringLiteral("之后&lt;的&gt;话")));
    EXPECT_EQ(client.sink.count("OnConnectionEnded"), 0);
}

TEST_F(EngineFixture, TheNextServerIsTriedAndNoServerIsALoginFailure)
{
    // 127.0.0.2 is loopback too, but nothing listens there on this port.
    service.onEnter = entryAnswer();
    client.engine->BeginConnect();
    client.engine->AddServer(qToBigEndian(QHostAddress("127.0.0.2").toIPv4Address()));
    client.engine->AddServer(loopback());
    client.engine->EnterRoom(2001, 555, "", "", service.port(), 0, 0);
    ASSERT_TRUE(client.sink.waitFor("OnRoomEntered"));

    RoomClient none;
    ASSERT_TRUE(none.engine);
    none.engine->BeginConnect();
    EXPECT_EQ(none.engine->EnterRoom(2001, 555, "", "", 7410, 0, 0), -1);
    EXPECT_EQ(none.sink.events.size(), 0) << "no callback from inside a call";
    ASSERT_TRUE(none.sink.waitFor("OnLoginFailed"));

    RoomClient refused;
    ASSERT_TRUE(refused.engine);
    const quint16 deadPort = [] {
        QTcpServer s;
        s.listen(QHostAddress(QHostAddress::LocalHost), 0);
        return s.serverPort();
    }(); // closed again: nothing listens there now
    refused.enter(deadPort, 2001, 555, "pw");
    ASSERT_TRUE(refused.sink.waitFor("OnLoginFailed"));
    EXPECT_EQ(refused.sink.find("OnLoginFailed")->arg(0), QStringLiteral("连接房间服务器失败，请稍后再试！"));
}

// A connection opened ahead (the pointer resting on a room link) carries the entry that follows; one that
// the service closed, before the entry or on it, costs a fresh connection to the same server, not the entry.
TEST_F(EngineFixture, AnEntryUsesTheConnectionOpenedAheadOrAFreshOneWhenThatDied)
{
    enum class Then { Kept, ClosedBefore, ClosedOnEntry };
    for (const Then then : {Then::Kept, Then::ClosedBefore, Then::ClosedOnEntry}) {
        SCOPED_TRACE(int(then));
        FakeService svc;
        svc.onEnter = entryAnswer();
        svc.closeFirstEntry = then == Then::ClosedOnEntry;
        TClientEngineHelper::PrepareRoomConnection({loopback()}, svc.port(), QStringLiteral(QV_PROGRAM_DIR));
        ASSERT_TRUE(waitUntil([&] { return svc.accepted == 1; }));
        if (then == Then::ClosedBefore) {
            svc.closeCurrent();
            waitUntil([] { return false; }, 100); // the close reaches the client
        }
        RoomClient c;
        ASSERT_TRUE(c.engine);
        c.enter(svc.port(), 2001, 555, QStringLiteral("pw"));
        ASSERT_TRUE(c.sink.waitFor("OnRoomEntered"));
        EXPECT_EQ(svc.accepted, then == Then::Kept ? 1 : 2);
        EXPECT_EQ(c.sink.count("OnLoginFailed"), 0);
    }
}

TEST_F(EngineFixture, OperationsOutsideARoomAreAnsweredLaterWithASystemLine)
{
    EXPECT_EQ(client.engine->SendChat(0, "", 0, 0, "x"), -1);
    EXPECT_EQ(client.engine->KickUser(1, 5), -1);
    EXPECT_EQ(client.sink.events.size(), 0);
    ASSERT_TRUE(waitUntil([&] { return client.sink.lines().size() == 2; }));
    EXPECT_TRUE(client.sink.lines().at(0).contains(QStringLiteral("您还没有进入房间")));
    // The records exist (zeroed) before any room.
    EXPECT_EQ(client.engine->GetMyUser()->UserID, 0u);
    EXPECT_EQ(client.engine->GetRoomData()->RoomID, 0u);
    EXPECT_EQ(client.engine->FindRoomUser(1), nullptr);
}

TEST_F(EngineFixture, TheRoomMayCloseTheEngineFromInsideACallback)
{
    service.onEnter = entryAnswer() + Encode(evt::SystemText, SystemText{QStringLiteral("不该到达"), 0});
    client.sink.react = [&](const Event &e) {
        if (e.name == "OnRoomEntered")
            client.helper.CloseInstance(); // Shutdown and release while the engine is delivering
    };
    enter();
    ASSERT_TRUE(client.sink.waitFor("OnRoomEntered"));
    EXPECT_EQ(client.helper.Engine(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(client.sink.lines().size(), 0);
    // The service saw the leave that Shutdown sends.
    EXPECT_TRUE(service.waitFor(req::Leave));
}

TEST_F(EngineFixture, AnEngineReleasedInsideACallbackOutlivesTheCallback)
{
    // The room closes from inside a callback and releases the engine there (it never runs an event loop of its
    // own inside one): the engine's frames below the callback still run, and nothing more reaches the sink.
    ASSERT_TRUE(enterAndWait());
    auto *object = dynamic_cast<QObject *>(client.engine);
    ASSERT_TRUE(object);
    QPointer<QObject> engine(object);
    bool released = false;
    bool aliveAfterRelease = false;
    client.sink.react = [&](const Event &e) {
        if (e.name != "OnUserDetail")
            return;
        client.helper.CloseInstance();
        released = true;
        aliveAfterRelease = !engine.isNull();
    };
    service.send(Encode(evt::UserDetail, UserDetail{600, 1, 2, 0x0100007F})
                 + Encode(evt::SystemText, SystemText{QStringLiteral("不该到达"), 0}));
    ASSERT_TRUE(client.sink.waitFor("OnUserDetail"));
    ASSERT_TRUE(released);
    EXPECT_TRUE(aliveAfterRelease) << "deleted under the frames that called the sink";
    EXPECT_TRUE(waitUntil([&] { return engine.isNull(); })) << "deleted once they have returned";
    EXPECT_EQ(client.sink.lines().size(), 0);
}

TEST_F(EngineFixture, ServiceEventsBecomeTheirCallbacks)
{
    ASSERT_TRUE(enterAndWait());
    // The greeting: its style is kept only as a declaration, its text escaped.
    service.send(Encode(evt::Welcome, Html{sampleRoom().notices.welcome}));
    ASSERT_TRUE(client.sink.waitForLine(QStringLiteral("欢迎")));
    const QString welcome = client.sink.lines().last();
    EXPECT_TRUE(welcome.startsWith(QStringLiteral("<FONT STYLE=\"font:bold 12pt 宋体;color:#FF0000 onload=x\">")))
        << welcome.toStdString();
    EXPECT_TRUE(welcome.contains(QStringLiteral("欢迎&lt;光临&gt;")));

    ChatMessage color;
    color.sender = 600;
    color.senderName = QStringLiteral("来客");
    color.html = QStringLiteral("\\ColorWord12");
    ChatMessage priv;
    priv.sender = 600;
    priv.senderName = QStringLiteral("来客");
    priv.receiver = 555;
    priv.isPrivate = 1;
    priv.html = QStringLiteral("<FONT STYLE=\"color:#000000\">hi \\E105</FONT>");
    Broadcast horn{Broadcast::WorldHorn, 600, QStringLiteral("来客"), 2002, QStringLiteral("响")};
    Broadcast notice{Broadcast::SystemNotice, 1, QStringLiteral("站长"), 1, QStringLiteral("系统维护")};
    service.send(Encode(evt::Chat, color) + Encode(evt::Chat, priv) + Encode(evt::Broadcast, horn)
                 + Encode(evt::Broadcast, notice) + Encode(evt::Shake, Shake{600, QStringLiteral("来客")})
                 + Encode(evt::Dice, Dice{600, QStringLiteral("来客"), 5})
                 + Encode(evt::RoomNote, Html{QStringLiteral("<b>note</b>")})
                 + Encode(evt::UserDetail, UserDetail{600, 1, 2, 0x0100007F})
                 + Encode(evt::Ended, Ended{QStringLiteral("再见"), 0}));
    ASSERT_TRUE(client.sink.waitFor("OnConnectionEnded"));

    const Event *cw = client.sink.find("OnColorWord");
    ASSERT_TRUE(cw);
    EXPECT_EQ(cw->arg(2), QStringLiteral("\\ColorWord12"));
    EXPECT_EQ(cw->num(3), 600);
    const Event *p = client.sink.find("OnChatLine", [](const Event &e) { return e.arg(0).contains("悄悄说"); });
    ASSERT_TRUE(p);
    EXPECT_EQ(p->num(2), 2);
    EXPECT_TRUE(p->arg(0).contains(QStringLiteral("VIPEmotions/5.gif")));
    ASSERT_TRUE(client.sink.find("OnReplyRequest"));
    EXPECT_TRUE(client.sink.find("OnHornLine")->arg(0).contains(QStringLiteral("【世界喇叭】")));
    EXPECT_EQ(client.sink.find("OnRollingTip")->num(1), 500000);
    EXPECT_TRUE(client.sink.find("OnShake"));
    EXPECT_TRUE(client.sink.find("OnChatLine", [](const Event &e) { return e.arg(0).contains("掷出了 5 点"); }));
    EXPECT_EQ(client.sink.find("OnRoomNote")->arg(0), QStringLiteral("<b>note</b>"));
    EXPECT_EQ(uint32_t(client.sink.find("OnUserDetail")->arg(3).toUInt()), 0x0100007Fu);
    EXPECT_EQ(client.sink.find("OnConnectionEnded")->arg(0), QStringLiteral("再见"));
    EXPECT_EQ(client.sink.find("OnConnectionEnded")->num(1), 0);
}

TEST(EngineLines, NamesAreEscapedInLinks)
{
    ChatMessage m;
    m.sender = 9;
    m.senderName = QStringLiteral("a\"><script>");
    m.html = QStringLiteral("hi");
    const QString line = enginelines::ChatLine(m, 1, "/p/");
    EXPECT_FALSE(line.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(line.contains(QStringLiteral("id:9:a&quot;&gt;&lt;script&gt;")));
    // The microphone lines carry the same escaped link beside their own links.
    for (const QString &mic : {enginelines::PrivateMicLine(9, m.senderName, 4),
                               enginelines::PrivateMicRequestLine(9, m.senderName)}) {
        EXPECT_FALSE(mic.contains(QStringLiteral("<script>"))) << mic.toStdString();
        EXPECT_TRUE(mic.contains(QStringLiteral("id:9:a&quot;&gt;&lt;script&gt;")));
    }
    EXPECT_TRUE(enginelines::PrivateMicLine(9, m.senderName, 4).contains(QStringLiteral("href=\"mic:9_4\"")));
}

} // namespace

// The relay's credentials join the media key the video slots hand to their engines; anything that is not a
// user name, a password and turn:/turns: URIs is left out, and a new key drops the old key's relay.
TEST_F(EngineFixture, TheMediaRelayFollowsTheMediaKeyAndMalformedOnesAreIgnored)
{
    ASSERT_TRUE(enterAndWait());
    int marks = 0;
    const auto sendAndWait = [&](const QByteArray &frames) {
        const QString mark = QStringLiteral("标记%1").arg(++marks);
        service.send(frames + Encode(evt::SystemText, SystemText{mark, 0}));
        return client.sink.waitForLine(mark);
    };
    const QString key = QStringLiteral("7420:00112233445566778899aabbccddeeff");
    const MediaRelay relay{QStringLiteral("1700000000:555"), QStringLiteral("q+/Zb3A9xY0tLw8Ue2iF1dZrk8s="),
                           QStringLiteral("turn:203.0.113.10:3478?transport=udp turns:203.0.113.10:443?transport=tcp")};
    // A relay before any key is not kept.
    ASSERT_TRUE(sendAndWait(Encode(evt::MediaRelay, relay)));
    EXPECT_STREQ(client.engine->GetMediaKey(), "");
    ASSERT_TRUE(sendAndWait(Encode(evt::MediaKey, Text{key}) + Encode(evt::MediaRelay, relay)));
    EXPECT_EQ(QString::fromLatin1(client.engine->GetMediaKey()), key + QLatin1Char(' ') + relay.username + QLatin1Char(' ')
                                                                   + relay.password + QLatin1Char(' ') + relay.uris);
    const QString withRelay = QString::fromLatin1(client.engine->GetMediaKey());
    struct Case
    {
        const char *what;
        MediaRelay relay;
    };
    const Case bad[] = {
        {"a space in the user name", {QStringLiteral("1700000000:555 x"), relay.password, relay.uris}},
        {"a password outside base64", {relay.username, QStringLiteral("pass word"), relay.uris}},
        {"another scheme", {relay.username, relay.password, QStringLiteral("http://203.0.113.10/")}},
        {"credentials inside the URI", {relay.username, relay.password, QStringLiteral("turn:u:p@203.0.113.10:3478?transport=udp")}},
        {"no URI", {relay.username, relay.password, QString()}},
    };
    for (const Case &c : bad) {
        ASSERT_TRUE(sendAndWait(Encode(evt::MediaRelay, c.relay))) << c.what;
        EXPECT_EQ(QString::fromLatin1(client.engine->GetMediaKey()), withRelay) << c.what;
    }
    EXPECT_EQ(client.sink.count("OnConnectionEnded"), 0);
    // A new key stands alone until its relay comes.
    ASSERT_TRUE(sendAndWait(Encode(evt::MediaKey, Text{QStringLiteral("7420:ffeeddccbbaa99887766554433221100")})));
    EXPECT_STREQ(client.engine->GetMediaKey(), "7420:ffeeddccbbaa99887766554433221100");
}
