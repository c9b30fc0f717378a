#pragma once
// The read-only chat display: a rich text browser whose page is the "template" page of the resource
// library and to which chat lines are appended as HTML. The room window has three of them (public and
// private chat inside the chat frame, the horn view).
//
// Each line is one block (or, for a line holding block elements, a few) appended at the end through one
// cursor inside an edit block. The view keeps its own model of the lines it shows (their HTML and their
// block counts), so that a line can be edited later by the id of an element inside it. After 150 appends
// it clears itself and shows again the 5 most recent lines, so the document stays small in a room that is
// open for hours. Links never navigate: a click reports the address through OnSelect; a right click on a
// user link ("id:<account>:<nickname>") opens the user menu, anywhere else the text menu.
#include "ChatPictures.h"
#include "ChatText.h"

#include <QTextBrowser>

#include <deque>
#include <functional>

class QMenu;
class QAction;

class THtmlChatView : public QTextBrowser
{
    Q_OBJECT
public:
    using TSelectEvent = std::function<void(const QString &AContext)>;
    using TSelectLinkEvent = std::function<void(int AID, const QString &ANickName)>;

    static constexpr int TrimCount = 150;  // appends between two trims
    static constexpr int RecentCount = 5;  // lines a trim keeps

    explicit THtmlChatView(QWidget *parent = nullptr);
    ~THtmlChatView() override;

    // Gives the view its page: a blank document first, then the template of the resource library
    // ("template" of type "html" in the program folder's ResModule.rcc). Until Init, AddLine drops lines
    // and the menus do not open.
    void Init();
    // Loads the template page when the view has its document; a missing library or page leaves the
    // blank page (lines are still shown, without the template's styles).
    void LoadTemplate();

    // Appends one line (it ends with "<BR>"), trimming first when 150 lines were appended since the last
    // trim, and scrolls to the newest line while EnableScroll is set.
    void AddLine(const QString &html);
    // Empties the page; the append counter and the recent lines stay as they are.
    void Clear();
    void SelectAll();
    void Copy();

    // Element edits of lines on the page (first element with the id, oldest line first). The element
    // loses its id; ElementToText keeps only its text (the links disappear), EmptyElement removes its
    // content. False when no shown line holds the id.
    bool ElementToText(const QString &id);
    bool EmptyElement(const QString &id);

    bool EnableScroll = true;
    TSelectEvent OnSelect;
    TSelectLinkEvent OnSelectToGift;
    TSelectLinkEvent OnSelectToChat;
    TSelectLinkEvent OnFindinUserList;

    // State, for the owner and for tests.
    bool HasDocument() const { return m_hasDocument; }
    int LineCounter() const { return m_counter; }
    QStringList RecentLines() const { return m_recent.lines(); }
    // The lines on the page, oldest first, as appended (with later element edits applied).
    QStringList ShownLines() const;
    int LinkAccount() const { return m_linkAccount; }
    const QString &LinkNickName() const { return m_linkNickName; }
    QMenu *TextMenu() const { return m_textMenu; }
    QMenu *UserMenu() const { return m_userMenu; }
    TChatPictures &Pictures() { return *m_pictures; }

    // The context menu for a point of the viewport, prepared (link fields taken, items enabled) but not
    // shown: the user menu over a user link, else the text menu; null without a document.
    QMenu *PreparePopup(const QPoint &viewportPos);

    // Menu item handlers.
    void MISelectAllOnClick();
    void MICopyOnClick();
    void MIClearOnClick();
    void MICopyName();
    void MICopyID();
    void MISelectToGift();
    void MISelectToChat();
    void MIFindInUserlist();

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    struct ShownLine
    {
        quint64 serial = 0;
        QString html;  // as appended
        int blocks = 0;
        QStringList pictures;
    };

    void appendToPage(const QString &html, quint64 serial);
    void renderLine(ShownLine &line, int firstBlock, bool replacing);
    int firstBlockOf(size_t index) const;
    bool editElement(const QString &id, TElementEdit edit);
    void linkActivated(const QUrl &url);
    void scrollToEnd();

    bool m_hasDocument = false;
    int m_counter = 0;
    TMsgArray m_recent{RecentCount};
    QList<quint64> m_recentSerials;
    quint64 m_nextSerial = 1;
    std::deque<ShownLine> m_shown;
    int m_preambleBlocks = 0; // blocks of the template's own body before the first line
    TChatPictures *m_pictures;
    QString m_releasedAnchor;

    QMenu *m_textMenu;
    QAction *m_miSelectAll;
    QAction *m_miCopy;
    QAction *m_miClear;
    QMenu *m_userMenu;
    int m_linkAccount = 0;
    QString m_linkNickName;
};

// The user link fields of an address "id:<account>:<nickname>": account (0 when no number) and
// nickname (everything after the second colon). False for an address that is no user link.
bool ParseUserLink(const QString &address, int &account, QString &nickName);

// A page of the resource library as text: UTF-8 when the bytes are valid UTF-8, else GBK.
QString DecodeResourcePage(const QByteArray &bytes);
