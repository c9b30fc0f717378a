// The real engine library when a stream cannot start or breaks off: the sink hears why, and every later call
// (the ones a video slot makes right after OpenStream and on its buttons) is harmless. The media server is
// stood in for by a TLS server on loopback that answers the way a refusing or vanishing server would; no
// media flows anywhere.
#include "AVEngineHelper.h"
#include "TestSupport.h"
#include "TlsTestSupport.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using testsupport::waitUntil;

namespace {

struct FailureSink : IAVEngineSink
{
    std::vector<int32_t> failures;
    int pictures = 0;
    void OnVideoOut() override { ++pictures; }
    void OnVolumeOut(uint32_t) override {}
    void OnFFTOut(const int16_t *, int32_t) override {}
    void OnClick() override {}
    void OnMouseDown() override {}
    void OnStreamFailed(int32_t reason) override { failures.push_back(reason); }
};

// A stand-in for the media signalling: TLS with the test authority's certificate, then, for every
// connection, what `behaviour` says.
class FakeSignalling : public QTcpServer
{
public:
    enum Behaviour { CloseAfterHandshake, AnswerError };
    FakeSignalling(const QSslConfiguration &tls, Behaviour behaviour) : m_tls(tls), m_behaviour(behaviour)
    {
        listen(QHostAddress::LocalHost, 0);
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *s = new QSslSocket(this);
        s->setSslConfiguration(m_tls);
        s->setSocketDescriptor(descriptor);
        connect(s, &QSslSocket::readyRead, s, [this, s] {
            s->readAll();
            if (m_behaviour == AnswerError) {
                const QByteArray body = R"({"op":"error","code":403,"text":"refused"})";
                char length[4];
                qToLittleEndian(quint32(body.size()), length);
                s->write(length, 4);
                s->write(body);
            }
        });
        connect(s, &QSslSocket::encrypted, s, [this, s] {
            if (m_behaviour == CloseAfterHandshake)
                s->disconnectFromHost();
        });
        s->startServerEncryption();
    }

private:
    QSslConfiguration m_tls;
    Behaviour m_behaviour;
};

struct Engine
{
    QWidget host;
    FailureSink sink;
    IAVEngine *engine = nullptr;
    QString error;
    Engine()
    {
        engine = TAVEngineHelper::CreateEngine(&host, &error, QStringLiteral(QV_PROGRAM_DIR));
        if (engine)
            engine->SetSink(&sink);
    }
    ~Engine()
    {
        if (engine)
            engine->Release();
    }
    int32_t open(const QByteArray &key, const QString &server, bool own)
    {
        engine->SetMediaKey(key.constData());
        return engine->OpenStream(reinterpret_cast<const char16_t *>(server.utf16()), 7420, 100, own ? 1 : 0);
    }
    // What a video slot and its buttons do with an engine whose stream has failed.
    void everyOperation(const QString &capturePath)
    {
        engine->EnableAudio(1);
        engine->EnableAudio(0);
        engine->EnableVideo(0);
        engine->EnableVideo(1);
        engine->SetSendMute(1);
        engine->SetPlaybackVolume(30000);
        engine->SetTuningA(2500);
        engine->SetTuningB(2500);
        engine->ZoomVideo();
        engine->ZoomVideo();
        uint8_t written = 7;
        engine->CaptureFrame(reinterpret_cast<const char16_t *>(capturePath.utf16()), &written);
        EXPECT_EQ(written, 0) << "no picture, nothing written";
        EXPECT_FALSE(QFile::exists(capturePath));
        engine->CloseStream();
        engine->CloseStream();
    }
};

int closedLoopbackPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const int port = s.serverPort();
    s.close();
    return port;
}

} // namespace

// Streams refused before they start: the call says so, and the reason follows as an event, not inside it.
TEST(EngineFailures, AStreamThatCannotStartIsReportedAndLeavesTheEngineUsable)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *what;
        QByteArray key;
        QString server;
    } cases[] = {
        {"no media key (a platform without a media server)", QByteArray(), QStringLiteral("127.0.0.1")},
        {"a malformed media key", QByteArray("7421"), QStringLiteral("127.0.0.1")},
        {"an address that is not one", QByteArray("7421:abcdef"), QStringLiteral("media.example")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (bool own : {true, false}) {
            Engine e;
            ASSERT_NE(e.engine, nullptr) << e.error.toStdString();
            EXPECT_LT(e.open(c.key, c.server, own), 0);
            EXPECT_TRUE(e.sink.failures.empty()) << "told inside the call";
            ASSERT_TRUE(waitUntil([&] { return !e.sink.failures.empty(); }, 2000));
            EXPECT_EQ(e.sink.failures, std::vector<int32_t>{int32_t(TAVStreamFailure::NoMediaServer)});
            e.everyOperation(dir.filePath(QStringLiteral("shot.bmp")));
            // A second try fails the same way, once.
            EXPECT_LT(e.open(c.key, c.server, own), 0);
            ASSERT_TRUE(waitUntil([&] { return e.sink.failures.size() == 2; }, 2000));
        }
    }
}

TEST(EngineFailures, AFailedOpenThatIsClosedAtOnceTellsNothing)
{
    Engine e;
    ASSERT_NE(e.engine, nullptr) << e.error.toStdString();
    EXPECT_LT(e.open(QByteArray(), QStringLiteral("127.0.0.1"), true), 0);
    e.engine->CloseStream();
    // A later refusal must still come through: it is the only event and it arrives after the first would have.
    EXPECT_LT(e.open(QByteArray("x"), QStringLiteral("127.0.0.1"), false), 0);
    ASSERT_TRUE(waitUntil([&] { return !e.sink.failures.empty(); }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(e.sink.failures.size(), 1u);
}

// Streams that start and then meet a media server that is not there, goes away or refuses.
TEST(EngineFailures, AStreamTheMediaServerDoesNotServeIsReportedWithItsReason)
{
    tlstest::TestAuthority authority;
    ASSERT_TRUE(authority.ok) << authority.error.toStdString();
    authority.trust();
    FakeSignalling closing(authority.server, FakeSignalling::CloseAfterHandshake);
    FakeSignalling refusing(authority.server, FakeSignalling::AnswerError);
    ASSERT_TRUE(closing.isListening() && refusing.isListening());
    QTemporaryDir dir;
    struct Case
    {
        const char *what;
        int port;
        TAVStreamFailure reason;
    } cases[] = {
        {"nothing listens", closedLoopbackPort(), TAVStreamFailure::Unreachable},
        {"the server closes the connection", closing.serverPort(), TAVStreamFailure::Unreachable},
        {"the server refuses the stream", refusing.serverPort(), TAVStreamFailure::Refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        ASSERT_NE(e.engine, nullptr) << e.error.toStdString();
        // A watcher: a publisher would open the camera and microphone pipeline only after the handshake.
        EXPECT_EQ(e.open(QByteArray::number(c.port) + ":0123456789abcdef", QStringLiteral("127.0.0.1"), false), 0);
        // Exactly what a video slot does right after OpenStream.
        e.engine->EnableAudio(1);
        ASSERT_TRUE(waitUntil([&] { return !e.sink.failures.empty(); }, 8000));
        EXPECT_EQ(e.sink.failures, std::vector<int32_t>{int32_t(c.reason)});
        e.everyOperation(dir.filePath(QStringLiteral("shot.bmp")));
        EXPECT_EQ(e.sink.pictures, 0);
    }
    qunsetenv("QV_PLATFORM_CA");
}
