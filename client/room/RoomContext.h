#pragma once
// What a room window and its features are handed instead of reaching for process-wide values: the room
// engine of the moment, the signed-in user's number and files, the resource module, the chat blocking
// options, the session's fonts and counters, and the window that owns the room's boxes. The hall fills one
// per room (FromProcess takes start-up's values); a test builds its own.
#include "ClientEngineInf.h"
#include "Session.h"
#include "UserSettings.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class TfrmEmotion;
class TfrmLoginHint;
class TfrmSelectFace;
class TfrmSimpleGift;
class TMaskOffSet;
class TgResModule;

struct TRoomContext
{
    // The engine the window talks to now (a lost connection gets a new one); set by the window.
    IClientEngine *Engine = nullptr;
    // The signed-in user's number; set by the window when it starts.
    int Account = 0;
    // The signed-in user's files (Users/<number>/); set with the number unless the hall gave them.
    TUserSettings Settings;
    // The account as typed at sign-in (a number or a name): the video slots' snapshot folder is named after it.
    QString SignInName;
    TgResModule *Res = nullptr;
    TMaskOffSet *Mask = nullptr;
    // The session's values, shared by its rooms (start-up's, or a test's own):
    // rooms entered in this process, handed to the engine with each entry and counted up on entering;
    qint32 *RoomsEntered = nullptr;
    // non-zero: a video server's alternate address is preferred;
    const qint16 *AlternateAddressSwitch = nullptr;
    // the signed-in user's four font texts.
    TUserFont *Fonts = nullptr;
    // The window that owns the room's message boxes (the hall); may be null.
    QPointer<QWidget> Owner;
    // Told each balance the room service reports (coins carried, gift points), so that the other windows
    // showing them follow; may be empty.
    std::function<void(int32_t coins, int32_t points)> BalanceChanged;
    // Told the account's new password digest once the room service confirmed a password change, so that
    // the hall's pages and rooms opened later use it; may be empty.
    std::function<void(const QString &digest)> PasswordDigestChanged;
    // Opens the about box (the hall's, set at start-up through RoomAboutBox); may be empty.
    std::function<void()> ShowAbout;
    // Told the signed-in user's own new name and face, so that the hall and his other windows follow; may
    // be empty.
    std::function<void(const QString &name, int16_t face)> OwnProfileChanged;
    // The windows the rooms of a process share (start-up's, or a test's own): where the room-creation hint
    // window lives (the hall makes it; null: no hint), where the quick gift chooser lives (made on first use;
    // null: no chooser), and the emotion picker (empty: none).
    TfrmLoginHint **LoginHint = nullptr;
    TfrmSimpleGift **QuickGift = nullptr;
    std::function<TfrmEmotion *()> EmotionPicker;
    // The head picture picker of the personal settings (empty: none).
    std::function<TfrmSelectFace *()> FacePicker;

    // The hint window, when there is one.
    TfrmLoginHint *Hint() const { return LoginHint ? *LoginHint : nullptr; }

    // Start-up's values of this process.
    static TRoomContext FromProcess();
    // The process's emotion picker: the one the hall made at start, else made on first use with the
    // module's catalogue and emotions folder (none without a module).
    static std::function<TfrmEmotion *()> SharedEmotionPicker(TgResModule *res);

    // Whether chat line kind `index` is blocked by the user's options.
    bool Masked(int index) const;
    // The word filter's entries (empty without a resource module).
    QStringList FilterList() const;
    bool UsesAlternateAddress() const { return AlternateAddressSwitch && *AlternateAddressSwitch != 0; }
};

// The about box of the program, for the rooms' menu; start-up sets it (FromProcess hands it to each room).
extern std::function<void()> RoomAboutBox;
