#pragma once
// Limits on password guessing, shared by every request that proves a password (sign-in, bank, room entry,
// the password change and the hall's pages), kept in memory and driven by an injectable clock.
//
// GuessGuard counts failed checks per address and per account over a window. An address gets a few free
// failures; after them its next attempt is refused without any check for 1, 2, 4 ... seconds after its
// last failure (capped). An account is slowed only when its failures come from several addresses (a
// distributed attack); then attempts from addresses that have not recently signed in to it wait, with a
// short cap, so that one attacker never locks the owner out. The owner's own addresses (those that signed
// in to the account lately) are never slowed; from a new address, while many addresses guess, he competes
// with them for the one check each wait lets through, and may wait until the guessing stops.
// A success forgets the failures that address made on that account.
//
// Checks that take a while (key stretching on a worker) are counted while they run: once an address or a
// slowed account has used its free failures, one check at a time goes through, each after its wait, instead
// of a wave of every check that arrives as the wait ends. (Before the free failures are used, checks run side
// by side: members behind one address who enter at once are not held back; CheckRate bounds how many.)
//
// CheckRate is a token bucket per address for checks that need key stretching, so that one address
// cannot fill the checking threads.
#include <QHash>
#include <QHostAddress>
#include <QString>

#include <functional>

namespace guessguard {
// Milliseconds of a monotonic clock.
using Clock = std::function<qint64()>;
// The default clock: milliseconds since the first call.
Clock SteadyClock();
// The key an address is counted under: an IPv4 address (also when mapped into IPv6) by itself, an IPv6
// address by its /64 prefix (one subscriber's network).
QString AddressKey(const QHostAddress &address);
} // namespace guessguard

class GuessGuard
{
public:
    struct Settings
    {
        int windowSeconds = 900;          // failures are forgotten this long after the last one
        int addressFreeFailures = 10;     // failures of one address before it must wait
        int addressMaxDelaySeconds = 300;
        int accountFreeFailures = 10;     // failures on one account before it is slowed ...
        int accountMinAddresses = 3;      // ... when they come from at least this many addresses
        int accountMaxDelaySeconds = 30;
        int trustedSeconds = 7 * 24 * 3600; // an address that signed in to an account is exempt this long
        int maxEntries = 100000;          // addresses (and accounts) remembered; the oldest go first
    };

    struct Decision
    {
        bool allowed = true;
        int waitSeconds = 0; // when refused: how long until the next attempt is checked (at least 1)
    };

    explicit GuessGuard(const Settings &settings, guessguard::Clock clock = {});

    // Whether an attempt of `address` on `account` (0: an account that does not exist) may be checked now.
    Decision admit(const QString &address, quint32 account) const;
    void failed(const QString &address, quint32 account);
    void succeeded(const QString &address, quint32 account);
    // A check admitted by admit() runs on; ended() follows it (before failed() or succeeded()).
    void started(const QString &address, quint32 account);
    void ended(const QString &address, quint32 account);
    int inFlight() const { return m_inFlightTotal; }

    const Settings &settings() const { return m_settings; }
    int addressEntries() const { return int(m_addresses.size()); }
    int accountEntries() const { return int(m_accounts.size()); }

private:
    struct AddressEntry
    {
        int failures = 0;
        qint64 lastFailure = 0;
        QHash<quint32, int> byAccount; // failures per account (the first few dozen accounts)
    };
    struct AccountEntry
    {
        int failures = 0;
        qint64 lastFailure = 0;
        QHash<QString, int> byAddress;  // failures per address (the first few dozen addresses)
        QHash<QString, qint64> trusted; // address -> when it last signed in
        qint64 lastUse = 0;
    };

    qint64 now() const { return m_clock(); }
    bool current(qint64 lastFailure) const;
    // The end of the wait after `failures` failures, the last at `last`, when `free` of them are free.
    static qint64 waitEnd(int failures, qint64 last, int free, int capSeconds);
    bool trusted(const AccountEntry &a, const QString &address) const;
    void prune();

    Settings m_settings;
    guessguard::Clock m_clock;
    QHash<QString, AddressEntry> m_addresses;
    QHash<quint32, AccountEntry> m_accounts;
    // Checks running now, per address and per account (with their addresses).
    QHash<QString, int> m_addressInFlight;
    QHash<quint32, QHash<QString, int>> m_accountInFlight;
    int m_inFlightTotal = 0;
};

class CheckRate
{
public:
    struct Settings
    {
        int burst = 20;           // checks an address may have at once
        int perMinute = 240;      // and then, on average
        int maxEntries = 100000;
    };

    explicit CheckRate(const Settings &settings, guessguard::Clock clock = {});

    // Takes a token of the address; false (and the seconds until the next one) when it has none left.
    bool take(const QString &address, int *waitSeconds = nullptr);

private:
    struct Bucket
    {
        double tokens = 0;
        qint64 at = 0;
    };
    double refilled(const Bucket &b, qint64 at) const;

    Settings m_settings;
    guessguard::Clock m_clock;
    QHash<QString, Bucket> m_buckets;
};
