#pragma once
// Process-wide values of the signed-in session: set once by the sign-in and read by the hall, the rooms
// and the chat windows.
#include <QList>
#include <QString>

// The user's four font texts: chat, horn, room notice, system notice ("宋体,9,0,0,0,0" each by default).
struct TUserFont
{
    QString Chat;
    QString Laba;
    QString RoomNotice;
    QString SystemNotice;
};

inline const char *const DefaultFontText = "宋体,9,0,0,0,0";

// One room server of the login reply.
struct TRoomServer
{
    quint32 Address = 0; // IPv4, network byte order
    quint16 NetKind = 0;
};

extern TUserFont UserFonts;
// The account text exactly as it stood in the login dialog when the sign-in succeeded.
extern QString SignedInAccount;
// The user's data folder (UserDataDir) + "Users/<number>/Config.dat" of the signed-in user.
extern QString UserConfigPath;
// Network kind from the login reply (0 telecom, other the second network).
extern int UserNetKind;

void ResetUserFonts();
