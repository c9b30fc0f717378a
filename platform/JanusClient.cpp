/*
 * Keeps one Janus API session over a LocalWebSocket. On connection it sends "create", stores the
 * session id, starts keepalives and emits ready(). send() tags each request with a counter-based
 * transaction, the secret and the session id, and it parks the reply callback in m_pending.
 * onText() routes replies back by transaction and passes other events that carry a sender to
 * handleEvent. attach(), message() and detach() build videoroom plugin requests on send(). On
 * disconnection every pending callback receives a made-up error, lost() is emitted if a session
 * existed, and start() is retried by timer unless the client is closing.
 */
#include "JanusClient.h"

#include <QJsonArray>
#include <QJsonDocument>

JanusClient::JanusClient(const QString &apiSocket, const QString &apiSecret, QObject *parent)
    : QObject(parent), m_path(apiSocket), m_secret(apiSecret)
{
    connect(&m_socket, &LocalWebSocket::connected, this, [this] {
        send({{QStringLiteral("janus"), QStringLiteral("create")}}, [this](const QJsonObject &a) {
            // A refused create aborts the socket, so no session id is stored and ready() is not
            // emitted.
            if (a.value(QStringLiteral("janus")).toString() != QLatin1String("success")) {
                fail(QStringLiteral("the media server refused the session: ")
                     + a.value(QStringLiteral("error")).toObject().value(QStringLiteral("reason")).toString());
                return;
            }
            // Ids arrive as JSON numbers and are read through double, which is exact only up to
            // 2^53.
            m_session = quint64(a.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toDouble());
            m_keepAlive.start();
            emit ready();
        });
    });
    connect(&m_socket, &LocalWebSocket::textMessageReceived, this, &JanusClient::onText);
    connect(&m_socket, &LocalWebSocket::disconnected, this, &JanusClient::onDisconnected);
    // Janus ends a session that says nothing for its session_timeout (60 s).
    m_keepAlive.setInterval(20000);
    connect(&m_keepAlive, &QTimer::timeout, this, [this] {
        send({{QStringLiteral("janus"), QStringLiteral("keepalive")}}, [](const QJsonObject &) {});
    });
    // Single shot; onDisconnected() starts it with 1000 or 200 ms.
    m_retry.setSingleShot(true);
    m_retry.setInterval(200);
    connect(&m_retry, &QTimer::timeout, this, &JanusClient::start);
}

JanusClient::~JanusClient()
{
    // Set before the abort so that onDisconnected() schedules no reconnection while the object is
    // destroyed.
    m_closing = true;
    m_socket.abort();
}

void JanusClient::start()
{
    // Ignored unless the socket is fully unconnected, so a retry firing during a connection
    // attempt does not open a second one.
    if (m_closing || m_socket.state() != LocalWebSocket::State::Unconnected)
        return;
    m_socket.open(m_path, "janus-protocol");
}

void JanusClient::send(QJsonObject request, std::function<void(const QJsonObject &)> answer)
{
    // Transactions are unique per client because each one comes from an increasing counter.
    const QString transaction = QString::number(m_nextTransaction++);
    request.insert(QStringLiteral("transaction"), transaction);
    request.insert(QStringLiteral("apisecret"), m_secret);
    // The session id is added to every request except create once a session exists, unless the
    // caller already supplied one.
    if (m_session != 0 && !request.contains(QStringLiteral("session_id"))
        && request.value(QStringLiteral("janus")).toString() != QLatin1String("create"))
        request.insert(QStringLiteral("session_id"), double(m_session));
    // The callback is registered before sending. It leaves m_pending when its answer arrives or
    // when the connection drops.
    m_pending.insert(transaction, std::move(answer));
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
}

void JanusClient::attach(std::function<void(quint64, const QString &)> done)
{
    // Reports at once with handle 0 and a reason instead of queueing.
    if (!isReady()) {
        done(0, QStringLiteral("the media server is not running"));
        return;
    }
    send({{QStringLiteral("janus"), QStringLiteral("attach")}, {QStringLiteral("plugin"), QStringLiteral("janus.plugin.videoroom")}},
         [done](const QJsonObject &a) {
             if (a.value(QStringLiteral("janus")).toString() != QLatin1String("success")) {
                 done(0, a.value(QStringLiteral("error")).toObject().value(QStringLiteral("reason")).toString());
                 return;
             }
             // On success, the new handle id comes from data.id.
             done(quint64(a.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toDouble()), QString());
         });
}

void JanusClient::message(quint64 handle, const QJsonObject &body, const QJsonObject &jsep, Reply reply)
{
    if (!isReady()) {
        reply(false, QStringLiteral("the media server is not running"), {}, {});
        return;
    }
    QJsonObject request{{QStringLiteral("janus"), QStringLiteral("message")},
                        {QStringLiteral("handle_id"), double(handle)},
                        {QStringLiteral("body"), body}};
    // A jsep is sent only when the caller gave a non-empty one.
    if (!jsep.isEmpty())
        request.insert(QStringLiteral("jsep"), jsep);
    send(request, [reply](const QJsonObject &a) {
        const QString kind = a.value(QStringLiteral("janus")).toString();
        // A Janus-level error carries its reason in error.reason. Plugin errors arrive inside
        // plugindata.data and are formatted as code then text, where a missing code shows as 0.
        if (kind == QLatin1String("error")) {
            reply(false, a.value(QStringLiteral("error")).toObject().value(QStringLiteral("reason")).toString(), {}, {});
            return;
        }
        const QJsonObject data = a.value(QStringLiteral("plugindata")).toObject().value(QStringLiteral("data")).toObject();
        if (data.contains(QStringLiteral("error_code")) || data.contains(QStringLiteral("error"))) {
            reply(false,
                  QStringLiteral("%1 %2").arg(data.value(QStringLiteral("error_code")).toInt()).arg(data.value(QStringLiteral("error")).toString()),
                  data, {});
            return;
        }
        // On success the callback gets the plugin data and the jsep, which is an empty object when
        // absent.
        reply(true, QString(), data, a.value(QStringLiteral("jsep")).toObject());
    });
}

void JanusClient::detach(quint64 handle)
{
    if (!isReady() || handle == 0)
        return;
    send({{QStringLiteral("janus"), QStringLiteral("detach")}, {QStringLiteral("handle_id"), double(handle)}},
         [](const QJsonObject &) {});
}

void JanusClient::onText(const QString &text)
{
    // Text that does not parse gives an empty object. With no transaction and no sender, it is
    // dropped at the end.
    const QJsonObject a = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString kind = a.value(QStringLiteral("janus")).toString();
    const QString transaction = a.value(QStringLiteral("transaction")).toString();
    // An "ack" only says that an asynchronous request was taken; its event follows with the same transaction.
    if (kind == QLatin1String("ack"))
        return;
    // The callback is removed before it runs, so it can send new requests freely.
    if (!transaction.isEmpty() && m_pending.contains(transaction)) {
        auto answer = m_pending.take(transaction);
        answer(a);
        return;
    }
    // A timeout ends the session, so the socket is aborted.
    if (kind == QLatin1String("timeout")) {
        fail(QStringLiteral("the media server ended the session"));
        return;
    }
    const quint64 sender = quint64(a.value(QStringLiteral("sender")).toDouble());
    // Events without a sender, or with no handleEvent set, are dropped.
    if (sender != 0 && handleEvent)
        handleEvent(sender, kind, a);
}

void JanusClient::fail(const QString &why)
{
    m_socket.abort();
    Q_UNUSED(why);
}

void JanusClient::onDisconnected()
{
    // Decides whether lost() is emitted and whether the retry waits 1000 ms or 200 ms.
    const bool hadSession = m_session != 0;
    m_session = 0;
    m_keepAlive.stop();
    // Everything still waiting fails; its callers clean up.
    const auto pending = std::exchange(m_pending, {});
    for (const auto &answer : pending)
        answer(QJsonObject{{QStringLiteral("janus"), QStringLiteral("error")},
                           {QStringLiteral("error"), QJsonObject{{QStringLiteral("reason"), QStringLiteral("the media server connection was lost")}}}});
    if (hadSession)
        emit lost(QStringLiteral("the connection to the media server was lost"));
    if (!m_closing)
        m_retry.start(hadSession ? 1000 : 200);
}
