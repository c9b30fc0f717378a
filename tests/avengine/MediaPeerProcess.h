#pragma once
// A media_peer process (MediaPeer.cpp) in another network namespace of in-nat-topology.sh, with the last line
// it reported for each stream, and the router's firewall rules of the topology. For the NAT tests and the
// relay benchmark.
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace mediatest {

class PeerProcess
{
public:
    // `arguments`: the streams ("publish:<n>", "watch:<n>", "--key" <key>) and options of media_peer.
    PeerProcess(const QString &ns, const QString &server, const QByteArray &key, const QStringList &arguments,
                const QString &shots = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!shots.isEmpty())
            env.insert(QStringLiteral("QV_PEER_SHOTS"), shots);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (!line.startsWith(QLatin1String("stream ")))
                    continue;
                m_byStream[line.section(QLatin1Char(' '), 1, 1).toInt()] = line;
                m_byIndex[fieldOf(line, QStringLiteral("index")).toInt()] = line;
            }
        });
        // "ip netns exec" executes the program in its own place: the process id is the peer's.
        m_process.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns,
                                                          QStringLiteral(QV_MEDIA_PEER), server, QString::fromLatin1(key)}
                                                  + arguments);
    }
    ~PeerProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    static QString fieldOf(const QString &line, const QString &name)
    {
        for (const QString &f : line.split(QLatin1Char(' ')))
            if (f.startsWith(name + QLatin1Char('=')))
                return f.mid(name.size() + 1);
        return QString();
    }
    // A field ("pictures", "peak", "path", ...) of the stream's last report.
    QString field(int stream, const QString &name) const { return fieldOf(m_byStream.value(stream), name); }
    QString report(int stream) const { return m_byStream.value(stream); }
    // The last report of every engine, by its place among the arguments.
    const QMap<int, QString> &reports() const { return m_byIndex; }
    qint64 processId() const { return m_process.processId(); }

private:
    QProcess m_process;
    QMap<int, QString> m_byStream;
    QMap<int, QString> m_byIndex;
};

// Replaces the home router's filter rules (nft text; empty = none); the masquerading table stays. False with
// `error` when nft refused them.
inline bool setRouterFirewall(const QString &rules, QString *error = nullptr)
{
    QProcess nft;
    nft.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), qEnvironmentVariable("QV_NS_ROUTER"),
                                     QStringLiteral("nft"), QStringLiteral("-f"), QStringLiteral("-")});
    nft.waitForStarted();
    nft.write(QStringLiteral("table inet qvfilter\ndelete table inet qvfilter\n%1\n").arg(rules).toUtf8());
    nft.closeWriteChannel();
    const bool ok = nft.waitForFinished(5000) && nft.exitCode() == 0;
    if (!ok && error)
        *error = QString::fromUtf8(nft.readAllStandardError());
    return ok;
}

// The router drops every UDP packet it would forward: only TCP (and so TURN over TCP or TLS) goes through.
inline constexpr char NoUdpRules[] =
    "table inet qvfilter { chain forward { type filter hook forward priority 0; policy accept; meta l4proto udp drop; }; }";

} // namespace mediatest
