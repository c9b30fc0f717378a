/*
 * Turns the editor's rich text document into chat text and runs the input box around it.
 * SerializeChatBody walks the document block by block and fragment by fragment, writing pictures
 * as IMG tags and text runs with their link, bold, italic and underline markup. ReadChatBody then
 * cuts that HTML down to the first paragraph, swaps emotion pictures for emotion codes and trims
 * it. THtmlChatEdit feeds its own document through both in readBody, which ReadChatText,
 * ReadChatInfo and TextLength share. Every editing operation first checks m_hasDocument, which
 * only LoadEditorPage sets, so until the editor page has loaded the box does nothing.
 */
#include "HtmlChatEdit.h"

#include "CommonServices.h"
#include "Gbk.h"
#include "HtmlChatView.h"
#include "HtmlEscape.h"
#include "ResDLL.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTimer>

namespace {

// The text written for a soft line break (U+2028). ReadChatBody searches for exactly this spelling
// to turn it back into a blank, so both sides must keep it the same.
const QLatin1String SoftBreak("<BR><!--  -->");

// Ctrl with or without Shift, but never together with Alt or Meta.
bool isCtrl(const QKeyEvent *e)
{
    return (e->modifiers() & Qt::ControlModifier) && !(e->modifiers() & (Qt::AltModifier | Qt::MetaModifier));
}

bool isEnter(const QKeyEvent *e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

// The keys the editor answers itself.
bool isOwnKey(const QKeyEvent *e)
{
    // Enter counts with any modifiers. The Ctrl letters must match the ones keyPressEvent handles,
    // because event() claims these keys before any window shortcut can take them.
    if (isEnter(e))
        return true;
    if (!isCtrl(e))
        return false;
    switch (e->key()) {
    case Qt::Key_A: case Qt::Key_C: case Qt::Key_V: case Qt::Key_X: case Qt::Key_Q: case Qt::Key_F:
        return true;
    default:
        return false;
    }
}

// A text run of the editor as HTML: the entities of EscapeHtml (quotes stay), a no-break space as "&nbsp;",
// a soft line break as the editor's break, and no object character that is no picture.
QString escapeText(QStringView text)
{
    // The escaping comes first. The "&nbsp;" and break markup are added afterwards, so their own
    // &, < and > are not escaped again. U+FFFC is the object character that stands for a picture;
    // in a text fragment it has nothing to show.
    QString out = EscapeHtml(text, HtmlQuotes::Keep);
    out.replace(QChar(0x00a0), QLatin1String("&nbsp;"));
    out.replace(QChar(0x2028), SoftBreak);
    out.remove(QChar(0xfffc));
    return out;
}

// The address a picture's source shows as: a local file as a "file:" address with "/" separators.
QString pictureSource(const QString &name, const QString &programDir)
{
    if (name.startsWith(QLatin1String(":/")) || name.contains(QLatin1String("://")) ||
        name.startsWith(QLatin1String("qrc:"), Qt::CaseInsensitive) ||
        name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return name;
    QString local = name;
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QDir::isAbsolutePath(local))
        local = programDir + local;
    return QUrl::fromLocalFile(QDir::cleanPath(local)).toString();
}

// "\e" or "\E" code for the picture whose source ends at `sourceEnd` (the position of ".gif\">" in
// `rest`); empty when the file name is no emotion number.
QString emotionCodeFor(const QString &rest, qsizetype sourceEnd)
{
    // Takes the up to four characters before ".gif" and keeps the part after a slash among them.
    // Example: ".../Emotions/12.gif" gives "s/12", then "12", then n = 12. The first character
    // must be a digit, and the number must lie from 1 to 899. "VIPEmotions" anywhere between this
    // tag and its source end selects the "\E" form.
    const qsizetype from = qMax<qsizetype>(0, sourceEnd - 4);
    QString four = rest.mid(from, sourceEnd - from);
    const qsizetype slash = four.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        four = four.mid(slash + 1);
    bool ok = false;
    const int n = four.toInt(&ok, 10);
    if (!ok || four.isEmpty() || !four.front().isDigit() || n < 1 || n > 899)
        return QString();
    return EmotionCode(n, rest.left(sourceEnd).contains(QLatin1String("VIPEmotions")));
}

} // namespace

QString SerializeChatBody(const QTextDocument *doc, const QString &programDir)
{
    QString out = QStringLiteral("<BODY>");
    // Paragraph tags appear only when the document has several blocks. Ctrl+Enter inserts U+2028
    // inside the same block, so typed messages stay one block; extra blocks come from inserted
    // HTML, and ReadChatBody keeps only the first.
    const bool paragraphs = doc->blockCount() > 1;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (paragraphs)
            out += QLatin1String("<P>");
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid())
                continue;
            const QTextCharFormat fmt = f.charFormat();
            if (fmt.isImageFormat()) {
                const QString src = pictureSource(fmt.toImageFormat().name(), programDir);
                // One fragment can cover several adjacent pictures that share one format, with one
                // object character each. Each character of its length therefore gives one IMG tag.
                for (int k = 0; k < f.length(); ++k)
                    out += QStringLiteral("<IMG src=\"%1\">").arg(src);
                continue;
            }
            // Formatting that pasted markup brought along is written as markup too.
            QString open, close;
            // Each closing tag is prepended, so the tags close in the reverse order of opening:
            // link, bold, italic, underline. Any weight above Normal, such as DemiBold, counts as
            // bold.
            if (fmt.isAnchor() && !fmt.anchorHref().isEmpty()) {
                open += QStringLiteral("<A href=\"%1\">").arg(fmt.anchorHref());
                close.prepend(QLatin1String("</A>"));
            }
            if (fmt.hasProperty(QTextFormat::FontWeight) && fmt.fontWeight() > QFont::Normal) {
                open += QLatin1String("<STRONG>");
                close.prepend(QLatin1String("</STRONG>"));
            }
            if (fmt.hasProperty(QTextFormat::FontItalic) && fmt.fontItalic()) {
                open += QLatin1String("<EM>");
                close.prepend(QLatin1String("</EM>"));
            }
            if (fmt.hasProperty(QTextFormat::TextUnderlineStyle) && fmt.fontUnderline()) {
                open += QLatin1String("<U>");
                close.prepend(QLatin1String("</U>"));
            }
            out += open + escapeText(f.text()) + close;
        }
        if (paragraphs)
            out += QLatin1String("</P>");
    }
    out += QLatin1String("</BODY>");
    return out;
}

// Each end stops at the first character above U+0020. A string made only of such characters gives
// an empty result.
QString TrimControls(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= ' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= ' ')
        --e;
    return s.mid(b, e - b);
}

QString ReadChatBody(const QString &bodyHtml)
{
    QString text = bodyHtml;
    // The inner HTML of the body.
    const qsizetype body = text.indexOf(QLatin1String("<BODY"));
    if (body >= 0) {
        // An opening such as <BODY class=...> is skipped up to its '>'. An opening with no '>'
        // leaves nothing.
        const qsizetype gt = text.indexOf(QLatin1Char('>'), body);
        text = gt < 0 ? QString() : text.mid(gt + 1);
    }
    const qsizetype bodyEnd = text.indexOf(QLatin1String("</BODY>"));
    if (bodyEnd >= 0)
        text.truncate(bodyEnd);
    // Only the first paragraph.
    const qsizetype p = text.indexOf(QLatin1String("<P>"));
    if (p >= 0) {
        // 3 is the length of "<P>". Without a "</P>" everything after the first "<P>" is kept.
        const qsizetype pEnd = text.indexOf(QLatin1String("</P>"), p + 3);
        text = pEnd < 0 ? text.mid(p + 3) : text.mid(p + 3, pEnd - p - 3);
    }
    // Removed outright, not turned into a blank.
    text.remove(QLatin1String("&nbsp;"), Qt::CaseInsensitive);

    // Emotion pictures become emotion codes.
    static const QLatin1String sourceEnd(".gif\">");
    QString out;
    QString rest = text;
    for (;;) {
        const qsizetype img = rest.indexOf(QLatin1String("<IMG"));
        if (img < 0)
            break;
        out += rest.left(img);
        rest = rest.mid(img + 4);
        const qsizetype tagEnd = rest.indexOf(QLatin1Char('>'));
        const qsizetype se = rest.indexOf(sourceEnd);
        if (tagEnd < 0)
            break; // a cut-off tag stays as text
        if (se < 0 || tagEnd < se + sourceEnd.size() - 1) {
            rest = rest.mid(tagEnd + 1); // a picture that is no emotion is left out
            continue;
        }
        out += emotionCodeFor(rest, se);
        rest = rest.mid(se + sourceEnd.size());
    }
    // Whatever follows the last picture tag is appended unchanged.
    text = out + rest;

    if (!text.isEmpty()) {
        // Trimming happens before soft breaks become blanks, so a break at either end survives as
        // a blank.
        text = TrimControls(text);
        text.replace(SoftBreak, QLatin1String(" "));
    }
    text = EscapeHtmlLine(text);
    // A body made only of blanks, for example a lone soft break, counts as nothing to send.
    if (text.trimmed().isEmpty())
        return QString();
    return text;
}

THtmlChatEdit::THtmlChatEdit(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setTabChangesFocus(true);
    // Pictures of the document are served through loadResource from m_pictures. After every edit,
    // the names of the pictures still in the document go to its sync.
    m_pictures = new TChatPictures(document(), viewport(), this);
    connect(document(), &QTextDocument::contentsChanged, this,
            [this] { m_pictures->sync(DocumentPictureNames(document())); });

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("EditMenu"));
    // Each item only calls the public operation of the same name, and that operation makes its own
    // m_hasDocument check.
    m_miSelectAll = m_menu->addAction(QStringLiteral("全选(Ctrl+A)"), this, &THtmlChatEdit::SelectAll);
    m_miCopy = m_menu->addAction(QStringLiteral("复制(Ctrl+C)"), this, &THtmlChatEdit::Copy);
    m_miPaste = m_menu->addAction(QStringLiteral("粘贴(Ctrl+V)"), this, &THtmlChatEdit::Paste);
    m_miCut = m_menu->addAction(QStringLiteral("剪切(Ctrl+X)"), this, &THtmlChatEdit::Cut);
    m_miClear = m_menu->addAction(QStringLiteral("清除(Ctrl+Q)"), this, &THtmlChatEdit::ClearText);
    m_miSelectAll->setObjectName(QStringLiteral("MISelectAll"));
    m_miCopy->setObjectName(QStringLiteral("MICopy"));
    m_miPaste->setObjectName(QStringLiteral("MIPaste"));
    m_miCut->setObjectName(QStringLiteral("MICut"));
    m_miClear->setObjectName(QStringLiteral("MIClear"));

    // The look of the default font style, 10 pt 宋体 in black, until the font bar says otherwise.
    QFont base(QStringLiteral("宋体"));
    base.setPointSize(10);
    setFont(base);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);

    // Comes last because it decides m_hasDocument; on failure the box stays read-only.
    LoadEditorPage();
}

THtmlChatEdit::~THtmlChatEdit()
{
    // Runs while the document and viewport that m_pictures was built on still exist.
    m_pictures->releaseAll();
}

void THtmlChatEdit::LoadEditorPage()
{
    TResDLL library(ProgramDir() + QStringLiteral("ResModule.rcc"));
    const std::optional<QByteArray> page = library.getStream(QStringLiteral("editor"), QStringLiteral("html"));
    m_hasDocument = page.has_value();
    setReadOnly(!m_hasDocument);
    if (!m_hasDocument)
        return;
    // A throwaway document is used only to read the page's background. The editor never shows the
    // page itself, so it starts empty.
    QTextDocument probe;
    probe.setHtml(DecodeResourcePage(*page));
    const QBrush background = probe.rootFrame()->frameFormat().background();
    if (background.style() != Qt::NoBrush) {
        QPalette pal = palette();
        pal.setBrush(QPalette::Base, background);
        setPalette(pal);
    }
    // The zero-delay timer fires only after the constructor has returned. A caller that sets
    // OnNavigateComplete2 right after construction therefore still gets the call.
    QTimer::singleShot(0, this, [this] {
        if (m_hasDocument && OnNavigateComplete2)
            OnNavigateComplete2(this);
    });
}

QString THtmlChatEdit::BodyHtml() const
{
    return SerializeChatBody(document(), ProgramDir());
}

QString THtmlChatEdit::readBody(bool empty)
{
    if (!m_hasDocument)
        return QString();
    // Read before ClearText, which would otherwise empty what is read.
    const QString outer = BodyHtml();
    if (empty) {
        ClearText();
        DebugLine(QStringLiteral("ReadChatInfo outerHtml:") + outer);
    }
    const QString body = ReadChatBody(outer);
    if (body.isEmpty() && empty)
        DebugLine(QStringLiteral("ReadChatInfo Result:"));
    return body;
}

QString THtmlChatEdit::ReadChatText()
{
    return readBody(true);
}

QString THtmlChatEdit::ReadChatInfo()
{
    const QString body = ReadChatText();
    if (body.isEmpty())
        return QString();
    // FontStyle is the wrapper that the last ApplyFont built.
    const QString info = WrapChatText(FontStyle, body);
    DebugLine(QStringLiteral("ReadChatInfo Result:") + info);
    return info;
}

int THtmlChatEdit::TextLength() const
{
    if (!m_hasDocument)
        return 0;
    // Runs the same steps as readBody without clearing, and counts GBK bytes. Each Chinese
    // character takes two bytes, so MaxLength 1000 allows about 500 of them.
    return gbk::byteLength(ReadChatBody(BodyHtml()));
}

void THtmlChatEdit::FocusEditor()
{
    if (m_hasDocument)
        setFocus(Qt::OtherFocusReason);
}

void THtmlChatEdit::InsertImage(const QString &folder, const QString &file)
{
    if (!m_hasDocument)
        return;
    FocusEditor();
    QTextImageFormat picture;
    // The folder is joined without a separator, so it must end in one. The picture goes in at the
    // cursor, centred on the text line.
    picture.setName(folder + file);
    picture.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    textCursor().insertImage(picture);
}

void THtmlChatEdit::InsertHtml(const QString &html)
{
    if (!m_hasDocument)
        return;
    FocusEditor();
    textCursor().insertHtml(html);
}

void THtmlChatEdit::SetHtml(const QString &html)
{
    if (m_hasDocument)
        setHtml(html);
}

void THtmlChatEdit::SetText(const QString &text)
{
    if (m_hasDocument)
        setPlainText(text);
}

void THtmlChatEdit::ClearText()
{
    if (m_hasDocument)
        clear();
}

void THtmlChatEdit::ApplyFont(int style, const QString &name, qint32 color, int size)
{
    if (!m_hasDocument)
        return;
    TChatFont font;
    font.name = name;
    font.size = size;
    font.color = color;
    // Each flag is tested on its own. Example: style 5 gives bold and underline.
    font.bold = style & fsBold;
    font.italic = style & fsItalic;
    font.underline = style & fsUnderline;
    ApplyFont(font);
}

void THtmlChatEdit::ApplyFont(const TChatFont &font)
{
    if (!m_hasDocument)
        return;
    QFont f(font.name);
    // A size of zero or less falls back to 9 pt.
    f.setPointSize(font.size > 0 ? font.size : 9);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    setFont(f);
    // The document's default font is set as well, so text already typed takes the style. The whole
    // box has one font, not runs.
    document()->setDefaultFont(f);
    const quint32 c = quint32(font.color);
    QPalette pal = palette();
    // Red sits in the low byte. Example: 0x0000FF gives pure red and 0xFF0000 pure blue.
    pal.setColor(QPalette::Text, QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff));
    setPalette(pal);
    FontStyle = ChatFontStyle(font);
}

void THtmlChatEdit::SelectAll()
{
    if (m_hasDocument && !document()->isEmpty())
        selectAll();
}

void THtmlChatEdit::Copy()
{
    if (m_hasDocument && textCursor().hasSelection())
        copy();
}

void THtmlChatEdit::Cut()
{
    if (m_hasDocument && textCursor().hasSelection())
        cut();
}

void THtmlChatEdit::Paste()
{
    if (!m_hasDocument)
        return;
    // The clipboard's plain text, at most PasteLimit GBK bytes, is inserted as HTML, so markup
    // written in that text takes effect.
    const QString text = gbk::cutText(QGuiApplication::clipboard()->text(), PasteLimit);
    if (text.isEmpty() || text.startsWith(QLatin1Char('\r')))
        return;
    InsertHtml(text);
}

QVariant THtmlChatEdit::loadResource(int type, const QUrl &name)
{
    // Every image the document asks for comes from m_pictures.
    return m_pictures->load(type, name);
}

bool THtmlChatEdit::event(QEvent *e)
{
    // Accepting the override keeps these keys from any window shortcut, so they reach
    // keyPressEvent instead.
    if (e->type() == QEvent::ShortcutOverride && isOwnKey(static_cast<QKeyEvent *>(e))) {
        e->accept();
        return true;
    }
    return QTextEdit::event(e);
}

void THtmlChatEdit::enterPressed()
{
    if (!OnEnterChat || !m_hasDocument)
        return;
    // An empty body sends nothing. Past MaxLength the user is warned and the text stays in the
    // box; only between 1 and MaxLength bytes does OnEnterChat run.
    const int n = TextLength();
    if (n > MaxLength) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("您输入的字数超过最大字符限制！"),
                        QMessageBox::Ok, this);
        box.exec();
    } else if (n > 0) {
        OnEnterChat(this);
    }
}

void THtmlChatEdit::keyPressEvent(QKeyEvent *e)
{
    // Enter with Shift but without Ctrl still sends. Ctrl+Enter inserts U+2028, which is later
    // written as SoftBreak and ends up as a blank in the chat text.
    if (isEnter(e)) {
        e->accept();
        if (isCtrl(e)) {
            if (m_hasDocument)
                textCursor().insertText(QString(QChar::LineSeparator));
        } else {
            enterPressed();
        }
        return;
    }
    if (isCtrl(e)) {
        switch (e->key()) {
        case Qt::Key_A: SelectAll(); e->accept(); return;
        case Qt::Key_C: Copy(); e->accept(); return;
        case Qt::Key_V: Paste(); e->accept(); return;
        case Qt::Key_X: Cut(); e->accept(); return;
        case Qt::Key_Q: ClearText(); e->accept(); return;
        case Qt::Key_F: e->accept(); return; // no find dialog
        default: break;
        }
    }
    QTextEdit::keyPressEvent(e);
}

QMenu *THtmlChatEdit::PreparePopup()
{
    QString text = document()->toPlainText();
    // Object characters are removed, so a box holding only pictures counts as having no text.
    text.remove(QChar(0xfffc));
    const bool hasText = m_hasDocument && !text.isEmpty();
    const bool hasSelection = m_hasDocument && !textCursor().selectedText().remove(QChar(0xfffc)).isEmpty();
    m_miSelectAll->setEnabled(hasText);
    m_miClear->setEnabled(hasText);
    m_miCopy->setEnabled(hasSelection);
    m_miCut->setEnabled(hasSelection);
    // Paste stays enabled without looking at the clipboard; Paste itself ignores empty text.
    m_miPaste->setEnabled(true);
    return m_menu;
}

void THtmlChatEdit::contextMenuEvent(QContextMenuEvent *e)
{
    e->accept();
    if (!m_hasDocument)
        return;
    // From the mouse, the menu opens at the current cursor position; from the keyboard, at the
    // event's position.
    PreparePopup()->popup(e->reason() == QContextMenuEvent::Mouse ? QCursor::pos() : e->globalPos());
}

void THtmlChatEdit::mouseDoubleClickEvent(QMouseEvent *e)
{
    // A right double-click is swallowed without selecting a word.
    if (e->button() == Qt::RightButton) {
        e->accept();
        return;
    }
    QTextEdit::mouseDoubleClickEvent(e);
}

bool THtmlChatEdit::canInsertFromMimeData(const QMimeData *source) const
{
    // Only plain text is accepted; drops of anything else are refused.
    return m_hasDocument && source->hasText();
}

void THtmlChatEdit::insertFromMimeData(const QMimeData *source)
{
    // Dropped (or otherwise inserted) data: only its plain text counts, inserted as HTML.
    if (!m_hasDocument || !source->hasText())
        return;
    // Empty text after the cut inserts nothing.
    const QString text = gbk::cutText(source->text(), PasteLimit);
    if (!text.isEmpty())
        InsertHtml(text);
}

void THtmlChatEdit::showEvent(QShowEvent *e)
{
    // m_pictures runs only while the box is shown; hideEvent pauses it again.
    m_pictures->setPaused(false);
    QTextEdit::showEvent(e);
}

void THtmlChatEdit::hideEvent(QHideEvent *e)
{
    m_pictures->setPaused(true);
    QTextEdit::hideEvent(e);
}
