#pragma once
// A small hint window that follows the pointer: font 宋体 9 points on the application's hint colours
// (QToolTip's palette), shown just below the pointer (moved down by the cursor's height) and never
// activated. It draws itself, so style sheets meant for labels do not change it.
#include <QWidget>

class THintWindow : public QWidget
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
    // The lines drawn.
    QStringList Lines() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
