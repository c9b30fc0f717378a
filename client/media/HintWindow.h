#pragma once
// A small hint window that follows the pointer: font 宋体 9 points on the application's hint colours,
// shown just below the pointer (moved down by the cursor's height) and never activated.
#include <QLabel>

class THintWindow : public QLabel
{
    Q_OBJECT
public:
    explicit THintWindow(QWidget *parent = nullptr);

    // Shows `text` with the window's top-left corner at `globalPos` moved down by `cursorHeight`.
    // A carriage return in the text starts a new line.
    void ShowHint(const QString &text, const QPoint &globalPos, int cursorHeight);
    void HideHint();
    // The text last shown, carriage returns kept.
    const QString &HintText() const { return m_text; }

private:
    QString m_text;
};
