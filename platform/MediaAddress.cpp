/*
 * Chooses the IPv4 address to offer media on. Pick finds the default route's interface in the
 * route table text and takes that interface's first usable address; failing that, it takes the
 * first usable address of any interface, in list order. PickForThisMachine only gathers the
 * inputs, the route file and the system's interfaces, so Pick can be run on made-up tables and
 * interfaces.
 */
#include "MediaAddress.h"

#include <QFile>
#include <QNetworkInterface>
#include <QRegularExpression>

#include <limits>

namespace mediaaddress {

namespace {

// The interface of the default route with the lowest metric, empty when there is none. Lines of
// /proc/net/route: "Iface Destination Gateway Flags RefCnt Use Metric Mask ...", hexadecimal fields, the
// first line a header. A route counts when it is up (flag 0x1) and both destination and mask are 0.
QString defaultRouteInterface(const QString &routeTable)
{
    // With the best metric starting at the largest value, the first qualifying route always wins
    // at first. Because the comparison is strict, a tie keeps the earlier line.
    QString best;
    qint64 bestMetric = std::numeric_limits<qint64>::max();
    const QStringList lines = routeTable.split(QLatin1Char('\n'));
    // Starting at 1 skips the header line. The empty piece after the final newline has fewer than
    // 8 fields, so it is skipped below.
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (f.size() < 8)
            continue;
        bool okDest = false, okMask = false, okFlags = false, okMetric = false;
        // Destination, mask and flags are read as hexadecimal and the metric as decimal. For
        // example, a line with destination 00000000, flags 0003, metric 100 and mask 00000000
        // counts, because bit 0x1 of 0003 is set.
        const quint32 destination = f[1].toUInt(&okDest, 16);
        const quint32 mask = f[7].toUInt(&okMask, 16);
        const quint32 flags = f[3].toUInt(&okFlags, 16);
        const qint64 metric = f[6].toLongLong(&okMetric, 10);
        // A field that fails to parse skips its line rather than being read as 0, which would look
        // like a default route.
        if (!okDest || !okMask || !okFlags || !okMetric || destination != 0 || mask != 0 || !(flags & 0x1))
            continue;
        if (metric < bestMetric) {
            bestMetric = metric;
            best = f[0];
        }
    }
    return best;
}

QHostAddress firstUsable(const Interface &i)
{
    // An interface that is down or loopback gives no address at all, even if it lists IPv4
    // addresses.
    if (!i.up || i.loopback)
        return QHostAddress();
    for (const QHostAddress &a : i.addresses)
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isNull()
            && !a.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16))
            return a;
    return QHostAddress();
}

} // namespace

QHostAddress Pick(const QString &routeTable, const QList<Interface> &interfaces, QString *how)
{
    // When the routed interface is missing from the list or has no usable address, this falls
    // through to the plain scan.
    const QString routed = defaultRouteInterface(routeTable);
    if (!routed.isEmpty()) {
        for (const Interface &i : interfaces)
            if (i.name == routed) {
                const QHostAddress a = firstUsable(i);
                if (!a.isNull()) {
                    if (how)
                        *how = QStringLiteral("%1 of %2, the interface of the default route").arg(a.toString(), i.name);
                    return a;
                }
            }
    }
    // The scan meets the routed interface again, but it yields nothing new there because
    // firstUsable already returned null for it.
    for (const Interface &i : interfaces) {
        const QHostAddress a = firstUsable(i);
        if (!a.isNull()) {
            if (how)
                *how = QStringLiteral("%1 of %2, the first interface with an address (no default route%3)")
                           .arg(a.toString(), i.name, routed.isEmpty() ? QString() : QStringLiteral(" with an address"));
            return a;
        }
    }
    if (how)
        *how = QStringLiteral("none: this machine has no interface with an IPv4 address besides loopback");
    return QHostAddress();
}

QHostAddress PickForThisMachine(QString *how)
{
    // If the file cannot be opened, the table stays empty, no route is found and Pick falls back
    // to the scan. At most 256 KiB are read.
    QFile routes(QStringLiteral("/proc/net/route"));
    QString table;
    if (routes.open(QIODevice::ReadOnly))
        table = QString::fromLatin1(routes.read(256 * 1024));
    QList<Interface> interfaces;
    for (const QNetworkInterface &n : QNetworkInterface::allInterfaces()) {
        Interface i;
        i.name = n.name();
        // An interface counts as up only when it is both up and running.
        i.up = n.flags().testFlag(QNetworkInterface::IsUp) && n.flags().testFlag(QNetworkInterface::IsRunning);
        i.loopback = n.flags().testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry &e : n.addressEntries())
            i.addresses << e.ip();
        interfaces << i;
    }
    return Pick(table, interfaces, how);
}

} // namespace mediaaddress
