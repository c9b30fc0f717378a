#pragma once
// The input box of the chat and of the horn, notice and reply dialogs: an editable rich text document.
// The user types, inserts emotion pictures and pastes text; the font bar styles the whole box. On
// sending, the editor turns its document into the chat text: escaped text with emotion codes inside a
// font wrapper. Enter sends, Ctrl+Enter breaks the line.
//
// Reading works in two steps, each a plain function: SerializeChatBody writes the document as body HTML
// (upper-case tags, paragraphs only when the document holds several, "&nbsp;" for non-breaking spaces,
// "<BR><!--  -->" for a soft break, emotion pictures as <IMG src="file:///...">), and ReadChatBody turns
// body HTML into the chat text body.
#include "ChatPictures.h"
#include "ChatText.h"

#include <QTextEdit>

#include <functional>

class QMenu;
class QAction;
class QTextDocument;

// The document as body HTML, the form ReadChatBody reads. `programDir` resolves relative picture names.
QString SerializeChatBody(const QTextDocument *doc, const QString &programDir);
// The chat text body of body HTML: the first paragraph's inner HTML, "&nbsp;" removed, emotion
// pictures turned into emotion codes ("\E" for a picture from a "VIPEmotions" folder), blanks and
// control characters trimmed at both ends, soft breaks as blanks, < and > escaped, nothing from the
// first CR LF on. Empty when nothing but blanks remains. A picture that is no emotion (not a .gif named
// by a number from 1 to 899) is left out.
QString ReadChatBody(const QString &bodyHtml);
// Blanks and control characters (up to U+0020) trimmed at both ends, as ReadChatBody trims a chat text.
QString TrimControls(const QString &s);

class THtmlChatEdit : public QTextEdit
{
    Q_OBJECT
public:
    using TEnterChatEvent = std::function<void(THtmlChatEdit *Sender)>;
    using TNotifyEvent = std::function<void(THtmlChatEdit *Sender)>;

    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4 };

    static constexpr int PasteLimit = 2048; // GBK bytes of pasted or dropped text

    explicit THtmlChatEdit(QWidget *parent = nullptr);
    ~THtmlChatEdit() override;

    // Loads the "editor" page of the resource library; its body's background becomes the input area's.
    // Without the page the editor stays inert (read-only, every operation does nothing, TextLength 0).
    // OnNavigateComplete2 fires from the event loop once the page is there.
    void LoadEditorPage();
    bool HasDocument() const { return m_hasDocument; }

    // The body HTML of the document, as ReadChatBody reads it.
    QString BodyHtml() const;
    // The chat text with its font wrapper; empties the editor. Empty when there is nothing to send.
    QString ReadChatInfo();
    // The same without the font wrapper; empties the editor.
    QString ReadChatText();
    // GBK bytes of the body ReadChatText would give, without emptying the editor.
    int TextLength() const;

    void InsertImage(const QString &folder, const QString &file);
    void InsertHtml(const QString &html);
    void SetHtml(const QString &html);
    void SetText(const QString &text);
    void ClearText();
    void FocusEditor();
    // Styles the whole box and rebuilds FontStyle. `style` is a set of TFontStyle flags; `color` a
    // Windows colour value; `size` in points.
    void ApplyFont(int style, const QString &name, qint32 color, int size);
    void ApplyFont(const TChatFont &font);

    void SelectAll();
    void Copy();
    void Cut();
    // The clipboard's text, at most PasteLimit bytes, inserted as HTML unless it is empty or begins with CR.
    void Paste();

    int MaxLength = 1000;
    QString FontStyle = QString::fromUtf8(DefaultFontStyle);
    TEnterChatEvent OnEnterChat;
    TNotifyEvent OnNavigateComplete2;

    QMenu *Menu() const { return m_menu; }
    // The context menu with its items enabled for the current content and selection.
    QMenu *PreparePopup();
    TChatPictures &Pictures() { return *m_pictures; }

    // Dropped data (and any insertion that does not come through Paste): only its plain text counts,
    // at most PasteLimit bytes, inserted as HTML.
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void enterPressed();
    QString readBody(bool empty);

    bool m_hasDocument = false;
    TChatPictures *m_pictures;
    QMenu *m_menu;
    QAction *m_miSelectAll;
    QAction *m_miCopy;
    QAction *m_miPaste;
    QAction *m_miCut;
    QAction *m_miClear;
};
