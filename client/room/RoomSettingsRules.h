#pragma once
// The room settings dialog's rules without widgets: the gift speed mapping, the greeting's style text (built
// from the four style boxes and read back), who may change which field, and how the dialog's boxes change
// its copy of the room record, one field at a time or all at once. TfrmRoomInfo asks these and applies the
// answers.
#include "EngineRecords.h"

#include <QColor>
#include <QString>

#include <array>

class QTextDocument;

namespace roomsettings {

// ---- Gift speed ------------------------------------------------------------------------------------------

// "慢速", "中速", "快速", "超快", "特快".
inline constexpr int SpeedItemCount = 5;
// The stored speed of an item: 200, 100, 66, 40, 20; 0 for no item (-1) or any other index.
uint32_t GiftSpeedOfItem(int item);
// The item a stored speed shows: 200 or more 0, 68 to 199 1, 41 to 67 2, 21 to 40 3, 20 or less 4.
int ItemOfGiftSpeed(uint32_t speed);

// ---- Greeting ---------------------------------------------------------------------------------------------

inline constexpr const char *StyleMarker = "{style}";
// The size box's items.
inline constexpr std::array<int, 8> WelcomeSizes{8, 9, 10, 11, 12, 14, 16, 18};

struct TWelcomeStyle
{
    QString fontName = QStringLiteral("宋体");
    int shape = 0;      // 0 "常规", 1 "粗体", 2 "斜体"
    int size = 9;       // one of WelcomeSizes
    QColor color = QColor(0, 0, 255);
    bool operator==(const TWelcomeStyle &) const = default;
};

// "font:" + shape word ("normal ", "bold ", "italic "; nothing for another shape) + "<size>pt " + font name
// + ";color:#RRGGBB" (upper-case digits).
QString WelcomeStyleText(const TWelcomeStyle &style);
// Reads a style text back (trimmed). A missing colour is blue, a missing "pt" gives 宋体, a size that is not a
// number reads 9 and a size the box does not offer shows as 9.
TWelcomeStyle ParseWelcomeStyle(const QString &styleText);

// A stored greeting split for the dialog: the text for the memo and, when the marker is there, the style
// (the 100 characters after the marker).
struct TWelcomeParts
{
    QString text;
    bool hasStyle = false;
    QString styleText;
};
TWelcomeParts SplitWelcome(const QString &stored);
// What the OK button stores: the memo text with angle brackets escaped and only its first line kept,
// trimmed; when something is left, that text, the marker and the style text; otherwise empty.
QString JoinWelcome(const QString &memoText, const TWelcomeStyle &style);

// ---- Rights -------------------------------------------------------------------------------------------------

// Which account, name and password boxes (and their buttons) an editor may use. Vice masters 3 and 4, the
// speed, the switches, the greeting and the notices are open to every editor.
struct TRoomInfoRights
{
    bool master = false;  // edtRoomMaster, btnSetRoomOwner ("设置代理号")
    bool vice1 = true;    // edtRoomOwner1, btnSetRoomOwner1
    bool vice2 = true;
    bool name = true;     // editRoomName, btnSetRoomName
    bool password = true; // edtPwd, btnSetRoomPwd
    bool operator==(const TRoomInfoRights &) const = default;
};
// Applied in order: the master box is closed; a rank of 1060 or 1070 or a level of 100 or 200 closes vice
// masters 1 and 2, the password and the name; a level below 50 closes the master and vice masters 1 and 2;
// level 255 opens the master again.
TRoomInfoRights RoomInfoRights(int level, int rank);

// Why a box of RoomInfoRights is closed to the editor, for its tool tip; empty while it is open.
enum class TRoomInfoBox { Master, Vice12, NamePassword };
QString RoomInfoLockReason(int level, int rank, TRoomInfoBox box);

// ---- Editing the copy -------------------------------------------------------------------------------------

// The account boxes: 0 master ("设置代理号"), 1 to 4 vice masters.
inline constexpr int AccountBoxes = 5;
uint32_t AccountOf(const TRoomData &room, int box);
void SetAccount(TRoomData &room, int box, uint32_t account);

// Each per-field button changes only its own field and tells whether it changed.
// The box's number replaces the account; a text that is not a number keeps the old account.
bool ApplyAccountBox(TRoomData &room, int box, const QString &text);
// The trimmed name, cut to 50 characters; an empty name changes nothing.
bool ApplyNameBox(TRoomData &room, const QString &text);
// The trimmed password (cut to 33 characters); empty clears it.
bool ApplyPasswordBox(TRoomData &room, const QString &text);
bool ApplySpeedItem(TRoomData &room, int item);

// The nine switches in the dialog's order, as the check boxes show them (the four "屏蔽" boxes inverted).
enum TSwitch {
    SwBet,               // chkBet "允许玩骰子"
    SwCloseRoom,         // chkCloseRoom "关闭聊天室"
    SwFreeAddPubMic,     // chkFreeAddPubMic "自由排麦"
    SwFreeAddPriMic,     // chkFreeAddPriMic "自由上私麦"
    SwSendColorWord,     // chkSendColorWord "允许发送彩字"
    SwDisableEnterInfo,  // chkDisableEnterInfo "屏蔽用户进出信息"
    SwDisablePubChat,    // chkDisablePubChat "屏蔽公聊信息"
    SwDisablePriChat,    // chkDisablePriChat "屏蔽私聊信息"
    SwDisableRoomNotice, // chkDisableRoomNotice "屏蔽临时公告"
    SwitchCount
};
bool SwitchChecked(const TRoomData &room, TSwitch which);
void SetSwitchChecked(TRoomData &room, TSwitch which, bool checked);

// Everything the OK button reads from the boxes.
struct TRoomInfoInput
{
    std::array<QString, AccountBoxes> accounts;
    QString name;
    QString password; // as typed
    int speedItem = -1;
    std::array<bool, SwitchCount> switches{};
};
// Reads every box into the copy (the password as typed, cut to 33 characters, when its trimmed text is not
// empty; otherwise none). True when any field changed.
bool ApplyAll(TRoomData &room, const TRoomInfoInput &input);

struct TNoticeInput
{
    QString memoRoomNotify;
    TWelcomeStyle style;
    std::array<QString, 3> notices;
};
// Greeting (JoinWelcome, at most 500 bytes) and the three notices as typed; each field is cleared before it is
// written. True when any of them changed.
bool ApplyNotices(TRoomNoticeData &notices, const TNoticeInput &input);

// A notice box's formatted text written back as the compact HTML the note strip shows: each run of text in
// its own <FONT STYLE="..."> when it is bold, italic, underlined, coloured, sized or in a named font,
// pictures as <img src>, the paragraphs joined by <BR>. Text is escaped, so nothing typed becomes markup.
QString NoticeHtml(const QTextDocument &document);

} // namespace roomsettings
