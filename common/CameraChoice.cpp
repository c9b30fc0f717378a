/*
 * Reads the chosen camera position from a program folder's AVSet.ini and maps a position to a
 * listed device.
 */
#include "CameraChoice.h"

#include "IniFile.h"

#include <QDir>

namespace cameras {

CameraDevice At(const QList<CameraDevice> &list, int position)
{
    // Position equal to the count (禁用) lands here too.
    if (position < 0 || position >= list.size())
        return {};
    return list.at(position);
}

int StoredPosition(const QString &programFolder)
{
    return IniFile(QDir(programFolder).filePath(QStringLiteral("AVSet.ini")))
        .readInteger(QStringLiteral("AVSet"), QStringLiteral("VideoDrvIndex"), 0);
}

} // namespace cameras
