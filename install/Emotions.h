#pragma once
// The emotion pictures of the installation and their catalogue: animated 24 x 24 GIFs drawn here (faces,
// things and, in the member group, animal faces), the catalogue "emotions/faceconfig.xml" that lists them in
// two groups, and the member pictures again under "VIPEmotions/" for the member codes of the chat text.
#include "GifWriter.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

class QPainter;

namespace emotions {

constexpr QSize kSize{24, 24};
constexpr int kFrames = 8;

struct Emotion
{
    int number = 0;  // file <number>.gif
    QString name;    // display name, at most 20 GBK bytes
    bool member = false;
};

// Every emotion in catalogue order: the standard group first, then the member group.
QList<Emotion> catalogue();
// The animation of one emotion (kFrames frames of kSize, transparent around the picture).
QList<gifwriter::Frame> frames(const Emotion &emotion);
// "faceconfig.xml" as GBK bytes: the two groups ("默认表情" type 1, "会员表情" type 2), then every face.
QByteArray faceConfigFile();

// Drawing entry points, by the emotion's position in its group (used by frames()).
QImage drawFace(int index, qreal t);   // standard faces 0 .. faceCount()-1
QImage drawThing(int index, qreal t);  // standard things 0 .. thingCount()-1
QImage drawAnimal(int index, qreal t); // member animals 0 .. animalCount()-1
// The same drawings on any painter, in a 24-unit square (the colour word banners use them).
void paintFace(QPainter &p, int index, qreal t);
void paintThing(QPainter &p, int index, qreal t);
int faceCount();
int thingCount();
int animalCount();
QString faceName(int index);
QString thingName(int index);
QString animalName(int index);

// An ARGB picture made ready for a GIF on a light background: pixels that are mostly covered are blended over
// white and made opaque, the others become fully transparent.
QImage matteOnWhite(const QImage &argb);

} // namespace emotions
