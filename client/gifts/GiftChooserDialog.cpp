/*
 * Fills a list with the catalogue gifts that pass the filter, each remembering its catalogue
 * position. The message box is cut at 40 bytes while typing. An optional editable count box is
 * placed by addRecipientRow into the recipient area, which subclasses fill after the base
 * constructor. On "发送", btnOKClick resolves the selected item back to its catalogue entry and
 * calls OnGive with the subclass's recipient(), the gift id, the trimmed message and the count.
 */
#include "GiftChooserDialog.h"

#include "Gbk.h"
#include "GiftCatalogue.h"
#include "GiftRules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Holds the catalogue index, not the list row, because the filter can drop gifts and shift the
// rows.
constexpr int PositionRole = Qt::UserRole + 1;

// The focused gift on light blue, its caption cut with an ellipsis.
class ChooserDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        // Selected or focused cells get the light blue background. The 30 x 30 picture sits 8 px
        // in and 3 px down, and the caption starts 36 px down, leaving 18 px of a 54 px grid cell,
        // elided to the cell's width.
        if (o.state & (QStyle::State_Selected | QStyle::State_HasFocus))
            p->fillRect(o.rect, QColor(177, 225, 248));
        const QPixmap pic = qvariant_cast<QIcon>(index.data(Qt::DecorationRole)).pixmap(30, 30);
        p->drawPixmap(o.rect.x() + 8, o.rect.y() + 3, pic);
        const QRect text(o.rect.x(), o.rect.y() + 36, o.rect.width(), o.rect.height() - 36);
        p->setPen(Qt::black);
        p->drawText(text, Qt::AlignHCenter | Qt::AlignTop,
                    o.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    }
};

QLabel *redLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setStyleSheet(QStringLiteral("color: #E00000;"));
    return l;
}

} // namespace

TGiftChooserDialog::TGiftChooserDialog(const TGiftInfoManager &catalogue,
                                       const std::function<bool(const TGiftInfo &)> &filter, bool withCount,
                                       QWidget *parent)
    : QDialog(parent)
    , m_catalogue(catalogue)
{
    lvGifts = new QListWidget(this);
    lvGifts->setObjectName(QStringLiteral("lvGifts"));
    lvGifts->setViewMode(QListView::IconMode);
    lvGifts->setMovement(QListView::Static);
    lvGifts->setResizeMode(QListView::Adjust);
    lvGifts->setGridSize(QSize(43, 54));
    lvGifts->setIconSize(QSize(30, 30));
    lvGifts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvGifts->setItemDelegate(new ChooserDelegate(lvGifts));
    lvGifts->setMinimumSize(300, 130);
    for (int i = 0; i < catalogue.gifts.count(); ++i) {
        const TGiftInfo *g = catalogue.gifts.at(i);
        if (!filter(*g))
            continue;
        // The same index i addresses the catalogue and its picture list, so the two must stay in
        // the same order.
        auto *item = new QListWidgetItem(QIcon(catalogue.pictures.pixmap(i)), giftrules::ShortCaption(g->name));
        item->setData(PositionRole, i);
        item->setToolTip(giftrules::ChooserHint(*g));
        lvGifts->addItem(item);
        m_positions.append(i);
    }

    edtMessage = new QLineEdit(this);
    edtMessage->setObjectName(QStringLiteral("edtMessage"));
    // At most 40 bytes: what is typed beyond is cut off, never in the middle of a character.
    connect(edtMessage, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString cut = gbk::cutText(text, 40);
        if (cut != text)
            edtMessage->setText(cut);
    });
    btnOK = new QPushButton(QStringLiteral("发送"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TGiftChooserDialog::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Only dialogs built with a count get cmbNum; addRecipientRow places it in its row.
    if (withCount) {
        cmbNum = new QComboBox(this);
        cmbNum->setObjectName(QStringLiteral("cmbNum"));
        cmbNum->setEditable(true);
        cmbNum->setInsertPolicy(QComboBox::NoInsert);
        cmbNum->addItems(giftrules::DialogCountItems());
        cmbNum->setEditText(QStringLiteral("1"));
        giftrules::AcceptDigitsOnly(cmbNum);
    }

    auto *root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("选择礼物："), this));
    root->addWidget(lvGifts, 1);
    // This is an empty layout between the gift list and the message caption. Subclasses fill it in
    // their own constructors.
    m_recipientArea = new QVBoxLayout;
    root->addLayout(m_recipientArea);
    root->addWidget(new QLabel(QStringLiteral("添加赠言：(限20个字)"), this));
    root->addWidget(edtMessage);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);
    setMinimumWidth(330);
}

int TGiftChooserDialog::GiftCount() const { return lvGifts->count(); }

const TGiftInfo *TGiftChooserDialog::SelectedGift() const
{
    const QListWidgetItem *item = lvGifts->currentItem();
    // A current item that is not selected, for example after the selection was cleared, counts as
    // no gift, so "发送" does nothing.
    if (!item || !item->isSelected())
        return nullptr;
    return m_catalogue.gifts.at(item->data(PositionRole).toInt());
}

void TGiftChooserDialog::SelectGift(int row)
{
    lvGifts->setCurrentRow(row);
}

void TGiftChooserDialog::btnOKClick()
{
    const TGiftInfo *gift = SelectedGift();
    if (!gift || !OnGive)
        return;
    // The count is 1 when the subclass fixes it or no count box exists. Otherwise DialogCount
    // reads the box's text with 1 as its fallback.
    const int count = fixedCountOfOne() || !cmbNum ? 1 : int(giftrules::DialogCount(cmbNum->currentText(), 1));
    // The message is passed trimmed, and the dialog closes only after OnGive has run.
    OnGive(recipient(), gift->id, edtMessage->text().trimmed(), count);
    accept();
}

QLabel *TGiftChooserDialog::addRecipientRow()
{
    // The red user label is returned so the subclass can fill in the name when it shows the
    // dialog.
    QLabel *user = redLabel(this);
    user->setObjectName(QStringLiteral("lbUserTo"));
    m_recipientArea->addWidget(new QLabel(QStringLiteral("请确定赠予对象和数量："), this));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("赠予用户："), this));
    row->addWidget(user, 1);
    row->addWidget(new QLabel(QStringLiteral("数量："), this));
    // The count box built by the base constructor is moved into this row, beside the user.
    row->addWidget(cmbNum);
    m_recipientArea->addLayout(row);
    return user;
}

// ---- 赠言 ------------------------------------------------------------------------------------------------------

TfrmGiftAttachMessage::TfrmGiftAttachMessage(const TGiftInfoManager &catalogue, QWidget *parent)
    : TGiftChooserDialog(catalogue,
                         [](const TGiftInfo &g) { return g.category == 5 && g.kind == giftcatalogue::AttachMessage; },
                         true, parent)
{
    setObjectName(QStringLiteral("frmGiftAttachMessage"));
    setWindowTitle(QStringLiteral("赠言"));
    // The recipient row is added after the base constructor has laid out everything else, so it
    // lands in the recipient area.
    lbUserTo = addRecipientRow();
}

void TfrmGiftAttachMessage::ShowAttachMessage(int userId, const QString &nickName)
{
    m_user = userId;
    lbUserTo->setText(nickName);
    // The message is cleared and the first shown gift selected each time, but the count box keeps
    // its last value.
    edtMessage->clear();
    SelectGift(0);
    // The dialog is shown non-modally and raised, so an already open dialog comes to the front
    // with the new recipient.
    show();
    raise();
}

// ---- 世界道具 ----------------------------------------------------------------------------------------------------

TfrmWorldGiftProp::TfrmWorldGiftProp(const TGiftInfoManager &worldCatalogue, QWidget *parent)
    : TGiftChooserDialog(worldCatalogue, [](const TGiftInfo &) { return true; }, true, parent)
{
    setObjectName(QStringLiteral("frmWorldGiftProp"));
    setWindowTitle(QStringLiteral("世界道具"));
    lbUserTo = addRecipientRow();
}

void TfrmWorldGiftProp::ShowWorldProp(int userId, const QString &nickName)
{
    m_user = userId;
    // The label shows the nickname followed by the user number in parentheses.
    lbUserTo->setText(QStringLiteral("%1(%2)").arg(nickName).arg(userId));
    edtMessage->clear();
    SelectGift(0);
    show();
    raise();
}
