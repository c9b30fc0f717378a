// quilvane-platform as a process: starts from a configuration, says where it listens, serves, and stops on
// SIGTERM.
#include "PlatformTestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpServer>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace platformtest;

// The built program is started with every port set to 0 so the system picks free ones, and the
// test learns the chosen login port only from what the program prints on standard output.
TEST(PlatformProcess, StartsPrintsItsPortsServesAndStops)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("platform.ini");
    ASSERT_TRUE(testsupport::writeAll(ini, "[Login]\r\nPort=0\r\n[Web]\r\nPort=0\r\n[Room]\r\nPort=0\r\n"
                                           // Media on loopback: no test offers media on the machine's network.
                                           "[Media]\r\nAddress=127.0.0.1\r\nPort=0\r\n"
                                           "[Security]\r\nPasswordIterations=1000\r\n"));
    QProcess proc;
    // QV_PROGRAM_DIR is a string literal joined to the program name at compile time, so the test
    // runs the binary from the build it was compiled with.
    proc.setProgram(QStringLiteral(QV_PROGRAM_DIR "/quilvane-platform"));
    proc.setArguments({"--config", ini, "--data-dir", dir.filePath("data")});
    proc.start();
    ASSERT_TRUE(proc.waitForStarted(5000));

    QByteArray out;
    const QRegularExpression loginLine("login service listening on 127\\.0\\.0\\.1:(\\d+)");
    QRegularExpressionMatch m;
    // Output arrives in pieces, so each poll appends what is new to out and matches the whole text
    // again. The wait also holds until "10006" has been printed, so the later checks on the
    // printed accounts see that part of the output.
    waitUntil([&] {
        out += proc.readAllStandardOutput();
        m = loginLine.match(QString::fromUtf8(out));
        return m.hasMatch() && out.contains("10006");
    }, 10000);
    // The wait's own result is ignored; this assertion decides instead, and prints both streams if
    // the login line never appeared.
    ASSERT_TRUE(m.hasMatch()) << out.toStdString() << proc.readAllStandardError().toStdString();
    // How to sign in and where the rooms are is printed.
    EXPECT_TRUE(QRegularExpression("room service listening on 127\\.0\\.0\\.1:\\d+").match(QString::fromUtf8(out)).hasMatch())
        << out.toStdString();
    EXPECT_TRUE(out.contains("1004")) << out.toStdString();
    EXPECT_TRUE(out.contains("10001")) << out.toStdString();
    EXPECT_TRUE(out.contains("demo10001")) << out.toStdString();

    // Its own authority and certificate, made at this first start; the keys are the owner's only.
    const QString data = dir.filePath("data");
    // The mask 0x7077 keeps Qt's owner, group and other bits but drops the
    // ReadUser/WriteUser/ExeUser flags, which describe the user running the test. Each private key
    // must therefore be exactly owner read and write.
    for (const QString &key : {platformtls::AuthorityKeyFile(data), platformtls::ServerKeyFile(data)})
        EXPECT_EQ(QFileInfo(key).permissions() & QFileDevice::Permissions(0x7077), QFileDevice::ReadOwner | QFileDevice::WriteOwner) << key.toStdString();
    // The folder that holds the authority file must be owner read, write and execute only, with
    // nothing for group or others.
    EXPECT_EQ(QFileInfo(QFileInfo(platformtls::AuthorityFile(data)).path()).permissions() & QFileDevice::Permissions(0x7077),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(out.contains("TLS: certificate")) << out.toStdString();

    trustAuthority(platformtls::AuthorityFile(data));
    LoginClient c;
    // Capture group 1 holds the port digits from the "login service listening" line.
    ASSERT_TRUE(c.connectTo(quint16(m.captured(1).toUInt())));
    // Signing in as "demo" with password "demo10001" must succeed with no error text and land on
    // account 10001.
    auto reply = loginpkt::ParseLoginReply(*c.request(loginRequest("demo", "demo10001")));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->error.isEmpty());
    EXPECT_EQ(reply->userNumber, 10001u);

    // On Unix, terminate sends SIGTERM. A normal exit with code 0 shows that the program handles
    // the signal and shuts down, rather than being killed by it.
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(5000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);
    // Neither stream carries a digest.
    const QByteArray all = out + proc.readAllStandardOutput() + proc.readAllStandardError();
    EXPECT_FALSE(all.contains(loginpkt::PasswordDigest("demo10001").toLatin1()));
}

TEST(PlatformProcess, ExportsTheUpdateKeyAndRefusesABadConfiguration)
{
    QTemporaryDir dir;
    const QString key = dir.filePath("update.pub.pem");
    QProcess proc;
    proc.start(QStringLiteral(QV_PROGRAM_DIR "/quilvane-platform"),
               {"--data-dir", dir.filePath("data"), "--export-update-key", key});
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    EXPECT_TRUE(testsupport::readAll(key).startsWith("-----BEGIN PUBLIC KEY-----"));

    // The authority clients trust, made when missing and the same at every export.
    const QString ca = dir.filePath("platform-ca.pem");
    // The first run creates the authority and the second reuses it. Both times the exported file
    // must equal the authority file in the data folder byte for byte.
    for (int i = 0; i < 2; ++i) {
        proc.start(QStringLiteral(QV_PROGRAM_DIR "/quilvane-platform"), {"--data-dir", dir.filePath("data"), "--export-ca", ca});
        ASSERT_TRUE(proc.waitForFinished(10000));
        EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
        EXPECT_EQ(testsupport::readAll(ca), testsupport::readAll(platformtls::AuthorityFile(dir.filePath("data"))));
    }
    // The export holds exactly one certificate, and it is self-signed.
    const QList<QSslCertificate> cas = QSslCertificate::fromPath(ca);
    ASSERT_EQ(cas.size(), 1);
    EXPECT_TRUE(cas[0].isSelfSigned());

    const QString ini = dir.filePath("bad.ini");
    // "abc" does not parse as a version, so the start must fail with a nonzero exit code and name
    // the offending key on standard error.
    ASSERT_TRUE(testsupport::writeAll(ini, "[Login]\r\nRequiredVersion=abc\r\n"));
    proc.start(QStringLiteral(QV_PROGRAM_DIR "/quilvane-platform"), {"--config", ini});
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_NE(proc.exitCode(), 0);
    EXPECT_TRUE(proc.readAllStandardError().contains("RequiredVersion"));
}

TEST(PlatformProcess, APortInUseFailsTheStartNamingTheService)
{
    for (const char *service : {"login service", "room service"}) {
        QTcpServer taken;
        ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
        platformtest::RunningPlatform p([&](PlatformConfig &c) {
            (QLatin1String(service) == QLatin1String("login service") ? c.loginPort : c.roomPort) = taken.serverPort();
        });
        EXPECT_FALSE(p.started) << service;
        // Only the start of the message is fixed: the service name, then the exact address and
        // port. The system's reason follows the last colon and varies.
        EXPECT_TRUE(p.startError.startsWith(QStringLiteral("%1: cannot listen on 127.0.0.1:%2: ")
                                                .arg(QLatin1String(service))
                                                .arg(taken.serverPort())))
            << p.startError.toStdString();
    }
}
