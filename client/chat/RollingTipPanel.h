#pragma once
// A rolling tip strip of the chat frame: one line of HTML that scrolls from right to left through the strip,
// 2 pixels every 90 ms, and starts again at the right edge when it has left the strip. White, no margin, no
// scroll bars, 10 pt 宋体, never wrapped; no context menu, no keyboard focus, links inert. ShowTip replaces
// the whole content, so a tip brings its own layout. Pictures come only from the program folder and the
// resource library (LoadSafeResource), never from another path or the network.
#include <QFrame>
#include <QString>

class QTextDocument;
class QTimer;

class TRollingTipPanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr int ScrollAmount = 2; // pixels per step
    static constexpr int ScrollDelay = 90; // milliseconds per step

    explicit TRollingTipPanel(QWidget *parent = nullptr);

    void ShowTip(const QString &html);

    // State, for tests and screenshots.
    const QString &TipHtml() const { return m_html; }
    QTextDocument *Document() const { return m_doc; }
    int Offset() const { return m_offset; }
    bool Rolling() const;
    // One step of the marquee.
    void Step();
    // Puts the tip's start at x (a still picture shows the tip from there).
    void SetOffset(int x);

    QSize sizeHint() const override { return QSize(200, 50); }

protected:
    void paintEvent(QPaintEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void updateTimer();

    QTextDocument *m_doc;
    QTimer *m_timer;
    QString m_html;
    int m_offset = 0;
};
