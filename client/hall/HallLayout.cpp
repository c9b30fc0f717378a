// The hall window's layout: the user panel with the tool buttons, the directory column and the web area.
#include "HallForm.h"

#include "HallRules.h"
#include "NavigateManager.h"
#include "ResModule.h"
#include "SessionEvents.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

// Directory items: the area's picture, its name and below it the online count.
class TNavigateItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the default item with its text and icon removed, so the style paints only background,
    // selection and focus. The picture, bold title and optional caption are then painted by hand
    // on top.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString title = opt.text;
        const QIcon icon = opt.icon;
        opt.text.clear();
        opt.icon = QIcon();
        const QWidget *w = option.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);

        // The font and pen change below; save and restore return the painter unchanged for the
        // next item.
        p->save();
        const QRect r = option.rect.adjusted(6, 4, -6, -4);
        const QSize iconSize(42, 41);
        // The 42x41 picture is centred vertically in the inset rect; with the 50-pixel row of
        // sizeHint, r is 42 high and (42 - 41) / 2 puts the picture at r.top().
        const QRect iconRect(r.left(), r.top() + (r.height() - iconSize.height()) / 2, iconSize.width(), iconSize.height());
        if (!icon.isNull())
            icon.paint(p, iconRect);
        // The text starts 8 pixels right of the picture.
        const QRect textRect = r.adjusted(iconSize.width() + 8, 0, 0, 0);
        QFont titleFont = opt.font;
        titleFont.setBold(true);
        p->setFont(titleFont);
        p->setPen(QColor(0x1A, 0x3C, 0x6A));
        const QString caption = index.data(TNavigateManager::CaptionRole).toString();
        // Without a caption the title is centred over the whole text area. With one, a 42-high
        // area gives the title a rect at offset 2 and the caption one at offset 23, each 19 high,
        // with the title at the bottom of its rect and the caption at the top of its own.
        const QRect titleRect = caption.isEmpty() ? textRect : textRect.adjusted(0, 2, 0, -textRect.height() / 2);
        // Only the title is elided to its width; the caption is drawn at full length.
        p->drawText(titleRect, Qt::AlignLeft | (caption.isEmpty() ? Qt::AlignVCenter : Qt::AlignBottom),
                    QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, titleRect.width()));
        if (!caption.isEmpty()) {
            p->setFont(opt.font);
            p->setPen(QColor(0x6A, 0x7A, 0x8C));
            const QRect captionRect = textRect.adjusted(0, textRect.height() / 2 + 2, 0, 0);
            p->drawText(captionRect, Qt::AlignLeft | Qt::AlignTop, caption);
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Every row asks for the same height, matching the list's uniform item sizes.
        s.setHeight(50);
        return s;
    }
};

} // namespace

void TfrmHall::buildLayout()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlHall"));
    setCentralWidget(central);

    QWidget *userPanel = buildUserPanel(central);
    QWidget *leftPanel = buildNavigateColumn(central);

    // The web view is made on the first navigation (after sign-in): starting the browser engine costs
    // a third of a second, which the login dialog should not wait for.
    m_webArea = new QWidget(central);
    m_webArea->setObjectName(QStringLiteral("pnlWeb"));
    // The web area's layout starts empty with zero margins, so the view added later fills the
    // whole area.
    auto *webLayout = new QVBoxLayout(m_webArea);
    webLayout->setContentsMargins(0, 0, 0, 0);

    // The directory column has a fixed width, so stretch factor 1 gives all spare width to the web
    // area; in root the body likewise takes the spare height below the user panel.
    auto *body = new QHBoxLayout;
    body->setSpacing(6);
    body->addWidget(leftPanel);
    body->addWidget(m_webArea, 1);

    auto *root = new QVBoxLayout(central);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(6);
    root->addWidget(userPanel);
    root->addLayout(body, 1);

    // A profile change confirmed in a room: the caption, the header's name and the head picture follow.
    connect(&TSessionEvents::Instance(), &TSessionEvents::OwnProfileChanged, this,
            [this](const QString &nickname, int face) {
                // With this as context, Qt drops the connection when the hall is destroyed. The
                // caption and header name follow the new nickname.
                setWindowTitle(QStringLiteral("大厅(%1)").arg(nickname));
                lbName->setText(hallrules::HeaderName(nickname, m_userNumber));
                // A missing resource module or an out-of-range face index leaves the head picture
                // as it was.
                if (gResModule && face >= 0 && face < gResModule->FaceList.count())
                    imgHead->setPixmap(gResModule->FaceList.pixmap(face));
            });
}

// The head picture and the four labelled values.
QWidget *TfrmHall::buildUserPanel(QWidget *central)
{
    auto *userPanel = new QWidget(central);
    userPanel->setObjectName(QStringLiteral("pnlUser"));
    userPanel->setProperty("skin", QStringLiteral("panel_toolbar"));
    // Without WA_StyledBackground a plain QWidget would not paint its style-sheet background.
    userPanel->setAttribute(Qt::WA_StyledBackground);
    imgHead = new QLabel(userPanel);
    imgHead->setObjectName(QStringLiteral("imgHead"));
    imgHead->setFixedSize(48, 48);
    imgHead->setAlignment(Qt::AlignCenter);
    imgHead->setProperty("skin", QStringLiteral("HeadFrame"));
    imgHead->setStyleSheet(QStringLiteral("#imgHead{background:#FFFFFF;border:1px solid #9CC0E8;border-radius:3px;}"));
    // Each value label is parented to the panel and selectable for copying. Plain text means
    // markup in a platform value is shown literally instead of rendered.
    auto value = [userPanel](const char *name) {
        auto *l = new QLabel(userPanel);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText); // values from the platform (the nickname among them)
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    lbName = value("lbName");
    lbName->setStyleSheet(QStringLiteral("color:#1A5CB4;font-weight:bold;"));
    lbLevel = value("lbLevel");
    lbGoldScore = value("lbGoldScore");
    lbGoldScore->setStyleSheet(QStringLiteral("color:#C77800;font-weight:bold;"));
    lbGiftScore = value("lbGiftScore");
    lbGiftScore->setStyleSheet(QStringLiteral("color:#2E8B57;font-weight:bold;"));
    auto *user = new QGridLayout;
    user->setHorizontalSpacing(6);
    user->setVerticalSpacing(4);
    // The head picture spans both rows of column 0; captions sit in columns 1 and 3, their values
    // in 2 and 4.
    user->addWidget(imgHead, 0, 0, 2, 1);
    user->addWidget(new QLabel(QStringLiteral("欢迎您："), userPanel), 0, 1);
    user->addWidget(lbName, 0, 2);
    user->addWidget(new QLabel(QStringLiteral("等  级："), userPanel), 1, 1);
    user->addWidget(lbLevel, 1, 2);
    user->addWidget(new QLabel(QStringLiteral("金  币："), userPanel), 0, 3);
    user->addWidget(lbGoldScore, 0, 4);
    user->addWidget(new QLabel(QStringLiteral("积  分："), userPanel), 1, 3);
    user->addWidget(lbGiftScore, 1, 4);
    // These minimum widths hold space for the name and coin values even while they are empty.
    user->setColumnMinimumWidth(2, 150);
    user->setColumnMinimumWidth(4, 80);

    QHBoxLayout *tools = buildToolButtons(userPanel);
    auto *top = new QHBoxLayout(userPanel);
    top->setContentsMargins(8, 6, 8, 6);
    top->addLayout(user);
    // The tool row takes the spare width, and its leading stretch pushes the buttons to the right
    // edge.
    top->addLayout(tools, 1);
    return userPanel;

}

// Tool buttons at the top right, each with its picture of the navigation image list.
QHBoxLayout *TfrmHall::buildToolButtons(QWidget *userPanel)
{
    // The image argument counts from 1: picture n is entry n - 1 of the navigation image list, so
    // btnVIP's 12 reads entry 11.
    auto tool = [userPanel](const char *name, const QString &text, int image) {
        auto *b = new QToolButton(userPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setProperty("skin", QStringLiteral("toolbutton"));
        b->setCursor(Qt::PointingHandCursor);
        b->setIconSize(QSize(42, 41));
        b->setMinimumWidth(62);
        const QPixmap pic = gResModule ? gResModule->imgLstNavigation.pixmap(image - 1) : QPixmap();
        // Without a resource module, or with an empty entry, the button shows its text alone
        // instead of text under an icon.
        if (!pic.isNull()) {
            b->setIcon(QIcon(pic));
            b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        } else {
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
        return b;
    };
    btnVIP = tool("btnVIP", QStringLiteral("VIP"), 12);
    btnHomePage = tool("btnHomePage", QStringLiteral("官方首页"), 1);
    btnNetChoose = tool("btnNetChoose", QStringLiteral("网络选择"), 2);
    btnHT = tool("btnHT", QStringLiteral("管理后台"), 8);
    btnExchange = tool("btnExchange", QStringLiteral("积分兑换"), 7);
    btnPersonBank = tool("btnPersonBank", QStringLiteral("个人银行"), 4);
    btnAddGoldScore = tool("btnAddGoldScore", QStringLiteral("充值"), 5);
    btnHelp = tool("btnHelp", QStringLiteral("帮助"), 6);
    auto *tools = new QHBoxLayout;
    tools->setSpacing(2);
    tools->addStretch();
    // Added after the stretch, so the buttons line up right-aligned in this order.
    for (QToolButton *b : {btnVIP, btnHomePage, btnNetChoose, btnHT, btnExchange, btnPersonBank, btnAddGoldScore, btnHelp})
        tools->addWidget(b);

    return tools;
}

// The room directory, the online count, the search box and the debug entry.
QWidget *TfrmHall::buildNavigateColumn(QWidget *central)
{
    auto *leftPanel = new QWidget(central);
    leftPanel->setObjectName(QStringLiteral("pnlNavigate"));
    leftPanel->setProperty("skin", QStringLiteral("panel"));
    leftPanel->setAttribute(Qt::WA_StyledBackground);
    auto *headingBar = new QWidget(leftPanel);
    headingBar->setProperty("skin", QStringLiteral("panel_caption"));
    headingBar->setAttribute(Qt::WA_StyledBackground);
    auto *heading = new QLabel(QStringLiteral("大厅列表"), headingBar);
    heading->setObjectName(QStringLiteral("lbNavigateTitle"));
    auto *headingLayout = new QHBoxLayout(headingBar);
    headingLayout->setContentsMargins(8, 5, 8, 5);
    headingLayout->addWidget(heading);
    lstNavigate = new QListWidget(leftPanel);
    lstNavigate->setObjectName(QStringLiteral("lstNavigate"));
    lstNavigate->setIconSize(QSize(42, 41));
    // The delegate is parented to the list and deleted with it.
    lstNavigate->setItemDelegate(new TNavigateItemDelegate(lstNavigate));
    lstNavigate->setUniformItemSizes(true);
    lstNavigate->setCursor(Qt::PointingHandCursor);
    lstNavigate->setFrameShape(QFrame::NoFrame);
    lbCount = new QLabel(leftPanel);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    lbCount->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    auto *count = new QHBoxLayout;
    count->addWidget(new QLabel(QStringLiteral("当前在线："), leftPanel));
    count->addWidget(lbCount, 1);
    edtSearch = new QLineEdit(leftPanel);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    // Search text is limited to 50 characters, and the hall's eventFilter receives the search
    // box's events.
    edtSearch->setMaxLength(50);
    edtSearch->installEventFilter(this);
    btnSearch = new QPushButton(QStringLiteral("搜索"), leftPanel);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    auto *search = new QHBoxLayout;
    search->addWidget(edtSearch, 1);
    search->addWidget(btnSearch);
    edtRoomID = new QLineEdit(leftPanel);
    edtRoomID->setObjectName(QStringLiteral("edtRoomID"));
    btnInRoom = new QPushButton(QStringLiteral("进房间"), leftPanel);
    btnInRoom->setObjectName(QStringLiteral("btnInRoom"));
    btnDebug = new QPushButton(QStringLiteral("调试"), leftPanel);
    btnDebug->setObjectName(QStringLiteral("btnDebug"));
    auto *debug = new QHBoxLayout;
    debug->addWidget(edtRoomID, 1);
    debug->addWidget(btnInRoom);
    debug->addWidget(btnDebug);
    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(6, 4, 6, 6);
    bottom->setSpacing(6);
    bottom->addLayout(count);
    bottom->addLayout(search);
    bottom->addLayout(debug);
    // Heading, list and bottom rows are stacked with 1-pixel margins and no spacing; the list
    // takes the spare height.
    auto *left = new QVBoxLayout(leftPanel);
    left->setContentsMargins(1, 1, 1, 1);
    left->setSpacing(0);
    left->addWidget(headingBar);
    left->addWidget(lstNavigate, 1);
    left->addLayout(bottom);
    // The 230-pixel width stays fixed whatever the window size.
    leftPanel->setFixedWidth(230);
    return leftPanel;
}
