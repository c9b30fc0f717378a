#pragma once
// The seal catalogue of the program folder ("Seal/seal.ini" with a picture per seal), read into the
// process-wide seal list by the first room window, and the mapping from the engine's seal numbers to the
// small pictures the user list draws.
#include "Catalogues.h"

#include <QString>

// Reads "Seal/seal.ini" of the folder into the list (sections "1" to [Count] Count, in order; a seal's
// number is Type x 1000 + ID) and appends each seal's dialog picture "Seal/<ID as %.3d>.bmp" that exists
// to imgSeal. Returns the number of seals read; a missing file reads none, so the next room tries again.
int LoadSealTable(TSealList &list, TImageList &imgSeal, const QString &programDir);

// The index in pngSeal of a seal number's small picture ("Seal/<ID as %.3d>.png", loaded on first use and
// kept with the seal), or -1: for 0 or less, a number the catalogue lacks, or a missing picture.
int SealPictureIndex(TSealList &list, TPngList &pngSeal, const QString &programDir, int sealNumber);

// The same with the resource module's seal list, PngSeal and program folder (-1 without the module).
int SealPictureIndex(int sealNumber);
// The first room window's load: only while the resource module's seal list is empty.
void LoadSealTableOnce();
