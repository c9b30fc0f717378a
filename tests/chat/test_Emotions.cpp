// The emotion catalogue and the picker: the catalogue's reading rules, the grid's page arithmetic, and the
// picker window driven through its controls (tabs, paging, hover preview and name hint, picking, closing).
#include "ChatFixture.h"
#include "EmotionForm.h"
#include "EmotionFrame.h"
#include "Gbk.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using chatfixture::ProgramFolder;
using namespace emotionpicker;

namespace {

QString faceXml(const QString &body)
{
    // A GBK-declared document with the root <Faces>, the form of "faceconfig.xml".
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Faces>") + body + QStringLiteral("</Faces>");
}

QString fc(const QString &file, const QString &type, const QString &name)
{
    // One face element: FP is the file, nType the type and FN the name.
    return QStringLiteral("<FC><FP>%1</FP><nType>%2</nType><FN>%3</FN></FC>").arg(file, type, name);
}

QByteArray smallGif(int n)
{
    // A two-frame 24×24 animated GIF whose square position and hue (n × 37 degrees) vary with n,
    // so the faces differ from each other.
    QImage a(24, 24, QImage::Format_ARGB32), b(24, 24, QImage::Format_ARGB32);
    a.fill(Qt::transparent);
    b.fill(Qt::transparent);
    QPainter pa(&a), pb(&b);
    pa.fillRect(2 + n % 10, 2, 8, 8, QColor::fromHsv((n * 37) % 360, 255, 220));
    pb.fillRect(12, 12 - n % 10 / 2, 8, 8, QColor::fromHsv((n * 37) % 360, 255, 160));
    return chatfixture::makeGif({a, b});
}

} // namespace

TEST(EmotionCatalogue, ReadsGroupsAndFacesByTheRules)
{
    const QString tabs = QStringLiteral("<FaceTab><nType>1</nType><TabName>默认</TabName></FaceTab>"
                                        "<FaceTab><nType>2</nType><TabName>会员</TabName></FaceTab>");
    struct Case
    {
        const char *what;
        QString xml;
        int groups;
        QStringList files; // file, type, name per face
    };
    // In the cut case the file keeps 10 bytes, the type 2, and the name ten two-byte characters.
    const QList<Case> cases = {
        {"groups and faces in file order", faceXml(tabs + fc("1.gif", "1", "微笑") + fc("61.gif", "2", "猫咪")), 2,
         {"1.gif", "1", "微笑", "61.gif", "2", "猫咪"}},
        {"texts are trimmed", faceXml(tabs + fc(" 2.gif ", " 1 ", " 大笑 ")), 2, {"2.gif", "1", "大笑"}},
        {"longer texts are cut to their byte counts",
         faceXml(tabs + fc("12345678901.gif", "123", "一二三四五六七八九十十一")), 2,
         {"1234567890", "12", "一二三四五六七八九十"}},
        {"names are compared exactly: fc and Fc are no faces",
         faceXml(tabs + QStringLiteral("<fc><FP>1.gif</FP></fc><Fc><FP>2.gif</FP></Fc>") + fc("3.gif", "1", "")), 2,
         {"3.gif", "1", ""}},
        {"only direct children count",
         faceXml(QStringLiteral("<Group>") + tabs + fc("1.gif", "1", "x") + QStringLiteral("</Group>")), 0, {}},
        {"an unclosed root reads as empty", QStringLiteral("<Faces>") + tabs + fc("1.gif", "1", "x"), 0, {}},
        {"no text at all", QString(), 0, {}},
        {"a face without children keeps empty texts", faceXml(QStringLiteral("<FC/>")), 0, {"", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TEmotionManager m;
        LoadFacesFromText(m, c.xml);
        // loaded is set for every input, even empty or broken text.
        EXPECT_TRUE(m.loaded);
        EXPECT_EQ(m.groups.count(), c.groups);
        QStringList got;
        for (int i = 0; i < m.faces.count(); ++i)
            got << m.faces.at(i)->fileName << m.faces.at(i)->type << m.faces.at(i)->name;
        EXPECT_EQ(got, c.files);
    }
}

TEST(EmotionCatalogue, MissingOrBrokenFileGivesAnEmptyCatalogue)
{
    ProgramFolder folder;
    TEmotionManager missing;
    LoadFaces(missing, folder.path(QStringLiteral("emotions/")));
    EXPECT_TRUE(missing.loaded);
    EXPECT_EQ(missing.faces.count() + missing.groups.count(), 0);
    ASSERT_TRUE(folder.put(QStringLiteral("emotions/faceconfig.xml"),
                           gbk::encode(faceXml(fc("1.gif", "1", "微笑"))).left(40)));
    TEmotionManager truncated;
    LoadFaces(truncated, folder.path(QStringLiteral("emotions/")));
    EXPECT_TRUE(truncated.loaded);
    EXPECT_EQ(truncated.faces.count(), 0);
    // The file is GBK.
    ASSERT_TRUE(folder.put(QStringLiteral("emotions/faceconfig.xml"), gbk::encode(faceXml(fc("1.gif", "1", "微笑")))));
    TEmotionManager good;
    LoadFaces(good, folder.path(QStringLiteral("emotions/")));
    ASSERT_EQ(good.faces.count(), 1);
    EXPECT_EQ(good.faces.at(0)->name, QStringLiteral("微笑"));
}

TEST(EmotionCatalogue, TypesSelectTabsAndMembership)
{
    // The type is trimmed; text that is no number, or empty text, gives tab 1. Every type except
    // "1" counts as member, "0" included.
    const QList<std::tuple<QString, int, bool>> cases = {
        {"1", 1, false}, {"2", 2, true}, {" 1 ", 1, false}, {"x", 1, true}, {"", 1, true}, {"0", 0, true}, {"12", 12, true},
    };
    for (const auto &[type, tab, member] : cases) {
        EXPECT_EQ(EmotionTabNumber(type), tab) << type.toStdString();
        EXPECT_EQ(IsMemberEmotion(type), member) << type.toStdString();
    }
}

TEST(EmotionGrid, PageArithmetic)
{
    // 90 faces fit on a page, so 91 faces need 2 pages and 181 need 3.
    for (const auto &[faces, pages] : QList<std::pair<int, int>>{{0, 0}, {1, 1}, {90, 1}, {91, 2}, {180, 2}, {181, 3}})
        EXPECT_EQ(PageCount(faces), pages) << faces;
    // Cells are 30 pixels, 15 columns by 6 rows: index = page × 90 + (y / 30) × 15 + x / 30, e.g.
    // (45, 45) on page 2 gives 180 + 15 + 1 = 196; x of 450 or more, y of 180 or more, or a
    // negative x gives -1.
    const QList<std::tuple<int, int, int, int>> hot = {
        {0, 0, 0, 0}, {29, 29, 0, 0}, {30, 0, 0, 1}, {449, 0, 0, 14}, {0, 30, 0, 15}, {449, 179, 0, 89},
        {0, 0, 1, 90}, {45, 45, 2, 196}, {450, 0, 0, -1}, {0, 180, 0, -1}, {-1, 5, 0, -1},
    };
    for (const auto &[x, y, page, index] : hot)
        EXPECT_EQ(HotIndex(x, y, page), index) << x << "," << y << " page " << page;
    // On the strip, page p starts at x = 450p and each cell is offset by 3: face 16 is column 1,
    // row 1, at (33, 33), and face 90 is at (453, 3).
    EXPECT_EQ(StripPosition(0), QPoint(3, 3));
    EXPECT_EQ(StripPosition(16), QPoint(33, 33));
    EXPECT_EQ(StripPosition(89), QPoint(14 * 30 + 3, 5 * 30 + 3));
    EXPECT_EQ(StripPosition(90), QPoint(450 + 3, 3));
    // Columns 0-3 put the preview on the right, 11-14 on the left, the middle keeps its place.
    for (int column = 0; column < 15; ++column)
        EXPECT_EQ(PreviewCorner(90 + 15 + column), column < 4 ? 1 : column > 10 ? -1 : 0) << column;
}

TEST(EmotionGrid, ThumbnailTakesTheTopLeftSquareAndKeysItsCorner)
{
    // Pixels in the colour of the top-left corner become transparent, and the result is 24×24.
    QImage frame(32, 48, QImage::Format_RGB32);
    frame.fill(QColor(0, 128, 0)); // the corner colour: background
    QPainter(&frame).fillRect(8, 8, 16, 16, Qt::red);
    QPainter(&frame).fillRect(0, 32, 32, 16, Qt::blue); // below the square: not taken
    const QImage t = Thumbnail(frame);
    ASSERT_EQ(t.size(), QSize(24, 24));
    EXPECT_EQ(qAlpha(t.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(t.pixel(22, 22)), 0) << "the lower part of the frame is not in the square";
    EXPECT_EQ(QColor(t.pixel(12, 12)), QColor(Qt::red));
    // A null frame gives a null thumbnail.
    EXPECT_TRUE(Thumbnail(QImage()).isNull());
}

TEST(EmotionPicker, PlacesItselfInsideTheScreen)
{
    const QRect screen(0, 0, 1600, 900);
    const QSize size(470, 250);
    // The picker moves left by its width, or up by its height, only where it would pass the
    // screen's edge; at 1130 + 470 = 1600 it exactly fits and stays.
    EXPECT_EQ(TfrmEmotion::PlaceAt({100, 100}, size, screen), QPoint(100, 100));
    EXPECT_EQ(TfrmEmotion::PlaceAt({1500, 100}, size, screen), QPoint(1500 - 470, 100));
    EXPECT_EQ(TfrmEmotion::PlaceAt({100, 800}, size, screen), QPoint(100, 800 - 250));
    EXPECT_EQ(TfrmEmotion::PlaceAt({1590, 890}, size, screen), QPoint(1590 - 470, 890 - 250))
        << "near the bottom right corner it opens above and to the left of the cursor";
    EXPECT_EQ(TfrmEmotion::PlaceAt({1130, 650}, size, screen), QPoint(1130, 650)) << "exactly fits";
}

class Picker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok());
        // 91 standard faces (two pages), one of them without its file; two member faces, the second tab's
        // nType says 7 but the faces of type 2 still go to it.
        QString body = QStringLiteral("<FaceTab><nType>1</nType><TabName>默认表情</TabName></FaceTab>"
                                      "<FaceTab><nType>7</nType><TabName>会员表情</TabName></FaceTab>");
        // Face 3 gets no name and face 50 gets no file; 92 faces minus the missing one leave 91,
        // two pages.
        for (int n = 1; n <= 92; ++n) {
            body += fc(QStringLiteral("%1.gif").arg(n), QStringLiteral("1"), n == 3 ? QString() : QStringLiteral("脸%1").arg(n));
            if (n != 50)
                ASSERT_TRUE(folder.put(QStringLiteral("emotions/%1.gif").arg(n), smallGif(n)));
        }
        body += fc(QStringLiteral("101.gif"), QStringLiteral("2"), QStringLiteral("猫咪"));
        body += fc(QStringLiteral("102.gif"), QStringLiteral("2"), QStringLiteral("小熊"));
        // Type 9 matches no tab, so this face is shown nowhere.
        body += fc(QStringLiteral("103.gif"), QStringLiteral("9"), QStringLiteral("无处可去"));
        for (int n : {101, 102, 103})
            ASSERT_TRUE(folder.put(QStringLiteral("emotions/%1.gif").arg(n), smallGif(n)));
        ASSERT_TRUE(folder.put(QStringLiteral("emotions/faceconfig.xml"), gbk::encode(faceXml(body))));
        // The constructor reads the catalogue from the folder; the pictures load later from the
        // event loop.
        picker = std::make_unique<TfrmEmotion>(&catalogue, folder.path(QStringLiteral("emotions/")));
        picker->OnPick = [this](const QString &file, const QString &type) { picks.append({file, type}); };
    }
    // The mouse over a grid, and a click there, as the grid receives them.
    static void moveTo(TframeEmotion *frame, const QPoint &pos)
    {
        // The global position is computed from the grid itself, so the event is consistent
        // wherever the picker is shown.
        QMouseEvent e(QEvent::MouseMove, QPointF(pos), QPointF(frame->pbImgs->mapToGlobal(pos)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(frame->pbImgs, &e);
    }
    // Aims at the centre of a cell: column × 30 + 15, row × 30 + 15.
    static void hover(TframeEmotion *frame, int column, int row) { moveTo(frame, QPoint(column * 30 + 15, row * 30 + 15)); }
    static void click(TframeEmotion *frame, const QPoint &pos)
    {
        // A pick happens on button release, so the click is sent as a release event only.
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(pos), QPointF(frame->pbImgs->mapToGlobal(pos)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(frame->pbImgs, &e);
    }

    ProgramFolder folder;
    TEmotionManager catalogue;
    std::unique_ptr<TfrmEmotion> picker;
    QList<std::pair<QString, QString>> picks;
};

TEST_F(Picker, BuildsOneTabPerGroupAndLoadsInTheBackground)
{
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("选择表情"));
    EXPECT_TRUE(picker->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(picker->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ((picker->windowFlags() & Qt::WindowType_Mask), Qt::Tool);
    ASSERT_EQ(picker->TabCount(), 2);
    EXPECT_EQ(picker->pgTab->tabText(0), QStringLiteral("默认表情"));
    EXPECT_EQ(picker->pgTab->tabText(1), QStringLiteral("会员表情"));
    EXPECT_FALSE(picker->Loaded()) << "pictures load from the event loop";
    // Shown before loading ends: the loading label, no tabs.
    picker->ShowAt({10, 10});
    EXPECT_TRUE(picker->isVisible());
    EXPECT_FALSE(picker->pgTab->isVisible());
    EXPECT_EQ(picker->lblLoading->text(), QStringLiteral("正在加载表情......"));
    // Waits up to 5 seconds for loading from the event loop to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->Loaded(); }, 5000));
    EXPECT_TRUE(picker->pgTab->isVisible()) << "a showing picker gets its pages when loading ends";
    // The face without a file is left out; type 9 has no tab.
    EXPECT_EQ(picker->Frame(0)->FaceCount(), 91);
    EXPECT_EQ(picker->Frame(1)->FaceCount(), 2);
    // Face 50 is skipped for its missing file, so position 49 holds 51.gif.
    EXPECT_EQ(picker->Frame(0)->Face(49).fileName, QStringLiteral("51.gif"));
    EXPECT_EQ(picker->Frame(1)->Face(0).name, QStringLiteral("猫咪"));
}

TEST_F(Picker, PagesThroughNinetyOneFaces)
{
    picker->FinishLoading();
    picker->ShowAt({10, 10});
    TframeEmotion *frame = picker->Frame(0);
    EXPECT_EQ(frame->lblPages->text(), QStringLiteral("1/2"));
    EXPECT_FALSE(frame->btnPrior->isEnabled());
    EXPECT_TRUE(frame->btnNext->isEnabled());
    QTest::mouseClick(frame->btnNext, Qt::LeftButton);
    EXPECT_EQ(frame->lblPages->text(), QStringLiteral("2/2"));
    EXPECT_EQ(frame->CurrentPage(), 1);
    EXPECT_FALSE(frame->btnNext->isEnabled());
    EXPECT_TRUE(frame->btnPrior->isEnabled());
    // Moving past the last page leaves the page where it is.
    frame->btnNextClick(); // nothing beyond the last page
    EXPECT_EQ(frame->CurrentPage(), 1);
    // On page 2 the first cell is face 91; the second is empty.
    picker->pgTab->setCurrentIndex(0);
    // On page 2 cell (0, 0) is index 90, the 91st face.
    hover(frame, 0, 0);
    EXPECT_EQ(frame->HotIndex(), 90);
    EXPECT_EQ(frame->PreviewIndex(), 90);
    hover(frame, 1, 0);
    EXPECT_EQ(frame->HotIndex(), 91);
    EXPECT_EQ(frame->PreviewIndex(), -1) << "no face, no preview";
    EXPECT_TRUE(frame->pnlPreview->isHidden());
    // The member tab has one page; each showing starts again at the first page.
    EXPECT_EQ(picker->Frame(1)->lblPages->text(), QStringLiteral("1/1"));
    EXPECT_FALSE(picker->Frame(1)->btnNext->isEnabled());
    picker->Close();
    // Showing the picker again resets the grid to the first page.
    picker->ShowAt({10, 10});
    EXPECT_EQ(frame->lblPages->text(), QStringLiteral("1/2"));
}

TEST_F(Picker, HoverShowsPreviewAwayFromTheMouseAndTheName)
{
    picker->FinishLoading();
    picker->ShowAt({10, 10});
    TframeEmotion *frame = picker->Frame(0);
    hover(frame, 1, 0); // column 1: preview at the right
    EXPECT_EQ(frame->HotIndex(), 1);
    EXPECT_EQ(frame->PreviewIndex(), 1);
    EXPECT_TRUE(frame->pnlPreview->isVisible());
    // The preview's right edge is at 450, the grid's right end.
    EXPECT_EQ(frame->pnlPreview->geometry().right(), 450);
    ASSERT_NE(frame->PreviewMovie(), nullptr);
    EXPECT_EQ(frame->PreviewMovie()->state(), QMovie::Running) << "the preview animates";
    EXPECT_TRUE(frame->HintVisible());
    EXPECT_EQ(frame->HintText(), QStringLiteral("脸2"));
    // Row 2, column 7 is index 2 × 15 + 7 = 37.
    hover(frame, 7, 2); // the middle keeps the place
    EXPECT_EQ(frame->PreviewIndex(), 37);
    EXPECT_EQ(frame->pnlPreview->geometry().right(), 450);
    // Column 13 moves the preview to the left corner; index 15 + 13 = 28 is the face named 脸29.
    hover(frame, 13, 1); // column 13: preview at the left
    EXPECT_EQ(frame->pnlPreview->pos(), QPoint(0, 0));
    EXPECT_EQ(frame->HintText(), QStringLiteral("脸29"));
    // Index 2 is face 3, which has no name, so no hint is shown.
    hover(frame, 2, 0); // face 3 has no name: no hint
    EXPECT_EQ(frame->PreviewIndex(), 2);
    EXPECT_FALSE(frame->HintVisible());
    hover(frame, 5, 3);
    frame->MouseLeave();
    EXPECT_FALSE(frame->HintVisible());
    picker->Close();
    EXPECT_TRUE(frame->pnlPreview->isHidden()) << "closing hides every preview";
    EXPECT_EQ(frame->PreviewIndex(), -1);
}

TEST_F(Picker, ClickPicksThePreviewedFaceAndCloses)
{
    picker->FinishLoading();
    picker->ShowAt({10, 10});
    picker->pgTab->setCurrentIndex(1);
    TframeEmotion *member = picker->Frame(1);
    // Several moves inside one cell keep the preview, so the click still picks.
    hover(member, 1, 0);
    // Moves that stay inside column 1 keep the same preview, so the release picks face 102.
    moveTo(member, QPoint(30 + 20, 20));
    moveTo(member, QPoint(30 + 25, 10));
    click(member, QPoint(30 + 25, 10));
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0], std::make_pair(QStringLiteral("102.gif"), QStringLiteral("2")));
    EXPECT_FALSE(picker->isVisible());
    // A click on an empty cell picks nothing; "关闭" closes.
    picker->ShowAt({10, 10});
    picker->pgTab->setCurrentIndex(1);
    // Cell (5, 5) of the member tab holds no face, so the release picks nothing and the picker
    // stays open.
    hover(member, 5, 5);
    click(member, QPoint(5 * 30 + 15, 5 * 30 + 15));
    EXPECT_EQ(picks.size(), 1);
    EXPECT_TRUE(picker->isVisible());
    QTest::mouseClick(member->btnClose, Qt::LeftButton);
    EXPECT_FALSE(picker->isVisible());
}

TEST(EmotionPickerEmpty, WithoutCatalogueShowsAnEmptyTabControl)
{
    ProgramFolder folder;
    TEmotionManager catalogue;
    TfrmEmotion picker(&catalogue, folder.path(QStringLiteral("emotions/")));
    // With no file, constructing the picker loads an empty catalogue, so the picker is loaded at
    // once and shows an empty tab control.
    EXPECT_TRUE(catalogue.loaded);
    EXPECT_TRUE(picker.Loaded());
    EXPECT_EQ(picker.TabCount(), 0);
    picker.ShowAt({0, 0});
    EXPECT_TRUE(picker.pgTab->isVisible());
    EXPECT_EQ(picker.pgTab->count(), 0);
}
