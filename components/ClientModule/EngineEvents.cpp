// What the room service sends, read frame by frame: one handler per command, looked up in the table of the
// connection's phase (the entry's answers while entering, the room's events once inside). See ClientEngine.h.
#include "ClientEngine.h"

#include "ChatCodes.h"
#include "EngineLines.h"
#include "Gbk.h"

#include <QRegularExpression>
#include <QTcpSocket>

using namespace roomproto;

namespace clientengine {

// Decodes the payload as M. A malformed payload goes to protocolError, which either drops the room
// connection or moves on to the next server; the caller then does nothing with `out`.
template <class M> bool TClientEngine::take(const Frame &f, M &out)
{
    auto m = Decode<M>(f.payload);
    if (!m) {
        protocolError(QStringLiteral("malformed %1").arg(QLatin1String(ServiceCommandName(f.command))));
        return false;
    }
    out = std::move(*m);
    return true;
}

// Adapts a typed member handler to the single Handler signature, so both tables hold one kind of
// pointer whatever message type the command carries.
template <class M, void (TClientEngine::*On)(const M &)> void TClientEngine::decoded(const Frame &f)
{
    M m;
    if (take(f, m))
        (this->*On)(m);
}

// Before the room is entered only the entry's answers count.
const TClientEngine::HandlerTable &TClientEngine::enteringHandlers()
{
    // Built once on first use. Any command outside these five, arriving while entering, is a
    // protocol error (see unexpectedBeforeEntry).
    static const HandlerTable table = {
        {evt::EnterRefused, &TClientEngine::decoded<Text, &TClientEngine::onEnterRefused>},
        {evt::RoomState, &TClientEngine::decoded<RoomState, &TClientEngine::applyRoomState>},
        {evt::Entered, &TClientEngine::decoded<Entered, &TClientEngine::entered>},
        {evt::Ended, &TClientEngine::decoded<roomproto::Ended, &TClientEngine::onEndedWhileEntering>},
        {evt::EnterElsewhere, &TClientEngine::decoded<EnterElsewhere, &TClientEngine::enterElsewhere>},
    };
    return table;
}

const TClientEngine::HandlerTable &TClientEngine::roomHandlers()
{
    using E = TClientEngine;
    // EnterRefused and Entered count here only as errors: the entry has already been answered.
    // Pong is only checked for validity.
    static const HandlerTable table = {
        {evt::RoomState, &E::decoded<RoomState, &E::applyRoomState>},
        {evt::UserEnter, &E::decoded<UserEnter, &E::userEnter>},
        {evt::UserLeave, &E::decoded<UserLeave, &E::userLeave>},
        {evt::Chat, &E::decoded<ChatMessage, &E::chat>},
        {evt::SystemText, &E::decoded<roomproto::SystemText, &E::onSystemText>},
        {evt::Balance, &E::decoded<roomproto::Balance, &E::onBalance>},
        {evt::UserLevel, &E::decoded<roomproto::UserLevel, &E::onUserLevel>},
        {evt::UserRename, &E::decoded<roomproto::UserRename, &E::onUserRename>},
        {evt::UserChatBan, &E::decoded<roomproto::UserChatBan, &E::onUserChatBan>},
        {evt::UserDetail, &E::decoded<roomproto::UserDetail, &E::onUserDetail>},
        {evt::RoomRename, &E::decoded<roomproto::RoomRename, &E::onRoomRename>},
        {evt::RoomNote, &E::decoded<Html, &E::onRoomNote>},
        {evt::Welcome, &E::decoded<Html, &E::onWelcome>},
        {evt::Broadcast, &E::decoded<roomproto::Broadcast, &E::broadcast>},
        {evt::Shake, &E::decoded<roomproto::Shake, &E::onShake>},
        {evt::Dice, &E::decoded<roomproto::Dice, &E::onDice>},
        {evt::Ended, &E::decoded<roomproto::Ended, &E::onEnded>},
        {evt::UserMicState, &E::decoded<roomproto::UserMicState, &E::userMicState>},
        {evt::MicTaken, &E::decoded<roomproto::MicTaken, &E::onMicTaken>},
        {evt::MicLeft, &E::decoded<roomproto::MicLeft, &E::onMicLeft>},
        {evt::PriMicCut, &E::decoded<MicPeer, &E::onPriMicCut>},
        {evt::PriMicRequest, &E::decoded<MicPeer, &E::onPriMicRequest>},
        {evt::PriMicViewer, &E::decoded<roomproto::PriMicViewer, &E::onPriMicViewer>},
        {evt::UserSeal, &E::decoded<roomproto::UserSeal, &E::onUserSeal>},
        {evt::MediaKey, &E::decoded<Text, &E::onMediaKey>},
        {evt::MediaRelay, &E::decoded<MediaRelay, &E::onMediaRelay>},
        {evt::CityTitleReset, &E::decoded<Empty, &E::onCityTitleReset>},
        {evt::GiftRecord, &E::decoded<roomproto::GiftRecord, &E::onGiftRecord>},
        {evt::Pong, &E::pong},
        {evt::EnterRefused, &E::secondEntryAnswer},
        {evt::Entered, &E::secondEntryAnswer},
    };
    return table;
}

// Reads at most 64 KiB per round until the socket is drained. Any bytes restart m_heard and clear
// m_onWarm. A handler can end the connection, or the sink can start another one, so after each
// frame the loop stops if the generation or socket has changed, leaving the rest of the data
// unhandled.
void TClientEngine::readFrames(QTcpSocket *s)
{
    const quint64 generation = m_generation;
    while (s == m_socket && generation == m_generation && s->bytesAvailable() > 0) {
        m_decoder.feed(ReadAvailable(*s, 64 * 1024));
        m_heard.start();
        m_onWarm = false;
        Frame f;
        for (;;) {
            const auto r = m_decoder.next(f);
            if (r == FrameDecoder::NeedMore)
                break;
            if (r == FrameDecoder::Malformed) {
                protocolError(m_decoder.errorString());
                return;
            }
            handleFrame(f);
            if (generation != m_generation || s != m_socket)
                return;
        }
    }
}

// Frames arriving in Idle, Connecting or Ended are dropped. The state is read afresh for every
// frame, so frames that follow an entry answer in the same read go through the table for the new
// state.
void TClientEngine::handleFrame(const Frame &f)
{
    if (m_state != State::Entering && m_state != State::Entered)
        return;
    const bool entering = m_state == State::Entering;
    const HandlerTable &table = entering ? enteringHandlers() : roomHandlers();
    const auto it = table.find(f.command);
    if (it != table.end())
        (this->*(it->second))(f);
    else if (entering)
        unexpectedBeforeEntry(f);
    else // a newer service may send more; what this engine does not know it leaves alone
        debugLine(QStringLiteral("ClientEngine: command %1 ignored").arg(f.command, 0, 16));
}

void TClientEngine::protocolError(const QString &detail)
{
    debugLine(QStringLiteral("ClientEngine: bad data from the room service: ") + detail);
    // Once inside the room the loss is reported to the sink. Before that, the reason is kept in
    // m_refusal and the next server of the list is tried.
    if (m_state == State::Entered) {
        connectionLost(text::broken());
    } else {
        m_refusal = text::broken();
        tryNextServer();
    }
}

void TClientEngine::unexpectedBeforeEntry(const Frame &f)
{
    protocolError(QStringLiteral("%1 before the entry was answered").arg(QLatin1String(ServiceCommandName(f.command))));
}

void TClientEngine::secondEntryAnswer(const Frame &) { protocolError(QStringLiteral("a second answer to the entry")); }

// Pong carries nothing to act on; only its payload shape is checked.
void TClientEngine::pong(const Frame &f)
{
    if (!ServicePayloadValid(f.command, f.payload))
        protocolError(QStringLiteral("malformed Pong"));
}

// ---- The entry's answers ----------------------------------------------------------------------------------

void TClientEngine::onEnterRefused(const Text &m)
{
    // The connection is ended before the sink hears of the failure, so a sink that reconnects from
    // inside loginFailed finds the engine already idle in this connection.
    endConnection();
    loginFailed(m.text);
}

void TClientEngine::onEndedWhileEntering(const roomproto::Ended &m)
{
    endConnection();
    loginFailed(m.text);
}

// ---- In the room ------------------------------------------------------------------------------------------

void TClientEngine::onEnded(const roomproto::Ended &m)
{
    // The user records are cleared here but not on a refused entry, because only a room that was
    // entered has filled them.
    endConnection();
    clearUsers();
    const QByteArray t = gbk::encode(m.text);
    // The text is encoded to GBK before the call so the pointer handed to the sink stays valid for
    // the whole call.
    toSink([&](IClientViewSink *k) { k->OnConnectionEnded(t.constData(), m.kind); });
}

void TClientEngine::onSystemText(const roomproto::SystemText &m) { systemLine(m.text, m.isPublic != 0); }

void TClientEngine::onBalance(const roomproto::Balance &m)
{
    m_me.Money = m.coins;
    m_me.GiftPoints = m.points;
    toSink([&](IClientViewSink *k) { k->OnBalance(m.coins, m.points); });
}

void TClientEngine::onUserLevel(const roomproto::UserLevel &m)
{
    // The room list stores the level as uint16_t, so a negative level would wrap.
    if (TRoomUserData *u = user(m.account))
        u->RoomLevel = uint16_t(m.level);
    // The own record is updated in addition to the list entry: the own account may or may not be
    // listed.
    if (m.account == int32_t(m_me.UserID))
        m_me.RoomLevel = m.level;
    toSink([&](IClientViewSink *k) { k->OnUserLevel(m.account, m.level); });
}

void TClientEngine::onUserRename(const roomproto::UserRename &m)
{
    if (TRoomUserData *u = user(m.account)) {
        u->SetUserNameText(m.name);
        u->FaceIndex = m.face;
    }
    if (m.account == int32_t(m_me.UserID)) {
        m_me.SetUserNameText(m.name);
        m_me.FaceIndex = m.face;
    }
    const QByteArray name = gbk::encode(m.name);
    toSink([&](IClientViewSink *k) { k->OnUserRename(m.account, name.constData(), m.face); });
}

void TClientEngine::onUserChatBan(const roomproto::UserChatBan &m)
{
    if (TRoomUserData *u = user(m.account))
        u->ChatBanned = m.banned;
    if (m.account == int32_t(m_me.UserID))
        m_me.ChatBanned = m.banned;
    // The second argument is always 0 here.
    toSink([&](IClientViewSink *k) { k->OnUserChatBan(m.account, 0, m.banned); });
}

void TClientEngine::onUserDetail(const roomproto::UserDetail &m)
{
    toSink([&](IClientViewSink *k) { k->OnUserDetail(m.account, m.points, m.coins, m.address); });
}

void TClientEngine::onRoomRename(const roomproto::RoomRename &m)
{
    m_room.SetRoomNameText(m.name);
    const QByteArray name = gbk::encode(m.name);
    toSink([&](IClientViewSink *k) { k->OnRoomRename(m.room, name.constData()); });
}

void TClientEngine::onRoomNote(const Html &m)
{
    const QByteArray note = gbk::encode(m.html);
    toSink([&](IClientViewSink *k) { k->OnRoomNote(note.constData()); });
}

void TClientEngine::onWelcome(const Html &m) { chatLine(enginelines::WelcomeLine(m.html), false, 0); }

void TClientEngine::onShake(const roomproto::Shake &m)
{
    // The sink is asked to shake only if the line was delivered and the engine is still usable
    // afterwards.
    if (chatLine(enginelines::ShakeLine(m.sender, m.senderName), false, 0))
        toSink([](IClientViewSink *k) { k->OnShake(); });
}

void TClientEngine::onDice(const roomproto::Dice &m)
{
    chatLine(enginelines::DiceLine(m.account, m.name, m.points), true, 0);
}

void TClientEngine::onMicTaken(const roomproto::MicTaken &m)
{
    // 1 when the microphone was taken by this user's own account, otherwise 0.
    const uint8_t own = m.account == int32_t(m_me.UserID) ? 1 : 0;
    const QByteArray name = gbk::encode(m.name);
    toSink([&](IClientViewSink *k) {
        k->OnMicTaken(own, m.account, name.constData(), m.level, m.rank, m.kind, m.slot, m.server, m.alternate, m.port);
    });
}

void TClientEngine::onMicLeft(const roomproto::MicLeft &m)
{
    toSink([&](IClientViewSink *k) { k->OnMicLeft(m.account, m.slot); });
}

void TClientEngine::onPriMicCut(const MicPeer &m)
{
    const QByteArray name = gbk::encode(m.name);
    toSink([&](IClientViewSink *k) { k->OnPriMicCut(m.account, name.constData()); });
}

void TClientEngine::onPriMicRequest(const MicPeer &m)
{
    chatLine(enginelines::PrivateMicRequestLine(m.account, m.name), false, 0);
}

void TClientEngine::onPriMicViewer(const roomproto::PriMicViewer &m)
{
    const QByteArray name = gbk::encode(m.name);
    toSink([&](IClientViewSink *k) { k->OnPriMicViewer(m.account, name.constData(), m.rank, m.level, m.change); });
}

void TClientEngine::onUserSeal(const roomproto::UserSeal &m)
{
    if (TRoomUserData *u = user(m.account))
        u->SealNumber = m.seal;
    toSink([&](IClientViewSink *k) { k->OnUserSeal(m.account, m.seal); });
}

void TClientEngine::onMediaKey(const Text &m)
{
    // "<signalling port>:<hex key>"; anything else is ignored rather than handed to the media engine.
    static const QRegularExpression shape(QStringLiteral("^[0-9]{1,5}:[0-9a-f]{16,64}$"));
    if (shape.match(m.text).hasMatch()) {
        m_mediaKey = m.text.toLatin1();
        // A new key: the relay's credentials for it follow.
        m_mediaRelay.clear();
        m_mediaKeyText = m_mediaKey;
    } else {
        debugLine(QStringLiteral("ClientEngine: malformed media key ignored"));
    }
}

void TClientEngine::onMediaRelay(const MediaRelay &m)
{
    // The TURN REST user name and password, and turn:/turns: URIs of an address and port: nothing else goes
    // on to the media engine (the fields are joined with spaces, so none may hold one).
    static const QRegularExpression user(QStringLiteral("^[0-9]{1,20}:[0-9A-Za-z_.-]{1,64}$"));
    static const QRegularExpression password(QStringLiteral("^[A-Za-z0-9+/=]{1,128}$"));
    static const QRegularExpression uri(QStringLiteral("^turns?:[A-Za-z0-9.-]{1,253}:[0-9]{1,5}\\?transport=(udp|tcp)$"));
    const QStringList uris = m.uris.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A relay is accepted only after a valid key, with one to eight URIs that all match. Because
    // m_mediaRelay begins with a space, the combined text reads "<port>:<key> <user> <password>
    // <uri> ...".
    bool ok = !m_mediaKey.isEmpty() && user.match(m.username).hasMatch() && password.match(m.password).hasMatch()
              && !uris.isEmpty() && uris.size() <= 8;
    for (const QString &u : uris)
        ok = ok && uri.match(u).hasMatch();
    if (!ok) {
        debugLine(QStringLiteral("ClientEngine: malformed media relay ignored"));
        return;
    }
    // Each accepted relay replaces the previous one completely.
    m_mediaRelay = (QLatin1Char(' ') + m.username + QLatin1Char(' ') + m.password + QLatin1Char(' ') + uris.join(QLatin1Char(' '))).toLatin1();
    m_mediaKeyText = m_mediaKey + m_mediaRelay;
}

void TClientEngine::onCityTitleReset(const Empty &)
{
    // The titles end everywhere at once: listed city lords and queens take the level of their rank.
    for (auto &entry : m_users) {
        TRoomUserData &u = *entry.second;
        // A low byte of 100 or 200 marks the title; the level becomes Rank / 100 with integer
        // division, so rank 350 gives level 3.
        const int byte = u.RoomLevel & 0xFF;
        if (byte == 100 || byte == 200)
            u.RoomLevel = uint16_t(u.Rank / 100);
    }
    const int own = m_me.RoomLevel & 0xFF;
    if (own == 100 || own == 200)
        m_me.RoomLevel = int16_t(m_me.Rank / 100);
    toSink([](IClientViewSink *k) { k->OnCityTitleReset(); });
}

void TClientEngine::userEnter(const UserEnter &m)
{
    const UserInfo &u = m.user;
    // The user is stored before the sink is told, so FindRoomUser already finds them during
    // OnUserEnter.
    storeUser(u);
    const QByteArray name = gbk::encode(u.name);
    if (!toSink([&](IClientViewSink *k) {
            k->OnUserEnter(u.account, name.constData(), u.face, u.level, u.rank, u.star, u.micState, u.camera,
                           u.invisible, u.chatBanned, u.seal);
        }))
        return;
    // The line is shown only when announced, when the room enables entry lines, for visible users,
    // and never for one's own entry. The last EnterLine argument tells whether this user is at
    // least a room manager. The kind is 3.
    if (m.announce && m_room.EnterInfoEnabled && !u.invisible && u.account != int32_t(m_me.UserID))
        chatLine(enginelines::EnterLine(u.account, u.name, LevelOf(m_me.RoomLevel) >= rlRoomManager), true, 3);
}

void TClientEngine::userMicState(const roomproto::UserMicState &m)
{
    TRoomUserData *u = user(m.account);
    // The previous state is needed because only a change into the private range produces a line.
    // An unlisted user counts as 0 and gets no line at all.
    const int16_t before = u ? u->MicState : 0;
    if (u)
        u->MicState = m.state;
    const bool own = m.account == int32_t(m_me.UserID);
    if (own)
        m_me.PriMicState = m.state >= MicPrivateAll && m.state <= MicPrivateConsent ? m.state : 0;
    if (!toSink([&](IClientViewSink *k) { k->OnUserMicState(m.account, 0, 0, 0, m.state); }))
        return;
    // Others learn that a private microphone opened, with the link that connects to it.
    if (!own && u && m.state != before && m.state >= MicPrivateAll && m.state <= MicPrivateConsent)
        chatLine(enginelines::PrivateMicLine(m.account, u->UserNameText(), m.state), true, 3);
}

void TClientEngine::userLeave(const UserLeave &m)
{
    // Visibility is read before the record is erased. An unlisted user counts as visible.
    bool visible = true;
    if (TRoomUserData *u = user(m.account))
        visible = u->Invisible == 0;
    m_users.erase(m.account);
    if (!toSink([&](IClientViewSink *k) { k->OnUserLeave(m.account); }))
        return;
    if (m.announce && visible && m_room.EnterInfoEnabled)
        chatLine(enginelines::LeaveLine(m.account, m.name), true, 3);
}

void TClientEngine::chat(const ChatMessage &m)
{
    // Colour-word messages go only to OnColorWord and never become a chat line.
    if (chatcodes::IsColorWordMessage(m.html)) {
        const QByteArray sn = gbk::encode(m.senderName), rn = gbk::encode(m.receiverName), text = gbk::encode(m.html);
        toSink([&](IClientViewSink *k) {
            k->OnColorWord(sn.constData(), rn.constData(), text.constData(), m.sender, m.receiver, m.senderLevel,
                           m.senderRank, m.receiverLevel, m.receiverRank, m.senderSeal, m.receiverSeal);
        });
        return;
    }
    const bool isPrivate = m.isPrivate != 0;
    // Public messages use kind 1 and private ones kind 2. A false result means the engine must
    // stop here.
    if (!chatLine(enginelines::ChatLine(m, int32_t(m_me.UserID), m_folder), !isPrivate, isPrivate ? 2 : 1))
        return;
    // A private message to me that is not itself an automatic reply may be answered automatically.
    if (isPrivate && m.receiver == int32_t(m_me.UserID) && !m.autoReply) {
        const QByteArray sn = gbk::encode(m.senderName);
        toSink([&](IClientViewSink *k) { k->OnReplyRequest(m.sender, sn.constData(), 0); });
    }
}

void TClientEngine::broadcast(const roomproto::Broadcast &m)
{
    // Horns and world gifts go to OnHornLine. Notices become a public chat line and also a rolling
    // tip, with 0 for a room notice and 500000 for a system notice. Unknown kinds are only logged.
    switch (m.kind) {
    case roomproto::Broadcast::Horn:
    case roomproto::Broadcast::WorldHorn: {
        const QByteArray line = gbk::encode(enginelines::HornLine(m, m_folder));
        toSink([&](IClientViewSink *k) { k->OnHornLine(line.constData()); });
        break;
    }
    case roomproto::Broadcast::RoomNotice:
    case roomproto::Broadcast::SystemNotice: {
        const bool room = m.kind == roomproto::Broadcast::RoomNotice;
        const QString line = room ? enginelines::RoomNoticeLine(m, m_folder) : enginelines::SystemNoticeLine(m, m_folder);
        if (!chatLine(line, true, 0))
            return;
        const QByteArray tip = gbk::encode(line);
        toSink([&](IClientViewSink *k) { k->OnRollingTip(tip.constData(), room ? 0 : 500000); });
        break;
    }
    case roomproto::Broadcast::WorldGift: {
        const QByteArray line = gbk::encode(enginelines::WorldGiftLine(m));
        toSink([&](IClientViewSink *k) { k->OnHornLine(line.constData()); });
        break;
    }
    default:
        debugLine(QStringLiteral("ClientEngine: broadcast kind %1 ignored").arg(m.kind));
        break;
    }
}

// A gift in the room: everybody sees its line; the two parties' rooms record it (the sender's as sent, the
// receiver's as received); a lucky win and a top gift get lines of their own.
void TClientEngine::onGiftRecord(const roomproto::GiftRecord &m)
{
    const int32_t me = int32_t(m_me.UserID);
    QString unit;
    bool top = false;
    bool maskLucky = false, maskPrivate = false, maskLuxury = false;
    // The unit, the top-gift flag and the three switches are all read in one sink call, before any
    // line is shown.
    if (!toSink([&](IClientViewSink *k) {
            const char *u = k->QueryGiftUnit(m.gift);
            unit = u ? gbk::decode(QByteArray(u)) : QString();
            top = k->QueryTopGift(m.gift);
            maskPrivate = k->QueryMaskSwitch(5);
            maskLuxury = k->QueryMaskSwitch(8);
            maskLucky = k->QueryMaskSwitch(9);
        }))
        return;
    // A sink that returns null or an empty unit gets the default unit.
    if (unit.isEmpty())
        unit = QStringLiteral("个");
    if (!chatLine(enginelines::GiftLine(m, unit, me), true, 4))
        return;
    // Each line is skipped or shown in turn, and the method stops as soon as a sink call reports
    // that the engine must stop.
    if (m.bonus > 0 && !maskLucky && !chatLine(enginelines::LuckyLine(m), true, 4))
        return;
    // The private "received" line appears only for the recipient. It is suppressed when its switch
    // is set, and also for a top gift when the luxury switch is set.
    if (m.receiver == me && !maskPrivate && !(top && maskLuxury)
        && !chatLine(enginelines::ReceivedGiftLine(m, unit), false, 0))
        return;
    if (top) {
        const QByteArray horn = gbk::encode(enginelines::TopGiftLine(m, unit));
        if (!toSink([&](IClientViewSink *k) { k->OnHornLine(horn.constData()); }))
            return;
    }
    // Only the sender's and the receiver's clients record the gift; everyone else stops after the
    // lines.
    if (m.sender != me && m.receiver != me)
        return;
    const QByteArray sn = gbk::encode(m.senderName), rn = gbk::encode(m.receiverName), gn = gbk::encode(m.giftName);
    toSink([&](IClientViewSink *k) {
        k->OnGiftRecord(m.sender, m.receiver, sn.constData(), rn.constData(), m.gift, m.kind, m.count, gn.constData(),
                        m.spent, m.earned);
    });
}

} // namespace clientengine
