#pragma once
// The room note strip at the top of the room window: the note the room's masters wrote, as a page of its
// own. Links never navigate, there is no context menu, and pictures come only from the program folder and
// the resource library (TSafeTextBrowser).
#include "SafeDocuments.h"

#include <QString>

class THTMLRoomNote : public TSafeTextBrowser
{
public:
    explicit THTMLRoomNote(QWidget *parent = nullptr);

    // The background: the picture at `picturePath` (11 pt text) when the path is not empty, else the colour
    // (10 pt text). Text is black; no horizontal scroll bar.
    void InitNote(const QString &picturePath, const QString &colour);
    // The given HTML becomes the whole page. The strip takes the height of the whole note, from one line up
    // to MaxNoteHeight; a longer note scrolls (wheel or scroll bar).
    void SetNote(const QString &html);
    const QString &NoteHtml() const { return m_html; }

    static constexpr int MaxNoteHeight = 66;

protected:
    void contextMenuEvent(QContextMenuEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void fitToNote();

private:
    QString m_html;
};
