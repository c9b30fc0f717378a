#pragma once
// The room's quick replies and auto reply: the two lists of "Reply.dat" read when the window is created,
// the send button's quick-reply menu (a chosen text goes into the input box and through the send checks),
// the button "自动回复" with its menu (paid ranks only; a ticked text answers private messages while it
// stays ticked) and the list editor behind "编辑回复...". Auto reply is off when a window opens.
#include "Reply.h"

#include <QString>

#include <functional>

class QAction;
class QMenu;
class QWidget;
class TframeChatView;
class TfrmReplyEdit;
class TRoomChat;
struct TRoomContext;

class TRoomReplies
{
public:
    // `fileName`: the user's data folder + "Reply.dat" in the program.
    TRoomReplies(TRoomContext &context, QWidget *window, TRoomChat *chat, const QString &fileName);

    TReply &ShortCut() { return m_shortCut; }
    TReply &Auto() { return m_auto; }

    // A quick-reply menu item: the last opens the editor; text i goes into the input box, decoded, and is
    // sent as if the send button were pressed.
    void ShortCutReplyClick(QAction *item);
    // "自动回复": paid ranks only; with auto reply off the menu opens, with it on it is switched off.
    void btnAutoReplyClick();
    // An auto-reply menu item: the last opens the editor; text i toggles its tick and auto reply with it.
    void AutoReplyClick(QAction *item);
    // The engine asks for an automatic answer to a user who whispered to this one: answered as a whisper.
    void OnReplyRequest(int account, const QString &name);

    // Opens the list editor modally on a list; after OK the list's menu is rebuilt. Replaceable for tests
    // (returns whether the editor closed with OK).
    std::function<bool(TfrmReplyEdit *editor)> ExecEditor;
    TfrmReplyEdit *ReplyEditForm();

private:
    void editList(TReply &list, QMenu *menu);
    void setAutoReply(bool on, const QString &text);

    TRoomContext &m_context;
    QWidget *m_window;
    TRoomChat *m_chat;
    TframeChatView *m_frame;
    TReply m_shortCut;
    TReply m_auto;
    TfrmReplyEdit *m_editor = nullptr;
};
