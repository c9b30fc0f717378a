#pragma once
// Starts a service's TCP server on its configured address and port; on failure the error names the service.
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

inline bool ListenForService(QTcpServer &server, const char *service, const QHostAddress &address, quint16 port,
                             QString *error)
{
    if (server.listen(address, port))
        return true;
    if (error)
        *error = QStringLiteral("%1: cannot listen on %2:%3: %4")
                     .arg(QLatin1String(service), address.toString())
                     .arg(port)
                     .arg(server.errorString());
    return false;
}
