#pragma once
// Password checks for the platform's services, off their thread.
//
// Key stretching (PBKDF2, tens of milliseconds a check) runs on a small pool of worker threads with a bounded
// number of checks in flight; the service thread only reads the account's password record (cheap), hands
// record and digest to a worker and carries on serving. The answer comes back on the checker's thread.
//
// Before any stretching the guessing guard decides whether the attempt may be checked at all, a digest that
// proved the same record a short while ago is answered from memory, and a token bucket per address keeps one
// address from filling the pool. Every check reports its failure or success to the guard.
#include "GuessGuard.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <functional>

class AccountStore;
struct PlatformConfig;

// The texts of refused checks, shown by the client.
namespace checktext {
inline QString tooManyFailures() { return QStringLiteral("密码错误次数过多，请%1秒后再试！"); }
inline QString tooManyChecks() { return QStringLiteral("验证请求太频繁，请%1秒后再试！"); }
inline QString busy() { return QStringLiteral("服务器忙，请稍后再试！"); }
} // namespace checktext

class PasswordChecker : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        int threads = 2;          // worker threads of key stretching
        int maxInFlight = 64;     // checks running or waiting for a worker; more are answered Busy
        int provenSeconds = 300;  // a proven digest is remembered this long (0: never)
        GuessGuard::Settings guard;
        CheckRate::Settings rate;
    };
    static Settings settingsFrom(const PlatformConfig &config);

    enum class Verdict {
        Proven,          // the digest proves the account's password
        Wrong,           // it does not
        NoAccount,       // no such account
        TooManyFailures, // refused unchecked: too many failures (waitSeconds)
        TooManyChecks,   // refused unchecked: the address asked for too many checks (waitSeconds)
        Busy,            // refused unchecked: too many checks in flight
    };
    struct Result
    {
        Verdict verdict = Verdict::Wrong;
        int waitSeconds = 0;
        bool proven() const { return verdict == Verdict::Proven; }
        // The refusal for the client when the check was refused unchecked; empty otherwise.
        QString refusal() const;
    };
    using Done = std::function<void(const Result &)>;

    PasswordChecker(AccountStore &store, const Settings &settings, guessguard::Clock clock = {},
                    QObject *parent = nullptr);
    ~PasswordChecker() override;

    // Checks that `digest` proves the password of `account` (0: an account that does not exist) for a
    // client at `peer`. `done` runs on this object's thread: at once (inside this call) when the answer
    // needs no key stretching, otherwise once a worker has finished. It does not run when `context` is
    // destroyed before then (the failure or success still counts).
    void check(const QHostAddress &peer, quint32 account, const QString &digest, QObject *context, Done done);
    // Forgets the digest proven for an account (its password changed).
    void forget(quint32 account);

    int inFlight() const { return m_inFlight; }
    // Checks that needed key stretching, since the start.
    qint64 stretched() const { return m_stretched; }
    GuessGuard &guard() { return m_guard; }

private:
    struct Proof
    {
        QByteArray mac; // keyed hash of (record, digest)
        qint64 until = 0;
    };
    QByteArray proofMac(const QString &record, const QString &digest) const;
    bool provenBefore(quint32 account, const QByteArray &mac) const;
    void remember(quint32 account, const QByteArray &mac);
    void finish(quint64 id, bool proven);

    AccountStore &m_store;
    Settings m_settings;
    guessguard::Clock m_clock;
    GuessGuard m_guard;
    CheckRate m_rate;
    QThreadPool m_pool;
    QByteArray m_key; // of the proof hashes, made at start, never leaves the process
    struct Pending
    {
        QString address;
        quint32 account = 0;
        QByteArray mac;
        QPointer<QObject> context;
        bool hasContext = false;
        Done done;
    };
    QHash<quint64, Pending> m_pending; // checks at a worker, by number
    quint64 m_lastId = 0;
    QHash<quint32, Proof> m_proofs;
    qsizetype m_nextSweep = 1024;
    int m_inFlight = 0;
    qint64 m_stretched = 0;
};
