// The records the room engine keeps current from the room service's reports: the room, its notices, the own
// user and the users present. See ClientEngine.h.
#include "ClientEngine.h"

#include "Gbk.h"

#include <cstring>

using namespace roomproto;

namespace clientengine {

// Vice-master slots 1 to 4 take vice[0] to vice[3], and notices 1 to 3 take notice[0] to
// notice[2]. The password is copied length-prefixed and bounded by PasswordCapacity on both the
// buffer and the source length. hasPassword is stored as 0 or 1.
void TClientEngine::applyRoomState(const RoomState &m)
{
    const RoomInfo &r = m.room;
    m_room.RoomID = uint32_t(r.number);
    m_room.SetRoomNameText(r.name);
    m_room.MasterID = r.master;
    for (int i = 0; i < 4; ++i)
        m_room.SetViceMaster(i + 1, r.vice[i]);
    engrec::writeLengthPrefixed(m_room.Password, TRoomData::PasswordCapacity, r.password, TRoomData::PasswordCapacity);
    m_room.HasPassword = r.hasPassword ? 1 : 0;
    m_room.GiftSpeed = r.giftSpeed;
    m_room.AllowDice = r.allowDice;
    m_room.FreePubMicQueue = r.freePubMicQueue;
    m_room.FreePriMic = r.freePriMic;
    m_room.RoomClosed = r.roomClosed;
    m_room.AllowColorWord = r.allowColorWord;
    m_room.PubChatEnabled = r.pubChatEnabled;
    m_room.PriChatEnabled = r.priChatEnabled;
    m_room.RoomNoticeEnabled = r.roomNoticeEnabled;
    m_room.EnterInfoEnabled = r.enterInfoEnabled;
    m_notices.SetWelcomeTextText(m.notices.welcome);
    for (int i = 0; i < 3; ++i)
        m_notices.SetNoticeText(i + 1, m.notices.notice[i]);
}

// This is the reverse of applyRoomState's room part. The notices are not included; noticesOf
// returns them separately.
RoomInfo TClientEngine::roomInfoOf(const TRoomData &d)
{
    RoomInfo r;
    r.number = int32_t(d.RoomID);
    r.name = d.RoomNameText();
    r.master = d.MasterID;
    for (int i = 0; i < 4; ++i)
        r.vice[i] = d.ViceMaster(i + 1);
    r.hasPassword = d.HasPassword ? 1 : 0;
    r.password = d.PasswordText();
    r.giftSpeed = d.GiftSpeed;
    r.allowDice = d.AllowDice;
    r.freePubMicQueue = d.FreePubMicQueue;
    r.freePriMic = d.FreePriMic;
    r.roomClosed = d.RoomClosed;
    r.allowColorWord = d.AllowColorWord;
    r.pubChatEnabled = d.PubChatEnabled;
    r.priChatEnabled = d.PriChatEnabled;
    r.roomNoticeEnabled = d.RoomNoticeEnabled;
    r.enterInfoEnabled = d.EnterInfoEnabled;
    return r;
}

RoomNotices TClientEngine::noticesOf(const TRoomNoticeData &d)
{
    RoomNotices n;
    n.welcome = d.WelcomeTextText();
    for (int i = 0; i < 3; ++i)
        n.notice[i] = d.NoticeText(i + 1);
    return n;
}

// The connect timer is stopped and the refusal text cleared before the state changes. The heard
// and keep-alive timers start only after the own user is filled. The room name and number reported
// come from m_room, which holds whatever the last room state stored.
void TClientEngine::entered(const Entered &m)
{
    m_connectTimer.stop();
    m_state = State::Entered;
    m_refusal.clear();
    m_me.UserID = uint32_t(m.me.account);
    m_me.SetUserNameText(m.me.name);
    m_me.FaceIndex = m.me.face;
    m_me.GiftPoints = m.points;
    m_me.Money = m.coins;
    m_me.RoomLevel = m.me.level;
    m_me.Rank = m.me.rank;
    m_me.Star = m.me.star;
    m_me.PriMicState = m.priMicState;
    m_me.ChatBanned = m.me.chatBanned;
    m_heard.start();
    m_keepAlive.start();
    // The GBK bytes are held in a local, so the pointer given to each sink stays valid for the
    // whole callback.
    const QByteArray name = gbk::encode(m_room.RoomNameText());
    const int32_t room = int32_t(m_room.RoomID);
    toSink([&](IClientViewSink *k) { k->OnRoomEntered(name.constData(), 0, room, m.coins, m.points, m.me.level, 0); });
}

// find() is used rather than operator[], so an unknown account returns nullptr and adds no entry.
TRoomUserData *TClientEngine::user(int32_t account)
{
    const auto it = m_users.find(account);
    return it == m_users.end() ? nullptr : it->second.get();
}

// An existing record is reused in place, so a pointer from user() for the same account stays
// valid. The memset resets every field not set below, so nothing from an earlier report of that
// account survives. Level, rank and star are narrowed to uint16_t.
void TClientEngine::storeUser(const UserInfo &u)
{
    auto &slot = m_users[u.account];
    if (!slot)
        slot = std::make_unique<TRoomUserData>();
    TRoomUserData &r = *slot;
    std::memset(&r, 0, sizeof r);
    r.UserID = uint32_t(u.account);
    r.SetUserNameText(u.name);
    r.RoomLevel = uint16_t(u.level);
    r.Rank = uint16_t(u.rank);
    r.Star = uint16_t(u.star);
    r.FaceIndex = u.face;
    r.MicState = u.micState;
    r.Camera = u.camera;
    r.Invisible = u.invisible;
    r.ChatBanned = u.chatBanned;
    r.SealNumber = u.seal;
}

} // namespace clientengine
