#pragma once
// The head picture picker "选择头像": a borderless window above the others (no taskbar button) with a grid of
// 10 x 5 cells of 41 pixels, red grid lines, 50 pictures a page, "上页"/"下页" and the page label "%d/%d".
// The cell under the pointer is framed in RGB(0, 128, 255); a click on a cell that holds a picture picks it,
// closes the picker and calls OnPicked, which reads SelectedFace(). Losing the focus or "关闭" closes it
// without a pick. One picker serves the whole program (Instance()); whoever opens it hands it the pictures.
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class TImageList;

namespace selectface {

inline constexpr int Columns = 10;
inline constexpr int Rows = 5;
inline constexpr int Cell = 41;
inline constexpr int PerPage = Columns * Rows;

// Pages for a number of pictures (at least one page).
int PageCount(int pictures);
// The cell (column, row) under a point of the grid, or -1 outside it.
int CellAt(int x, int y);
// The picture index of a cell on a page; -1 when that cell holds no picture.
int PictureAt(int page, int cell, int pictures);

} // namespace selectface

class TFaceGrid;

class TfrmSelectFace : public QWidget
{
    Q_OBJECT
public:
    // The program's picker, created on first use without an owner.
    static TfrmSelectFace *Instance();

    // Pictures come from this list (none while unset).
    void SetFaces(const TImageList *faces);
    int FaceCount() const;

    // Top-left corner at the screen point (kept on the screen), then shown.
    void ShowAt(int x, int y);
    int SelectedFace() const { return m_selected; }
    int Page() const { return m_page; }
    // The cell framed in blue, -1 for none.
    int HoverCell() const;

    std::function<void()> OnPicked;

    void btnPriorClick();
    void btnNextClick();
    // A click at a point of the grid (the grid's own coordinates).
    void GridClick(const QPoint &at);

    QWidget *Grid() const;
    QLabel *lblPage = nullptr;
    QPushButton *btnPrior = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnClose = nullptr;

protected:
    bool event(QEvent *event) override;

private:
    explicit TfrmSelectFace(QWidget *parent = nullptr);
    void showPage(int page);
    const TImageList *faces() const;

    TFaceGrid *m_grid = nullptr;
    const TImageList *m_faces = nullptr;
    int m_page = 0;
    int m_selected = -1;
};
