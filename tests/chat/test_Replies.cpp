// The reply lists of "Reply.dat" and their two dialogs, driven through their controls.
#include "ChatFixture.h"
#include "Gbk.h"
#include "HtmlChatEdit.h"
#include "IniFile.h"
#include "Reply.h"
#include "ReplyEditForm.h"
#include "ReplyInputForm.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using chatfixture::ProgramFolder;

namespace {

QStringList captions(const QMenu &menu)
{
    QStringList out;
    for (const QAction *a : menu.actions())
        out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Runs `step` once the next modal window is up (the dialog's own loop), and records and closes every message
// box that shows meanwhile.
struct ModalDriver
{
    QStringList boxes;
    QTimer timer;
    std::function<void()> step;
    ModalDriver()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (box && box->isVisible() && !box->property("seen").toBool()) {
                    box->setProperty("seen", true);
                    boxes.append(box->windowTitle() + "|" + box->text());
                    QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
                    return;
                }
            }
            if (step && QApplication::activeModalWidget()) {
                auto s = std::move(step);
                step = nullptr;
                s();
            }
        });
        timer.start();
    }
};

} // namespace

// The file's sections: a missing file gives empty lists whose menus hold only the separator and the editor
// item; a save after deleting the second of three texts leaves keys "1" and "2" only; other sections and the
// texts with emotion codes survive; the file is replaced whole, never left half written.
TEST(Reply, ListsLoadSaveAndBuildTheirMenus)
{
    ProgramFolder folder;
    const QString file = folder.path("Reply.dat");
    TReply quick(TReply::ShortCut, file);
    EXPECT_EQ(quick.Count(), 0);
    QMenu menu;
    quick.BuildMenu(&menu);
    EXPECT_EQ(captions(menu), QStringList({"-", "编辑回复..."}));

    ASSERT_TRUE(folder.put("Reply.dat", gbk::encode(QStringLiteral(
                                            "[Auto]\r\n1=我不在\r\n[ShortCut]\r\n1=你好\r\n2=欢迎光临\\e105\r\n3=再见\r\n"))));
    quick.LoadReplies();
    TReply autos(TReply::Auto, file);
    EXPECT_EQ(quick.Texts(), QStringList({"你好", "欢迎光临\\e105", "再见"}));
    EXPECT_EQ(autos.Texts(), QStringList({"我不在"}));
    EXPECT_EQ(quick.GetReply(2), "再见");
    EXPECT_EQ(quick.GetReply(3), "");
    EXPECT_EQ(quick.GetReply(-1), "");

    quick.SetTexts({"你好", "再见"});
    ASSERT_TRUE(quick.SaveReplies());
    const IniFile ini(file);
    EXPECT_EQ(ini.keys("ShortCut"), QStringList({"1", "2"}));
    EXPECT_EQ(ini.readString("ShortCut", "2"), "再见");
    EXPECT_EQ(ini.readString("Auto", "1"), "我不在") << "the other list is kept";
    EXPECT_FALSE(QFileInfo::exists(file + ".tmp"));
    TReply reread(TReply::ShortCut, file);
    EXPECT_EQ(reread.Texts(), QStringList({"你好", "再见"}));

    // A file that cannot be replaced: false, and the old file is untouched.
    const QByteArray before = [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    ASSERT_TRUE(QDir().mkpath(file + ".tmp/blocker")); // the temporary name is taken by a folder
    quick.SetTexts({"丢失"});
    EXPECT_FALSE(quick.SaveReplies());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    QDir(file + ".tmp").removeRecursively();

    // A new file is created by the first save, even of an empty list.
    TReply fresh(TReply::Auto, folder.path("new/Reply.dat"));
    QDir().mkpath(folder.path("new"));
    EXPECT_TRUE(fresh.SaveReplies());
    EXPECT_TRUE(IniFile(folder.path("new/Reply.dat")).sectionExists("Auto"));
}

// Menu captions: texts of 24 bytes or more are cut at the first character boundary at or after byte 21 and
// get "..."; shorter ones stay; '&' shows as itself. The items are radio items, at most one ticked.
TEST(Reply, MenuCaptionsAreShortenedAndItemsAreExclusive)
{
    const struct
    {
        QString text, caption;
    } cases[] = {
        {QString(30, QChar(0x4E2D)), QString(11, QChar(0x4E2D)) + "..."},
        {QString(11, QChar(0x4E2D)), QString(11, QChar(0x4E2D))},   // 22 bytes
        {QString(12, QChar(0x4E2D)), QString(11, QChar(0x4E2D)) + "..."}, // 24 bytes
        {QString(23, QLatin1Char('a')), QString(23, QLatin1Char('a'))},
        {QString(24, QLatin1Char('a')), QString(21, QLatin1Char('a')) + "..."},
        {QStringLiteral("a&b"), QStringLiteral("a&&b")},
    };
    ProgramFolder folder;
    TReply list(TReply::Auto, folder.path("Reply.dat"));
    QStringList texts;
    for (const auto &c : cases) {
        EXPECT_EQ(ReplyMenuCaption(c.text), c.caption) << c.text.toStdString();
        texts.append(c.text);
    }
    list.SetTexts(texts);
    QMenu menu;
    list.BuildMenu(&menu);
    list.BuildMenu(&menu); // rebuilding replaces the items
    ASSERT_EQ(menu.actions().size(), int(std::size(cases)) + 2);
    menu.actions()[0]->trigger();
    menu.actions()[1]->trigger();
    EXPECT_FALSE(menu.actions()[0]->isChecked());
    EXPECT_TRUE(menu.actions()[1]->isChecked());
    menu.actions()[1]->trigger();
    EXPECT_FALSE(menu.actions()[1]->isChecked()) << "the ticked item chosen again is unticked";
    EXPECT_EQ(menu.actions().last()->text(), "编辑回复...");
}

// The input dialog: the text shows with its emotions as pictures once the dialog is up; "确定" gives the chat
// text without font wrapper, "取消" nothing; more than 200 bytes gives the warning and nothing.
TEST(ReplyInput, ExecuteReturnsTheTextOnlyWhenConfirmedAndShortEnough)
{
    ProgramFolder folder;
    TfrmReplyInput input;
    ModalDriver driver;
    QString text;

    input.SetReplyText(QStringLiteral("欢迎\\e105光临"));
    EXPECT_TRUE(input.PendingHtml().contains("<img", Qt::CaseInsensitive));
    bool sawPicture = false;
    driver.step = [&] {
        QTest::qWait(150); // the fill timer
        for (QTextBlock b = input.hceInput->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                sawPicture |= it.fragment().charFormat().isImageFormat();
        input.btnConfirm->click();
    };
    input.Execute(text);
    EXPECT_TRUE(sawPicture);
    EXPECT_EQ(text, "欢迎\\e105光临");

    input.SetReplyText(QStringLiteral("不要了"));
    driver.step = [&] { input.btnCancel->click(); };
    input.Execute(text);
    EXPECT_EQ(text, "");

    input.SetReplyText(QString(100, QChar(0x4E2D)));
    driver.step = [&] { QTest::qWait(150); QTest::keyClick(input.hceInput, Qt::Key_Return); };
    input.Execute(text);
    EXPECT_EQ(text, QString(100, QChar(0x4E2D))) << "Enter presses 确定";
    EXPECT_TRUE(driver.boxes.isEmpty());

    input.SetReplyText(QString(201, QLatin1Char('x')));
    driver.step = [&] { QTest::qWait(150); input.btnConfirm->click(); };
    input.Execute(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(driver.boxes, QStringList({"提示|回复限制长度为200字符，您输入的字符数超过了此长度"}));
}

// The list editor: add, modify and delete act on the focused item; "确定" saves the list and
// closes with OK; "取消" saves nothing.
TEST(ReplyEdit, AddModifyDeleteAndConfirm)
{
    ProgramFolder folder;
    TReply list(TReply::ShortCut, folder.path("Reply.dat"));
    list.SetTexts({"一", "二", "三"});
    TfrmReplyEdit edit;
    QStringList answers;
    QStringList asked;
    edit.AskText = [&](const QString &old) {
        asked.append(old);
        return answers.isEmpty() ? QString() : answers.takeFirst();
    };
    edit.SetReplies(&list);
    ASSERT_EQ(edit.lvReply->count(), 3);

    answers = {"四"};
    edit.btnAdd->click();
    ASSERT_EQ(edit.lvReply->count(), 4);
    EXPECT_EQ(edit.lvReply->currentRow(), 3);
    EXPECT_TRUE(edit.lvReply->item(3)->isSelected());
    edit.btnAdd->click(); // an empty answer adds nothing
    EXPECT_EQ(edit.lvReply->count(), 4);

    edit.lvReply->setCurrentRow(1);
    answers = {"二改"};
    edit.btnModify->click();
    EXPECT_EQ(asked.last(), "二");
    EXPECT_EQ(edit.lvReply->item(1)->text(), "二改");
    edit.btnModify->click(); // cancelled: the text stays
    EXPECT_EQ(edit.lvReply->item(1)->text(), "二改");

    edit.btnDelete->click();
    EXPECT_EQ(edit.lvReply->count(), 3);
    EXPECT_EQ(edit.lvReply->currentRow(), 1) << "the item now at that place";
    EXPECT_EQ(edit.lvReply->item(1)->text(), "三");
    edit.lvReply->setCurrentRow(2);
    edit.btnDelete->click();
    EXPECT_EQ(edit.lvReply->currentRow(), 1) << "the new last item after deleting the last";

    edit.btnCancel->click();
    EXPECT_FALSE(QFileInfo::exists(folder.path("Reply.dat"))) << "取消 saves nothing";
    EXPECT_EQ(list.Count(), 3);

    edit.btnConfirm->click();
    EXPECT_EQ(edit.result(), int(QDialog::Accepted));
    EXPECT_EQ(list.Texts(), QStringList({"一", "三"}));
    EXPECT_EQ(TReply(TReply::ShortCut, folder.path("Reply.dat")).Texts(), QStringList({"一", "三"}));
}
