#pragma once
// The gift catalogues of the installation: "GiftItem/gift.xml" (six categories with every kind of gift) and
// "GiftItem/WorldGift.xml" (the world props), and one 30 x 30 picture per gift, "GiftItem/%3d.bmp". The
// platform charges from the same files, so prices and kinds are fixed here.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace gifts {

enum Motif { Heart, Flower, Star, Gem, Cake, Coin, Box, Car, Crown, Clover, Egg, Card, Bottle, Dice, Drop, Sun };

struct Gift
{
    int id;
    QString name;
    QString unit;
    int kind;  // 0 ordinary, 3 coin gift, 4 with message, 5 cheque, 6 lucky, 7 group, 8 fairy shower
    int value; // price in coins
    bool simple;
    Motif motif;
    QRgb colour;
};

struct Category
{
    int id; // 1 浪漫 .. 6 幸运
    QString name;
    QList<Gift> gifts;
};

QList<Category> mainCatalogue();
QList<Category> worldCatalogue();

// The XML file (UTF-8) of a catalogue.
QByteArray xmlFile(const QList<Category> &catalogue);

// The gift's picture: its motif in its colour with the first character of its name, 30 x 30, opaque.
QImage picture(const Gift &gift);

} // namespace gifts
