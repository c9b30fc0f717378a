/*
 * Implements the paged face picker. The selectface helpers turn a point into a cell and a cell on
 * a page into a picture index. TFaceGrid paints the page through the drawPicture callback, tracks
 * the hovered cell and forwards left clicks to GridClick. TfrmSelectFace keeps the current page,
 * the image list and the last pick. ShowAt resets the pick and places the window on screen, and a
 * valid click stores the index, hides the window and calls OnPicked.
 */
#include "SelectFace.h"

#include "ImageList.h"
#include "ResModule.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace selectface {

// Rounds up and never returns less than one page; for example, 51 pictures give (51+49)/50 = 2
// pages and 0 pictures give 1.
int PageCount(int pictures) { return qMax(1, (pictures + PerPage - 1) / PerPage); }

int CellAt(int x, int y)
{
    if (x < 0 || y < 0 || x >= Columns * Cell || y >= Rows * Cell)
        return -1;
    // Cells are numbered row by row; for example, point (85, 42) is column 2, row 1, so cell 1*10
    // + 2 = 12.
    return (y / Cell) * Columns + x / Cell;
}

int PictureAt(int page, int cell, int pictures)
{
    if (cell < 0 || cell >= PerPage || page < 0)
        return -1;
    // For example, page 1, cell 12 is picture 62, which gives -1 when only 60 pictures exist.
    const int index = page * PerPage + cell;
    return index < pictures ? index : -1;
}

} // namespace selectface

using namespace selectface;

// The grid: pictures at their cells' top-left corners, red lines, the hovered cell framed in blue.
class TFaceGrid : public QWidget
{
public:
    explicit TFaceGrid(TfrmSelectFace *picker)
        : QWidget(picker), m_picker(picker)
    {
        setObjectName(QStringLiteral("FaceGrid"));
        setMouseTracking(true);
        // The extra pixel holds the closing right and bottom grid lines. CellAt treats that pixel
        // column and row as outside the grid.
        setFixedSize(Columns * Cell + 1, Rows * Cell + 1);
        setCursor(Qt::PointingHandCursor);
    }
    int hover = -1;
    std::function<void(int page, int cell, QPainter &p)> drawPicture;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // Every cell is offered to drawPicture; the callback skips cells that PictureAt maps to no
        // picture.
        for (int cell = 0; cell < PerPage; ++cell)
            if (drawPicture)
                drawPicture(m_picker->Page(), cell, p);
        p.setPen(QColor(255, 0, 0));
        for (int c = 0; c <= Columns; ++c)
            p.drawLine(c * Cell, 0, c * Cell, Rows * Cell);
        for (int r = 0; r <= Rows; ++r)
            p.drawLine(0, r * Cell, Columns * Cell, r * Cell);
        if (hover >= 0) {
            p.setPen(QPen(QColor(0, 128, 255), 1));
            // The hover frame is two nested rectangles, so it is two pixels thick inside the cell.
            const int x = (hover % Columns) * Cell, y = (hover / Columns) * Cell;
            p.drawRect(x, y, Cell, Cell);
            p.drawRect(x + 1, y + 1, Cell - 2, Cell - 2);
        }
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        const int cell = CellAt(e->position().toPoint().x(), e->position().toPoint().y());
        if (cell != hover) {
            hover = cell;
            update();
        }
    }
    void leaveEvent(QEvent *) override
    {
        hover = -1;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_picker->GridClick(e->position().toPoint());
    }

private:
    TfrmSelectFace *m_picker;
};

TfrmSelectFace *TfrmSelectFace::Instance()
{
    static TfrmSelectFace *picker = nullptr;
    if (!picker) {
        picker = new TfrmSelectFace;
        // The picker has no parent, so it is deleted when the application is about to quit, and
        // the static pointer is reset so a later Instance() call would build a new one.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            delete picker;
            picker = nullptr;
        });
    }
    return picker;
}

TfrmSelectFace::TfrmSelectFace(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSelectFace"));
    setWindowTitle(QStringLiteral("选择头像"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#frmSelectFace { background: #EAF3FC; border: 1px solid #5B8DC9; }"
                                 "#lblCaption { color: white; background: #4A7FC1; padding: 3px 6px; font-weight: bold; }"));
    auto *caption = new QLabel(QStringLiteral("选择头像"), this);
    caption->setObjectName(QStringLiteral("lblCaption"));
    m_grid = new TFaceGrid(this);
    // Pictures are drawn at their cell's top-left corner only when an image list is set and the
    // cell maps to a picture on the current page.
    m_grid->drawPicture = [this](int page, int cell, QPainter &p) {
        const int index = PictureAt(page, cell, FaceCount());
        if (index >= 0 && faces())
            faces()->draw(p, (cell % Columns) * Cell, (cell / Columns) * Cell, index);
    };
    lblPage = new QLabel(this);
    lblPage->setObjectName(QStringLiteral("lblPage"));
    btnPrior = new QPushButton(QStringLiteral("上页"), this);
    btnPrior->setObjectName(QStringLiteral("btnPrior"));
    btnNext = new QPushButton(QStringLiteral("下页"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addWidget(lblPage);
    bottom->addStretch(1);
    bottom->addWidget(btnPrior);
    bottom->addWidget(btnNext);
    bottom->addWidget(btnClose);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(1, 1, 1, 6);
    root->setSpacing(6);
    root->addWidget(caption);
    auto *gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(6, 0, 6, 0);
    gridRow->addWidget(m_grid);
    root->addLayout(gridRow);
    auto *bottomRow = new QHBoxLayout;
    bottomRow->setContentsMargins(6, 0, 6, 0);
    bottomRow->addLayout(bottom);
    root->addLayout(bottomRow);

    connect(btnPrior, &QPushButton::clicked, this, &TfrmSelectFace::btnPriorClick);
    connect(btnNext, &QPushButton::clicked, this, &TfrmSelectFace::btnNextClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::hide);
    showPage(0);
    adjustSize();
}

void TfrmSelectFace::SetFaces(const TImageList *faces)
{
    m_faces = faces;
    showPage(0);
}

const TImageList *TfrmSelectFace::faces() const
{
    return m_faces;
}

int TfrmSelectFace::FaceCount() const
{
    return faces() ? faces()->count() : 0;
}

QWidget *TfrmSelectFace::Grid() const { return m_grid; }
int TfrmSelectFace::HoverCell() const { return m_grid->hover; }

void TfrmSelectFace::showPage(int page)
{
    const int pages = PageCount(FaceCount());
    // Clamps to the existing pages; for example, with 2 pages a request for page -1 or 5 shows
    // page 1 or page 2, and the buttons are enabled only where a further page exists.
    m_page = qBound(0, page, pages - 1);
    lblPage->setText(QStringLiteral("%1/%2").arg(m_page + 1).arg(pages));
    btnPrior->setEnabled(m_page > 0);
    btnNext->setEnabled(m_page < pages - 1);
    m_grid->update();
}

void TfrmSelectFace::btnPriorClick() { showPage(m_page - 1); }
void TfrmSelectFace::btnNextClick() { showPage(m_page + 1); }

void TfrmSelectFace::ShowAt(int x, int y)
{
    // A new opening forgets the last pick and hover. Showing the same page again re-clamps it,
    // because the picture count may have changed since the last opening.
    m_selected = -1;
    m_grid->hover = -1;
    showPage(m_page);
    QRect r(QPoint(x, y), size());
    if (QScreen *s = QGuiApplication::screenAt(QPoint(x, y)) ? QGuiApplication::screenAt(QPoint(x, y))
                                                              : QGuiApplication::primaryScreen()) {
        const QRect work = s->availableGeometry();
        // Pulls the window onto the screen's available area. Right and bottom are fixed before
        // left and top, so a window larger than the area keeps its top-left corner visible.
        r.moveRight(qMin(r.right(), work.right()));
        r.moveBottom(qMin(r.bottom(), work.bottom()));
        r.moveLeft(qMax(r.left(), work.left()));
        r.moveTop(qMax(r.top(), work.top()));
    }
    move(r.topLeft());
    show();
    raise();
    activateWindow();
}

void TfrmSelectFace::GridClick(const QPoint &at)
{
    const int index = PictureAt(m_page, CellAt(at.x(), at.y()), FaceCount());
    if (index < 0)
        return;
    m_selected = index;
    // The window hides before OnPicked runs, and m_selected is already set so the callback can
    // read SelectedFace().
    hide();
    if (OnPicked)
        OnPicked();
}

bool TfrmSelectFace::event(QEvent *event)
{
    // Losing activation, for example by a click on another window, closes the picker without a
    // pick.
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        hide();
    return QWidget::event(event);
}
