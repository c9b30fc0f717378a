#pragma once
// How a service admits connections and shares its slots between addresses, and how it says what it refused.
#include "TcpListen.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <optional>
#include <utility>

// What the sharing needs to know of one open connection: its address, and since when it has been idle
// (ms on any one clock), or nothing when it is busy or must not be closed for a newcomer.
struct ConnectionSlot
{
    QHostAddress peer;
    std::optional<qint64> idleSince;
};

// When a service is full, a newcomer is not simply turned away: the connection idle longest of the address
// that holds the most connections goes, provided that address holds at least two more than the newcomer's.
// A few addresses can then not keep the others out: to fill a service against a newcomer, every address
// must hold at most one connection more than the newcomer's. Returns the connection to close, or nothing.
template <typename Connections, typename Describe>
auto ChooseEvicted(const Connections &connections, const AddressCounts &counts, const QHostAddress &newcomer,
                   Describe describe) -> std::optional<typename Connections::value_type>
{
    using C = typename Connections::value_type;
    const int mine = counts.count(newcomer);
    struct Best
    {
        int count = 0;
        qint64 idleSince = 0;
        std::optional<C> connection;
    };
    QHash<QString, Best> byAddress;
    for (const C &c : connections) {
        const ConnectionSlot slot = describe(c);
        if (!slot.idleSince)
            continue;
        const int held = counts.count(slot.peer);
        if (held < mine + 2)
            continue;
        Best &b = byAddress[AddressCounts::key(slot.peer)];
        b.count = held;
        if (!b.connection || *slot.idleSince < b.idleSince) {
            b.idleSince = *slot.idleSince;
            b.connection = c;
        }
    }
    std::optional<C> chosen;
    int heaviest = 0;
    for (const Best &b : std::as_const(byAddress))
        if (b.count > heaviest) {
            heaviest = b.count;
            chosen = b.connection;
        }
    return chosen;
}

// Whether a service takes a new connection of `peer`, the one rule of the login, room, web and media
// services: at most `perAddress` open from one address; at most `total` in all, except that a full service
// makes room by closing one idle connection of a heavier address (ChooseEvicted). `open` holds the
// service's connections, `counts` how many each address holds; `describe` as for ChooseEvicted (a service
// that never closes a connection for a newcomer describes every one as busy).
struct AdmissionLimits
{
    int total = 1;
    int perAddress = 1;
};

enum class Admission {
    Admit,       // there is room
    Evict,       // full: close `evicted` first, then take the newcomer
    AddressFull, // refused: its address holds perAddress already
    ServiceFull, // refused: full, and no heavier address has an idle connection to give up
};

template <typename C>
struct AdmissionDecision
{
    Admission verdict = Admission::Admit;
    std::optional<C> evicted;
    bool refused() const { return verdict == Admission::AddressFull || verdict == Admission::ServiceFull; }
};

template <typename Connections, typename Describe>
auto AdmitConnection(const Connections &open, const AddressCounts &counts, const QHostAddress &peer,
                     AdmissionLimits limits, Describe describe) -> AdmissionDecision<typename Connections::value_type>
{
    if (counts.count(peer) >= limits.perAddress)
        return {Admission::AddressFull, std::nullopt};
    if (open.size() < limits.total)
        return {Admission::Admit, std::nullopt};
    auto evicted = ChooseEvicted(open, counts, peer, describe);
    if (!evicted)
        return {Admission::ServiceFull, std::nullopt};
    return {Admission::Evict, std::move(evicted)};
}

// Says on standard error what a service refuses or closes for its bounds: the first one after a quiet minute
// at once, the rest counted and summed up once a minute, so that a flood of refusals cannot flood the log.
class RefusalLog : public QObject
{
public:
    explicit RefusalLog(const QString &service, QObject *parent = nullptr) : QObject(parent), m_service(service)
    {
        m_timer.setInterval(60000);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_unlogged == 0) {
                m_timer.stop();
                return;
            }
            qWarning("%s: %d more connections refused or closed in the last minute (last: %s)", qPrintable(m_service),
                     m_unlogged, qPrintable(m_last));
            m_unlogged = 0;
        });
    }
    void setService(const QString &service) { m_service = service; }
    void note(const QString &what)
    {
        ++m_total;
        if (m_timer.isActive()) {
            ++m_unlogged;
            m_last = what;
            return;
        }
        qWarning("%s: %s", qPrintable(m_service), qPrintable(what));
        m_timer.start();
    }
    int total() const { return m_total; }

private:
    QString m_service;
    QTimer m_timer;
    int m_total = 0;
    int m_unlogged = 0;
    QString m_last;
};

// Turns away a connection that AdmitConnection refused: closes it at once and says why in the log.
inline void RefuseConnection(QTcpSocket *socket, Admission verdict, const QHostAddress &peer, AdmissionLimits limits,
                             qsizetype open, RefusalLog &log)
{
    if (verdict == Admission::AddressFull)
        log.note(QStringLiteral("refused a connection of %1: %2 open from its address")
                     .arg(peer.toString(), QString::number(limits.perAddress)));
    else
        log.note(QStringLiteral("refused a connection of %1: %2 open").arg(peer.toString(), QString::number(open)));
    socket->abort();
    socket->deleteLater();
}
