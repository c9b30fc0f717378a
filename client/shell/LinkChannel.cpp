/*
 * Passes one line of text from a later process to the running client over a local socket at one
 * path. Listen() first checks whether a live listener answers at that path, removes a stale socket
 * file and starts a QLocalServer. acceptPending() reads each connection up to its first newline,
 * answers with the byte '1', closes the connection and hands the text to OnLink. Send() is the
 * blocking sending side, and LinkArgument() picks the link out of the command line.
 */
#include "LinkChannel.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>

#include <unistd.h>

TLinkChannel::TLinkChannel(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name.isEmpty() ? DefaultName() : name)
{
}

TLinkChannel::~TLinkChannel() = default;

QString TLinkChannel::DefaultName()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/quilvane-chatroom.sock");
    // Without a runtime folder, the numeric user id in the name keeps different users' clients on
    // different socket paths.
    return QDir::tempPath() + QStringLiteral("/quilvane-chatroom-%1.sock").arg(QString::number(::getuid()));
}

bool TLinkChannel::Listening() const
{
    return m_server && m_server->isListening();
}

bool TLinkChannel::Listen()
{
    if (Listening())
        return true;
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Restricts connections to the same user who owns the socket.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &TLinkChannel::acceptPending);
    }
    // Qt makes a socket with access options under a temporary name and renames it over the path, which
    // would take the name from a client that still listens: ask first whether one answers there.
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        // A connection within one second means a live client owns the path; it is left alone and
        // this channel does not listen.
        if (probe.waitForConnected(1000))
            return false;
    }
    // A socket file that nobody answers on was left by a client that ended: it is replaced.
    QLocalServer::removeServer(m_name);
    return m_server->listen(m_name);
}

void TLinkChannel::acceptPending()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The socket deletes itself on disconnect, and the QPointer lets the readyRead handler
        // notice that it is already gone.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
            if (!guard)
                return;
            QLocalSocket *s = guard;
            // A socket that has already delivered its link has any further bytes drained and
            // ignored.
            if (s->property("done").toBool()) {
                s->readAll();
                return;
            }
            // Partial reads accumulate in the "buffer" property. For example, "room:a" followed by
            // "bc\n" gives "room:abc\n", with end = 8.
            QByteArray buffer = s->property("buffer").toByteArray() + s->readAll();
            const qsizetype end = buffer.indexOf('\n');
            if (end < 0) {
                // Without a newline, a buffer beyond MaxLinkBytes is dropped; anything shorter is
                // kept for the next read.
                if (buffer.size() > MaxLinkBytes)
                    s->abort(); // a sender that never ends its line is not read further
                else
                    s->setProperty("buffer", buffer);
                return;
            }
            // An empty line (end 0) or an over-long one is refused without an answer, so the
            // sender's Send() returns false.
            if (end > MaxLinkBytes || end == 0) {
                s->abort();
                return;
            }
            s->setProperty("done", true);
            s->setProperty("buffer", QByteArray());
            // Only the bytes before the first newline form the link; anything after it is
            // discarded.
            const QString link = QString::fromUtf8(buffer.left(end));
            s->write("1");
            s->flush();
            s->disconnectFromServer();
            // OnLink runs after the reply has been written and flushed, so the sender is answered
            // before the link is handled.
            if (OnLink)
                OnLink(link);
        });
    }
}

bool TLinkChannel::Send(const QString &link, const QString &name, int timeoutMs)
{
    const QByteArray bytes = link.toUtf8();
    // The same limits the listener enforces are checked before connecting: empty, longer than
    // MaxLinkBytes, or containing a newline.
    if (bytes.isEmpty() || bytes.size() > MaxLinkBytes || bytes.contains('\n'))
        return false;
    QLocalSocket socket;
    socket.connectToServer(name.isEmpty() ? DefaultName() : name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(bytes + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Each wait may take up to timeoutMs, so the whole call can last several times timeoutMs.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    // Any reply byte other than '1' counts as refused.
    return socket.read(1) == "1";
}

QString LinkArgument(const QStringList &arguments)
{
    // mid(1) skips the program name; the prefix match ignores case and the first match wins.
    for (const QString &a : arguments.mid(1))
        if (a.startsWith(QLatin1String("room:"), Qt::CaseInsensitive))
            return a;
    return {};
}
