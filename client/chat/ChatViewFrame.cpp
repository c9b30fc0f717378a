/*
 * Builds the room's chat area and keeps its chat target. The combo cbbNickNameTo and m_targetIds
 * run in parallel: item i shows a nickname, entry i holds that user's account in decimal, and item
 * 0 is everybody ("0"). cbbNickNameToChange turns the current item into ChatTargetID and
 * ChatTargetName. The operations that change the index block the combo's signals and call that
 * handler once through selectTarget. Sending runs from the Send button or Enter through
 * btnSendMsgClick to SendChatLine, which echoes the line into the private view and then calls
 * OnSendChat. The tool buttons open their menus through the replaceable PopupMenu. Font bar
 * changes reach the input box and OnChangeFont through ChatFontChanged.
 */
#include "ChatViewFrame.h"

#include "FontFrame.h"
#include "HtmlChatEdit.h"
#include "HtmlChatView.h"
#include "MaskOffSet.h"
#include "RollingTipPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The pictures of the tool row, drawn here so that the row needs no picture files.
QIcon toolIcon(const QString &name)
{
    // Each icon is drawn on a transparent 20x20 pixmap, the size toolButton sets for icons. A name
    // with no branch below yields a blank icon.
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x2C, 0x4A, 0x6E);
    QPen pen(ink, 1.4);
    p.setPen(pen);
    QFont f = p.font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    if (name == QLatin1String("btnSelectFont")) {
        p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("A"));
        p.fillRect(4, 16, 12, 2, QColor(0xE0, 0x20, 0x1A));
    } else if (name == QLatin1String("btnSelectEmotion")) {
        p.setBrush(QColor(0xFF, 0xCC, 0x33));
        p.drawEllipse(QRectF(2.5, 2.5, 15, 15));
        p.setBrush(ink);
        p.drawEllipse(QRectF(6.5, 7, 2, 2.5));
        p.drawEllipse(QRectF(11.5, 7, 2, 2.5));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree, counted anticlockwise from three o'clock. A
        // start of 200° with a span of 140° covers the lower part of the ellipse, which gives the
        // smile.
        p.drawArc(QRectF(6, 8, 8, 6), 200 * 16, 140 * 16);
    } else if (name == QLatin1String("btnVIPEmotion")) {
        const QColor colours[] = {QColor(0xE0, 0x20, 0x1A), QColor(0xF0, 0xA0, 0x10), QColor(0x30, 0xA0, 0x40),
                                  QColor(0x1F, 0x5F, 0xB8)};
        // Each bar moves 4 to the right and grows 3 taller while its bottom stays at y 18. Bar 0
        // spans y 14 to 18, and bar 3 spans y 5 to 18.
        for (int i = 0; i < 4; ++i)
            p.fillRect(QRectF(2 + i * 4, 14 - i * 3, 3.2, 4 + i * 3), colours[i]);
    } else if (name == QLatin1String("btnLaba")) {
        QPolygonF horn;
        horn << QPointF(3, 8) << QPointF(7, 8) << QPointF(15, 3) << QPointF(15, 17) << QPointF(7, 12) << QPointF(3, 12);
        p.setBrush(QColor(0xF0, 0xA0, 0x10));
        p.drawPolygon(horn);
        p.drawLine(QPointF(17, 7), QPointF(18.5, 5.5));
        p.drawLine(QPointF(17, 13), QPointF(18.5, 14.5));
    } else if (name == QLatin1String("btnRoomNotice")) {
        p.setBrush(QColor(0xFF, 0xF6, 0xD0));
        p.drawRect(QRectF(4, 2.5, 12, 15));
        for (int y = 7; y <= 13; y += 3)
            p.drawLine(QPointF(7, y), QPointF(13, y));
    } else if (name == QLatin1String("btnMaskOffSet")) {
        p.setPen(QPen(QColor(0xC0, 0x30, 0x30), 2));
        p.drawEllipse(QRectF(3, 3, 14, 14));
        p.drawLine(QPointF(5.5, 14.5), QPointF(14.5, 5.5));
    } else if (name == QLatin1String("btnClearScreen")) {
        p.setBrush(QColor(0xD8, 0xE8, 0xF8));
        p.drawRect(QRectF(3, 3.5, 14, 11));
        p.setPen(QPen(QColor(0xE0, 0x20, 0x1A), 1.8));
        p.drawLine(QPointF(7, 6.5), QPointF(13, 12));
        p.drawLine(QPointF(13, 6.5), QPointF(7, 12));
        // Restores the ink pen after the red cross so that the base line is drawn in ink.
        p.setPen(pen);
        p.drawLine(QPointF(7, 17.5), QPointF(13, 17.5));
    } else if (name == QLatin1String("btnShakeSomeBody")) {
        p.setBrush(QColor(0xD8, 0xE8, 0xF8));
        p.drawRect(QRectF(5, 4, 10, 12));
        p.drawLine(QPointF(1.5, 7), QPointF(3, 10));
        p.drawLine(QPointF(3, 10), QPointF(1.5, 13));
        p.drawLine(QPointF(18.5, 7), QPointF(17, 10));
        p.drawLine(QPointF(17, 10), QPointF(18.5, 13));
    } else if (name == QLatin1String("btnBet")) {
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(3, 3, 14, 14), 3, 3);
        p.setBrush(QColor(0xE0, 0x20, 0x1A));
        p.setPen(Qt::NoPen);
        for (QPointF c : {QPointF(6.5, 6.5), QPointF(10, 10), QPointF(13.5, 13.5)})
            p.drawEllipse(c, 1.4, 1.4);
    } else if (name == QLatin1String("btnFavorites")) {
        QPolygonF star;
        // The ten points alternate between radius 8.2 and 3.6 and lie π/5 (36°) apart, starting
        // straight up at -π/2. This gives a five-pointed star centred at (10, 10.5).
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 3.6 : 8.2, a = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(10 + r * std::cos(a), 10.5 + r * std::sin(a));
        }
        p.setBrush(QColor(0xFF, 0xC8, 0x20));
        p.setPen(QPen(QColor(0xC0, 0x80, 0x10), 1));
        p.drawPolygon(star);
    }
    p.end();
    return QIcon(pm);
}

QToolButton *toolButton(QWidget *parent, const char *name, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setText(hint);
    // The icon is chosen by the object name, so a new button needs a matching branch in toolIcon
    // or it shows a blank icon.
    b->setIcon(toolIcon(QLatin1String(name)));
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return b;
}

TRollingTipPanel *tipStrip(QWidget *parent, const char *name)
{
    auto *strip = new TRollingTipPanel(parent);
    strip->setObjectName(QLatin1String(name));
    strip->setFixedHeight(24);
    // A white band; a tip rolls through it.
    strip->setStyleSheet(QStringLiteral("background-color: #FFFFFF; border: 1px solid #B8D2F0;"));
    return strip;
}

} // namespace

TframeChatView::TframeChatView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frameChatView"));
    // By default a menu opens at the mouse cursor; every tool button handler opens its menu
    // through this.
    PopupMenu = [](QMenu *menu) { menu->popup(QCursor::pos()); };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    pnlTop = tipStrip(this, "pnlTop");
    column->addWidget(pnlTop);

    bsSkinSplitter1 = new QSplitter(Qt::Vertical, this);
    bsSkinSplitter1->setObjectName(QStringLiteral("bsSkinSplitter1"));
    // Together with the minimum height of 60 on each half, this keeps either view from being
    // dragged shut.
    bsSkinSplitter1->setChildrenCollapsible(false);
    bsSkinSplitter1->setHandleWidth(4);
    column->addWidget(bsSkinSplitter1, 1);

    auto *upper = new QWidget(bsSkinSplitter1);
    upper->setMinimumHeight(60);
    auto *upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->setSpacing(0);
    hcvPublic = new THtmlChatView(upper);
    hcvPublic->setObjectName(QStringLiteral("hcvPublic"));
    RollingTipPanel = tipStrip(upper, "RollingTipPanel");
    upperLayout->addWidget(hcvPublic, 1);
    upperLayout->addWidget(RollingTipPanel);

    auto *lower = new QWidget(bsSkinSplitter1);
    lower->setMinimumHeight(60);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(0);
    hcvPrivate = new THtmlChatView(lower);
    hcvPrivate->setObjectName(QStringLiteral("hcvPrivate"));
    pnlFont = new QWidget(lower);
    pnlFont->setObjectName(QStringLiteral("pnlFont"));
    pnlFont->setAttribute(Qt::WA_StyledBackground);
    auto *fontLayout = new QHBoxLayout(pnlFont);
    fontLayout->setContentsMargins(0, 0, 0, 0);
    frmFont = new TframeFont(pnlFont);
    fontLayout->addWidget(frmFont);
    // The font bar starts hidden; btnSelectFontClick toggles it.
    pnlFont->hide();
    lowerLayout->addWidget(hcvPrivate, 1);
    lowerLayout->addWidget(pnlFont);
    bsSkinSplitter1->addWidget(upper);
    bsSkinSplitter1->addWidget(lower);
    // The stretch factors share extra height 3:2, so of 100 extra pixels the public view gets 60
    // and the private view 40.
    bsSkinSplitter1->setStretchFactor(0, 3);
    bsSkinSplitter1->setStretchFactor(1, 2);

    // Tool row.
    pnlTools = new QWidget(this);
    pnlTools->setObjectName(QStringLiteral("pnlTools"));
    pnlTools->setProperty("skin", QStringLiteral("room_toolbar"));
    pnlTools->setAttribute(Qt::WA_StyledBackground);
    // Two lines, so that the frame fits the room window's middle column: the chat target with its switches,
    // then the tool buttons.
    auto *toolLines = new QVBoxLayout(pnlTools);
    toolLines->setContentsMargins(4, 2, 4, 2);
    toolLines->setSpacing(1);
    auto *targetLine = new QHBoxLayout;
    targetLine->setSpacing(2);
    auto *tools = new QHBoxLayout;
    tools->setSpacing(2);
    toolLines->addLayout(targetLine);
    toolLines->addLayout(tools);
    lblTo = new QLabel(QStringLiteral("对"), pnlTools);
    lblTo->setObjectName(QStringLiteral("lblTo"));
    cbbNickNameTo = new QComboBox(pnlTools);
    cbbNickNameTo->setObjectName(QStringLiteral("cbbNickNameTo"));
    cbbNickNameTo->setMinimumWidth(110);
    cbbNickNameTo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbbNickNameTo->setMinimumContentsLength(8);
    ckStealthily = new QCheckBox(QStringLiteral("悄悄话"), pnlTools);
    ckStealthily->setObjectName(QStringLiteral("ckStealthily"));
    // The whisper box starts disabled to match the initial target, everybody; cbbNickNameToChange
    // enables it for a user.
    ckStealthily->setEnabled(false);
    btnSelectFont = toolButton(pnlTools, "btnSelectFont", QStringLiteral("字体"));
    btnSelectEmotion = toolButton(pnlTools, "btnSelectEmotion", QStringLiteral("表情"));
    btnVIPEmotion = toolButton(pnlTools, "btnVIPEmotion", QStringLiteral("彩字"));
    btnLaba = toolButton(pnlTools, "btnLaba", QStringLiteral("小喇叭"));
    btnRoomNotice = toolButton(pnlTools, "btnRoomNotice", QStringLiteral("临时公告"));
    btnMaskOffSet = toolButton(pnlTools, "btnMaskOffSet", QStringLiteral("屏蔽设置"));
    btnClearScreen = toolButton(pnlTools, "btnClearScreen", QStringLiteral("清屏"));
    btnShakeSomeBody = toolButton(pnlTools, "btnShakeSomeBody", QStringLiteral("抖动"));
    btnBet = toolButton(pnlTools, "btnBet", QStringLiteral("骰子"));
    btnFavorites = toolButton(pnlTools, "btnFavorites", QStringLiteral("收藏房间"));
    ckScroll = new QCheckBox(QStringLiteral("滚屏"), pnlTools);
    ckScroll->setObjectName(QStringLiteral("ckScroll"));
    ckScroll->setChecked(true);
    btnAutoReply = new QPushButton(QStringLiteral("自动回复"), pnlTools);
    btnAutoReply->setObjectName(QStringLiteral("btnAutoReply"));
    // A tag of 1 is the only value for which btnAutoReplyClick opens the auto reply menu.
    btnAutoReply->setProperty("tag", 1);
    targetLine->addWidget(lblTo);
    targetLine->addWidget(cbbNickNameTo);
    targetLine->addWidget(ckStealthily);
    targetLine->addStretch(1);
    targetLine->addWidget(ckScroll);
    targetLine->addWidget(btnAutoReply);
    for (QToolButton *b : {btnSelectFont, btnSelectEmotion, btnVIPEmotion, btnLaba, btnRoomNotice, btnMaskOffSet,
                           btnClearScreen, btnShakeSomeBody, btnBet, btnFavorites})
        tools->addWidget(b);
    tools->addStretch(1);
    column->addWidget(pnlTools);

    // Input row.
    auto *input = new QHBoxLayout;
    input->setContentsMargins(0, 0, 0, 0);
    input->setSpacing(4);
    hceChat = new THtmlChatEdit(this);
    hceChat->setObjectName(QStringLiteral("hceChat"));
    hceChat->MaxLength = 700;
    hceChat->setFixedHeight(64);
    btnSendMsg = new QPushButton(QStringLiteral("发送"), this);
    btnSendMsg->setObjectName(QStringLiteral("btnSendMsg"));
    btnSendMsg->setFixedSize(64, 64);
    btnSendMsg->setContextMenuPolicy(Qt::CustomContextMenu);
    input->addWidget(hceChat, 1);
    input->addWidget(btnSendMsg);
    column->addLayout(input);

    // Menus.
    popClear = new QMenu(this);
    popClear->setObjectName(QStringLiteral("popClear"));
    N1 = popClear->addAction(QStringLiteral("清除公聊信息"), this, &TframeChatView::N1Click);
    N2 = popClear->addAction(QStringLiteral("清除私聊信息"), this, &TframeChatView::N2Click);
    N3 = popClear->addAction(QStringLiteral("禁止公屏滚动"), this, &TframeChatView::N3Click);
    N5 = popClear->addAction(QStringLiteral("禁止私屏滚动"), this, &TframeChatView::N5Click);
    N1->setObjectName(QStringLiteral("N1"));
    N2->setObjectName(QStringLiteral("N2"));
    N3->setObjectName(QStringLiteral("N3"));
    N5->setObjectName(QStringLiteral("N5"));
    // A checked N3 or N5 stops scrolling of the public or private view; see N3Click and N5Click.
    N3->setCheckable(true);
    N5->setCheckable(true);
    popShortCutReply = new QMenu(this);
    popShortCutReply->setObjectName(QStringLiteral("popShortCutReply"));
    popAutoReply = new QMenu(this);
    popAutoReply->setObjectName(QStringLiteral("popAutoReply"));
    popColorWord = new QMenu(this);
    popColorWord->setObjectName(QStringLiteral("popColorWord"));
    popMaskOffType = new QMenu(this);
    popMaskOffType->setObjectName(QStringLiteral("popMaskOffType"));
    popNotify = new QMenu(this);
    popNotify->setObjectName(QStringLiteral("popNotify"));
    miLaba = popNotify->addAction(QStringLiteral("小喇叭"));
    miLaba->setObjectName(QStringLiteral("miLaba"));
    miSendSystem = popNotify->addAction(QStringLiteral("系统公告"));
    miSendSystem->setObjectName(QStringLiteral("miSendSystem"));
    popIcoInfo = new QMenu(this);
    popIcoInfo->setObjectName(QStringLiteral("popIcoInfo"));
    MenuItem1 = popIcoInfo->addAction(QStringLiteral("图标说明"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    // These three entries are added but stay invisible, so only MenuItem1 shows in this menu.
    for (const char *hidden : {"我的权限", "积分详情", "赠送详情"})
        popIcoInfo->addAction(QString::fromUtf8(hidden))->setVisible(false);

    // Handlers.
    connect(btnSendMsg, &QPushButton::clicked, this, &TframeChatView::btnSendMsgClick);
    connect(btnSendMsg, &QPushButton::customContextMenuRequested, this,
            [this](const QPoint &pos) { popShortCutReply->popup(btnSendMsg->mapToGlobal(pos)); });
    // Every index change recomputes the target. Code here that sets the index itself blocks this
    // signal and calls the handler through selectTarget.
    connect(cbbNickNameTo, &QComboBox::currentIndexChanged, this, &TframeChatView::cbbNickNameToChange);
    connect(btnSelectFont, &QToolButton::clicked, this, &TframeChatView::btnSelectFontClick);
    connect(btnVIPEmotion, &QToolButton::clicked, this, &TframeChatView::btnVIPEmotionClick);
    connect(btnMaskOffSet, &QToolButton::clicked, this, &TframeChatView::btnMaskOffSetClick);
    connect(btnAutoReply, &QPushButton::clicked, this, &TframeChatView::btnAutoReplyClick);
    connect(btnClearScreen, &QToolButton::clicked, this, &TframeChatView::btnClearScreenClick);
    connect(btnLaba, &QToolButton::clicked, this, &TframeChatView::btnLabaClick);
    connect(ckScroll, &QCheckBox::clicked, this, &TframeChatView::ckScrollClick);
    connect(popShortCutReply, &QMenu::triggered, this, &TframeChatView::ShortCutReplyClick);
    // Enter in the input box sends exactly as the Send button does, including the quick reply menu
    // when the box is empty.
    hceChat->OnEnterChat = [this](THtmlChatEdit *) { btnSendMsgClick(); };

    // Initial state: everybody is the target, the private view has its page.
    m_targetIds = QStringList{QStringLiteral("0")};
    {
        const QSignalBlocker block(cbbNickNameTo);
        cbbNickNameTo->addItem(QStringLiteral("大家"));
        cbbNickNameTo->setCurrentIndex(0);
    }
    hcvPrivate->Init();
}

// Setting the index with signals blocked and then calling the handler directly runs it exactly
// once. This holds also when the index does not change, when the combo emits nothing, and for -1.
void TframeChatView::selectTarget(int index)
{
    {
        const QSignalBlocker block(cbbNickNameTo);
        cbbNickNameTo->setCurrentIndex(index);
    }
    cbbNickNameToChange();
}

void TframeChatView::cbbNickNameToChange()
{
    const int index = cbbNickNameTo->currentIndex();
    // An index of -1 (no current item) or one beyond m_targetIds means no target (-1), which
    // SendChatLine refuses.
    if (index < 0 || index >= m_targetIds.size()) {
        ChatTargetID = -1;
        ChatTargetName.clear();
    } else {
        bool ok = false;
        const int id = m_targetIds[index].toInt(&ok);
        // An entry that is not a number counts as everybody.
        ChatTargetID = ok ? id : 0;
        ChatTargetName = cbbNickNameTo->itemText(index);
    }
    // When the target becomes everybody (0), the box is also unchecked, so a check left over from
    // an earlier user target does not carry over.
    if (ChatTargetID != 0) {
        ckStealthily->setEnabled(true);
    } else {
        ckStealthily->setChecked(false);
        ckStealthily->setEnabled(false);
    }
}

void TframeChatView::SetChatTarget(int account, const QString &nickName)
{
    // Account 0 is ignored: the everybody item stays fixed at index 0.
    if (account == 0)
        return;
    const QString key = QString::number(account);
    int index = int(m_targetIds.indexOf(key));
    // An unknown account is added only with a non-blank nickname, and its key and item are
    // appended together to keep both lists parallel. For example, {"0"} plus SetChatTarget(1234,
    // "Bob") gives {"0","1234"} and index 1. With a blank nickname the index stays -1, and the
    // combo loses its current item.
    if (index < 0 && !nickName.trimmed().isEmpty()) {
        m_targetIds.append(key);
        const QSignalBlocker block(cbbNickNameTo);
        cbbNickNameTo->addItem(nickName);
        index = int(m_targetIds.size()) - 1;
    }
    selectTarget(index);
    // The arguments overwrite what cbbNickNameToChange derived. The target therefore equals the
    // given account and name, even when the combo shows no item or an older name for that account.
    ChatTargetID = account;
    ChatTargetName = nickName;
}

void TframeChatView::RenameChatTarget(int account, const QString &nickName)
{
    if (account == 0)
        return;
    const int index = int(m_targetIds.indexOf(QString::number(account)));
    if (index < 0)
        return;
    cbbNickNameTo->setItemText(index, nickName);
    // Renaming the current target also renames ChatTargetName, so later echoes use the new name.
    if (index == cbbNickNameTo->currentIndex())
        ChatTargetName = nickName;
}

void TframeChatView::RemoveChatTarget(int account)
{
    const int index = int(m_targetIds.indexOf(QString::number(account)));
    // The index is taken before anything is removed. When the account is not listed (-1) and the
    // combo has no current item (-1), this branch also restores everybody.
    if (index == cbbNickNameTo->currentIndex()) {
        selectTarget(0);
        ChatTargetID = 0;
        ChatTargetName = QStringLiteral("大家");
    }
    if (index >= 0) {
        // Both lists lose the same position, which keeps them parallel. The blocker stops the
        // removal's index change from re-running the handler, so ChatTargetID is left as it was.
        m_targetIds.removeAt(index);
        const QSignalBlocker block(cbbNickNameTo);
        cbbNickNameTo->removeItem(index);
    }
}

void TframeChatView::GetChatTarget(int &account, QString &nickName) const
{
    account = ChatTargetID;
    nickName = ChatTargetName;
}

void TframeChatView::ShowSystemMessage(const QString &html)
{
    // System lines go to the private view and need ChatLineEnd, because the views add no separator
    // of their own.
    hcvPrivate->AddLine(FormatSystemLine(html) + QLatin1String(ChatLineEnd));
}

void TframeChatView::btnSendMsgClick()
{
    const QString text = hceChat->ReadChatInfo();
    // An empty editor opens the quick replies instead of sending.
    if (text.isEmpty()) {
        PopupMenu(popShortCutReply);
        return;
    }
    SendChatLine(text);
}

void TframeChatView::SendChatLine(const QString &chatText)
{
    if (chatText.isEmpty())
        return;
    // With no target (-1), a notice appears in the private view and nothing is sent.
    if (ChatTargetID < 0) {
        ShowSystemMessage(QStringLiteral("请选择聊天对象！"));
        return;
    }
    // A whisper goes only to a user: to everybody (0) the line is public even if the box is
    // checked.
    const bool isPrivate = ckStealthily->isChecked() && ChatTargetID > 0;
    // The echo is written before OnSendChat and uses WordFilter's list only when one is set.
    // OnSendChat receives chatText unfiltered, as typed.
    hcvPrivate->AddLine(FormatOwnEcho(ChatTargetID, ChatTargetName, isPrivate) + DecodeEmotions(WordFilter ? FilterWords(chatText, WordFilter()) : chatText) +
                        QLatin1String(ChatLineEnd));
    // Focus returns to the editor so the next line can be typed at once.
    hceChat->FocusEditor();
    if (OnSendChat)
        OnSendChat(ChatTargetID, ChatTargetName, isPrivate, false, chatText);
}

void TframeChatView::SendText(const QString &chatText)
{
    // SendText writes no echo, checks no -1 target and never sends privately.
    if (!chatText.isEmpty() && OnSendChat)
        OnSendChat(ChatTargetID, ChatTargetName, false, false, chatText);
}

void TframeChatView::LoadChatFont(const QString &fontText)
{
    // The input box takes whatever font frmFont holds after loading the text.
    frmFont->LoadFont(fontText);
    // From here on, every font bar change goes through ChatFontChanged.
    frmFont->OnFontChanged = [this](const TChatFont &font, const QString &text) { ChatFontChanged(font, text); };
    hceChat->ApplyFont(frmFont->Font());
    pnlFont->hide();
}

void TframeChatView::ChatFontChanged(const TChatFont &font, const QString &fontText)
{
    // The font is applied first, then its text is forwarded so the room can store it.
    hceChat->ApplyFont(font);
    if (OnChangeFont)
        OnChangeFont(fontText);
}

void TframeChatView::btnSelectFontClick()
{
    // Each click toggles the font bar between shown and hidden.
    pnlFont->setVisible(pnlFont->isHidden());
}

void TframeChatView::btnVIPEmotionClick()
{
    PopupMenu(popColorWord);
}

void TframeChatView::btnMaskOffSetClick()
{
    // The menu is rebuilt from MaskOptions on every click. With no options set, it opens as it
    // stands.
    if (MaskOptions)
        MaskOptions->BuildMenu(popMaskOffType);
    PopupMenu(popMaskOffType);
}

void TframeChatView::btnAutoReplyClick()
{
    // The menu opens only with tag 1; any other tag makes this click do nothing here.
    if (btnAutoReply->property("tag").toInt() == 1)
        PopupMenu(popAutoReply);
}

void TframeChatView::btnClearScreenClick()
{
    PopupMenu(popClear);
}

void TframeChatView::btnLabaClick()
{
    PopupMenu(popNotify);
}

void TframeChatView::ckScrollClick()
{
    // One checkbox sets both views. The N3 and N5 checkmarks are not updated, so whichever control
    // was used last decides.
    hcvPublic->EnableScroll = ckScroll->isChecked();
    hcvPrivate->EnableScroll = ckScroll->isChecked();
}

void TframeChatView::N1Click()
{
    hcvPublic->Clear();
}

void TframeChatView::N2Click()
{
    hcvPrivate->Clear();
}

void TframeChatView::N3Click()
{
    // A checked N3 turns scrolling off for the public view only; N5 does the same for the private
    // view.
    hcvPublic->EnableScroll = !N3->isChecked();
}

void TframeChatView::N5Click()
{
    hcvPrivate->EnableScroll = !N5->isChecked();
}

void TframeChatView::ShortCutReplyClick(QAction *item)
{
    // Separators are ignored. The reply replaces the editor's content and is not sent until the
    // user sends it.
    if (item && !item->isSeparator())
        hceChat->SetText(item->text());
}
