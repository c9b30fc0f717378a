#pragma once
// Every picture of the installation: the strips of the resource library, its GIF and JPEG pictures, the
// badge pictures and the notice background.
#include "GifWriter.h"

#include <QImage>
#include <QList>
#include <QString>

namespace pictures {

// A strip of equal tiles cut row by row; each tile's bottom-left pixel is the strip's key colour.
struct Strip
{
    QImage image;  // RGB32
    QSize tile;
    QRgb key;
    int count() const;
};

Strip userLevelStrip();      // "UserLevel": 47 tiles of 16 x 16
Strip userOrderStrip();      // "UserOrder": 30 level icons x 4 frames, one icon per row
Strip microTypeStrip();      // "MicroType": kinds 1..4 then the "not on a microphone" mark
Strip userHeadStrip();       // "UserHead": 39 heads of 40 x 40, 13 per row
Strip hallNavigationStrip(); // "HallNavigation": 42 x 41 icons

// Names of the hall navigation icons in strip order (image number = position + 1).
QStringList hallNavigationNames();

constexpr QSize kLoginBarSize{380, 100};
constexpr QSize kDownloadSize{400, 80};
constexpr QSize kVideoSize{240, 184};
constexpr QSize kLoginHintSize{320, 100};
constexpr QSize kSpectrumBarSize{8, 20};

QList<gifwriter::Frame> loginBar();     // "imageLoginBar", animated
QList<gifwriter::Frame> downloadBar();  // "gifDownLoad", animated
QList<gifwriter::Frame> videoBack();    // "gifVideoBack", one frame
QList<gifwriter::Frame> videoWait();    // "gifVideoWait", animated
QList<gifwriter::Frame> iconLegend();   // "icoinfos", animated like the list's icons
QList<gifwriter::Frame> badge(int code); // Dat/<code>.gif, animated
QImage loginHint();                     // "loginhint" (JPEG); the window writes its text at the right
QImage noteBackground();                // Dat/NoteBK.bmp, a seamless tile
QImage managerBadge();                  // picture 0 of "pngUserList": the manager badge, 12 x 12 with alpha
QImage spectrumBar();                   // "gauge_spectrum" (PNG): one spectrum bar at full scale, with alpha

} // namespace pictures
