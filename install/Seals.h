#pragma once
// The seal catalogue of the installation: "Seal/seal.ini" and each seal's two pictures, "Seal/<ID>.bmp"
// (65 x 32, the seal dialog) and "Seal/<ID>.png" (45 x 22 with alpha, the user list). The platform reads
// the same catalogue to charge a seal's price, so its entries and their order are fixed here.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace seals {

struct Seal
{
    int id;
    int type; // 1 鉴定, 2 称赞, 3 整蛊, 4 贵族, 5 专家鉴定
    QString name;
    int value; // coins
    int time;  // minutes
    int number() const { return type * 1000 + id; }
};

// The fifteen seals in catalogue order (section "1" is the first).
QList<Seal> catalogue();

// seal.ini: [Count] Count, then sections "1".."N" with ID, Type, Name, Value and Time; GBK, CR LF.
QByteArray iniFile(QString *error = nullptr);

constexpr QSize kDialogSize{65, 32};
constexpr QSize kListSize{45, 22};

// A round stamp in the seal type's ink with the seal's name. The dialog picture is opaque on the dialog's
// paper colour (a BMP has no alpha); the list picture keeps its transparent surround.
QImage dialogPicture(const Seal &seal);
QImage listPicture(const Seal &seal);

// "007": the ID as the file names have it.
QString fileStem(int id);

} // namespace seals
