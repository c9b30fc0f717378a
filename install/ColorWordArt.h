#pragma once
// The colour words of the installation: a dozen decorated greetings, each an animated banner picture in the
// colour word folder "ColorWord/", and the catalogue "ColorWord/word.xml" whose HTML shows them (its picture
// paths "images/<file>" stand for that folder).
#include "GifWriter.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

namespace colorwordart {

constexpr QSize kBannerSize{176, 40};

struct Word
{
    int index = 0;    // 1-based, in file order
    QString name;     // the menu caption, at most 10 GBK bytes
    QString text;     // the words on the banner
    QString picture;  // file name in the colour word folder
};

QList<Word> words();
// The banner's animation.
QList<gifwriter::Frame> banner(const Word &word);
// "word.xml" as GBK bytes.
QByteArray wordFile();

} // namespace colorwordart
