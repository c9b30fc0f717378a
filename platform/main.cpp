// quilvane-platform --config platform.ini [--data-dir DIR] [--media-address ADDRESS] [--node-name NAME] [--export-update-key FILE]
//                   [--export-ca FILE]
// Serves the login service and the web service on loopback until stopped.
#include "Platform.h"
#include "Sqlite.h"
#include "PlatformTls.h"
#include "UpdateSignature.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <sys/resource.h>

#include <algorithm>
#include <QFile>
#include <QTextStream>

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM end the event loop: the handler only writes a byte that the loop reads.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char b = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[0], &b, 1);
}

void stopOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    // The services hold thousands of sockets whose write notifiers go on and off with every frame sent. The
    // GLib event dispatcher finds a notifier by walking all of them (a room of 2,000 made every broadcast
    // cost 2,000 x 2,000 steps); Qt's own dispatcher keeps them in a hash.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quilvane-platform"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quilvane platform: login service and web service."));
    parser.addHelpOption();
    QCommandLineOption configOpt("config", "Configuration file (INI).", "file");
    QCommandLineOption dataOpt("data-dir", "Folder of the account store and keys (overrides [Platform] DataDir).",
                               "dir");
    QCommandLineOption keyOpt("export-update-key",
                              "Write the public key that signs update programs to this file and exit.", "file");
    QCommandLineOption mediaOpt("media-address",
                                "The media server's address (overrides [Media] Address), e.g. a test network's.", "address");
    QCommandLineOption caOpt("export-ca",
                             "Write the certificate authority that clients trust (made at the first start) to this "
                             "file and exit.", "file");
    QCommandLineOption nodeOpt("node-name",
                               "This process is one of several platform nodes on one PostgreSQL store, by this name.", "name");
    parser.addOptions({configOpt, dataOpt, keyOpt, mediaOpt, caOpt, nodeOpt});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);

    PlatformConfig config;
    QString error;
    if (!PlatformConfig::load(parser.value(configOpt), parser.value(dataOpt), config, &error)) {
        err << "quilvane-platform: " << error << Qt::endl;
        return 2;
    }

    if (parser.isSet(mediaOpt) && !config.mediaAddress.setAddress(parser.value(mediaOpt))) {
        err << "quilvane-platform: --media-address: \"" << parser.value(mediaOpt) << "\" is not an IP address" << Qt::endl;
        return 2;
    }
    if (parser.isSet(mediaOpt))
        config.mediaAddressChoice.clear();
    if (parser.isSet(nodeOpt)) {
        config.nodeName = parser.value(nodeOpt).trimmed();
        static const QRegularExpression nodeName(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
        if (!nodeName.match(config.nodeName).hasMatch()) {
            err << "quilvane-platform: --node-name: \"" << config.nodeName
                << "\" is not a name of 1 to 64 letters, digits, dots, dashes or underscores" << Qt::endl;
            return 2;
        }
    }

    if (parser.isSet(caOpt)) {
        if (!config.tlsCertificateFile.isEmpty()) {
            err << "quilvane-platform: [TLS] CertificateFile is given: give clients the certificate of the authority "
                   "that issued it as " << platformtls::TrustFileName << Qt::endl;
            return 1;
        }
        if (!sqlite::MakePrivateFolders(config.dataDir) || !platformtls::EnsureAuthority(config.dataDir, &error)) {
            err << "quilvane-platform: " << (error.isEmpty() ? QStringLiteral("cannot create ") + config.dataDir : error)
                << Qt::endl;
            return 1;
        }
        const QString target = parser.value(caOpt);
        QFile::remove(target);
        if (!QFile::copy(platformtls::AuthorityFile(config.dataDir), target)) {
            err << "quilvane-platform: cannot write " << target << Qt::endl;
            return 1;
        }
        return 0;
    }

    if (parser.isSet(keyOpt)) {
        if (!updatesig::EnsureKeyPair(config.dataDir, &error)) {
            err << "quilvane-platform: " << error << Qt::endl;
            return 1;
        }
        const QString target = parser.value(keyOpt);
        QFile::remove(target);
        if (!QFile::copy(updatesig::PublicKeyFile(config.dataDir), target)) {
            err << "quilvane-platform: cannot write " << target << Qt::endl;
            return 1;
        }
        return 0;
    }

    // Every connection takes a file descriptor: take what the system allows and keep the services' caps
    // within it, so that accepting never runs out of descriptors while the process still needs some.
    struct rlimit files {};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        const rlim_t wanted = files.rlim_max == RLIM_INFINITY ? rlim_t(65536) : std::min<rlim_t>(files.rlim_max, 65536);
        if (files.rlim_cur < wanted) {
            files.rlim_cur = wanted;
            setrlimit(RLIMIT_NOFILE, &files);
            getrlimit(RLIMIT_NOFILE, &files);
        }
        const QString fitted = config.fitToFileLimit(qint64(files.rlim_cur));
        if (!fitted.isEmpty())
            err << "quilvane-platform: " << fitted << Qt::endl;
    }

    Platform platform(config);
    if (!platform.start(&error)) {
        err << "quilvane-platform: " << error << Qt::endl;
        return 1;
    }
    for (const QString &line : platform.startupLines())
        out << "quilvane-platform: " << line << Qt::endl;

    stopOnSignals(app);
    return app.exec();
}
