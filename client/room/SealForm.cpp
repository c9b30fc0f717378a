/*
 * A non-modal dialog that sorts the seal catalogue into five icon-mode tabs by seal type and draws
 * every seal through one shared delegate. Each item carries its seal's catalogue position, which
 * is also its picture index in imgSeal, and the seal number. An event filter on each list's
 * viewport shows the hint on mouse moves and hides it on leave. A left press raises OnStamp with
 * the account and name last given to SetUser. The dialog is centred on the room window whenever it
 * is shown.
 */
#include "SealForm.h"

#include "CommonServices.h"
#include "HintWindow.h"
#include "SealTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Draws a seal cell: the pointed cell's light frame, then the picture 2 pixels from the left and 3 from
// the top. A seal whose picture file was missing shows its name in a red outline instead of nothing.
class SealDelegate : public QStyledItemDelegate
{
public:
    SealDelegate(const TImageList *images, QObject *parent) : QStyledItemDelegate(parent), m_images(images) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect cell = option.rect;
        p->save();
        // The hover state reaches the delegate only because each viewport has WA_Hover and mouse
        // tracking. The half-pixel inset keeps the 1-pixel frame inside the cell.
        if (option.state & QStyle::State_MouseOver) {
            p->setPen(QColor(0xE0, 0x9A, 0x9A));
            p->setBrush(QColor(0xFF, 0xF1, 0xEC));
            p->drawRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
        const int position = index.data(TfrmSeal::SealPositionRole).toInt();
        // The picture is taken by the seal's catalogue position, not by its place in the tab.
        const QImage picture = m_images ? m_images->image(position) : QImage();
        const QPoint at = cell.topLeft() + QPoint(TfrmSeal::PictureLeft, TfrmSeal::PictureTop);
        // A seal whose picture failed to load holds a fully transparent picture, which counts as
        // blank here.
        if (!IsBlankSealPicture(picture)) {
            p->drawImage(at, picture);
        } else {
            // Without an image list the outline assumes 65 by 32. The 4.5 and 2.5 insets keep the
            // 1.5-pixel pen inside the picture area.
            const QSize size = m_images ? QSize(m_images->width(), m_images->height()) : QSize(65, 32);
            const QRectF box(QRectF(at, size).adjusted(4.5, 2.5, -4.5, -2.5));
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(QColor(0xC8, 0x20, 0x20), 1.5));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(box, 5, 5);
            p->setPen(QColor(0xC8, 0x20, 0x20));
            p->drawText(box, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(TfrmSeal::CellWidth, TfrmSeal::CellHeight);
    }

private:
    const TImageList *m_images;
};

} // namespace

TfrmSeal::TfrmSeal(const TSealList *seals, const TImageList *imgSeal, QWidget *parent)
    : QDialog(parent)
    , m_seals(seals)
    , m_imgSeal(imgSeal)
{
    setObjectName(QStringLiteral("frmSeal"));
    setWindowTitle(QStringLiteral("盖章"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setModal(false);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    pcSeal = new QTabWidget(this);
    pcSeal->setObjectName(QStringLiteral("pcSeal"));
    pcSeal->setProperty("skin", QStringLiteral("tab"));
    const char *tabs[TypeCount] = {"鉴定", "称赞", "整蛊", "贵族", "专家鉴定"};
    auto *delegate = new SealDelegate(imgSeal, this);
    for (int i = 0; i < TypeCount; ++i) {
        auto *list = new QListWidget(pcSeal);
        list->setObjectName(QStringLiteral("lvSeal%1").arg(i + 1));
        list->setViewMode(QListView::IconMode);
        list->setMovement(QListView::Static);
        list->setResizeMode(QListView::Adjust);
        list->setWrapping(true);
        list->setGridSize(QSize(CellWidth, CellHeight));
        list->setUniformItemSizes(true);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setDragEnabled(false);
        list->setFocusPolicy(Qt::NoFocus);
        list->setFrameShape(QFrame::NoFrame);
        list->setStyleSheet(QStringLiteral("QListWidget { background: #FFFDF8; }"));
        list->setItemDelegate(delegate);
        // Mouse tracking on the viewport lets MouseMove arrive with no button down, which the
        // hover hint needs.
        list->setMouseTracking(true);
        list->viewport()->setMouseTracking(true);
        list->viewport()->setAttribute(Qt::WA_Hover);
        list->viewport()->setCursor(Qt::PointingHandCursor);
        // The viewport is filtered rather than the list, because mouse events are delivered to the
        // viewport.
        list->viewport()->installEventFilter(this);
        lvSeal[i] = list;
        pcSeal->addTab(list, QString::fromUtf8(tabs[i]));
    }
    if (seals) {
        for (int i = 0; i < seals->count(); ++i) {
            const TSealInfo *seal = seals->at(i);
            // Types run 1 to 5 and pick tab type - 1, so Type 3 goes to lvSeal[2]. A seal of Type
            // 0 or above 5 stays in the catalogue but gets no item.
            if (seal->type < 1 || seal->type > TypeCount)
                continue;
            auto *item = new QListWidgetItem(seal->name, lvSeal[seal->type - 1]);
            // i is the catalogue position, kept so that SealOf and the delegate reach the same
            // seal and picture from any tab.
            item->setData(SealPositionRole, i);
            item->setData(SealNumberRole, seal->sealNumber);
            item->setFlags(Qt::ItemIsEnabled);
        }
    }

    lblUser = new QLabel(this);
    lblUser->setObjectName(QStringLiteral("lblUser"));
    lblUser->setTextFormat(Qt::PlainText);
    lblUser->setStyleSheet(QStringLiteral("color: #555555;"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);
    column->addWidget(pcSeal, 1);
    column->addWidget(lblUser);
    // Room for a row of five seals and a second row below it.
    resize(5 * CellWidth + 40, 2 * CellHeight + 80);

    m_hint = new THintWindow(this);
    m_hint->setObjectName(QStringLiteral("SealHint"));
}

TfrmSeal::~TfrmSeal() = default;

void TfrmSeal::SetUser(int account, const QString &name)
{
    m_account = account;
    m_name = name.left(31);
    lblUser->setText(QStringLiteral("盖章对象：%1(%2)    点击印章即可盖章").arg(m_name, QString::number(account)));
}

const TSealInfo *TfrmSeal::SealOf(const QListWidgetItem *item) const
{
    if (!item || !m_seals)
        return nullptr;
    // The position stored in SealPositionRole indexes m_seals directly.
    return m_seals->at(item->data(SealPositionRole).toInt());
}

QString TfrmSeal::HintAt(QListWidget *list, const QPoint &viewportPos) const
{
    const TSealInfo *seal = list ? SealOf(list->itemAt(viewportPos)) : nullptr;
    return seal ? SealHint(*seal) : QString();
}

QListWidget *TfrmSeal::listOfViewport(QObject *viewport) const
{
    for (QListWidget *list : lvSeal)
        if (list && list->viewport() == viewport)
            return list;
    return nullptr;
}

bool TfrmSeal::eventFilter(QObject *watched, QEvent *event)
{
    QListWidget *list = listOfViewport(watched);
    // Events of any object other than a list viewport go to the base class untouched.
    if (!list)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Positions are in viewport coordinates, as itemAt expects. The hint is placed by the
        // global position and the cursor height.
        const QString hint = HintAt(list, me->position().toPoint());
        if (hint.isEmpty())
            m_hint->HideHint();
        else
            m_hint->ShowHint(hint, me->globalPosition().toPoint(), CursorHeight());
        break;
    }
    case QEvent::Leave:
        m_hint->HideHint();
        break;
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Other buttons fall through to the list's own handling.
        if (me->button() != Qt::LeftButton)
            break;
        // A left press on empty space is consumed too, but stamps nothing.
        const TSealInfo *seal = SealOf(list->itemAt(me->position().toPoint()));
        if (seal && OnStamp)
            OnStamp(m_account, seal->sealNumber, m_name);
        return true; // no selection, no drag: a press only stamps
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSeal::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the room window.
    if (QWidget *room = parentWidget()) {
        const QRect r = room->window()->frameGeometry();
        // Centred on the frame of the room's top-level window. For example, a 395×164 dialog over
        // a frame centred at (600, 400) moves to (403, 318).
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
}

void TfrmSeal::hideEvent(QHideEvent *event)
{
    // Hidden first, so a hint shown by a last mouse move does not outlive the dialog.
    m_hint->HideHint();
    QDialog::hideEvent(event);
}
