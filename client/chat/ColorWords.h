#pragma once
// Colour words: ready-made decorated messages (HTML with pictures) that a user sends by choosing a name from
// the "彩字" menu. Only the code "\ColorWord<k>" travels; every receiver shows its own copy of the decoration
// from its catalogue "word.xml" of the colour word folder (program folder + "ColorWord/"). Under the root
// element, one "item" per colour word with the children "index" (1 for the first item, 2 for the second...),
// "Name" (the menu caption) and "html" (the decoration, escaped or in a CDATA section; a picture path
// "images/..." stands for the colour word folder).
#include "Catalogues.h"

#include <QString>

class QMenu;

// Byte limits of an entry's texts (GBK bytes; longer texts are cut).
constexpr int ColorWordIndexBytes = 2;
constexpr int ColorWordNameBytes = 10;
constexpr int ColorWordHtmlBytes = 2999;

// Only when the catalogue is not loaded yet: reads folder + "word.xml" (GBK) into it, entries in file order,
// each "images/" of an entry's HTML (any case) replaced by the folder. A missing or unreadable file gives an
// empty catalogue. Marks the catalogue loaded whatever happens. `folder` ends with '/'.
void LoadWords(TColorWordManager &manager, const QString &folder);
// The same from the file's text.
void LoadWordsFromText(TColorWordManager &manager, const QString &xml, const QString &folder);
// Empties the menu and adds one radio item of one group per entry, in order, captioned with its name.
void BuildColorWordMenu(const TColorWordManager &manager, QMenu *menu);
// The entry whose index text is the number in decimal; null when there is none (or the number is negative).
const TColorWord *FindColorWord(const TColorWordManager &manager, int number);
