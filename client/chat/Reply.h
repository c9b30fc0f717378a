#pragma once
// A list of prepared texts of the chat frame: the quick replies sent with one click from the send button's
// menu (section "ShortCut") or the auto replies the room answers with (section "Auto"), kept in "Reply.dat",
// an INI file whose section holds the texts under the keys "1", "2", "3", ... in list order.
//
// A text is a chat text without font wrapper: escaped text with emotion codes, at most 200 bytes.
#include <QString>
#include <QStringList>

class QListWidget;
class QMenu;

class TReply
{
public:
    enum Kind { ShortCut = 0, Auto = 1 };

    // Reads the list of `kind` from `fileName` (the user's data folder + "Reply.dat" in the room).
    TReply(Kind kind, const QString &fileName);

    // When the file exists: the list becomes the values of the section's keys in file order. A missing file
    // leaves the list as it is.
    void LoadReplies();
    // Rewrites the section with the list under "1".."n". The file is replaced in one step (a temporary file
    // renamed over it), so a failure leaves the old file whole. False when it could not be written.
    bool SaveReplies();

    // Text i, or empty when there is none.
    QString GetReply(int i) const;
    int Count() const { return int(m_texts.size()); }
    const QStringList &Texts() const { return m_texts; }
    void SetTexts(const QStringList &texts) { m_texts = texts; }
    QString Section() const;
    const QString &FileName() const { return m_fileName; }

    // One item per text.
    void FillListView(QListWidget *view) const;
    // The item texts in order become the list, then SaveReplies.
    bool ReadListView(const QListWidget *view);
    // Empties the menu and fills it: one radio item per text (exclusive, none ticked, data = its index),
    // captioned with ShortenText(text, 24); a separator; "编辑回复...".
    void BuildMenu(QMenu *menu) const;

    static constexpr int MaxTextBytes = 200;
    static constexpr int MenuCaptionBytes = 24;

private:
    Kind m_kind;
    QString m_fileName;
    QStringList m_texts;
};

// The menu caption of a reply text: ShortenText(text, 24) with '&' doubled (no accelerator).
QString ReplyMenuCaption(const QString &text);
