#pragma once
// The room's note strip (HTMLRoomNote) and horn view (ChatHorn): the room note and horn lines the engine
// reports. Rolling tips are not answered yet.
class QTextBrowser;
class QWidget;
class THtmlChatView;
struct TRoomContext;

class TRoomNotices
{
public:
    TRoomNotices(TRoomContext &context, QWidget *parent);

    QTextBrowser *HTMLRoomNote() const { return m_note; }
    THtmlChatView *ChatHorn() const { return m_horn; }

    // Once the window is set up: the note picture of the program folder, and the horn's template.
    void Init();

    void OnRoomNote(const char *text);
    void OnHornLine(const char *html);
    void OnRollingTip(const char *text, int number);

private:
    TRoomContext &m_context;
    QTextBrowser *m_note = nullptr;
    THtmlChatView *m_horn = nullptr;
};
