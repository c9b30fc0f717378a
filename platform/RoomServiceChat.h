#pragma once
// The room service's chat: messages, shakes and dice, chat bans, and the room and system notices.
#include "RoomServiceHub.h"

#include <QObject>

#include <optional>

namespace roomservice {

class ChatPart
{
public:
    explicit ChatPart(Hub &hub);

    void chat(Member *c, const roomproto::SendChat &m);
    void shake(Member *c, qint32 account);
    void dice(Member *c);
    void banChat(Member *c, const roomproto::BanChat &m);
    void roomNotice(Member *c, const QString &html);
    void systemNotice(Member *c, const QString &html);

private:
    void liftChatBan(qint32 room, quint32 account);
    // A notice's text sanitised like chat; nothing (the sender told why) when it holds forbidden
    // characters, is empty or too long.
    std::optional<QString> noticeText(Member *c, const QString &html);

    Hub &m_hub;
    QObject m_timers; // the context of the bans' end timers: they go with this part
};

} // namespace roomservice
