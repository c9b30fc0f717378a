/*
 * Scans a folder of device nodes for names of the form videoN, sorts them by N, and opens each one
 * briefly to ask its V4L2 driver for its capabilities. Only nodes that can capture video are kept,
 * each with the driver's card name. With QV_AV_SYNTHETIC set, the synthetic device is appended
 * after the real ones.
 */
#include "CameraDevices.h"


#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cameras {

QList<CameraDevice> List(const QString &folder)
{
    const QDir dir(folder.isEmpty() ? QStringLiteral("/dev") : folder);
    static const QRegularExpression node(QStringLiteral("^video(\\d+)$"));
    QList<QPair<int, QString>> numbered;
    for (const QString &entry : dir.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files)) {
        const auto m = node.match(entry);
        if (m.hasMatch())
            numbered.append({m.captured(1).toInt(), entry});
    }
    // The pairs sort by number first, so video10 comes after video2, not after video1 as name
    // order would put it.
    std::sort(numbered.begin(), numbered.end());
    QList<CameraDevice> out;
    for (const auto &[number, entry] : numbered) {
        const QString path = dir.filePath(entry);
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        v4l2_capability cap{};
        const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        ::close(fd);
        if (!ok)
            continue;
        // When the driver reports per-node capabilities, those describe this node alone; the
        // general set covers the whole device.
        const quint32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (!(caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)))
            continue;
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(cap.card),
                                               int(strnlen(reinterpret_cast<const char *>(cap.card), sizeof cap.card)));
        out.append({path, name.isEmpty() ? entry : name});
    }
    if (qEnvironmentVariableIntValue("QV_AV_SYNTHETIC") != 0)
        out.append({QString::fromLatin1(SyntheticPath), QStringLiteral("测试图像")});
    return out;
}

} // namespace cameras
