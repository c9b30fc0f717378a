/*
 * Builds and drives the room window's top bar: the user's head picture, nickname and number, the
 * room's name, and four tool buttons, all children of one styled panel. The constructor builds the
 * widgets, Link wires the buttons, and Entered, ShowOwnUser, OnRoomRename and UserRenamed fill the
 * labels as the engine reports. The owner button opens a reused TfrmRoomInfo whose save goes back
 * to the engine; the personal button opens a fresh TfrmMyInfoSet whose result goes to the engine
 * through ModifyMyInfo. A new password digest waits in m_pendingDigest until the own user's rename
 * confirms it, and only then goes to KeepDigest and the context.
 */
#include "RoomSettingsPane.h"

#include "BoxWithoutLoop.h"
#include "CommonServices.h"
#include "Gbk.h"
#include "MyInfoSetForm.h"
#include "ResModule.h"
#include "RoomContext.h"
#include "RoomInfoForm.h"
#include "RoomRules.h"
#include "RoomUsers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A flat, text-only button with a hand cursor; the object name lets the skin's style sheet and
// lookups by name find it.
QToolButton *topButton(QWidget *parent, const char *name, const QString &text, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QLabel *plainLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText); // a nickname is text, whatever it holds
    return l;
}

} // namespace

// The pane is not a widget itself: m_top, created under the given parent, owns every label and
// button built here, so they go when m_top goes.
TRoomSettingsPane::TRoomSettingsPane(TRoomContext &context, QWidget *parent)
    : m_context(context)
{
    m_top = new QWidget(parent);
    m_top->setObjectName(QStringLiteral("pnlTop"));
    m_top->setProperty("skin", QStringLiteral("room_top"));
    // A plain QWidget paints a style-sheet background only with WA_StyledBackground, so the skin's
    // background needs this.
    m_top->setAttribute(Qt::WA_StyledBackground);
    // 54 pixels leave the 44-pixel head picture the 4-pixel top and bottom margins set in
    // buildTopBar.
    m_top->setFixedHeight(54);
    buildTopBar();
}

void TRoomSettingsPane::buildTopBar()
{
    m_head = new QLabel(m_top);
    m_head->setObjectName(QStringLiteral("imgHead"));
    m_head->setFixedSize(44, 44);
    m_head->setAlignment(Qt::AlignCenter);
    m_head->setStyleSheet(QStringLiteral(
        "background: #FFFFE1; border: 2px solid rgba(255, 255, 255, 180); border-radius: 3px;"));
    m_name = plainLabel(m_top, "lblName");
    m_name->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13px;"));
    m_id = plainLabel(m_top, "lbID");
    auto *idRow = new QHBoxLayout;
    idRow->setSpacing(0);
    idRow->addWidget(new QLabel(QStringLiteral("号码："), m_top));
    idRow->addWidget(m_id);
    idRow->addStretch(1);
    // The stretches above and below centre the name and number rows vertically beside the head
    // picture.
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    who->addStretch(1);
    who->addWidget(m_name);
    who->addLayout(idRow);
    who->addStretch(1);
    auto *divider = new QFrame(m_top);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(30);
    divider->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 110);"));
    m_roomName = plainLabel(m_top, "lblRoomName");
    m_lookMe = topButton(m_top, "btnLookMe", QStringLiteral("我在哪儿"), QStringLiteral("我在哪儿"));
    m_modifyInfo = topButton(m_top, "btnModifyInfo", QStringLiteral("个人设置"), QStringLiteral("修改个人资料"));
    m_addCards = topButton(m_top, "btnAddCards", QStringLiteral("充值"), QStringLiteral("金币充值"));
    m_ownerSetting = topButton(m_top, "btnRoomOwnerSetting", QStringLiteral("室主"), QStringLiteral("房间设置"));
    // Hidden until Entered learns the user's level, so a user who may not change the room never
    // sees the button flash.
    m_ownerSetting->hide();
    auto *top = new QHBoxLayout(m_top);
    top->setContentsMargins(8, 4, 10, 4);
    top->setSpacing(8);
    top->addWidget(m_head);
    top->addLayout(who);
    top->addWidget(divider);
    // The room name takes the spare width, which pushes the four buttons to the right edge.
    top->addWidget(m_roomName, 1);
    for (QToolButton *b : {m_lookMe, m_modifyInfo, m_addCards, m_ownerSetting})
        top->addWidget(b);
}

void TRoomSettingsPane::Link(TRoomUsers *users)
{
    m_users = users;
    // m_top is the context object, so each connection ends when the bar is destroyed. Each call to
    // Link adds another set of connections, so it is called once.
    QObject::connect(m_lookMe, &QToolButton::clicked, m_top, [this] { btnLookMeClick(); });
    QObject::connect(m_addCards, &QToolButton::clicked, m_top, [this] {
        // The agent number in the top-up address is the room's master account; without an engine
        // it is 0.
        const uint32_t master = m_context.Engine ? m_context.Engine->GetRoomData()->MasterID : 0;
        OpenUrl(GetWebUrl(4) + QStringLiteral("?agentID=%1").arg(master));
    });
    QObject::connect(m_ownerSetting, &QToolButton::clicked, m_top, [this] { btnRoomOwnerSettingClick(); });
    QObject::connect(m_modifyInfo, &QToolButton::clicked, m_top, [this] { btnModifyInfoClick(); });
}

void TRoomSettingsPane::setRoomName(int roomNumber, const QString &name)
{
    // Number in brackets before the name: room 1234 named "Lobby" shows "(1234)Lobby".
    m_roomName->setText(QStringLiteral("(%1)%2").arg(QString::number(roomNumber), name));
}

void TRoomSettingsPane::Entered(int roomNumber, const QString &roomName, int level)
{
    setRoomName(roomNumber, roomName);
    // The number label stays as it was when the engine has no own user yet.
    if (const TMyUserData *me = m_context.Engine ? m_context.Engine->GetMyUser() : nullptr)
        m_id->setText(QString::number(me->UserID));
    m_ownerSetting->setVisible(roomrules::ShowsOwnerSetting(level));
}

void TRoomSettingsPane::ShowOwnUser()
{
    const TMyUserData *me = m_context.Engine ? m_context.Engine->GetMyUser() : nullptr;
    if (me && m_context.Res) {
        // A face index the list has no picture for gives a null pixmap, and the previous head
        // picture stays.
        const QPixmap head = m_context.Res->FaceList.pixmap(me->FaceIndex);
        if (!head.isNull())
            m_head->setPixmap(head);
    }
    m_name->setText(me ? me->UserNameText() : QString());
}

void TRoomSettingsPane::btnLookMeClick()
{
    // m_users comes from Link; the button is connected only there, so a click always finds it set.
    m_users->ShowUser(m_context.Account);
}

void TRoomSettingsPane::OnRoomRename(int32_t roomNumber, const char *roomName)
{
    // The engine's room name arrives as GBK bytes; a null name leaves only "(number)" in the
    // label.
    setRoomName(roomNumber, roomName ? gbk::decode(QByteArray(roomName)) : QString());
}

void TRoomSettingsPane::UserRenamed(int32_t account, const QString &name, int16_t face)
{
    // Renames of other users leave the bar alone and never touch the pending digest.
    if (account != m_context.Account)
        return;
    m_name->setText(name);
    if (m_context.Res) {
        const QPixmap head = m_context.Res->FaceList.pixmap(face);
        if (!head.isNull())
            m_head->setPixmap(head);
    }
    if (m_pendingDigest.isEmpty())
        return;
    // The service took the change: this room, the user's other rooms and the hall use the new digest.
    const QString digest = m_pendingDigest;
    // Cleared before the callbacks run, so a later rename of the own user does not hand the same
    // digest on again.
    m_pendingDigest.clear();
    if (KeepDigest)
        KeepDigest(digest);
    if (m_context.PasswordDigestChanged)
        m_context.PasswordDigestChanged(digest);
}

// ---- Room settings ----------------------------------------------------------------------------------------------

void TRoomSettingsPane::btnRoomOwnerSettingClick()
{
    IClientEngine *engine = m_context.Engine;
    if (!engine)
        return;
    const TMyUserData *me = engine->GetMyUser();
    // Only the low byte of the level counts: a level of 305 reads as 49 and may open the dialog,
    // 48 gets the refusal box.
    if ((me->RoomLevel & 0xFF) < 49) {
        ShowBoxWithoutLoop(QMessageBox::Critical, QStringLiteral("提示"),
                           QStringLiteral("您不是本房间房主，不能查看房间信息！"), m_top->window());
        return;
    }
    // The dialog edits copies; the engine's records change only through SaveRoomSettings.
    const TRoomData room = *engine->GetRoomData();
    const TRoomNoticeData notices = *engine->GetRoomNotices();
    // One dialog serves every click; Fill refreshes it from the current records and the user's
    // level and rank each time it opens.
    if (!m_roomInfo) {
        m_roomInfo = new TfrmRoomInfo(m_top->window());
        m_roomInfo->OnSave = [this](const TRoomData &r, bool roomChanged, const TRoomNoticeData &n,
                                    bool noticesChanged) { SaveRoomSettings(r, roomChanged, n, noticesChanged); };
    }
    m_roomInfo->Fill(room, notices, me->RoomLevel, me->Rank);
    m_roomInfo->show();
    m_roomInfo->raise();
    m_roomInfo->activateWindow();
}

void TRoomSettingsPane::SaveRoomSettings(const TRoomData &room, bool roomChanged, const TRoomNoticeData &notices,
                                         bool noticesChanged)
{
    // The engine takes the change flags as 1 or 0; without an engine the save is dropped.
    if (m_context.Engine)
        m_context.Engine->SaveRoomSettings(&room, roomChanged ? 1 : 0, &notices, noticesChanged ? 1 : 0);
}

// ---- Personal settings -----------------------------------------------------------------------------------------

TfrmMyInfoSet *TRoomSettingsPane::frmMyInfoSet() const { return m_myInfo.data(); }

void TRoomSettingsPane::btnModifyInfoClick()
{
    const TMyUserData *me = m_context.Engine ? m_context.Engine->GetMyUser() : nullptr;
    if (!me)
        return;
    // A new dialog on every click; m_myInfo, a QPointer, turns null once the dialog is deleted.
    // The face list and picker are passed only when the context has them.
    auto *dialog = new TfrmMyInfoSet(m_top->window(), m_context.Res ? &m_context.Res->FaceList : nullptr,
                                     m_context.FacePicker ? m_context.FacePicker() : nullptr);
    dialog->Fill(int(me->UserID), me->FaceIndex, StoredDigest ? StoredDigest() : QString(), me->UserNameText());
    dialog->OnResult = [this](const QString &oldDigest, const QString &nickname, const QString &newDigest, int face) {
        ModifyMyInfo(oldDigest, nickname, newDigest, face);
    };
    dialog->setWindowModality(Qt::WindowModal);
    m_myInfo = dialog;
    dialog->show();
}

void TRoomSettingsPane::ModifyMyInfo(const QString &oldDigest, const QString &nickname, const QString &newDigest,
                                     int face)
{
    if (!m_context.Engine)
        return;
    // The digests go as Latin-1 bytes and the nickname as GBK; the byte arrays live until the
    // engine call returns.
    const QByteArray oldHash = oldDigest.toLatin1(), name = gbk::encode(nickname), newHash = newDigest.toLatin1();
    m_context.Engine->ModifyMyInfo(oldHash.constData(), name.constData(), newHash.constData(), face);
    // Kept only once the service confirms it: a refused change must not leave a digest that no longer
    // opens the room.
    if (!newDigest.isEmpty())
        m_pendingDigest = newDigest;
}
