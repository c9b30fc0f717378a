#pragma once
// The seal catalogue of the program folder ("Seal/seal.ini" with a picture per seal), read into the
// process-wide seal list by the first room window, and the mapping from the engine's seal numbers to the
// small pictures the user list draws.
#include "Catalogues.h"

#include <QString>

class TgResModule;

// At most this many seals in a catalogue; a larger Count marks the file as broken.
inline constexpr int MaxSeals = 999;

// Reads "Seal/seal.ini" of the folder into the list (sections "1" to [Count] Count, in order; a seal's
// number is Type x 1000 + ID; missing keys take their defaults ID 101, Type 1, empty Name cut to 20
// characters, Value 500, Time 50) and appends each seal's dialog picture "Seal/<ID as %.3d>.bmp" to
// imgSeal, a blank picture for a seal without one, so that picture i of imgSeal is always the picture of
// seal i of the list. Returns the number of seals read. A missing file, a Count outside 0 to MaxSeals, a
// missing section or an ID or Type outside 0 to 999 reads none (the reason in `error`), so the next room
// tries again.
int LoadSealTable(TSealList &list, TImageList &imgSeal, const QString &programDir, QString *error = nullptr);

// The stand-in picture of a seal whose picture file is missing: imgSeal's size, fully transparent.
QImage BlankSealPicture(const TImageList &imgSeal);
// True for a null picture or one without a single visible pixel.
bool IsBlankSealPicture(const QImage &picture);

// The hover hint of a seal: "%s(全区),价格:%d金币,时效: %d分钟" with its name, value and time.
QString SealHint(const TSealInfo &seal);

// The index in pngSeal of a seal number's small picture ("Seal/<ID as %.3d>.png", loaded on first use and
// kept with the seal), or -1: for 0 or less, a number the catalogue lacks, or a missing picture.
int SealPictureIndex(TSealList &list, TPngList &pngSeal, const QString &programDir, int sealNumber);

// The same with a resource module's seal list, PngSeal and program folder (-1 without a module).
int SealPictureIndex(TgResModule *res, int sealNumber);
// The first room window's load: only while the resource module's seal list is empty.
void LoadSealTableOnce(TgResModule *res);
