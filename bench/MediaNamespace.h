#pragma once
// Media benches never touch the machine's network: without QV_MEDIA_TEST_ADDRESS a bench runs itself again
// through tests/avengine/in-media-netns.sh (a network namespace holding only loopback and a veth pair on
// 10.77.0.1/10.77.0.2), and inside it refuses to run if the namespace has any other interface.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <net/if.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace medianamespace {

constexpr const char *ServerAddress = "10.77.0.1"; // the media server's side of the pair
constexpr const char *PeerAddress = "10.77.0.2";   // its other end

// True when the namespace has only loopback and the test pair.
inline bool onlyTestInterfaces(std::string *other)
{
    struct if_nameindex *list = if_nameindex();
    if (!list)
        return false;
    bool ok = true;
    for (struct if_nameindex *i = list; i->if_index != 0; ++i) {
        const std::string name = i->if_name;
        if (name != "lo" && name != "qvm0" && name != "qvm1") {
            ok = false;
            *other = name;
        }
    }
    if_freenameindex(list);
    return ok;
}

// Runs this program again inside the namespace (returns only on failure).
inline int runInNamespace(const char *name, char **argv)
{
    if (std::getenv("QV_MEDIA_BENCH_WRAPPED")) {
        std::fprintf(stderr, "%s: the namespace wrapper did not set QV_MEDIA_TEST_ADDRESS; refusing to run\n", name);
        return 2;
    }
    setenv("QV_MEDIA_BENCH_WRAPPED", "1", 1);
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        std::perror("/proc/self/exe");
        return 2;
    }
    exe[n] = 0;
    static const char script[] = QV_SOURCE_DIR "/tests/avengine/in-media-netns.sh";
    std::vector<char *> args{const_cast<char *>("sh"), const_cast<char *>(script), exe};
    for (char **a = argv + 1; *a; ++a)
        args.push_back(*a);
    args.push_back(nullptr);
    execv("/bin/sh", args.data());
    std::perror("cannot run in-media-netns.sh");
    return 2;
}

// Either runs the program in the namespace, or checks that it is in one: 0 to go on, else the exit code.
inline int ensureNamespace(const char *name, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QV_MEDIA_TEST_ADDRESS"))
        return runInNamespace(name, argv);
    std::string other;
    if (!onlyTestInterfaces(&other) || qEnvironmentVariable("QV_MEDIA_TEST_ADDRESS") != QLatin1String(ServerAddress)) {
        std::fprintf(stderr, "%s: not inside the test namespace of in-media-netns.sh (interface %s, address %s); "
                             "refusing to send media\n",
                     name, other.c_str(), qgetenv("QV_MEDIA_TEST_ADDRESS").constData());
        return 2;
    }
    return 0;
}

// What every media bench does first: into the namespace, the synthetic camera and microphone, received
// sound into a null sink, and no display needed. 0 to go on, else the exit code.
inline int startMediaBench(const char *name, char **argv)
{
    if (const int refused = ensureNamespace(name, argv))
        return refused;
    qputenv("QV_AV_SYNTHETIC", "1");
    qputenv("QV_AV_AUDIO_SINK", "fakesink sync=true");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return 0;
}

} // namespace medianamespace
