#pragma once
// The machine's cameras in a stable order: the video capture devices /dev/video0, /dev/video1, ... that
// can capture (metadata and output nodes are left out), by number, with the driver's name for each. With
// QV_AV_SYNTHETIC=1 a synthetic camera ("测试图像", the engine's test picture) comes last. The camera
// dialog lists them and stores the position of the chosen one; the engine opens the one at that position.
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

// folder: where the device nodes are ("" = /dev).
QList<CameraDevice> List(const QString &folder = QString());
// The camera at a stored position; an empty path for "禁用" (position == count) and for positions out of range.
CameraDevice At(const QList<CameraDevice> &list, int position);
// The stored position in AVSet.ini ([AVSet] VideoDrvIndex, 0 when absent) of a program folder.
int StoredPosition(const QString &programFolder);

} // namespace cameras
