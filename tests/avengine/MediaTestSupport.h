#pragma once
// Fixtures for sound and picture end to end: a platform with its media server, engines from
// libAVEngine.so with a recording sink, and a raw client of the media signalling that tries what a
// misbehaving client would. Every wait is bounded.
#include "AVEngineHelper.h"
#include "RoomTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QWidget>

#include <algorithm>
#include <initializer_list>
#include <unistd.h>
#include <cmath>
#include <memory>

namespace mediatest {

using namespace roomtest;

class RecordingAVSink : public IAVEngineSink
{
public:
    int videoOut = 0;
    int fftBlocks = 0;
    std::vector<int16_t> lastNonZero;
    uint32_t lastVolume = 0;
    void OnVideoOut() override { ++videoOut; }
    void OnVolumeOut(uint32_t v) override { lastVolume = v; }
    void OnFFTOut(const int16_t *data, int32_t length) override
    {
        ++fftBlocks;
        if (std::any_of(data, data + length, [](int16_t v) { return v != 0; }))
            lastNonZero.assign(data, data + length);
    }
    void OnClick() override {}
    void OnMouseDown() override {}
    std::vector<int32_t> failures;
    void OnStreamFailed(int32_t reason) override { failures.push_back(reason); }
};

// One engine in a widget of its own.
struct AV
{
    QWidget host;
    RecordingAVSink sink;
    IAVEngine *engine = nullptr;
    QString error;

    AV()
    {
        host.resize(240, 184);
        engine = TAVEngineHelper::CreateEngine(&host, &error, QStringLiteral(QV_PROGRAM_DIR));
        if (engine) {
            engine->SetSink(&sink);
            engine->VideoWidget()->resize(240, 184);
        }
    }
    ~AV()
    {
        if (engine)
            engine->Release();
    }
    // SetTuningA/B, SetMediaKey and OpenStream, as a slot does it, with the media server's address.
    int open(const QByteArray &key, int stream, bool own, const QString &server = qEnvironmentVariable("QV_MEDIA_TEST_ADDRESS"))
    {
        engine->SetTuningA(2500);
        engine->SetTuningB(2500);
        engine->SetMediaKey(key.constData());
        return engine->OpenStream(reinterpret_cast<const char16_t *>(server.utf16()), stream, 100, own ? 1 : 0);
    }
    // The current picture through CaptureFrame; null when none was written.
    QImage capture(const QString &path)
    {
        uint8_t result = 0;
        QFile::remove(path);
        engine->CaptureFrame(reinterpret_cast<const char16_t *>(path.utf16()), &result);
        return result == 1 ? QImage(path) : QImage();
    }
    // The candidates its stream offered.
    QStringList candidates() const
    {
        using Fn = int (*)(IAVEngine *, char *, int);
        static Fn fn = reinterpret_cast<Fn>(QLibrary::resolve(TAVEngineHelper::LibraryPath(QStringLiteral(QV_PROGRAM_DIR)),
                                                              "AVEngineOfferedCandidates"));
        char buffer[4096];
        if (!fn || fn(engine, buffer, sizeof buffer) <= 0)
            return {};
        return QString::fromUtf8(buffer).split(QLatin1Char('\n'));
    }
};

// A platform with the media server, on loopback. Janus takes a moment to start: ready() waits for it.
struct MediaPlatform : RoomPlatform
{
    explicit MediaPlatform(const std::function<void(PlatformConfig &)> &adjust = {})
        : RoomPlatform([&](PlatformConfig &c) {
              // Only inside the namespace the test runs in, on its test address: media never uses the real
              // network. Anywhere else the media server stays off and the tests fail with the reason.
              const QHostAddress address(qEnvironmentVariable("QV_MEDIA_TEST_ADDRESS"));
              c.mediaEnabled = !address.isNull() && !address.isLoopback();
              c.mediaAddress = address.isNull() ? QHostAddress(QHostAddress::LocalHost) : address;
              // A range of its own for each test program run, so that parallel runs do not meet.
              const int base = 21000 + int(QRandomGenerator::global()->bounded(200)) * 100;
              c.rtpPortMin = quint16(base);
              c.rtpPortMax = quint16(base + 99);
              if (adjust)
                  adjust(c);
          })
    {
    }
    bool ready() const
    {
        return started && platform->janusClient() && !qEnvironmentVariable("QV_MEDIA_TEST_ADDRESS").isEmpty() && waitUntil([&] { return platform->janusClient()->isReady(); }, 15000);
    }
    // The end of the media server's log, for failure messages.
    QString janusLog() const
    {
        if (!platform->janusServer())
            return QString();
        QFile f(platform->janusServer()->logFile());
        f.open(QIODevice::ReadOnly);
        const QByteArray all = f.readAll();
        return QString::fromUtf8(all.right(4000));
    }
    // Why ready() is false.
    QString problem() const
    {
        if (qEnvironmentVariable("QV_MEDIA_TEST_ADDRESS").isEmpty())
            return QStringLiteral("run through ctest (tests/avengine/in-media-netns.sh): media tests need a network namespace");
        return startError + QLatin1Char(' ') + platform->mediaProblem();
    }
    quint16 signalPort() const { return platform->mediaBroker()->port(); }
};

// The rows of /proc/<pid>/net/<table> (tcp, tcp6, udp, udp6) for the sockets the process holds, split into
// columns (state in column 3, inode in column 9).
inline QList<QStringList> socketRowsOf(qint64 pid, std::initializer_list<const char *> tables)
{
    QSet<QString> own;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const ssize_t n = readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        const QString link = QString::fromLatin1(target, n > 0 ? int(n) : 0);
        if (link.startsWith(QLatin1String("socket:[")))
            own.insert(link.mid(8).chopped(1));
    }
    QList<QStringList> rows;
    for (const char *table : tables) {
        QFile f(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QLatin1String(table)));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        f.readLine();
        while (!f.atEnd()) {
            const QStringList cols = QString::fromLatin1(f.readLine()).simplified().split(QLatin1Char(' '));
            if (cols.size() > 9 && own.contains(cols[9]))
                rows << cols;
        }
    }
    return rows;
}

// The stream number a client was told for a holder's microphone.
inline int streamOf(RoomClient &c, int holder)
{
    const Event *e = c.sink.find("OnMicTaken", [&](const Event &ev) { return ev.num(0) == holder; });
    return e ? e->num(6) : 0;
}

inline QByteArray keyOf(RoomClient &c) { return QByteArray(c.engine->GetMediaKey()); }
inline QString tokenOf(RoomClient &c) { return QString::fromLatin1(keyOf(c).mid(keyOf(c).indexOf(':') + 1)); }

// A raw client of the media signalling.
class RawSignal
{
public:
    // `from`: the local address to connect from (another client machine), else the system's choice.
    explicit RawSignal(quint16 port, const QHostAddress &from = QHostAddress())
    {
        if (!from.isNull())
            m_socket.bind(from);
        platformtest::connectSecurely(m_socket, port, QHostAddress(qEnvironmentVariable("QV_MEDIA_TEST_ADDRESS")));
        platformtest::waitUntil([&] { return m_socket.isEncrypted(); }, 3000); // the service runs in this thread
    }
    void send(const QJsonObject &m)
    {
        const QByteArray body = QJsonDocument(m).toJson(QJsonDocument::Compact);
        char length[4];
        qToLittleEndian(quint32(body.size()), length);
        m_socket.write(length, 4);
        m_socket.write(body);
        m_socket.flush();
    }
    void sendRaw(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // The next message, or an empty object when none came within `ms`.
    QJsonObject next(int ms = 8000)
    {
        waitUntil([&] {
            m_buffer += m_socket.readAll();
            return m_buffer.size() >= 4 && m_buffer.size() >= 4 + qFromLittleEndian<quint32>(m_buffer.constData());
        }, ms);
        if (m_buffer.size() < 4)
            return {};
        const quint32 n = qFromLittleEndian<quint32>(m_buffer.constData());
        if (quint32(m_buffer.size()) < 4 + n)
            return {};
        const QJsonObject o = QJsonDocument::fromJson(m_buffer.mid(4, int(n))).object();
        m_buffer.remove(0, int(4 + n));
        return o;
    }
    // Closes its side at once after what was sent (the service reads the request, then sees the close).
    void close() { m_socket.disconnectFromHost(); }
    bool closed(int ms = 5000)
    {
        return waitUntil([&] { m_buffer += m_socket.readAll(); return m_socket.state() == QAbstractSocket::UnconnectedState; }, ms);
    }

private:
    QSslSocket m_socket;
    QByteArray m_buffer;
};

// Whether a received picture shows the synthetic picture's seven colour bars across its upper part.
inline bool showsTheBars(const QImage &picture)
{
    static const QRgb bars[] = {qRgb(255, 255, 255), qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(0, 255, 0),
                                qRgb(255, 0, 255),   qRgb(255, 0, 0),   qRgb(0, 0, 255)};
    if (picture.isNull())
        return false;
    for (int i = 0; i < 7; ++i) {
        const QRgb seen = picture.pixel(int((i + 0.5) * picture.width() / 7), picture.height() * 50 / 240);
        if (std::abs(qRed(seen) - qRed(bars[i])) > 48 || std::abs(qGreen(seen) - qGreen(bars[i])) > 48
            || std::abs(qBlue(seen) - qBlue(bars[i])) > 48)
            return false;
    }
    return true;
}

// The addresses of the candidate lines of a session description.
inline QStringList candidateAddresses(const QString &sdp)
{
    QStringList out;
    for (const QString &line : sdp.split(QStringLiteral("\r\n")))
        if (line.startsWith(QLatin1String("a=candidate:"))) {
            const QStringList f = line.split(QLatin1Char(' '));
            if (f.size() > 5)
                out << f[4];
        }
    return out;
}

} // namespace mediatest
