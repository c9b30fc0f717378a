/*
 * Implements one picker tab. AddFace decodes a face's picture to a 24-pixel thumbnail and keeps it
 * in m_pictures beside the face in m_faces, at the same index. RenderPages paints all thumbnails
 * onto one wide strip, 450 pixels per page, and paintGrid shows the current page's slice under the
 * grid lines. TEmotionGrid forwards mouse moves, leaves and left releases to the frame:
 * MouseMoveAt tracks the hot cell and the preview, and ClickGrid reports the previewed face
 * through OnPick. The emotionpicker functions hold the cell and page arithmetic these steps share.
 */
#include "EmotionFrame.h"

#include "ChatPictures.h"
#include "CommonServices.h"
#include "SafeDocuments.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace emotionpicker {

// Example: 91 faces give (91 + 89) / 90 = 2 pages; zero or fewer faces give 0.
int PageCount(int faces)
{
    return faces <= 0 ? 0 : (faces + PerPage - 1) / PerPage;
}

// Example: x 65, y 40 on page 1 is column 2, row 1, giving 2 + 15 + 90 = 107. An x of 450 or more,
// or a y of 180 or more, is outside. On a partly filled page the index can exceed the face count.
int HotIndex(int x, int y, int page)
{
    if (x < 0 || y < 0 || x / Cell >= Columns || y / Cell >= Rows)
        return -1;
    return x / Cell + (y / Cell) * Columns + PerPage * page;
}

// Pages sit side by side, 450 pixels each; the 3-pixel offset centres a 24-pixel picture in its
// 30-pixel cell. Example: index 107 is page 1, slot 17, which gives (450 + 60 + 3, 30 + 3) = (513,
// 33).
QPoint StripPosition(int index)
{
    const int page = index / PerPage, n = index % PerPage;
    return QPoint(page * Columns * Cell + (n % Columns) * Cell + 3, (n / Columns) * Cell + 3);
}

// Only the column within the page counts. Example: hot index 107 is column 2, which gives 1, the
// right corner.
int PreviewCorner(int hotIndex)
{
    const int column = hotIndex % PerPage % Columns;
    return column < 4 ? 1 : column > 10 ? -1 : 0;
}

QImage Thumbnail(const QImage &firstFrame)
{
    if (firstFrame.isNull())
        return QImage();
    // The square's side is the frame's width. A frame wider than it is tall leaves the rest of the
    // square transparent; a taller one is cut off at the bottom.
    const int side = firstFrame.width();
    QImage square(side, side, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    {
        QPainter p(&square);
        // Source mode copies the frame's alpha unchanged instead of blending it onto the
        // transparent fill.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, firstFrame.convertToFormat(QImage::Format_ARGB32), 0, 0, side, side);
    }
    // The top left pixel's colour stands for the background.
    const QRgb key = square.pixel(0, 0);
    // Keying only happens when that pixel is fully opaque; then every pixel of exactly that colour
    // becomes 0, fully transparent.
    if (qAlpha(key) == 255)
        for (int y = 0; y < side; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(square.scanLine(y));
            for (int x = 0; x < side; ++x)
                if (line[x] == key)
                    line[x] = 0;
        }
    return square.scaled(PictureSide, PictureSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace emotionpicker

using namespace emotionpicker;

// The paint box of the grid.
class TEmotionGrid : public QWidget
{
public:
    explicit TEmotionGrid(TframeEmotion *frame) : QWidget(frame), m_frame(frame)
    {
        setObjectName(QStringLiteral("pbImgs"));
        // Tracking delivers move events with no button held, which the hot cell and the preview
        // depend on.
        setMouseTracking(true);
        setFixedSize(Columns * Cell, Rows * Cell);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_frame->paintGrid(p);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        m_frame->MouseMoveAt(e->position().toPoint(), e->globalPosition().toPoint());
    }
    void leaveEvent(QEvent *) override { m_frame->MouseLeave(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_frame->ClickGrid();
    }

private:
    TframeEmotion *m_frame;
};

TframeEmotion::TframeEmotion(const QString &folder, QWidget *parent) : QWidget(parent), m_folder(folder)
{
    setObjectName(QStringLiteral("frameEmotion"));
    pbImgs = new TEmotionGrid(this);
    btnPrior = new QPushButton(QStringLiteral("上页"), this);
    btnPrior->setObjectName(QStringLiteral("btnPrior"));
    btnNext = new QPushButton(QStringLiteral("下页"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    lblPages = new QLabel(QStringLiteral("0/0"), this);
    lblPages->setObjectName(QStringLiteral("lblPages"));
    lblPages->setMinimumWidth(40);
    lblPages->setAlignment(Qt::AlignCenter);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton *b : {btnPrior, btnNext, btnClose}) {
        b->setFixedSize(52, 22);
        b->setFocusPolicy(Qt::NoFocus);
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    column->addWidget(pbImgs);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(btnPrior);
    row->addWidget(lblPages);
    row->addWidget(btnNext);
    row->addStretch(1);
    row->addWidget(btnClose);
    column->addLayout(row);

    // The preview floats over the grid's top corner.
    pnlPreview = new QFrame(pbImgs);
    pnlPreview->setObjectName(QStringLiteral("pnlPreview"));
    pnlPreview->setFrameShape(QFrame::Box);
    pnlPreview->setLineWidth(1);
    pnlPreview->setFixedSize(PreviewSide, PreviewSide);
    pnlPreview->setAutoFillBackground(true);
    pnlPreview->setStyleSheet(QStringLiteral("QFrame#pnlPreview { background: #FFFFFF; border: 1px solid #7AA7D8; }"));
    auto *previewLayout = new QVBoxLayout(pnlPreview);
    previewLayout->setContentsMargins(1, 1, 1, 1);
    imgPreview = new QLabel(pnlPreview);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAlignment(Qt::AlignCenter);
    previewLayout->addWidget(imgPreview);
    // Mouse events pass through the panel to the grid, so moving or clicking over the preview
    // still reaches the cell under it.
    pnlPreview->setAttribute(Qt::WA_TransparentForMouseEvents);
    pnlPreview->hide();

    // The hint has no parent, so it can sit below the cursor outside the picker; that is also why
    // the destructor deletes it.
    m_hint = new QLabel(nullptr, Qt::ToolTip);
    m_hint->setObjectName(QStringLiteral("EmotionHint"));
    QFont hintFont(QStringLiteral("宋体"));
    hintFont.setPointSize(9);
    m_hint->setFont(hintFont);
    m_hint->setForegroundRole(QPalette::ToolTipText);
    m_hint->setBackgroundRole(QPalette::ToolTipBase);
    m_hint->setAutoFillBackground(true);
    m_hint->setMargin(2);
    m_hint->setFrameShape(QFrame::Box);
    m_hint->setTextFormat(Qt::PlainText);

    connect(btnPrior, &QPushButton::clicked, this, &TframeEmotion::btnPriorClick);
    connect(btnNext, &QPushButton::clicked, this, &TframeEmotion::btnNextClick);
    connect(btnClose, &QPushButton::clicked, this, [this] {
        if (OnClose)
            OnClose();
    });
    // Starts with the label "1/0" and both page buttons disabled.
    updatePaging();
}

TframeEmotion::~TframeEmotion()
{
    delete m_hint;
}

bool TframeEmotion::AddFace(const TEmotionFace &face)
{
    const QString path = ChatPicturePath(m_folder + face.fileName, ProgramDir());
    const QImage picture = Thumbnail(ReadBoundedPicture(path));
    // Neither list grows on a null thumbnail, which keeps m_pictures and m_faces aligned by index.
    if (picture.isNull())
        return false;
    m_pictures.append(picture);
    m_faces.append(face);
    return true;
}

void TframeEmotion::RenderPages()
{
    // Example: 100 faces give 2 pages and a 900 x 181 strip; with no faces there is still one
    // blank page.
    m_pageCount = PageCount(int(m_pictures.size()));
    m_page = 0;
    const int pages = qMax(1, m_pageCount);
    QPixmap strip(Cell * Columns * pages, Cell * Rows + 1);
    strip.fill(Qt::white);
    {
        QPainter p(&strip);
        for (int n = 0; n < m_pictures.size(); ++n)
            p.drawImage(StripPosition(n), m_pictures[n]);
    }
    m_strip = strip;
    // One pixel beyond the cells in each direction, so the closing grid lines at x 450 and y 180
    // show.
    pbImgs->setFixedSize(Cell * Columns + 1, strip.height() + 1);
    updatePaging();
    pbImgs->update();
}

void TframeEmotion::updatePaging()
{
    // m_page counts from 0 and the label from 1. With no pages the label reads "1/0" and both
    // buttons are disabled, because m_page < -1 fails.
    lblPages->setText(QStringLiteral("%1/%2").arg(m_page + 1).arg(m_pageCount));
    btnPrior->setEnabled(m_page > 0);
    btnNext->setEnabled(m_page < m_pageCount - 1);
}

void TframeEmotion::btnPriorClick()
{
    if (m_page <= 0)
        return;
    --m_page;
    updatePaging();
    pbImgs->update();
}

void TframeEmotion::btnNextClick()
{
    if (m_page >= m_pageCount - 1)
        return;
    ++m_page;
    updatePaging();
    pbImgs->update();
}

void TframeEmotion::paintGrid(QPainter &p)
{
    p.fillRect(pbImgs->rect(), Qt::white);
    if (!m_strip.isNull())
        p.drawPixmap(-m_page * Columns * Cell, 0, m_strip);
    p.setPen(QColor::fromRgb(GridColor));
    for (int c = 0; c <= Columns; ++c)
        p.drawLine(c * Cell, 0, c * Cell, Rows * Cell);
    for (int r = 0; r <= Rows; ++r)
        p.drawLine(0, r * Cell, Columns * Cell, r * Cell);
    if (m_hot >= 0) {
        // The hot index includes the page offset, so it is reduced to the slot within the page to
        // find the cell.
        const int n = m_hot % PerPage;
        p.setPen(QColor::fromRgb(HotColor));
        p.setBrush(Qt::NoBrush);
        p.drawRect((n % Columns) * Cell, (n / Columns) * Cell, Cell, Cell);
    }
}

void TframeEmotion::MouseMoveAt(const QPoint &pos, const QPoint &globalPos)
{
    const int hot = emotionpicker::HotIndex(pos.x(), pos.y(), m_page);
    if (hot != m_hot) {
        m_hot = hot;
        pbImgs->update();
    }
    // An index past the last face is an empty cell on the last page; it clears the preview and the
    // hint.
    if (m_hot == -1 || m_hot >= FaceCount()) {
        HidePreview();
        return;
    }
    // Still over the previewed face: the preview stays (and a click picks it), however often the mouse moves.
    if (m_hot == m_preview)
        return;
    // With side 0 the panel keeps its previous position; before any placement it sits at the
    // grid's top left.
    const int side = PreviewCorner(m_hot);
    if (side > 0)
        pnlPreview->move(Columns * Cell + 1 - PreviewSide, 0);
    else if (side < 0)
        pnlPreview->move(0, 0);
    pnlPreview->show();
    pnlPreview->raise();
    m_preview = m_hot;
    const TEmotionFace &face = m_faces.at(m_hot);
    // The old movie is detached from the label before it is deleted, so at most one preview movie
    // exists.
    imgPreview->setMovie(nullptr);
    delete m_movie;
    m_movie = nullptr;
    const QString path = ChatPicturePath(m_folder + face.fileName, ProgramDir());
    if (IsBoundedPicture(path)) {
        m_movie = new QMovie(path, QByteArray(), imgPreview);
        const QSize size = ReadBoundedPicture(path).size();
        // Small pictures are shown twice as large, within the panel.
        if (size.width() * 2 <= PreviewSide - 4 && size.height() * 2 <= PreviewSide - 4)
            m_movie->setScaledSize(size * 2);
        imgPreview->setMovie(m_movie);
        m_movie->start();
    }
    if (!face.name.isEmpty())
        showHint(face.name, globalPos);
    else
        m_hint->hide();
}

void TframeEmotion::showHint(const QString &text, const QPoint &globalPos)
{
    m_hint->setText(text);
    m_hint->adjustSize();
    m_hint->move(globalPos + QPoint(0, CursorHeight()));
    m_hint->show();
}

QString TframeEmotion::HintText() const
{
    return m_hint->text();
}

bool TframeEmotion::HintVisible() const
{
    return m_hint->isVisible();
}

void TframeEmotion::MouseLeave()
{
    m_hint->hide();
}

void TframeEmotion::ClickGrid()
{
    // A click picks only while the cell under the mouse is the one being previewed; an empty cell,
    // or a click before any move, picks nothing.
    if (m_preview == -1 || m_preview != m_hot || m_preview >= FaceCount())
        return;
    const TEmotionFace face = m_faces.at(m_preview);
    if (OnPick)
        OnPick(face.fileName, face.type);
}

void TframeEmotion::HidePreview()
{
    // Resetting m_preview makes the next move over the same face show the preview again.
    m_preview = -1;
    pnlPreview->hide();
    m_hint->hide();
    if (m_movie) {
        imgPreview->setMovie(nullptr);
        delete m_movie;
        m_movie = nullptr;
    }
}
