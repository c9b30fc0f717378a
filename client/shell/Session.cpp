/*
 * Defines the session values with their starting state: default font texts, empty account and
 * path, network kind 0.
 */
#include "Session.h"

TUserFont UserFonts = {QString::fromUtf8(DefaultFontText), QString::fromUtf8(DefaultFontText),
                       QString::fromUtf8(DefaultFontText), QString::fromUtf8(DefaultFontText)};
QString SignedInAccount;
QString UserConfigPath;
int UserNetKind = 0;

void ResetUserFonts()
{
    const QString d = QString::fromUtf8(DefaultFontText);
    UserFonts = {d, d, d, d};
}
