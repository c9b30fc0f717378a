#pragma once
// The platform's one session with the Janus server's API, over its WebSocket transport on a Unix socket in
// the platform's owner-only folder: it
// connects (retrying while the server starts), creates the session, keeps it alive, attaches VideoRoom
// handles and sends them requests. Every request carries the API secret; answers come back to the callback
// given with the request, matched by transaction. Events Janus sends on its own (a handle's WebRTC
// connection is up or hung up, a handle is detached) reach handleEvent.
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include "LocalWebSocket.h"

#include <functional>

class JanusClient : public QObject
{
    Q_OBJECT
public:
    JanusClient(const QString &apiSocket, const QString &apiSecret, QObject *parent = nullptr);
    ~JanusClient() override;

    // Starts connecting; ready() follows once the session exists. While not ready, requests fail at once.
    void start();
    bool isReady() const { return m_session != 0; }

    // The answer to a request: `ok` false with `error` for a refusal of Janus or of the plugin, or when the
    // connection ends first; `data` is the plugin's answer (plugindata.data), `jsep` its session description.
    using Reply = std::function<void(bool ok, const QString &error, const QJsonObject &data, const QJsonObject &jsep)>;

    // Attaches a VideoRoom handle; the callback gets its id (0 on failure).
    void attach(std::function<void(quint64 handle, const QString &error)> done);
    // Sends a plugin request on a handle; synchronous plugin answers and asynchronous events both end in
    // `reply`. A non-empty jsep is sent with it.
    void message(quint64 handle, const QJsonObject &body, const QJsonObject &jsep, Reply reply);
    // Detaches a handle: Janus hangs up its WebRTC connection. Fire and forget.
    void detach(quint64 handle);

    // Events Janus raises by itself for a handle: "webrtcup", "hangup", "detached", "media", "slowlink", or
    // "event" for plugin events without a transaction of ours.
    std::function<void(quint64 handle, const QString &kind, const QJsonObject &message)> handleEvent;

signals:
    void ready();
    // The session or the connection was lost; every handle is gone with it. The client reconnects.
    void lost(const QString &why);

private:
    void send(QJsonObject request, std::function<void(const QJsonObject &)> answer);
    void onText(const QString &text);
    void onDisconnected();
    void fail(const QString &why);

    QString m_path;
    QString m_secret;
    LocalWebSocket m_socket;
    QTimer m_keepAlive;
    QTimer m_retry;
    quint64 m_session = 0;
    quint64 m_nextTransaction = 1;
    QHash<QString, std::function<void(const QJsonObject &)>> m_pending;
    bool m_closing = false;
};
