/*
 * Shows a room's chat lines on a read-only rich text page and keeps a record of each line it
 * shows. Init and LoadTemplate put the resource template in place and note how many blocks it
 * fills (m_preambleBlocks). AddLine appends each line as blocks of its own, recording its HTML,
 * block count and picture names in m_shown, so that firstBlockOf can find the line again.
 * editElement rewrites one shown line in place through that record. After TrimCount lines the page
 * is cleared and refilled from the recent lines held in m_recent. Links and the user menu report
 * through the On... callbacks.
 */
#include "HtmlChatView.h"

#include "CommonServices.h"
#include "Gbk.h"
#include "ResDLL.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The line without its final "<BR>": each line is a block of its own, so the break is the block end.
QString lineBody(const QString &html)
{
    // Trailing whitespace goes first, then one final "<BR>" or "<BR/>". Example: "abc<BR>\r\n"
    // becomes "abc".
    QString body = html;
    while (!body.isEmpty() && body.back().isSpace())
        body.chop(1);
    if (body.endsWith(QLatin1String("<BR>"), Qt::CaseInsensitive))
        body.chop(4);
    else if (body.endsWith(QLatin1String("<BR/>"), Qt::CaseInsensitive))
        body.chop(5);
    return body;
}

// The block of a line: a little air above it, so lines with pictures and lines without read evenly.
QTextBlockFormat lineFormat()
{
    QTextBlockFormat format;
    // Kept on every line block, including blocks that renderLine empties and refills.
    format.setTopMargin(3);
    return format;
}

bool isCtrl(const QKeyEvent *e)
{
    return (e->modifiers() & Qt::ControlModifier) && !(e->modifiers() & (Qt::AltModifier | Qt::MetaModifier));
}

// The keys the view answers itself: F5, Ctrl+A, Ctrl+C, Ctrl+F.
bool isOwnKey(const QKeyEvent *e)
{
    // Used for ShortcutOverride, so these keys reach keyPressEvent before any window shortcut.
    if (e->key() == Qt::Key_F5)
        return true;
    return isCtrl(e) && (e->key() == Qt::Key_A || e->key() == Qt::Key_C || e->key() == Qt::Key_F);
}

} // namespace

bool ParseUserLink(const QString &address, int &account, QString &nickName)
{
    // Returns false only without the "id:" prefix. Example: "id:12345:Ann" gives 12345 and "Ann";
    // "id:abc" still returns true, with account 0 and an empty nickname.
    if (!address.startsWith(QLatin1String("id:")))
        return false;
    const qsizetype second = address.indexOf(QLatin1Char(':'), 3);
    const QString accountText = second < 0 ? address.mid(3) : address.mid(3, second - 3);
    bool ok = false;
    const int value = accountText.toInt(&ok, 10);
    account = ok ? value : 0;
    // A nickname may itself hold a colon: it is the whole rest of the address.
    nickName = second < 0 ? QString() : address.mid(second + 1);
    return true;
}

QString DecodeResourcePage(const QByteArray &bytes)
{
    // Stateless decoding, so any invalid UTF-8 sequence sets the error flag, and the whole page is
    // then decoded as GBK instead.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return gbk::decode(bytes);
}

THtmlChatView::THtmlChatView(QWidget *parent) : QTextBrowser(parent)
{
    // Links never navigate; anchorClicked goes to linkActivated, which reports the address through
    // OnSelect.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // Undo is off on the view and on its document, so the growing log keeps no undo history.
    setUndoRedoEnabled(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    document()->setUndoRedoEnabled(false);
    m_pictures = new TChatPictures(document(), viewport(), this);
    connect(this, &QTextBrowser::anchorClicked, this, &THtmlChatView::linkActivated);

    m_textMenu = new QMenu(this);
    m_textMenu->setObjectName(QStringLiteral("TextMenu"));
    m_miSelectAll = m_textMenu->addAction(QStringLiteral("全选(Ctrl+A)"), this, &THtmlChatView::MISelectAllOnClick);
    m_miCopy = m_textMenu->addAction(QStringLiteral("复制(Ctrl+C)"), this, &THtmlChatView::MICopyOnClick);
    m_miClear = m_textMenu->addAction(QStringLiteral("清除(Ctrl+Q)"), this, &THtmlChatView::MIClearOnClick);
    m_miSelectAll->setObjectName(QStringLiteral("MISelectAll"));
    m_miCopy->setObjectName(QStringLiteral("MICopy"));
    m_miClear->setObjectName(QStringLiteral("MIClear"));

    // Shown instead of the text menu when the click lands on an "id:" link; its actions read
    // m_linkAccount and m_linkNickName.
    m_userMenu = new QMenu(this);
    m_userMenu->setObjectName(QStringLiteral("UserMenu"));
    m_userMenu->addAction(QStringLiteral("复制昵称"), this, &THtmlChatView::MICopyName)->setObjectName("MICopyName");
    m_userMenu->addAction(QStringLiteral("复制ID"), this, &THtmlChatView::MICopyID)->setObjectName("MICopyID");
    m_userMenu->addSeparator();
    m_userMenu->addAction(QStringLiteral("选中赠送用户"), this, &THtmlChatView::MISelectToGift)
        ->setObjectName("MISelectToGift");
    m_userMenu->addAction(QStringLiteral("选中聊天对象"), this, &THtmlChatView::MISelectToChat)
        ->setObjectName("MISelectToChat");
    m_userMenu->addAction(QStringLiteral("用户定位"), this, &THtmlChatView::MIFindInUserlist)
        ->setObjectName("MIFindInUserlist");
}

THtmlChatView::~THtmlChatView()
{
    m_pictures->releaseAll();
}

void THtmlChatView::Init()
{
    clear();
    m_shown.clear();
    m_pictures->releaseAll();
    m_preambleBlocks = 0;
    // Only Init turns the view on; before it, AddLine and LoadTemplate do nothing.
    m_hasDocument = true;
    LoadTemplate();
}

void THtmlChatView::LoadTemplate()
{
    if (!m_hasDocument)
        return;
    TResDLL library(ProgramDir() + QStringLiteral("ResModule.rcc"));
    const std::optional<QByteArray> page = library.getStream(QStringLiteral("template"), QStringLiteral("html"));
    // Without the page the view keeps its current content.
    if (!page)
        return;
    const QString html = DecodeResourcePage(*page);
    // The page's style sheet also styles every line appended later.
    QString css;
    // Non-greedy, so each style element is captured separately; all of them are gathered.
    static const QRegularExpression styleRx(QStringLiteral("<style[^>]*>(.*?)</style>"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    for (auto it = styleRx.globalMatch(html); it.hasNext();)
        css += it.next().captured(1) + QLatin1Char('\n');
    // The default style sheet is set before setHtml, because it is applied when HTML is read in;
    // it then also styles each line that insertHtml adds later.
    Clear();
    document()->setDefaultStyleSheet(css);
    setHtml(html);
    document()->setUndoRedoEnabled(false);
    // An empty document still has one block. Counting it as 0 lets the first line reuse that
    // block.
    m_preambleBlocks = document()->isEmpty() ? 0 : document()->blockCount();
    // The template's pictures are held for as long as the template stays on the page.
    m_pictures->retain(DocumentPictureNames(document(), 0, m_preambleBlocks));
}

QStringList THtmlChatView::ShownLines() const
{
    QStringList lines;
    for (const ShownLine &l : m_shown)
        lines.append(l.html);
    return lines;
}

void THtmlChatView::AddLine(const QString &html)
{
    if (!m_hasDocument)
        return;
    // A trim clears the template as well, then re-appends the recent lines under their original
    // serials.
    if (m_counter >= TrimCount) {
        Clear();
        for (int i = 0; i < m_recent.count(); ++i)
            appendToPage(m_recent.at(i), m_recentSerials.value(i));
        m_counter = 0;
    }
    ++m_counter;
    const quint64 serial = m_nextSerial++;
    m_recent.add(html);
    m_recentSerials.append(serial);
    // The serial list is cut from the front to m_recent's count, keeping the newest serials.
    while (m_recentSerials.size() > m_recent.count())
        m_recentSerials.removeFirst();
    appendToPage(html, serial);
    if (EnableScroll)
        scrollToEnd();
}

int THtmlChatView::firstBlockOf(size_t index) const
{
    int block = m_preambleBlocks;
    for (size_t i = 0; i < index && i < m_shown.size(); ++i)
        block += m_shown[i].blocks;
    return block;
}

void THtmlChatView::appendToPage(const QString &html, quint64 serial)
{
    QTextDocument *doc = document();
    // The first line of an empty page fills the document's one existing block instead of adding a
    // new one, so no blank line sits at the top.
    const bool startsPage = m_shown.empty() && m_preambleBlocks == 0;
    ShownLine line;
    line.serial = serial;
    line.html = html;
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (!startsPage)
        cursor.insertBlock(lineFormat(), QTextCharFormat());
    else
        cursor.setBlockFormat(lineFormat());
    const int first = startsPage ? 0 : doc->blockCount() - 1;
    cursor.insertHtml(lineBody(html));
    cursor.endEditBlock();
    // Example: 5 blocks, insertBlock makes 6 (first = 5), and HTML holding a paragraph adds one
    // more, so the line has 2 blocks.
    line.blocks = qMax(1, doc->blockCount() - first);
    line.pictures = DocumentPictureNames(doc, first, line.blocks);
    m_pictures->retain(line.pictures);
    m_shown.push_back(std::move(line));
}

void THtmlChatView::renderLine(ShownLine &line, int firstBlock, bool replacing)
{
    QTextDocument *doc = document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    if (replacing) {
        const QTextBlock head = doc->findBlockByNumber(firstBlock);
        const QTextBlock tail = doc->findBlockByNumber(firstBlock + line.blocks - 1);
        cursor.setPosition(head.position());
        // The selection ends before the tail block's final separator. Removing it leaves one empty
        // block at firstBlock for the new HTML.
        cursor.setPosition(tail.position() + tail.length() - 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        // Formats are reset so the new HTML does not inherit the removed text's format.
        cursor.setBlockFormat(lineFormat());
        cursor.setBlockCharFormat(QTextCharFormat());
        cursor.setCharFormat(QTextCharFormat());
    }
    const int countBefore = doc->blockCount();
    cursor.insertHtml(lineBody(line.html));
    cursor.endEditBlock();
    // The old pictures are released and the new ones retained only after the new HTML is in place.
    m_pictures->release(line.pictures);
    // One block is left after the removal, so the line's blocks are 1 plus what the insertion
    // added.
    line.blocks = 1 + doc->blockCount() - countBefore;
    line.pictures = DocumentPictureNames(doc, firstBlock, line.blocks);
    m_pictures->retain(line.pictures);
}

void THtmlChatView::Clear()
{
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    // Formats are reset so the next line does not inherit the template's block or character
    // format. m_recent and m_counter stay as they are.
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(QTextCharFormat());
    cursor.endEditBlock();
    m_pictures->releaseAll();
    m_shown.clear();
    m_preambleBlocks = 0;
}

bool THtmlChatView::editElement(const QString &id, TElementEdit edit)
{
    if (id.isEmpty())
        return false;
    // Only the first shown line whose HTML EditElementById changes is re-rendered, in place at its
    // own block. An empty id returns false at once.
    for (size_t i = 0; i < m_shown.size(); ++i) {
        QString html = m_shown[i].html;
        if (!EditElementById(html, id, edit))
            continue;
        ShownLine &line = m_shown[i];
        line.html = html;
        renderLine(line, firstBlockOf(i), true);
        // A later trim shows the line again as it is now, not as it first came.
        const int recent = int(m_recentSerials.indexOf(line.serial));
        if (recent >= 0 && recent < m_recent.count())
            m_recent[recent] = html;
        return true;
    }
    return false;
}

bool THtmlChatView::ElementToText(const QString &id)
{
    return editElement(id, TElementEdit::KeepText);
}

bool THtmlChatView::EmptyElement(const QString &id)
{
    return editElement(id, TElementEdit::Empty);
}

void THtmlChatView::scrollToEnd()
{
    document()->documentLayout()->documentSize(); // finishes the layout, so the range is current
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
    // The view also returns to the left edge.
    horizontalScrollBar()->setValue(0);
}

void THtmlChatView::SelectAll()
{
    if (!document()->isEmpty())
        selectAll();
}

void THtmlChatView::Copy()
{
    if (textCursor().hasSelection())
        copy();
}

QVariant THtmlChatView::loadResource(int type, const QUrl &name)
{
    return m_pictures->load(type, name);
}

void THtmlChatView::linkActivated(const QUrl &url)
{
    // The address as the line wrote it (the URL form would re-encode a nickname).
    QString address = m_releasedAnchor;
    if (address.isEmpty() || QUrl(address) != url)
        address = url.toString();
    m_releasedAnchor.clear();
    if (OnSelect)
        OnSelect(address);
}

bool THtmlChatView::event(QEvent *e)
{
    if (e->type() == QEvent::ShortcutOverride && isOwnKey(static_cast<QKeyEvent *>(e))) {
        e->accept();
        return true;
    }
    return QTextBrowser::event(e);
}

void THtmlChatView::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F5 || (isCtrl(e) && e->key() == Qt::Key_F)) {
        e->accept(); // no refresh, no find dialog
        return;
    }
    if (isCtrl(e) && e->key() == Qt::Key_A) {
        SelectAll();
        e->accept();
        return;
    }
    if (isCtrl(e) && e->key() == Qt::Key_C) {
        Copy();
        e->accept();
        return;
    }
    QTextBrowser::keyPressEvent(e);
}

QMenu *THtmlChatView::PreparePopup(const QPoint &viewportPos)
{
    // Before Init there is no menu at all.
    if (!m_hasDocument)
        return nullptr;
    int account = 0;
    QString nick;
    // A link under the point records its account and nickname for the user menu's actions.
    if (ParseUserLink(anchorAt(viewportPos), account, nick)) {
        m_linkAccount = account;
        m_linkNickName = nick;
        return m_userMenu;
    }
    const bool hasText = !document()->toPlainText().trimmed().isEmpty();
    m_miSelectAll->setEnabled(hasText);
    m_miClear->setEnabled(hasText);
    // Copy needs a selection that holds text.
    m_miCopy->setEnabled(textCursor().hasSelection() && !textCursor().selectedText().isEmpty());
    return m_textMenu;
}

void THtmlChatView::contextMenuEvent(QContextMenuEvent *e)
{
    e->accept();
    QMenu *menu = PreparePopup(e->pos());
    if (!menu)
        return;
    // The user menu opens at the event's position. The text menu opens at the mouse cursor when
    // the mouse opened it.
    if (menu == m_userMenu)
        menu->popup(e->globalPos());
    else
        menu->popup(e->reason() == QContextMenuEvent::Mouse ? QCursor::pos() : e->globalPos());
}

void THtmlChatView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::RightButton) {
        // Keeps the cursor from moving on a right press.
        e->accept(); // the context menu event follows; the selection stays as it is
        return;
    }
    QTextBrowser::mousePressEvent(e);
}

void THtmlChatView::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::RightButton) {
        e->accept();
        return;
    }
    QTextBrowser::mouseDoubleClickEvent(e);
}

void THtmlChatView::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_releasedAnchor = anchorAt(e->position().toPoint());
    QTextBrowser::mouseReleaseEvent(e);
    m_releasedAnchor.clear();
}

void THtmlChatView::showEvent(QShowEvent *e)
{
    // m_pictures runs only while the view is shown; hideEvent pauses it again.
    m_pictures->setPaused(false);
    QTextBrowser::showEvent(e);
}

void THtmlChatView::hideEvent(QHideEvent *e)
{
    m_pictures->setPaused(true);
    QTextBrowser::hideEvent(e);
}

void THtmlChatView::MISelectAllOnClick()
{
    SelectAll();
}

void THtmlChatView::MICopyOnClick()
{
    Copy();
}

void THtmlChatView::MIClearOnClick()
{
    Clear();
}

void THtmlChatView::MICopyName()
{
    // These actions use the link recorded by the last PreparePopup that found a user link.
    QGuiApplication::clipboard()->setText(m_linkNickName);
}

void THtmlChatView::MICopyID()
{
    QGuiApplication::clipboard()->setText(QString::number(m_linkAccount));
}

void THtmlChatView::MISelectToGift()
{
    // Each callback may be unset; nothing is reported then.
    if (OnSelectToGift)
        OnSelectToGift(m_linkAccount, m_linkNickName);
}

void THtmlChatView::MISelectToChat()
{
    if (OnSelectToChat)
        OnSelectToChat(m_linkAccount, m_linkNickName);
}

void THtmlChatView::MIFindInUserlist()
{
    if (OnFindinUserList)
        OnFindinUserList(m_linkAccount, m_linkNickName);
}
