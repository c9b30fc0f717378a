/*
 * Provides the chat font toolbar. TframeFont keeps the current font in m_font and its text form in
 * m_fontText. LoadFont adopts a font text and pushes it into the controls through setControls.
 * Each control's handler changes one field of m_font and calls changed, which rebuilds the text
 * and reports both through OnFontChanged. m_loading keeps the combo boxes' change signals silent
 * while setControls fills them, and colours are kept as Windows colour integers, converted at the
 * swatch and the dialog.
 */
#include "FontFrame.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

// Red is in the low byte, then green, then blue; the top byte is ignored. Example: 16744448
// (0xFF8000) gives red 0, green 128, blue 255.
QColor WindowsColor(qint32 value)
{
    const quint32 v = quint32(value);
    return QColor(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff);
}

qint32 WindowsColorValue(const QColor &colour)
{
    // The inverse of WindowsColor, with a top byte of 0; the colour's alpha is dropped.
    return qint32(quint32(colour.red()) | quint32(colour.green()) << 8 | quint32(colour.blue()) << 16);
}

const QList<int> &TframeFont::FontSizes()
{
    static const QList<int> sizes = {8, 9, 10, 11, 12, 14, 16, 18};
    return sizes;
}

TframeFont::TframeFont(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmFont"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(3);

    // Each style button is checkable, and its handler reads the checked state back into m_font.
    const auto toggle = [this](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFixedSize(24, 22);
        return b;
    };
    btnBold = toggle("btnBold", QStringLiteral("B"), QStringLiteral("粗体"));
    btnItalic = toggle("btnItalic", QStringLiteral("I"), QStringLiteral("斜体"));
    btnUnderline = toggle("btnUnderline", QStringLiteral("U"), QStringLiteral("下划线"));
    QFont f = btnBold->font();
    f.setBold(true);
    btnBold->setFont(f);
    f = btnItalic->font();
    f.setItalic(true);
    btnItalic->setFont(f);
    f = btnUnderline->font();
    f.setUnderline(true);
    btnUnderline->setFont(f);

    btnColor = new QToolButton(this);
    btnColor->setObjectName(QStringLiteral("btnColor"));
    btnColor->setToolTip(QStringLiteral("颜色"));
    btnColor->setAutoRaise(true);
    btnColor->setFixedSize(24, 22);

    cmbFontName = new QComboBox(this);
    cmbFontName->setObjectName(QStringLiteral("cmbFontName"));
    cmbFontName->setEditable(true);
    // NoInsert keeps typed text out of the item list, though the typed text still becomes
    // currentText.
    cmbFontName->setInsertPolicy(QComboBox::NoInsert);
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    families.removeDuplicates();
    cmbFontName->addItems(families);
    cmbFontName->setMinimumWidth(130);

    cmbFontSize = new QComboBox(this);
    cmbFontSize->setObjectName(QStringLiteral("cmbFontSize"));
    cmbFontSize->setEditable(true);
    cmbFontSize->setInsertPolicy(QComboBox::NoInsert);
    for (int size : FontSizes())
        cmbFontSize->addItem(QString::number(size));
    cmbFontSize->setFixedWidth(52);

    row->addWidget(btnBold);
    row->addWidget(btnItalic);
    row->addWidget(btnUnderline);
    row->addWidget(btnColor);
    row->addSpacing(4);
    row->addWidget(cmbFontName);
    row->addWidget(cmbFontSize);
    row->addStretch(1);

    connect(btnBold, &QToolButton::clicked, this, &TframeFont::btnBoldClick);
    connect(btnItalic, &QToolButton::clicked, this, &TframeFont::btnItalicClick);
    connect(btnUnderline, &QToolButton::clicked, this, &TframeFont::btnUnderlineClick);
    connect(btnColor, &QToolButton::clicked, this, &TframeFont::btnColorClick);
    // The m_loading check keeps setControls's own updates from being reported as user changes.
    connect(cmbFontName, &QComboBox::currentTextChanged, this, [this] {
        if (!m_loading)
            cmbFontNameChange();
    });
    connect(cmbFontSize, &QComboBox::currentTextChanged, this, [this] {
        if (!m_loading)
            cmbFontSizeChange();
    });
    setControls();
}

void TframeFont::LoadFont(const QString &fontText)
{
    // An empty text, or one ChatFontFromText rejects, leaves m_font and m_fontText unchanged; the
    // controls are refreshed either way.
    if (!fontText.isEmpty() && ChatFontFromText(fontText, m_font))
        m_fontText = fontText;
    setControls();
}

void TframeFont::setControls()
{
    m_loading = true;
    btnBold->setChecked(m_font.bold);
    btnItalic->setChecked(m_font.italic);
    btnUnderline->setChecked(m_font.underline);
    // A name missing from the families is inserted at the top so it can be selected; an empty name
    // adds nothing.
    if (cmbFontName->findText(m_font.name) < 0 && !m_font.name.isEmpty())
        cmbFontName->insertItem(0, m_font.name); // 宋体 is no installed family here, only a substitute
    cmbFontName->setCurrentIndex(cmbFontName->findText(m_font.name));
    // A size that is not one of the listed entries gives index -1, so no item is selected.
    cmbFontSize->setCurrentIndex(cmbFontSize->findText(QString::number(m_font.size)));
    updateColorButton();
    m_loading = false;
}

void TframeFont::updateColorButton()
{
    QPixmap swatch(16, 16);
    swatch.fill(Qt::transparent);
    QPainter p(&swatch);
    p.setPen(QColor(0x60, 0x70, 0x80));
    p.setBrush(WindowsColor(m_font.color));
    p.drawRect(1, 1, 13, 13);
    p.end();
    btnColor->setIcon(QIcon(swatch));
}

void TframeFont::changed()
{
    m_fontText = ChatFontToText(m_font);
    if (OnFontChanged)
        OnFontChanged(m_font, m_fontText);
}

void TframeFont::btnBoldClick()
{
    m_font.bold = btnBold->isChecked();
    changed();
}

void TframeFont::btnItalicClick()
{
    m_font.italic = btnItalic->isChecked();
    changed();
}

void TframeFont::btnUnderlineClick()
{
    m_font.underline = btnUnderline->isChecked();
    changed();
}

void TframeFont::btnColorClick()
{
    // The dialog is created on first use and reused after that; exec blocks until it closes, and a
    // cancel changes nothing.
    if (!dlgColor) {
        dlgColor = new QColorDialog(this);
        dlgColor->setObjectName(QStringLiteral("dlgColor"));
    }
    dlgColor->setCurrentColor(WindowsColor(m_font.color));
    if (dlgColor->exec() == QDialog::Accepted)
        ColorChosen(dlgColor->currentColor());
}

void TframeFont::ColorChosen(const QColor &colour)
{
    // Updates the swatch before reporting, so the button already shows the new colour when
    // OnFontChanged runs.
    m_font.color = WindowsColorValue(colour);
    updateColorButton();
    changed();
}

void TframeFont::cmbFontNameChange()
{
    m_font.name = cmbFontName->currentText();
    changed();
}

void TframeFont::cmbFontSizeChange()
{
    bool ok = false;
    const int size = cmbFontSize->currentText().trimmed().toInt(&ok);
    // A size that is not a number falls back to 8, and sizes outside the list are kept. Example: "
    // 13 " gives 13, "abc" gives 8.
    m_font.size = ok ? size : 8;
    changed();
}
