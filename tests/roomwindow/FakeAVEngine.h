#pragma once
// A recording audio/video engine for the video slot tests: each call is appended to `calls` as text
// ("OpenStream(1.2.3.4,7420,100,0)"), its picture area is a plain widget, and a snapshot writes a small file
// when the result is to be 1. FakeAVEngines hands out engines through TframeAVShow::EngineFactory and keeps
// the calls of those released.
#include "AVEngineInf.h"
#include "AVShowFrame.h"

#include <QFile>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class FakeAVEngines;

class FakeAVEngine : public IAVEngine
{
public:
    FakeAVEngine(QWidget *parent, FakeAVEngines *owner) : widget(new QWidget(parent)), m_owner(owner) {}

    QStringList calls;
    IAVEngineSink *sink = nullptr;
    QPointer<QWidget> widget;
    // What CaptureFrame answers in *result.
    uint8_t captureResult = 1;

    // Calls since the last take, cleared.
    QStringList take()
    {
        QStringList out = calls;
        calls.clear();
        return out;
    }

    void Release() override;
    int32_t SetSink(IAVEngineSink *s) override
    {
        sink = s;
        return 0;
    }
    QWidget *VideoWidget() override { return widget; }
    int32_t OpenStream(const char16_t *address, int32_t port, int32_t constant, uint8_t own) override
    {
        return rec(QStringLiteral("OpenStream(%1,%2,%3,%4)")
                       .arg(QString::fromUtf16(address), QString::number(port), QString::number(constant),
                            QString::number(own)));
    }
    int32_t CloseStream() override { return rec(QStringLiteral("CloseStream()")); }
    int32_t SetTuningA(int32_t v) override { return rec(QStringLiteral("SetTuningA(%1)").arg(v)); }
    int32_t SetTuningB(int32_t v) override { return rec(QStringLiteral("SetTuningB(%1)").arg(v)); }
    int32_t SetMediaKey(const char *key) override { return rec(QStringLiteral("SetMediaKey(%1)").arg(QLatin1String(key))); }
    int32_t SetSendMute(int32_t on) override { return rec(QStringLiteral("SetSendMute(%1)").arg(on)); }
    int32_t SetPlaybackVolume(int32_t v) override { return rec(QStringLiteral("SetPlaybackVolume(%1)").arg(v)); }
    int32_t EnableVideo(int32_t on) override { return rec(QStringLiteral("EnableVideo(%1)").arg(on)); }
    int32_t EnableAudio(int32_t on) override { return rec(QStringLiteral("EnableAudio(%1)").arg(on)); }
    int32_t ZoomVideo() override { return rec(QStringLiteral("ZoomVideo()")); }
    int32_t CaptureFrame(const char16_t *path, uint8_t *result) override
    {
        const QString file = QString::fromUtf16(path);
        rec(QStringLiteral("CaptureFrame(%1)").arg(file));
        *result = captureResult;
        if (captureResult == 1) {
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly) || f.write("BM") != 2)
                *result = 0;
        }
        return 0;
    }

private:
    int32_t rec(const QString &call)
    {
        calls.append(call);
        return 0;
    }
    FakeAVEngines *m_owner;
};

class FakeAVEngines
{
public:
    // The engines alive, in the order they were made; the calls of each released one, "Release()" last.
    QList<FakeAVEngine *> alive;
    QList<QStringList> released;

    // Puts this factory into TframeAVShow::EngineFactory.
    void install()
    {
        TframeAVShow::EngineFactory = [this](QWidget *parent, QString *) {
            auto *e = new FakeAVEngine(parent, this);
            alive.append(e);
            return e;
        };
    }
    // A factory that gives no engine, as when the library is missing.
    static void installMissing()
    {
        TframeAVShow::EngineFactory = [](QWidget *, QString *error) -> IAVEngine * {
            if (error)
                *error = QStringLiteral("libAVEngine.so: cannot open shared object file");
            return nullptr;
        };
    }

    // The engine whose picture area lies in `slot`.
    FakeAVEngine *of(const TframeAVShow *slot) const
    {
        for (FakeAVEngine *e : alive)
            if (slot && e == slot->Engine())
                return e;
        return nullptr;
    }
};

inline void FakeAVEngine::Release()
{
    calls.append(QStringLiteral("Release()"));
    m_owner->alive.removeAll(this);
    m_owner->released.append(calls);
    delete widget.data();
    delete this;
}
