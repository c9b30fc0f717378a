// One user's audio/video engines in a process of its own, for the network topologies of the media tests and
// benchmarks: started inside another network namespace (a home behind NAT, a street address), it opens the
// streams it is given with a media key as a video slot does, and reports on standard output what arrives.
//
//   media_peer <server address> <media key text> [--key <key text>] publish:<stream> | watch:<stream> ...
//              [--seconds N] [--every MS]
// (--key: the key of the streams that follow, for many users' receivers in one process.)
//
// Lines (one per stream every 200 ms or --every, flushed):
//   stream <n> own=<0|1> pictures=<first pictures> first=<ms from OpenStream to the first picture, -1 before>
//          fft=<blocks> peak=<Hz of the loudest bin, 0 for silence>
//          volume=<level> path=<candidate kind ICE chose or -> latency=<ms from the picture's time strip, -1
//          when unread> failed=<reasons, comma-separated, or -> index=<the stream's place among the arguments>
// and a picture of each received stream in $QV_PEER_SHOTS/stream-<n>.bmp when that is set. It ends after
// --seconds (default 60) or when its standard input closes.
#include "AVEngineHelper.h"
#include "Spectrum.h"
#include "TestPicture.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

QElapsedTimer peerClock;

struct Sink : IAVEngineSink
{
    int pictures = 0;
    qint64 firstMs = -1;
    qint64 openedMs = 0;
    int fft = 0;
    double peak = 0;
    uint32_t volume = 0;
    QStringList failures;
    void OnVideoOut() override
    {
        if (pictures++ == 0)
            firstMs = peerClock.elapsed() - openedMs;
    }
    void OnVolumeOut(uint32_t v) override { volume = v; }
    void OnFFTOut(const int16_t *data, int32_t length) override
    {
        ++fft;
        int best = 0;
        double bestMagnitude = 0;
        for (int b = 0; b < length / 2; ++b) {
            const double m = std::hypot(double(data[2 * b]), double(data[2 * b + 1]));
            if (m > bestMagnitude) {
                bestMagnitude = m;
                best = b;
            }
        }
        peak = bestMagnitude > 0 ? SpectrumAnalyser::binFrequency(best) : 0;
    }
    void OnClick() override {}
    void OnMouseDown() override {}
    void OnStreamFailed(int32_t reason) override { failures << QString::number(reason); }
};

struct Stream
{
    int number = 0;
    bool own = false;
    QWidget host;
    Sink sink;
    IAVEngine *engine = nullptr;
    qint64 latency = -1;
    int index = 0; // its place on the command line, from 0
};

QString engineText(const char *symbol, IAVEngine *engine)
{
    using Fn = int (*)(IAVEngine *, char *, int);
    static QLibrary library(TAVEngineHelper::LibraryPath(QStringLiteral(QV_PROGRAM_DIR)));
    const auto fn = reinterpret_cast<Fn>(library.resolve(symbol));
    char buffer[4096];
    if (!fn || fn(engine, buffer, sizeof buffer) <= 0)
        return QString();
    return QString::fromUtf8(buffer);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QV_AV_SYNTHETIC", "1");
    if (qEnvironmentVariableIsEmpty("QV_AV_AUDIO_SINK"))
        qputenv("QV_AV_AUDIO_SINK", "fakesink sync=true");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        fprintf(stderr, "usage: media_peer <server> <media key> publish:<n>|watch:<n> ... [--seconds N]\n");
        return 2;
    }
    const QString server = args[1];
    QByteArray key = args[2].toLatin1();
    int seconds = 60;
    int every = 200;
    std::vector<std::unique_ptr<Stream>> streams;
    for (int i = 3; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size()) {
            seconds = args[++i].toInt();
            continue;
        }
        if (args[i] == QLatin1String("--every") && i + 1 < args.size()) {
            every = qMax(50, args[++i].toInt());
            continue;
        }
        if (args[i] == QLatin1String("--key") && i + 1 < args.size()) {
            key = args[++i].toLatin1();
            continue;
        }
        auto s = std::make_unique<Stream>();
        s->index = int(streams.size());
        s->own = args[i].startsWith(QLatin1String("publish:"));
        s->number = args[i].section(QLatin1Char(':'), 1).toInt();
        if (s->number <= 0 || (!s->own && !args[i].startsWith(QLatin1String("watch:")))) {
            fprintf(stderr, "media_peer: bad stream \"%s\"\n", qPrintable(args[i]));
            return 2;
        }
        QString error;
        s->host.resize(320, 240);
        s->engine = TAVEngineHelper::CreateEngine(&s->host, &error, QStringLiteral(QV_PROGRAM_DIR));
        if (!s->engine) {
            fprintf(stderr, "media_peer: no engine: %s\n", qPrintable(error));
            return 1;
        }
        s->engine->SetSink(&s->sink);
        s->engine->VideoWidget()->resize(320, 240);
        s->engine->SetTuningA(2500);
        s->engine->SetTuningB(2500);
        s->engine->SetMediaKey(key.constData());
        s->engine->EnableAudio(1);
        streams.push_back(std::move(s));
    }
    peerClock.start();
    for (auto &s : streams) {
        s->sink.openedMs = peerClock.elapsed();
        s->engine->OpenStream(reinterpret_cast<const char16_t *>(server.utf16()), s->number, 100, s->own ? 1 : 0);
    }

    const QString shots = qEnvironmentVariable("QV_PEER_SHOTS");
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        for (auto &s : streams) {
            if (!s->own && s->sink.pictures > 0) {
                // The current picture, through CaptureFrame as the slot's snapshot does it.
                const QString path = QDir(shots.isEmpty() ? QDir::tempPath() : shots)
                                         .filePath(QStringLiteral("stream-%1-%2.bmp").arg(s->number).arg(::getpid()));
                uint8_t ok = 0;
                s->engine->CaptureFrame(reinterpret_cast<const char16_t *>(path.utf16()), &ok);
                const QImage picture = ok ? QImage(path) : QImage();
                if (const auto stamp = testpicture::decode(picture))
                    s->latency = testpicture::elapsed24(*stamp, QDateTime::currentMSecsSinceEpoch());
                if (!shots.isEmpty() && ok)
                    QFile::rename(path, QDir(shots).filePath(QStringLiteral("stream-%1.bmp").arg(s->number)));
                else
                    QFile::remove(path);
            }
            const QString path = engineText("AVEngineSelectedPath", s->engine);
            printf("stream %d own=%d pictures=%d first=%lld fft=%d peak=%.0f volume=%u path=%s latency=%lld failed=%s index=%d\n",
                   s->number, s->own ? 1 : 0, s->sink.pictures, static_cast<long long>(s->sink.firstMs), s->sink.fft, s->sink.peak, s->sink.volume,
                   path.isEmpty() ? "-" : qPrintable(path), static_cast<long long>(s->latency),
                   s->sink.failures.isEmpty() ? "-" : qPrintable(s->sink.failures.join(QLatin1Char(','))), s->index);
        }
        fflush(stdout);
    });
    report.start(every);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0)
            app.quit();
    });
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    const int code = app.exec();
    for (auto &s : streams)
        s->engine->Release();
    return code;
}
