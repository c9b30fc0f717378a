#pragma once
// The client's loader of the audio/video engine component (interfaces/AVEngineInf.h,
// interfaces/CameraPreviewInf.h).
#include "AVEngineInf.h"
#include "CameraChoice.h"
#include "CameraPreviewInf.h"

#include <QList>
#include <QString>

class QWidget;

// Loads libAVEngine.so once per process and makes engines and camera previews. folder: where the library
// lies ("" = the program folder; a library once loaded is kept for the whole run).
class TAVEngineHelper
{
public:
    // A new engine whose picture area is a child of `parent`; nullptr when the library or its factory is
    // missing or gives nothing, with `error` saying why.
    static IAVEngine *CreateEngine(QWidget *parent, QString *error = nullptr, const QString &folder = QString());
    // A new camera preview whose picture area is a child of `parent`; nullptr as for CreateEngine.
    static ICameraPreview *CreateCameraPreview(QWidget *parent, QString *error = nullptr,
                                               const QString &folder = QString());
    // The machine's cameras as the engine sees them (empty without the library).
    static QList<CameraDevice> Cameras(const QString &folder = QString());
    // Full path of the component library in a folder ("" = the program folder).
    static QString LibraryPath(const QString &folder = QString());

private:
    // The library's export `name`, or nullptr (with `error` saying why).
    static void *resolve(const char *name, QString *error, const QString &folder);
};
