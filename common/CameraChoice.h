#pragma once
// The camera the user chose: a camera of the machine's list (as the audio/video engine gives it, in a
// stable order), and the position of the chosen one as the camera dialog stores it in AVSet.ini. The dialog
// writes the position; the engine opens the camera at that position.
#include <QList>
#include <QString>

struct CameraDevice
{
    QString path;   // "/dev/videoN", or "synthetic"
    QString name;
    bool operator==(const CameraDevice &) const = default;
};

namespace cameras {

constexpr const char *SyntheticPath = "synthetic";

// The camera at a stored position; an empty path for "禁用" (position == count) and for positions out of range.
CameraDevice At(const QList<CameraDevice> &list, int position);
// The stored position in AVSet.ini ([AVSet] VideoDrvIndex, 0 when absent) of a program folder.
int StoredPosition(const QString &programFolder);

} // namespace cameras
