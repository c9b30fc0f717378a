/*
 * Loads the engine library on demand and turns its exported functions into engines, camera
 * previews and a camera list. Every export goes through resolve, which keeps a process-wide cache
 * of function addresses keyed by library path and export name. The cache is guarded by one mutex,
 * so several threads and slots can ask at once. The creators cast the cached address to the
 * factory type of the interface headers and report failures through the optional error string.
 */
#include "AVEngineHelper.h"

#include "CommonServices.h"

#include <QHash>
#include <QLibrary>
#include <QMutex>

#include <string>

QString TAVEngineHelper::LibraryPath(const QString &folder)
{
    // An empty folder means ProgramDir(). A missing trailing slash is added, so "a" and "a/" give
    // the same path and the same cache key.
    QString dir = folder.isEmpty() ? ProgramDir() : folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("libAVEngine.so");
}

void *TAVEngineHelper::resolve(const char *name, QString *error, const QString &folder)
{
    // The library stays loaded for the whole run: engines of every slot share it, and an engine released
    // from inside one of its own events finishes in library code a moment later.
    static QMutex lock;
    static QHash<QString, void *> exports; // by library path and name
    QMutexLocker guard(&lock);
    const QString path = LibraryPath(folder);
    // The newline keeps path and name apart in one cache key.
    const QString key = path + QLatin1Char('\n') + QLatin1String(name);
    if (void *found = exports.value(key))
        return found;
    // Only successes are cached, so after a failed load or lookup the next call tries again.
    // QLibrary does not unload when this object leaves scope, which keeps the cached addresses
    // usable.
    QLibrary lib(path);
    if (!lib.load()) {
        if (error)
            *error = lib.errorString();
        DebugLine(QStringLiteral("TAVEngineHelper: cannot load %1: %2").arg(lib.fileName(), lib.errorString()));
        return nullptr;
    }
    void *function = reinterpret_cast<void *>(lib.resolve(name));
    if (!function) {
        if (error)
            *error = QStringLiteral("%1 has no %2").arg(lib.fileName(), QLatin1String(name));
        return nullptr;
    }
    exports.insert(key, function);
    return function;
}

IAVEngine *TAVEngineHelper::CreateEngine(QWidget *parent, QString *error, const QString &folder)
{
    const auto factory = reinterpret_cast<CreateAVEngineFunc>(resolve(QV_AV_ENGINE_FACTORY, error, folder));
    if (!factory)
        return nullptr;
    IAVEngine *engine = factory(parent);
    if (!engine && error)
        *error = QStringLiteral("%1 gave no engine").arg(QStringLiteral(QV_AV_ENGINE_FACTORY));
    return engine;
}

ICameraPreview *TAVEngineHelper::CreateCameraPreview(QWidget *parent, QString *error, const QString &folder)
{
    const auto factory = reinterpret_cast<CreateCameraPreviewFunc>(resolve(QV_CAMERA_PREVIEW_FACTORY, error, folder));
    if (!factory)
        return nullptr;
    ICameraPreview *preview = factory(parent);
    if (!preview && error)
        *error = QStringLiteral("%1 gave no preview").arg(QStringLiteral(QV_CAMERA_PREVIEW_FACTORY));
    return preview;
}

QList<CameraDevice> TAVEngineHelper::Cameras(const QString &folder)
{
    const auto list = reinterpret_cast<ListCamerasFunc>(resolve(QV_CAMERA_LIST, nullptr, folder));
    if (!list)
        return {};
    // Two calls: the first, with no buffer, gives the text length in UTF-16 units. The second
    // fills a buffer one unit longer, so the text keeps a terminating zero.
    const int32_t size = list(nullptr, 0);
    if (size <= 0)
        return {};
    std::u16string text(size_t(size) + 1, u'\0');
    list(text.data(), int32_t(text.size()));
    QList<CameraDevice> out;
    // c_str() makes the conversion stop at the first zero. Each line is split at its first tab,
    // and a line without a tab, or one that starts with a tab, is dropped.
    for (const QString &line : QString::fromStdU16String(text.c_str()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab > 0)
            out.append({line.left(tab), line.mid(tab + 1)});
    }
    return out;
}
