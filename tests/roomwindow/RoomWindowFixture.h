#pragma once
// The room window around a recording engine, for the room tests: a window whose engine callbacks are played
// by the test and whose requests to the engine are read back from the recording.
#include "ExpertSettingsForm.h"
#include "FakeAVEngine.h"
#include "MemoryMixer.h"
#include "VideoWizzardForm.h"
#include "FakeEngine.h"
#include "TestRoomContext.h"

#include "ChatViewFrame.h"
#include "ClearSealFrom.h"
#include "CommonServices.h"
#include "HintWindow.h"
#include "HtmlChatEdit.h"
#include "HtmlChatView.h"
#include "PersonMicForm.h"
#include "ResModule.h"
#include "Session.h"
#include "UserSettings.h"
#include "MaskOffSet.h"
#include "IniFile.h"
#include "RoomChat.h"
#include "RoomForm.h"
#include "RoomGifts.h"
#include "RoomMics.h"
#include "RoomNotices.h"
#include "RoomSettingsPane.h"
#include "RoomUsers.h"
#include "AVShowFrame.h"
#include "RoomPanels.h"

#include <QLabel>
#include <QSlider>
#include "SealForm.h"
#include "UserListPanel.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QFile>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace usermenu;

namespace {

constexpr int Me = 100;
constexpr int Xiaoming = 500;
constexpr int Laowang = 600;

QByteArray g(const QString &s) { return gbk::encode(s); }

class RoomMenuAndMics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetProgramDir(QStringLiteral(QV_PROGRAM_DIR "/"));
        values.res = std::make_unique<TgResModule>();
        res = values.res.get();
        engine.me.UserID = Me;
        engine.me.SetUserNameText(QStringLiteral("我自己"));
        engine.me.RoomLevel = 50;
        engine.me.Rank = 100;
        // The slots' audio/video engines: none here, as without the library (the slots show their holders
        // without a picture); RoomVideoEngines puts in recording ones.
        installVideoEngines();
        room = TfrmRoom::CreateWithEngine(&engine, values.Context());
        ASSERT_TRUE(room);
        room->Start(1001, Me, false, 7410, QStringLiteral("0123456789abcdef0123456789abcdef"), QString());
        room->OnRoomEntered(g(QStringLiteral("欢乐大厅")).constData(), 0, 1001, 1000, 20, 50, 0);
        ASSERT_TRUE(room->isVisible());
        enter(Me, QStringLiteral("我自己"), 50, 0, -1, false, 0);
        enter(Xiaoming, QStringLiteral("小明"), 29, 0, 0, true, 0);
        enter(Laowang, QStringLiteral("老王"), 1, 1050, 0, false, 0);
        engine.take();
    }

    void TearDown() override
    {
        if (room)
            room->close();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        delete values.quickGift;
        values.quickGift = nullptr;
        SetProgramDir(QString());
        FakeAVEngines::installMissing();
    }

    virtual void installVideoEngines() { FakeAVEngines::installMissing(); }

    void enter(int account, const QString &name, int level, int rank, int mic, bool banned, int seal)
    {
        room->OnUserEnter(account, g(name).constData(), 1, int16_t(level), int16_t(rank), 0, int16_t(mic), 0, 0,
                          banned ? 1 : 0, seal);
    }

    // Right-clicks the user's row: the list opens its menu, which prepares itself.
    QMenu *openMenuOn(int account)
    {
        room->Users().pnlUserList()->ShowUser(account);
        emit room->Users().pnlUserList()->ListView()->customContextMenuRequested(QPoint(5, 5));
        return room->Users().popUserList();
    }

    QAction *item(TUserMenuItem i) const { return room->Users().UserMenuAction(i); }

    static void press(QWidget *w, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, button,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static void moveTo(QWidget *w, const QPoint &pos, Qt::MouseButtons held = Qt::NoButton)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::NoButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    static void flushDeletes()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The engine reports that a user took a private microphone (the viewer's or the holder's own report).
    void privateMic(int account, const QString &name, int kind, bool own = false)
    {
        room->OnMicTaken(own ? 1 : 0, account, g(name).constData(), 1, 0, int16_t(kind), 0x8000, 0x0100007F, 0, 7420);
    }
    // The room's floating slots, by their names.
    QStringList floatingNames() const
    {
        QStringList names;
        for (TframeAVShow *s : room->findChildren<TframeAVShow *>(QString(), Qt::FindDirectChildrenOnly))
            if (s->IsFloating() && !s->isHidden())
                names.append(s->objectName());
        names.sort();
        return names;
    }
    QString privatePage() const { return room->Chat().frameChatView()->hcvPrivate->document()->toPlainText(); }

    // What the fixture's room is handed; res is values' module.
    TestRoomValues values;
    TgResModule *res = nullptr;
    FakeEngine engine;
    QPointer<TfrmRoom> room;
};

} // namespace
