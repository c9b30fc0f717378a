#pragma once
// Stateless helpers every subsystem uses: the web address table, names of codes, address helpers, the
// network-kind setting, the daily log, debug output, opening addresses, text shortening and the cursor
// height used to place hints.
#include "CodeTables.h" // LevelName, RankName, StarName, MicKindName, UserTitle, IsPrestigeUser
#include "VersionResource.h"
#include "WebUrls.h"

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Folder of the executable with a trailing '/'. Tests may point it elsewhere with SetProgramDir.
QString ProgramDir();
// The installation's trusted platform authority: "platform-ca.pem" in the program folder.
QString PlatformTrustFile();
void SetProgramDir(const QString &dir); // empty: back to the executable's folder
// True while SetProgramDir points the program folder elsewhere.
bool ProgramDirOverridden();

// Web address table (WebUrls.h) as this installation gives it: read from "WebUrl.ini" in the program
// folder, missing values falling back to the built-in ones.
QString GetWebUrl(int index);

// IPv4 address in network byte order to dotted text.
QString IpToText(quint32 addrNetworkOrder);
// A tool tip that shows outside text (a nickname, a room name) as it is: Qt would take text that looks like
// markup for rich text and load the pictures it names.
QString PlainToolTip(const QString &text);
// First IPv4 address of a host name or dotted text, in network byte order; 0 when it does not resolve.
quint32 HostToIp(const QString &host);

// MAC text "XX-XX-XX-XX-XX-XX" of the first adapter that is not a virtual one, or empty.
QString GetMacAddress();
// The choice among adapter addresses (each six bytes, in adapter order) that GetMacAddress makes.
QString ChooseMacAddress(const QList<QByteArray> &hardwareAddresses);

// Network kind kept per OS user in "ChatRoom.ini" of the user's standard data folder
// ("$XDG_DATA_HOME/Quilvane/ChatRoom.ini"), section "ChatRoom".
// ReadNetType writes 0 when the value is missing.
int ReadNetType();
void WriteNetType(int value);
// The per-user settings file (tests point XDG_DATA_HOME elsewhere). A file that an older version kept in
// "$XDG_CONFIG_HOME/Quilvane/ChatRoom.ini" is moved here the first time it is asked for.
QString UserSettingsFile();

// Appends "[date time] text" with CR LF to "Log/<month>-<day>.log" of the user's data folder (UserDataDir).
// Never fails: every error is swallowed.
void WriteLog(const QString &text);
// The line WriteLog writes (without its CR LF): "[<short date> <long time>] text", the system locale's
// formats; line breaks inside the text become blanks so that one call is one line.
QString LogLine(const QDateTime &when, const QString &text);
// File name WriteLog uses for a given date ("Log/3-5.log" on 5 March), relative to the user's data folder.
QString LogFileName(const QDate &date);

// Writes the text to standard error, only while "Debug.txt" exists in the working directory.
void DebugLine(const QString &text);
// True while "Debug.txt" exists in the working directory.
bool DebugEnabled();

// Opens a web address (http or https) with the desktop's default handler. Any other scheme is refused;
// false when refused or when no handler took it.
bool OpenUrl(const QString &url);

// Text returned unchanged when its GBK form is shorter than maxBytes, otherwise cut at a character
// boundary below maxBytes - 3 and ended with "...".
QString ShortenText(const QString &text, int maxBytes);

// Pixel rows from the current cursor's hot spot to the lowest row its image draws; the system cursor
// size when the image cannot be read.
int CursorHeight();
// Rows from the hot spot's row down to the lowest row of the image that draws a pixel (included); -1 when
// the image is null or draws nothing. In a one-bit image a set bit (index 1) draws; in an image with alpha a
// pixel that is not fully transparent draws; an opaque image draws everywhere.
int CursorImageRows(const QImage &image, const QPoint &hotSpot);
// The cursor size of the windowing system: XCURSOR_SIZE when the session sets a sane one, else 32.
constexpr int DefaultCursorHeight = 32;
int SystemCursorHeight();

// Fills the %s and %d placeholders of a web address format in order with the given texts (a %d takes the
// text as it is, so callers pass numbers as decimal text). Any other '%' sequence is kept as it stands,
// so an address from a deployment file can never make the filling read arguments that do not exist.
QString FillWebUrl(const QString &format, const QStringList &args);

// The version text of the program's version resource (VersionResource.h); empty when it is missing.
QString ProgramVersionText();

// Hands memory the process has freed back to the system a moment later (after the deferred deletions of
// the current turn of the event loop): the C library keeps freed blocks of its heaps for reuse, and what a
// closed window or the released login dialog left there would otherwise stay counted to the program.
// The pages of the font files read for what was drawn go back too (DropFontFilePages). Calls within that
// moment are handled once.
void ReturnFreedMemorySoon();

// Unmaps the pages of the font files mapped read-only in this process (FreeType maps a face's whole file;
// each glyph outline read maps its page and the pages the kernel maps around it). The drawn glyphs stay in
// Qt's glyph caches and the pages in the system's file cache; a later read maps them again from the file.
void DropFontFilePages();

// Maps the Windows font names the chat texts use (宋体, 黑体, 微软雅黑 and their Latin spellings) to an
// installed CJK face and makes 9 pt 宋体 the application font. Call once after the application exists.
void MapChineseFonts();
