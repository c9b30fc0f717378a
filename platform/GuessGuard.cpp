/*
 * Keeps in-memory failure counts per address key and per account, plus counts of checks still
 * running, and admit() decides from them whether an attempt may be checked now. The caller's order
 * is admit(); if allowed, started() as the check begins, ended() when it finishes, then failed()
 * or succeeded(). Counts lapse windowSeconds after the last failure. A success subtracts that
 * address's failures on that account and marks the address trusted for trustedSeconds. When a
 * table passes maxEntries, prune() drops expired entries and then the oldest, down to three
 * quarters. CheckRate is a separate token bucket per address.
 */
#include "GuessGuard.h"

#include <QList>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// Accounts tracked per address and addresses per account; more are counted in the totals only.
constexpr int MaxTracked = 64;
// Addresses remembered per account as having signed in to it.
constexpr int MaxTrusted = 8;

// Removes the entries with the oldest times until `keep` remain.
template <class Key, class Entry, class TimeOf>
void evictOldest(QHash<Key, Entry> &table, qsizetype keep, TimeOf timeOf)
{
    // Nothing is removed while the table is at or under keep.
    if (table.size() <= keep)
        return;
    QList<std::pair<qint64, Key>> order;
    order.reserve(table.size());
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        order.append({timeOf(it.value()), it.key()});
    const qsizetype drop = table.size() - keep;
    // Partitions so that the first drop pairs hold the smallest times, without a full sort. For
    // example, 10 entries with keep 7 remove the 3 oldest; ties are broken arbitrarily.
    std::nth_element(order.begin(), order.begin() + drop, order.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (qsizetype i = 0; i < drop; ++i)
        table.remove(order.at(i).second);
}

} // namespace

namespace guessguard {

Clock SteadyClock()
{
    // Reads steady_clock, which does not follow changes to the wall clock.
    return [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
}

QString AddressKey(const QHostAddress &address)
{
    bool v4 = false;
    // The ok flag is also set for IPv4-mapped IPv6 addresses, so they share the plain IPv4 key.
    const quint32 ip = address.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ip).toString();
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        Q_IPV6ADDR a = address.toIPv6Address();
        // Zeroes the interface half and keeps the /64 prefix. For example, 2001:db8:1:2:a:b:c:d
        // becomes "2001:db8:1:2::/64".
        for (int i = 8; i < 16; ++i)
            a[i] = 0;
        return QHostAddress(a).toString() + QStringLiteral("/64");
    }
    // Any other protocol is keyed by its text form.
    return address.toString();
}

} // namespace guessguard

// ---- GuessGuard --------------------------------------------------------------------------------------------

GuessGuard::GuessGuard(const Settings &settings, guessguard::Clock clock)
    : m_settings(settings), m_clock(clock ? std::move(clock) : guessguard::SteadyClock())
{
    // A window of at least 1 second keeps current() meaningful. accountMinAddresses is capped at
    // MaxTracked, the most byAddress ever holds. A trustedSeconds of 0 disables trust.
    m_settings.windowSeconds = qMax(1, m_settings.windowSeconds);
    m_settings.addressFreeFailures = qMax(1, m_settings.addressFreeFailures);
    m_settings.accountFreeFailures = qMax(1, m_settings.accountFreeFailures);
    m_settings.accountMinAddresses = qBound(2, m_settings.accountMinAddresses, MaxTracked);
    m_settings.addressMaxDelaySeconds = qMax(1, m_settings.addressMaxDelaySeconds);
    m_settings.accountMaxDelaySeconds = qMax(1, m_settings.accountMaxDelaySeconds);
    m_settings.trustedSeconds = qMax(0, m_settings.trustedSeconds);
    m_settings.maxEntries = qMax(16, m_settings.maxEntries);
}

bool GuessGuard::current(qint64 lastFailure) const
{
    // For example, with a 900 s window, a failure at 0 ms is still current at 899,999 ms but not
    // at 900,000 ms.
    return now() - lastFailure < qint64(m_settings.windowSeconds) * 1000;
}

qint64 GuessGuard::waitEnd(int failures, qint64 last, int free, int capSeconds)
{
    // The exponent is capped at 20 so the shift stays small. For example, free 10 and 12 failures
    // give 2^2 = 4 s after the last failure, and reaching exactly the free count gives 1 s, all
    // limited by capSeconds.
    const int beyond = qMin(failures - free, 20);
    const qint64 seconds = qMin<qint64>(capSeconds, qint64(1) << beyond);
    return last + seconds * 1000;
}

bool GuessGuard::trusted(const AccountEntry &a, const QString &address) const
{
    const auto it = a.trusted.constFind(address);
    // Trust needs an entry for the address that is younger than trustedSeconds.
    return it != a.trusted.cend() && now() - *it < qint64(m_settings.trustedSeconds) * 1000;
}

GuessGuard::Decision GuessGuard::admit(const QString &address, quint32 account) const
{
    const qint64 t = now();
    // Starts at now; each wait that applies can only push it later.
    qint64 end = t;
    bool busy = false; // beyond the free failures, a check of the same address or account runs now
    const auto a = m_addresses.constFind(address);
    // An entry whose window has passed counts as zero even before prune() removes it.
    const int addressFailures = a != m_addresses.cend() && current(a->lastFailure) ? a->failures : 0;
    if (addressFailures >= m_settings.addressFreeFailures) {
        busy = m_addressInFlight.value(address) > 0;
        end = qMax(end, waitEnd(addressFailures, a->lastFailure, m_settings.addressFreeFailures,
                                m_settings.addressMaxDelaySeconds));
    }
    if (account != 0) {
        const auto x = m_accounts.constFind(account);
        const bool known = x != m_accounts.cend() && current(x->lastFailure);
        // Holds this account's running checks, keyed by address.
        const QHash<QString, int> running = m_accountInFlight.value(account);
        int runningCount = 0;
        for (int n : running)
            runningCount += n;
        const int failures = known ? x->failures : 0;
        // The addresses it is attacked from: those that failed on it and those whose checks run.
        int addresses = known ? int(x->byAddress.size()) : 0;
        for (auto it = running.cbegin(); it != running.cend(); ++it)
            addresses += !known || !x->byAddress.contains(it.key());
        const bool exempt = x != m_accounts.cend() && trusted(*x, address);
        if (!exempt && failures >= m_settings.accountFreeFailures && addresses >= m_settings.accountMinAddresses) {
            busy = busy || runningCount > 0;
            end = qMax(end, waitEnd(failures, x->lastFailure, m_settings.accountFreeFailures,
                                    m_settings.accountMaxDelaySeconds));
        }
    }
    // The attempt is allowed when no wait extends past now and no relevant check is running.
    if (end <= t && !busy)
        return {};
    // Rounds up to whole seconds, with at least 1. For example, 1,200 ms left gives 2, and a
    // refusal only because a check is running gives 1.
    return {false, qMax(1, int((end - t + 999) / 1000))};
}

void GuessGuard::started(const QString &address, quint32 account)
{
    ++m_addressInFlight[address];
    // The account count is kept per address so that admit() can count the addresses behind running
    // checks.
    if (account != 0)
        ++m_accountInFlight[account][address];
    ++m_inFlightTotal;
}

void GuessGuard::ended(const QString &address, quint32 account)
{
    // Decrements the count and removes the key at zero, so idle keys do not pile up.
    const auto drop = [](auto &table, const auto &key) {
        auto it = table.find(key);
        if (it != table.end() && --it.value() <= 0)
            table.erase(it);
    };
    // An ended() with no running check for the address changes nothing, so the total never counts
    // it down.
    if (!m_addressInFlight.contains(address))
        return;
    drop(m_addressInFlight, address);
    if (account != 0) {
        auto x = m_accountInFlight.find(account);
        if (x != m_accountInFlight.end()) {
            drop(*x, address);
            if (x->isEmpty())
                m_accountInFlight.erase(x);
        }
    }
    --m_inFlightTotal;
}

void GuessGuard::failed(const QString &address, quint32 account)
{
    const qint64 t = now();
    AddressEntry &a = m_addresses[address];
    // A stale entry restarts from zero before this failure is added.
    if (!current(a.lastFailure)) {
        a.failures = 0;
        a.byAccount.clear();
    }
    ++a.failures;
    a.lastFailure = t;
    // Failures per account are kept for at most MaxTracked accounts; further accounts count only
    // in the total.
    if (account != 0 && (a.byAccount.contains(account) || a.byAccount.size() < MaxTracked))
        ++a.byAccount[account];

    if (account != 0) {
        AccountEntry &x = m_accounts[account];
        if (!current(x.lastFailure)) {
            x.failures = 0;
            x.byAddress.clear();
        }
        ++x.failures;
        x.lastFailure = t;
        // lastUse orders accounts for eviction in prune().
        x.lastUse = t;
        if (x.byAddress.contains(address) || x.byAddress.size() < MaxTracked)
            ++x.byAddress[address];
    }
    prune();
}

void GuessGuard::succeeded(const QString &address, quint32 account)
{
    const qint64 t = now();
    const auto a = m_addresses.find(address);
    if (a != m_addresses.end()) {
        // take() removes and returns this account's count, or 0 if none. For example, 12 failures
        // with 5 on this account leave 7, and an entry that reaches 0 is erased.
        a->failures = qMax(0, a->failures - a->byAccount.take(account));
        if (a->failures == 0)
            m_addresses.erase(a);
    }
    if (account == 0)
        return;
    // An entry is created even without failures, to hold the trust record.
    AccountEntry &x = m_accounts[account];
    x.failures = qMax(0, x.failures - x.byAddress.take(address));
    x.trusted.insert(address, t);
    x.lastUse = t;
    // Keeps only the MaxTrusted most recent sign-ins.
    if (x.trusted.size() > MaxTrusted)
        evictOldest(x.trusted, MaxTrusted, [](qint64 when) { return when; });
    prune();
}

void GuessGuard::prune()
{
    const qsizetype limit = m_settings.maxEntries;
    // Pruning runs only above the limit and cuts to three quarters, so with 100,000 it keeps
    // 75,000 and does not run on every insert.
    if (m_addresses.size() > limit) {
        for (auto it = m_addresses.begin(); it != m_addresses.end();)
            it = current(it->lastFailure) ? std::next(it) : m_addresses.erase(it);
        evictOldest(m_addresses, limit * 3 / 4, [](const AddressEntry &e) { return e.lastFailure; });
    }
    if (m_accounts.size() > limit) {
        const qint64 trust = qint64(m_settings.trustedSeconds) * 1000;
        // Expired trust is dropped first. An account stays while its failures are current or any
        // trusted address remains.
        for (auto it = m_accounts.begin(); it != m_accounts.end();) {
            for (auto w = it->trusted.begin(); w != it->trusted.end();)
                w = now() - *w < trust ? std::next(w) : it->trusted.erase(w);
            it = current(it->lastFailure) || !it->trusted.isEmpty() ? std::next(it) : m_accounts.erase(it);
        }
        evictOldest(m_accounts, limit * 3 / 4, [](const AccountEntry &e) { return e.lastUse; });
    }
}

// ---- CheckRate ---------------------------------------------------------------------------------------------

CheckRate::CheckRate(const Settings &settings, guessguard::Clock clock)
    : m_settings(settings), m_clock(clock ? std::move(clock) : guessguard::SteadyClock())
{
    m_settings.burst = qMax(1, m_settings.burst);
    m_settings.perMinute = qMax(1, m_settings.perMinute);
    m_settings.maxEntries = qMax(16, m_settings.maxEntries);
}

double CheckRate::refilled(const Bucket &b, qint64 at) const
{
    // Tokens grow at perMinute / 60000 per millisecond, up to burst. For example, at 240 per
    // minute, 1,500 ms adds 6 tokens.
    return qMin<double>(m_settings.burst, b.tokens + double(at - b.at) * m_settings.perMinute / 60000.0);
}

bool CheckRate::take(const QString &address, int *waitSeconds)
{
    const qint64 t = m_clock();
    auto it = m_buckets.find(address);
    if (it == m_buckets.end()) {
        // When a new address arrives at capacity, buckets that have refilled to burst are dropped
        // first, then the least recently used.
        if (m_buckets.size() >= m_settings.maxEntries) {
            // Full buckets are the same as none.
            for (auto b = m_buckets.begin(); b != m_buckets.end();)
                b = refilled(*b, t) >= m_settings.burst ? m_buckets.erase(b) : std::next(b);
            evictOldest(m_buckets, m_settings.maxEntries * 3 / 4, [](const Bucket &b) { return b.at; });
        }
        // A new address starts with a full bucket.
        it = m_buckets.insert(address, Bucket{double(m_settings.burst), t});
    }
    const double tokens = refilled(*it, t);
    // The refill is stamped even on refusal, so the next refill counts from now.
    it->at = t;
    if (tokens >= 1.0) {
        it->tokens = tokens - 1.0;
        return true;
    }
    it->tokens = tokens;
    if (waitSeconds)
        *waitSeconds = qMax(1, int((1.0 - tokens) * 60.0 / m_settings.perMinute + 0.999));
    return false;
}
