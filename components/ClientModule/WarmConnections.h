#pragma once
// Room connections opened ahead of an entry. The hall asks for one when the pointer rests on a room link, so
// that by the click the TCP connect and the TLS handshake (certificate checked as for any room connection)
// are done and entering costs one request and its answer. One connection per room service address, kept at
// most MaxAgeMs: the room service closes a connection that has not asked to enter within 30 seconds, and
// one near that age is never handed out.
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>

class QSslConfiguration;
class QSslSocket;

namespace clientengine {

class TWarmConnections final : public QObject
{
public:
    static constexpr int MaxAgeMs = 20000;
    // A connection younger than this is not opened again when asked for once more.
    static constexpr int FreshMs = MaxAgeMs / 2;
    // Addresses kept at once; asking for another closes the oldest.
    static constexpr int MaxOpen = 4;

    // The one set of the process (the user-interface thread's), a child of the application object.
    static TWarmConnections &instance();

    // Opens a connection to address:port (IPv4, host order) with `tls`, unless a fresh one is there.
    void Prepare(quint32 address, quint16 port, const QSslConfiguration &tls);
    // Hands over the connection to address:port when it is still open (encrypted, or in its handshake), has
    // received nothing, is not too old and was made trusting the same authorities as `tls`; the caller then
    // owns it and connects to its signals. nullptr when there is none: the caller connects as usual.
    QSslSocket *Take(quint32 address, quint16 port, const QSslConfiguration &tls);


private:
    explicit TWarmConnections(QObject *parent) : QObject(parent) {}
    struct Warm
    {
        QSslSocket *socket = nullptr;
        QElapsedTimer age;
        QList<QSslCertificate> authorities;
    };
    static quint64 key(quint32 address, quint16 port) { return (quint64(address) << 16) | port; }
    void drop(quint64 k, QSslSocket *s);

    QHash<quint64, Warm> m_open;
};

} // namespace clientengine
