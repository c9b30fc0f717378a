/*
 * Stands in for the room engine and records what it is asked to do. Each operation appends one
 * "Name(arg,...)" line to calls, with numbers in decimal and texts decoded from GBK, and returns
 * 0. The getters return pointers to the public records the test fills. FindRoomUser looks the
 * account up in users, and SaveRoomSettings keeps copies of the records it is handed. Nothing is
 * ever sent through the stored sink, so a test plays the callbacks on the window itself and reads
 * the requests back with take.
 */
#pragma once
// A room engine that records the operations called on it, as "Name(arg,arg,...)" lines with texts decoded
// from GBK, and answers GetMyUser and GetRoomData with records the test fills. Nothing is ever reported
// back: the test plays the engine's callbacks on the window itself.
#include "ClientEngineInf.h"
#include "Gbk.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstring>

class FakeEngine final : public IClientEngine
{
public:
    FakeEngine()
    {
        // The records are zeroed so that any field a test leaves unset reads as zero rather than
        // as leftover memory.
        std::memset(&me, 0, sizeof me);
        std::memset(&room, 0, sizeof room);
        std::memset(&notices, 0, sizeof notices);
    }

    TMyUserData me;
    TRoomData room;
    TRoomNoticeData notices;
    QStringList calls;
    IClientViewSink *sink = nullptr;
    // The users FindRoomUser knows.
    QMap<int32_t, TRoomUserData> users;

    // The calls recorded since the last take, and forget them.
    QStringList take()
    {
        // The list is copied before it is cleared, so each take returns only the calls made since
        // the previous one. A test that takes right after its setup sees only its own calls.
        QStringList c = calls;
        calls.clear();
        return c;
    }

    // Nothing is freed here: the engine is a plain object owned by the test, and it must outlive
    // the window that releases it.
    void Release() override {}
    int32_t SetViewSink(IClientViewSink *s) override
    {
        sink = s;
        return 0;
    }
    int32_t AddServer(uint32_t a) override { return rec("AddServer", {num(a)}); }
    int32_t BeginConnect() override { return rec("BeginConnect", {}); }
    int32_t EnterRoom(int32_t roomNumber, int32_t account, const char *, const char *, int32_t, int32_t, int32_t) override
    {
        // Only the room number and the account are recorded; the other arguments are ignored.
        return rec("EnterRoom", {num(roomNumber), num(account)});
    }
    int32_t LeaveRoom() override { return rec("LeaveRoom", {}); }
    int32_t OpenMic(int32_t kind) override { return rec("OpenMic", {num(kind)}); }
    int32_t InviteToMic(int32_t kind, int32_t account) override { return rec("InviteToMic", {num(kind), num(account)}); }
    int32_t CloseMic() override { return rec("CloseMic", {}); }
    int32_t RemoveFromMic(int32_t account) override { return rec("RemoveFromMic", {num(account)}); }
    int32_t Reserved12() override { return rec("Reserved12", {}); }
    int32_t SendChat(int32_t target, const char *name, int32_t priv, int32_t autoReply, const char *html) override
    {
        return rec("SendChat", {num(target), text(name), num(priv), num(autoReply), text(html)});
    }
    int32_t GiveGift(int32_t to, int32_t gift, int32_t count, const char *message, int32_t world) override
    {
        return rec("GiveGift", {num(to), num(gift), num(count), text(message), num(world)});
    }
    int32_t GiveCheque(int32_t to, int32_t gift, int32_t amount, const char *name) override
    {
        return rec("GiveCheque", {num(to), num(gift), num(amount), text(name)});
    }
    const TMyUserData *GetMyUser() override { return &me; }
    const TRoomUserData *FindRoomUser(int32_t account) override
    {
        const auto it = users.find(account);
        // Gives null for an account not in users. Otherwise it gives a pointer into the map, so
        // the test should leave users unchanged while the window uses that pointer.
        return it == users.end() ? nullptr : &it.value();
    }
    int32_t ModifyMyInfo(const char *oldHash, const char *name, const char *newHash, int32_t face) override
    {
        return rec("ModifyMyInfo", {text(oldHash), text(name), text(newHash), num(face)});
    }
    int32_t ExchangePoints(int32_t p) override { return rec("ExchangePoints", {num(p)}); }
    int32_t PlayDice(int32_t v) override { return rec("PlayDice", {num(v)}); }
    int32_t AddFavorite() override { return rec("AddFavorite", {}); }
    int32_t RequestUserDetail(int32_t account) override { return rec("RequestUserDetail", {num(account)}); }
    int32_t StampSeal(int32_t account, int32_t seal, const char *name) override
    {
        return rec("StampSeal", {num(account), num(seal), text(name)});
    }
    int32_t ClearSeal(int32_t account, const char *name) override { return rec("ClearSeal", {num(account), text(name)}); }
    int32_t QueryUserIP(int32_t account) override { return rec("QueryUserIP", {num(account)}); }
    int32_t SetTempManager(int32_t account) override { return rec("SetTempManager", {num(account)}); }
    int32_t CancelTempManager(int32_t account) override { return rec("CancelTempManager", {num(account)}); }
    int32_t SetRoomManager(int32_t account) override { return rec("SetRoomManager", {num(account)}); }
    int32_t KickUser(int32_t mode, int32_t account) override { return rec("KickUser", {num(mode), num(account)}); }
    int32_t SendRoomNotice(const char *html) override { return rec("SendRoomNotice", {text(html)}); }
    int32_t SendSystemNotice(const char *html) override { return rec("SendSystemNotice", {text(html)}); }
    int32_t SendHorn(const char *html, int32_t world) override { return rec("SendHorn", {text(html), num(world)}); }
    const TRoomData *GetRoomData() override { return &room; }
    const TRoomNoticeData *GetRoomNotices() override { return &notices; }
    // The copies of the last SaveRoomSettings.
    TRoomData savedRoom{};
    TRoomNoticeData savedNotices{};
    int32_t SaveRoomSettings(const TRoomData *r, int32_t roomChanged, const TRoomNoticeData *n,
                             int32_t noticesChanged) override
    {
        // A null record leaves the earlier copy as it was. The line records only the two changed
        // flags, so a test reads the contents from savedRoom and savedNotices.
        if (r)
            savedRoom = *r;
        if (n)
            savedNotices = *n;
        return rec("SaveRoomSettings", {num(roomChanged), num(noticesChanged)});
    }
    int32_t RequestPriVideo(int32_t account) override { return rec("RequestPriVideo", {num(account)}); }
    int32_t StopVideo(int32_t account) override { return rec("StopVideo", {num(account)}); }
    int32_t CutPersonMicViewer(int32_t account) override { return rec("CutPersonMicViewer", {num(account)}); }
    int32_t AnswerRequest(int32_t account, int32_t agree) override { return rec("AnswerRequest", {num(account), num(agree)}); }
    int32_t BanChat(int32_t account, int32_t kind, int32_t ms, int32_t ban) override
    {
        return rec("BanChat", {num(account), num(kind), num(ms), num(ban)});
    }
    int32_t Shutdown() override { return rec("Shutdown", {}); }
    int32_t Shake(int32_t account) override { return rec("Shake", {num(account)}); }
    // Returns the bytes of MediaKey, which a test can replace before the window asks for them.
    const char *GetMediaKey() override { return MediaKey.constData(); }
    QByteArray MediaKey = "7420:fake-media-key";

private:
    // The parameter is taken as qint64 so that both int32_t and uint32_t values print as their
    // true numbers. For example, 4000000000 passed to AddServer prints as "4000000000" and not as
    // a negative number.
    static QString num(qint64 v) { return QString::number(v); }
    // A null pointer becomes an empty field between the commas, so SendChat(5, null, 0, 0, "hi")
    // is recorded as "SendChat(5,,0,0,hi)".
    static QString text(const char *t) { return t ? gbk::decode(QByteArray(t)) : QString(); }
    int32_t rec(const char *name, const QStringList &args)
    {
        // For example, ClearSeal(600, the GBK bytes of "老王") is recorded as "ClearSeal(600,老王)".
        // Calls with no arguments are recorded as "Name()".
        calls.append(QLatin1String(name) + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')'));
        return 0;
    }
};
