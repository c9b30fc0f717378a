/*
 * Builds the shared body of the notice dialogs: the subclass's top area, the input box, the font
 * bar and the button row, configured by TSetup. The font text comes from one of three TUserFont
 * fields, chosen by the font key. An empty field falls back to DefaultFontText. The font goes into
 * the font bar and the input box, and each change is written back to that field and to the
 * settings. Send checks the length before reading the text, and fire hands it to the subclass.
 */
#include "NoticeDialog.h"

#include "FontFrame.h"
#include "HtmlChatEdit.h"

#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>

TNoticeDialog::TNoticeDialog(const TSetup &setup, TUserFont *fonts, const TUserSettings &settings, QWidget *parent)
    : QDialog(parent)
    , m_setup(setup)
    , m_fontKey(setup.fontKey)
    , m_maxLength(setup.maxLength)
    , m_fonts(fonts)
    , m_settings(settings)
{
    setWindowTitle(setup.caption);
    setModal(false);
    hceInput = new THtmlChatEdit(this);
    hceInput->setObjectName(QStringLiteral("hceInput"));
    // The dialog checks the limit itself on sending (with its own box), also for Enter.
    hceInput->MaxLength = INT_MAX;
    hceInput->setMinimumSize(380, 100);
    pnlFont = new QWidget(this);
    pnlFont->setObjectName(QStringLiteral("pnlFont"));
    frmFont = new TframeFont(pnlFont);
    auto *fontRow = new QHBoxLayout(pnlFont);
    fontRow->setContentsMargins(0, 0, 0, 0);
    fontRow->addWidget(frmFont);
    fontRow->addStretch(1);

    m_top = new QVBoxLayout;
    m_buttons = new QHBoxLayout;
    auto *column = new QVBoxLayout(this);
    column->addLayout(m_top);
    column->addWidget(hceInput, 1);
    column->addWidget(pnlFont);
    column->addLayout(m_buttons);

    if (setup.enterSends)
        hceInput->OnEnterChat = [this](THtmlChatEdit *) { Send(); };
    // The editor page has to load before prepareInput, which clears the page and applies the font
    // to it.
    hceInput->LoadEditorPage();
    prepareInput();
    // When fontBarShown is false, the bar starts hidden, and a dialog with "字体" shows it through
    // btn2Click.
    pnlFont->setVisible(setup.fontBarShown);
}

void TNoticeDialog::addFontAndEmotionButtons()
{
    btn2 = new QPushButton(QStringLiteral("字体"), this);
    btn2->setObjectName(QStringLiteral("btn2"));
    btnEmotion = new QPushButton(QStringLiteral("表情"), this);
    btnEmotion->setObjectName(QStringLiteral("btnEmotion"));
    // Inserted at positions 0 and 1, so these buttons stay at the left of whatever the subclass
    // adds to the row.
    m_buttons->insertWidget(0, btn2);
    m_buttons->insertWidget(1, btnEmotion);
    connect(btn2, &QPushButton::clicked, this, &TNoticeDialog::btn2Click);
    // The cursor is recorded on press, because clicked fires on release after the mouse may have
    // moved. The picker opens at the press point.
    connect(btnEmotion, &QPushButton::pressed, this, [this] { m_emotionAt = QCursor::pos(); });
    connect(btnEmotion, &QPushButton::clicked, this, [this] {
        if (OnSelectEmotion)
            OnSelectEmotion(m_emotionAt);
    });
}

QString *TNoticeDialog::storedFontField() const
{
    if (!m_fonts)
        return nullptr;
    // Any key other than "Laba" and "RoomNotice", even an empty one, uses SystemNotice.
    if (m_fontKey == QLatin1String("Laba"))
        return &m_fonts->Laba;
    if (m_fontKey == QLatin1String("RoomNotice"))
        return &m_fonts->RoomNotice;
    return &m_fonts->SystemNotice;
}

QString TNoticeDialog::StoredFont() const
{
    const QString *f = storedFontField();
    return f && !f->isEmpty() ? *f : QString::fromUtf8(DefaultFontText);
}

// The input box, once its page is there: empty, the stored font in the font bar and on the box.
void TNoticeDialog::prepareInput()
{
    hceInput->ClearText();
    frmFont->LoadFont(StoredFont());
    frmFont->OnFontChanged = [this](const TChatFont &font, const QString &text) { fontChanged(font, text); };
    // For the horn, the size box is hidden and size 10 is forced both here and in fontChanged, so
    // the bar's stored size never reaches the input box.
    if (m_setup.fixedSize10)
        frmFont->cmbFontSize->hide();
    TChatFont font = frmFont->Font();
    if (m_setup.fixedSize10)
        font.size = 10;
    hceInput->ApplyFont(font);
}

void TNoticeDialog::fontChanged(const TChatFont &changed, const QString &fontText)
{
    TChatFont font = changed;
    if (m_setup.fixedSize10)
        font.size = 10;
    hceInput->ApplyFont(font);
    QString *stored = storedFontField();
    // If there is no font store or the text is unchanged, nothing is written, so repeated
    // identical changes do not rewrite the settings.
    if (!stored || fontText == *stored)
        return;
    *stored = fontText;
    // Stores the change through the dialog's own TUserSettings object under its font key, "Laba"
    // for the horn.
    m_settings.WriteFont(m_fontKey, fontText);
}

void TNoticeDialog::btn2Click()
{
    // isHidden is the widget's own flag, so this toggles correctly even while the dialog itself is
    // not shown.
    pnlFont->setVisible(pnlFont->isHidden());
}

void TNoticeDialog::InsertEmotion(const QString &folder, const QString &file)
{
    hceInput->InsertImage(folder, file);
}

void TNoticeDialog::Send()
{
    // Example: with a limit of 200, a 201-byte text opens the box and keeps the text, while 200
    // bytes goes through.
    if (hceInput->TextLength() > m_maxLength) {
        // Opened without a loop of its own: the dialog may be sending from a relay inside an engine callback.
        auto *box = new QMessageBox(m_setup.tooLongIsError ? QMessageBox::Critical : QMessageBox::Warning,
                                    m_setup.tooLongIsError ? QStringLiteral("错误") : QStringLiteral("提示"),
                                    TooLongText(), QMessageBox::Ok, this);
        // The box deletes itself when dismissed, and open() returns at once, so Send does not wait
        // for it.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    const QString text = hceInput->ReadChatInfo();
    // An empty text is not passed to the dialog's send event.
    if (!text.isEmpty())
        fire(text);
}
