#pragma once
// The font bar of the chat frame and of the horn and notice dialogs: bold, italic, underline, colour,
// font name and size of one font, kept as a font text ("宋体,9,0,0,0,0", see ChatText.h). Every change
// the user makes rebuilds the font text and fires OnFontChanged.
#include "ChatText.h"

#include <QWidget>

#include <functional>

class QColorDialog;
class QComboBox;
class QToolButton;

class TframeFont : public QWidget
{
    Q_OBJECT
public:
    using TFontChangedEvent = std::function<void(const TChatFont &AFont, const QString &AFontText)>;

    explicit TframeFont(QWidget *parent = nullptr);

    // Reads a font text (an empty or malformed text keeps the current font) and sets the controls from
    // the font; fires nothing.
    void LoadFont(const QString &fontText);
    const TChatFont &Font() const { return m_font; }
    const QString &FontText() const { return m_fontText; }
    TFontChangedEvent OnFontChanged;

    QToolButton *btnBold;
    QToolButton *btnItalic;
    QToolButton *btnUnderline;
    QToolButton *btnColor;
    QComboBox *cmbFontName;
    QComboBox *cmbFontSize;

    // Handlers of the controls (a user change of each control runs one of them).
    void btnBoldClick();
    void btnItalicClick();
    void btnUnderlineClick();
    // Opens the colour dialog; OK takes its colour.
    void btnColorClick();
    // The colour the dialog returned.
    void ColorChosen(const QColor &colour);
    void cmbFontNameChange();
    void cmbFontSizeChange();

    // The sizes offered.
    static const QList<int> &FontSizes();

private:
    void changed();
    void updateColorButton();
    void setControls();

    TChatFont m_font;
    QString m_fontText = ChatFontToText(TChatFont{});
    QColorDialog *dlgColor = nullptr;
    bool m_loading = false;
};

// A Windows colour value (red in the low byte) and back.
QColor WindowsColor(qint32 value);
qint32 WindowsColorValue(const QColor &colour);
