#pragma once
// One tab of the emotion picker: a grid of 15 columns by 6 rows of 30-pixel cells (90 faces a page) with
// paging, a hot cell frame that follows the mouse, a preview of the face under the mouse (the animated
// picture, in a framed panel that moves away from the mouse's side of the grid) and the face's name in a hint
// window below the cursor. A click on the previewed face reports its file name and type.
//
// The page arithmetic and the preview's placement are plain functions (emotionpicker::...), so that a test
// checks them without a widget.
#include "Catalogues.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QMovie;
class QPushButton;

namespace emotionpicker {

constexpr int Columns = 15;
constexpr int Rows = 6;
constexpr int Cell = 30;
constexpr int PerPage = Columns * Rows; // 90
constexpr int PictureSide = 24;
constexpr int PreviewSide = 72;
constexpr QRgb GridColor = 0xFFD2D2D2;  // Windows colour 13816530
constexpr QRgb HotColor = 0xFF0080FF;   // Windows colour 16744448: blue 255, green 128, red 0

// Pages for a number of faces: the count divided by 90, rounded up.
int PageCount(int faces);
// The index of the face under the grid point (x, y) of `page`, or -1 outside the 15 x 6 cells.
int HotIndex(int x, int y, int page);
// Where the top left corner of the face with this index is drawn on the strip of all pages.
QPoint StripPosition(int index);
// The preview's side of the grid for a hot index: -1 the left corner (columns above 10), 1 the right
// corner (columns below 4), 0 stay where it was (columns 4 to 10).
int PreviewCorner(int hotIndex);

// The grid picture of one face: the first frame's top left square (its side the frame's width) scaled to
// 24 x 24, with the colour of its top left pixel made transparent. Null for a null frame.
QImage Thumbnail(const QImage &firstFrame);

} // namespace emotionpicker

class TframeEmotion : public QWidget
{
public:
    using TPickEvent = std::function<void(const QString &fileName, const QString &type)>;

    TframeEmotion(const QString &folder, QWidget *parent = nullptr);
    ~TframeEmotion() override;

    // Adds a face when its picture file exists in the folder (false, and nothing added, when it does not).
    bool AddFace(const TEmotionFace &face);
    // Draws every picture on the page strip and goes back to the first page.
    void RenderPages();
    void btnPriorClick();
    void btnNextClick();
    // The mouse over the grid at a point of pbImgs; `globalPos` places the name hint.
    void MouseMoveAt(const QPoint &pos, const QPoint &globalPos);
    void MouseLeave();
    void ClickGrid();
    void HidePreview();

    int FaceCount() const { return int(m_faces.size()); }
    const TEmotionFace &Face(int index) const { return m_faces.at(index); }
    int CurrentPage() const { return m_page; }
    int Pages() const { return m_pageCount; }
    int HotIndex() const { return m_hot; }
    int PreviewIndex() const { return m_preview; }
    QString HintText() const;
    bool HintVisible() const;
    QMovie *PreviewMovie() const { return m_movie; }

    TPickEvent OnPick;
    std::function<void()> OnClose;

    QWidget *pbImgs;
    QPushButton *btnPrior;
    QPushButton *btnNext;
    QLabel *lblPages;
    QPushButton *btnClose;
    QFrame *pnlPreview;
    QLabel *imgPreview;

private:
    friend class TEmotionGrid;
    void paintGrid(QPainter &p);
    void updatePaging();
    void showHint(const QString &text, const QPoint &globalPos);

    QString m_folder;
    QList<QImage> m_pictures;
    QList<TEmotionFace> m_faces;
    QPixmap m_strip;
    int m_page = 0;
    int m_pageCount = 0;
    int m_hot = -1;
    int m_preview = -1;
    QMovie *m_movie = nullptr;
    QLabel *m_hint = nullptr;
};
