#pragma once
// What room windows need around them in the end-to-end tests: the installation files besides the
// components, the resource module with the skin and the message blocking options.
#include "E2eSupport.h"
#include "MaskOffSet.h"
#include "ResModule.h"
#include "RoomForm.h"
#include "Session.h"

#include <QApplication>
#include <QFile>

#include <memory>

namespace e2e {

struct RoomEnvironment
{
    TMaskOffSet mask;
    std::unique_ptr<TgResModule> res;
    explicit RoomEnvironment(const ProgramFolder &folder)
    {
        for (const char *name : {"SkinRes", "Filter.txt", "Dat", "GiftItem"})
            QFile::link(QStringLiteral(QV_PROGRAM_DIR "/") + QLatin1String(name), folder.path(QLatin1String(name)));
        res = std::make_unique<TgResModule>();
        gResModule = res.get();
        res->applySkin1(*qApp);
        gMaskOffSet = &mask;
        ResetUserFonts();
    }
    ~RoomEnvironment()
    {
        for (TfrmRoom *room : TfrmRoom::OpenRooms())
            room->close();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (gMaskOffSet == &mask)
            gMaskOffSet = nullptr;
        gResModule = nullptr;
        qApp->setStyleSheet(QString());
    }
};

// Whether the room's window is open and in the room.
inline bool entered(int room)
{
    TfrmRoom *w = TfrmRoom::FindRoom(room);
    return w && w->Lifecycle().CurrentState() == roomrules::TRoomLifecycle::State::InRoom && w->isVisible();
}

// The first visible top-level window of the type, or null.
template <class T> T *visibleWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

} // namespace e2e
