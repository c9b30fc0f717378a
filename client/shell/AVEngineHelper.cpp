#include "AVEngineHelper.h"

#include "CommonServices.h"

#include <QHash>
#include <QLibrary>
#include <QMutex>

QString TAVEngineHelper::LibraryPath(const QString &folder)
{
    QString dir = folder.isEmpty() ? ProgramDir() : folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("libAVEngine.so");
}

IAVEngine *TAVEngineHelper::CreateEngine(QWidget *parent, QString *error, const QString &folder)
{
    // The library stays loaded for the whole run: engines of every slot share it, and an engine released
    // from inside one of its own events finishes in library code a moment later.
    static QMutex lock;
    static QHash<QString, CreateAVEngineFunc> factories; // by library path
    QMutexLocker guard(&lock);
    const QString path = LibraryPath(folder);
    CreateAVEngineFunc factory = factories.value(path);
    if (!factory) {
        QLibrary lib(path);
        if (!lib.load()) {
            if (error)
                *error = lib.errorString();
            DebugLine(QStringLiteral("TAVEngineHelper: cannot load %1: %2").arg(lib.fileName(), lib.errorString()));
            return nullptr;
        }
        factory = reinterpret_cast<CreateAVEngineFunc>(lib.resolve(QV_AV_ENGINE_FACTORY));
        if (!factory) {
            if (error)
                *error = QStringLiteral("%1 has no %2").arg(lib.fileName(), QStringLiteral(QV_AV_ENGINE_FACTORY));
            return nullptr;
        }
        factories.insert(path, factory);
    }
    IAVEngine *engine = factory(parent);
    if (!engine && error)
        *error = QStringLiteral("%1 gave no engine").arg(QStringLiteral(QV_AV_ENGINE_FACTORY));
    return engine;
}
