// The room window's emotions and colour words around a recording engine: the member rule of the picker, the
// "表情" button with the process's picker, the "彩字" menu and the room's switch, and received colour words,
// hostile ones included. The installed catalogues of the build's program folder are used.
#include "RoomWindowFixture.h"

#include "ColorWords.h"
#include "EmotionForm.h"
#include "EmotionFrame.h"
#include "HtmlChatEdit.h"
#include "ReplyEditForm.h"
#include "ReplyInputForm.h"
#include "RoomReplies.h"
#include "RoomEmotions.h"

#include <QActionGroup>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

using namespace roomemotions;

namespace {

// Fixture for the emotion tests; the picker is one instance for the whole process, so each test's
// teardown destroys it before the base fixture tears down the room, and the next test builds a
// fresh one.
class RoomEmotions : public RoomMenuAndMics
{
protected:
    void TearDown() override
    {
        TfrmEmotion::DestroyInstance();
        RoomMenuAndMics::TearDown();
    }
    TframeChatView *frame() const { return room->Chat().frameChatView(); }
    // Plain text of the public view, so markup that was shown as text can be found here character
    // for character.
    QString publicPage() const { return frame()->hcvPublic->document()->toPlainText(); }
    // Every link address and picture name of a view's document.
    static void scan(QTextDocument *doc, QStringList &links, QStringList &pictures)
    {
        // Walks every fragment of every block; a fragment that is both a link and a picture adds
        // to both lists.
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (f.isAnchor())
                    links.append(f.anchorHref());
                if (f.isImageFormat())
                    pictures.append(f.toImageFormat().name());
            }
    }
    // The mouse over a grid, and a click there, as the grid receives them.
    static void hover(TframeEmotion *f, const QPoint &pos)
    {
        // Positions are in the grid widget's own coordinates; the global position is mapped from
        // them, so both agree wherever the picker stands.
        QMouseEvent e(QEvent::MouseMove, QPointF(pos), QPointF(f->pbImgs->mapToGlobal(pos)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(f->pbImgs, &e);
    }
    static void click(TframeEmotion *f, const QPoint &pos)
    {
        // No press event is sent: the move picks the cell and the release alone makes the pick.
        hover(f, pos);
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(pos), QPointF(f->pbImgs->mapToGlobal(pos)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(f->pbImgs, &e);
    }
    void colorWord(int from, const QString &fromName, int to, const QString &toName, const QString &text)
    {
        // The tenth argument is the seal number; it is 0 here, and the seal test passes 1005 in
        // its place.
        room->OnColorWord(g(fromName).constData(), g(toName).constData(), g(text).constData(), from, to, 29, 0, 1, 1050,
                          0, 0);
    }
};

} // namespace

TEST_F(RoomEmotions, MemberFacesNeedALevelAboveOneAndAPaidRank)
{
    struct Case
    {
        QString type;
        int level, rank;
        bool refused;
    };
    // A member face (type "2") needs a level above 1 and a rank above 100: level 1 with rank 1010
    // is refused, and level 2 with rank 101 passes. Type "1" passes even with surrounding spaces.
    // "x" is checked like a member face. "" passes here only with a level and rank that would
    // qualify anyway.
    const QList<Case> cases = {
        {"2", 0, 0, true},        {"2", 1, 1010, true},  {"2", 50, 100, true}, {"2", 2, 101, false},
        {"2", 50, 1060, false},   {"1", 0, 0, false},    {" 1 ", 0, 0, false}, {"x", 50, 100, true},
        {"", 255, 2030, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.toStdString() + " level " + std::to_string(c.level) + " rank " + std::to_string(c.rank));
        EXPECT_EQ(MemberEmotionRefused(c.type, c.level, c.rank), c.refused);
        // The engine's user is set to the same level and rank, so the picker path and the pure
        // check decide alike.
        engine.me.RoomLevel = int16_t(c.level);
        engine.me.Rank = int16_t(c.rank);
        // Cleared each round, so ReadChatText shows only this round's pick.
        frame()->hceChat->ClearText();
        const int linesBefore = int(frame()->hcvPrivate->ShownLines().size());
        room->Chat().Emotions().EmotionPicked(QStringLiteral("73.gif"), c.type);
        if (c.refused) {
            EXPECT_TRUE(frame()->hcvPrivate->ShownLines().last().contains(QString::fromUtf8(MemberEmotionRefusal)));
            EXPECT_EQ(frame()->hceChat->ReadChatText(), QString()) << "nothing inserted";
        } else {
            EXPECT_EQ(frame()->hcvPrivate->ShownLines().size(), linesBefore);
            // The picture from the emotions folder reads back as its code.
            EXPECT_EQ(frame()->hceChat->ReadChatText(), QStringLiteral("\\e173"));
        }
    }
    // All nine rounds together recorded no engine call.
    EXPECT_EQ(engine.take(), QStringList()) << "picking sends nothing";
}

TEST_F(RoomEmotions, TheButtonOpensThePickerWhereTheMouseWentDown)
{
    engine.me.RoomLevel = 1;
    engine.me.Rank = 100; // a visitor
    TfrmEmotion *picker = room->Context().EmotionPicker();
    ASSERT_TRUE(picker);
    picker->FinishLoading();
    ASSERT_EQ(picker->TabCount(), 2);
    // The press stores the point, and the click opens the picker there, so its position equals the
    // press point (40,50).
    room->Chat().Emotions().btnSelectEmotionPress(QPoint(40, 50));
    room->Chat().Emotions().btnSelectEmotionClick();
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->pos(), QPoint(40, 50));
    // A standard face goes into the input box.
    TframeEmotion *standard = picker->Frame(0);
    // (45,15) is the second cell of the first row; the file 2.gif reads back as \e102, like 73.gif
    // as \e173.
    click(standard, QPoint(45, 15));
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(frame()->hceChat->ReadChatText(), QStringLiteral("\\e102"));
    // A member face is refused for the visitor.
    room->Chat().Emotions().btnSelectEmotionClick();
    picker->pgTab->setCurrentIndex(1);
    TframeEmotion *member = picker->Frame(1);
    click(member, QPoint(15, 15));
    EXPECT_TRUE(privatePage().contains(QString::fromUtf8(MemberEmotionRefusal)));
    EXPECT_EQ(frame()->hceChat->ReadChatText(), QString());
    // A closed room leaves the picker without an owner to call.
    room->Chat().Emotions().btnSelectEmotionClick();
    room->close();
    // Runs the deferred deletions, so the room is really gone before the picker is checked.
    flushDeletes();
    EXPECT_FALSE(picker->isVisible());
    // The pick callback is cleared, so a later pick calls nothing.
    EXPECT_FALSE(picker->OnPick);
}

TEST_F(RoomEmotions, ColourWordMenuSendsTheCodeWhenTheRoomAllowsIt)
{
    QMenu *menu = frame()->popColorWord;
    const QList<QAction *> items = menu->actions();
    // The menu mirrors the catalogue entry for entry, as checkable items of one exclusive group.
    ASSERT_EQ(items.size(), 12) << "the installed catalogue";
    EXPECT_EQ(items[2]->text(), room->Chat().Emotions().ColorWords()->entries.at(2)->name);
    EXPECT_TRUE(items[2]->isCheckable());
    ASSERT_TRUE(items[2]->actionGroup());
    EXPECT_TRUE(items[2]->actionGroup()->isExclusive());
    // "彩字" opens the menu; the user clicks its third item.
    QList<QMenu *> opened;
    // Records which menu the button asked for and still pops it up, so the click at the item's
    // geometry lands on a visible menu.
    frame()->PopupMenu = [&](QMenu *m) {
        opened.append(m);
        m->popup(QPoint(200, 200));
    };
    const auto choose = [&](QAction *item) {
        QTest::mouseClick(frame()->btnVIPEmotion, Qt::LeftButton);
        ASSERT_TRUE(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    };

    // A colour word goes through the room's send handler, like any chat line: public chat is on. The sender
    // sees it among his own lines, decoration included.
    engine.room.PubChatEnabled = 1;
    engine.room.AllowColorWord = 1;
    // Item index i sends code i+1: here items[2] with the target 小明 (500) sends \ColorWord3.
    frame()->SetChatTarget(Xiaoming, QStringLiteral("小明"));
    // Baseline for the private view; each later step adds exactly one line.
    const int echoes = int(frame()->hcvPrivate->ShownLines().size());
    choose(items[2]);
    EXPECT_EQ(opened, QList<QMenu *>{menu});
    EXPECT_EQ(engine.take(), QStringList{QStringLiteral("SendChat(500,小明,0,0,\\ColorWord3)")});
    ASSERT_EQ(frame()->hcvPrivate->ShownLines().size(), echoes + 1);
    const QString own = frame()->hcvPrivate->ShownLines().last();
    // The own line begins like any own echo to 小明 and carries the catalogue's decoration html.
    EXPECT_TRUE(own.startsWith(FormatOwnEcho(Xiaoming, QStringLiteral("小明"), false))) << own.toStdString();
    EXPECT_TRUE(own.contains(room->Chat().Emotions().ColorWords()->entries.at(2)->html)) << own.toStdString();

    // Refused by the room's switches: the refusal, and no line as if it had been sent.
    engine.room.PubChatEnabled = 0;
    // To everybody with public chat off: the refusal is the only new line, and nothing is sent.
    frame()->SetChatTarget(0, QStringLiteral("大家"));
    choose(items[4]);
    EXPECT_EQ(engine.take(), QStringList());
    EXPECT_EQ(frame()->hcvPrivate->ShownLines().size(), echoes + 2);
    EXPECT_TRUE(frame()->hcvPrivate->ShownLines().last().contains(QStringLiteral("本房间不允许公聊！")));
    // Public chat is on again, so the next refusal comes from the colour word switch alone.
    engine.room.PubChatEnabled = 1;

    engine.room.AllowColorWord = 0;
    // Triggered without the menu; with colour words off, even the last item (code 12) sends
    // nothing.
    items[11]->trigger();
    EXPECT_EQ(engine.take(), QStringList());
    EXPECT_TRUE(frame()->hcvPrivate->ShownLines().last().contains(QString::fromUtf8(ColorWordsBlocked)));
}

TEST_F(RoomEmotions, ReceivedColourWordsShowTheLocalCopyOnly)
{
    const QString folder = QStringLiteral(QV_PROGRAM_DIR "/ColorWord/");
    struct Case
    {
        const char *what;
        int to;
        QString toName, text;
        int word; // 0: nothing shown
    };
    // At most two digits follow the marker. "01" is 1, and "05" followed by markup is 5. One digit
    // followed by markup, zero, a sign, no digits or 13 (beyond the 12 entries) show nothing.
    const QList<Case> cases = {
        {"to everybody", 0, QStringLiteral("大家"), QStringLiteral("\\ColorWord3"), 3},
        {"to one user", Laowang, QStringLiteral("老王"), QStringLiteral("\\ColorWord12"), 12},
        {"a number the catalogue lacks", 0, QString(), QStringLiteral("\\ColorWord13"), 0},
        {"zero", 0, QString(), QStringLiteral("\\ColorWord0"), 0},
        {"a sign", 0, QString(), QStringLiteral("\\ColorWord-1"), 0},
        {"no digits", 0, QString(), QStringLiteral("\\ColorWordab"), 0},
        {"no marker", 0, QString(), QStringLiteral("你好"), 0},
        {"two digits are read: a leading zero is the same number", 0, QString(), QStringLiteral("\\ColorWord01"), 1},
        {"markup right after the number: no number", 0, QString(),
         QStringLiteral("\\ColorWord5<img src=\"http://evil.example/x.gif\">"), 0},
        {"markup after the two digits shows the catalogue's copy only", 0, QString(),
         QStringLiteral("\\ColorWord05<img src=\"http://evil.example/x.gif\"><script>alert(1)</script>"), 5},
        {"an emotion code after the number is not decoded", 0, QString(), QStringLiteral("\\ColorWord10\\e105"), 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The view is cleared each round, so before counts only lines left after the clear.
        frame()->hcvPublic->Clear();
        const int before = int(frame()->hcvPublic->ShownLines().size());
        colorWord(Xiaoming, QStringLiteral("小明"), c.to, c.toName, c.text);
        const QStringList lines = frame()->hcvPublic->ShownLines();
        if (!c.word) {
            EXPECT_EQ(lines.size(), before);
            continue;
        }
        ASSERT_EQ(lines.size(), before + 1);
        const QString line = lines.last();
        // The line shows the catalogue's own picture, e.g. word 3 as <folder>word3.gif, never text
        // from the message.
        EXPECT_TRUE(line.contains(QStringLiteral("<img src=\"%1word%2.gif\">").arg(folder).arg(c.word))) << line.toStdString();
        // A named receiver ends the 对 part inside the font tag; for everybody it reads 对 大家.
        EXPECT_TRUE(line.contains(c.to ? QStringLiteral(" 对 </FONT>") : QStringLiteral(" 对 大家 ")));
        // Neither the appended markup nor the \e105 after the number (which would be
        // Emotions/5.gif) reaches the line.
        EXPECT_FALSE(line.contains(QStringLiteral("evil")) || line.contains(QStringLiteral("script"))
                     || line.contains(QStringLiteral("Emotions/5.gif")));
        EXPECT_FALSE(line.contains(QStringLiteral("Seal/"))) << "seal number 0 is no seal";
    }
}

TEST_F(RoomEmotions, ARealSealShowsInTheColourWordLine)
{
    // Seal 1005 is expected to show once, as Seal/005.png, beside the colour word.
    room->OnColorWord(g(QStringLiteral("小明")).constData(), g(QStringLiteral("老王")).constData(), "\\ColorWord2", Xiaoming,
                      Laowang, 29, 0, 1, 1050, 1005, 0);
    const QString line = frame()->hcvPublic->ShownLines().last();
    EXPECT_EQ(line.count(QStringLiteral("Seal/")), 1) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("Seal/005.png\">"))) << line.toStdString();
}

TEST_F(RoomEmotions, HostileNamesStayText)
{
    const QStringList names = {
        QStringLiteral("<a href=\"javascript:alert(1)\">点我</a>"),
        QStringLiteral("坏人\" href=\"http://evil.example/"),
        QStringLiteral("<img src=\"http://evil.example/t.gif\">"),
        QStringLiteral("<img src=\"/etc/passwd\">"),
    };
    // Each hostile name is both sender and receiver, so both name positions are tested.
    for (const QString &name : names)
        colorWord(Xiaoming, name, Laowang, name, QStringLiteral("\\ColorWord2"));
    QStringList links, pictures;
    scan(frame()->hcvPublic->document(), links, pictures);
    // Names do produce links, and every one uses the id: scheme rather than anything taken from a
    // name.
    ASSERT_FALSE(links.isEmpty());
    for (const QString &link : links)
        EXPECT_TRUE(link.startsWith(QStringLiteral("id:"))) << link.toStdString();
    // The only pictures are the colour word's own (and badges or seals from the program folder).
    for (const QString &picture : pictures) {
        // Every picture lies in the program folder and resolves through ChatPicturePath there.
        EXPECT_TRUE(picture.startsWith(QStringLiteral(QV_PROGRAM_DIR "/"))) << picture.toStdString();
        EXPECT_FALSE(ChatPicturePath(picture, QStringLiteral(QV_PROGRAM_DIR "/")).isEmpty()) << picture.toStdString();
    }
    // The names are shown as typed.
    EXPECT_TRUE(publicPage().contains(QStringLiteral("<a href=\"javascript:alert(1)\">点我</a>")));
    EXPECT_TRUE(publicPage().contains(QStringLiteral("<img src=\"/etc/passwd\">")));
}

// "表情" of the reply input dialog (behind "编辑回复...") opens the room's picker where the mouse went down;
// a face picked goes into the dialog's box, and the reply keeps it as its code.
TEST_F(RoomEmotions, TheReplyInputDialogsEmotionButtonOpensThePicker)
{
    TfrmEmotion *picker = room->Context().EmotionPicker();
    ASSERT_TRUE(picker);
    picker->FinishLoading();
    TfrmReplyInput *input = room->Chat().Replies().ReplyEditForm()->InputForm();
    // Preset text stays in the box, so the picked code is checked with contains rather than
    // equality.
    input->SetReplyText(QStringLiteral("稍后回来"));
    input->show();
    QTest::mouseClick(input->btnEmotion, Qt::LeftButton);
    ASSERT_TRUE(picker->isVisible());
    click(picker->Frame(0), QPoint(45, 15));
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(input->hceInput->ReadChatText().contains(QStringLiteral("\\e102"))) << input->hceInput->ReadChatText().toStdString();
    input->hide();
}
