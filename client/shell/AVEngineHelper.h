#pragma once
// The client's loader of the audio/video engine component (interfaces/AVEngineInf.h).
#include "AVEngineInf.h"

#include <QString>

class QWidget;

// Loads libAVEngine.so once per process and makes engines.
class TAVEngineHelper
{
public:
    // A new engine whose picture area is a child of `parent`; nullptr when the library or its factory is
    // missing or gives nothing, with `error` saying why. folder: where the library lies ("" = the program
    // folder; the first successful load is kept for the whole run).
    static IAVEngine *CreateEngine(QWidget *parent, QString *error = nullptr, const QString &folder = QString());
    // Full path of the component library in a folder ("" = the program folder).
    static QString LibraryPath(const QString &folder = QString());
};
