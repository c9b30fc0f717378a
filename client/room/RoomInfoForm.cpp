/*
 * A non-modal room settings dialog with tabs for room management and switches, the welcome
 * greeting, and three room notices. Fill copies the room and notice data into m_room and
 * m_notices, fills the widgets, and enables boxes according to the user's rights. Each
 * single-field button applies one box to m_room and reports it through OnSave as a room-only
 * change. OK applies every box and the notices, reports both change flags, then hides the dialog.
 * Parsing, validation and applying are done by the roomsettings functions; this code only moves
 * values between them and the widgets.
 */
#include "RoomInfoForm.h"

#include "CommonServices.h"
#include "SafeDocuments.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace roomsettings;

namespace {

// The one cap shared by the greeting memo and the three notice boxes.
constexpr int MemoMaxChars = 500;

// Keeps a memo within a number of characters, as a memo's maximum length does.
void limitMemo(QPlainTextEdit *memo, int maxChars)
{
    // setPlainText fires textChanged again, but the text is then within the limit and the handler
    // returns early, so it does not loop.
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, maxChars] {
        const QString text = memo->toPlainText();
        if (text.size() <= maxChars)
            return;
        QTextCursor cursor = memo->textCursor();
        // Example: with 520 characters and the cursor at 510, the text is cut to 500 and the
        // cursor goes to 500, since 510 no longer exists.
        const int position = qMin(cursor.position(), maxChars);
        memo->setPlainText(text.left(maxChars));
        cursor = memo->textCursor();
        cursor.setPosition(position);
        memo->setTextCursor(cursor);
    });
}

// A formatted box keeps its formats: what goes past the limit is removed from the end.
void limitMemo(QTextEdit *memo, int maxChars)
{
    QObject::connect(memo, &QTextEdit::textChanged, memo, [memo, maxChars] {
        QTextDocument *doc = memo->document();
        // characterCount counts the closing paragraph separator, so "abc" gives 4, which becomes 3
        // here.
        const int chars = doc->characterCount() - 1; // without the final paragraph mark
        if (chars <= maxChars)
            return;
        QTextCursor cut(doc);
        cut.setPosition(maxChars);
        cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        // Only the text from maxChars to the end is removed, so the remaining text keeps its
        // formats. The change fires textChanged once more, and that call returns early.
        cut.removeSelectedText();
    });
}

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // With autoDefault off, Enter in a line edit goes to the default button (btnOK) and not to a
    // focused row button.
    b->setAutoDefault(false);
    b->setMinimumWidth(92);
    return b;
}

QLineEdit *edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QLabel *hint(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #7A7A7A;"));
    return l;
}

// The colour box's standard colours (a colour read from a greeting that is not among them is added).
const struct
{
    const char *name;
    QRgb rgb;
} StandardColors[] = {
    {"黑色", 0x000000}, {"栗色", 0x800000}, {"绿色", 0x008000}, {"橄榄色", 0x808000}, {"藏青", 0x000080},
    {"紫色", 0x800080}, {"青色", 0x008080}, {"灰色", 0x808080}, {"银色", 0xC0C0C0}, {"红色", 0xFF0000},
    {"亮绿", 0x00FF00}, {"黄色", 0xFFFF00}, {"蓝色", 0x0000FF}, {"紫红", 0xFF00FF}, {"浅蓝", 0x00FFFF},
    {"白色", 0xFFFFFF},
};

QIcon swatch(const QColor &c)
{
    // The grey frame from 0 to 13 covers the outer pixels of the 14 x 14 fill.
    QPixmap pm(14, 14);
    pm.fill(c);
    QPainter p(&pm);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(0, 0, 13, 13);
    return QIcon(pm);
}

// Both tables are indexed by switch number. Their order must match each other and the TSwitch
// order that Fill and btnOKClick use.
const char *const SwitchNames[SwitchCount] = {"chkBet", "chkCloseRoom", "chkFreeAddPubMic", "chkFreeAddPriMic",
                                              "chkSendColorWord", "chkDisableEnterInfo", "chkDisablePubChat",
                                              "chkDisablePriChat", "chkDisableRoomNotice"};
const char *const SwitchCaptions[SwitchCount] = {"允许玩骰子", "关闭聊天室", "自由排麦", "自由上私麦", "允许发送彩字",
                                                 "屏蔽用户进出信息", "屏蔽公聊信息", "屏蔽私聊信息", "屏蔽临时公告"};

} // namespace

TfrmRoomInfo::TfrmRoomInfo(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmRoomInfo"));
    setWindowTitle(QStringLiteral("房间信息"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);

    pcRoomInfo = new QTabWidget(this);
    pcRoomInfo->setObjectName(QStringLiteral("pcRoomInfo"));
    // This page is left empty, and Fill hides its tab.
    tbInfoManage = new QWidget;
    tbInfoManage->setObjectName(QStringLiteral("tbInfoManage"));
    pcRoomInfo->addTab(tbInfoManage, QStringLiteral("信息管理"));
    pcRoomInfo->addTab(buildActionPage(), QStringLiteral("功能设置"));
    pcRoomInfo->addTab(buildWelcomePage(), QStringLiteral("迎宾设置"));
    pcRoomInfo->addTab(buildNotifyPage(), QStringLiteral("公告管理"));

    btnOK = button(this, "btnOK", QStringLiteral("确定"));
    btnCancel = button(this, "btnCancel", QStringLiteral("取消"));
    btnOK->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    root->setSpacing(8);
    root->addWidget(pcRoomInfo, 1);
    root->addLayout(buttons);

    // Box 0 is the master's button, and box n maps to btnSetRoomOwnerN[n - 1]. These connections
    // must come after buildActionPage has created the buttons.
    for (int box = 0; box < AccountBoxes; ++box) {
        QPushButton *b = box == 0 ? btnSetRoomOwner : btnSetRoomOwnerN[size_t(box - 1)];
        connect(b, &QPushButton::clicked, this, [this, box] { btnSetRoomOwnerClick(box); });
    }
    connect(btnSetRoomName, &QPushButton::clicked, this, &TfrmRoomInfo::btnSetRoomNameClick);
    connect(btnSetRoomPwd, &QPushButton::clicked, this, &TfrmRoomInfo::btnSetRoomPwdClick);
    connect(btnSetSpeed, &QPushButton::clicked, this, &TfrmRoomInfo::btnSetSpeedClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmRoomInfo::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmRoomInfo::btnCancelClick);

    // Not resizable (the function page decides the height; the memos share what the other pages have);
    // centred on the screen.
    tbActionManage->adjustSize();
    // The height is at least 560, or the page's preferred height plus 110 for the tabs, buttons
    // and margins. A 500-pixel page gives 610.
    setFixedSize(QSize(500, qMax(560, tbActionManage->sizeHint().height() + 110)));
    // The dialog is centred on the primary screen's available area; without a screen it keeps its
    // default position.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

QWidget *TfrmRoomInfo::buildActionPage()
{
    tbActionManage = new QWidget;
    tbActionManage->setObjectName(QStringLiteral("tbActionManage"));

    auto *manage = new QGroupBox(QStringLiteral("房间管理"), tbActionManage);
    auto *grid = new QGridLayout(manage);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int row = 0;
    // row is captured by reference and incremented, so each call fills the next grid row. The hint
    // lines advance it with row++ themselves.
    auto addRow = [&](const QString &caption, QWidget *field, QPushButton *b) {
        grid->addWidget(new QLabel(caption, manage), row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(b, row, 2);
        ++row;
    };
    edtRoomMaster = edit(manage, "edtRoomMaster");
    btnSetRoomOwner = button(manage, "btnSetRoomOwner", QStringLiteral("设置代理号"));
    addRow(QStringLiteral("室主帐号："), edtRoomMaster, btnSetRoomOwner);
    for (int i = 0; i < 4; ++i) {
        // The names come out as edtRoomOwner1 to edtRoomOwner4 and btnSetRoomOwner1 to
        // btnSetRoomOwner4.
        const QByteArray editName = "edtRoomOwner" + QByteArray::number(i + 1);
        const QByteArray buttonName = "btnSetRoomOwner" + QByteArray::number(i + 1);
        edtRoomOwner[size_t(i)] = edit(manage, editName.constData());
        btnSetRoomOwnerN[size_t(i)] = button(manage, buttonName.constData(), QStringLiteral("设置副室主%1").arg(i + 1));
        addRow(QStringLiteral("副室主%1：").arg(i + 1), edtRoomOwner[size_t(i)], btnSetRoomOwnerN[size_t(i)]);
    }
    grid->addWidget(hint(manage, QStringLiteral("(设置0为取消副室主功能)")), row++, 1, 1, 2);
    editRoomName = edit(manage, "editRoomName");
    btnSetRoomName = button(manage, "btnSetRoomName", QStringLiteral("修改房间名"));
    addRow(QStringLiteral("房间名称："), editRoomName, btnSetRoomName);
    edtPwd = edit(manage, "edtPwd");
    btnSetRoomPwd = button(manage, "btnSetRoomPwd", QStringLiteral("修改密码"));
    addRow(QStringLiteral("房间密码："), edtPwd, btnSetRoomPwd);
    grid->addWidget(hint(manage, QStringLiteral("(不填写表示没有密码)")), row++, 1, 1, 2);
    cbbSpeed = new QComboBox(manage);
    cbbSpeed->setObjectName(QStringLiteral("cbbSpeed"));
    cbbSpeed->addItems({QStringLiteral("慢速"), QStringLiteral("中速"), QStringLiteral("快速"), QStringLiteral("超快"),
                        QStringLiteral("特快")});
    btnSetSpeed = button(manage, "btnSetSpeed", QStringLiteral("设置礼品速度"));
    addRow(QStringLiteral("礼物速度："), cbbSpeed, btnSetSpeed);
    grid->setColumnStretch(1, 1);

    auto *functions = new QGroupBox(QStringLiteral("房间功能"), tbActionManage);
    auto *checks = new QGridLayout(functions);
    checks->setHorizontalSpacing(12);
    checks->setVerticalSpacing(6);
    for (int i = 0; i < SwitchCount; ++i) {
        auto *c = new QCheckBox(QString::fromUtf8(SwitchCaptions[i]), functions);
        c->setObjectName(QLatin1String(SwitchNames[i]));
        switches[size_t(i)] = c;
        // The switches go in rows of three; switch 4 lands in row 1, column 1.
        checks->addWidget(c, i / 3, i % 3);
    }

    auto *page = new QVBoxLayout(tbActionManage);
    page->setContentsMargins(8, 8, 8, 8);
    page->setSpacing(8);
    page->addWidget(manage);
    page->addWidget(functions);
    page->addStretch(1);
    return tbActionManage;
}

QWidget *TfrmRoomInfo::buildWelcomePage()
{
    tbWelcomeManage = new QWidget;
    tbWelcomeManage->setObjectName(QStringLiteral("tbWelcomeManage"));
    auto *caption = new QLabel(QStringLiteral("房主在房间时，新进房间的用户都会收到房主的问候："), tbWelcomeManage);
    memoRoomNotify = new QPlainTextEdit(tbWelcomeManage);
    memoRoomNotify->setObjectName(QStringLiteral("memoRoomNotify"));
    limitMemo(memoRoomNotify, MemoMaxChars);

    CmbWelcomeStyle = new QComboBox(tbWelcomeManage);
    CmbWelcomeStyle->setObjectName(QStringLiteral("CmbWelcomeStyle"));
    // 宋体 is added first so that it is item 0, and the loop skips it to avoid a duplicate. Family
    // names starting with '@' are also left out.
    CmbWelcomeStyle->addItem(QStringLiteral("宋体"));
    for (const QString &family : QFontDatabase::families(QFontDatabase::SimplifiedChinese))
        if (family != QLatin1String("宋体") && !family.startsWith(QLatin1Char('@')))
            CmbWelcomeStyle->addItem(family);
    CmbWelcomeStyle->setMaximumWidth(150);
    CmbWelcomeShape = new QComboBox(tbWelcomeManage);
    CmbWelcomeShape->setObjectName(QStringLiteral("CmbWelcomeShape"));
    CmbWelcomeShape->addItems({QStringLiteral("常规"), QStringLiteral("粗体"), QStringLiteral("斜体")});
    CmbWelcomeSize = new QComboBox(tbWelcomeManage);
    CmbWelcomeSize->setObjectName(QStringLiteral("CmbWelcomeSize"));
    for (int size : WelcomeSizes)
        CmbWelcomeSize->addItem(QString::number(size));
    CmbWelcomeColor = new QComboBox(tbWelcomeManage);
    CmbWelcomeColor->setObjectName(QStringLiteral("CmbWelcomeColor"));
    for (const auto &c : StandardColors)
        CmbWelcomeColor->addItem(swatch(QColor(c.rgb)), QString::fromUtf8(c.name), QColor(c.rgb));
    // The last item has no colour data; choosing it opens the colour dialog.
    CmbWelcomeColor->addItem(QStringLiteral("其他..."));
    SetWelcomeStyle(TWelcomeStyle{});
    // activated fires only on user choice, so selectColor changing the index from code never
    // reopens the dialog.
    connect(CmbWelcomeColor, &QComboBox::activated, this, [this](int index) {
        if (index != CmbWelcomeColor->count() - 1)
            return;
        const QColor chosen = QColorDialog::getColor(WelcomeStyle().color, this, QStringLiteral("颜色"));
        // A cancelled dialog gives an invalid colour, and blue (0, 0, 255) is selected instead.
        // This is the same fallback WelcomeStyle uses.
        selectColor(chosen.isValid() ? chosen : QColor(0, 0, 255));
    });

    auto *style = new QGridLayout;
    style->setHorizontalSpacing(6);
    style->addWidget(new QLabel(QStringLiteral("字体："), tbWelcomeManage), 0, 0);
    style->addWidget(CmbWelcomeStyle, 0, 1);
    style->addWidget(new QLabel(QStringLiteral("字形："), tbWelcomeManage), 0, 2);
    style->addWidget(CmbWelcomeShape, 0, 3);
    style->addWidget(new QLabel(QStringLiteral("大小："), tbWelcomeManage), 1, 0);
    style->addWidget(CmbWelcomeSize, 1, 1);
    style->addWidget(new QLabel(QStringLiteral("颜色："), tbWelcomeManage), 1, 2);
    style->addWidget(CmbWelcomeColor, 1, 3);
    style->setColumnStretch(1, 1);
    style->setColumnStretch(3, 1);

    lblWelcomePreview = new QLabel(tbWelcomeManage);
    lblWelcomePreview->setObjectName(QStringLiteral("lblWelcomePreview"));
    lblWelcomePreview->setTextFormat(Qt::PlainText);
    lblWelcomePreview->setMinimumHeight(40);
    lblWelcomePreview->setStyleSheet(QStringLiteral("background: #FFFFF4; border: 1px solid #D8D2B0; padding: 4px;"));
    // Every style change, and every edit of the greeting, refreshes the preview.
    for (QComboBox *box : {CmbWelcomeStyle, CmbWelcomeShape, CmbWelcomeSize, CmbWelcomeColor})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { updatePreview(); });
    connect(memoRoomNotify, &QPlainTextEdit::textChanged, this, [this] { updatePreview(); });

    auto *page = new QVBoxLayout(tbWelcomeManage);
    page->setContentsMargins(8, 8, 8, 8);
    page->setSpacing(6);
    page->addWidget(caption);
    page->addWidget(memoRoomNotify, 1);
    page->addLayout(style);
    page->addWidget(new QLabel(QStringLiteral("效果预览："), tbWelcomeManage));
    page->addWidget(lblWelcomePreview);
    updatePreview();
    return tbWelcomeManage;
}

QWidget *TfrmRoomInfo::buildNotifyPage()
{
    tbNotifyManage = new QWidget;
    tbNotifyManage->setObjectName(QStringLiteral("tbNotifyManage"));
    auto *page = new QVBoxLayout(tbNotifyManage);
    page->setContentsMargins(8, 8, 8, 8);
    page->setSpacing(4);
    page->addWidget(new QLabel(QStringLiteral("公告设置支持htlm，您可以设置3条房间公告"), tbNotifyManage));
    for (int i = 0; i < 3; ++i) {
        auto *memo = new TNoticeMemo(tbNotifyManage);
        memo->setObjectName(QStringLiteral("MemoNotify%1").arg(i + 1));
        // The notice boxes hold formatted text, so the overload used here trims from the end and
        // keeps formats.
        limitMemo(memo, MemoMaxChars);
        MemoNotify[size_t(i)] = memo;
        page->addWidget(new QLabel(QStringLiteral("公告%1：").arg(i + 1), tbNotifyManage));
        page->addWidget(memo, 1);
    }
    return tbNotifyManage;
}

// ---- Notice boxes ---------------------------------------------------------------------------------------------

TNoticeMemo::TNoticeMemo(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(true);
}

void TNoticeMemo::SetNotice(const QString &html)
{
    m_html = html;
    setHtml(html);
    // m_shown is the box's own HTML after loading. Reading the box back need not give the same
    // text that was loaded, so Notice compares against this form and not against html.
    m_shown = roomsettings::NoticeHtml(*document());
}

QString TNoticeMemo::Notice() const
{
    // Whatever changed the box (typing, pasting, a program), a box that still shows what it was given
    // gives the notice back exactly as it came.
    const QString now = roomsettings::NoticeHtml(*document());
    return now == m_shown ? m_html : now;
}

QVariant TNoticeMemo::loadResource(int type, const QUrl &name)
{
    // Resources named in a notice's HTML are loaded only through LoadSafeResource, relative to the
    // program directory.
    return LoadSafeResource(type, name, ProgramDir());
}

// ---- Filling --------------------------------------------------------------------------------------------------

void TfrmRoomInfo::Fill(const TRoomData &room, const TRoomNoticeData &notices, int level, int rank)
{
    // The dialog edits these copies; OnSave receives them.
    m_room = room;
    m_notices = notices;
    edtRoomMaster->setText(QString::number(room.MasterID));
    for (int i = 0; i < 4; ++i)
        edtRoomOwner[size_t(i)]->setText(QString::number(room.ViceMaster(i + 1)));
    editRoomName->setText(room.RoomNameText());

    // The style combos change only when the greeting carries a style part; otherwise the previous
    // selection stays. The memo always gets the text part.
    const TWelcomeParts welcome = SplitWelcome(notices.WelcomeTextText());
    if (welcome.hasStyle)
        SetWelcomeStyle(ParseWelcomeStyle(welcome.styleText));
    memoRoomNotify->setPlainText(welcome.text);
    for (int i = 0; i < 3; ++i)
        MemoNotify[size_t(i)]->SetNotice(notices.NoticeText(i + 1));

    // The password box is left empty when the room has no password.
    edtPwd->setText(room.HasPassword ? room.PasswordText() : QString());
    cbbSpeed->setCurrentIndex(ItemOfGiftSpeed(room.GiftSpeed));
    for (int i = 0; i < SwitchCount; ++i)
        switches[size_t(i)]->setChecked(SwitchChecked(room, TSwitch(i)));
    applyRights(level, rank);

    // Each Fill hides the info tab and opens on the function page.
    pcRoomInfo->setTabVisible(pcRoomInfo->indexOf(tbInfoManage), false);
    pcRoomInfo->setCurrentWidget(tbActionManage);
    updatePreview();
}

void TfrmRoomInfo::applyRights(int level, int rank)
{
    const TRoomInfoRights r = RoomInfoRights(level, rank);
    edtRoomMaster->setEnabled(r.master);
    btnSetRoomOwner->setEnabled(r.master);
    // Only the first two vice boxes depend on rights; boxes 3 and 4 are always enabled.
    for (int i = 0; i < 2; ++i) {
        const bool open = i == 0 ? r.vice1 : r.vice2;
        edtRoomOwner[size_t(i)]->setEnabled(open);
        btnSetRoomOwnerN[size_t(i)]->setEnabled(open);
    }
    for (int i = 2; i < 4; ++i) {
        edtRoomOwner[size_t(i)]->setEnabled(true);
        btnSetRoomOwnerN[size_t(i)]->setEnabled(true);
    }
    editRoomName->setEnabled(r.name);
    btnSetRoomName->setEnabled(r.name);
    edtPwd->setEnabled(r.password);
    btnSetRoomPwd->setEnabled(r.password);

    // A closed box says why (disabled widgets still show their tool tips).
    const QString masterWhy = RoomInfoLockReason(level, rank, TRoomInfoBox::Master);
    const QString viceWhy = RoomInfoLockReason(level, rank, TRoomInfoBox::Vice12);
    const QString nameWhy = RoomInfoLockReason(level, rank, TRoomInfoBox::NamePassword);
    for (QWidget *w : {static_cast<QWidget *>(edtRoomMaster), static_cast<QWidget *>(btnSetRoomOwner)})
        w->setToolTip(masterWhy);
    for (int i = 0; i < 2; ++i) {
        edtRoomOwner[size_t(i)]->setToolTip(viceWhy);
        btnSetRoomOwnerN[size_t(i)]->setToolTip(viceWhy);
    }
    for (QWidget *w : {static_cast<QWidget *>(editRoomName), static_cast<QWidget *>(btnSetRoomName),
                       static_cast<QWidget *>(edtPwd), static_cast<QWidget *>(btnSetRoomPwd)})
        w->setToolTip(nameWhy);
}

TWelcomeStyle TfrmRoomInfo::WelcomeStyle() const
{
    TWelcomeStyle s;
    s.fontName = CmbWelcomeStyle->currentText();
    // qMax turns the -1 of an empty selection into 0 (regular).
    s.shape = qMax(0, CmbWelcomeShape->currentIndex());
    // A non-numeric or empty size text gives 0.
    s.size = CmbWelcomeSize->currentText().toInt();
    const QVariant c = CmbWelcomeColor->currentData();
    // An item without colour data, such as "其他...", falls back to blue.
    s.color = c.isValid() ? c.value<QColor>() : QColor(0, 0, 255);
    return s;
}

void TfrmRoomInfo::SetWelcomeStyle(const TWelcomeStyle &style)
{
    int font = CmbWelcomeStyle->findText(style.fontName);
    // A font that is not in the list is appended, so a greeting's font stays selected and is saved
    // unchanged.
    if (font < 0) {
        CmbWelcomeStyle->addItem(style.fontName);
        font = CmbWelcomeStyle->count() - 1;
    }
    CmbWelcomeStyle->setCurrentIndex(font);
    // Shape is clamped to the three items: 0 regular, 1 bold, 2 italic.
    CmbWelcomeShape->setCurrentIndex(qBound(0, style.shape, 2));
    const int size = CmbWelcomeSize->findText(QString::number(style.size));
    // A size that is not in the list selects the "9" item.
    CmbWelcomeSize->setCurrentIndex(size >= 0 ? size : CmbWelcomeSize->findText(QStringLiteral("9")));
    selectColor(style.color);
}

void TfrmRoomInfo::selectColor(const QColor &color)
{
    for (int i = 0; i < CmbWelcomeColor->count(); ++i) {
        const QVariant v = CmbWelcomeColor->itemData(i);
        // Only RGB is compared, so alpha differences do not matter.
        if (v.isValid() && v.value<QColor>().rgb() == color.rgb()) {
            CmbWelcomeColor->setCurrentIndex(i);
            return;
        }
    }
    // A colour of its own goes in front of "其他...".
    const int at = CmbWelcomeColor->count() - 1;
    // at is the index of "其他...", and inserting there pushes it down one. For example, a colour
    // #12AB34 is listed as "#12AB34" just before it.
    CmbWelcomeColor->insertItem(at, swatch(color), color.name().toUpper(), color);
    CmbWelcomeColor->setCurrentIndex(at);
}

void TfrmRoomInfo::updatePreview()
{
    // The combos and the memo can change before the label is built, so the preview is skipped
    // until then.
    if (!lblWelcomePreview)
        return;
    const TWelcomeStyle s = WelcomeStyle();
    QFont f(s.fontName);
    f.setPointSize(s.size);
    f.setBold(s.shape == 1);
    f.setItalic(s.shape == 2);
    lblWelcomePreview->setFont(f);
    QPalette p = lblWelcomePreview->palette();
    p.setColor(QPalette::WindowText, s.color);
    lblWelcomePreview->setPalette(p);
    // The colour is repeated in the style sheet because a label's style sheet takes precedence
    // over its palette.
    lblWelcomePreview->setStyleSheet(QStringLiteral("background: #FFFFF4; border: 1px solid #D8D2B0; padding: 4px;"
                                                    " color: %1;").arg(s.color.name()));
    // Only the first line of the greeting, trimmed, is previewed; an empty line shows a default
    // greeting.
    const QString line = memoRoomNotify->toPlainText().section(QLatin1Char('\n'), 0, 0).trimmed();
    lblWelcomePreview->setText(line.isEmpty() ? QStringLiteral("欢迎光临本房间！") : line);
}

// ---- Buttons --------------------------------------------------------------------------------------------------

void TfrmRoomInfo::saveOneField(bool changed)
{
    // A single-field save reports the room as changed and the notices as unchanged. Nothing is
    // sent when the Apply function reports no change or OnSave is unset.
    if (changed && OnSave)
        OnSave(m_room, true, m_notices, false);
}

void TfrmRoomInfo::btnSetRoomOwnerClick(int box)
{
    // Box numbers outside 1 to 4 are clamped before indexing the vice boxes.
    QLineEdit *e = box == 0 ? edtRoomMaster : edtRoomOwner[size_t(qBound(1, box, 4) - 1)];
    saveOneField(ApplyAccountBox(m_room, box, e->text()));
}

void TfrmRoomInfo::btnSetRoomNameClick() { saveOneField(ApplyNameBox(m_room, editRoomName->text())); }
void TfrmRoomInfo::btnSetRoomPwdClick() { saveOneField(ApplyPasswordBox(m_room, edtPwd->text())); }
void TfrmRoomInfo::btnSetSpeedClick() { saveOneField(ApplySpeedItem(m_room, cbbSpeed->currentIndex())); }

void TfrmRoomInfo::btnOKClick()
{
    TRoomInfoInput in;
    in.accounts[0] = edtRoomMaster->text();
    for (int i = 0; i < 4; ++i)
        in.accounts[size_t(i + 1)] = edtRoomOwner[size_t(i)]->text();
    in.name = editRoomName->text();
    in.password = edtPwd->text();
    in.speedItem = cbbSpeed->currentIndex();
    for (int i = 0; i < SwitchCount; ++i)
        in.switches[size_t(i)] = switches[size_t(i)]->isChecked();
    // ApplyAll writes every box into m_room and returns whether anything changed; the notices are
    // handled the same way below.
    const bool roomChanged = ApplyAll(m_room, in);

    TNoticeInput notes;
    notes.memoRoomNotify = memoRoomNotify->toPlainText();
    notes.style = WelcomeStyle();
    for (int i = 0; i < 3; ++i)
        notes.notices[size_t(i)] = MemoNotify[size_t(i)]->Notice();
    const bool noticesChanged = ApplyNotices(m_notices, notes);

    if (OnSave)
        OnSave(m_room, roomChanged, m_notices, noticesChanged);
    // The dialog is hidden, not destroyed, so the same instance can be filled and shown again.
    hide();
}

// Cancel only hides the dialog; m_room keeps any single-field changes already saved.
void TfrmRoomInfo::btnCancelClick() { hide(); }
