#pragma once
// The address the media server offers its connections on when [Media] Address is "auto" (or empty): the
// IPv4 address of the interface that carries the default route, else the first non-loopback IPv4 address of
// an interface that is up. Loopback is never chosen (the media server offers no loopback candidates): with
// nothing else the result is null and the platform runs without sound and video, saying why.
#include <QHostAddress>
#include <QList>
#include <QString>

namespace mediaaddress {

struct Interface
{
    QString name;
    bool up = false;
    bool loopback = false;
    QList<QHostAddress> addresses;
};

// The choice from a kernel route table in the text of /proc/net/route and the machine's interfaces, in the
// order the system lists them. `how` says what was chosen and why, for the start-up lines.
QHostAddress Pick(const QString &routeTable, const QList<Interface> &interfaces, QString *how);

// The same for this machine (its /proc/net/route and interfaces).
QHostAddress PickForThisMachine(QString *how);

} // namespace mediaaddress
