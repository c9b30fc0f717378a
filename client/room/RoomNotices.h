#pragma once
// The room's broadcast surfaces: the note strip (HTMLRoomNote), the horn view (ChatHorn), the two rolling tip
// strips of the chat frame fed by the engine's tips, and the horn and notice controls with their dialogs
// (TRoomHorns, RoomHorns.h).
#include "HTMLRoomNote.h"

#include <memory>

class QWidget;
class THtmlChatView;
class TRoomChat;
class TRoomHorns;
struct TRoomContext;

class TRoomNotices
{
public:
    // window: the room window (owner of the dialogs); chat: the room's chat, whose frame holds the tip strips
    // and the horn and notice buttons; parent: where the note strip and the horn view go.
    TRoomNotices(TRoomContext &context, QWidget *window, TRoomChat *chat, QWidget *parent);
    ~TRoomNotices();

    THTMLRoomNote *HTMLRoomNote() const { return m_note; }
    THtmlChatView *ChatHorn() const { return m_horn; }
    TRoomHorns &Horns() const { return *m_horns; }

    // Once the window is set up: the note picture of the program folder, and the horn's template.
    void Init();

    void OnRoomNote(const char *text);
    void OnHornLine(const char *html);
    // A tip numbered below 500000 rolls under the public view, any other at the top of the chat frame.
    void OnRollingTip(const char *text, int number);

private:
    TRoomContext &m_context;
    TRoomChat *m_chat;
    THTMLRoomNote *m_note = nullptr;
    THtmlChatView *m_horn = nullptr;
    std::unique_ptr<TRoomHorns> m_horns;
};
