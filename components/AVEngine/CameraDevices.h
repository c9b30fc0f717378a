#pragma once
// The machine's cameras in a stable order: the video capture devices /dev/video0, /dev/video1, ... that
// can capture (metadata and output nodes are left out), by number, with the driver's name for each. With
// QV_AV_SYNTHETIC=1 a synthetic camera ("测试图像", the engine's test picture) comes last. The camera
// dialog lists them and stores the position of the chosen one; the engine opens the one at that position.
#include "CameraChoice.h"

namespace cameras {

// folder: where the device nodes are ("" = /dev).
QList<CameraDevice> List(const QString &folder = QString());

} // namespace cameras
