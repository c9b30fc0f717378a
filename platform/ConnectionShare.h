#pragma once
// How a full service shares its connection slots between addresses, and how it says what it refused.
#include "TcpListen.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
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
